// The SDL shell's windows: opening, events at the loop top, drawing.
#include "fendrel/sdl/sdl_window.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include <SDL2/SDL.h>

#include "base/saturate.h"
#include "base/system.h"
#include "fendrel/gles/renderer.h"
#include "fendrel/scene/scene.h"
#include "fendrel/sdl/input_translation.h"
#include "fendrel/sdl/keyboard.h"
#include "fendrel/sdl/sdl_display.h"
#include "fendrel/sdl/shell_state.h"
#include "fendrel/sdl/x11_desktop.h"
#include "fendrel/sdl/x11_frame.h"
#include "fendrel/sdl/x11_present.h"
#include "fendrel/util/log.h"

namespace fendrel::sdl {

namespace {

// How far from a border of a window without system decorations a press
// starts a resize.
constexpr int k_resize_border = 6;

Duration period_of(int refresh_rate) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1.0 / refresh_rate));
}

int pixels_to_int(Pixels value) { return base::saturate_cast<int>(std::lround(value.value())); }

// SDL's hit test is a C callback: an exception must not unwind through SDL.
SDL_HitTestResult hit_test_callback(SDL_Window*, const SDL_Point* area, void* data) noexcept {
  try {
    return static_cast<SDL_HitTestResult>(static_cast<SdlWindow*>(data)->hit_test(area->x, area->y));
  } catch (const std::exception& error) {
    log_error(k_log_target, "the window hit test failed: {}", error.what());
  } catch (...) {
    log_error(k_log_target, "the window hit test failed");
  }
  std::abort();
}

// Sets an environment variable that SDL reads when it creates a window.
void set_sdl_variable(const char* name, std::string_view value) {
  if (auto done = base::system::setenv(name, std::string(value)); !done)
    log_warn(k_log_target, "cannot set {}: {}", name, done.error().message);
}

}  // namespace

SdlWindow::SdlWindow(std::shared_ptr<ShellState> state, WindowId handle)
    : m_state(std::move(state)), m_handle(handle), m_pacer(period_of(60)) {}

// Mesa's software rasterisers name themselves in GL_RENDERER.
static bool draws_in_software(std::string_view renderer) {
  return renderer.starts_with("llvmpipe") || renderer.starts_with("softpipe") ||
         renderer.find("swrast") != std::string_view::npos;
}

