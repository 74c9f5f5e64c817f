// The "dialogs" view. The buttons that open a dialog hand the focus to the
// field first, so the dialog gives it back there and text typed right after
// it closes is not lost.
#include "dialogs_view.h"

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/checkbox.h"
#include "fendrel_component/dialog/dialog.h"
#include "fendrel_component/root/window_state.h"
#include "fendrel_component/sheet.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using fendrel_base::input::InputBaseState;
using fendrel_base::input::InputMode;
using root::WindowExt;
using theme::Theme;

using DialogsInput = InputBaseState<InputMode>;

// Draws a page with a text field, buttons that open dialogs and buttons that open side sheets, and
// lets a caller read back what a window shows. State that must outlast one frame sits in a single
// DialogsShared, which the view, the first dialog's builder and the click handlers hold through
// shared pointers. The first render makes the field. Openers focus it, then hand a builder to the
// window, and the builder reads the shared state when it runs. dialogs_view_status goes the other
// way, from the window's root view down to that same state.
void dialogs_view_say(const char* line) {
  std::fprintf(stderr, "dialogs: %s\n", line);
  // Puts the line out at once even if the stream has been given a buffer, so a program reading it
  // sees the lines in step with the events.
  std::fflush(stderr);
}

// Used by the page and by the sheet's body, so both show the same family and size. Only these
// three fields are set.
TextStyleRefinement dialogs_view_text(const Theme& theme, Hsla color) {
  TextStyleRefinement text;
  text.font_family = theme.font_family;
  text.font_size = AbsoluteLength(px(13));
  text.color = color;
  return text;
}

// What the view's dialogs share between frames. Main-thread-only.
struct DialogsShared {
  // Empty until the view's first render, so code that can run earlier has to test it.
  std::optional<Entity<DialogsInput>> field;
  // Set by the check box, read by the OK button and by on_ok, and cleared each time the page opens
  // the first dialog.
  bool agreed = false;
};

// Does nothing while the field has not been made. Callers run it before they open a dialog or
// sheet, because the focus to be given back is the one held at that moment.
void dialogs_view_focus_field(const std::shared_ptr<DialogsShared>& shared, Window& window, App& app) {
  if (shared->field)
    shared->field->update(app, [&](DialogsInput& s, Context<DialogsInput>& cx) { s.focus(window, cx); });
}

// The builder captures nothing, so each run describes the same dialog. Its button only asks for
// the close; the message comes from on_close.
root::DialogBuilder dialogs_view_second() {
  return root::dialog_builder([](dialog::Dialog d, Window&, App&) {
    return std::move(d)
        .title("Second dialog")
        .width(px(320))
        .child(div().child(SharedString::from_static("Escape closes only this dialog.")))
        .on_close([](const ClickEvent&, Window&, App&) { dialogs_view_say("second dialog closed"); })
        .footer(div().display(Display::Flex).justify_content(AlignContent::FlexEnd).child(
            button::button("dialogs-second-close")
                .label("Close")
                .accessibility_label(SharedString::from_static("Close the second dialog"))
                .on_click([](const ClickEvent&, Window& w, App& app) { WindowExt::close_dialog(w, app); })));
  });
}

// Takes the pointer by value: the builder and each handler that needs the state own a share of it,
// so it stays alive while one of them can still be called.
root::DialogBuilder dialogs_view_first(std::shared_ptr<DialogsShared> shared) {
  return root::dialog_builder([shared](dialog::Dialog d, Window&, App&) {
    Div footer = div()
                     .display(Display::Flex)
                     .justify_content(AlignContent::FlexEnd)
                     .gap(DefiniteLength(px(8)))
                     .child(button::button("dialogs-open-second")
                                .label("Open second dialog")
                                .accessibility_label(SharedString::from_static("Open a second dialog"))
                                .on_click([](const ClickEvent&, Window& w, App& app) {
                                  dialogs_view_say("second dialog opened");
                                  // Opens on top without closing the first dialog, and without
                                  // moving the focus to the page's field as the page's own openers
                                  // do.
                                  WindowExt::open_dialog(w, app, dialogs_view_second());
                                }))
                     .child(button::button("dialogs-ok")
                                .primary()
                                .label("OK")
                                .accessibility_label(SharedString::from_static("Confirm the dialog"))
                                .on_click([shared](const ClickEvent&, Window& w, App& app) {
                                  // Read through the pointer at the moment of the click, not when
                                  // the dialog was built. The button applies the rule itself and
                                  // on_ok below applies it again, so a change to the condition
                                  // belongs in both places. With the box clear, a click prints "ok
                                  // refused" and leaves the dialog open.
                                  if (shared->agreed)
                                    dialog::Dialog::defer_close_dialog(w, app);
                                  else
                                    dialogs_view_say("ok refused");
                                }));
    // The box is drawn from the shared flag and keeps no value of its own here, so what it shows
    // is as fresh as the last build of the dialog.
    return std::move(d)
        .title("Confirm the change")
        .child(div().child(SharedString::from_static("OK is refused until the box below is ticked.")))
        .child(checkbox::Checkbox("dialogs-agree")
                   .checked(shared->agreed)
                   .label(SharedString::from_static("I have read this"))
                   .accessibility_label(SharedString::from_static("I have read this"))
                   .on_change([shared](const bool& checked, Window& w, App&) {
                     // Has to be stored before the refresh, since the next build reads it for the
                     // tick.
                     shared->agreed = checked;
                     // The flag is an ordinary bool behind a shared pointer, so changing it tells
                     // nobody. The refresh asks for the frame in which the box shows its new
                     // state.
                     w.refresh();
                   }))
        .on_ok([shared](const ClickEvent&, Window&, App&) {
          if (!shared->agreed)
            dialogs_view_say("ok refused");
          // The answer decides the close: true lets the dialog go, false keeps it open.
          return shared->agreed;
        })
        .on_close([](const ClickEvent&, Window&, App&) { dialogs_view_say("dialog closed"); })
        .footer(std::move(footer));
  });
}

