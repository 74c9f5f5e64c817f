/*
 * Shows four text inputs and a button on one page and reports their state to callers. The page
 * starts empty: the inputs need a window, so the first `render` makes them through `make_inputs`,
 * and later renders reuse them. Each input is an entity of its own that the page observes, so a
 * change in one redraws the page around it. `form_snapshot` and `form_editor_point` read those
 * same entities and give nothing until they exist.
 */
#include "form_view.h"

#include <array>
#include <optional>
#include <vector>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/input/base/state.h"
#include "fake_language_server.h"
#include "fake_completion_sources.h"
#include "gallery_style.h"
#include "gallery_views.h"
#include "text_input_views.h"

namespace fendrel_base::gallery {

namespace {

using namespace fendrel;
using input::EditorMode;
using input::InputBaseState;
using input::InputMode;
using input::TextareaMode;

// Sets both the text's line height and, through `fv_box`, the height of each box.
constexpr float k_fv_line_height = 20;


// `font` goes to `from_static`, so pass a string literal, as the callers do.
TextStyleRefinement fv_text(const char* font) {
  TextStyleRefinement text = text_of(k_ink, 14);
  text.font_family = SharedString::from_static(font);
  text.line_height = DefiniteLength(px(k_fv_line_height));
  return text;
}

// A bordered box around one input, ringed while it has the focus; a press
// on the box focuses the input.
template <class M>
Div fv_box(const Entity<InputBaseState<M>>& input, const char* id, const char* label, float rows, const char* font,
           App& app) {
  // The box is `rows` lines high plus 10 pixels, which matches 4 of padding and 1 of border at top
  // and bottom. Four rows give 4 * 20 + 10 = 90.
  const InputBaseState<M>& state = input.read(app);
  return div()
      .id(ElementId(SharedString::from_static(id)))
      .role(A11yRole::TextInput)
      .aria_label(SharedString::from_static(label))
      .aria_value(SharedString(gallery_announced(state.text(), state.masked())))
      .display(Display::Flex)
      .flex_direction(FlexDirection::Column)
      .flex_grow(1.0f)
      .size(Size<Length>{Length::automatic(), px_length(rows * k_fv_line_height + 10)})
      .padding(DefiniteLength(px(4)))
      .border_widths(AbsoluteLength(px(1)))
      .border_color(k_faint)
      .corner_radii(AbsoluteLength(px(4)))
      .overflow(Overflow::Hidden)
      .background(Fill(k_surface))
      .text(fv_text(font))
      .track_focus(state.focus_handle())
      .focus([](StyleBuilder&& s) { return std::move(s).border_color(k_ring); })
      .on_mouse_down(MouseButton::Left,
                     [input](const MouseDownEvent&, Window& window, App& app) {
                       // The handler captures its own copy of the entity handle, since it runs
                       // long after the `input` reference has gone.
                       input.update(app, [&](InputBaseState<M>& s, Context<InputBaseState<M>>& cx) {
                         s.focus(window, cx);
                       });
                     })
      .child(input);
}

// The optionals are empty until the first render and are then filled together, so a set `single`
// stands for the whole group.
struct FormView {
  std::optional<Entity<InputBaseState<InputMode>>> single;
  std::optional<Entity<InputBaseState<TextareaMode>>> area;
  std::optional<Entity<InputBaseState<EditorMode>>> editor;
  std::optional<Entity<InputBaseState<InputMode>>> masked;
  std::optional<FocusHandle> button_focus;
  // Holds one observation for each input, kept as long as the page.
  std::vector<Subscription> subscriptions;

