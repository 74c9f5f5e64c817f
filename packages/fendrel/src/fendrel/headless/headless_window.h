// A window of the headless platform: no window system, a size and scale of
// its own, and either a GPU canvas whose pixels can be read back or no
// drawing at all.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "fendrel/color/hsla.h"
#include "fendrel/headless/gpu_canvas.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/platform/platform.h"
#include "fendrel/platform/window_callbacks.h"
#include "fendrel/scene/scene.h"
#include "fendrel/util/main_thread_checker.h"

namespace fendrel::headless {

struct HeadlessShellState;

// How a headless window draws.
enum class Rendering {
  // The GLES renderer on a surfaceless EGL context, into a framebuffer of the
  // window's size times its scale factor; `read_pixels` reads it back.
  Gpu,
  // Nothing is drawn: the window keeps the last scene and hands out tile
  // identities from a `HeadlessAtlas`.
  None,
};

// What a headless window is made with. Plain value.
struct HeadlessWindowOptions {
  Rendering rendering = Rendering::None;
  float scale_factor = 1;
  // What every frame starts from (straight alpha).
  Rgba clear_color = {0, 0, 0, 0};
  // GPU rendering only: a frame is kept and rasterised only once its pixels
  // (or its draw error) are asked for, so a run that reads one picture at its
  // end does not pay the software rasteriser for every frame before it.
  bool rasterise_when_read = false;
};

// Platform calls that would cause events (a resize, an activation) queue
// them; the platform's loop delivers them from its top through
// `deliver_pending`, as scheduled frames are. Tests that drive a window by
// hand call `deliver_pending` themselves. A callback runs taken out of its
// slot, so it may replace itself or drop the window.
//
// Both renderings keep one sprite atlas for the window's life, so glyphs and
// images are rasterised once rather than on every request.
//
// Threading: main-thread-only.
class HeadlessWindow final : public PlatformWindowWithCallbacks {
 public:
  // Fails when `Rendering::Gpu` is asked for and no GPU context comes up, or
  // the size is empty.
  static base::Result<std::unique_ptr<HeadlessWindow>> create(WindowId id, WindowParams params,
                                                              HeadlessWindowOptions options,
                                                              std::shared_ptr<PlatformDisplay> display,
                                                              std::weak_ptr<HeadlessShellState> shell = {});
  ~HeadlessWindow() override;

  // Headless --------------------------------------------------------------

  WindowId id() const { return m_id; }
  Rendering rendering() const { return m_options.rendering; }
  // The frame's size in device pixels: the content size times the scale, rounded.
  Size<DevicePixels> device_size() const;
  // The last drawn frame, read back (GPU rendering only).
  base::Result<Pixmap> read_pixels();
  // The error of the last draw, if it failed.
  const std::optional<std::string>& last_draw_error();
  std::size_t draw_count() const { return m_draw_count; }
  // The scene of the last draw (no rendering, or rasterised when read;
  // empty before the first).
  const Scene& last_scene() const { return m_last_scene; }
  // The GPU canvas (GPU rendering only), for benchmarks and state tests.
  GpuCanvas* canvas() { return m_canvas.get(); }
  // Delivers what platform calls queued (resize, activation) and a scheduled
  // frame; returns whether anything was delivered.
  bool deliver_pending();
  // The platform asked the window to close: calls the close callback.
  void close();

  // Input, handed over as the SDL shell hands over what it translated: the
  // event goes to the input callback, and its position and modifiers become
  // the window's answers to `mouse_position` and `modifiers`; a key press that
  // types text without control, alt, super or fn, and that no listener
  // stopped, then inserts that text into the focused input handler. False
  // when the window was dropped during the call (then `this` must not be
  // touched); `result`, when given, receives the callback's answer.
  bool deliver_input(PlatformInput input, DispatchEventResult* result = nullptr);
  // Inserts committed text into the focused input handler, if there is one;
  // false when the window was dropped during the call.
  bool insert_text(std::string_view text);

  // An assistive technology that connects to the window's accessibility
  // bridge: activates it and answers the initial tree (none when the window
  // never set up accessibility). Every tree update sent afterwards is kept;
  // `disconnect_a11y` deactivates the bridge again.
  std::shared_ptr<const A11yTreeUpdate> connect_a11y();
  void disconnect_a11y();
  // The last tree update the window sent while connected; null before one.
  const std::shared_ptr<const A11yTreeUpdate>& last_a11y_update() const { return m_last_a11y_update; }

  // PlatformWindow ----------------------------------------------------------