// The pointer is captured, not the characters, and from_static is given it later when the builder
// runs. The name must therefore be a string literal or live as long as the program; the callers
// pass literals from the Edge table.
root::SheetBuilder dialogs_view_sheet(const char* name) {
  return root::sheet_builder([name](sheet::Sheet s, Window&, App& app) {
    const Theme& theme = Theme::global(app);
    return std::move(s).child(div()
                                  .text(dialogs_view_text(theme, theme.colors.foreground))
                                  .child(SharedString::from_static(name)));
  });
}

// Main-thread-only, an entity's state.
struct DialogsView {
  // Made together with the view and not replaced afterwards, so it can be followed without a null
  // test, as dialogs_view_status does.
  std::shared_ptr<DialogsShared> shared = std::make_shared<DialogsShared>();
  // Keeps the observation of the field, made in make_field, for as long as the view lives.
  std::optional<Subscription> watch;

  Div render(Window& window, Context<DialogsView>& cx) {
    App& app = cx.app();
    // Making the input needs a Window, which make_dialogs_view is not given, so it waits for the
    // first frame. Later frames find the field set and reuse it, which keeps its text and caret.
    if (!shared->field)
      make_field(window, cx);
    // Looked up on every render, so a changed theme shows in the next frame drawn.
    const Theme& theme = Theme::global(app);
    const theme::ThemeColor& c = theme.colors;

    const Entity<DialogsInput>& input = *shared->field;
    // The box tracks the input's own focus handle, so its border takes the ring colour when the
    // input has the focus, however it got there.
    Div field = div()
                    .id("dialogs-field")
                    .role(A11yRole::TextInput)
                    .size(Size<Length>{Length(px(260)), Length::automatic()})
                    .padding(DefiniteLength(px(6)))
                    .border_widths(AbsoluteLength(px(1)))
                    .border_color(c.input_border)
                    .corner_radii(AbsoluteLength(theme.radius))
                    .overflow(Overflow::Hidden)
                    .background(Fill(c.background))
                    .track_focus(input.read(app).focus_handle())
                    .focus([ring = c.ring](StyleBuilder&& s) { return std::move(s).border_color(ring); })
                    .on_mouse_down(MouseButton::Left, [input](const MouseDownEvent&, Window& window, App& app) {
                      // Makes a press on the padding around the text focus the input too. The
                      // handler holds its own copy of the entity handle.
                      input.update(app, [&](DialogsInput& s, Context<DialogsInput>& cx) { s.focus(window, cx); });
                    });
    field.push_child(into_any_element(input));

    Div openers = div()
                      .display(Display::Flex)
                      .gap(DefiniteLength(px(8)))
                      .child(button::button("dialogs-open")
                                 .label("Open dialog")
                                 .accessibility_label(SharedString::from_static("Open dialog"))
                                 .on_click([shared = shared](const ClickEvent&, Window& w, App& app) {
                                   dialogs_view_focus_field(shared, w, app);
                                   // The flag still holds the answer from the last time. Without
                                   // this, a dialog confirmed once would open already ticked. It
                                   // has to come before open_dialog, whose builder reads it.
                                   shared->agreed = false;
                                   dialogs_view_say("dialog opened");
                                   WindowExt::open_dialog(w, app, dialogs_view_first(shared));
                                 }))
                      .child(dialog::Dialog(app)
                                 .width(px(360))
                                 .content([](dialog::content::DialogContent content, Window&, App&) {
                                   return std::move(content).child(
                                       div().child(SharedString::from_static("Opened from its trigger.")));
                                 })
                                 .on_close([](const ClickEvent&, Window&, App&) { dialogs_view_say("trigger dialog closed"); })
                                 .trigger(button::button("dialogs-trigger")
                                              .label("Trigger dialog")
                                              .accessibility_label(SharedString::from_static("Open the trigger dialog"))));

    Div sheets = div().display(Display::Flex).gap(DefiniteLength(px(8)));
    // One row per window edge. The strings are literals, which dialogs_view_sheet relies on.
    struct Edge {
      const char* id;
      const char* label;
      sheet::SheetPlacement placement;
    };
    // The temporary array lives until the loop ends but the click handlers live longer, so they
    // capture the row by value although the loop variable is a reference.
    for (const Edge& e : std::array{Edge{"dialogs-sheet-top", "Top sheet", sheet::SheetPlacement::Top},
                                    Edge{"dialogs-sheet-bottom", "Bottom sheet", sheet::SheetPlacement::Bottom},
                                    Edge{"dialogs-sheet-left", "Left sheet", sheet::SheetPlacement::Left},
                                    Edge{"dialogs-sheet-right", "Right sheet", sheet::SheetPlacement::Right}}) {
      sheets.push_child(into_any_element(
          button::button(e.id)
              .label(e.label)
              .accessibility_label(SharedString(std::string_view(e.label)))
              .on_click([shared = shared, e](const ClickEvent&, Window& w, App& app) {
                dialogs_view_focus_field(shared, w, app);
                // The button's label is also the text shown inside the sheet.
                WindowExt::open_sheet(w, app, dialogs_view_sheet(e.label), e.placement);
              })));
    }

    return div()
        .display(Display::Flex)
        .flex_direction(FlexDirection::Column)
        .gap(DefiniteLength(px(14)))
        .padding(DefiniteLength(px(16)))
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .text(dialogs_view_text(theme, c.foreground))
        .child(SharedString::from_static("Type here, then open a dialog: closing it gives the field its focus back."))
        .child(std::move(field))
        .child(std::move(openers))
        .child(std::move(sheets));
  }

