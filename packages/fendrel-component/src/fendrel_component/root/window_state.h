// The component state of one window: the stack of open dialogs that give
// focus back when they close, the one side sheet, the managed tooltip and the
// other overlays of the window, and the input that has keyboard focus. It is
// a plugin of the base library's window root, so every window opened after
// `fendrel_component::init` has one; the operations that need it stop the
// program in a window without it, the lookups answer none or false. How it
// draws, and what its hooks do to the root, is in root/layers.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/app/context.h"
#include "fendrel/element/any_element.h"
#include "fendrel/elements/div.h"
#include "fendrel/entity/entity.h"
#include "fendrel/geometry/length.h"
#include "fendrel/util/type_id.h"
#include "fendrel/view/any_view.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "fendrel_component/dialog/dialog.h"
#include "fendrel_component/input/any_input_state.h"
#include "fendrel_component/sheet.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace fendrel_base::root {
class Root;
}  // namespace fendrel_base::root

namespace fendrel_base::tooltip {
class TooltipOverlay;
}  // namespace fendrel_base::tooltip

namespace fendrel_component::native_menu::fallback {
class FallbackMenuOverlay;
}  // namespace fendrel_component::native_menu::fallback
namespace fendrel_component::notification {
class Notification;
class NotificationList;
}  // namespace fendrel_component::notification

namespace fendrel_component::root {

// What stops the program when an operation needs a window's component state
// and the window has none.
inline constexpr std::string_view k_missing_window_state =
    "the component window state is missing: call fendrel_component::init before opening the window";

// Configures the fresh dialog the layer hands it, every frame the dialog is
// open: it must be cheap and repeatable.
using DialogBuilder =
    std::shared_ptr<const std::function<dialog::Dialog(dialog::Dialog, fendrel::Window&, fendrel::App&)>>;
using SheetBuilder = std::shared_ptr<const std::function<sheet::Sheet(sheet::Sheet, fendrel::Window&, fendrel::App&)>>;

template <class F>
DialogBuilder dialog_builder(F&& f) {
  return std::make_shared<const std::function<dialog::Dialog(dialog::Dialog, fendrel::Window&, fendrel::App&)>>(
      std::forward<F>(f));
}
template <class F>
SheetBuilder sheet_builder(F&& f) {
  return std::make_shared<const std::function<sheet::Sheet(sheet::Sheet, fendrel::Window&, fendrel::App&)>>(
      std::forward<F>(f));
}

// One open dialog. A copy shares the builder and clones the handles. Plain
// value.
struct ActiveDialog {
  // What had focus when the dialog opened, given back when it closes.
  std::optional<fendrel::WeakFocusHandle> previous_focus;
  DialogBuilder builder;
  // The dialog's own scope, new for each opened dialog.
  fendrel_base::text_selection::TextSelectionScopeId selection_scope;
  fendrel::FocusHandle focus_handle;
  // The dialog takes the focus only once it has opened
  // (`open_dialog_when_shown`); until then keys go where they went.
  bool focus_waits = false;
  // When a frame showing the waiting dialog was first presented.
  std::optional<fendrel::Instant> shown_at;
  // The window's count of keys when the waiting dialog opened, and whether
  // one came within an opening's time before: a user typing then, or since,
  // keeps the focus where the keys go.
  std::uint64_t keys_at_open = 0;
  bool typing_at_open = false;
  // Opened by `open_dialog_when_shown` and not holding the keys (still
  // opening, or left out of the way of a user who typed): Escape still puts
  // it away.
  bool out_of_the_way = false;
};

// The keys a window took, counted before their matching. Plain value,
// shared between the window's state and its keystroke interceptor.
struct WindowKeys {
  std::uint64_t count = 0;
  std::optional<fendrel::Instant> last;
};

// The open sheet. Plain value, copied as `ActiveDialog` is.
struct ActiveSheet {
  std::optional<fendrel::WeakFocusHandle> previous_focus;
  SheetBuilder builder;
  fendrel_base::text_selection::TextSelectionScopeId selection_scope;
  fendrel::FocusHandle focus_handle;
  sheet::SheetPlacement placement = sheet::SheetPlacement::Right;
};

// The margin that keeps the notifications clear of the open sheet: its
// size, on its side. Plain value.
struct SheetMargin {
  sheet::SheetPlacement side = sheet::SheetPlacement::Right;
  fendrel::DefiniteLength size;