  std::shared_ptr<PlatformDisplay> display() const override { return m_display; }
  std::shared_ptr<PlatformAtlas> sprite_atlas() override { return m_atlas; }
  Point<Pixels> mouse_position() const override { return m_mouse_position; }
  Modifiers modifiers() const override { return m_modifiers; }
  Capslock capslock() const override { return {}; }
  Bounds<Pixels> bounds() const override { return m_bounds; }
  Size<Pixels> content_size() const override { return m_bounds.size; }
  float scale_factor() const override { return m_options.scale_factor; }
  WindowAppearance appearance() const override { return WindowAppearance::Light; }
  bool is_active() const override { return m_active; }
  WindowVisibility visibility() const override { return WindowVisibility::Visible; }
  bool is_hovered() const override { return false; }
  bool is_maximized() const override { return m_maximized; }
  bool is_fullscreen() const override { return m_fullscreen; }
  WindowBounds window_bounds() const override;
  std::string get_title() const override { return m_title; }
  // A window drawing its own frame keeps room for the frame's shadow: the
  // picture has the clear colour under it, as a compositor would show the
  // desktop.
  WindowBackgroundAppearance background_appearance() const override {
    return m_client_decorations ? WindowBackgroundAppearance::Transparent : m_background_appearance;
  }
  // As asked; a maximised or full-screen window is tiled on every edge.
  Decorations window_decorations() const override {
    if (!m_client_decorations)
      return Decorations::server();
    return Decorations::client(m_maximized || m_fullscreen ? Tiling::tiled() : Tiling{});
  }
  void request_decorations(WindowDecorations decorations) override {
    m_client_decorations = decorations == WindowDecorations::Client;
  }
  // Glyphs are drawn as coverage masks only.
  bool is_subpixel_rendering_supported() const override { return false; }

  void set_background_appearance(WindowBackgroundAppearance appearance) override {
    m_background_appearance = appearance;
  }
  void zoom() override { m_maximized = !m_maximized; }
  void toggle_fullscreen() override { m_fullscreen = !m_fullscreen; }
  void minimize() override {}
  void activate() override;
  void resize(Size<Pixels> size) override;
  void set_title(std::string_view title) override { m_title = std::string(title); }
  std::optional<OneshotReceiver<std::size_t>> prompt(PromptLevel level, std::string_view message,
                                                    std::optional<std::string_view> detail,
                                                    std::span<const PromptButton> answers) override;

  void schedule_frame() override;
  void draw(const Scene& scene) override;

  void set_input_handler(std::unique_ptr<PlatformInputHandler> handler) override {
    m_input_handler = std::move(handler);
  }
  std::unique_ptr<PlatformInputHandler> take_input_handler() override { return std::move(m_input_handler); }

  void a11y_init(std::move_only_function<std::shared_ptr<const A11yTreeUpdate>()> activation,
                 std::move_only_function<void(std::shared_ptr<const A11yActionRequest>)> action,
                 std::move_only_function<void()> deactivation) override;
  void a11y_tree_update(std::shared_ptr<const A11yTreeUpdate> update) override;

 private:
  HeadlessWindow(WindowId id, WindowParams params, HeadlessWindowOptions options,
                 std::shared_ptr<PlatformDisplay> display, std::weak_ptr<HeadlessShellState> shell);
  void rasterise(const Scene& scene);
  // Rasterises the kept frame if it has not been yet.
  void rasterise_kept_frame();

  [[no_unique_address]] MainThreadChecker m_thread_checker;
  WindowId m_id;
  HeadlessWindowOptions m_options;
  std::shared_ptr<PlatformDisplay> m_display;
  std::weak_ptr<HeadlessShellState> m_shell;
  std::unique_ptr<GpuCanvas> m_canvas;
  std::shared_ptr<PlatformAtlas> m_atlas;
  Scene m_last_scene;
  // The kept frame waits to be rasterised (rasterise_when_read).
  bool m_unrasterised = false;

  Bounds<Pixels> m_bounds;
  std::string m_title;
  WindowBackgroundAppearance m_background_appearance = WindowBackgroundAppearance::Opaque;
  bool m_active = false;
  bool m_maximized = false;
  bool m_client_decorations = false;
  bool m_fullscreen = false;

  bool m_frame_scheduled = false;
  bool m_resize_pending = false;
  std::optional<bool> m_active_change_pending;
  std::size_t m_draw_count = 0;
  std::optional<std::string> m_last_draw_error;
  std::unique_ptr<PlatformInputHandler> m_input_handler;

  Point<Pixels> m_mouse_position{};
  Modifiers m_modifiers;

  std::move_only_function<std::shared_ptr<const A11yTreeUpdate>()> m_a11y_activation;
  std::move_only_function<void(std::shared_ptr<const A11yActionRequest>)> m_a11y_action;
  std::move_only_function<void()> m_a11y_deactivation;
  bool m_a11y_connected = false;
  std::shared_ptr<const A11yTreeUpdate> m_last_a11y_update;
};

}  // namespace fendrel::headless
