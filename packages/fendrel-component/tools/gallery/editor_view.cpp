// The "editor" view: one code editor filling the window below a caption,
// drawn as the input's own view (key bindings, pointer, scrolling), its
// colours fixed and its highlight styles from the built-in light theme.
#include "editor_view.h"

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_component/highlighter/input_adapter.h"
#include "fendrel_component/highlighter/theme.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using EditorState = fendrel_base::input::InputBaseState<fendrel_base::input::EditorMode>;

// Shows a code editor under a caption and lets a caller take a snapshot of what it holds. The
// first render builds the editor from the EditorViewInput global, so that global must be set
// before the first frame; later changes to it are not picked up. The view observes the editor and
// redraws when it changes, which keeps the caption's line count current. generated_rust_lines
// supplies sample text and does not depend on the view.
constexpr Hsla k_editor_page = hsla(0.61f, 0.2f, 0.97f, 1);
constexpr Hsla k_editor_surface = hsla(0, 0, 1, 1);
constexpr Hsla k_editor_ink = hsla(0.61f, 0.2f, 0.2f, 1);
constexpr Hsla k_editor_faint = hsla(0.61f, 0.1f, 0.5f, 1);
constexpr Hsla k_editor_border = hsla(0.61f, 0.15f, 0.85f, 1);
// The one colour here that is not opaque: at 0.35 alpha the surface still shows through the
// selection.
constexpr Hsla k_editor_selection = hsla(0.6f, 0.8f, 0.6f, 0.35f);

fendrel_base::input::InputEditorStyle editor_view_style() {
  fendrel_base::input::InputEditorStyle style;
  style.text_color = k_editor_ink;
  style.muted_text_color = k_editor_faint;
  style.background_color = k_editor_surface;
  style.indent_guide_color = k_editor_border;
  style.selection_color = k_editor_selection;
  style.caret_color = k_editor_ink;
  // Taken from the light theme whatever theme the application uses, because the page and surface
  // colours above are fixed light ones too.
  style.highlight_styles =
      std::make_shared<highlighter::HighlightThemeResolver>(highlighter::HighlightTheme::default_light());
  return style;
}

TextStyleRefinement editor_view_text(bool mono) {
  TextStyleRefinement text;
  text.font_family = SharedString::from_static(mono ? "DejaVu Sans Mono" : "DejaVu Sans");
  text.font_size = AbsoluteLength(px(13));
  text.line_height = DefiniteLength(px(18));
  text.color = k_editor_ink;
  return text;
}

struct EditorView {
  // Empty until the first render, which is also how editor_view_snapshot tells that nothing has
  // been drawn.
  std::optional<Entity<EditorState>> editor;
  std::vector<Subscription> subscriptions;

  Div render(Window& window, Context<EditorView>& cx) {
    if (!editor)
      make_editor(window, cx);
    const EditorState& state = editor->read(cx.app());
    // Asked of the editor and not of EditorViewInput, so the caption names the language the editor
    // really uses.
    const std::string language(state.layout_mode().code_editor()->language->name().view());
    return div()
        .display(Display::Flex)
        .flex_direction(FlexDirection::Column)
        .gap(DefiniteLength(px(8)))
        .padding(DefiniteLength(px(12)))
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .background(Fill(k_editor_page))
        .child(div().text(editor_view_text(false)).child(SharedString(
            fmt::format("A {} editor of {} lines; colours follow the typing.", language, state.text().line_count()))))
        .child(div()
                   .id(ElementId::name(SharedString::from_static("editor-box")))
                   .role(A11yRole::TextInput)
                   .aria_label(SharedString::from_static("Code editor"))
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .flex_grow(1.0f)
                   .padding(DefiniteLength(px(6)))
                   .border_widths(AbsoluteLength(px(1)))
                   .border_color(k_editor_border)
                   .corner_radii(AbsoluteLength(px(4)))
                   .overflow(Overflow::Hidden)
                   .background(Fill(k_editor_surface))
                   .text(editor_view_text(true))
                   .child(*editor));
  }