base::Result<std::unique_ptr<SdlWindow>> SdlWindow::open(std::shared_ptr<ShellState> state, WindowId handle,
                                                          const WindowParams& params) {
  std::unique_ptr<SdlWindow> window(new SdlWindow(std::move(state), handle));
  // The window loads the GL driver as SDL makes it: the early load is done
  // first (and nothing here sets the environment while it runs). A window
  // made before the run loop starts it now, for the leak check's pin.
  window->m_state->start_gl_driver_load();
  if (window->m_state->gl_driver_load)
    window->m_state->gl_driver_load->wait();
  if (window->m_state->x11)
    window->m_x11_scale = window->m_state->x11_scale;
  // SDL reads the application id (X11 WM_CLASS, Wayland app_id) while it
  // creates the window.
  if (params.app_id)
    window->set_app_id(*params.app_id);

  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  // Shown below, once the X server knows what to paint before the first frame.
  std::uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (params.is_resizable)
    flags |= SDL_WINDOW_RESIZABLE;
  // Wayland keeps its own decorations (see `window_decorations`).
  const bool client_frame = params.decorations == WindowDecorations::Client && window->m_state->x11;
  if (client_frame)
    flags |= SDL_WINDOW_BORDERLESS;
  // A frame with a shadow band needs a translucent window, which SDL makes
  // on the visual it is told of.
  std::optional<std::uint64_t> argb_visual;
  if (client_frame) {
    const char* display = std::getenv("DISPLAY");
    argb_visual = x11_argb_visual(display == nullptr ? "" : display);
    if (argb_visual) {
      SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(*argb_visual).c_str());
      SDL_SetHint(SDL_HINT_VIDEO_EGL_ALLOW_TRANSPARENCY, "1");
    }
  }
  switch (params.kind) {
    case WindowKind::Normal: break;
    case WindowKind::PopUp: flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR; break;
    case WindowKind::Floating: flags |= SDL_WINDOW_ALWAYS_ON_TOP; break;
    case WindowKind::Dialog: flags |= SDL_WINDOW_UTILITY; break;
  }
  std::string title;
  if (params.titlebar && params.titlebar->title)
    title = std::string(params.titlebar->title->view());
  int width = std::max(1, window->to_sdl(params.bounds.size.width));
  int height = std::max(1, window->to_sdl(params.bounds.size.height));
  window->m_window.reset(SDL_CreateWindow(title.c_str(), window->to_sdl(params.bounds.origin.x),
                                          window->to_sdl(params.bounds.origin.y), width, height, flags));
  if (argb_visual) {
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, "");
    SDL_SetHint(SDL_HINT_VIDEO_EGL_ALLOW_TRANSPARENCY, "0");
  }
  // SDL holds the driver now, if it could make the window.
  window->m_state->gl_driver_load.reset();
  if (!window->m_window)
    return base::failure(fmt::format("cannot open a window: {}", SDL_GetError()));
  window->m_sdl_id = SDL_GetWindowID(window->m_window.get());
  window->m_title = std::move(title);
  window->m_resizable = params.is_resizable;
  window->m_client_decorations = client_frame;
  window->m_translucent = argb_visual && x11_window_has_alpha(window->m_window.get());
  window->m_restore_bounds = params.bounds;
  window->m_visibility = params.show ? WindowVisibility::Visible : WindowVisibility::Hidden;
  if (params.window_min_size) {
    SDL_SetWindowMinimumSize(window->m_window.get(), std::max(1, window->to_sdl(params.window_min_size->width)),
                             std::max(1, window->to_sdl(params.window_min_size->height)));
  }

  window->m_context = SdlGlContext(SDL_GL_CreateContext(window->m_window.get()));
  if (!window->m_context)
    return base::failure(fmt::format("cannot create a GLES 3 context: {}", SDL_GetError()));
  if (!window->make_current())
    return base::failure(fmt::format("cannot make the GLES 3 context current: {}", SDL_GetError()));
  // Presenting waits for the display's refresh where the driver can; the
  // frame pacer's period paces frames where it cannot.
  if (SDL_GL_SetSwapInterval(1) != 0)
    log_debug(k_log_target, "no swap interval: {}", SDL_GetError());
  auto renderer = gles::Renderer::create(&SDL_GL_GetProcAddress);
  if (!renderer)
    return base::failure(fmt::format("cannot start the renderer: {}", renderer.error().message));
  window->m_renderer = std::move(*renderer);
  window->m_atlas = window->m_renderer->atlas();
  window->choose_redraw(std::getenv("FENDREL_REDRAW"));

  if (window->m_client_decorations &&
      SDL_SetWindowHitTest(window->m_window.get(), &hit_test_callback, window.get()) != 0)
    log_warn(k_log_target, "no hit test for client-side decorations: {}", SDL_GetError());
  if (window->m_state->x11) {
    set_x11_window_background(window->m_window.get(), window->m_state->background);
    if (!std::exchange(window->m_state->watching_x11_resources, true))
      watch_x11_resources(window->m_window.get());
  }
  if (params.show)
    SDL_ShowWindow(window->m_window.get());
  if (params.focus && params.show)
    SDL_RaiseWindow(window->m_window.get());
  window->refresh_refresh_rate();
  window->m_state->windows.push_back(window.get());
  // The first frame is asked for by the window itself.
  window->request_whole_frame(true);
  return window;
}

void SdlWindow::choose_redraw(const char* asked) {
  // FENDREL_REDRAW: by default ("" or "put") only the areas in which a
  // frame's scene differs from the one on screen are drawn, and a frame
  // that looks the same is neither drawn nor presented (on X11). A software
  // rasteriser on X11 draws into a framebuffer that the window keeps and
  // puts the changed areas on the window itself: its swap would copy the
  // whole frame through the X server, while a GPU driver presents through
  // buffers of its own that core X drawing would race with, and a read-back
  // would stall its pipeline. Any other window draws the changed areas into
  // the back buffer that the driver keeps, or by the buffer's age, and
  // swaps. "changed" asks for that swap on every window. "whole" draws and
  // presents every frame whole (the opt-out, and a measurement's baseline);
  // "whole-kept" does too after asking the driver to keep the back buffer,
  // which is what keeping it costs, if anything.
  std::string_view mode = asked != nullptr ? asked : "";
  if (mode != "" && mode != "put" && mode != "changed" && mode != "whole" && mode != "whole-kept") {
    log_warn(k_log_target, "FENDREL_REDRAW={} is none of put, changed, whole and whole-kept: drawing as by default",
             mode);
    mode = "";
  }
  if (mode == "whole") {
    m_back_buffer = BackBuffer(BackBufferKeeping::None);
    m_every_frame_whole = true;
    log_debug(k_log_target, "every frame is drawn whole");
    return;
  }
  if (mode != "changed" && mode != "whole-kept" && m_state->x11 &&
      draws_in_software(m_renderer->capabilities().renderer)) {
    m_area_present = X11AreaPresent::make(m_window.get());
    if (m_area_present) {
      m_back_buffer = BackBuffer(BackBufferKeeping::Preserved);
      log_debug(k_log_target, "the window keeps its picture and puts the changed areas on the X11 window");
      return;
    }
  }
  m_back_buffer = BackBuffer::probe(&SDL_GL_GetProcAddress);
  log_debug(k_log_target, "back buffer: {}", m_back_buffer.reason());
  if (mode == "whole-kept") {
    m_back_buffer = BackBuffer(BackBufferKeeping::None);
    m_every_frame_whole = true;
  }
}

