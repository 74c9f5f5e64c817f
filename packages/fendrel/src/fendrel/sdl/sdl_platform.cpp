// The SDL shell's run loop, windows, displays, cursors and clipboard.
#include "fendrel/sdl/sdl_platform.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include <SDL2/SDL.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "fendrel/dbus/settings_portal.h"
#include "fendrel/sdl/desktop_opener.h"
#include "fendrel/sdl/sdl_display.h"
#include "fendrel/sdl/sdl_window.h"
#include "fendrel/sdl/shell_state.h"
#include "fendrel/sdl/wayland_wait.h"
#include "fendrel/sdl/x11_clipboard.h"
#include "fendrel/sdl/x11_desktop.h"
#include "fendrel/util/log.h"

namespace fendrel::sdl {

namespace {

// Events handled per turn of the loop before main-thread work and frames
// get their turn, so a flood of input cannot starve them.
constexpr int k_events_per_turn = 1024;

// What the allocator holds free after a burst of work (the first frames, a
// resize, a view closed) stays in its heap, page for page, until it is handed
// back: once the loop is about to sleep at least this long, and at most this
// often.
constexpr auto k_release_sleep = std::chrono::milliseconds(50);
constexpr auto k_release_interval = std::chrono::seconds(2);

// Where the desktop keeps its title-bar button layout.
constexpr const char* k_layout_namespace = "org.gnome.desktop.wm.preferences";
constexpr const char* k_layout_key = "button-layout";

// SDL does not tell which keyboard layout is active.
// Threading: main-thread-only.
class SdlKeyboardLayout final : public PlatformKeyboardLayout {
 public:
  std::string id() const override { return "default"; }
  std::string name() const override { return "Default"; }
};

struct SdlFree {
  void operator()(char* text) const { SDL_free(text); }
};
using SdlText = std::unique_ptr<char, SdlFree>;

std::optional<ClipboardItem> clipboard_item(SdlText text) {
  if (!text || *text == '\0')
    return std::nullopt;
  return ClipboardItem::new_string(text.get());
}

// The window an event belongs to; 0 for events of no window.
std::uint32_t event_window_id(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT: return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    case SDL_TEXTEDITING: return event.edit.windowID;
    case SDL_TEXTINPUT: return event.text.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEWHEEL: return event.wheel.windowID;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE: return event.drop.windowID;
    default: return 0;
  }
}

}  // namespace

base::Result<std::unique_ptr<SdlPlatform>> SdlPlatform::create(SdlPlatformOptions options) {
  auto video = TRY(SdlVideo::start());
  std::uint32_t wake_event = SDL_RegisterEvents(1);
  if (wake_event == static_cast<std::uint32_t>(-1))
    return base::failure("cannot register the shell's wake event: SDL has no user events left");
  auto wake_pending = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<WaylandWait> wayland_wait;
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver != nullptr && std::string_view(driver) == "wayland")
    wayland_wait = TRY(WaylandWait::create());
  return std::unique_ptr<SdlPlatform>(new SdlPlatform(std::move(video), wake_event, std::move(wake_pending),
                                                      std::move(wayland_wait), std::move(options)));
}

SdlPlatform::SdlPlatform(SdlVideo video, std::uint32_t wake_event, std::shared_ptr<std::atomic<bool>> wake_pending,
                         std::shared_ptr<WaylandWait> wayland_wait, SdlPlatformOptions options)
    : m_video(std::move(video)),
      m_wake_event(wake_event),
      m_wake_pending(std::move(wake_pending)),
      m_wayland_wait(std::move(wayland_wait)),
      m_dispatcher(std::make_shared<LinuxDispatcher>(
          [wake_event, pending = m_wake_pending, wayland_wait = m_wayland_wait] {
            if (pending->exchange(true))
              return;
            // The loop's own wait on Wayland watches this; SDL's wait (X11,
            // or no window open) the event below.
            if (wayland_wait)
              wayland_wait->wake();
            SDL_Event event{};
            event.type = wake_event;
            // SDL_PushEvent is thread-safe; a full queue drops the wake, so the
            // next dispatch tries again.
            if (SDL_PushEvent(&event) != 1)
              pending->store(false);
          },
          options.worker_count)),
      m_background(m_dispatcher),
      m_foreground(m_dispatcher),
      m_text_system(std::move(options.text_system)),
      m_keyboard_mapper(std::make_shared<DummyKeyboardMapper>()),
      m_state(std::make_shared<ShellState>()) {
  m_state->background = options.background;
  const char* driver = SDL_GetCurrentVideoDriver();
  m_state->x11 = driver != nullptr && std::string_view(driver) == "x11";
  if (m_state->x11) {
    const char* display = std::getenv("DISPLAY");
    m_state->x11_scale = x11_desktop_scale(display == nullptr ? "" : display).value_or(1.0f);
    m_x11_clipboard = std::make_unique<X11Clipboard>(display == nullptr ? "" : display);
  }
  m_settings_bus = std::make_unique<dbus::ConnectionThread>(std::move(options.settings_bus));
  m_button_layout_follower =
      m_foreground.spawn([this, bus = m_settings_bus->connection()] { return follow_button_layout(bus); });
}

