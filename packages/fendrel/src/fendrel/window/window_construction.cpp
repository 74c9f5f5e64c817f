// Opening a window: default placement, construction over a new platform
// window, the platform callbacks, and the window's geometry state.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/app/system_window_tabs.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/util/log.h"
#include "fendrel/window/text_record_file.h"
#include "fendrel/window/window.h"
#include "fendrel/window/window_log.h"
#include "fendrel/window/window_placement.h"

namespace fendrel {

namespace {


// The common path of a platform callback: borrow the application, which
// must not be quitting, and lend the window to `step`. Failures are logged
// (unless `quiet`) and the callback returns its empty value.
template <class R, class F>
R update_from_callback(const std::weak_ptr<AppCell>& weak, WindowId id, F&& step, bool quiet = false,
                       std::source_location location = std::source_location::current()) {
  // A failure returns `R{}`, so the platform still gets an answer: an empty optional, or a default
  // event result. `location` is a default argument and so names the call that registered the
  // callback, not this helper.
  auto report = [&](std::string_view error) {
    if (!quiet)
      log_error(k_window_target, "{} ({}:{})", error, location.file_name(), location.line());
    return R{};
  };
  std::shared_ptr<AppCell> cell = weak.lock();
  if (!cell)
    return report("app was released");
  // The attempt fails instead of waiting when the application is already borrowed, as when the
  // platform calls back from inside an update. The callback is then dropped, with a log line
  // unless `quiet`.
  base::Result<AppBorrow> borrow = cell->try_borrow_mut();
  if (!borrow)
    return report(borrow.error().message);
  if (cell->quitting() || (*borrow)->quitting())
    return report("app is quitting");
  // The outer optional tells "the step never ran" from "the step answered with nothing". With `R =
  // std::optional<WindowControlArea>`, an empty answer still fills `result` and is not reported as
  // a missing window.
  std::optional<R> result;
  bool found = false;
  (*borrow)->update_window_erased(id, [&](AnyView*, Window* window, App& app) {
    if (window == nullptr) {
      found = false;
      return;
    }
    found = true;
    if constexpr (std::is_void_v<R>) {
      step(*window, app);
      result.emplace();
    } else {
      result.emplace(step(*window, app));
    }
  });
  if (!found || !result)
    return report("window not found");
  return std::move(*result);
}

// Takes the place of `void` for callbacks without an answer: `update_from_callback` stores its
// result in an optional and returns `R{}` on failure, so it needs a real value type.
struct Unit {};

}  // namespace

// Keeps the stamps of the last `m_window` and, once enough of them are present, extends the
// high-rate period to `m_sustain` after this input. A burst therefore stays in force for a while
// after its last event.
void InputRateTracker::record_input(Instant now) {
  m_timestamps.push_back(now);
  // A stamp later than `now` gets age zero and is kept, so a clock that steps back yields no
  // negative age. The stamp just added survives for the same reason.
  std::erase_if(m_timestamps, [&](Instant stamp) { return (stamp > now ? Duration(0) : now - stamp) > m_window; });
  const auto window_ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_window).count();
  // The product is taken before the division so that windows shorter than a second still count: 60
  // inputs a second over 100 ms give 60 * 100 / 1000 = 6 events. The division rounds down.
  const std::size_t min_events =
      static_cast<std::size_t>(m_inputs_per_second) * static_cast<std::size_t>(window_ms) / 1000;
  if (m_timestamps.size() >= min_events)
    m_sustain_until = now + m_sustain;
}

bool frame_measurements_enabled() {
  // The environment is read once, at the first call; a later change of the variable has no effect
  // on the running process.
  static const bool enabled = [] {
    const char* value = std::getenv("VELMAR_MEASUREMENTS");
    return value != nullptr && (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0);
  }();
  return enabled;
}