SdlWindow::~SdlWindow() {
  m_thread.check();
  if (m_a11y_bridge)
    m_a11y_bridge->remove_window(m_handle.as_u64());
  std::erase(m_state->windows, this);
  if (m_state->active_window == m_handle)
    m_state->active_window.reset();
  // The renderer and the kept picture release their GL objects in their own
  // context, the picture first: it deletes them through the renderer's
  // entry points.
  if (m_renderer) {
    // A lost context takes its objects with it; the deletions then must not
    // reach another window's context.
    if (!make_current())
      SDL_GL_MakeCurrent(nullptr, nullptr);
    m_area_present.reset();
    m_renderer.reset();
  }
  SDL_GL_MakeCurrent(nullptr, nullptr);
  m_context.reset();
}

template <class Callback, class Body>
bool SdlWindow::with_callback(Callback& slot, Body&& body) {
  // Held here: the shell state must outlive the scope even when the
  // callback drops this window.
  std::shared_ptr<ShellState> state = m_state;
  return run_callback(slot, [&](auto& callback) {
    CallbackScope scope(*state);
    body(callback);
  });
}

// ---------------------------------------------------------------------------
// Loop top

void SdlWindow::handle_event(const SDL_Event& event, std::optional<std::string_view> typed_text) {
  m_thread.check();
  if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
    std::optional<atspi::KeyEvent> native = std::exchange(m_state->native_key, std::nullopt);
    // A screen reader hears of each key before the window acts on it, and
    // keeps the keys of its own commands: the window never sees those.
    if (m_a11y_bridge && a11y_consumes_key(event, typed_text, std::move(native))) {
      m_input_state.modifiers = modifiers_from_sdl(static_cast<std::uint16_t>(event.key.keysym.mod));
      return;
    }
  }
  switch (event.type) {
    case SDL_WINDOWEVENT:
      handle_window_event(event);
      return;
    case SDL_KEYDOWN:
      handle_key_down(event, typed_text);
      return;
    case SDL_KEYUP: {
      m_input_state.modifiers = modifiers_from_sdl(static_cast<std::uint16_t>(event.key.keysym.mod));
      if (auto input = translate_input(event, m_input_state))
        send_input(std::move(*input));
      return;
    }
    case SDL_TEXTINPUT:
      // Text without a key press in front of it: an input method committed it.
      insert_text(event.text.text);
      return;
    case SDL_TEXTEDITING:
      handle_composition(event.edit.text, event.edit.start, event.edit.length);
      return;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: {
      // The window with the keyboard knows the modifiers from the key events
      // before this one; SDL's own state is as of the last event pumped, so
      // a Control released just after a click would already read released.
      if (m_state->active_window != m_handle)
        m_input_state.modifiers = modifiers_from_sdl(static_cast<std::uint16_t>(SDL_GetModState()));
      if (event.type == SDL_MOUSEMOTION) {
        m_input_state.mouse_position = sdl_point(event.motion.x, event.motion.y);
        m_input_state.pressed_button = pressed_button_from_sdl(event.motion.state);
      } else if (event.type != SDL_MOUSEWHEEL) {
        if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
          int x = 0;
          int y = 0;
          SDL_GetWindowPosition(m_window.get(), &x, &y);
          m_press_root = std::pair{x + event.button.x, y + event.button.y};
        }
        m_input_state.mouse_position = sdl_point(event.button.x, event.button.y);
        m_input_state.pressed_button = pressed_button_from_sdl(SDL_GetMouseState(nullptr, nullptr));
      }
      if (auto input = translate_input(event, m_input_state))
        send_input(std::move(*input));
      return;
    }
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
      handle_drop(event);
      return;
    default:
      return;
  }
}

bool SdlWindow::a11y_consumes_key(const SDL_Event& event, std::optional<std::string_view> typed_text,
                                  std::optional<atspi::KeyEvent> native) {
  const bool press = event.type == SDL_KEYDOWN;
  // The X server's own report of the key, when SDL handed it over just
  // before: its keysym, keycode and state are what readers match their
  // commands on; SDL's key names are the fallback.
  std::optional<atspi::KeyEvent> key =
      native && native->press == press ? std::move(native) : x11_key_event(m_window.get(), event, typed_text);
  if (!key)
    return false;
  if (typed_text && !typed_text->empty())
    key->text = std::string(*typed_text);
  return m_a11y_bridge->key_event(std::move(*key));
}

