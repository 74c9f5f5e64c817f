// A window of the headless platform.
#include "fendrel/headless/headless_window.h"

#include <cmath>

#include <fmt/format.h>

#include "fendrel/a11y/a11y_node.h"
#include "fendrel/headless/headless_shell_state.h"
#include "fendrel/util/log.h"

namespace fendrel::headless {

// Plays the part of a native window in memory: changes a window system would report become pending
// flags, which `deliver_pending` turns into callbacks. `create` equips the window with a GPU
// canvas or a plain atlas and registers it in the shared shell state, which the destructor leaves
// again. A drawn scene is either rasterised at once or kept; with a canvas, the kept one is
// rasterised when pixels or the draw error are asked for. Bounds stay in logical pixels and device
// sizes are derived by scaling and rounding, halves away from zero: 101 by 51 at scale 1.5 gives
// 152 by 77.
static Size<DevicePixels> to_device(Size<Pixels> size, float scale) {
  return {DevicePixels(static_cast<std::int32_t>(std::lround(size.width.value() * scale))),
          DevicePixels(static_cast<std::int32_t>(std::lround(size.height.value() * scale)))};
}

base::Result<std::unique_ptr<HeadlessWindow>> HeadlessWindow::create(WindowId id, WindowParams params,
                                                                     HeadlessWindowOptions options,
                                                                     std::shared_ptr<PlatformDisplay> display,
                                                                     std::weak_ptr<HeadlessShellState> shell) {
  // Negated so that NaN, which fails every ordered comparison, is rejected along with zero and
  // negative scales.
  if (!(options.scale_factor > 0))
    return base::failure(fmt::format("a headless window needs a positive scale factor, not {}", options.scale_factor));
  std::unique_ptr<HeadlessWindow> window(
      new HeadlessWindow(id, std::move(params), options, std::move(display), std::move(shell)));
  if (options.rendering == Rendering::Gpu) {
    window->m_canvas = TRY(GpuCanvas::create(window->device_size()));
    window->m_atlas = window->m_canvas->atlas();
  } else {
    window->m_atlas = std::make_shared<HeadlessPlatformAtlas>();
  }
  // Registered last, so a window whose canvas failed never shows up in the shell. Without a shell
  // the window still works, but no loop finds it to deliver its events.
  if (std::shared_ptr<HeadlessShellState> state = window->m_shell.lock())
    state->windows.push_back(window.get());
  return window;
}

HeadlessWindow::HeadlessWindow(WindowId id, WindowParams params, HeadlessWindowOptions options,
                               std::shared_ptr<PlatformDisplay> display, std::weak_ptr<HeadlessShellState> shell)
    : m_id(id), m_options(options), m_display(std::move(display)), m_shell(std::move(shell)), m_bounds(params.bounds) {
  if (params.titlebar && params.titlebar->title)
    m_title = std::string(params.titlebar->title->view());
}

HeadlessWindow::~HeadlessWindow() {
  if (std::shared_ptr<HeadlessShellState> state = m_shell.lock()) {
    state->remove(this);
    // Another window's active record is left alone, and no other window is activated in this one's
    // place.
    if (state->active_window == m_id)
      state->active_window.reset();
  }
}

Size<DevicePixels> HeadlessWindow::device_size() const { return to_device(m_bounds.size, m_options.scale_factor); }

// Full screen wins when both flags are set. `zoom` and `toggle_fullscreen` leave `m_bounds`
// unchanged, so all three forms carry the same rectangle.
WindowBounds HeadlessWindow::window_bounds() const {
  if (m_fullscreen)
    return WindowBounds::fullscreen(m_bounds);
  if (m_maximized)
    return WindowBounds::maximized(m_bounds);
  return WindowBounds::windowed(m_bounds);
}

void HeadlessWindow::activate() {
  if (std::shared_ptr<HeadlessShellState> state = m_shell.lock()) {
    for (HeadlessWindow* other : state->windows) {
      if (other != this && other->m_active) {
        other->m_active = false;
        // The field is an optional: false queues "became inactive", whereas an empty one means
        // nothing to deliver. It also overwrites an undelivered true, so if A and then B are
        // activated within one turn, A hears only false.
        other->m_active_change_pending = false;
      }
    }
    state->active_window = m_id;
  }
  // Activating a window that is already active queues nothing.
  if (!m_active) {
    m_active = true;
    m_active_change_pending = true;
  }
}

void HeadlessWindow::resize(Size<Pixels> size) {
  if (size == m_bounds.size)
    return;
  m_bounds.size = size;
  if (m_canvas) {
    // `device_size` reads the bounds set just above. A failure is stored as the draw error, which
    // `read_pixels` reports until the next `draw` resets it.
    if (base::Result<void> resized = m_canvas->resize(device_size()); !resized)
      m_last_draw_error = resized.error().message;
  }
  // One flag covers any number of resizes: going from 800 to 900 to 1000 wide before a delivery
  // reports only 1000.
  m_resize_pending = true;
}

std::optional<OneshotReceiver<std::size_t>> HeadlessWindow::prompt(PromptLevel, std::string_view,
                                                                   std::optional<std::string_view>,
                                                                   std::span<const PromptButton>) {
  // No native dialogs: the window draws its own.
  return std::nullopt;
}

void HeadlessWindow::schedule_frame() { m_frame_scheduled = true; }

bool HeadlessWindow::deliver_pending() {
  bool delivered = false;
  // A callback may drop this window (the application closing it); then
  // nothing more is delivered and `this` is left alone.
  if (m_resize_pending) {
    // Each flag is cleared before its callback, so a request made inside the callback is not wiped
    // out afterwards.
    m_resize_pending = false;
    delivered = true;
    Size<Pixels> size = m_bounds.size;
    float scale = m_options.scale_factor;
    // False means the window is gone, so return without touching a member.
    if (!run_callback(m_callbacks.resize, [&](auto& callback) { callback(size, scale); }))
      return true;
  }
  if (m_active_change_pending) {
    bool active = *m_active_change_pending;
    m_active_change_pending.reset();
    delivered = true;
    if (!run_callback(m_callbacks.active_status_change, [&](auto& callback) { callback(active); }))
      return true;
  }
  // Frames come last, so a frame follows the resize and activation it should reflect. One
  // requested by the frame callback itself waits for the next call, which gives an animating
  // window one frame per turn.
  if (m_frame_scheduled) {
    m_frame_scheduled = false;
    delivered = true;
    if (!run_callback(m_callbacks.request_frame, [](auto& callback) { callback(RequestFrameOptions{}); }))
      return true;
  }
  return delivered;
}

void HeadlessWindow::close() {
  bool dropped = false;
  // A refusal ends the call here. Agreement only leads to the close callback; the window does not
  // destroy itself.
  if (!ask_should_close(dropped))
    return;
  run_callback(m_callbacks.close, [](auto& callback) { callback(); });
}

namespace {

// Where a pointer event happened and which modifiers it carried; none for
// events without a position.
struct PointerFacts {
  Point<Pixels> position;
  Modifiers modifiers;
};

// An empty result makes `deliver_input` keep the previous mouse position.
std::optional<PointerFacts> pointer_facts(const PlatformInput& input) {
  if (const auto* down = input.get_if<MouseDownEvent>())
    return PointerFacts{down->position, down->modifiers};
  if (const auto* up = input.get_if<MouseUpEvent>())
    return PointerFacts{up->position, up->modifiers};
  if (const auto* move = input.get_if<MouseMoveEvent>())
    return PointerFacts{move->position, move->modifiers};
  if (const auto* exit = input.get_if<MouseExitEvent>())
    return PointerFacts{exit->position, exit->modifiers};
  if (const auto* wheel = input.get_if<ScrollWheelEvent>())
    return PointerFacts{wheel->position, wheel->modifiers};
  return std::nullopt;
}

}  // namespace

bool HeadlessWindow::deliver_input(PlatformInput input, DispatchEventResult* result) {
  // Updated before the callback, so a listener that asks the window for the position or modifiers
  // gets those of this event.
  if (std::optional<PointerFacts> facts = pointer_facts(input)) {
    m_mouse_position = facts->position;
    m_modifiers = facts->modifiers;
  } else if (const auto* changed = input.get_if<ModifiersChangedEvent>()) {
    m_modifiers = changed->modifiers;
  }
  // As the SDL shell does: text that a plain key press typed is inserted
  // unless a listener stopped the press.
  std::optional<std::string> text;
  if (const auto* down = input.get_if<KeyDownEvent>()) {
    const Modifiers& held = down->keystroke.modifiers;
    m_modifiers = held;
    // Copied out before `input` is moved into the callback. Shift is not excluded, so a shifted
    // letter still types its capital.
    if (down->keystroke.key_char && !held.control && !held.alt && !held.platform && !held.function)
      text = down->keystroke.key_char;
  }
  DispatchEventResult answer;
  if (!run_callback(m_callbacks.input, [&](auto& callback) { answer = callback(std::move(input)); }))
    return false;
  // Not written when the window was dropped, so callers should check the return value first.
  if (result != nullptr)
    *result = answer;
  if (answer.propagate && text)
    return insert_text(*text);
  return true;
}

bool HeadlessWindow::insert_text(std::string_view text) {
  // True says that the window survived, not that text was inserted.
  if (text.empty() || !m_input_handler)
    return true;
  return run_callback(m_input_handler, [&](auto& handler) { handler->replace_text_in_range(std::nullopt, text); });
}

void HeadlessWindow::a11y_init(std::move_only_function<std::shared_ptr<const A11yTreeUpdate>()> activation,
                               std::move_only_function<void(std::shared_ptr<const A11yActionRequest>)> action,
                               std::move_only_function<void()> deactivation) {
  m_a11y_activation = std::move(activation);
  m_a11y_action = std::move(action);
  m_a11y_deactivation = std::move(deactivation);
}

std::shared_ptr<const A11yTreeUpdate> HeadlessWindow::connect_a11y() {
  if (!m_a11y_activation)
    return nullptr;
  // Set before the activation callback, so a tree update sent from inside it is kept.
  m_a11y_connected = true;
  return m_a11y_activation();
}

void HeadlessWindow::disconnect_a11y() {
  if (!m_a11y_connected)
    return;
  // Cleared before the callback, so updates sent during deactivation are ignored; the last one
  // kept stays readable.
  m_a11y_connected = false;
  if (m_a11y_deactivation)
    m_a11y_deactivation();
}

void HeadlessWindow::a11y_tree_update(std::shared_ptr<const A11yTreeUpdate> update) {
  if (m_a11y_connected)
    m_last_a11y_update = std::move(update);
}

void HeadlessWindow::draw(const Scene& scene) {
  ++m_draw_count;
  // From here on the error describes this frame only.
  m_last_draw_error.reset();
  if (m_canvas && !m_options.rasterise_when_read) {
    rasterise(scene);
    return;
  }
  // Kept by painting it again: the scene itself cannot be copied.
  m_last_scene.clear();
  m_last_scene.replay(0, scene.paint_operations().size(), scene);
  m_last_scene.finish();
  // Without a canvas the scene is merely kept. With one, a later `draw` replaces an unread frame:
  // three draws and one read rasterise only the third, though the draw count is 3.
  m_unrasterised = m_canvas != nullptr;
}

void HeadlessWindow::rasterise(const Scene& scene) {
  if (base::Result<void> drawn = m_canvas->draw(scene, m_options.clear_color); !drawn) {
    // Logged before the next line moves the message out.
    log_error("fendrel::headless", "drawing a frame failed: {}", drawn.error().message);
    m_last_draw_error = std::move(drawn).error().message;
  }
}

void HeadlessWindow::rasterise_kept_frame() {
  if (!m_unrasterised)
    return;
  // Cleared first, so a frame that fails is tried once and its stored error answers later reads.
  m_unrasterised = false;
  rasterise(m_last_scene);
}

const std::optional<std::string>& HeadlessWindow::last_draw_error() {
  rasterise_kept_frame();
  return m_last_draw_error;
}

base::Result<Pixmap> HeadlessWindow::read_pixels() {
  if (!m_canvas)
    return base::failure("a headless window without GPU rendering has no pixels");
  // Has to precede the error check, since rasterising the kept frame may be what sets the error.
  rasterise_kept_frame();
  if (m_last_draw_error)
    return base::failure(*m_last_draw_error);
  return m_canvas->read_pixels();
}

}  // namespace fendrel::headless