// Writes the duration in the largest unit that fits at least once, with the exact remainder as
// decimals and no trailing zeros: 1,500,000 ns becomes "1.5ms" and 999 ns stays "999ns". Negative
// durations are clamped to zero and print as "0ns".
std::string debug_duration(Duration duration) {
  const auto nanoseconds = std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count());
  struct Scale {
    std::int64_t nanoseconds;
    std::string_view name;
  };
  constexpr Scale k_units[] = {{1'000'000'000, "s"}, {1'000'000, "ms"}, {1'000, "µs"}, {1, "ns"}};
  for (const Scale& unit : k_units) {
    // The nanosecond unit is never skipped, so zero is also answered inside the loop.
    if (nanoseconds < unit.nanoseconds && unit.nanoseconds != 1)
      continue;
    std::string text = std::to_string(nanoseconds / unit.nanoseconds);
    std::int64_t rest = nanoseconds % unit.nanoseconds;
    if (rest != 0) {
      // The remainder's digits, as many as the unit has below it.
      std::string digits = std::to_string(rest);
      // The remainder is padded on the left to the unit's full number of places, or its value
      // would change. For 1,050,000 ns the remainder 50000 has five digits against six places, so
      // it becomes "050000", then "05", and the text is "1.05ms". The remainder is below the unit,
      // so the subtraction cannot go under zero.
      const std::size_t places = std::to_string(unit.nanoseconds).size() - 1;
      digits.insert(0, places - digits.size(), '0');
      // The loop ends before `digits` is empty because a remainder other than zero has at least
      // one digit that is not '0'.
      while (digits.back() == '0')
        digits.pop_back();
      text += "." + digits;
    }
    return text + std::string(unit.name);
  }
  return "0ns";
}

// Places a new window 25 pixels right of and below the active one, or of the display's default
// bounds when there is no active window to ask. An active window at (100, 100) gives (125, 125)
// while the size still fits the visible area.
WindowBounds Window::default_bounds(std::optional<DisplayId> display_id, App& app) {
  const std::shared_ptr<Platform>& platform = app.platform();
  std::optional<WindowBounds> active;
  if (std::optional<WindowId> active_id = platform->active_window()) {
    // If that window cannot be updated, `active` stays empty and the placement starts from the
    // display instead.
    base::Result<WindowBounds> bounds = app.update_window_id(
        *active_id, [](AnyView&, Window& window, App&) { return window.platform_window().window_bounds(); });
    if (bounds)
      active = *bounds;
  }
  std::shared_ptr<PlatformDisplay> display = display_id ? app.find_display(*display_id) : platform->primary_display();
  // Without a display the area and the candidate are the same rectangle at zero. The shift by 25
  // then overflows on both axes, and the window lands back at the area's origin.
  const Bounds<Pixels> area = display ? display->visible_bounds() : Bounds<Pixels>{{}, k_default_window_size};
  WindowBounds candidate =
      active ? *active
             : WindowBounds::windowed(display ? display->default_bounds() : Bounds<Pixels>{{}, k_default_window_size});
  const Bounds<Pixels>& rect = candidate.bounds();
  const Point<Pixels> shifted = rect.origin + Point<Pixels>{Pixels(25), Pixels(25)};
  // An axis that would overflow goes back to the area's edge, while the other keeps the unshifted
  // coordinate. A window at (1200, 100), 800 wide, in an area from 0 to 1920 would end at 2025, so
  // it opens at (0, 100).
  const bool x_overflows = shifted.x + rect.size.width > area.right();
  const bool y_overflows = shifted.y + rect.size.height > area.bottom();
  Point<Pixels> origin = shifted;
  if (x_overflows && y_overflows)
    origin = area.origin;
  else if (x_overflows)
    origin = {area.origin.x, rect.origin.y};
  else if (y_overflows)
    origin = {rect.origin.x, area.origin.y};
  const Bounds<Pixels> placed{origin, rect.size};
  // The new window takes over the state of the candidate: next to a maximized window it opens
  // maximized, with the shifted rectangle as its bounds.
  switch (candidate.kind()) {
    case WindowBounds::Kind::Maximized:
      return WindowBounds::maximized(placed);
    case WindowBounds::Kind::Fullscreen:
      return WindowBounds::fullscreen(placed);
    case WindowBounds::Kind::Windowed:
      break;
  }
  return WindowBounds::windowed(placed);
}

