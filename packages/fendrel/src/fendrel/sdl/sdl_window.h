// A native window of the SDL shell: an SDL window with its own GLES 3 context
// and renderer, its input translated into platform-neutral events.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fendrel/atspi/atspi_bridge.h"
#include "fendrel/platform/platform.h"
#include "fendrel/platform/window_callbacks.h"
#include "fendrel/scene/scene_changes.h"
#include "fendrel/sdl/back_buffer.h"
#include "fendrel/sdl/frame_pacer.h"
#include "fendrel/sdl/input_translation.h"
#include "fendrel/sdl/sdl_handles.h"
#include "fendrel/util/main_thread_checker.h"

union SDL_Event;

namespace fendrel::gles {
class Renderer;
class SpriteAtlas;
}

namespace fendrel::sdl {

class X11AreaPresent;

// The target of the shell's log records.
inline constexpr std::string_view k_log_target = "fendrel::sdl";

struct ShellState;

// Opened by `SdlPlatform::open_window`; owned by the application, which drops
// it after the close callback. Every callback runs from the top of the
// platform's loop: the platform hands the window its SDL events there, and
// the window's own operations (resize, activate, full screen) only ask SDL,
// whose answers come back as events on a later turn of the loop. A callback
// is moved out of its slot while it runs, so the application may drop the
// window from inside it.
//
// `schedule_frame` yields one `on_request_frame` at the next refresh (see
// `FramePacer`); resizes and exposures ask for a frame themselves. Typed text
// and input-method compositions reach the input handler: a key press that
// types text, holds none of Control, Alt, Super and Fn and that the input
// callback let propagate is inserted after the callback returns.
//
// On X11 every size and position the window reports or takes is in logical
// pixels, the X server's pixels over the desktop's scale (see
// `ShellState::x11_scale`), and input reaches the callbacks scaled alike.
// The window opens hidden and shows once the X server paints it in the
// shell's background colour, so it never shows black before its first
// frame; each frame is drawn over that colour too.
//
// Threading: main-thread-only; it must be dropped before its platform.
class SdlWindow final : public PlatformWindowWithCallbacks {
 public:
  static base::Result<std::unique_ptr<SdlWindow>> open(std::shared_ptr<ShellState> state, WindowId handle,
                                                       const WindowParams& params);
  ~SdlWindow() override;

  WindowId handle() const { return m_handle; }
  std::uint32_t sdl_window_id() const { return m_sdl_id; }
  // The SDL window, for code that needs the native window (tests, drag and
  // drop helpers). Owned by this window.
  SDL_Window* sdl_window() const { return m_window.get(); }

  // Loop top ---------------------------------------------------------------
  // Called by the platform only, never while a callback runs.

  // One event of this window. `typed_text` is the text of the key press
  // behind a key-down event.
  void handle_event(const SDL_Event& event, std::optional<std::string_view> typed_text);
  // When a requested frame is due; none when none is requested.
  std::optional<Instant> frame_due_at() const { return m_pacer.due_at(); }
  // Calls `on_request_frame` when a frame is due at `now`; false when the
  // window was dropped meanwhile.
  bool deliver_frame(Instant now);
  // SDL's hit test for client-side decorations: an SDL_HitTestResult value.
  int hit_test(int x, int y);
  // The desktop's scale changed (X11 only): the window keeps its size in the
  // X server's pixels, so its logical size changes with it; it asks for a
  // frame and reports both through the resize callback.
  void change_x11_scale(float scale);
  // The desktop's title-bar button layout changed: runs the button-layout
  // callback, which reads the new one from the platform.
  void change_button_layout();

  // The button-layout callback is the shell's own (not in `m_callbacks`).
  void on_button_layout_changed(std::move_only_function<void()> callback) override {
    m_button_layout_changed = std::move(callback);
  }

  // Queries ----------------------------------------------------------------

