// The `selection` view's dialog and side sheet, with the scope work that the
// component library's layers and window root will do for themselves.
#include "selection_layers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/dialog/dialog.h"
#include "fendrel_base/selectable_text.h"
#include "fendrel_base/sheet/sheet.h"
#include "fendrel_base/text_selection/scope.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "gallery_style.h"

namespace fendrel_base::gallery {

using namespace fendrel;
using dialog::DialogChangeReason;
using dialog::DialogHandle;
using selectable_text::SelectableText;
using text_selection::TextSelection;
using text_selection::TextSelectionScopeId;
using text_selection::TextSelectionScopeMarker;

// Open state and scopes of the three layers, held in one entity so that they outlast the elements,
// which are built anew on each render. A layer's scope is set by layers_opened and taken out by
// layers_closed, so an empty scope means the layer has not been opened since it last closed.
struct SelectionLayers {
  // Both dialogs closed, the sheet too, no scopes.
  explicit SelectionLayers(App& app)
      : dialog_focus(app.focus_handles()), sheet_focus(app.focus_handles()), sheet_dialog_focus(app.focus_handles()) {}

  // The dialogs' open state lives in their handles. Copies of a handle are taken for callbacks and
  // elements and must go on driving the same dialog.
  DialogHandle dialog;
  DialogHandle sheet_dialog;
  // The sheet has no handle, so this flag is its open state; layers_opened and layers_closed are
  // what write it.
  bool sheet_open = false;
  // The scope each open layer took when it opened.
  std::optional<TextSelectionScopeId> dialog_scope;
  std::optional<TextSelectionScopeId> sheet_scope;
  std::optional<TextSelectionScopeId> sheet_dialog_scope;
  // The layers' own focus handles, kept so that their traps stay the same
  // from frame to frame; opening a layer focuses it, so that Escape reaches
  // it.
  FocusHandle dialog_focus;
  FocusHandle sheet_focus;
  FocusHandle sheet_dialog_focus;