// Takes a first snapshot of the platform window's state; the callbacks that keep it current are
// registered later, by `create`. The platform window is owned from here on, and the application is
// kept as a plain pointer.
Window::Window(AnyWindowHandle handle, std::unique_ptr<PlatformWindow> platform_window, App& app)
    : m_platform_window(std::move(platform_window)), m_handle(handle), m_app(&app) {
  PlatformWindow& platform = *m_platform_window;
  if (std::shared_ptr<PlatformDisplay> display = platform.display())
    m_display_id = display->id();
  m_sprite_atlas = platform.sprite_atlas();
  if (app.text_system())
    m_text_system = std::make_shared<WindowTextSystem>(app.text_system());
  m_mouse_position = platform.mouse_position();
  m_modifiers = platform.modifiers();
  m_capslock = platform.capslock();
  m_viewport_size = platform.content_size();
  m_scale_factor = platform.scale_factor();
  m_appearance = platform.appearance();
  m_text_rendering_mode = app.text_rendering_mode();
  // This flag, `m_needs_present`, the next-frame callbacks and the input rate tracker are held by
  // shared pointer because `register_callbacks` also gives them to the frame request state. A
  // frame request can then read them without an update of the window.
  m_active = std::make_shared<bool>(platform.is_active());
  m_visibility = platform.visibility();
  m_hovered = std::make_shared<bool>(platform.is_hovered());
  m_needs_present = std::make_shared<bool>(false);
  m_next_frame_callbacks = std::make_shared<NextFrameCallbacks>();
  m_input_rate_tracker =
      std::make_shared<CheckedCell<InputRateTracker>>(std::in_place, app.foreground_executor().now());
  m_layout_engine = std::make_unique<TamselLayoutEngine>();
  m_element_id_stack.reserve(32);
  m_element_id_keys.reserve(32);
  m_rem_size_override_stack.reserve(8);
  // A check from outside reads every window's text (FENDREL_TEXT_RECORD).
  m_records_text = text_record_folder().has_value();
}

// Opens the platform window, builds the `Window` around it, applies the options, registers the
// callbacks and only then maps it, so that events raised by mapping find their callbacks in place.
base::Result<std::unique_ptr<Window>> Window::create(AnyWindowHandle handle, WindowOptions options, App& app) {
  const WindowBounds bounds = options.window_bounds ? *options.window_bounds : default_bounds(options.display_id, app);
  WindowParams params;
  params.bounds = bounds.bounds();
  params.titlebar = options.titlebar;
  params.kind = options.kind;
  params.is_movable = options.is_movable;
  params.is_resizable = options.is_resizable;
  params.is_minimizable = options.is_minimizable;
  params.focus = options.focus;
  params.show = options.show;
  params.display_id = options.display_id;
  params.app_id = options.app_id;
  params.window_min_size = options.window_min_size;
  params.decorations = options.window_decorations;
  // If the platform cannot open the window, its error goes back to the caller before a tab or a
  // `Window` exists.
  std::unique_ptr<PlatformWindow> platform_window = TRY(app.platform()->open_window(handle.id, std::move(params)));
  const std::optional<SharedString> title = options.titlebar ? options.titlebar->title : std::nullopt;
  join_system_tabs(*platform_window, handle, title, app);

  std::unique_ptr<Window> window(new Window(handle, std::move(platform_window), app));
  window->m_resizable = options.is_resizable;
  PlatformWindow& platform = *window->m_platform_window;
  platform.request_decorations(options.window_decorations);
  platform.set_background_appearance(options.window_background);
  // The parameters carried only a plain rectangle, so the maximized or fullscreen state is asked
  // for separately once the window exists.
  if (bounds.kind() == WindowBounds::Kind::Maximized)
    platform.zoom();
  else if (bounds.kind() == WindowBounds::Kind::Fullscreen)
    platform.toggle_fullscreen();
  // Accessibility, before the platform callbacks; the native tab commands
  // come last among those.
  window->m_a11y = A11y(app.a11y_disabled(), title);
  // `setup_a11y` copies the active flag and the title out of `m_a11y`, so the assignment above has
  // to come first; replacing `m_a11y` afterwards would leave the bridge's callbacks with the old
  // flag.
  window->setup_a11y(app);
  window->register_callbacks(app, options.min_frame_interval);
  window->register_tab_callbacks(app);
  if (options.app_id)
    platform.set_app_id(*options.app_id);
  // A failure to map is only logged: the caller still receives the window.
  if (base::Result<void> mapped = platform.map_window(); !mapped)
    log_error(k_window_target, "the window could not be shown: {}", mapped.error().message);
  // The first frame is drawn at the first frame request.
  window->refresh();
  return window;
}