SdlPlatform::~SdlPlatform() {
  m_thread.check();
  if (!m_state->windows.empty())
    log_error(k_log_target, "the platform is dropped before {} of its windows", m_state->windows.size());
  // The follower is cancelled before its bus closes under it.
  m_button_layout_follower.reset();
  m_dispatcher->drain_main_queue();
  m_settings_bus.reset();
  m_dispatcher->drain_main_queue();
  // Before SDL's video stops: a platform that opened no window still ends
  // the driver's load.
  m_state->gl_driver_load.reset();
}

std::unique_ptr<PlatformKeyboardLayout> SdlPlatform::keyboard_layout() const {
  return std::make_unique<SdlKeyboardLayout>();
}

// ---------------------------------------------------------------------------
// Run loop

template <class Callback>
void SdlPlatform::call(Callback& slot) {
  run_stored_callback(slot, [&](auto& callback) {
    CallbackScope scope(*m_state);
    callback();
  });
}

void SdlPlatform::run(std::move_only_function<void()> on_finish_launching) {
  m_thread.check();
  m_quit_requested = false;
  // The driver loads while the application starts, until its first window
  // is made. Not earlier: the platform's own start makes threads, and a
  // thread's start (as a thread-local's first use) waits for the loader.
  m_state->start_gl_driver_load();
  {
    CallbackScope scope(*m_state);
    on_finish_launching();
  }
  // What start-up queued runs before the first wait, in case its wake was
  // lost.
  run_main_queue();
  SDL_Event event;
  while (!m_quit_requested) {
    wait();
    for (int handled = 0; handled < k_events_per_turn && !m_quit_requested && SDL_PollEvent(&event) == 1; ++handled)
      dispatch_event(event);
    if (m_quit_requested)
      break;
    run_main_queue();
    if (m_quit_requested)
      break;
    deliver_frames();
  }
  if (m_callbacks.quit) {
    auto on_quit = std::exchange(m_callbacks.quit, nullptr);
    CallbackScope scope(*m_state);
    on_quit();
  }
}

void SdlPlatform::run_main_queue() {
  // The queue runs now whatever woke the loop, so a wake still marked
  // pending is cleared first: SDL drops queued events at times (making a
  // window flushes some), and a wake lost that way would otherwise stop
  // every later one, leaving runnables to wait for unrelated input.
  m_wake_pending->store(false);
  CallbackScope scope(*m_state);
  m_dispatcher->run_main_queue();
}

void SdlPlatform::quit() {
  m_thread.check();
  m_quit_requested = true;
}

void SdlPlatform::wait() {
  std::optional<Instant> due;
  for (auto* window : m_state->windows) {
    auto at = window->frame_due_at();
    if (at && (!due || *at < *due))
      due = at;
  }
  // On Wayland with a window open the loop waits on the compositor itself
  // (see `WaylandWait`); every window shares SDL's one connection.
  wl_display* compositor = m_wayland_wait && !m_state->windows.empty()
                               ? WaylandWait::display_of(m_state->windows.front()->sdl_window())
                               : nullptr;
  if (!due) {
    release_freed_memory(std::chrono::steady_clock::now());
    if (compositor != nullptr)
      m_wayland_wait->wait(compositor, -1);
    else if (SDL_WaitEvent(nullptr) == 0)
      log_error(k_log_target, "waiting for events failed: {}", SDL_GetError());
    return;
  }
  auto now = std::chrono::steady_clock::now();
  if (*due <= now) {
    SDL_PumpEvents();
    return;
  }
  if (*due - now >= k_release_sleep) {
    release_freed_memory(now);
    now = std::chrono::steady_clock::now();
  }
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
  const int timeout = static_cast<int>(std::clamp<long long>(left, 1, INT_MAX));
  if (compositor != nullptr)
    m_wayland_wait->wait(compositor, timeout);
  else
    SDL_WaitEventTimeout(nullptr, timeout);
}