  // The scope of the layer on top: the dialog over the sheet, else the
  // dialog, else the sheet, else the page's (none).
  std::optional<TextSelectionScopeId> top_scope() const {
    // Both tests count: a layer takes part only while it is open and has its scope. With the sheet
    // on scope 5 and its dialog on scope 6 this gives 6; once the dialog's scope is taken out it
    // gives 5, whatever the handle reports at that moment.
    if (sheet_dialog.open() && sheet_dialog_scope)
      return sheet_dialog_scope;
    if (dialog.open() && dialog_scope)
      return dialog_scope;
    if (sheet_open && sheet_scope)
      return sheet_scope;
    return std::nullopt;
  }
};

namespace {

// The sheet's buttons are 190 wide, and with the panel's padding of 14 on each side taken off, 212
// remain for them.
constexpr float k_layers_sheet_width = 240;
// The alpha of 0.3 keeps what lies behind visible. Where the sheet's backdrop and that of its
// dialog overlap, 0.7 × 0.7 = 0.49 of the page still shows through.
constexpr Hsla k_layers_scrim = hsla(0.61f, 0.25f, 0.18f, 0.3f);

// Tells the shared open and close steps which layer they act on, since the two dialogs and the
// sheet go through the same functions.
enum class LayerKind : std::uint8_t { Dialog, Sheet, SheetDialog };

// Returns a reference into the state, so that callers can both store a new scope and take the old
// one out. It must not be kept past the entity update it was made in.
std::optional<TextSelectionScopeId>& layers_scope_of(SelectionLayers& m, LayerKind kind) {
  switch (kind) {
    case LayerKind::Dialog:
      return m.dialog_scope;
    case LayerKind::Sheet:
      return m.sheet_scope;
    case LayerKind::SheetDialog:
      // Leaves the switch for the return below it, so that the function returns on each path. A
      // new kind added without a case of its own would land there too and share the sheet dialog's
      // scope.
      break;
  }
  return m.sheet_dialog_scope;
}

// A layer opened: it takes a new scope, the top layer's scope becomes the
// active one and the selection is cleared, as the component root will do.
void layers_opened(const WeakEntity<SelectionLayers>& weak, LayerKind kind, Window& window, App& app) {
  // The callbacks hold the state weakly and may run after it is gone; then there is nothing to
  // record and no scope to activate.
  std::optional<Entity<SelectionLayers>> layers = weak.upgrade();
  if (!layers)
    return;
  const std::optional<TextSelectionScopeId> top =
      layers->update(app, [&](SelectionLayers& m, Context<SelectionLayers>& cx) {
        // A layer that is opened again gets a new scope, not the one it had before. It has to be
        // stored before top_scope is asked, or the layer would not count as open and the scope
        // beneath it would be activated.
        layers_scope_of(m, kind) = TextSelectionScopeId::next();
        // For the dialogs nothing is set here: top_scope asks their handles, which must therefore
        // already report open when this runs.
        if (kind == LayerKind::Sheet)
          m.sheet_open = true;
        cx.notify();
        return m.top_scope();
      });
  // The top scope was copied out of the update, so the window's selection is changed only after
  // the state's own update has ended.
  TextSelection::activate_scope(top, window, app);
  TextSelection::clear(window, app);
}

// A layer closed: no selection of its text stays behind, and the scope of
// the layer now on top becomes the active one.
void layers_closed(const WeakEntity<SelectionLayers>& weak, LayerKind kind, Window& window, App& app) {
  std::optional<Entity<SelectionLayers>> layers = weak.upgrade();
  if (!layers)
    return;
  std::optional<TextSelectionScopeId> closed;
  const std::optional<TextSelectionScopeId> top =
      layers->update(app, [&](SelectionLayers& m, Context<SelectionLayers>& cx) {
        // Taking the scope out before top_scope is asked keeps the closing layer from being found
        // on top, even if its handle still reports open. The old value is kept for close_scope
        // below.
        closed = std::exchange(layers_scope_of(m, kind), std::nullopt);
        if (kind == LayerKind::Sheet)
          m.sheet_open = false;
        cx.notify();
        return m.top_scope();
      });
  // A layer that holds no scope, such as one closed twice, has no selection of its own to end, so
  // only the top scope is activated again.
  if (closed)
    TextSelection::close_scope(*closed, top, window, app);
  else
    TextSelection::activate_scope(top, window, app);
}

// A column panel that blocks the mouse for the backdrop beneath it.
Div layers_panel(float width) {
  // The height follows the content; the sheet overrides it afterwards with the height of the
  // window.
  return div()
      .occlude()
      .display(Display::Flex)
      .flex_direction(FlexDirection::Column)
      .gap(DefiniteLength(px(10)))
      .padding(DefiniteLength(px(14)))
      .size(Size<Length>{px_length(width), Length::automatic()})
      .corner_radii(AbsoluteLength(px(8)))
      .background(Fill(k_surface))
      .text(text_of(k_ink));
}

// One string serves as both the accessible name and the visible text, so the two cannot drift
// apart. It is taken as static text, so pass a literal or something else that lives as long as the
// program.
button::Button layers_button(ElementId id, const char* label, float width) {
  return with_focus_ring(button::button(std::move(id))
                             .accessibility_label(SharedString::from_static(label))
                             .display(Display::Flex)
                             .align_items(AlignItems::Center)
                             .justify_content(AlignContent::Center)
                             .size(sized(width, 26))
                             .background(Fill(k_accent_soft))
                             .text(text_of(k_ink, 12))
                             .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_hover)); }),
                         4)
      .child(SharedString::from_static(label));
}

// The dialog's own close button, labelled "Close": it sends `Cancel` from
// its place, which closes the dialog around it.
dialog::DialogClose layers_close() {
  // The trigger callback is handed the close button, styles it and gives it back, so the closing
  // behaviour stays with DialogClose and needs no click handler here.
  return dialog::DialogClose().trigger([](button::Button b) {
    return with_focus_ring(std::move(b)
                               .display(Display::Flex)
                               .align_items(AlignItems::Center)
                               .justify_content(AlignContent::Center)
                               .size(sized(64, 24))
                               .background(Fill(k_accent_soft))
                               .text(text_of(k_ink, 12)),
                           4)
        .child("Close");
  });
}

// The dialog's panel inside the marker of its scope; without a scope (not
// open) the panel alone.
AnyElement layers_scoped(std::optional<TextSelectionScopeId> scope, Div content) {
  // This is the usual case for a closed dialog, since its element is built on each render whether
  // it is open or not.
  if (!scope)
    return into_any_element(std::move(content));
  return into_any_element(TextSelectionScopeMarker(*scope, std::move(content)));
}