  void make_field(Window& window, Context<DialogsView>& cx) {
    App& app = cx.app();
    Entity<DialogsInput> made = app.new_entity<DialogsInput>([&](Context<DialogsInput>& input_cx) {
      DialogsInput state = DialogsInput::make(window, input_cx);
      state.set_placeholder(SharedString::from_static("Type here"));
      return state;
    });
    // Done once the entity exists, so the page starts with the field ready for typing.
    made.update(app, [&](DialogsInput& s, Context<DialogsInput>& input_cx) { s.focus(window, input_cx); });
    // Redraws the view whenever the input reports a change. It needs the handle, so it comes
    // before the move below.
    watch = cx.observe(made, [](DialogsView&, Entity<DialogsInput>, Context<DialogsView>& view_cx) { view_cx.notify(); });
    shared->field = std::move(made);
  }
};

}  // namespace

// Starts from default values and fills in what it can reach, returning early where a step finds
// nothing.
DialogsViewStatus dialogs_view_status(Window& window, App& app) {
  DialogsViewStatus status;
  if (std::optional<Entity<root::WindowState>> state = root::WindowState::entity(window, app))
    status.dialogs = app.read_entity(*state).active_dialogs().size();
  const std::optional<AnyView>& shown = window.root_view();
  if (!shown)
    return status;
  std::optional<Entity<fendrel_base::root::Root>> root = shown->entity().downcast<fendrel_base::root::Root>();
  // Accepts both ways of showing the view: wrapped in the base library's root, as the gallery
  // does, or placed directly as the window's root view.
  std::optional<Entity<DialogsView>> view =
      root ? app.read_entity(*root).view().entity().downcast<DialogsView>() : shown->entity().downcast<DialogsView>();
  if (!view)
    return status;
  const DialogsShared& shared = *app.read_entity(*view).shared;
  status.agreed = shared.agreed;
  // Before the first render there is no field, and the text stays empty and the focus false.
  if (shared.field) {
    const DialogsInput& field = app.read_entity(*shared.field);
    status.field_text = field.text().to_string();
    status.field_focused = window.focused() == field.focus_handle().id();
  }
  return status;
}

AnyView make_dialogs_view(App& app) {
  return AnyView(app.new_entity<DialogsView>([](Context<DialogsView>&) { return DialogsView{}; }));
}

}  // namespace fendrel_component::gallery
