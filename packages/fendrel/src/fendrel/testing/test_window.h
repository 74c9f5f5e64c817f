// A platform window of the test platform: it records what the framework asks
// of it (open parameters, draws, frame requests, the input handler, text-input
// settings, accessibility updates) and lets a test play the platform's part:
// input, resizes, frame requests, activation, hover, visibility and closing.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/platform/platform.h"
#include "fendrel/platform/window_callbacks.h"
#include "fendrel/util/main_thread_checker.h"

namespace fendrel::testing {

struct TestPlatformState;

// Callbacks are kept as registered and called only from the `simulate_*`
// operations, never from inside another operation, as a real shell calls
// them only from the top of its loop. A callback may call back into the
// window (draw, schedule a frame) and may even register a new callback.
//
// Threading: main-thread-only (accessibility callbacks are stored only).
class TestWindow final : public PlatformWindowWithCallbacks {
 public:
  TestWindow(WindowId id, WindowParams params, std::weak_ptr<TestPlatformState> platform);
  ~TestWindow() override;

  // Recorded ---------------------------------------------------------------

  WindowId id() const { return m_id; }
  const WindowParams& params() const { return m_params; }
  std::size_t draw_count() const { return m_draw_count; }
  // The scene of the last draw; valid only while the caller keeps it.
  const Scene* last_drawn_scene() const { return m_last_scene; }
  std::size_t scheduled_frames() const { return m_scheduled_frames; }
  bool is_mapped() const { return m_mapped; }
  const std::string& title() const { return m_title; }
  const std::optional<std::string>& app_id() const { return m_app_id; }
  std::optional<WindowDecorations> requested_decorations() const { return m_requested_decorations; }
  // What `window_decorations` answers: server ones until a test sets others.
  void set_decorations(Decorations decorations) { m_decorations = decorations; }
  // What `window_controls` answers: every control until a test sets others.
  void set_window_controls(WindowControls controls) { m_window_controls = controls; }
  // Whether the window takes drags out to other programs, as a shell with
  // drag-and-drop does; none until a test says so.
  void set_accepts_external_drags(bool accepts) { m_accepts_external_drags = accepts; }
  // The paths of every drag the window was asked to carry out, accepted or not.
  const std::vector<ExternalPaths>& external_drags() const { return m_external_drags; }
  void set_maximized(bool maximized) { m_maximized = maximized; }
  void set_fullscreen(bool fullscreen) { m_fullscreen = fullscreen; }
  // The client-decoration calls, in the order they came.
  std::size_t window_moves() const { return m_window_moves; }
  const std::vector<ResizeEdge>& window_resizes() const { return m_window_resizes; }
  const std::vector<Point<Pixels>>& window_menus() const { return m_window_menus; }
  const std::vector<Pixels>& client_insets() const { return m_client_insets; }
  // What the framework asked of the window before mapping it, in order: the
  // native tab queries, the first reads of its state ("display"), the
  // decoration requests, the accessibility set-up and the five native tab
  // commands, each of these last saying whether the window's own callbacks
  // (its input and window-control hit test) were registered before it.
  const std::vector<std::string>& calls_before_mapping() const { return m_calls_before_mapping; }
  std::size_t minimize_count() const { return m_minimize_count; }
  PlatformInputHandler* input_handler() const { return m_input_handler.get(); }
  const std::vector<TextInputConfiguration>& text_input_configurations() const {
    return m_text_input_configurations;
  }
  const std::vector<bool>& text_input_states() const { return m_text_input_states; }
  bool a11y_initialized() const { return m_a11y_activation.has_value(); }
  const std::vector<std::shared_ptr<const A11yTreeUpdate>>& a11y_updates() const { return m_a11y_updates; }

  // Simulated platform events -----------------------------------------------

