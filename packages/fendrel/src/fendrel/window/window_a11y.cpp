// The window's side of accessibility: the bridge's three callbacks, which
// may run on any thread and so only touch the active flag and channels, the
// tasks that bring their messages to the main thread, the frame's tree
// update, and the requests that an assistive technology sends back.
#include <memory>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/executor/channel.h"
#include "fendrel/util/log.h"
#include "fendrel/window/window.h"
#include "fendrel/window/window_log.h"

namespace fendrel {

namespace {


struct Unit {};

// Runs `step(Window&, App&)` in an update of window `id`; an update error is
// logged and the message dropped. Only a weak handle to the application is
// kept, so a waiting task holds nothing alive.
template <class F>
void update_a11y_window(const std::weak_ptr<AppCell>& weak, WindowId id, F&& step) {
  std::shared_ptr<AppCell> cell = weak.lock();
  if (!cell) {
    log_error(k_window_target, "app was released");
    return;
  }
  base::Result<AppBorrow> borrow = cell->try_borrow_mut();
  if (!borrow) {
    log_error(k_window_target, "{}", borrow.error().message);
    return;
  }
  if (cell->quitting() || (*borrow)->quitting()) {
    log_error(k_window_target, "app is quitting");
    return;
  }
  auto updated = (*borrow)->update([&](App& app) {
    return app.update_window_id(id, [&](AnyView&, Window& window, App& app) {
      step(window, app);
      return Unit{};
    });
  });
  if (!updated)
    log_error(k_window_target, "{}", updated.error().message);
}

// A message loop on the foreground executor; each message becomes one
// update of the window.
template <class T, class F>
Task<void> spawn_a11y_task(App& app, Receiver<T> receiver, WindowId id, F step) {
  return app.foreground_executor().spawn(
      [receiver = std::move(receiver), weak = app.weak_self(), id, step = std::move(step)]() mutable -> Task<void> {
        while (std::optional<T> message = co_await receiver.recv())
          update_a11y_window(weak, id, [&](Window& window, App& app) { step(std::move(*message), window, app); });
      });
}

}  // namespace

void Window::setup_a11y(App& app) {
  if (m_a11y.disabled())
    return;
  auto initial = std::make_shared<const A11yTreeUpdate>(initial_a11y_tree(m_a11y.title()));
  auto [activated_tx, activated_rx] = channel<Unit>();
  auto [deactivated_tx, deactivated_rx] = channel<Unit>();
  auto [action_tx, action_rx] = channel<A11yActionRequest>();
  const std::shared_ptr<std::atomic<bool>> flag = m_a11y.active_flag();

  m_platform_window->a11y_init(
      [flag, initial, tx = std::move(activated_tx)]() -> std::shared_ptr<const A11yTreeUpdate> {
        log_info(k_window_target, "Accessibility activated");
        flag->exchange(true);
        if (!tx.send(Unit{}))
          log_error(k_window_target, "the window's accessibility activation could not be delivered");
        return std::make_shared<const A11yTreeUpdate>(*initial);
      },
      [tx = std::move(action_tx)](std::shared_ptr<const A11yActionRequest> request) {
        if (!request)
          return;
        if (!tx.send(*request))
          log_error(k_window_target, "the accessibility action request could not be delivered");
      },
      [flag, tx = std::move(deactivated_tx)] {
        log_info(k_window_target, "Accessibility deactivated");
        flag->exchange(false);
        if (!tx.send(Unit{}))
          log_error(k_window_target, "the window's accessibility deactivation could not be delivered");
      });

  const WindowId id = m_handle.id;
  auto refresh = [](Unit, Window& window, App&) { window.refresh(); };
  m_a11y_tasks.push_back(spawn_a11y_task(app, std::move(activated_rx), id, refresh));
  m_a11y_tasks.push_back(spawn_a11y_task(app, std::move(deactivated_rx), id, refresh));
  m_a11y_tasks.push_back(
      spawn_a11y_task(app, std::move(action_rx), id, [](A11yActionRequest request, Window& window, App& app) {
        window.handle_a11y_action(std::move(request), app);
      }));
}

void Window::send_a11y_update() {
  const A11yFrameStats stats{m_viewport_size.width.value(), m_viewport_size.height.value(),
                             m_next_frame.tab_stops.tab_stop_count(), m_scale_factor};
  std::optional<A11yTreeUpdate> update = m_a11y.finish_frame(stats);
  if (!update)
    return;
  update->handled_requests = m_a11y_requests_handled;
  log_debug(k_window_target, "Sending a11y tree update: {} nodes", update->nodes.size());
  m_platform_window->a11y_tree_update(std::make_shared<const A11yTreeUpdate>(std::move(*update)));
}

void Window::handle_a11y_action(A11yActionRequest request, App& app) {
  ++m_a11y_requests_handled;
  // A reader asks by the ids of the tree it last read: a control whose node
  // moved since (a layout that changed the elements around it) is still
  // that control, and its request would otherwise reach nothing.
  request.target = m_a11y.current_node(request.target);
  if (std::optional<A11yActionHandlers> handlers = m_a11y.take_action_handlers(request.target)) {
    bool handled = false;
    for (auto& [action, handler] : *handlers) {
      if (action != request.action)
        continue;
      handler(request.data, *this, app);
      handled = true;
    }
    m_a11y.put_action_handlers(request.target, std::move(*handlers));
    if (handled)
      return;
  }
  switch (request.action) {
    case A11yAction::Click: {
      const std::optional<Bounds<Pixels>> bounds = m_a11y.bounds(request.target);
      if (!bounds)
        return;
      const Point<Pixels> centre{bounds->origin.x + Pixels(bounds->size.width.value() * 0.5f),
                                 bounds->origin.y + Pixels(bounds->size.height.value() * 0.5f)};
      MouseDownEvent down;
      down.position = centre;
      static_cast<void>(dispatch_event(PlatformInput(down), app));
      MouseUpEvent up;
      up.position = centre;
      static_cast<void>(dispatch_event(PlatformInput(up), app));
      return;
    }
    case A11yAction::Focus: {
      const std::optional<FocusId> target = m_a11y.focusable(request.target);
      if (!target)
        return;
      if (std::optional<FocusHandle> handle = FocusHandle::for_id(*target, app.focus_handles()))
        focus(*handle);
      return;
    }
    case A11yAction::Blur:
      clear_pending_keystrokes();
      if (m_focus_enabled) {
        if (m_focus)
          ++m_focus_change_count;
        m_focus.reset();
        refresh();
      }
      return;
    default:
      log_debug(k_window_target, "Unhandled a11y action: {} on {}", a11y_action_name(request.action),
                a11y_node_text(request.target));
      return;
  }
}

void Window::set_window_title(std::string_view title) {
  m_platform_window->set_title(title);
  m_a11y.set_title(SharedString(title));
}

}  // namespace fendrel