void SdlWindow::handle_window_event(const SDL_Event& event) {
  switch (event.window.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      // SDL reports a restore as shown and restored, in either order.
      if (m_a11y_bridge && event.window.event != SDL_WINDOWEVENT_SHOWN)
        m_a11y_bridge->set_window_iconified(m_handle.as_u64(), false);
      if (!set_visibility(WindowVisibility::Visible))
        return;
      request_whole_frame(false);
      return;
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
      if (m_a11y_bridge && event.window.event == SDL_WINDOWEVENT_MINIMIZED)
        m_a11y_bridge->set_window_iconified(m_handle.as_u64(), true);
      set_visibility(WindowVisibility::Hidden);
      return;
    case SDL_WINDOWEVENT_EXPOSED:
      request_whole_frame(false);
      return;
    case SDL_WINDOWEVENT_MOVED:
      if (!is_maximized() && !is_fullscreen())
        m_restore_bounds.origin = from_sdl(event.window.data1, event.window.data2);
      refresh_refresh_rate();
      if (m_a11y_bridge)
        m_a11y_bridge->move_window(m_handle.as_u64(), a11y_placement());
      with_callback(m_callbacks.moved, [](auto& callback) { callback(); });
      return;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      refresh_refresh_rate();
      with_callback(m_callbacks.moved, [](auto& callback) { callback(); });
      return;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      if (!is_maximized() && !is_fullscreen())
        m_restore_bounds.size = content_size();
      request_whole_frame(true);
      auto size = content_size();
      auto scale = scale_factor();
      with_callback(m_callbacks.resize, [&](auto& callback) { callback(size, scale); });
      return;
    }
    case SDL_WINDOWEVENT_ENTER:
      m_hovered = true;
      with_callback(m_callbacks.hover_status_change, [](auto& callback) { callback(true); });
      return;
    case SDL_WINDOWEVENT_LEAVE: {
      auto input = translate_input(event, m_input_state);
      if (input && !send_input(std::move(*input)))
        return;
      m_hovered = false;
      with_callback(m_callbacks.hover_status_change, [](auto& callback) { callback(false); });
      return;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      m_state->active_window = m_handle;
      // Keys held while another window had the keyboard.
      m_input_state.modifiers = modifiers_from_sdl(static_cast<std::uint16_t>(SDL_GetModState()));
      if (m_a11y_bridge)
        m_a11y_bridge->set_window_active(m_handle.as_u64(), true);
      with_callback(m_callbacks.active_status_change, [](auto& callback) { callback(true); });
      return;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (m_state->active_window == m_handle)
        m_state->active_window.reset();
      if (m_a11y_bridge)
        m_a11y_bridge->set_window_active(m_handle.as_u64(), false);
      with_callback(m_callbacks.active_status_change, [](auto& callback) { callback(false); });
      return;
    case SDL_WINDOWEVENT_CLOSE: {
      // Reported once; the application drops the window in its callback.
      // A request that the application refuses keeps the window, and the
      // next request asks again.
      if (m_closed)
        return;
      bool dropped = false;
      if (!ask_should_close(dropped))
        return;
      m_closed = true;
      with_callback(m_callbacks.close, [](auto& callback) { callback(); });
      return;
    }
    default:
      return;
  }
}

void SdlWindow::handle_key_down(const SDL_Event& event, std::optional<std::string_view> typed_text) {
  m_input_state.modifiers = modifiers_from_sdl(static_cast<std::uint16_t>(event.key.keysym.mod));
  auto input = translate_input(event, m_input_state, typed_text);
  if (!input) {
    // A key without a name that still typed something (a layout's odd key).
    if (typed_text)
      insert_text(*typed_text);
    return;
  }
  const auto* key_down = input->get_if<KeyDownEvent>();
  std::optional<std::string> text;
  if (key_down != nullptr && key_down->keystroke.key_char) {
    const auto& modifiers = key_down->keystroke.modifiers;
    if (!modifiers.control && !modifiers.alt && !modifiers.platform && !modifiers.function)
      text = key_down->keystroke.key_char;
  }
  DispatchEventResult result;
  if (!send_input(std::move(*input), &result))
    return;
  if (result.propagate && text)
    insert_text(*text);
}

void SdlWindow::handle_composition(std::string_view text, std::int32_t start, std::int32_t length) {
  if (!m_input_handler)
    return;
  if (!with_callback(m_input_handler, [&](auto& handler) {
        if (text.empty()) {
          // The composition ended; what it commits, if anything, follows as text.
          if (handler->marked_text_range())
            handler->replace_text_in_range(std::nullopt, "");
        } else {
          auto span = utf16_span(text, start, length);
          handler->replace_and_mark_text_in_range(std::nullopt, text, Utf16Range{span.start, span.end});
        }
      }))
    return;
  place_candidate_window();
}