  // Delivers `input` to the input callback and answers its result (the
  // default result when none is registered). As the real shell does, a
  // propagated key-down that types text and holds none of control, alt,
  // super and fn is then sent to the input handler as typed text.
  DispatchEventResult simulate_input(PlatformInput input);
  // A new content size (and scale factor, when given): updates the window's
  // answers, then calls the resize callback.
  void simulate_resize(Size<Pixels> size, std::optional<float> scale_factor = std::nullopt);
  // Calls the frame callback once.
  void simulate_request_frame(RequestFrameOptions options = {});
  // Calls the frame callback once if a frame was scheduled since the last
  // one, as a shell does at the next refresh; returns whether it did.
  bool simulate_scheduled_frame();
  void simulate_active_status_change(bool active);
  void simulate_hover_status_change(bool hovered);
  void simulate_visibility_change(WindowVisibility visibility);
  void simulate_appearance_change(WindowAppearance appearance);
  void simulate_moved(Point<Pixels> origin);
  void simulate_button_layout_change();
  void simulate_visual_viewport_change();
  void simulate_insets_change(WindowInsets insets);
  // How often the frame waker the window hands out was called.
  std::size_t wakes() const { return *m_wakes; }
  void simulate_mouse_position(Point<Pixels> position) { m_mouse_position = position; }
  // One raw touch point, as a shell with touch input would deliver it.
  DispatchEventResult simulate_touch(TouchEvent touch) { return simulate_input(PlatformInput(std::move(touch))); }
  // The user asked to close the window: asks the should-close callback and,
  // when it agrees (or there is none), calls the close callback once.
  // Answers whether the window closed.
  bool simulate_close();
  // Asks the window-control hit test, if one is registered.
  std::optional<WindowControlArea> simulate_hit_test_window_control();
  // Calls the accessibility activation callback; none when not initialised.
  std::shared_ptr<const A11yTreeUpdate> simulate_a11y_activation();
  // Sends an action request, and calls the deactivation callback, as the
  // bridge would from its own thread; nothing when not initialised.
  void simulate_a11y_action(std::shared_ptr<const A11yActionRequest> request);
  void simulate_a11y_deactivation();

  // PlatformWindow ------------------------------------------------------------

  std::shared_ptr<PlatformDisplay> display() const override;
  std::shared_ptr<PlatformAtlas> sprite_atlas() override { return m_atlas; }
  Point<Pixels> mouse_position() const override { return m_mouse_position; }
  Modifiers modifiers() const override { return m_modifiers; }
  Capslock capslock() const override { return m_capslock; }
  Bounds<Pixels> bounds() const override { return m_bounds; }
  Size<Pixels> content_size() const override { return m_bounds.size; }
  float scale_factor() const override { return m_scale_factor; }
  WindowAppearance appearance() const override { return m_appearance; }
  bool is_active() const override;
  WindowVisibility visibility() const override { return m_visibility; }
  bool is_hovered() const override { return m_hovered; }
  bool is_maximized() const override { return m_maximized; }
  bool is_fullscreen() const override { return m_fullscreen; }
  WindowBounds window_bounds() const override;
  std::string get_title() const override { return m_title; }
  WindowBackgroundAppearance background_appearance() const override { return m_background_appearance; }
  bool is_subpixel_rendering_supported() const override { return false; }
  Decorations window_decorations() const override { return m_decorations; }
  WindowControls window_controls() const override { return m_window_controls; }

  bool tab_bar_visible() const override;
  std::optional<std::vector<WindowId>> tabbed_windows() const override;
  void request_decorations(WindowDecorations decorations) override {
    note_call("request_decorations");
    m_requested_decorations = decorations;
  }
  void set_background_appearance(WindowBackgroundAppearance appearance) override {
    note_call("set_background_appearance");
    m_background_appearance = appearance;
  }
  void on_move_tab_to_new_window(std::move_only_function<void()> callback) override;
  void on_merge_all_windows(std::move_only_function<void()> callback) override;
  void on_select_next_tab(std::move_only_function<void()> callback) override;
  void on_select_previous_tab(std::move_only_function<void()> callback) override;
  void on_toggle_tab_bar(std::move_only_function<void()> callback) override;
  // Toggles between maximised and normal size, as a window manager does.
  void zoom() override { m_maximized = !m_maximized; }
  void toggle_fullscreen() override { m_fullscreen = !m_fullscreen; }
  void minimize() override {
    ++m_minimize_count;
    m_visibility = WindowVisibility::Hidden;
  }
  bool can_start_external_drag() const override { return m_accepts_external_drags; }
  bool start_external_drag(ExternalPaths paths) override {
    m_external_drags.push_back(std::move(paths));
    return m_accepts_external_drags;
  }
  void start_window_move() override { ++m_window_moves; }
  void start_window_resize(ResizeEdge edge) override { m_window_resizes.push_back(edge); }
  void show_window_menu(Point<Pixels> position) override { m_window_menus.push_back(position); }
  void set_client_inset(Pixels inset) override { m_client_insets.push_back(inset); }
  void activate() override;
  // As a shell does, the callbacks these cause come later, from the top of
  // the loop (a task), never from inside the call.
  void resize(Size<Pixels> size) override;
  void set_title(std::string_view title) override { m_title = title; }
  void set_app_id(std::string_view app_id) override { m_app_id = std::string(app_id); }
  base::Result<void> map_window() override;
  std::optional<OneshotReceiver<std::size_t>> prompt(PromptLevel level, std::string_view message,
                                                    std::optional<std::string_view> detail,
                                                    std::span<const PromptButton> answers) override;

