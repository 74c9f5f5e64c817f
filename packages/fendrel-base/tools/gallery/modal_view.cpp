// The `modal` view. The dialogs keep their open flags in handles that the
// model owns, so triggers, buttons and the dialogs agree on them; the sheet
// has no flag of its own and is drawn while the model says it is open. Every
// focus handle lives in the model, so the focus stays where it is from frame
// to frame and the openers can focus what they open before it is drawn.
#include "modal_view.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/checkbox/checkbox.h"
#include "fendrel_base/dialog/dialog.h"
#include "fendrel_base/sheet/sheet.h"
#include "gallery_style.h"

namespace fendrel_base::gallery {

using namespace fendrel;
using checkbox::CheckboxState;
using dialog::DialogChangeReason;
using dialog::DialogHandle;

namespace {

constexpr float k_sheet_width = 260;
constexpr Hsla k_scrim = hsla(0.61f, 0.25f, 0.18f, 0.35f);

// The view's state. Main-thread-only, an entity's state.
struct ModalModel {
  int band_presses = 0;
  // What the checkbox shows and what OK is decided by; cleared at each opening of the terms
  // dialog.
  bool agreed = false;
  // How often OK was refused since the terms dialog was last opened.
  int refusals = 0;
  // The sheet is in the element tree just while this is true, and the dialog inside it goes with
  // it.
  bool sheet_open = false;
  // Copies of a dialog handle share one open flag and one change callback; the code below relies
  // on that when it copies them into callbacks.
  DialogHandle dialog;
  DialogHandle sheet_dialog;
  // The openers, which get the focus back when what they opened closes.
  FocusHandle open_dialog;
  FocusHandle open_sheet;
  FocusHandle open_sheet_dialog;
  // The first control of each layer, which its opener focuses.
  FocusHandle agree;
  FocusHandle close_sheet;
  FocusHandle sheet_dialog_done;
  // The buttons that send their dialog a closing request from their node.
  FocusHandle ok;
  FocusHandle cancel;
  // The layers' own handles, kept so that their traps stay the same.
  FocusHandle dialog_focus;
  FocusHandle sheet_focus;
  FocusHandle sheet_dialog_focus;
};

StyleRefinement mv_refinement(StyleBuilder&& built) { return std::move(built).value(); }

// The look shared by the labelled buttons on the page and in the layers. The caller's focus handle
// is tracked because it can do two jobs: openers focus a button by it, and dispatch_from finds the
// button's node through it. The accessibility label is separate from the visible one, so that
// "Close" can be announced as "Close sheet".
button::Button styled_button(ElementId id, const FocusHandle& focus, const char* label, const char* a11y_label,
                             float width = 96) {
  button::Button built = button::button(std::move(id))
                             .track_focus(focus)
                             .accessibility_label(SharedString::from_static(a11y_label))
                             .display(Display::Flex)
                             .align_items(AlignItems::Center)
                             .justify_content(AlignContent::Center)
                             .size(sized(width, 28))
                             .background(Fill(k_surface))
                             .text(text_of(k_ink))
                             .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_hover)); });
  return with_focus_ring(std::move(built), 6).child(label);
}

// Sends `action` from the node of the element that tracks `from` in the last
// frame, so that it bubbles through that element's dialog or sheet whether
// or not the focus is there.
template <class A>
void dispatch_from(const FocusHandle& from, const A& action, Window& window, App& app) {
  // A button that was not drawn in the last frame has no node, and the action is then dropped.
  if (std::optional<DispatchNodeId> node = window.rendered_frame().dispatch_tree.node_for_focus(from.id()))
    window.dispatch_action_on_node(*node, action, app);
}

