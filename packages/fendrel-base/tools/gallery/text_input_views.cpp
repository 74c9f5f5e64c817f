// The text input views. One template serves the three modes. The inputs
// are made at the first frame, since an input belongs to a window, and set
// up once there: the empty one takes the focus, so its caret starts shown
// and the platform's text input goes to it; the filled one starts a
// composition over one word, which an input method would end later. The
// input view itself (key bindings, pointer selection) is not used: each box
// is a plain div around the text element that tracks its input's focus.
#include "text_input_views.h"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/element/editor_scrollbar.h"
#include "fendrel_base/input/base/element/text_element.h"
#include "fendrel_base/input/base/state.h"
#include "gallery_style.h"
#include "gallery_views.h"

namespace fendrel_base::gallery {

using namespace fendrel;
using input::EditorMode;
using input::InputBaseState;
using input::InputMode;
using input::TextareaMode;

namespace {

// ---------------------------------------------------------------------------
// Measures and names

constexpr float k_tiv_font_size = 13;
constexpr float k_tiv_line_height = 18;
constexpr float k_tiv_box_padding = 6;
// A multi-line box shows this many rows.
constexpr float k_tiv_box_rows = 4;

// How one mode is shown. Plain value.
struct TivLook {
  const char* title;  // starts every box's label
  const char* font;
  bool multi_line;
};

template <class M>
constexpr TivLook tiv_look() {
  if constexpr (std::is_same_v<M, InputMode>)
    return {"Single-line", "DejaVu Sans", false};
  else if constexpr (std::is_same_v<M, TextareaMode>)
    return {"Text area", "DejaVu Sans", true};
  else
    return {"Code editor", "DejaVu Sans Mono", true};
}

enum TivRow : std::size_t { k_tiv_empty, k_tiv_filled, k_tiv_masked, k_tiv_disabled };

// Each row's caption, the word its box's label takes and its placeholder.
struct TivRowNames {
  const char* caption;
  const char* word;
  const char* placeholder;
};

constexpr TivRowNames k_tiv_rows[k_text_input_rows] = {
    {"Empty", "empty", "Type here"},
    {"Filled", "filled", ""},
    {"Masked", "masked", ""},
    {"Disabled", "disabled", "Not available"},
};

// The text area's and the code editor's fifth row. Plain value.
struct TivExtra {
  const char* caption;
  const char* word;
  float rows;
};

template <class M>
constexpr TivExtra tiv_extra() {
  if constexpr (std::is_same_v<M, TextareaMode>)
    return {"Chips", "chips", 3};
  else
    return {"Editing", "editing", 8};
}

TextStyleRefinement tiv_text(const TivLook& look) {
  TextStyleRefinement text = text_of(k_ink, k_tiv_font_size);
  text.font_family = SharedString::from_static(look.font);
  text.line_height = DefiniteLength(px(k_tiv_line_height));
  return text;
}

// ---------------------------------------------------------------------------
// The view

// Main-thread-only, an entity's state.
template <class M>
struct TextInputsView {
  using State = InputBaseState<M>;

  std::array<std::optional<Entity<State>>, k_text_input_rows> inputs;
  // The fifth row of the text area and the code editor.
  std::optional<Entity<State>> extra;
  std::vector<Subscription> subscriptions;

  Div render(Window& window, Context<TextInputsView>& cx) {
    if (!inputs[0])
      make_inputs(window, cx);
    App& app = cx;
    constexpr TivLook look = tiv_look<M>();
    Div page = view_page().child(caption(
        "The first box has the focus; a press on another moves it there.", k_muted, 12));
    for (std::size_t r = 0; r < k_text_input_rows; ++r) {
      Div holder = div().display(Display::Flex).flex_grow(1.0f).child(box(r, look, app));
      page = auto(std::move(page)).child(row(k_tiv_rows[r].caption, std::move(holder)));
    }
    if (extra) {
      const TivExtra shown = tiv_extra<M>();
      Div holder = div().display(Display::Flex).flex_grow(1.0f).child(
          box_of(*extra, k_text_input_rows, shown.word, shown.rows, look, app));
      page = auto(std::move(page)).child(row(shown.caption, std::move(holder)));
    }
    return page;
  }

