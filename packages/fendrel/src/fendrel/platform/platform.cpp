// The defaults of the platform interface, each written once, and the anchors
// of the interfaces' vtables.
#include "fendrel/platform/platform.h"

#include <algorithm>
#include <utility>

namespace fendrel {

// ---------------------------------------------------------------------------
// Anchors

PlatformKeyboardLayout::~PlatformKeyboardLayout() = default;
PlatformAtlas::~PlatformAtlas() = default;
PlatformDisplay::~PlatformDisplay() = default;
PlatformTextSystem::~PlatformTextSystem() = default;
PlatformInputHandler::~PlatformInputHandler() = default;
PlatformWindow::~PlatformWindow() = default;
Platform::~Platform() = default;
SystemNotificationSink::~SystemNotificationSink() = default;
SystemNotificationService::~SystemNotificationService() = default;

// ---------------------------------------------------------------------------
// HeadlessPlatformAtlas

AtlasTileResult HeadlessPlatformAtlas::get_or_insert_with(const AtlasKey& key, AtlasBuildCallback build) {
  return m_atlas.get_or_insert_with(key, build);
}

void HeadlessPlatformAtlas::remove(const AtlasKey& key) { m_atlas.remove(key); }

// ---------------------------------------------------------------------------
// PlatformDisplay

Bounds<Pixels> PlatformDisplay::visible_bounds() const { return bounds(); }

// Centres a window of at most 1536 by 1095 on the display. A 1920 by 1080 display at (0, 0) gives
// a size of 1536 by 1080 and an origin of (960 - 768, 540 - 540) = (192, 0).
Bounds<Pixels> PlatformDisplay::default_bounds() const {
  static constexpr Size<Pixels> k_largest_default{Pixels(1536), Pixels(1095)};
  auto display = bounds();
  // Each axis is capped by itself, so the display's proportions are not kept.
  Size<Pixels> size{std::min(display.size.width, k_largest_default.width),
                    std::min(display.size.height, k_largest_default.height)};
  // The display's own origin is added, so that on a desktop of several displays the window lands
  // on this one and not on the one at zero.
  Point<Pixels> origin{display.origin.x + display.size.width / 2 - size.width / 2,
                       display.origin.y + display.size.height / 2 - size.height / 2};
  return {origin, size};
}

// ---------------------------------------------------------------------------
// PlatformTextSystem

std::uint8_t PlatformTextSystem::glyph_dilation_for_color(Hsla) const { return 0; }

// ---------------------------------------------------------------------------
// PlatformWindow: values

bool PlatformWindow::tab_bar_visible() const { return false; }
// Nullopt and not an empty list, so a caller can tell "no tabs here" from a list without entries.
std::optional<std::vector<WindowId>> PlatformWindow::tabbed_windows() const { return std::nullopt; }
WindowBounds PlatformWindow::inner_window_bounds() const { return WindowBounds::windowed(bounds()); }
std::string PlatformWindow::get_title() const { return {}; }
WindowInsets PlatformWindow::insets() const { return WindowInsets::all(Pixels(0)); }
// The origin is a default point, not that of bounds(): the rectangle is relative to the content
// and covers all of it.
Bounds<Pixels> PlatformWindow::visual_viewport_bounds() const { return {{}, content_size()}; }
WindowControls PlatformWindow::window_controls() const { return {}; }
Decorations PlatformWindow::window_decorations() const { return Decorations::server(); }
bool PlatformWindow::is_simple_fullscreen() const { return false; }
std::optional<std::string> PlatformWindow::native_window_state() const { return std::nullopt; }
base::Result<void> PlatformWindow::map_window() { return {}; }
bool PlatformWindow::can_start_external_drag() const { return false; }
// Agrees with can_start_external_drag() above; a window that overrides one has to override the
// other as well.
bool PlatformWindow::start_external_drag(ExternalPaths) { return false; }
bool PlatformWindow::prepare_frame() { return false; }
std::optional<FrameWaker> PlatformWindow::frame_waker() { return std::nullopt; }

// ---------------------------------------------------------------------------
// PlatformWindow: callbacks that are dropped, so the event is never reported

void PlatformWindow::on_visual_viewport_changed(std::move_only_function<void()>) {}
// The callback is taken by value, so it and what it captured are destroyed by the end of the call.
// A caller must not count on the captures staying alive.
void PlatformWindow::on_insets_changed(std::move_only_function<void(WindowInsets)>) {}
void PlatformWindow::on_button_layout_changed(std::move_only_function<void()>) {}
// The handler's bool is never asked for, since the handler is not kept.
void PlatformWindow::set_back_handler(std::move_only_function<bool()>) {}
void PlatformWindow::on_move_tab_to_new_window(std::move_only_function<void()>) {}
void PlatformWindow::on_merge_all_windows(std::move_only_function<void()>) {}
void PlatformWindow::on_select_next_tab(std::move_only_function<void()>) {}
void PlatformWindow::on_select_previous_tab(std::move_only_function<void()>) {}
void PlatformWindow::on_toggle_tab_bar(std::move_only_function<void()>) {}

// ---------------------------------------------------------------------------
// PlatformWindow: accessibility

void PlatformWindow::a11y_init(std::move_only_function<std::shared_ptr<const A11yTreeUpdate>()>,
                               std::move_only_function<void(std::shared_ptr<const A11yActionRequest>)>,
                               std::move_only_function<void()>) {}
// a11y_init() has dropped its three callbacks, so no tree is ever requested through them; a tree
// pushed here only has its shared reference released.
void PlatformWindow::a11y_tree_update(std::shared_ptr<const A11yTreeUpdate>) {}
void PlatformWindow::a11y_update_window_bounds() {}

// ---------------------------------------------------------------------------
// PlatformWindow: operations that do nothing (their arguments are dropped)

void PlatformWindow::request_decorations(WindowDecorations) {}
void PlatformWindow::set_app_id(std::string_view) {}
void PlatformWindow::schedule_frame() {}
void PlatformWindow::set_text_input_configuration(TextInputConfiguration) {}
void PlatformWindow::text_input_state_changed(bool) {}
void PlatformWindow::show_character_palette() {}
void PlatformWindow::show_soft_keyboard() {}
void PlatformWindow::hide_soft_keyboard() {}
void PlatformWindow::merge_all_windows() {}
void PlatformWindow::move_tab_to_new_window() {}
void PlatformWindow::toggle_window_tab_overview() {}
void PlatformWindow::set_tabbing_identifier(std::optional<std::string>) {}
void PlatformWindow::play_system_bell() {}
void PlatformWindow::request_attention() {}
// Counterpart of native_window_state(), which returns nullopt by default, so there is no saved
// state of this window's own to bring back.
void PlatformWindow::restore_native_window_state(std::string) {}
void PlatformWindow::set_back_enabled(bool) {}
void PlatformWindow::set_client_inset(Pixels) {}
void PlatformWindow::set_document_path(std::filesystem::path) {}
void PlatformWindow::set_edited(bool) {}
void PlatformWindow::set_exclusive_edge(Anchor) {}
void PlatformWindow::set_exclusive_zone(Pixels) {}
void PlatformWindow::set_input_region(std::optional<Bounds<Pixels>>) {}
void PlatformWindow::show_window_menu(Point<Pixels>) {}
void PlatformWindow::start_window_move() {}
void PlatformWindow::start_window_resize(ResizeEdge) {}
void PlatformWindow::titlebar_double_click() {}
void PlatformWindow::toggle_simple_fullscreen() {}

// ---------------------------------------------------------------------------
// Platform

void Platform::set_window_appearance(WindowAppearance) {}
void Platform::on_app_lifecycle(std::move_only_function<void()>) {}
void Platform::on_memory_warning(std::move_only_function<void()>) {}
void Platform::open_url(std::string_view) {}
void Platform::perform_dock_menu_action(std::size_t) {}
// Both lists are dropped and the result is empty, so a caller sees no entries reported back.
std::vector<std::vector<std::filesystem::path>> Platform::update_jump_list(
    std::vector<MenuItem>, std::vector<std::vector<std::filesystem::path>>) {
  return {};
}
bool Platform::should_auto_hide_scrollbars() const { return false; }

// The clipboard is read synchronously, before the task is returned; awaiting the task only hands
// over the finished result. A platform whose read has to wait for something must override this, or
// the wait blocks the caller.
Task<ClipboardReadResult> Platform::read_from_clipboard_async() {
  return Task<ClipboardReadResult>::ready(ClipboardReadResult(read_from_clipboard()));
}

OneshotReceiver<ScreenCaptureSources> Platform::screen_capture_sources() {
  auto [sender, receiver] = oneshot<ScreenCaptureSources>();
  // The answer is sent before the caller has the receiver, so it must be read from the channel and
  // not expected as a later event.
  sender.send(base::failure("fendrel was compiled without the screen-capture feature"));
  // A structured binding is not moved implicitly on return, so without std::move this would ask
  // for a copy of the receiver.
  return std::move(receiver);
}

// ---------------------------------------------------------------------------
// Desktop notifications

// Keeps the application's two callbacks and runs each report from a task of
// the main thread, so that a report made inside an update of the
// application (a notification shown with no service) reaches it afterwards.
// Threading: main-thread-only.
class Platform::NotificationSink final : public SystemNotificationSink,
                                         public std::enable_shared_from_this<NotificationSink> {
 public:
  // The object has to be owned by a shared_ptr, as system_notification_sink() makes it: with no
  // owner weak_from_this() is empty and post() would drop each report.
  explicit NotificationSink(ForegroundExecutor executor) : m_executor(std::move(executor)) {}

  void respond(SystemNotificationResponse response) override {
    post([response = std::move(response)](NotificationSink& sink) mutable {
      // The callback is looked up when the task runs, not when the report is made. One registered
      // in between still gets the report; if none is set by then, the report is dropped.
      if (sink.m_response)
        sink.m_response(std::move(response));
    });
  }
  void undelivered(SystemNotification notification) override {
    post([notification = std::move(notification)](NotificationSink& sink) mutable {
      if (sink.m_undelivered)
        sink.m_undelivered(std::move(notification));
    });
  }

  // Public so that Platform can set them directly. There is one slot for each kind of report, and
  // a new registration replaces the old one.
  std::move_only_function<void(SystemNotificationResponse)> m_response;
  std::move_only_function<void(SystemNotification)> m_undelivered;

 private:
  // Runs `f` on this sink in a later task. The task is detached, so nobody can await or cancel it
  // from here, and it holds the sink only weakly, so a waiting report does not prolong the sink's
  // life.
  template <class F>
  void post(F f) {
    // A coroutine lambda reads its captures from the closure object and not from its own frame, so
    // the closure has to live until the body has finished.
    m_executor
        .spawn([weak = weak_from_this(), f = std::move(f)]() mutable -> Task<void> {
          // The locked pointer keeps the sink alive while `f` runs, even if the callback makes the
          // platform let go of it.
          if (std::shared_ptr<NotificationSink> sink = weak.lock())
            f(*sink);
          // The body awaits nothing, so this statement is what makes the lambda a coroutine.
          co_return;
        })
        .detach();
  }

  ForegroundExecutor m_executor;
};

// Creates the sink on first use and returns the same one afterwards, so the callbacks and the
// service meet in one object whichever is set up first. There is no lock around the check, in
// keeping with the sink's main-thread rule.
const std::shared_ptr<SystemNotificationSink>& Platform::system_notification_sink() {
  if (!m_notification_sink)
    m_notification_sink = std::make_shared<NotificationSink>(foreground_executor());
  return m_notification_sink;
}

void Platform::activate(bool) {}

// Without a service the notification is not lost silently: it goes back to the application through
// the undelivered callback, after this call has returned.
void Platform::show_system_notification(SystemNotification notification) {
  if (m_notification_service)
    m_notification_service->show(std::move(notification));
  else
    system_notification_sink()->undelivered(std::move(notification));
}

// Without a service nothing was shown, so there is nothing to dismiss and the id is ignored.
void Platform::dismiss_system_notification(SharedString id) {
  if (m_notification_service)
    m_notification_service->dismiss(std::move(id));
}

void Platform::on_system_notification_response(std::move_only_function<void(SystemNotificationResponse)> callback) {
  // Called for its effect: it makes sure that the sink exists before the pointer is dereferenced
  // below.
  system_notification_sink();
  // The downcast holds because system_notification_sink() fills this pointer with a
  // NotificationSink. Storing another kind of sink there would make it undefined behaviour.
  static_cast<NotificationSink&>(*m_notification_sink).m_response = std::move(callback);
}

// Reports already posted but not yet run go to the new callback, since the sink reads the slot
// only when the task runs. An empty callback turns reporting off.
void Platform::on_system_notification_undelivered(std::move_only_function<void(SystemNotification)> callback) {
  system_notification_sink();
  static_cast<NotificationSink&>(*m_notification_sink).m_undelivered = std::move(callback);
}

// Passing null removes the service, and later notifications take the undelivered path again.
// Callbacks registered earlier stay valid across a change, because the sink belongs to the
// platform and not to the service.
void Platform::set_system_notification_service(std::shared_ptr<SystemNotificationService> service) {
  m_notification_service = std::move(service);
  // The service gets the sink here, before show() can reach it through this platform, so it has
  // somewhere to report from its first notification on.
  if (m_notification_service)
    m_notification_service->connect(system_notification_sink());
}

// ---------------------------------------------------------------------------
// File chooser

PathPromptService::~PathPromptService() = default;

FileManagerService::~FileManagerService() = default;

// Without a service the request is dropped and the caller is not told, unlike prompt_for_paths(),
// which answers with an error.
void Platform::reveal_path(const std::filesystem::path& path) {
  if (m_file_manager_service)
    m_file_manager_service->reveal_path(path);
}

// Both paths give the caller a receiver, so it needs no separate check for a missing service. In
// the fallback the options are unused and the error is already in the channel on return.
OneshotReceiver<PathPromptAnswer> Platform::prompt_for_paths(PathPromptOptions options) {
  if (m_path_prompt_service)
    return m_path_prompt_service->prompt_for_paths(std::move(options));
  auto [sender, receiver] = oneshot<PathPromptAnswer>();
  sender.send(base::failure(k_no_path_prompt));
  return std::move(receiver);
}

void Platform::set_menus(std::vector<Menu>) {}

// Nullopt and not an empty list: set_menus() above keeps nothing, so there are no menus to report.
std::optional<std::vector<OwnedMenu>> Platform::get_menus() const { return std::nullopt; }

void Platform::on_app_menu_action(std::move_only_function<void(const Action&)>) {}

void Platform::on_will_open_app_menu(std::move_only_function<void()>) {}

void Platform::on_validate_app_menu_command(std::move_only_function<bool(const Action&)>) {}

}  // namespace fendrel