  friend bool operator==(const SheetMargin&, const SheetMargin&) = default;
};

// Threading: main-thread-only; one entity per window root, released with
// it.
class WindowState {
 public:
  using Cx = fendrel::Context<WindowState>;

  // The factory that `init` registers: nothing open, the window's
  // notification list (empty), the tooltip overlay (enabled, showing
  // nothing), the fallback menu overlay (closed) and the window's touch
  // selection overlay (showing nothing until a touch selection is made).
  static WindowState make(fendrel::Window& window, Cx& cx);
  WindowState(WindowState&&) noexcept = default;
  WindowState& operator=(WindowState&&) noexcept = default;

  // Puts `make` in the root's plugin registry under this type, replacing a
  // factory registered before.
  static void register_plugin(fendrel::App& app);

  // -------------------------------------------------------------------------
  // Lookups

  // None when the window's root view is not the base library's `Root` or
  // its root has no component state.
  static std::optional<fendrel::Entity<WindowState>> entity(const fendrel::Window& window, const fendrel::App& app);
  // Fatal with `k_missing_window_state` without a state.
  static const WindowState& read(const fendrel::Window& window, const fendrel::App& app);
  // `f(WindowState&, Window&, Context<WindowState>&)` in an update of the
  // state; its result. Fatal with `k_missing_window_state` without a state.
  template <class F>
  static decltype(auto) update(fendrel::Window& window, fendrel::App& app, F&& f);
  // As `update`, true; without a state, false and `f` is not called.
  template <class F>
  static bool try_update(fendrel::Window& window, fendrel::App& app, F&& f);
  // A new handle of the window's overlay; none without a state.
  static std::optional<fendrel::Entity<fendrel_base::tooltip::TooltipOverlay>> tooltip_overlay(
      const fendrel::Window& window, const fendrel::App& app);
  // A new handle of the window's in-window menu; none without a state.
  static std::optional<fendrel::Entity<native_menu::fallback::FallbackMenuOverlay>> native_menu_overlay(
      const fendrel::Window& window, const fendrel::App& app);

  // -------------------------------------------------------------------------
  // Dialogs, the sheet, the focused input

  // Pushes a new top dialog: its previous focus is the pending focus of a
  // deferred close still waiting (taken), else the live focused element,
  // else none; its new focus handle takes the focus at once; a new scope.
  // Clears the window's text selection and notifies.
  void open_dialog(DialogBuilder builder, fendrel::Window& window, Cx& cx);
  // `open_dialog` for a question the program asks by itself, not in answer
  // to a key or a click: the focus stays where it is while the dialog
  // opens (`dialog::opening_duration` from the first frame that showed it),
  // so keys typed before the question could be seen (a prompt typed as the
  // window opens) reach what they were typed into. Opened, the dialog takes
  // the focus, and the focus of that moment is the one given back when it
  // closes; but when a key reached the window while it opened, or in as
  // long before it was asked, the user was typing: the focus stays where the
  // keys go (a Space or an Enter meant for them never answers the
  // question), and the dialog answers to the pointer and to Escape, which
  // is never typing.
  void open_dialog_when_shown(DialogBuilder builder, fendrel::Window& window, Cx& cx);
  // The waiting dialog of focus `dialog` takes the focus, when it still
  // waits and has opened; or stops waiting, when a key was typed since it
  // opened. The dialog layer calls it in the frame after one that drew it;
  // while the dialog opens it asks for the next frame itself.
  void take_waiting_focus(fendrel::FocusId dialog, fendrel::Window& window, Cx& cx);
  // Forgets the focused input, pops the top dialog (releasing its handle
  // and builder) and gives its previous focus while that element lives;
  // none with no dialog open.
  std::optional<fendrel::FocusHandle> close_dialog_internal(fendrel::Window& window, Cx& cx);
  // Pops the top dialog and focuses what had focus before it at once. Clears
  // the text selection and notifies, even with no dialog open.
  void close_dialog(fendrel::Window& window, Cx& cx);
  // Pops the top dialog and gives focus back at the next effect flush, right
  // after the event being handled, so that no key typed meanwhile is lost;
  // only when no dialog opened or closed in between. Until then the focus to
  // give back is `pending_focus`, which a dialog opened meanwhile takes.
  // Clears the text selection and notifies at once.
  void defer_close_dialog(fendrel::Window& window, Cx& cx);
  // Opens a sheet as `open_dialog` opens a dialog; an open sheet is
  // replaced and keeps the focus it was opened from.
  void open_sheet(SheetBuilder builder, sheet::SheetPlacement placement, fendrel::Window& window, Cx& cx);
  // Forgets the focused input, gives focus back to what had it when the
  // sheet opened (while it lives) and closes the sheet; clears the text
  // selection and notifies, even with no sheet open. `sheet_size` stays.
  void close_sheet(fendrel::Window& window, Cx& cx);
  // Hands the notification to the window's list (`NotificationList::push`)
  // and notifies.
  void push_notification(notification::Notification notification, fendrel::Window& window, Cx& cx);
  // Starts every toast of type T leaving (`NotificationList::close_by_type`)
  // and notifies.
  template <class T>
  void remove_notification(fendrel::Window& window, Cx& cx) {
    remove_notification_type(fendrel::TypeId::of<T>(), window, cx);
  }
  void remove_notification_type(fendrel::TypeId type, fendrel::Window& window, Cx& cx);
  // The window's list.
  const fendrel::Entity<notification::NotificationList>& notifications() const { return m_notifications; }