  // Makes the four inputs and sets each up; every notification of one (an
  // edit, the caret's blink, a new frame's layout) redraws the view.
  void make_inputs(Window& window, Context<TextInputsView>& cx) {
    App& app = cx;
    const GalleryInput* given = app.has_global<GalleryInput>() ? &app.global<GalleryInput>() : nullptr;
    for (std::size_t r = 0; r < k_text_input_rows; ++r) {
      Entity<State> made = app.new_entity<State>([&](Context<State>& input_cx) {
        State state = State::make(window, input_cx);
        state.set_editor_style(gallery_editor_style());
        state.set_placeholder(SharedString::from_static(k_tiv_rows[r].placeholder));
        return state;
      });
      made.update(app, [&](State& s, Context<State>& input_cx) {
        switch (r) {
          case k_tiv_empty:
            if (given && given->text) {
              s.set_value(*given->text, window, input_cx);
              s.set_cursor_to(s.text().len());
            }
            s.focus(window, input_cx);
            break;
          case k_tiv_filled: {
            s.set_value(k_filled_text, window, input_cx);
            const std::size_t at = k_filled_text.find(k_composed_word);
            const fendrel::Utf16Range word = s.range_to_utf16({at, at + k_composed_word.size()});
            s.replace_and_mark_text_in_range(word, k_composed_word, std::nullopt, window, input_cx);
            break;
          }
          case k_tiv_masked:
            s.set_masked(true);
            s.set_value(k_masked_text, window, input_cx);
            break;
          default:
            s.set_disabled(true, input_cx);
            break;
        }
      });
      subscriptions.push_back(
          cx.observe(made, [](TextInputsView&, Entity<State>, Context<TextInputsView>& view_cx) { view_cx.notify(); }));
      inputs[r] = std::move(made);
    }
    if constexpr (!std::is_same_v<M, InputMode>) {
      Entity<State> made = app.new_entity<State>([&](Context<State>& input_cx) {
        State state = State::make(window, input_cx);
        state.set_editor_style(gallery_editor_style());
        return state;
      });
      made.update(app, [&](State& s, Context<State>& input_cx) { set_up_extra(s, window, input_cx); });
      subscriptions.push_back(
          cx.observe(made, [](TextInputsView&, Entity<State>, Context<TextInputsView>& view_cx) { view_cx.notify(); }));
      extra = std::move(made);
    }
  }

  // The text area's chips: mentions that wrap whole. The code editor's
  // code: a three-row selection and a second caret, find matches, indent
  // guides, a folded block, a framed range and the caret line marked;
  // focusing the box shows what needs the focus.
  static void set_up_extra(State& s, Window& window, Context<State>& cx) {
    if constexpr (std::is_same_v<M, TextareaMode>) {
      s.set_value(k_chips_text, window, cx);
      std::vector<input::InlineTokenSpan> spans;
      for (std::string_view name : {std::string_view("@alice"), std::string_view("@design-notes.md"),
                                    std::string_view("@build-log")}) {
        const std::size_t at = k_chips_text.find(name);
        spans.push_back({input::InlineToken(std::string("mention:") + std::string(name), name), {at, at + name.size()}});
      }
      s.install_tokens(input::InputContent{SharedString(k_chips_text), std::move(spans)}, cx);
      // Each chip a pill holding its label, darker while selected.
      input::InlineTokenPresentation pills;
      pills.render = std::make_shared<const input::InlineTokenPresentation::Render>(
          [](const input::InlineTokenContext& token, Window&, App&) {
            Div pill = div()
                           .display(Display::Flex)
                           .align_items(AlignItems::Center)
                           .size(Size<Length>{Length::automatic(), Length(token.line_height)})
                           .corner_radii(AbsoluteLength(px(4)))
                           .background(Fill(token.selected ? k_accent_soft : k_hover))
                           .child(SharedString(token.token.label()));
            pill.style().padding.left = DefiniteLength(px(4));
            pill.style().padding.right = DefiniteLength(px(4));
            return into_any_element(std::move(pill));
          });
      s.install_token_presentation(std::move(pills), cx);
    } else {
      input::InputEditorStyle style = gallery_editor_style();
      style.line_highlight_color = k_hover;
      style.current_line_number_color = k_ink;
      s.set_editor_style(style);
      s.layout_mode().code_editor()->tab.tab_size = 4;
      s.set_value(k_code_text, window, cx);
      input::FoldMap& folds = s.display_map().fold_map();
      folds.set_candidates({input::FoldRange{0, 8}, input::FoldRange{2, 6}, input::FoldRange{3, 5}});
      folds.set_folded(3, true);
      s.display_map().refresh_folds();
      s.set_searchable(true, cx);
      s.open_search(input::SearchRequest::Find, cx);
      s.update_search_query("total", input::CaseFolding::Exact, cx);
      const std::size_t frame_at = k_code_text.find("println!");
      s.extras().range_decorations.set(input::DecorationCollectionId{1},
                                       {input::RangeDecoration{{frame_at, frame_at + 8}, k_warm, false}});
      const std::size_t from = k_code_text.find("main");
      const std::size_t to = k_code_text.find("items");
      const std::size_t second = k_code_text.find("(\"{total}\")");
      input::CursorSelection selection;
      selection.start = from;
      selection.end = to;
      selection.id = s.next_selection_id();
      input::CursorSelection caret;
      caret.start = caret.end = second;
      caret.id = selection.id + 1;
      s.set_selections(input::Selections({selection, caret}));
    }
  }

  // One row's box: the input's text element on the surface, in a thin
  // border that turns to the focus ring's colour while the input has the
  // focus. The disabled input takes no focus, so no press focuses it.
  AnyElement box(std::size_t r, const TivLook& look, App& app) const {
    return box_of(*inputs[r], r, k_tiv_rows[r].word, k_tiv_box_rows, look, app);
  }

