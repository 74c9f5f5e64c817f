// The "window" view. The buttons never take the focus, so that a dialog
// opened from one gives the focus back to the input that had it. The first
// input has the focus from the first frame.
#include "window_view.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/root/root.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "fendrel_component/root/window_state.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using fendrel_base::input::InputBaseState;
using fendrel_base::input::InputMode;
using root::WindowExt;
using root::WindowState;
using theme::Theme;
using theme::ThemeMode;

using WindowInput = InputBaseState<InputMode>;

// Shows two input fields with buttons that open and close dialogs and a sheet, and reports which
// layer holds the text selection. window_view_layers collects the scope and the dialog count from
// the window, and render uses it for the log line on standard error and for the text on the page.
// window_view_status starts from the same data and adds the focused field, for which it has to
// find the view inside the window. The inputs need a window to be made, so they come into being in
// the first render and not with the view.
TextStyleRefinement window_view_text(const Theme& theme, Hsla color, float size = 13) {
  TextStyleRefinement text;
  text.font_family = theme.font_family;
  text.font_size = AbsoluteLength(px(size));
  text.color = color;
  return text;
}

// A button that leaves the focus where it is.
AnyElement window_view_button(const char* id, const char* label, float width, const Theme& theme,
                              std::function<void(Window&, App&)> action) {
  const theme::ThemeColor& c = theme.colors;
  // The action is moved into the click handler, which drops the event and passes on the window and
  // the app. The theme is read only while the button is built, so the reference need not outlive
  // this call.
  return into_any_element(
      fendrel_base::button::button(ElementId::name(SharedString::from_static(id)))
          .focusable(false)
          .accessibility_label(SharedString::from_static(label))
          .size(Size<Length>{Length(px(width)), Length(px(28))})
          .display(Display::Flex)
          .align_items(AlignItems::Center)
          .justify_content(AlignContent::Center)
          .background(Fill(c.button_primary_background))
          .corner_radii(AbsoluteLength(theme.radius))
          .on_click([action = std::move(action)](const ClickEvent&, Window& w, App& app) { action(w, app); })
          .child(div().text(window_view_text(theme, c.button_primary_foreground)).child(
              SharedString::from_static(label))));
}

// A stand-in dialog: its number and a button that closes it.
root::DialogBuilder window_view_dialog(std::size_t number) {
  // The builder runs after this function has returned, so it captures the number by value and
  // looks the theme up on each run instead of holding on to it.
  return root::dialog_builder([number](dialog::Dialog d, Window&, App& app) {
    const Theme& theme = Theme::global(app);
    Div body = div()
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .gap(DefiniteLength(px(12)))
                   .text(window_view_text(theme, theme.colors.foreground))
                   .child(SharedString(fmt::format("Dialog {}", number)))
                   .child(window_view_button("dialog-close", "Close", 80, theme,
                                             [](Window& w, App& app) { WindowExt::close_dialog(w, app); }));
    return std::move(d).width(px(280)).child(std::move(body));
  });
}

root::SheetBuilder window_view_sheet() {
  // Captures nothing, so it can be run at any later time. As in the dialog, the theme is looked up
  // on each run.
  return root::sheet_builder([](sheet::Sheet s, Window&, App& app) {
    const Theme& theme = Theme::global(app);
    Div body = div()
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .gap(DefiniteLength(px(12)))
                   .text(window_view_text(theme, theme.colors.foreground))
                   .child(SharedString::from_static("Sheet"))
                   .child(window_view_button("sheet-close", "Close", 80, theme,
                                             [](Window& w, App& app) { WindowExt::close_sheet(w, app); }));
    return std::move(s).size(DefiniteLength(px(200))).child(std::move(body));
  });
}

// Declared ahead because the view's render calls it, while its definition comes after the class.
WindowViewStatus window_view_layers(Window& window, App& app);

// Main-thread-only, an entity's state.
struct WindowView {
  // Both are empty until the first render and are then filled together, which is why render tests
  // only the first one.
  std::array<std::optional<Entity<WindowInput>>, 2> inputs;
  // One per input, held for as long as the view lives.
  std::vector<Subscription> subscriptions;
  // The status last written to standard error. It is empty before the first render, so that render
  // prints a line in any case.
  std::optional<WindowViewStatus> printed;