// A column panel that blocks the mouse for the backdrop beneath it.
Div panel(float width) {
  // The height is automatic and follows the content; the_sheet replaces it with the window's
  // height. Because the panel takes the mouse, a press inside it does not reach the backdrop,
  // where it would count as a press beside the layer.
  return div()
      .occlude()
      .display(Display::Flex)
      .flex_direction(FlexDirection::Column)
      .gap(DefiniteLength(px(12)))
      .padding(DefiniteLength(px(16)))
      .size(Size<Length>{px_length(width), Length::automatic()})
      .corner_radii(AbsoluteLength(px(8)))
      .background(Fill(k_surface))
      .text(text_of(k_ink));
}

// A layer's backdrop: it dims the window below the title band and leaves
// the band, which presses still reach, as it is.
Div scrim() {
  // The spacer for the band has a fixed height and may not shrink, and the shade takes what is
  // left. The spacer's height has to be the one given to pass_through_height, or the undimmed
  // strip and the strip that lets presses through would differ.
  Div shade = div().flex_grow(1.0f).background(Fill(k_scrim));
  return div()
      .display(Display::Flex)
      .flex_direction(FlexDirection::Column)
      .size(Size<Length>{fraction(1), fraction(1)})
      .child(div().flex_shrink(0.0f).size(Size<Length>{fraction(1), px_length(k_title_band_height)}))
      .child(std::move(shade));
}

// Draws the page and its layers from the model, which render reads afresh. Clicks do not change
// the elements: a callback updates the model or a dialog handle, and the next frame shows the
// result. The callbacks capture the entity or copies of handles, not the model reference, which is
// meant for the frame being built.
struct ModalView {
  Entity<ModalModel> model;

  Div render(Window& window, Context<ModalView>& cx) {
    const ModalModel& m = model.read(cx);
    Div page = div()
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .size(Size<Length>{fraction(1), fraction(1)})
                   .background(Fill(k_backdrop))
                   .text(text_of(k_ink))
                   .child(title_band(m));
    Div body = div()
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .gap(DefiniteLength(px(14)))
                   .padding(DefiniteLength(px(16)))
                   .child(row("Dialog", dialog_opener(m)))
                   .child(row("Sheet", sheet_opener(m)))
                   .child(caption("Tab stays inside an open dialog or sheet; Escape closes it. Presses in the "
                                  "title band reach its button while a layer is open."));
    page.push_child(into_any_element(std::move(body)));
    // The dialog element is added whether it is open or not, and its handle decides if it shows.
    // The sheet below has to be left out by hand while it is closed.
    page.push_child(into_any_element(the_dialog(m, cx.app())));
    if (m.sheet_open)
      page.push_child(into_any_element(the_sheet(m, window, cx.app())));
    return page;
  }

  // --- Title band