  AnyElement box_of(const Entity<State>& input, std::size_t r, const char* word,
                    float rows, const TivLook& look, App& app) const {
    const State& state = input.read(app);
    Div shown = div()
                    .id(ElementId::named_integer(SharedString::from_static("text-box"), r))
                    .role(A11yRole::TextInput)
                    .aria_label(SharedString(fmt::format("{} {} text", look.title, word)))
                    .aria_value(SharedString(gallery_announced(state.text(), state.masked())))
                    .display(Display::Flex)
                    .flex_direction(FlexDirection::Column)
                    .flex_grow(1.0f)
                    .padding(DefiniteLength(px(k_tiv_box_padding)))
                    .border_widths(AbsoluteLength(px(1)))
                    .border_color(k_faint)
                    .corner_radii(AbsoluteLength(px(4)))
                    .overflow(Overflow::Hidden)
                    .background(Fill(k_surface))
                    .text(tiv_text(look));
    if (look.multi_line)
      shown = auto(std::move(shown)).size(
          Size<Length>{Length::automatic(), px_length(rows * k_tiv_line_height + 2 * k_tiv_box_padding + 2)});
    if (state.disabled()) {
      // The input view keeps tracking its focus while disabled; presses on
      // the box stop here, so a disabled input never takes the focus.
      shown = auto(std::move(shown)).capture_any_mouse_down([](const MouseDownEvent&, Window& window, App& app) {
        window.prevent_default();
        app.set_propagate_event(false);
      });
    } else {
      shown = std::move(shown)
                  .track_focus(state.focus_handle())
                  .focus([](StyleBuilder&& s) { return std::move(s).border_color(k_ring); })
                  .on_mouse_down(MouseButton::Left, [input](const MouseDownEvent&, Window& window, App& app) {
                    input.update(app, [&](State& s, Context<State>& cx) { s.focus(window, cx); });
                  });
    }
    shown = auto(std::move(shown)).child(input);
    return into_any_element(std::move(shown));
  }
};

template <class M>
AnyView make_text_inputs_view(App& app) {
  return AnyView(app.new_entity<TextInputsView<M>>([](Context<TextInputsView<M>>&) { return TextInputsView<M>{}; }));
}

template <class M>
std::optional<TextInputsSnapshot> tiv_snapshot_of(Window& window, App& app, const AnyView& root) {
  std::optional<Entity<TextInputsView<M>>> view = root.entity().downcast<TextInputsView<M>>();
  if (!view)
    return std::nullopt;
  const TextInputsView<M>& shown = view->read(app);
  if (!shown.inputs[0])
    return std::nullopt;
  TextInputsSnapshot snapshot;
  for (std::size_t r = 0; r < k_text_input_rows; ++r) {
    const InputBaseState<M>& state = shown.inputs[r]->read(app);
    snapshot.texts[r] = state.text().to_string();
    if (window.focused() == state.focus_handle().id())
      snapshot.focused = r;
  }
  if (shown.extra) {
    const InputBaseState<M>& state = shown.extra->read(app);
    if (state.last_layout() && state.last_bounds()) {
      TextInputsSnapshot::Extra extra;
      extra.text_origin = state.last_bounds()->origin;
      extra.gutter = state.last_layout()->text_left;
      extra.line_height = state.last_layout()->line_height;
      extra.scroll_y = state.scroll_handle().offset().y;
      for (const input::FoldRange& fold : state.display_map().fold_map().folded())
        extra.folded_lines.push_back(fold.start_line);
      snapshot.extra = std::move(extra);
    }
  }
  return snapshot;
}

}  // namespace

// Fixed colours, so the pictures do not follow a theme.
input::InputEditorStyle gallery_editor_style() {
  input::InputEditorStyle style;
  style.text_color = k_ink;
  style.muted_text_color = k_muted;
  style.caret_color = k_accent;
  style.background_color = k_surface;
  style.selection_color = k_accent_soft;
  style.indent_guide_color = k_rail;
  return style;
}

std::string gallery_announced(const input::Rope& text, bool masked) {
  if (!masked)
    return text.to_string();
  std::string bullets;
  for (std::size_t n = text.offset_to_char_index(text.len()); n > 0; --n)
    bullets += "\u2022";
  return bullets;
}

AnyView make_single_line_view(App& app) { return make_text_inputs_view<InputMode>(app); }
AnyView make_text_area_view(App& app) { return make_text_inputs_view<TextareaMode>(app); }
AnyView make_code_editor_view(App& app) { return make_text_inputs_view<EditorMode>(app); }

std::optional<TextInputsSnapshot> text_inputs_snapshot(Window& window, App& app, const AnyView& root) {
  if (std::optional<TextInputsSnapshot> found = tiv_snapshot_of<InputMode>(window, app, root))
    return found;
  if (std::optional<TextInputsSnapshot> found = tiv_snapshot_of<TextareaMode>(window, app, root))
    return found;
  return tiv_snapshot_of<EditorMode>(window, app, root);
}

}  // namespace fendrel_base::gallery