void SdlWindow::handle_drop(const SDL_Event& event) {
  switch (event.type) {
    case SDL_DROPBEGIN:
      m_drop_paths.clear();
      return;
    case SDL_DROPFILE:
      if (event.drop.file != nullptr)
        m_drop_paths.emplace_back(event.drop.file);
      return;
    case SDL_DROPCOMPLETE: {
      // SDL reports a drop only when it happens, so the drag enters and
      // drops at once, where the pointer is.
      int global_x = 0;
      int global_y = 0;
      int window_x = 0;
      int window_y = 0;
      SDL_GetGlobalMouseState(&global_x, &global_y);
      SDL_GetWindowPosition(m_window.get(), &window_x, &window_y);
      auto position = sdl_point(global_x - window_x, global_y - window_y);
      ExternalPaths paths{std::exchange(m_drop_paths, {})};
      if (paths.paths.empty())
        return;
      if (!send_input(FileDropEvent{FileDropEvent::Entered{position, std::move(paths)}}))
        return;
      send_input(FileDropEvent{FileDropEvent::Submit{position}});
      return;
    }
    default:
      return;
  }
}

bool SdlWindow::send_input(PlatformInput input, DispatchEventResult* result) {
  if (m_x11_scale != 1)
    input.scale_coordinates(1 / m_x11_scale);
  return with_callback(m_callbacks.input, [&](auto& callback) {
    auto answer = callback(std::move(input));
    if (result != nullptr)
      *result = answer;
  });
}

bool SdlWindow::set_visibility(WindowVisibility visibility) {
  if (std::exchange(m_visibility, visibility) == visibility)
    return true;
  return with_callback(m_callbacks.visibility_change, [&](auto& callback) { callback(visibility); });
}

bool SdlWindow::insert_text(std::string_view text) {
  if (text.empty())
    return true;
  if (!m_input_handler)
    return true;
  if (!with_callback(m_input_handler, [&](auto& handler) { handler->replace_text_in_range(std::nullopt, text); }))
    return false;
  return place_candidate_window();
}

bool SdlWindow::place_candidate_window() {
  if (!m_input_handler)
    return true;
  std::optional<Bounds<Pixels>> bounds;
  if (!with_callback(m_input_handler, [&](auto& handler) { bounds = handler->ime_candidate_bounds(); }))
    return false;
  if (bounds) {
    SDL_Rect rect{to_sdl(bounds->origin.x), to_sdl(bounds->origin.y), to_sdl(bounds->size.width),
                  to_sdl(bounds->size.height)};
    SDL_SetTextInputRect(&rect);
  }
  return true;
}

bool SdlWindow::deliver_frame(Instant now) {
  m_thread.check();
  auto options = m_pacer.take_due(now);
  if (!options)
    return true;
  if (!with_callback(m_callbacks.request_frame, [&](auto& callback) { callback(*options); }))
    return false;
  return place_candidate_window();
}

int SdlWindow::hit_test(int x, int y) {
  // A hit test that SDL makes while the application is busy (a platform call
  // pumping SDL's queue) must not reach the application.
  if (m_state->callback_depth > 0)
    return SDL_HITTEST_NORMAL;
  if (m_resizable && !is_maximized() && !is_fullscreen()) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(m_window.get(), &width, &height);
    int border = to_sdl(Pixels(k_resize_border));
    bool left = x < border;
    bool right = x >= width - border;
    bool top = y < border;
    bool bottom = y >= height - border;
    if (top && left)
      return SDL_HITTEST_RESIZE_TOPLEFT;
    if (top && right)
      return SDL_HITTEST_RESIZE_TOPRIGHT;
    if (bottom && left)
      return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    if (bottom && right)
      return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    if (top)
      return SDL_HITTEST_RESIZE_TOP;
    if (bottom)
      return SDL_HITTEST_RESIZE_BOTTOM;
    if (left)
      return SDL_HITTEST_RESIZE_LEFT;
    if (right)
      return SDL_HITTEST_RESIZE_RIGHT;
  }
  m_input_state.mouse_position = sdl_point(x, y);
  std::optional<WindowControlArea> area;
  with_callback(m_callbacks.hit_test_window_control, [&](auto& callback) { area = callback(); });
  if (area == WindowControlArea::Drag)
    return SDL_HITTEST_DRAGGABLE;
  return SDL_HITTEST_NORMAL;
}

void SdlWindow::change_x11_scale(float scale) {
  m_thread.check();
  if (!m_state->x11 || scale == m_x11_scale)
    return;
  m_x11_scale = scale;
  request_whole_frame(true);
  auto size = content_size();
  auto factor = scale_factor();
  with_callback(m_callbacks.resize, [&](auto& callback) { callback(size, factor); });
}

void SdlWindow::change_button_layout() {
  m_thread.check();
  with_callback(m_button_layout_changed, [](auto& callback) { callback(); });
}

// ---------------------------------------------------------------------------
// Queries

std::shared_ptr<PlatformDisplay> SdlWindow::display() const {
  return SdlDisplay::query(SDL_GetWindowDisplayIndex(m_window.get()), m_x11_scale);
}

std::shared_ptr<PlatformAtlas> SdlWindow::sprite_atlas() { return m_atlas; }

Point<Pixels> SdlWindow::mouse_position() const { return m_input_state.mouse_position * (1 / m_x11_scale); }