  void make_editor(Window& window, Context<EditorView>& cx) {
    App& app = cx;
    // A program that shows the view without setting the global gets the defaults: Rust and no
    // text.
    const EditorViewInput input = app.has_global<EditorViewInput>() ? app.global<EditorViewInput>() : EditorViewInput{};
    Entity<EditorState> made = app.new_entity<EditorState>([&](Context<EditorState>& ecx) {
      EditorState state = EditorState::make(window, ecx);
      state.set_editor_style(editor_view_style());
      state.language(SharedString(input.language));
      // Set while the state is being made, so the factory is in place before set_value below
      // brings in any text.
      state.layout_mode().code_editor()->highlighter_factory = highlighter::input_highlighter_factory();
      return state;
    });
    made.update(app, [&](EditorState& s, Context<EditorState>& ecx) {
      // No text leaves the editor as it was made, while an empty text, such as that of an empty
      // file, is still set.
      if (input.text)
        s.set_value(*input.text, window, ecx);
      // Comes after set_value, so the caret is at the start whatever setting the text did to it.
      s.set_cursor_to(0);
      s.focus(window, ecx);
    });
    subscriptions.push_back(cx.observe(made, [](EditorView&, Entity<EditorState>, Context<EditorView>& vcx) {
      vcx.notify();
    }));
    // Moved last, since the calls above still use the handle.
    editor = std::move(made);
  }
};

}  // namespace

// Works in groups of six lines, five of a function and one empty. Eight lines give all of item_0
// with its empty line, then the first two lines of item_1, with seven line feeds between them.
// Zero gives an empty string.
std::string generated_rust_lines(std::size_t lines) {
  std::string text;
  text.reserve(lines * 32);
  for (std::size_t line = 0; line < lines; ++line) {
    // The line feed goes before each line except the first, which is why none follows the last.
    if (line > 0)
      text += '\n';
    const std::size_t item = line / 6;
    switch (line % 6) {
      // The doubled brace is fmt's way to write a single one. The closing brace below does not
      // pass through fmt and stands alone.
      case 0: text += fmt::format("fn item_{}(value: u32) -> u32 {{", item); break;
      // The added number runs from 0 to 96 and starts again, so item 97 adds 0.
      case 1: text += fmt::format("    let total = value * 2 + {};", item % 97); break;
      case 2: text += "    let label = \"item\"; // a note"; break;
      case 3: text += "    total + label.len() as u32"; break;
      case 4: text += "}"; break;
      // The sixth line of the group: it adds no text, and the line feeds around it make the empty
      // line.
      default: break;
    }
  }
  return text;
}

AnyView make_editor_view(App& app) {
  return AnyView(app.new_entity<EditorView>([](Context<EditorView>&) { return EditorView{}; }));
}

std::optional<EditorViewSnapshot> editor_view_snapshot(Window& window, App& app, const AnyView& root) {
  // Expects the view itself. A root that wraps it fails the downcast and gives none.
  std::optional<Entity<EditorView>> view = root.entity().downcast<EditorView>();
  if (!view || !view->read(app).editor)
    return std::nullopt;
  const EditorState& state = view->read(app).editor->read(app);
  EditorViewSnapshot snapshot;
  snapshot.length = state.text().len();
  // Steps back to a character boundary so that no character is cut: if a three-byte one starts at
  // byte 255, the head holds 255 bytes.
  snapshot.head = state.text().text_in(0, state.text().floor_boundary(std::min<std::size_t>(256, snapshot.length)));
  // Reads the first selection only; with several carets the others are left out, and with none the
  // caret stays 0.
  for (const fendrel_base::input::CursorSelection& selection : state.selections()) {
    snapshot.caret = selection.end;
    break;
  }
  snapshot.focused = window.focused() == state.focus_handle().id();
  auto slot = state.layout_mode().code_editor()->highlighter->borrow();
  // The cast gives null for an empty slot or another kind of highlighter, and both flags then stay
  // false.
  if (const auto* adapter = dynamic_cast<const highlighter::TreeSitterInputHighlighter*>(slot->get())) {
    snapshot.highlighter = true;
    snapshot.parse_pending = adapter->parse_pending();
  }
  return snapshot;
}

}  // namespace fendrel_component::gallery