// Builds either dialog. The element id also names the text inside, so "selection-dialog" gives
// "selection-dialog-text" and the two dialogs' ids stay apart. The name and text are taken as
// static strings, while the joined id is an owned one.
dialog::Dialog layers_dialog(std::uint64_t id, const DialogHandle& handle,
                             const FocusHandle& focus, std::optional<TextSelectionScopeId> scope,
                             const char* element_id, const char* name, const char* text, App& app) {
  Div content = layers_panel(300)
                    .id(ElementId(SharedString::from_static(element_id)))
                    .role(A11yRole::Group)
                    .aria_label(SharedString::from_static(name))
                    .child(caption(name, k_ink, 14))
                    .child(SelectableText(SharedString(std::string(element_id) + "-text"),
                                          SharedString::from_static(text))
                               .with_text_style(text_of(k_ink, 14)))
                    .child(div().display(Display::Flex).justify_content(AlignContent::FlexEnd).child(layers_close()));
  // The element is new on each render; the handle and the focus handle passed in are what carry
  // the open state and the focus from one render to the next.
  return dialog::dialog(app)
      .id(id)
      .handle(handle)
      .focus_handle(focus)
      .backdrop(div().size(Size<Length>{fraction(1), fraction(1)}).background(Fill(k_layers_scrim)))
      .content(layers_scoped(scope, std::move(content)));
}

}  // namespace

// Creates the state and ties both dialogs to the scope steps, so that opening or closing one
// through its handle takes or gives back a scope, whoever asked for it.
Entity<SelectionLayers> make_selection_layers(App& app) {
  SelectionLayers made(app);
  // Copied before the state is moved into the entity, as `made` must not be used after that. The
  // callbacks set on these copies also have to reach the dialogs held by the entity.
  DialogHandle dialog = made.dialog;
  DialogHandle sheet_dialog = made.sheet_dialog;
  Entity<SelectionLayers> layers =
      app.new_entity<SelectionLayers>([&](Context<SelectionLayers>&) { return std::move(made); });
  // The entity owns the handles, so their callbacks hold it weakly.
  auto watch = [weak = layers.downgrade()](LayerKind kind) {
    // The kind is fixed when the callback is made, so one body serves both dialogs and still
    // changes the right scope.
    return [weak, kind](bool open, DialogChangeReason, Window& window, App& app) {
      if (open)
        layers_opened(weak, kind, window, app);
      else
        layers_closed(weak, kind, window, app);
    };
  };
  // Only the dialogs are watched. The sheet has no handle to report its changes, so its opener and
  // its dismissal call layers_opened and layers_closed themselves.
  dialog.set_on_change(watch(LayerKind::Dialog));
  sheet_dialog.set_on_change(watch(LayerKind::SheetDialog));
  return layers;
}

Div selection_layer_openers(const Entity<SelectionLayers>& layers, App& app) {
  const SelectionLayers& m = layers.read(app);
  // Makes a click handler for a dialog. It holds copies of the handles, since it outlives the
  // reference into the state that they are read from.
  auto opens = [](DialogHandle handle, FocusHandle focus) {
    return [handle, focus](const ClickEvent&, Window& window, App& app) {
      // Captures are const inside this lambda, so set_open is called on a copy, which drives the
      // same dialog.
      DialogHandle shared = handle;
      shared.set_open(true, DialogChangeReason::TriggerPress, window, app);
      window.focus(focus);
    };
  };
  // Held weakly, so that a button's handler does not keep the layers' state alive.
  const WeakEntity<SelectionLayers> weak = layers.downgrade();
  const FocusHandle sheet_focus = m.sheet_focus;
  return div()
      .display(Display::Flex)
      .flex_direction(FlexDirection::Column)
      .gap(DefiniteLength(px(6)))
      .child(layers_button("open-selection-dialog", "Open selection dialog", 170)
                 .on_click(opens(m.dialog, m.dialog_focus)))
      .child(layers_button("open-selection-sheet", "Open selection sheet", 170)
                 .on_click([weak, sheet_focus](const ClickEvent&, Window& window, App& app) {
                   // Does what the dialogs' change callback does for them: it takes the scope and
                   // marks the sheet open, which makes the next render build it.
                   layers_opened(weak, LayerKind::Sheet, window, app);
                   window.focus(sheet_focus);
                 }));
}