  // What an input reports of its focus: focused, it becomes the focused
  // input; not focused, it is forgotten when it is the one kept (another
  // input kept stays). Notifies when the record changed.
  void sync_focused_input(bool focused, input::AnyInputState state, Cx& cx);

  // -------------------------------------------------------------------------
  // The root plugin (root/layers.cpp)

  // The layers over the window content, then the overlays.
  fendrel::Div render(fendrel::Window& window, Cx& cx);
  // The window's rem size from the theme's font size; the active selection
  // scope from the topmost dialog, else the sheet, else none.
  void before_render(fendrel::Window& window, Cx& cx);
  // The theme's font family, background and text colour on the root.
  void style(fendrel::Stateful<fendrel::Div>& container, fendrel::Window& window, Cx& cx);
  // The root inside the window border (shadow 20, resize margin 4).
  fendrel::AnyElement wrap_root(fendrel::AnyElement element, const fendrel_base::root::Root& root,
                                fendrel::Window& window, Cx& cx);

  // The open dialogs as the dialog layer builds them this frame, bottom
  // first: each through its builder, then given its entry's focus handle,
  // index and scope; the topmost one that wants an overlay shows it.
  static std::vector<dialog::Dialog> build_dialogs(const fendrel::Entity<WindowState>& state, fendrel::Window& window,
                                                   fendrel::App& app);
  // The open sheet as the sheet layer builds it; none while no sheet is
  // open.
  static std::optional<sheet::Sheet> build_sheet(const fendrel::Entity<WindowState>& state, fendrel::Window& window,
                                                 fendrel::App& app);
  // Each layer's element; none while nothing of its kind is open.
  static std::optional<fendrel::AnyElement> sheet_layer(const fendrel::Entity<WindowState>& state,
                                                        fendrel::Window& window, fendrel::App& app);
  static std::optional<fendrel::AnyElement> dialog_layer(const fendrel::Entity<WindowState>& state,
                                                         fendrel::Window& window, fendrel::App& app);
  // The notification layer's margin: while a sheet is open and its size was
  // recorded, that size on its side.
  std::optional<SheetMargin> notification_margin() const;

  // -------------------------------------------------------------------------
  // Reading

  const std::optional<input::AnyInputState>& focused_input() const { return m_focused_input; }
  const std::vector<ActiveDialog>& active_dialogs() const { return m_active_dialogs; }
  const std::optional<fendrel::DefiniteLength>& sheet_size() const { return m_sheet_size; }
  const std::optional<ActiveSheet>& active_sheet() const { return m_active_sheet; }
  const std::optional<fendrel::AnyView>& notification_list() const { return m_notification_list; }
  const fendrel::Entity<fendrel_base::tooltip::TooltipOverlay>& tooltip_overlay() const { return m_tooltip_overlay; }
  const fendrel::Entity<native_menu::fallback::FallbackMenuOverlay>& native_menu_overlay() const {
    return m_native_menu_overlay;
  }
  const std::optional<fendrel::AnyView>& touch_selection_overlay() const { return m_touch_selection_overlay; }
  const std::optional<fendrel::WeakFocusHandle>& pending_focus() const { return m_pending_focus; }
  // The bottom edge of the window's title bar in window coordinates, as the
  // bar last drew it; none until a bar has drawn. Presses on a dialog's
  // overlay above it are the title bar's.
  const std::optional<fendrel::Pixels>& title_bar_bottom() const { return m_title_bar_bottom; }
  void set_title_bar_bottom(std::optional<fendrel::Pixels> bottom) { m_title_bar_bottom = bottom; }

