/*
 * Builds the frame and markdown view that the editor's popovers share, and clears the hover when
 * the pointer leaves it. The builders keep no state: each call styles a fresh element from the
 * current theme. Dismissal runs from the window listeners through `dismiss_outside` into
 * `dismiss_hover`, which changes the editor's extras inside an update of that editor.
 */
#include "fendrel_component/input/popovers.h"

#include <cstdint>
#include <memory>
#include <optional>

#include "fendrel/elements/interactivity.h"
#include "fendrel/platform/input_event.h"
#include "fendrel_component/styled/popup_skin.h"
#include "fendrel_component/styled/theme_styled.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::input::popovers {

using namespace fendrel;

Stateful<Div> editor_popover(ElementId id, const App& app) {
  Div frame = div();
  StyleRefinement& layout = frame.style();
  layout.flex_grow = 0.0f;
  layout.flex_shrink = 0.0f;
  layout.flex_basis = Length::automatic();
  // A press on the frame must not reach the text beneath: it would move
  // the caret and close the menu the press was meant for.
  frame = auto(std::move(frame)).occlude();
  // The popover look goes on before the font size and padding below, so those two hold whatever
  // this call writes.
  frame = styled::popover_style(std::move(frame), app);
  if (!app.has_global<styled::PopupSkin>())
    frame = auto(std::move(frame)).shadow_md();
  StyleRefinement& style = frame.style();
  style.text.font_size = rems(0.75f);
  style.padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(rems(0.375f)));
  // The id comes last because it turns the `Div` into the `Stateful<Div>` that is returned.
  return std::move(frame).id(std::move(id));
}

text::style::TextViewStyle markdown_style(const App& app) {
  text::style::TextViewStyle style;
  style.block_gap = 0.5f;
  // Headings stay within the popover's small text: a hover is no document.
  style.heading_size = std::make_shared<const text::style::HeadingSize>([](std::uint8_t level, Pixels base) {
    // With a base of 12 px, level 2 gives 12, level 4 gives 10.8 and level 5 gives 9.6. Level 0
    // falls through to the smallest size as well.
    if (level >= 1 && level <= 3)
      return base;
    if (level == 4)
      return base * 0.9f;
    return base * 0.8f;
  });
  StyleRefinement& code = style.code_block;
  code.background = Fill(theme::Theme::global(app).transparent);
  code.padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(0)));
  // A fixed pixel size, so unlike the frame's rem-based text it does not grow with the root font
  // size.
  code.text.font_size = AbsoluteLength(px(11));
  return style;
}

text::compat::TextView render_markdown(SharedString id, SharedString text, Window&, const App& app,
                                       std::optional<Hsla> text_color) {
  text::style::TextViewStyle style = markdown_style(app);
  style.text_color = text_color;
  return text::compat::TextView::markdown(std::move(id), std::move(text))
      .style(std::move(style))
      .with_inner([](text::compat::BaseTextView view) { return std::move(view).selectable(true); });
}

void dismiss_hover(EditorState& editor, Context<EditorState>& cx) {
  fendrel_base::input::EditorExtras& extras = editor.extras();
  // Read before the two are cleared; afterwards both would look empty and the editor would not be
  // told to redraw.
  const bool shown = extras.hover_popover.has_value() || extras.hover_definition.is_shown();
  extras.hover_definition.clear();
  extras.hover_popover.reset();
  // Replacing the running request cancels it.
  extras.lsp.hover_task = fendrel_base::input::Lsp::finished_request();
  if (shown)
    cx.notify();
}

namespace {

// The position is tested against the region captured at registration. With a region from x = 10 to
// x = 30, an event at 10 keeps the hover and one at 30 drops it.
void dismiss_outside(const Entity<EditorState>& editor, const Bounds<Pixels>& region, Point<Pixels> position,
                     App& app) {
  if (region.contains(position))
    return;
  editor.update(app, [](EditorState& state, Context<EditorState>& cx) { dismiss_hover(state, cx); });
}

}  // namespace

void register_hover_dismissal(Window& window, const Entity<EditorState>& editor, Bounds<Pixels> press_region,
                              Bounds<Pixels> move_region) {
  // A window listener hears both phases; the second finds nothing left to
  // drop and notifies nothing.
  window.on_mouse_event<MouseDownEvent>(
      [editor, press_region](const MouseDownEvent& event, DispatchPhase, Window&, App& app) {
        dismiss_outside(editor, press_region, event.position, app);
      });
  window.on_mouse_event<MouseMoveEvent>(
      [editor, move_region](const MouseMoveEvent& event, DispatchPhase, Window&, App& app) {
        dismiss_outside(editor, move_region, event.position, app);
      });
}

}  // namespace fendrel_component::input::popovers