Modifiers SdlWindow::modifiers() const { return modifiers_from_sdl(static_cast<std::uint16_t>(SDL_GetModState())); }

Capslock SdlWindow::capslock() const { return capslock_from_sdl(static_cast<std::uint16_t>(SDL_GetModState())); }

Bounds<Pixels> SdlWindow::bounds() const {
  int x = 0;
  int y = 0;
  SDL_GetWindowPosition(m_window.get(), &x, &y);
  return {from_sdl(x, y), content_size()};
}

Size<Pixels> SdlWindow::content_size() const {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(m_window.get(), &width, &height);
  return {Pixels(static_cast<float>(width) / m_x11_scale), Pixels(static_cast<float>(height) / m_x11_scale)};
}

float SdlWindow::scale_factor() const {
  // Where the compositor scales (Wayland), the drawable is larger than the
  // window; on X11 both are alike and the desktop's scale comes on top.
  int width = 0;
  int height = 0;
  int drawable_width = 0;
  int drawable_height = 0;
  SDL_GetWindowSize(m_window.get(), &width, &height);
  SDL_GL_GetDrawableSize(m_window.get(), &drawable_width, &drawable_height);
  if (width <= 0 || drawable_width <= 0)
    return m_x11_scale;
  return static_cast<float>(drawable_width) / static_cast<float>(width) * m_x11_scale;
}

bool SdlWindow::is_active() const { return (SDL_GetWindowFlags(m_window.get()) & SDL_WINDOW_INPUT_FOCUS) != 0; }

WindowVisibility SdlWindow::visibility() const { return m_visibility; }

bool SdlWindow::is_maximized() const { return (SDL_GetWindowFlags(m_window.get()) & SDL_WINDOW_MAXIMIZED) != 0; }