  Div render(Window& window, Context<FormView>& cx) {
    // Has to come before anything below, which dereferences the inputs and the button's focus
    // handle. The check also keeps later renders from replacing inputs that hold typed text.
    if (!single)
      make_inputs(window, cx);
    App& app = cx;
    button::Button done = button::button(ElementId("form-done"))
                              .accessibility_label(SharedString::from_static("Done"))
                              .size(sized(96, 30))
                              .background(Fill(k_surface))
                              .text(text_of(k_ink))
                              .track_focus(*button_focus);
    // Wraps the button before its caption is added as a child further down.
    done = with_focus_ring(std::move(done), 6);
    return view_page()
        .child(caption("Type, move and edit with the keyboard; Tab leaves the single-line input.", k_muted, 12))
        .child(row("Single", div().display(Display::Flex).flex_grow(1.0f).child(
                                 fv_box(*single, "form-single", "Single-line input", 1, "DejaVu Sans", app))))
        .child(row("Area", div().display(Display::Flex).flex_grow(1.0f).child(
                               fv_box(*area, "form-area", "Text area", 4, "DejaVu Sans", app))))
        .child(row("Editor", div().display(Display::Flex).flex_grow(1.0f).child(
                                 fv_box(*editor, "form-editor", "Code editor", 6, "DejaVu Sans Mono", app))))
        .child(row("Masked", div().display(Display::Flex).flex_grow(1.0f).child(
                                 fv_box(*masked, "form-masked", "Masked input", 1, "DejaVu Sans", app))))
        .child(row("Button", div().child(std::move(done).child(caption("Done", k_ink)))));
  }

  // Makes one input of mode `M`. `name` is the key for its starting text in `form_texts` and for
  // the choice of initial focus, so it must match the names used there.
  template <class M>
  Entity<InputBaseState<M>> make_one(const char* name, Window& window, Context<FormView>& cx) {
    App& app = cx;
    const GalleryInput* given = app.has_global<GalleryInput>() ? &app.global<GalleryInput>() : nullptr;
    Entity<InputBaseState<M>> made = app.new_entity<InputBaseState<M>>([&](Context<InputBaseState<M>>& input_cx) {
      InputBaseState<M> state = InputBaseState<M>::make(window, input_cx);
      state.set_editor_style(gallery_editor_style());
      return state;
    });
    // A second step after creation, because setting the value and the focus takes the context of
    // an entity that already exists.
    made.update(app, [&](InputBaseState<M>& s, Context<InputBaseState<M>>& input_cx) {
      if (given) {
        if (auto text = given->form_texts.find(name); text != given->form_texts.end()) {
          s.set_value(text->second, window, input_cx);
          // Measured after `set_value`, so the cursor lands at the end of the new text.
          s.set_cursor_to(s.text().len());
        }
      }
      // Resolved at compile time: for the other modes this branch is dropped, so they need not
      // have the language features it touches.
      if constexpr (std::is_same_v<M, EditorMode>) {
        if (given && given->fake_language_server) {
          install_fake_language_features(s, gallery_editor_style(), k_accent, window, input_cx);
          install_fake_completion_sources(s.extras().lsp);
        }
      }
      // A given focus name decides alone; without one the "single" input takes the focus. A name
      // such as "button" matches none of the inputs, so none is focused here.
      const bool focused = given && given->focus ? *given->focus == name : std::string_view(name) == "single";
      if (focused)
        s.focus(window, input_cx);
    });
    // The page itself draws each input's announced value, so it has to be redrawn when the input
    // changes.
    subscriptions.push_back(cx.observe(made, [](FormView&, auto, Context<FormView>& view_cx) { view_cx.notify(); }));
    return made;
  }

  void make_inputs(Window& window, Context<FormView>& cx) {
    // The button has no entity of its own here, so the page keeps its focus handle and hands it
    // over on every render.
    button_focus = FocusHandle(cx.app().focus_handles()).tab_stop(true);
    single = make_one<InputMode>("single", window, cx);
    area = make_one<TextareaMode>("area", window, cx);
    editor = make_one<EditorMode>("editor", window, cx);
    masked = make_one<InputMode>("masked", window, cx);
    // The starting text is already in place by now. `set_masked` gets no context, so the
    // notification is sent by hand.
    masked->update(cx.app(), [](InputBaseState<InputMode>& s, Context<InputBaseState<InputMode>>& input_cx) {
      s.set_masked(true);
      input_cx.notify();
    });
  }
};

template <class M>
bool fv_focused(Window& window, const Entity<InputBaseState<M>>& input, App& app) {
  return window.focused() == input.read(app).focus_handle().id();
}

// Gives one start and end pair for each selection the input holds; a pair with equal ends is a
// bare cursor.
template <class M>
std::vector<std::pair<std::size_t, std::size_t>> fv_selections(const Entity<InputBaseState<M>>& input, App& app) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (const input::CursorSelection& selection : input.read(app).selections())
    out.emplace_back(selection.start, selection.end);
  return out;
}

}  // namespace