  std::shared_ptr<PlatformDisplay> display() const override;
  std::shared_ptr<PlatformAtlas> sprite_atlas() override;
  Point<Pixels> mouse_position() const override;
  Modifiers modifiers() const override;
  Capslock capslock() const override;
  Bounds<Pixels> bounds() const override;
  Size<Pixels> content_size() const override;
  float scale_factor() const override;
  WindowAppearance appearance() const override { return WindowAppearance::Light; }
  bool is_active() const override;
  WindowVisibility visibility() const override;
  bool is_hovered() const override { return m_hovered; }
  bool is_maximized() const override;
  bool is_fullscreen() const override;
  WindowBounds window_bounds() const override;
  std::string get_title() const override { return m_title; }
  // Transparent while the window draws its own frame on a translucent
  // visual under a compositing manager, which the window border reads as
  // room for its shadow band.
  WindowBackgroundAppearance background_appearance() const override;
  // Client-side after an X11 window asked for them (all edges tiled while
  // maximised or full screen); the manager's on Wayland, where SDL keeps the
  // press serial a move would need.
  Decorations window_decorations() const override;
  WindowControls window_controls() const override;
  void request_decorations(WindowDecorations decorations) override;
  void show_window_menu(Point<Pixels> position) override;
  void start_window_move() override;
  void start_window_resize(ResizeEdge edge) override;
  void set_client_inset(Pixels inset) override;
  bool is_subpixel_rendering_supported() const override { return false; }

  // Operations -------------------------------------------------------------

  void set_background_appearance(WindowBackgroundAppearance appearance) override;
  void zoom() override;
  void toggle_fullscreen() override;
  void minimize() override;
  void activate() override;
  void resize(Size<Pixels> size) override;
  void set_title(std::string_view title) override;
  void set_app_id(std::string_view app_id) override;
  base::Result<void> map_window() override;
  std::optional<OneshotReceiver<std::size_t>> prompt(PromptLevel level, std::string_view message,
                                                    std::optional<std::string_view> detail,
                                                    std::span<const PromptButton> answers) override;

  // Frames -----------------------------------------------------------------

  void schedule_frame() override { m_pacer.request(); }
  // Draws and presents the frame: only the areas in which the scene differs
  // from the last one presented, where the picture on screen is kept (see
  // `choose_redraw`), else the whole frame. On X11 a scene that looks the
  // same as the one on screen is neither drawn nor presented, unless the X
  // server lost the window's pixels (an exposure) or their size changed.
  // A failed draw is logged; the window keeps its last frame, and the next
  // one is drawn whole.
  void draw(const Scene& scene) override;
  // How the last `draw` went, for tests and measurements.
  struct DrawRecord {
    // Frames drawn and presented, and frames skipped for showing the same picture.
    std::uint64_t presented = 0;
    std::uint64_t unchanged = 0;
    // Device pixels the last presented frame drew.
    std::int64_t pixels_drawn = 0;
  };
  const DrawRecord& draw_record() const { return m_draw_record; }
  BackBufferKeeping back_buffer_keeping() const { return m_back_buffer.keeping(); }

  // Accessibility ----------------------------------------------------------

  // The window joins the shell's accessibility bridge (started by the first
  // window), which activates it while an assistive technology listens.
  void a11y_init(std::move_only_function<std::shared_ptr<const A11yTreeUpdate>()> activation,
                 std::move_only_function<void(std::shared_ptr<const A11yActionRequest>)> action,
                 std::move_only_function<void()> deactivation) override;
  void a11y_tree_update(std::shared_ptr<const A11yTreeUpdate> update) override;

  // Text input -------------------------------------------------------------

  void set_input_handler(std::unique_ptr<PlatformInputHandler> handler) override;
  std::unique_ptr<PlatformInputHandler> take_input_handler() override { return std::move(m_input_handler); }

 private:
  SdlWindow(std::shared_ptr<ShellState> state, WindowId handle);

  // Runs `body` with the callback moved out of `slot` (see `run_callback`),
  // marked as running in the shell state; returns false when the window was
  // dropped meanwhile (then `this` must not be touched).
  template <class Callback, class Body>
  bool with_callback(Callback& slot, Body&& body);