 private:
  // `open_dialog`, with the dialog taking the focus at once or, without
  // `focus_now`, once it has been shown (`open_dialog_when_shown`).
  void push_dialog(DialogBuilder builder, bool focus_now, fendrel::Window& window, Cx& cx);

  WindowState(fendrel::Entity<notification::NotificationList> notifications,
              fendrel::Entity<fendrel_base::tooltip::TooltipOverlay> tooltip_overlay,
              fendrel::Entity<native_menu::fallback::FallbackMenuOverlay> native_menu_overlay,
              fendrel::AnyView touch_selection_overlay);

  // Gives focus back after the deferred close of the dialog whose handle
  // was `closed`, when `open` dialogs are still open.
  void finish_deferred_close(std::size_t open, std::optional<fendrel::WeakFocusHandle> target, fendrel::FocusId closed,
                             fendrel::Window& window, Cx& cx);

  std::optional<input::AnyInputState> m_focused_input;
  std::vector<ActiveDialog> m_active_dialogs;
  std::optional<fendrel::DefiniteLength> m_sheet_size;
  std::optional<ActiveSheet> m_active_sheet;
  fendrel::Entity<notification::NotificationList> m_notifications;
  std::optional<fendrel::AnyView> m_notification_list;
  fendrel::Entity<fendrel_base::tooltip::TooltipOverlay> m_tooltip_overlay;
  fendrel::Entity<native_menu::fallback::FallbackMenuOverlay> m_native_menu_overlay;
  std::optional<fendrel::AnyView> m_touch_selection_overlay;
  std::optional<fendrel::WeakFocusHandle> m_pending_focus;
  std::optional<fendrel::Pixels> m_title_bar_bottom;
  // The keys this window took, counted by `m_key_watch`.
  std::shared_ptr<WindowKeys> m_keys = std::make_shared<WindowKeys>();
  std::optional<fendrel::Subscription> m_key_watch;
};

// The component-state operations on a window. C++ has no extension methods,
// so each takes the window first. Each runs through `WindowState::update`
// and so is fatal in a window without a state.
struct WindowExt {
  static void open_dialog(fendrel::Window& window, fendrel::App& app, DialogBuilder builder);
  static void close_dialog(fendrel::Window& window, fendrel::App& app);
  static void open_sheet(fendrel::Window& window, fendrel::App& app, SheetBuilder builder,
                         sheet::SheetPlacement placement = sheet::SheetPlacement::Right);
  static void close_sheet(fendrel::Window& window, fendrel::App& app);
  static void push_notification(fendrel::Window& window, fendrel::App& app,
                                notification::Notification notification);
  template <class T>
  static void remove_notification(fendrel::Window& window, fendrel::App& app) {
    remove_notification_type(window, app, fendrel::TypeId::of<T>());
  }
  static void remove_notification_type(fendrel::Window& window, fendrel::App& app, fendrel::TypeId type);
};

// Stops the program with `k_missing_window_state`.
[[noreturn]] void missing_window_state();

template <class F>
decltype(auto) WindowState::update(fendrel::Window& window, fendrel::App& app, F&& f) {
  std::optional<fendrel::Entity<WindowState>> state = entity(window, app);
  if (!state)
    missing_window_state();
  return app.update_entity(*state, [&](WindowState& s, Cx& cx) -> decltype(auto) { return f(s, window, cx); });
}

template <class F>
bool WindowState::try_update(fendrel::Window& window, fendrel::App& app, F&& f) {
  std::optional<fendrel::Entity<WindowState>> state = entity(window, app);
  if (!state)
    return false;
  app.update_entity(*state, [&](WindowState& s, Cx& cx) { static_cast<void>(f(s, window, cx)); });
  return true;
}

}  // namespace fendrel_component::root