  Div render(Window& window, Context<WindowView>& cx) {
    App& app = cx.app();
    // Has to come before the fields are built, since field() reads the inputs without a check.
    if (!inputs[0])
      make_inputs(window, cx);
    const Theme& theme = Theme::global(app);
    const theme::ThemeColor& c = theme.colors;
    const bool dark = theme.mode == ThemeMode::Dark;
    // The theme button is labelled with the mode it leads to, not the current one: in the dark
    // theme it reads "Light".
    const ThemeMode other = dark ? ThemeMode::Light : ThemeMode::Dark;

    const WindowViewStatus status = window_view_layers(window, app);
    // Render can run many times with nothing new to tell, so a line is printed only when the scope
    // or the number of dialogs differs. The owner's name is not compared, so a change in the name
    // alone prints nothing.
    if (!printed || printed->scope != status.scope || printed->dialogs != status.dialogs) {
      fmt::print(stderr, "window: scope {} ({}), dialogs {}\n",
                 status.scope ? std::to_string(*status.scope) : std::string("none"), status.scope_owner,
                 status.dialogs);
      std::fflush(stderr);
      // Stored only after printing, so that the next render compares with what was really written.
      printed = status;
    }

    Div fields = div().display(Display::Flex).gap(DefiniteLength(px(12)));
    for (std::size_t i = 0; i < inputs.size(); ++i)
      fields.push_child(field(i, theme, app));

    Div buttons = div()
                      .display(Display::Flex)
                      .gap(DefiniteLength(px(8)))
                      .child(window_view_button("open-dialog", "Open dialog", 110, theme,
                                                [](Window& w, App& app) {
                                                  // Counted at the moment of the click and before the
                                                  // new dialog opens, so the numbers start at 1: with
                                                  // two dialogs open the next is "Dialog 3". After one
                                                  // is closed, its number can be used again.
                                                  const std::size_t open = WindowState::read(w, app).active_dialogs().size();
                                                  WindowExt::open_dialog(w, app, window_view_dialog(open + 1));
                                                }))
                      .child(window_view_button("close-dialog", "Close dialog", 110, theme,
                                                [](Window& w, App& app) { WindowExt::close_dialog(w, app); }))
                      .child(window_view_button("open-sheet", "Open sheet", 100, theme,
                                                [](Window& w, App& app) {
                                                  WindowExt::open_sheet(w, app, window_view_sheet());
                                                }))
                      .child(window_view_button("theme-toggle", dark ? "Light" : "Dark", 80, theme,
                                                [other](Window&, App& app) { Theme::change(other, app); }));

    // Uses the status read at the start of this render, so the page and the printed line agree.
    Div line = div()
                   .text(window_view_text(theme, c.muted_foreground))
                   .child(SharedString(fmt::format("Selection scope: {} \u00b7 Open dialogs: {}",
                                                   status.scope_owner, status.dialogs)));

    return div()
        .display(Display::Flex)
        .flex_direction(FlexDirection::Column)
        .gap(DefiniteLength(px(14)))
        .padding(DefiniteLength(px(16)))
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .text(window_view_text(theme, c.foreground))
        .child(SharedString::from_static("The first field has the focus; a dialog gives it back when it closes."))
        .child(std::move(fields))
        .child(std::move(buttons))
        .child(std::move(line));
  }

  // Runs once, from the first render. The placeholder list must have an entry for each input.
  void make_inputs(Window& window, Context<WindowView>& cx) {
    App& app = cx.app();
    const char* placeholders[] = {"First field", "Second field"};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      Entity<WindowInput> made = app.new_entity<WindowInput>([&](Context<WindowInput>& input_cx) {
        WindowInput state = WindowInput::make(window, input_cx);
        state.set_placeholder(SharedString::from_static(placeholders[i]));
        return state;
      });
      // Only the first field asks for the focus; doing so for both would leave it with the second.
      if (i == 0)
        made.update(app, [&](WindowInput& s, Context<WindowInput>& input_cx) { s.focus(window, input_cx); });
      // A change inside an input notifies the input and not the view, so the view observes each
      // one and passes the notice on to itself.
      subscriptions.push_back(
          cx.observe(made, [](WindowView&, Entity<WindowInput>, Context<WindowView>& view_cx) { view_cx.notify(); }));
      // Comes last because it empties the local handle, which the focus call and the observer
      // above still need.
      inputs[i] = std::move(made);
    }
  }

  // Requires that make_inputs has run, because the optional is dereferenced without a test.
  AnyElement field(std::size_t i, const Theme& theme, App& app) const {
    const Entity<WindowInput>& input = *inputs[i];
    const theme::ThemeColor& c = theme.colors;
    // A frame around the input. It tracks the input's own focus handle, so its border takes the
    // ring colour while the input has the focus, though the box has no focus state of its own. The
    // height follows the content, and text wider than the 240 pixels is clipped.
    Div box = div()
                  .id(ElementId::named_integer(SharedString::from_static("window-field"), i))
                  .role(A11yRole::TextInput)
                  .size(Size<Length>{Length(px(240)), Length::automatic()})
                  .padding(DefiniteLength(px(6)))
                  .border_widths(AbsoluteLength(px(1)))
                  .border_color(c.input_border)
                  .corner_radii(AbsoluteLength(theme.radius))
                  .overflow(Overflow::Hidden)
                  .background(Fill(c.background))
                  .text(window_view_text(theme, c.foreground))
                  .track_focus(input.read(app).focus_handle())
                  .focus([ring = c.ring](StyleBuilder&& s) { return std::move(s).border_color(ring); })
                  .on_mouse_down(MouseButton::Left, [input](const MouseDownEvent&, Window& window, App& app) {
                    // The box reacts to the press itself, so a click on the 6 pixels of padding
                    // around the text focuses the field too.
                    input.update(app, [&](WindowInput& s, Context<WindowInput>& cx) { s.focus(window, cx); });
                  });
    box.push_child(into_any_element(input));
    return into_any_element(std::move(box));
  }
};