// No window is at hand here, so the form is stored empty and filled on its first render.
AnyView make_form_view(App& app) {
  return AnyView(app.new_entity<FormView>([](Context<FormView>&) { return FormView{}; }));
}

std::optional<FormSnapshot> form_snapshot(Window& window, App& app, const AnyView& root) {
  std::optional<Entity<FormView>> view = root.entity().downcast<FormView>();
  if (!view)
    return std::nullopt;
  const FormView& form = view->read(app);
  // Before the first render there is nothing to report, and the dereferences below rely on this
  // check for all four inputs.
  if (!form.single)
    return std::nullopt;
  FormSnapshot snapshot;
  snapshot.single = form.single->read(app).text().to_string();
  snapshot.area = form.area->read(app).text().to_string();
  snapshot.editor = form.editor->read(app).text().to_string();
  // Reads the stored text in the same way as for the other inputs, masked or not.
  snapshot.masked = form.masked->read(app).text().to_string();
  snapshot.selections["single"] = fv_selections(*form.single, app);
  snapshot.selections["area"] = fv_selections(*form.area, app);
  snapshot.selections["editor"] = fv_selections(*form.editor, app);
  snapshot.selections["masked"] = fv_selections(*form.masked, app);
  // The sign is flipped so that scrolling down counts up: an offset of -40 is reported as 40.
  snapshot.area_scrolled = -form.area->read(app).scroll_handle().offset().y.value();
  // The link's range is copied only while it is shown; otherwise the snapshot keeps its default.
  if (const input::HoverDefinition& link = form.editor->read(app).extras().hover_definition; link.is_shown())
    snapshot.editor_link = std::pair{link.range.start, link.range.end};
  snapshot.editor_ghost = form.editor->read(app).extras().inline_completion.text;
  // At most one branch is taken. If the focus is on something else, `focused` keeps its default.
  if (fv_focused(window, *form.single, app))
    snapshot.focused = "single";
  else if (fv_focused(window, *form.area, app))
    snapshot.focused = "area";
  else if (fv_focused(window, *form.editor, app))
    snapshot.focused = "editor";
  else if (fv_focused(window, *form.masked, app))
    snapshot.focused = "masked";
  else if (form.button_focus && window.focused() == form.button_focus->id())
    snapshot.focused = "button";
  return snapshot;
}

std::optional<Point<Pixels>> form_editor_point(App& app, const AnyView& root, std::size_t offset) {
  std::optional<Entity<FormView>> view = root.entity().downcast<FormView>();
  // Covers both another kind of view and a form not yet rendered; the order matters, as `view` is
  // read only once it is known to be set.
  if (!view || !view->read(app).editor)
    return std::nullopt;
  const InputBaseState<EditorMode>& editor = view->read(app).editor->read(app);
  const std::optional<input::LaidOutPosition> at = editor.line_and_position_for_offset(offset);
  // The position is relative to the editor's bounds, so without recorded bounds and a layout no
  // point can be worked out.
  if (!at || !editor.last_bounds() || !editor.last_layout())
    return std::nullopt;
  // Half a line is added to reach the middle of the line instead of its top edge. With an origin
  // at y 100, a position at 40 and a line height of 20, the result is y 150.
  return Point<Pixels>{editor.last_bounds()->origin.x + at->point.x,
                       editor.last_bounds()->origin.y + at->point.y + editor.last_layout()->line_height / 2.0F};
}

}  // namespace fendrel_base::gallery