bool SdlWindow::is_fullscreen() const {
  return (SDL_GetWindowFlags(m_window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

WindowBounds SdlWindow::window_bounds() const {
  if (is_fullscreen())
    return WindowBounds::fullscreen(m_restore_bounds);
  if (is_maximized())
    return WindowBounds::maximized(m_restore_bounds);
  return WindowBounds::windowed(bounds());
}

// ---------------------------------------------------------------------------
// Operations (their effects come back as SDL events at a later loop top)

void SdlWindow::set_background_appearance(WindowBackgroundAppearance appearance) {
  m_background_appearance = appearance;
}

WindowBackgroundAppearance SdlWindow::background_appearance() const {
  if (!m_client_decorations || !m_translucent)
    return m_background_appearance;
  refresh_frame_answers();
  return m_x11_compositing ? WindowBackgroundAppearance::Transparent : m_background_appearance;
}

Decorations SdlWindow::window_decorations() const {
  if (!m_client_decorations)
    return Decorations::server();
  return Decorations::client(is_maximized() || is_fullscreen() ? Tiling::tiled() : Tiling{});
}

WindowControls SdlWindow::window_controls() const {
  if (!m_client_decorations)
    return WindowControls{};
  refresh_frame_answers();
  return m_x11_controls;
}

void SdlWindow::refresh_frame_answers() const {
  const Instant now = Instant::clock::now();
  if (m_frame_answers_at && now - *m_frame_answers_at < std::chrono::seconds(1))
    return;
  m_frame_answers_at = now;
  m_x11_controls = x11_window_controls(m_window.get());
  m_x11_compositing = x11_compositing(m_window.get());
}

void SdlWindow::request_decorations(WindowDecorations decorations) {
  // Only an X11 window hands its frame to the program; the translucent
  // visual is chosen at opening, so a later request has no shadow band.
  const bool client = decorations == WindowDecorations::Client && m_state->x11;
  if (client == m_client_decorations)
    return;
  m_client_decorations = client;
  m_client_inset.reset();
  m_frame_answers_at.reset();
  SDL_SetWindowBordered(m_window.get(), client ? SDL_FALSE : SDL_TRUE);
}

void SdlWindow::start_window_move() {
  if (m_client_decorations)
    x11_start_move_resize(m_window.get(), k_x11_moveresize_move, m_press_root);
}

void SdlWindow::start_window_resize(ResizeEdge edge) {
  if (m_client_decorations && m_resizable)
    x11_start_move_resize(m_window.get(), x11_moveresize_direction(edge), m_press_root);
}

void SdlWindow::show_window_menu(Point<Pixels> position) {
  if (m_client_decorations)
    x11_show_window_menu(m_window.get(), to_sdl(position.x), to_sdl(position.y));
}

void SdlWindow::set_client_inset(Pixels inset) {
  if (!m_client_decorations || m_client_inset == inset)
    return;
  m_client_inset = inset;
  x11_set_frame_extents(m_window.get(), to_sdl(inset));
}

void SdlWindow::zoom() {
  if (is_maximized())
    SDL_RestoreWindow(m_window.get());
  else
    SDL_MaximizeWindow(m_window.get());
}

void SdlWindow::toggle_fullscreen() {
  if (!is_fullscreen())
    m_restore_bounds = bounds();
  if (SDL_SetWindowFullscreen(m_window.get(), is_fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
    log_warn(k_log_target, "cannot change full screen: {}", SDL_GetError());
}

void SdlWindow::minimize() { SDL_MinimizeWindow(m_window.get()); }

void SdlWindow::activate() { SDL_RaiseWindow(m_window.get()); }

void SdlWindow::resize(Size<Pixels> size) {
  SDL_SetWindowSize(m_window.get(), std::max(1, to_sdl(size.width)), std::max(1, to_sdl(size.height)));
}

void SdlWindow::a11y_init(std::move_only_function<std::shared_ptr<const A11yTreeUpdate>()> activation,
                          std::move_only_function<void(std::shared_ptr<const A11yActionRequest>)> action,
                          std::move_only_function<void()> deactivation) {
  m_thread.check();
  if (!m_state->a11y_bridge)
    m_state->a11y_bridge = atspi::Bridge::shared(program_invocation_short_name);
  m_a11y_bridge = m_state->a11y_bridge;
  m_a11y_bridge->add_window(
      m_handle.as_u64(),
      atspi::WindowCallbacks{std::move(activation), std::move(action), std::move(deactivation)}, a11y_placement());
  m_a11y_bridge->set_window_active(m_handle.as_u64(), is_active());
  m_a11y_bridge->set_window_iconified(m_handle.as_u64(),
                                      (SDL_GetWindowFlags(m_window.get()) & SDL_WINDOW_MINIMIZED) != 0);
}

void SdlWindow::a11y_tree_update(std::shared_ptr<const A11yTreeUpdate> update) {
  if (m_a11y_bridge)
    m_a11y_bridge->update_window(m_handle.as_u64(), std::move(update), a11y_placement());
}

atspi::WindowPlacement SdlWindow::a11y_placement() const {
  // SDL's coordinates are the X server's pixels on X11 and logical ones on
  // Wayland; the tree's bounds are device pixels.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  SDL_GetWindowPosition(m_window.get(), &x, &y);
  SDL_GetWindowSize(m_window.get(), &width, &height);
  const double device = static_cast<double>(scale_factor()) / static_cast<double>(m_x11_scale);
  return {x * device, y * device, width * device, height * device};
}

void SdlWindow::set_title(std::string_view title) {
  m_title = std::string(title);
  SDL_SetWindowTitle(m_window.get(), m_title.c_str());
}

void SdlWindow::set_app_id(std::string_view app_id) {
  // SDL takes the id from its environment when it creates a window, so the
  // variables serve the windows opened after this; an open X11 window gets
  // its WM_CLASS at once. (SDL offers no way to change an open Wayland
  // window's app id.)
  set_sdl_variable("SDL_VIDEO_X11_WMCLASS", app_id);
  set_sdl_variable("SDL_VIDEO_WAYLAND_WMCLASS", app_id);
  if (m_window && m_state->x11)
    set_x11_window_class(m_window.get(), app_id);
}

base::Result<void> SdlWindow::map_window() {
  SDL_ShowWindow(m_window.get());
  return {};
}

std::optional<OneshotReceiver<std::size_t>> SdlWindow::prompt(PromptLevel, std::string_view,
                                                              std::optional<std::string_view>,
                                                              std::span<const PromptButton>) {
  // The window draws its own prompts.
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Frames and text input

void SdlWindow::draw(const Scene& scene) {
  m_thread.check();
  if ((m_context_lost || !make_current()) && !recover_context())
    return;
  int width = 0;
  int height = 0;
  SDL_GL_GetDrawableSize(m_window.get(), &width, &height);
  gles::RenderTarget target;
  target.framebuffer = 0;
  target.size = {DevicePixels(width), DevicePixels(height)};
  // The whole drawable, so a root view smaller than the window, or a frame
  // drawn for a size the window has just left, has the background around it.
  if (background_appearance() == WindowBackgroundAppearance::Opaque) {
    const Rgba& background = m_state->background;
    target.clear_color = Rgba{background.r, background.g, background.b, 1};
  } else {
    target.clear_color = Rgba{0, 0, 0, 0};
  }
  // The window's own framebuffer holds the picture on the window; a fresh
  // one holds nothing yet.
  bool fresh = false;
  if (m_area_present) {
    if (base::Result<GLuint> framebuffer = m_area_present->framebuffer(m_renderer->gl(), target.size, fresh)) {
      target.framebuffer = *framebuffer;
    } else {
      log_error(k_log_target, "{}: the window swaps whole frames instead", framebuffer.error().message);
      m_area_present.reset();
      m_back_buffer = BackBuffer(BackBufferKeeping::None);
      fresh = true;
    }
  }
  const std::span<const Bounds<DevicePixels>> changed = m_changes.compare(scene, target.size);
  const bool whole = std::exchange(m_whole_frame_due, false) || fresh;
  // On Wayland a present is also how the window answers the compositor
  // (a configure is acknowledged by the next commit), so every frame the
  // window hands over is presented there.
  if (changed.empty() && !whole && !m_every_frame_whole && m_state->x11) {
    ++m_draw_record.unchanged;
    return;
  }
  target.areas = m_back_buffer.areas_to_draw(changed, whole, target.size, m_back_buffer.query_age());
  if (auto drawn = m_renderer->draw(scene, target); !drawn) {
    log_error(k_log_target, "drawing a frame failed: {}", drawn.error().message);
    m_changes.forget();
    m_back_buffer.forget();
    m_whole_frame_due = true;
    // The scene's sprites name tiles that are gone: the next frame paints
    // every view again (the context's loss is mended at the next draw).
    if (m_renderer->take_atlas_reset() || m_renderer->context_lost()) {
      m_context_lost = m_context_lost || m_renderer->context_lost();
      request_whole_frame(true);
    }
    return;
  }
  // The changed areas go to the window by themselves where the driver
  // could only send the whole frame; the window's framebuffer keeps the
  // picture.
  if (m_area_present)
    m_area_present->present(m_renderer->gl(), target.areas, target.size);
  else
    SDL_GL_SwapWindow(m_window.get());
  m_back_buffer.presented();
  // A driver's back buffer may take a window's new size only at a swap
  // (Mesa's software driver asks the X server for it at the first draw or
  // context switch after one, and its buffer of the new size holds
  // nothing): a frame drawn for a new size may have gone into the buffer of
  // the old one, so the next frame is drawn and presented whole too, even
  // if it looks the same.
  if (!m_area_present && std::exchange(m_presented_size, target.size) != target.size)
    request_whole_frame(false);
  ++m_draw_record.presented;
  m_draw_record.pixels_drawn = m_renderer->last_frame().pixels_drawn;
  m_renderer->release_compiler();
}

void SdlWindow::request_whole_frame(bool must_render) {
  m_whole_frame_due = true;
  m_pacer.request({.must_present = true, .must_render = must_render});
}

void SdlWindow::set_input_handler(std::unique_ptr<PlatformInputHandler> handler) {
  m_input_handler = std::move(handler);
}

void SdlWindow::refresh_refresh_rate() {
  if (auto display = SdlDisplay::query(SDL_GetWindowDisplayIndex(m_window.get())))
    m_pacer.set_refresh_period(period_of(display->refresh_rate()));
}

bool SdlWindow::make_current() const { return SDL_GL_MakeCurrent(m_window.get(), m_context.get()) == 0; }

bool SdlWindow::recover_context() {
  if (!std::exchange(m_context_lost, true))
    log_error(k_log_target, "cannot draw: the window's context is lost: {}; making a new one", SDL_GetError());
  // The old renderer's objects went with its context: with none current,
  // the deletions its members make on the way out touch nothing.
  SDL_GL_MakeCurrent(nullptr, nullptr);
  // The kept picture's framebuffer was one of them: a new one is made in the
  // new context, and drawn whole.
  const bool put_areas = m_area_present != nullptr;
  m_area_present.reset();
  m_renderer.reset();
  m_context.reset();
  m_context = SdlGlContext(SDL_GL_CreateContext(m_window.get()));
  if (!m_context || !make_current()) {
    log_debug(k_log_target, "no new GL context yet: {}", SDL_GetError());
    m_context.reset();
    return false;
  }
  if (SDL_GL_SetSwapInterval(1) != 0)
    log_debug(k_log_target, "no swap interval: {}", SDL_GetError());
  auto renderer = gles::Renderer::create(&SDL_GL_GetProcAddress, m_atlas);
  if (!renderer) {
    log_debug(k_log_target, "no renderer in the new GL context: {}", renderer.error().message);
    SDL_GL_MakeCurrent(nullptr, nullptr);
    m_context.reset();
    return false;
  }
  m_renderer = std::move(*renderer);
  if (put_areas)
    m_area_present = X11AreaPresent::make(m_window.get());
  if (put_areas && !m_area_present)
    m_back_buffer = BackBuffer::probe(&SDL_GL_GetProcAddress);
  m_context_lost = false;
  log_info(k_log_target, "the window draws in a new GL context");
  // Nothing of the old context's pictures remains: the next frame is drawn
  // whole, every view painted again into the cleared atlas.
  m_changes.forget();
  m_back_buffer.forget();
  request_whole_frame(true);
  return true;
}

int SdlWindow::to_sdl(Pixels value) const { return pixels_to_int(value * m_x11_scale); }

Point<Pixels> SdlWindow::from_sdl(int x, int y) const { return sdl_point(x, y) * (1 / m_x11_scale); }

}  // namespace fendrel::sdl