  Div title_band(const ModalModel& m) const {
    const Entity<ModalModel> owner = model;
    Div band = div()
                   .flex_shrink(0.0f)
                   .display(Display::Flex)
                   .align_items(AlignItems::Center)
                   .gap(DefiniteLength(px(12)))
                   .size(Size<Length>{fraction(1), px_length(k_title_band_height)})
                   .background(Fill(k_rail));
    band.style().padding.left = DefiniteLength(px(16));
    band.push_child(into_any_element(caption("Modal layers", k_ink)));
    button::Button pressed = button::button("band-button")
                                 .accessibility_label(SharedString::from_static("Title band button"))
                                 .display(Display::Flex)
                                 .align_items(AlignItems::Center)
                                 .justify_content(AlignContent::Center)
                                 .size(sized(64, 24))
                                 .background(Fill(k_surface))
                                 .text(text_of(k_ink, 12))
                                 .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_hover)); })
                                 .on_click([owner](const ClickEvent&, Window&, App& app) {
                                   owner.update(app, [](ModalModel& m, Context<ModalModel>& cx) {
                                     ++m.band_presses;
                                     cx.notify();
                                   });
                                 });
    band.push_child(into_any_element(with_focus_ring(std::move(pressed), 6).child("Band")));
    band.push_child(into_any_element(div()
                                         .id("band-presses")
                                         .role(A11yRole::Group)
                                         .aria_label(SharedString::from_static("Band presses"))
                                         .aria_value(SharedString(fmt::format("{}", m.band_presses)))
                                         .child(caption(fmt::format("presses: {}", m.band_presses)))));
    return band;
  }

  // --- The dialog

  // A press on the trigger opens the dialog (the trigger stops the press
  // there); a click by keyboard does the same through the button's click.
  // Either way the first control inside gets the focus.
  Div dialog_opener(const ModalModel& m) const {
    const DialogHandle handle = m.dialog;
    const FocusHandle agree = m.agree;
    auto open = [handle, agree](Window& window, App& app) {
      // The captures of this lambda are const, so a local copy is made for the call that changes
      // the flag; the copy shares that flag with the model's handle.
      DialogHandle shared = handle;
      // Opening runs the change callback set in make_modal_view, which clears the box and the
      // count of refusals.
      shared.set_open(true, DialogChangeReason::TriggerPress, window, app);
      window.focus(agree);
    };
    button::Button opener = styled_button("open-dialog", m.open_dialog, "Open dialog", "Open dialog", 110)
                                .on_click([open](const ClickEvent&, Window& window, App& app) { open(window, app); });
    Div content = div();
    // The trigger opens the dialog through the handle it is given, so on_open has just the focus
    // left to set.
    content.push_child(into_any_element(
        dialog::DialogTrigger(std::move(opener)).handle(m.dialog).on_open([agree](Window& window, App&) {
          window.focus(agree);
        })));
    content.push_child(into_any_element(caption(m.dialog.open() ? "open" : "closed")));
    return content;
  }

  dialog::Dialog the_dialog(const ModalModel& m, App& app) const {
    const Entity<ModalModel> owner = model;
    const bool agreed = m.agreed;
    // The checkbox draws the model's value, and a click asks for a new one through on_change.
    // Without the update there, the box would be drawn as it was before.
    checkbox::Checkbox agree_box = checkbox::checkbox("agree")
                                       .track_focus(m.agree)
                                       .state(agreed ? CheckboxState::Checked : CheckboxState::Unchecked)
                                       .accessibility_label(SharedString::from_static("I agree"))
                                       .display(Display::Flex)
                                       .align_items(AlignItems::Center)
                                       .gap(DefiniteLength(px(6)))
                                       .padding(DefiniteLength(px(2)))
                                       .on_change([owner](CheckboxState requested, const ClickEvent&, Window&,
                                                          App& app) {
                                         owner.update(app, [&](ModalModel& m, Context<ModalModel>& cx) {
                                           // A requested state other than Checked counts as not
                                           // agreed.
                                           m.agreed = requested == CheckboxState::Checked;
                                           cx.notify();
                                         });
                                       });
    checkbox::CheckboxIndicator indicator =
        checkbox::checkbox_indicator()
            .state(agreed ? CheckboxState::Checked : CheckboxState::Unchecked)
            .display(Display::Flex)
            .align_items(AlignItems::Center)
            .justify_content(AlignContent::Center)
            .size(sized(16, 16))
            .corner_radii(AbsoluteLength(px(3)))
            .border_widths(AbsoluteLength(px(2)))
            .border_color(k_muted)
            .background(Fill(k_surface))
            .styles([](checkbox::CheckboxIndicatorStyles styles) {
              styles.checked = mv_refinement(StyleBuilder().background(Fill(k_accent)).border_color(k_accent));
              return styles;
            });
    if (agreed) {
      // The mark is 12 pixel text at a line height of one, so its line is 12 pixels tall. That
      // fits the box of 16 with borders of 2, which leaves 16 - 2 * 2 = 12 inside.
      TextStyleRefinement mark = text_of(k_surface, 12);
      mark.font_weight = FontWeight::bold();
      mark.line_height = relative(1);
      indicator = auto(std::move(indicator)).child(div().text(mark).child("\u2713"));
    }
    agree_box = with_focus_ring(std::move(agree_box), 4).child(std::move(indicator)).child("I agree to the terms");

    const FocusHandle ok = m.ok;
    const FocusHandle cancel = m.cancel;
    Div buttons = div()
                      .display(Display::Flex)
                      .justify_content(AlignContent::FlexEnd)
                      .gap(DefiniteLength(px(8)))
                      .child(styled_button("dialog-cancel", m.cancel, "Cancel", "Cancel")
                                 .on_click([cancel](const ClickEvent&, Window& window, App& app) {
                                   // The button does not touch the open flag itself. It sends the
                                   // action to the dialog, so that closing goes the dialog's own
                                   // way and the change callback gives the focus back.
                                   dispatch_from(cancel, actions::Cancel(), window, app);
                                 }))
                      .child(styled_button("dialog-ok", m.ok, "OK", "OK")
                                 .on_click([ok](const ClickEvent&, Window& window, App& app) {
                                   // Confirm reaches the dialog, which asks on_ok below. The box
                                   // is looked at there and not here, so a Confirm that comes
                                   // another way meets the same rule.
                                   dispatch_from(ok, actions::Confirm(false), window, app);
                                 }));
    // Two presses of OK with the box clear read "OK refused 2: check the box first". Checking the
    // box leaves the count as it is; the next opening sets it back to 0.
    const std::string status = m.refusals == 0 ? std::string("OK waits for the box")
                                               : fmt::format("OK refused {}: check the box first", m.refusals);
    Div content = panel(340)
                      .child(title_row("Terms"))
                      .child(caption("Read the terms, then agree to them to go on."))
                      .child(std::move(agree_box))
                      .child(div()
                                 .id("dialog-status")
                                 .role(A11yRole::Group)
                                 .aria_label(SharedString::from_static("Dialog status"))
                                 .aria_value(SharedString(status))
                                 .child(caption(status)))
                      .child(std::move(buttons));
    Div labelled = std::move(content)
                       .id("terms-panel")
                       .role(A11yRole::Group)
                       .aria_label(SharedString::from_static("Terms dialog"));
    return dialog::dialog(app)
        .id(1)
        .handle(m.dialog)
        .focus_handle(m.dialog_focus)
        .pass_through_height(px(k_title_band_height))
        .backdrop(scrim())
        .content(std::move(labelled))
        .on_ok([owner](const ClickEvent&, Window&, App& app) {
          // The answer goes back through update to the dialog: true lets OK go through, and false
          // refuses it, so the dialog stays open. A refusal is counted and the status line drawn
          // again; an accepted OK changes nothing in the model here.
          return owner.update(app, [](ModalModel& m, Context<ModalModel>& cx) {
            if (m.agreed)
              return true;
            ++m.refusals;
            cx.notify();
            return false;
          });
        });
  }

  // A dialog's title with its close button at the end.
  static Div title_row(const char* title) {
    // DialogClose hands over its button, and the callback styles that one and gives it back. A new
    // button made here would be without whatever DialogClose had set on it. No dialog handle is
    // named, so the same row serves both dialogs.
    dialog::DialogClose close = dialog::DialogClose().trigger([](button::Button b) {
      button::Button built = std::move(b)
                                 .display(Display::Flex)
                                 .align_items(AlignItems::Center)
                                 .justify_content(AlignContent::Center)
                                 .size(sized(24, 24))
                                 .background(Fill(k_surface))
                                 .text(text_of(k_muted, 14))
                                 .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_hover)); });
      return with_focus_ring(std::move(built), 6).child("\u00d7");
    });
    return div()
        .display(Display::Flex)
        .align_items(AlignItems::Center)
        .justify_content(AlignContent::SpaceBetween)
        .child(dialog::DialogTitle().child(caption(title, k_ink, 15)))
        .child(std::move(close));
  }

  // --- The sheet

  Div sheet_opener(const ModalModel& m) const {
    const Entity<ModalModel> owner = model;
    const FocusHandle first = m.close_sheet;
    Div content = div();
    content.push_child(into_any_element(
        styled_button("open-sheet", m.open_sheet, "Open sheet", "Open sheet", 110)
            .on_click([owner, first](const ClickEvent&, Window& window, App& app) {
              // The sheet is opened by the flag in the model, and the notify brings the next
              // frame, in which render adds the sheet.
              owner.update(app, [](ModalModel& m, Context<ModalModel>& cx) {
                m.sheet_open = true;
                cx.notify();
              });
              window.focus(first);
            })));
    content.push_child(into_any_element(caption(m.sheet_open ? "open" : "closed")));
    return content;
  }

  // Builds the side panel and the sheet around it. Escape, a press beside the panel and the Close
  // button all end in on_dismiss, which is the one place that clears sheet_open.
  sheet::Sheet the_sheet(const ModalModel& m, Window& window, App& app) const {
    const Entity<ModalModel> owner = model;
    const FocusHandle close_sheet = m.close_sheet;
    const FocusHandle done = m.sheet_dialog_done;
    button::Button open_inner = styled_button("open-sheet-dialog", m.open_sheet_dialog, "Open dialog",
                                              "Open dialog in sheet", 120)
                                    .on_click([handle = m.sheet_dialog, done](const ClickEvent&, Window& window,
                                                                              App& app) {
                                      DialogHandle shared = handle;
                                      shared.set_open(true, DialogChangeReason::TriggerPress, window, app);
                                      window.focus(done);
                                    });
    Div body = panel(k_sheet_width)
                   .child(caption("Side sheet", k_ink, 15))
                   .child(caption("Escape or a press beside the sheet closes it."))
                   .child(styled_button("close-sheet", m.close_sheet, "Close", "Close sheet")
                              .on_click([close_sheet](const ClickEvent&, Window& window, App& app) {
                                dispatch_from(close_sheet, actions::Cancel(), window, app);
                              }))
                   .child(dialog::DialogTrigger(std::move(open_inner))
                              .handle(m.sheet_dialog)
                              .on_open([done](Window& window, App&) { window.focus(done); }))
                   .child(sheet_dialog(m, app));
    // Pins the panel to the right edge of the window. The top and right insets place it, and the
    // viewport's height, read at each render, replaces the automatic height from panel so that the
    // sheet follows a resized window.
    body.style().position = Position::Absolute;
    body.style().inset.top = px_length(0);
    body.style().inset.right = px_length(0);
    body.style().size.height = Length(window.viewport_size().height);
    Div labelled =
        std::move(body).id("side-sheet").role(A11yRole::Group).aria_label(SharedString::from_static("Side sheet"));
    return sheet::sheet(app)
        .focus_handle(m.sheet_focus)
        .pass_through_height(px(k_title_band_height))
        .backdrop(scrim())
        .content(std::move(labelled))
        .on_dismiss([owner, opener = m.open_sheet](Window& window, App& app) {
          // The flag is cleared so that the next frame drops the sheet, and then the focus goes to
          // the opener on the page; otherwise it would stay with a control that is no longer
          // drawn.
          owner.update(app, [](ModalModel& m, Context<ModalModel>& cx) {
            m.sheet_open = false;
            cx.notify();
          });
          window.focus(opener);
        });
  }

  // Drawn above the sheet (a larger id), inside the sheet's tree, so its
  // Escape closes it and not the sheet.
  dialog::Dialog sheet_dialog(const ModalModel& m, App& app) const {
    const FocusHandle done = m.sheet_dialog_done;
    Div content = panel(260)
                      .child(title_row("Over the sheet"))
                      .child(caption("A dialog opened from inside the sheet."))
                      .child(div().display(Display::Flex).justify_content(AlignContent::FlexEnd).child(
                          styled_button("sheet-dialog-done", m.sheet_dialog_done, "Done", "Done")
                              .on_click([done](const ClickEvent&, Window& window, App& app) {
                                // No on_ok is set on this dialog, so nothing in this view refuses
                                // the request, unlike in the terms dialog.
                                dispatch_from(done, actions::Confirm(false), window, app);
                              })));
    // The change callback for this handle is set in make_modal_view and returns the focus to the
    // button in the sheet, so closing this dialog leaves the reader inside the sheet.
    return dialog::dialog(app)
        .id(2)
        .handle(m.sheet_dialog)
        .focus_handle(m.sheet_dialog_focus)
        .pass_through_height(px(k_title_band_height))
        .backdrop(scrim())
        .content(std::move(content));
  }
};