// The window closes if the callback cannot be asked, because the application is gone, busy or
// quitting: the empty answer becomes `true`. Such failures are not logged.
void Window::on_window_should_close(App& app, std::move_only_function<bool(Window&, App&)> callback) {
  const WindowId id = m_handle.id;
  const std::weak_ptr<AppCell> weak = app.weak_self();
  m_platform_window->on_should_close([weak, id, callback = std::move(callback)]() mutable {
    const std::optional<bool> answer = update_from_callback<std::optional<bool>>(
        weak, id, [&](Window& window, App& app) { return std::optional<bool>(callback(window, app)); }, true);
    return answer.value_or(true);
  });
}

// Each callback captures the window's id and a weak handle to the application, never the `Window`
// itself. The window is looked up anew each time, so a callback that comes after its removal finds
// nothing instead of a dangling pointer.
void Window::register_callbacks(App& app, std::optional<Duration> min_frame_interval) {
  const WindowId id = m_handle.id;
  const std::weak_ptr<AppCell> weak = app.weak_self();
  PlatformWindow& platform = *m_platform_window;

  platform.on_close([weak, id] {
    update_from_callback<Unit>(
        weak, id,
        [](Window& window, App&) {
          window.remove_window();
          return Unit{};
        },
        true);
    // This runs after `update_from_callback` has returned and its borrow of the application has
    // ended, and it runs even if that update failed.
    remove_closed_window_tab(weak, id);
  });

  // One state is shared by all frame requests of the window, because the time of the last frame
  // and a postponed render must last from one request to the next. It starts with no last frame
  // and nothing pending.
  auto frames = std::make_shared<FrameRequestState>(
      FrameRequestState{id, weak, min_frame_interval, m_next_frame_callbacks, m_active, m_needs_present,
                        m_input_rate_tracker, m_invalidator, std::nullopt, false});
  platform.on_request_frame([frames](RequestFrameOptions options) { handle_frame_request(frames, options); });
  // The waker (none on the Linux shells) wakes the frame loop each time the
  // window goes from clean to dirty; a window dirty already wakes it now.
  m_invalidator.set_waker(platform.frame_waker());
  if (m_invalidator.is_dirty())
    m_invalidator.wake_platform();
  platform.on_visual_viewport_changed([weak, id] {
    update_from_callback<Unit>(weak, id, [](Window& window, App&) {
      window.refresh();
      return Unit{};
    });
  });
  platform.on_insets_changed([weak, id](WindowInsets) {
    update_from_callback<Unit>(weak, id, [](Window& window, App&) {
      window.refresh();
      return Unit{};
    });
  });

  platform.on_resize([weak, id](Size<Pixels>, float) {
    update_from_callback<Unit>(weak, id, [](Window& window, App& app) {
      window.bounds_changed(app);
      return Unit{};
    });
  });
  platform.on_moved([weak, id] {
    update_from_callback<Unit>(weak, id, [](Window& window, App& app) {
      window.bounds_changed(app);
      return Unit{};
    });
  });
  // The appearance changes on a later turn of the loop, never inside the
  // platform's callback.
  platform.on_appearance_changed([weak, id, foreground = app.foreground_executor()]() mutable {
    // The window may be gone by the time the task runs. The weak handle and the id are checked
    // again then, and a failure is only logged.
    foreground
        .spawn([weak, id]() -> Task<void> {
          update_from_callback<Unit>(weak, id, [](Window& window, App& app) {
            window.appearance_changed(app);
            // Views that read the appearance draw again in the new one.
            window.refresh();
            return Unit{};
          });
          co_return;
        })
        .detach();
  });
  platform.on_button_layout_changed([weak, id] {
    update_from_callback<Unit>(weak, id, [](Window& window, App& app) {
      window.button_layout_changed(app);
      return Unit{};
    });
  });
  platform.on_active_status_change([weak, id](bool active) {
    update_from_callback<Unit>(weak, id, [active](Window& window, App& app) {
      window.active_status_changed(active, app);
      SystemWindowTabController::update_last_active(app, window.window_id());
      return Unit{};
    });
  });
  platform.on_visibility_change([weak, id](WindowVisibility) {
    update_from_callback<Unit>(weak, id, [](Window& window, App& app) {
      window.refresh_visibility(app);
      return Unit{};
    });
  });
  platform.on_hover_status_change([weak, id](bool hovered) {
    update_from_callback<Unit>(weak, id, [hovered](Window& window, App&) {
      *window.m_hovered = hovered;
      window.refresh();
      return Unit{};
    });
  });
  platform.on_input([weak, id](PlatformInput input) {
    return update_from_callback<DispatchEventResult>(weak, id, [&input](Window& window, App& app) {
      // The platform reports positions without the window's own zoom, so they are divided by it
      // before dispatch: at zoom 2 a press at 300 reaches the elements as 150.
      input.scale_coordinates(1.0f / window.zoom());
      return window.dispatch_event(std::move(input), app);
    });
  });
  platform.on_hit_test_window_control([weak, id]() -> std::optional<WindowControlArea> {
    return update_from_callback<std::optional<WindowControlArea>>(weak, id, [](Window& window, App&) {
      std::optional<WindowControlArea> area;
      // Answers from the last rendered frame and the current mouse hit test, without hit testing
      // again. The first control in list order whose hitbox is hit wins; no hit gives an empty
      // answer.
      for (const auto& [control, hitbox] : window.m_rendered_frame.window_control_hitboxes) {
        if (window.m_mouse_hit_test.contains(hitbox.id)) {
          area = control;
          break;
        }
      }
      return area;
    });
  });
}