// The scope and the dialogs, read without the view, which may be the one
// rendering.
WindowViewStatus window_view_layers(Window& window, App& app) {
  WindowViewStatus status;
  if (std::optional<Entity<fendrel_base::text_selection::WindowSelectionState>> selection =
          fendrel_base::text_selection::WindowSelectionState::existing(window.handle().id, app)) {
    // The scope is copied out as a plain value, so it can be compared below without touching the
    // selection state again.
    if (const auto& scope = app.read_entity(*selection).active_scope)
      status.scope = scope->value;
  }
  std::optional<Entity<WindowState>> state = WindowState::entity(window, app);
  // Without the window's layer state the scope found above is still returned, but its owner is not
  // worked out.
  if (!state)
    return status;
  const WindowState& read = app.read_entity(*state);
  // Set before the test for a scope, so the count is right even when nothing holds a selection
  // scope.
  status.dialogs = read.active_dialogs().size();
  if (!status.scope)
    return status;
  // The answer when neither a dialog nor the sheet matches; the checks below replace it.
  status.scope_owner = "another layer";
  // Counted from 1, as in the dialogs' own titles: a match at index 0 gives "dialog 1".
  for (std::size_t i = 0; i < read.active_dialogs().size(); ++i) {
    if (read.active_dialogs()[i].selection_scope.value == *status.scope)
      status.scope_owner = fmt::format("dialog {}", i + 1);
  }
  // The sheet is optional, so its presence is tested before its scope is read.
  if (read.active_sheet() && read.active_sheet()->selection_scope.value == *status.scope)
    status.scope_owner = "sheet";
  return status;
}

}  // namespace

// Must be able to read the view's entity, so it is meant for callers outside the view's render.
// Each early return still hands back the scope and the dialog count, with no focused field.
WindowViewStatus window_view_status(Window& window, App& app) {
  WindowViewStatus status = window_view_layers(window, app);
  // The view sits in the window's root.
  const std::optional<AnyView>& shown = window.root_view();
  if (!shown)
    return status;
  // The window may show the view directly or wrapped in a Root. When the cast to Root succeeds the
  // view is taken from inside it, otherwise the shown view itself is tried.
  std::optional<Entity<fendrel_base::root::Root>> root = shown->entity().downcast<fendrel_base::root::Root>();
  std::optional<Entity<WindowView>> view =
      root ? app.read_entity(*root).view().entity().downcast<WindowView>() : shown->entity().downcast<WindowView>();
  // The window shows some other view, so there are no fields to look at.
  if (!view)
    return status;
  const WindowView& read = app.read_entity(*view);
  for (std::size_t i = 0; i < read.inputs.size(); ++i) {
    // Before the first render the inputs are still empty, hence the test before the handle is
    // read.
    if (read.inputs[i] && window.focused() == app.read_entity(*read.inputs[i]).focus_handle().id())
      status.focused_input = i;
  }
  return status;
}

// Needs no window: the view starts empty and makes its inputs when it is first rendered.
AnyView make_window_view(App& app) {
  return AnyView(app.new_entity<WindowView>([](Context<WindowView>&) { return WindowView{}; }));
}

}  // namespace fendrel_component::gallery