  void on_button_layout_changed(std::move_only_function<void()> callback) override {
    m_on_button_layout_changed = std::move(callback);
  }
  void on_visual_viewport_changed(std::move_only_function<void()> callback) override {
    m_on_visual_viewport_changed = std::move(callback);
  }
  void on_insets_changed(std::move_only_function<void(WindowInsets)> callback) override {
    m_on_insets_changed = std::move(callback);
  }
  // Unlike the Linux shells, a waker: it counts its calls.
  std::optional<FrameWaker> frame_waker() override {
    return FrameWaker([wakes = m_wakes] { ++*wakes; });
  }

  void schedule_frame() override { ++m_scheduled_frames; }
  void draw(const Scene& scene) override;

  void set_input_handler(std::unique_ptr<PlatformInputHandler> handler) override {
    m_input_handler = std::move(handler);
  }
  std::unique_ptr<PlatformInputHandler> take_input_handler() override { return std::move(m_input_handler); }
  void set_text_input_configuration(TextInputConfiguration configuration) override {
    m_text_input_configurations.push_back(configuration);
  }
  void text_input_state_changed(bool accepts_text_input) override {
    m_text_input_states.push_back(accepts_text_input);
  }

  void a11y_init(std::move_only_function<std::shared_ptr<const A11yTreeUpdate>()> activation,
                 std::move_only_function<void(std::shared_ptr<const A11yActionRequest>)> action,
                 std::move_only_function<void()> deactivation) override;
  void a11y_tree_update(std::shared_ptr<const A11yTreeUpdate> update) override {
    m_a11y_updates.push_back(std::move(update));
  }

 private:
  // Runs `step` on this window from a task, unless the window is gone.
  void deliver_later(std::move_only_function<void(TestWindow&)> step);

  [[no_unique_address]] MainThreadChecker m_thread_checker;
  WindowId m_id;
  WindowParams m_params;
  std::weak_ptr<TestPlatformState> m_platform;
  std::shared_ptr<PlatformAtlas> m_atlas;

  Bounds<Pixels> m_bounds;
  float m_scale_factor = 1;
  Point<Pixels> m_mouse_position;
  Modifiers m_modifiers;
  Capslock m_capslock;
  WindowAppearance m_appearance = WindowAppearance::Light;
  WindowVisibility m_visibility = WindowVisibility::Visible;
  WindowBackgroundAppearance m_background_appearance = WindowBackgroundAppearance::Opaque;
  bool m_hovered = false;
  bool m_maximized = false;
  bool m_fullscreen = false;
  bool m_accepts_external_drags = false;
  std::vector<ExternalPaths> m_external_drags;
  bool m_mapped = false;
  std::string m_title;
  std::optional<std::string> m_app_id;
  std::optional<WindowDecorations> m_requested_decorations;
  Decorations m_decorations;
  WindowControls m_window_controls;
  std::size_t m_window_moves = 0;
  std::vector<ResizeEdge> m_window_resizes;
  std::vector<Point<Pixels>> m_window_menus;
  std::vector<Pixels> m_client_insets;
  void note_call(std::string what) const {
    if (!m_mapped)
      m_calls_before_mapping.push_back(std::move(what));
  }
  // A tab command's entry, with where it came among the callbacks.
  void note_tab_command(std::string_view what);
  mutable std::vector<std::string> m_calls_before_mapping;
  std::size_t m_minimize_count = 0;

  std::size_t m_draw_count = 0;
  const Scene* m_last_scene = nullptr;
  std::size_t m_scheduled_frames = 0;
  std::size_t m_frames_delivered_for = 0;
  std::unique_ptr<PlatformInputHandler> m_input_handler;
  std::vector<TextInputConfiguration> m_text_input_configurations;
  std::vector<bool> m_text_input_states;
  std::vector<std::shared_ptr<const A11yTreeUpdate>> m_a11y_updates;

  std::move_only_function<void()> m_on_button_layout_changed;
  std::move_only_function<void()> m_on_visual_viewport_changed;
  std::move_only_function<void(WindowInsets)> m_on_insets_changed;
  std::shared_ptr<std::size_t> m_wakes = std::make_shared<std::size_t>(0);
  std::optional<std::move_only_function<std::shared_ptr<const A11yTreeUpdate>()>> m_a11y_activation;
  std::move_only_function<void(std::shared_ptr<const A11yActionRequest>)> m_a11y_action;
  std::move_only_function<void()> m_a11y_deactivation;
};

}  // namespace fendrel::testing
