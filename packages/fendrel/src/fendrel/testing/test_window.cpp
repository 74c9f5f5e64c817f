// The recording window of the test platform.
#include "fendrel/testing/test_window.h"

#include <algorithm>
#include <utility>

#include "fendrel/testing/test_platform.h"

namespace fendrel::testing {

// Members are initialised in the order the class declares them, so `m_bounds` reads the bounds out
// of `m_params` after `params` has been moved there. Reading from `params` itself, or declaring
// `m_bounds` before `m_params`, would break this.
TestWindow::TestWindow(WindowId id, WindowParams params, std::weak_ptr<TestPlatformState> platform)
    : m_id(id),
      m_params(std::move(params)),
      m_platform(std::move(platform)),
      m_atlas(std::make_shared<HeadlessPlatformAtlas>()),
      m_bounds(m_params.bounds) {
  if (m_params.titlebar && m_params.titlebar->title)
    m_title = m_params.titlebar->title->str();
}

TestWindow::~TestWindow() {
  // The window holds its platform weakly, so it may outlive the platform state; then there is no
  // list to leave.
  auto platform = m_platform.lock();
  if (!platform)
    return;
  // Once the entry is gone, a step still queued by `deliver_later` finds no window with this id
  // and does nothing.
  std::erase_if(platform->windows, [&](const auto& entry) { return entry.first == m_id; });
  if (platform->active_window == m_id)
    platform->active_window.reset();
}

// ---------------------------------------------------------------------------
// Simulated platform events

static bool types_text(const KeyDownEvent& event) {
  // Shift is not tested, because a shifted letter is still text: shift+a with a `key_char` passes,
  // control+a does not.
  const auto& m = event.keystroke.modifiers;
  return event.keystroke.key_char && !m.control && !m.alt && !m.platform && !m.function;
}

DispatchEventResult TestWindow::simulate_input(PlatformInput input) {
  m_thread_checker.check();
  // Pointer and modifier state is stored before the callback runs, so a callback that asks the
  // window for them gets the values of this event.
  if (const auto* move = input.get_if<MouseMoveEvent>())
    m_mouse_position = move->position;
  if (const auto* changed = input.get_if<ModifiersChangedEvent>()) {
    m_modifiers = changed->modifiers;
    m_capslock = changed->capslock;
  }
  // The callback receives `input` by move, so the key-down is copied first; it is needed again
  // afterwards to type its text.
  std::optional<KeyDownEvent> key_down;
  if (const auto* key = input.get_if<KeyDownEvent>())
    key_down = *key;

  DispatchEventResult result;
  if (!run_callback(m_callbacks.input, [&](auto& callback) { result = callback(std::move(input)); }))
    return result;
  if (!result.propagate || !key_down || !types_text(*key_down))
    return result;
  // The handler is out of the window while it runs. If the call leads to a new handler being set,
  // the slot is no longer empty and the new one stays; otherwise the old one is put back.
  if (auto handler = take_input_handler()) {
    handler->replace_text_in_range(std::nullopt, *key_down->keystroke.key_char);
    if (!m_input_handler)
      m_input_handler = std::move(handler);
  }
  return result;
}

void TestWindow::simulate_resize(Size<Pixels> size, std::optional<float> scale_factor) {
  m_thread_checker.check();
  m_bounds.size = size;
  if (scale_factor)
    m_scale_factor = *scale_factor;
  // Read after the optional update, so the callback is told the scale now in force even when the
  // test gave only a size.
  float scale = m_scale_factor;
  run_callback(m_callbacks.resize, [&](auto& callback) { callback(size, scale); });
}

void TestWindow::simulate_request_frame(RequestFrameOptions options) {
  m_thread_checker.check();
  // Marked before the callback runs, so a frame scheduled from inside it stays pending. With 3
  // scheduled the mark becomes 3; the callback schedules a fourth, 4 differs from 3, and the next
  // `simulate_scheduled_frame` delivers again.
  m_frames_delivered_for = m_scheduled_frames;
  run_callback(m_callbacks.request_frame, [&](auto& callback) { callback(options); });
}

bool TestWindow::simulate_scheduled_frame() {
  // Requests are merged: going from 2 to 5 scheduled frames since the last delivery still gives a
  // single callback.
  if (m_frames_delivered_for == m_scheduled_frames)
    return false;
  simulate_request_frame();
  return true;
}

void TestWindow::simulate_active_status_change(bool active) {
  m_thread_checker.check();
  // The active window is kept in the shared platform state, not here. Deactivating clears it only
  // if it names this window, so another active window keeps its status. Unlike `activate`, this
  // tells no other window that it lost activation.
  if (auto platform = m_platform.lock()) {
    if (active)
      platform->active_window = m_id;
    else if (platform->active_window == m_id)
      platform->active_window.reset();
  }
  run_callback(m_callbacks.active_status_change, [&](auto& callback) { callback(active); });
}

void TestWindow::simulate_hover_status_change(bool hovered) {
  m_thread_checker.check();
  m_hovered = hovered;
  run_callback(m_callbacks.hover_status_change, [&](auto& callback) { callback(hovered); });
}

void TestWindow::simulate_visibility_change(WindowVisibility visibility) {
  m_thread_checker.check();
  m_visibility = visibility;
  run_callback(m_callbacks.visibility_change, [&](auto& callback) { callback(visibility); });
}

void TestWindow::simulate_appearance_change(WindowAppearance appearance) {
  m_thread_checker.check();
  m_appearance = appearance;
  run_callback(m_callbacks.appearance_changed, [](auto& callback) { callback(); });
}

void TestWindow::simulate_moved(Point<Pixels> origin) {
  m_thread_checker.check();
  m_bounds.origin = origin;
  run_callback(m_callbacks.moved, [](auto& callback) { callback(); });
}

void TestWindow::simulate_button_layout_change() {
  m_thread_checker.check();
  run_callback(m_on_button_layout_changed, [](auto& callback) { callback(); });
}

void TestWindow::simulate_visual_viewport_change() {
  m_thread_checker.check();
  run_callback(m_on_visual_viewport_changed, [](auto& callback) { callback(); });
}

void TestWindow::simulate_insets_change(WindowInsets insets) {
  m_thread_checker.check();
  // The insets are only passed on; the window keeps no copy to answer from later.
  run_callback(m_on_insets_changed, [&](auto& callback) { callback(insets); });
}

bool TestWindow::simulate_close() {
  m_thread_checker.check();
  bool dropped = false;
  // A refusal returns before the close callback is taken, so a later attempt can still deliver it.
  if (!ask_should_close(dropped))
    return false;
  // One-shot: the callback is consumed by the call.
  if (auto on_close = std::exchange(m_callbacks.close, nullptr))
    on_close();
  return true;
}

std::optional<WindowControlArea> TestWindow::simulate_hit_test_window_control() {
  std::optional<WindowControlArea> area;
  // An empty answer can mean either that no hit test is registered or that the hit test found no
  // control.
  run_callback(m_callbacks.hit_test_window_control, [&](auto& callback) { area = callback(); });
  return area;
}

void TestWindow::simulate_a11y_action(std::shared_ptr<const A11yActionRequest> request) {
  if (m_a11y_action)
    m_a11y_action(std::move(request));
}

void TestWindow::simulate_a11y_deactivation() {
  if (m_a11y_deactivation)
    m_a11y_deactivation();
}

std::shared_ptr<const A11yTreeUpdate> TestWindow::simulate_a11y_activation() {
  if (!m_a11y_activation)
    return nullptr;
  return (*m_a11y_activation)();
}

// ---------------------------------------------------------------------------
// PlatformWindow

bool TestWindow::tab_bar_visible() const {
  // Recorded through a const method, which works because the list is mutable. The answer itself is
  // the base class's.
  note_call("tab_bar_visible");
  return PlatformWindow::tab_bar_visible();
}

std::optional<std::vector<WindowId>> TestWindow::tabbed_windows() const {
  note_call("tabbed_windows");
  return PlatformWindow::tabbed_windows();
}

void TestWindow::note_tab_command(std::string_view what) {
  // Both callbacks must be registered to count as "after"; with the input callback alone the entry
  // still says "before".
  const bool after = m_callbacks.input && m_callbacks.hit_test_window_control;
  note_call(std::string(what) + (after ? " after the window's callbacks" : " before the window's callbacks"));
}

// This and the four commands below record the registration and let the callback go, so a test
// cannot trigger it through the window.
void TestWindow::on_move_tab_to_new_window(std::move_only_function<void()>) {
  note_tab_command("on_move_tab_to_new_window");
}
void TestWindow::on_merge_all_windows(std::move_only_function<void()>) { note_tab_command("on_merge_all_windows"); }
void TestWindow::on_select_next_tab(std::move_only_function<void()>) { note_tab_command("on_select_next_tab"); }
void TestWindow::on_select_previous_tab(std::move_only_function<void()>) {
  note_tab_command("on_select_previous_tab");
}
void TestWindow::on_toggle_tab_bar(std::move_only_function<void()>) { note_tab_command("on_toggle_tab_bar"); }

std::shared_ptr<PlatformDisplay> TestWindow::display() const {
  note_call("display");
  auto platform = m_platform.lock();
  if (!platform || platform->displays.empty())
    return nullptr;
  // A requested id that matches no display falls through to the first one, the same answer as when
  // none was requested.
  if (m_params.display_id) {
    for (const auto& display : platform->displays) {
      if (display->id() == *m_params.display_id)
        return display;
    }
  }
  return platform->displays.front();
}

bool TestWindow::is_active() const {
  auto platform = m_platform.lock();
  return platform && platform->active_window == m_id;
}

WindowBounds TestWindow::window_bounds() const {
  // Fullscreen wins when both flags are set. The bounds passed are the same in all three cases,
  // since toggling either flag leaves `m_bounds` alone.
  if (m_fullscreen)
    return WindowBounds::fullscreen(m_bounds);
  if (m_maximized)
    return WindowBounds::maximized(m_bounds);
  return WindowBounds::windowed(m_bounds);
}

void TestWindow::activate() {
  m_thread_checker.check();
  auto platform = m_platform.lock();
  // Activating the window that is already active queues no callback.
  if (!platform || platform->active_window == m_id)
    return;
  // Saved before the overwrite below, as the loop needs it to find the window that loses
  // activation.
  const std::optional<WindowId> previous = platform->active_window;
  // `is_active` changes at once for both windows, while their callbacks come later from tasks.
  platform->active_window = m_id;
  for (const auto& [id, window] : platform->windows) {
    if (previous && id == *previous) {
      window->deliver_later([](TestWindow& other) {
        other.run_callback(other.m_callbacks.active_status_change, [](auto& callback) { callback(false); });
      });
    }
  }
  deliver_later([](TestWindow& window) {
    window.run_callback(window.m_callbacks.active_status_change, [](auto& callback) { callback(true); });
  });
}

void TestWindow::resize(Size<Pixels> size) {
  m_thread_checker.check();
  m_bounds.size = size;
  // The size is fixed at the call, but the scale is read when the task runs. After two quick
  // resizes each callback gets its own size, though `content_size` already answers the second.
  deliver_later([size](TestWindow& window) {
    const float scale = window.m_scale_factor;
    window.run_callback(window.m_callbacks.resize, [&](auto& callback) { callback(size, scale); });
  });
}

// The parameters are taken by value so that they live in the coroutine's own frame and do not
// depend on the lambda that started it.
static Task<void> run_step(std::weak_ptr<TestPlatformState> weak, WindowId id,
                           std::move_only_function<void(TestWindow&)> step) {
  if (auto platform = weak.lock()) {
    // The window is looked up by id when the step runs, not held by pointer, so one destroyed in
    // the meantime is skipped.
    for (const auto& [window_id, window] : platform->windows) {
      if (window_id == id) {
        step(*window);
        // Leaving the loop at once matters: the step may run a callback that opens or closes
        // windows, which would change the list being walked.
        break;
      }
    }
  }
  co_return;
}

void TestWindow::deliver_later(std::move_only_function<void(TestWindow&)> step) {
  auto platform = m_platform.lock();
  // Without a platform or a foreground executor the step is dropped, and its callback never comes.
  if (!platform || !platform->foreground)
    return;
  platform->foreground
      ->spawn([weak = m_platform, id = m_id, step = std::move(step)]() mutable {
        return run_step(std::move(weak), id, std::move(step));
      })
      .detach();
}

base::Result<void> TestWindow::map_window() {
  // Ends the recording in `m_calls_before_mapping`, as `note_call` ignores whatever comes after
  // this.
  m_mapped = true;
  return {};
}

std::optional<OneshotReceiver<std::size_t>> TestWindow::prompt(PromptLevel, std::string_view,
                                                               std::optional<std::string_view>,
                                                               std::span<const PromptButton>) {
  // Like the Linux shells, no native prompts: the window draws its own.
  return std::nullopt;
}

void TestWindow::draw(const Scene& scene) {
  m_thread_checker.check();
  ++m_draw_count;
  m_last_scene = &scene;
}

void TestWindow::a11y_init(std::move_only_function<std::shared_ptr<const A11yTreeUpdate>()> activation,
                           std::move_only_function<void(std::shared_ptr<const A11yActionRequest>)> action,
                           std::move_only_function<void()> deactivation) {
  note_call("a11y_init");
  // Filling this optional is what makes `a11y_initialized` answer true.
  m_a11y_activation = std::move(activation);
  m_a11y_action = std::move(action);
  m_a11y_deactivation = std::move(deactivation);
}

}  // namespace fendrel::testing