// Built on each render of the page. The page's dialog comes first and the sheet, if open, after
// it; the dialog over the sheet is not in the list but sits in the sheet's content.
std::vector<AnyElement> selection_layer_elements(const Entity<SelectionLayers>& layers, Window& window, App& app) {
  const SelectionLayers& m = layers.read(app);
  std::vector<AnyElement> out;
  out.push_back(into_any_element(layers_dialog(1, m.dialog, m.dialog_focus, m.dialog_scope, "selection-dialog",
                                               "Selection dialog", k_selection_dialog_text, app)));
  // While the sheet is closed its dialog is not built either, so that dialog can only be shown
  // from an open sheet.
  if (!m.sheet_open)
    return out;

  const WeakEntity<SelectionLayers> weak = layers.downgrade();
  // Closing the sheet closes the dialog opened from it first, so each
  // hands its scope back in turn.
  auto dismiss = [weak, sheet_dialog = m.sheet_dialog](Window& window, App& app) {
    DialogHandle inner = sheet_dialog;
    // With the sheet on scope 5 and its dialog on 6, the active scope goes from 6 to 5 here and
    // then, in the next call, to that of the page's dialog if it is open, or to none.
    inner.set_open(false, DialogChangeReason::CancelAction, window, app);
    layers_closed(weak, LayerKind::Sheet, window, app);
  };
  // Copies for the click handler, which runs after this function has returned.
  const DialogHandle inner = m.sheet_dialog;
  const FocusHandle inner_focus = m.sheet_dialog_focus;
  Div body = layers_panel(k_layers_sheet_width)
                 .child(caption("Selection sheet", k_ink, 14))
                 .child(SelectableText("selection-sheet-text", SharedString::from_static(k_selection_sheet_text))
                            .with_text_style(text_of(k_ink, 14)))
                 .child(layers_button("open-sheet-dialog", "Open dialog in the sheet", 190)
                            .on_click([inner, inner_focus](const ClickEvent&, Window& window, App& app) {
                              DialogHandle shared = inner;
                              shared.set_open(true, DialogChangeReason::TriggerPress, window, app);
                              window.focus(inner_focus);
                            }))
                 .child(layers_button("close-selection-sheet", "Close the sheet", 190)
                            .on_click([dismiss](const ClickEvent&, Window& window, App& app) { dismiss(window, app); }))
                 // Drawn over the sheet (a larger id) from inside its tree.
                 .child(layers_dialog(2, m.sheet_dialog, m.sheet_dialog_focus, m.sheet_dialog_scope,
                                      "selection-sheet-dialog", "Dialog over the sheet",
                                      k_selection_sheet_dialog_text, app));
  // Pins the panel to the top right corner. The height is read from the window on each render, so
  // the sheet follows a resized window once it is rendered again.
  body.style().position = Position::Absolute;
  body.style().inset.top = px_length(0);
  body.style().inset.right = px_length(0);
  body.style().size.height = Length(window.viewport_size().height);
  Div labelled = std::move(body)
                     .id("selection-sheet")
                     .role(A11yRole::Group)
                     .aria_label(SharedString::from_static("Selection sheet"));
  // The close button and the sheet's own dismissal share one function, so both ways out close the
  // inner dialog and give back the scopes.
  out.push_back(into_any_element(
      sheet::sheet(app)
          .focus_handle(m.sheet_focus)
          .backdrop(div().size(Size<Length>{fraction(1), fraction(1)}).background(Fill(k_layers_scrim)))
          .content(layers_scoped(m.sheet_scope, std::move(labelled)))
          .on_dismiss(dismiss)));
  return out;
}

// Reads the layers' own state first and then the window's selection state, so that a test can
// compare the scope a layer took with the one that is active.
SelectionLayersSnapshot selection_layers_snapshot(const Entity<SelectionLayers>& layers, Window& window, App& app) {
  const SelectionLayers& m = layers.read(app);
  auto value = [](const std::optional<TextSelectionScopeId>& scope) -> std::uint64_t {
    return scope ? scope->value : 0;
  };
  SelectionLayersSnapshot snapshot;
  snapshot.dialog_open = m.dialog.open();
  snapshot.sheet_open = m.sheet_open;
  snapshot.sheet_dialog_open = m.sheet_dialog.open();
  snapshot.dialog_scope = value(m.dialog_scope);
  snapshot.sheet_scope = value(m.sheet_scope);
  snapshot.sheet_dialog_scope = value(m.sheet_dialog_scope);
  const std::optional<Entity<text_selection::WindowSelectionState>> state =
      text_selection::WindowSelectionState::existing(window.window_id(), app);
  // Without selection state for the window the active scope stays 0 and the map empty, while the
  // layers' fields are already filled in.
  if (!state)
    return snapshot;
  const text_selection::WindowSelectionState& kept = state->read(app);
  snapshot.active_scope = value(kept.active_scope);
  // Participants are held weakly and those that are gone are skipped. The map is keyed by text, so
  // of two participants with the same text the later one's scope remains.
  for (const auto& [id, entry] : kept.participants)
    if (std::optional<Entity<text_selection::SelectableTextState>> alive = entry.participant.upgrade())
      snapshot.scopes[alive->read(app).text] = value(entry.registration->scope);
  return snapshot;
}

}  // namespace fendrel_base::gallery