void SdlPlatform::release_freed_memory(std::chrono::steady_clock::time_point now) {
  if (!m_frames_since_release || now - m_released_at < k_release_interval)
    return;
  m_frames_since_release = false;
  m_released_at = now;
#if defined(__GLIBC__)
  // A quarter of a millisecond to a millisecond on this program's heap.
  malloc_trim(0);
#endif
}

void SdlPlatform::dispatch_event(SDL_Event& event) {
  if (event.type == m_wake_event) {
    m_wake_pending->store(false);
    return;
  }
  if (event.type == SDL_SYSWMEVENT) {
    if (std::optional<atspi::KeyEvent> key = x11_native_key_event(event)) {
      m_state->native_key = std::move(key);
      return;
    }
    if (std::optional<float> scale = desktop_scale_change(event))
      change_x11_scale(*scale);
    return;
  }
  // SDL hands dropped paths and texts over to us.
  SdlText dropped;
  if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT)
    dropped.reset(event.drop.file);

  switch (event.type) {
    case SDL_QUIT:
      // A termination signal: the platform ends as if asked to.
      quit();
      return;
    case SDL_KEYMAPCHANGED:
      call(m_callbacks.keyboard_layout_change);
      return;
    case SDL_MOUSEMOTION:
      if (std::exchange(m_state->cursor_hidden_until_move, false))
        SDL_ShowCursor(SDL_ENABLE);
      break;
    default:
      break;
  }

  auto* window = m_state->window_with_sdl_id(event_window_id(event));
  if (window == nullptr)
    return;
  // SDL queues a key press's text right behind the key; it becomes the
  // key's character.
  std::optional<std::string> typed_text;
  if (event.type == SDL_KEYDOWN) {
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT &&
        next.text.windowID == event.key.windowID &&
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1)
      typed_text = std::string(next.text.text);
  }
  window->handle_event(event, typed_text);
}

void SdlPlatform::change_x11_scale(float scale) {
  if (!m_state->x11 || scale == m_state->x11_scale)
    return;
  log_info(k_log_target, "the desktop's scale is now {}", scale);
  m_state->x11_scale = scale;
  m_due_windows.clear();
  for (auto* window : m_state->windows)
    m_due_windows.push_back(window->handle());
  each_due_window([&](SdlWindow& window) { window.change_x11_scale(scale); });
}

template <class F>
void SdlPlatform::each_due_window(F&& f) {
  // Windows may close in the callbacks, so each is looked up again; a quit
  // asked for meanwhile stops the round. The list is taken for the round,
  // so that a round started from a callback cannot change it underneath.
  std::vector<WindowId> handles = std::exchange(m_due_windows, {});
  for (auto handle : handles) {
    if (m_quit_requested)
      break;
    auto found = std::find_if(m_state->windows.begin(), m_state->windows.end(),
                              [&](SdlWindow* window) { return window->handle() == handle; });
    if (found != m_state->windows.end())
      f(**found);
  }
  handles.clear();
  m_due_windows = std::move(handles);
}

Task<void> SdlPlatform::follow_button_layout(dbus::Connection bus) {
  const dbus::SettingsPortal portal(std::move(bus));
  // Watched before the first read, so that a change between the two is not
  // lost; changes queued meanwhile come after the read, in order.
  base::Result<dbus::SettingChanges> changes = co_await portal.watch(k_layout_namespace, k_layout_key);
  base::Result<dbus::Value> value = co_await portal.read(k_layout_namespace, k_layout_key);
  if (value)
    take_button_layout(*value);
  else
    log_info(k_log_target, "no button layout from the desktop: {}", value.error().message);
  if (!changes)
    co_return;
  while (std::optional<dbus::Value> change = co_await changes->next())
    take_button_layout(*change);
}