Window::~Window() {
  // Released in the order of the record: the invalidator's share, the
  // platform window (and with it every callback), then the rest.
  m_invalidator = WindowInvalidator();
  m_platform_window.reset();
  m_sprite_atlas.reset();
  m_text_system.reset();
  m_layout_engine.reset();
  m_root.reset();
  m_prompt.reset();
}

std::shared_ptr<PlatformDisplay> window_display(const Window& window, const App& app) {
  const std::optional<DisplayId> id = window.display_id();
  return id ? app.find_display(*id) : nullptr;
}

// A display id that is not given or no longer found falls back to the primary display, whereas
// `default_bounds` falls back to it only if no id was given.
Bounds<Pixels> centered_bounds(std::optional<DisplayId> display_id, Size<Pixels> size, const App& app) {
  std::shared_ptr<PlatformDisplay> display = display_id ? app.find_display(*display_id) : nullptr;
  if (!display)
    display = app.platform()->primary_display();
  return Bounds<Pixels>::centered(display ? std::optional(display->visible_bounds()) : std::nullopt, size);
}

// Input coordinates are divided by the zoom, so zero, negative, infinite and NaN values are
// refused. An unchanged value returns early and saves the work of `bounds_changed`.
void Window::set_zoom(float zoom, App& app) {
  if (!std::isfinite(zoom) || !(zoom > 0) || zoom == m_zoom)
    return;
  m_zoom = zoom;
  bounds_changed(app);
}

// Has no effect while the window is drawing. Code that needs another frame because of something
// that happened in a draw has to ask once the draw's phase has ended, as `draw` does at its end.
void Window::refresh(std::source_location where) {
  if (!m_invalidator.not_drawing())
    return;
  note_frame_request("refresh", where);
  m_refreshing = true;
  m_invalidator.set_dirty(true);
}

// True for any of three reasons: something changed, a drawn frame is not presented yet, or a
// callback waits for the next frame.
bool Window::needs_frame() const {
  return m_invalidator.is_dirty() || *m_needs_present || !m_next_frame_callbacks->borrow()->empty();
}

// Focusing what is already focused returns early, so it neither raises the change count nor drops
// a key sequence in progress.
void Window::focus(const FocusHandle& handle) {
  if (!m_focus_enabled || m_focus == handle.id())
    return;
  m_focus = handle.id();
  ++m_focus_change_count;
  clear_pending_keystrokes();
  refresh();
}

void Window::blur() {
  if (!m_focus_enabled)
    return;
  // The count rises only if something had the focus; the refresh is asked for in either case.
  if (m_focus)
    ++m_focus_change_count;
  m_focus.reset();
  refresh();
}

}  // namespace fendrel