  // Whether the accessibility bridge's key listeners consumed the key of
  // `event` (see `atspi::Bridge::key_event`); `native` is the X server's
  // report of it, if SDL handed one over.
  bool a11y_consumes_key(const SDL_Event& event, std::optional<std::string_view> typed_text,
                         std::optional<atspi::KeyEvent> native);
  void handle_window_event(const SDL_Event& event);
  void handle_key_down(const SDL_Event& event, std::optional<std::string_view> typed_text);
  void handle_composition(std::string_view text, std::int32_t start, std::int32_t length);
  void handle_drop(const SDL_Event& event);
  // Sends one input; false when the window was dropped meanwhile.
  bool send_input(PlatformInput input, DispatchEventResult* result = nullptr);
  bool set_visibility(WindowVisibility visibility);
  // Inserts typed or committed text through the input handler, if any.
  bool insert_text(std::string_view text);
  // Tells SDL where the input method's candidate window goes.
  bool place_candidate_window();
  void refresh_refresh_rate();
  // How frames are drawn and presented, as FENDREL_REDRAW asks (none: the
  // default); the context must be current.
  void choose_redraw(const char* asked);
  // The X server lost the window's pixels, or their size changed: the next
  // frame is drawn and presented whole.
  void request_whole_frame(bool must_render);
  bool make_current() const;
  // Makes a new GL context and renderer for a window whose context was lost,
  // keeping its sprite atlas (cleared for the new context). False while no
  // context can be made; the next draw tries again.
  bool recover_context();
  // Between logical pixels and SDL's window coordinates.
  int to_sdl(Pixels value) const;
  Point<Pixels> from_sdl(int x, int y) const;
  void refresh_frame_answers() const;
  // Where the content lies on the screen, for the accessibility bridge.
  atspi::WindowPlacement a11y_placement() const;

  [[no_unique_address]] MainThreadChecker m_thread;
  std::shared_ptr<ShellState> m_state;
  WindowId m_handle;
  // Declared before the context and renderer so that it is destroyed after them.
  SdlWindowHandle m_window;
  std::uint32_t m_sdl_id = 0;
  SdlGlContext m_context;
  std::unique_ptr<gles::Renderer> m_renderer;
  // The renderer's atlas, which painting holds: it outlives a renderer that
  // goes with a lost context.
  std::shared_ptr<gles::SpriteAtlas> m_atlas;
  // The context was lost and no new one draws yet (said once per loss).
  bool m_context_lost = false;
  SceneChanges m_changes;
  // Keeps the picture and puts the changed areas alone on an X11 window, for
  // a software rasteriser; none where frames are swapped.
  std::unique_ptr<X11AreaPresent> m_area_present;
  BackBuffer m_back_buffer;
  bool m_whole_frame_due = true;
  // The size of the last frame swapped: the next one after a new size is
  // whole too.
  Size<DevicePixels> m_presented_size;
  // Every frame drawn and presented whole (see FENDREL_REDRAW).
  bool m_every_frame_whole = false;
  DrawRecord m_draw_record;

  // Logical pixels per SDL coordinate; see `ShellState::x11_scale`.
  float m_x11_scale = 1;
  FramePacer m_pacer;
  InputState m_input_state;
  bool m_hovered = false;
  bool m_closed = false;
  bool m_resizable = true;
  bool m_client_decorations = false;
  // The shadow band last told to the window manager: telling it is a round
  // trip, and the window border tells it every frame.
  std::optional<Pixels> m_client_inset;
  // Opened on a 32-bit visual with a translucent GL surface.
  bool m_translucent = false;
  // What the window manager answered, asked again at most once a second:
  // each answer is a round trip, and frames ask every time.
  mutable std::optional<Instant> m_frame_answers_at;
  mutable WindowControls m_x11_controls;
  mutable bool m_x11_compositing = false;
  // Where the last left press was, in the X server's root coordinates: a
  // move handed to the manager starts there.
  std::optional<std::pair<int, int>> m_press_root;
  WindowVisibility m_visibility = WindowVisibility::Hidden;
  WindowBackgroundAppearance m_background_appearance = WindowBackgroundAppearance::Opaque;
  Bounds<Pixels> m_restore_bounds;
  std::string m_title;
  std::vector<std::filesystem::path> m_drop_paths;
  std::unique_ptr<PlatformInputHandler> m_input_handler;
  std::move_only_function<void()> m_button_layout_changed;
  // Set once the window joined the bridge.
  std::shared_ptr<atspi::Bridge> m_a11y_bridge;
};

}  // namespace fendrel::sdl