void SdlPlatform::take_button_layout(const dbus::Value& value) {
  const std::string* text = value.get_if<std::string>();
  if (text == nullptr) {
    log_warn(k_log_target, "the desktop's button layout is not a text: {}", value.signature());
    return;
  }
  base::Result<WindowButtonLayout> layout = WindowButtonLayout::parse(*text);
  if (!layout) {
    log_warn(k_log_target, "{}", layout.error().message);
    return;
  }
  if (m_button_layout == *layout)
    return;
  m_button_layout = *layout;
  m_due_windows.clear();
  for (auto* window : m_state->windows)
    m_due_windows.push_back(window->handle());
  each_due_window([](SdlWindow& window) { window.change_button_layout(); });
}

void SdlPlatform::deliver_frames() {
  auto now = std::chrono::steady_clock::now();
  m_due_windows.clear();
  for (auto* window : m_state->windows) {
    auto at = window->frame_due_at();
    if (at && *at <= now)
      m_due_windows.push_back(window->handle());
  }
  m_frames_since_release = m_frames_since_release || !m_due_windows.empty();
  each_due_window([&](SdlWindow& window) { window.deliver_frame(now); });
}

// ---------------------------------------------------------------------------
// Displays and windows

std::vector<std::shared_ptr<PlatformDisplay>> SdlPlatform::displays() const {
  std::vector<std::shared_ptr<PlatformDisplay>> displays;
  int count = SDL_GetNumVideoDisplays();
  for (int index = 0; index < count; ++index) {
    if (auto display = SdlDisplay::query(index, m_state->x11_scale))
      displays.push_back(std::move(display));
  }
  return displays;
}

std::shared_ptr<PlatformDisplay> SdlPlatform::primary_display() const {
  return SdlDisplay::query(0, m_state->x11_scale);
}

std::optional<WindowId> SdlPlatform::active_window() const { return m_state->active_window; }

base::Result<std::unique_ptr<PlatformWindow>> SdlPlatform::open_window(WindowId handle, WindowParams params) {
  m_thread.check();
  auto window = TRY(SdlWindow::open(m_state, handle, params));
  return std::unique_ptr<PlatformWindow>(std::move(window));
}

void SdlPlatform::set_cursor_style(CursorStyle style) { m_state->cursors.set(style); }

void SdlPlatform::hide_cursor_until_mouse_moves() {
  m_state->cursor_hidden_until_move = true;
  SDL_ShowCursor(SDL_DISABLE);
}

// ---------------------------------------------------------------------------
// Clipboard

void SdlPlatform::write_to_clipboard(ClipboardItem item) {
  auto text = item.text().value_or("");
  if (SDL_SetClipboardText(text.c_str()) != 0)
    log_warn(k_log_target, "cannot write the clipboard: {}", SDL_GetError());
  // SDL answers for the clipboard it now owns only from this thread's event
  // loop, so a picture read must never ask that window and wait for it.
  else if (m_x11_clipboard)
    m_x11_clipboard->set_own_owner(m_x11_clipboard->clipboard_owner());
}

std::optional<ClipboardItem> SdlPlatform::read_from_clipboard() {
  // The owner's targets are read first: SDL would take a picture offered
  // under any name as text.
  X11ClipboardOffer offer;
  if (m_x11_clipboard)
    offer = m_x11_clipboard->read();
  std::optional<ClipboardItem> item;
  if (offer.string)
    item = ClipboardItem::new_string(std::move(*offer.string));
  else if (offer.text && SDL_HasClipboardText() == SDL_TRUE)
    item = clipboard_item(SdlText(SDL_GetClipboardText()));
  if (offer.image) {
    if (!item)
      item.emplace();
    item->entries.emplace_back(std::move(*offer.image));
  }
  return item;
}

// ---------------------------------------------------------------------------
// System extras

namespace {

// The search path for the opener; as a shell does when PATH is unset.
std::string_view opener_search_path() {
  const char* search_path = std::getenv("PATH");
  return search_path != nullptr ? search_path : "/usr/local/bin:/usr/bin:/bin";
}

}  // namespace

void SdlPlatform::open_url(std::string_view url) {
  m_thread.check();
  static_cast<void>(open_with_desktop(url, opener_search_path()));
}

}  // namespace fendrel::sdl