// The focus goes back to `opener` when the handle's dialog closes.
void give_focus_back_on_close(DialogHandle& handle, FocusHandle opener) {
  // The reason is ignored, so the focus returns the same way however the dialog was closed.
  // Openings are left alone, because the openers choose what gets the focus then. The terms dialog
  // does not use this function, as its callback also has to reset the model.
  handle.set_on_change([opener](bool open, DialogChangeReason, Window& window, App&) {
    if (!open)
      window.focus(opener);
  });
}

}  // namespace

AnyView make_modal_view(App& app) {
  // Makes a new focus handle at each call, so the eleven handles below are distinct.
  auto handle = [&] { return FocusHandle(app.focus_handles()); };
  // The values go in by position, in the order of ModalModel's fields: presses, agreed, refusals,
  // sheet_open, two dialog handles, then eleven focus handles. A field added to the struct needs
  // its value at the same place here.
  ModalModel made{0,        false,    0,        false,    DialogHandle(), DialogHandle(), handle(),
                  handle(), handle(), handle(), handle(), handle(),       handle(),       handle(),
                  handle(), handle(), handle()};
  give_focus_back_on_close(made.sheet_dialog, made.open_sheet_dialog);
  // Copies of what is still needed are taken here, because the local model is moved into the
  // entity below and may not be read afterwards.
  DialogHandle dialog = made.dialog;
  const FocusHandle opener = made.open_dialog;
  Entity<ModalModel> model = app.new_entity<ModalModel>([&](Context<ModalModel>&) { return std::move(made); });
  // Each opening starts with the box clear. The model owns the handle, so
  // its callback holds the model weakly.
  dialog.set_on_change([weak = model.downgrade(), opener](bool open, DialogChangeReason, Window& window, App& app) {
    // Closing leaves the box as it is, so a snapshot taken after an accepted OK still shows it as
    // agreed; the reset waits for the next opening.
    if (!open) {
      window.focus(opener);
      return;
    }
    // The upgrade fails once the model is gone, and there is then nothing to reset.
    if (std::optional<Entity<ModalModel>> model = weak.upgrade()) {
      model->update(app, [](ModalModel& m, Context<ModalModel>& cx) {
        m.agreed = false;
        m.refusals = 0;
        cx.notify();
      });
    }
  });
  // The view holds the model's entity strongly, which keeps the model, its handles and their
  // callbacks alive as long as the view lives.
  return AnyView(app.new_entity<ModalView>([&](Context<ModalView>&) { return ModalView{std::move(model)}; }));
}

std::optional<ModalSnapshot> modal_snapshot(App& app, const AnyView& root) {
  std::optional<Entity<ModalView>> view = root.entity().downcast<ModalView>();
  if (!view)
    return std::nullopt;
  const ModalModel& m = view->read(app).model.read(app);
  // The values go in by position here too. The two dialog flags come from their handles and the
  // sheet's from the model, since that is where each is kept.
  return ModalSnapshot{m.band_presses,   m.dialog.open(), m.agreed, m.refusals, m.sheet_open,
                       m.sheet_dialog.open()};
}

}  // namespace fendrel_base::gallery
