// Keyboard input and actions: the window's entry for platform input, the key
// path through interceptors, the keymap, pending multi-stroke input with its
// one-second time-out, replays and key listeners, and action dispatch over
// the rendered frame's dispatch tree with the application-wide listeners.
#include <chrono>
#include <source_location>
#include <string_view>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/util/fatal.h"
#include "fendrel/util/log.h"
#include "fendrel/window/input_handler.h"
#include "fendrel/window/window.h"
#include "fendrel/window/window_log.h"

namespace fendrel {

namespace {

constexpr Duration k_pending_input_timeout = std::chrono::seconds(1);

// Each flag adds 0 or 1. dispatch_key_event compares the counts before and after a change to
// recognise a single modifier being tapped.
std::size_t modifier_count(const Modifiers& m) {
  return static_cast<std::size_t>(m.control) + m.alt + m.shift + m.platform + m.function;
}

// Expects exactly one modifier to be held; with none set it would still answer "function". The
// caller checks for a count of 1 first.
std::string_view only_modifier_name(const Modifiers& m) {
  if (m.control)
    return "control";
  if (m.alt)
    return "alt";
  if (m.shift)
    return "shift";
  if (m.platform)
    return "platform";
  return "function";
}

// A frame that drew no dispatch node has no path to dispatch along.
std::vector<DispatchNodeId> path_in(const DispatchTree& tree, DispatchNodeId target) {
  // focused_node answers 0 even for an empty tree, where no node 0 exists, so the length has to be
  // tested before asking for a path.
  return tree.len() == 0 ? std::vector<DispatchNodeId>{} : tree.dispatch_path(target);
}

// A present but empty key_char counts as no text. Callers rely on a true answer to dereference
// key_char.
bool types_text(const Keystroke& keystroke) { return keystroke.key_char.has_value() && !keystroke.key_char->empty(); }

// Waits out the time-out, then flushes the window's pending input; the
// window's handle is all it keeps.
Task<void> pending_input_timeout(AsyncApp cx, AnyWindowHandle window, std::uint64_t generation) {
  // The parameters are taken by value because they must live in the coroutine frame across this
  // wait; the lambda that started the task may be gone by the time it resumes.
  co_await cx.background_executor().timer(k_pending_input_timeout);
  base::Result<void> result = cx.update_window(window, [generation](AnyView&, Window& window, App& app) {
    window.flush_pending_input(generation, app);
  });
  if (!result)
    log_at(LogLevel::Error, k_window_target, result.error().message, std::source_location::current());
}

}  // namespace

// ---------------------------------------------------------------------------
// The key path

DispatchNodeId Window::focused_node() const {
  // Falls back to node 0 both when nothing has focus and when the focused element was not drawn in
  // the rendered frame, so keys and actions still have a target.
  if (m_focus) {
    if (std::optional<DispatchNodeId> node = m_rendered_frame.dispatch_tree.node_for_focus(*m_focus))
      return *node;
  }
  return 0;
}

bool Window::focused_input_accepts_text(App& app) {
  // The handler is taken out of the platform window while it is being asked and must be put back
  // afterwards, or the platform would be left without text input.
  std::unique_ptr<PlatformInputHandler> handler = m_platform_window->take_input_handler();
  if (!handler)
    return false;
  const bool accepts = handler->accepts_text_input(*this, app);
  m_platform_window->set_input_handler(std::move(handler));
  return accepts;
}

// Runs one key event through its stages: draw if dirty, work out the keystroke, interceptors,
// keymap, then listeners and observers. `event` is untyped and `type` says what it points to, so
// the casts below are valid only under the matching type test.
void Window::dispatch_key_event(TypeId type, const void* event, App& app) {
  // 1. Keys are matched against the element tree the user sees now.
  if (m_invalidator.is_dirty() && m_root)
    draw(app).clear(app);
  // 2.
  const DispatchNodeId target = focused_node();
  const std::vector<DispatchNodeId> path = path_in(m_rendered_frame.dispatch_tree, target);
  // 3.
  std::optional<Keystroke> keystroke;
  const KeyDownEvent* key_down = nullptr;
  if (type == TypeId::of<ModifiersChangedEvent>()) {
    // Turns a modifier tapped alone into a keystroke of its own. Pressing shift goes from 0 to 1
    // and clears m_keystroke_seen; releasing it goes from 1 to 0 and yields "shift". If a key went
    // down in between, the flag is set and the release yields nothing.
    const auto& changed = *static_cast<const ModifiersChangedEvent*>(event);
    const std::size_t now = modifier_count(changed.modifiers);
    const std::size_t before = modifier_count(m_pending_modifier);
    if (now == 0 && before == 1 && !m_keystroke_seen)
      keystroke = Keystroke{{}, std::string(only_modifier_name(m_pending_modifier)), std::nullopt};
    // Holding two modifiers also spoils the tap. Control then shift sets the flag at 2; going back
    // from 2 to 1 does not clear it, so releasing the last one yields no keystroke.
    if (before == 0 && now == 1)
      m_keystroke_seen = false;
    else if (now >= 2)
      m_keystroke_seen = true;
    // Stored last, since the tests above and the name of the tapped modifier need the previous
    // state.
    m_pending_modifier = changed.modifiers;
  } else if (type == TypeId::of<KeyDownEvent>()) {
    key_down = static_cast<const KeyDownEvent*>(event);
    m_keystroke_seen = true;
    keystroke = key_down->keystroke;
    if (types_text(*keystroke) && app.cursor_hide_mode() != 0)
      app.platform()->hide_cursor_until_mouse_moves();
  }
  // Events without a keystroke, such as a key going up, go straight to the listeners. They leave
  // m_pending_input alone, so releasing a key between two strokes does not break a sequence.
  if (!keystroke) {
    finish_dispatch_key_event(type, event, std::nullopt, path, context_stack(), app);
    return;
  }
  // 4. A prompt is modal: while one is shown its keys are its own, so no
  // interceptor of the application (a palette's Enter, a menu's Escape)
  // acts on the window beneath it or takes the key the prompt answers.
  app.set_propagate_event(true);
  if (!has_prompt())
    dispatch_keystroke_observers(*keystroke, nullptr, context_stack(), app, true);
  // A stopped keystroke never reaches the keymap, and the pending input, not yet taken out at this
  // point, stays as it was.
  if (!app.propagate_event()) {
    finish_dispatch_key_event(type, event, keystroke, path, context_stack(), app);
    return;
  }
  // 5.
  std::optional<PendingInput> pending = std::exchange(m_pending_input, std::nullopt);
  // Strokes begun under one focus do not continue under another. Input recorded with no focus at
  // all is kept.
  if (pending && pending->focus && pending->focus != m_focus)
    pending.reset();
  std::vector<Keystroke> pending_keystrokes = pending ? std::move(pending->keystrokes) : std::vector<Keystroke>{};
  // 6.
  const std::vector<KeyContext> contexts = m_rendered_frame.dispatch_tree.context_stack_of(path);
  // The matcher sees the earlier strokes together with the new one. Its answer holds strokes to
  // replay, strokes still waiting for more, and bindings that match now; the steps below take them
  // in that order.
  KeymatchResult match =
      KeystrokeMatcher(*app.keymap()).dispatch_key(std::move(pending_keystrokes), *keystroke, contexts);
  // 7.
  if (!match.replays.empty()) {
    // Replayed first so that the earlier strokes take effect before the current one. Replaying
    // leaves the propagation flag in whatever state the last stroke set, hence the reset.
    replay_pending_input(std::move(match.replays), app);
    app.set_propagate_event(true);
  }
  // 8.
  if (!match.pending.empty()) {
    // The old time-out is cancelled either way; a new one starts when the
    // keystroke could be text, one was running, or the first stroke is bound.
    const bool had_timer = pending && pending->timer.has_value();
    if (pending)
      pending->timer.reset();
    // The input handler is queried only for a key press that carries text; a tapped modifier has
    // no key_down and cannot be text.
    const bool could_be_text = key_down && types_text(*keystroke) && focused_input_accepts_text(app);
    // Has to be in place before start_pending_input_timeout, which writes the timer into it.
    // Without a timer the strokes wait until the next keystroke or until they are cleared.
    m_pending_input = PendingInput{std::move(match.pending), m_focus, std::nullopt};
    if (could_be_text || had_timer || match.pending_matched)
      start_pending_input_timeout(app);
    pending_input_changed(app);
    // Set after the observers have run, so that the caller sees the keystroke as consumed whatever
    // they did to the flag.
    app.set_propagate_event(false);
    return;
  }
  // 9.
  const bool skip_bindings = key_down && key_down->prefers_character_input && focused_input_accepts_text(app);
  if (!skip_bindings) {
    // Bindings are tried in the matcher's order until one stops propagation.
    // dispatch_action_on_node turns the flag back on at its start, so a binding nobody handled
    // does not block the next.
    for (const KeyBinding& binding : match.bindings) {
      dispatch_action_on_node(target, binding.action(), app);
      if (!app.propagate_event()) {
        dispatch_keystroke_observers(*keystroke, &binding.action(), match.context_stack, app);
        pending_input_changed(app);
        return;
      }
    }
  }
  // No binding took the key, so listeners and observers get it. The pending-input observers are
  // told afterwards, because the strokes waiting before this key were taken out in step 5.
  finish_dispatch_key_event(type, event, keystroke, path, std::move(match.context_stack), app);
  pending_input_changed(app);
}

// Offers the event to the key listeners, then to the modifier listeners if it is a modifier
// change, and last to the keystroke observers. A stop at one stage keeps the event from the later
// ones.
void Window::finish_dispatch_key_event(TypeId type, const void* event, std::optional<Keystroke> keystroke,
                                       const std::vector<DispatchNodeId>& path,
                                       std::vector<KeyContext> context_stack, App& app) {
  dispatch_key_down_up_event(type, event, path, app);
  if (!app.propagate_event())
    return;
  if (type == TypeId::of<ModifiersChangedEvent>()) {
    const auto& changed = *static_cast<const ModifiersChangedEvent*>(event);
    // Modifier listeners have no capture pass; they run once, from the target outwards.
    for (auto id = path.rbegin(); id != path.rend(); ++id) {
      // The list is copied because a listener receives the window and may change the tree while
      // the loop is still running.
      const std::vector<ModifiersChangedListener> listeners =
          m_rendered_frame.dispatch_tree.node(*id).modifiers_changed_listeners;
      for (const ModifiersChangedListener& listener : listeners) {
        (*listener)(changed, *this, app);
        if (!app.propagate_event())
          return;
      }
    }
  }
  // The null action tells observers that no binding handled this keystroke.
  if (app.propagate_event() && keystroke)
    dispatch_keystroke_observers(*keystroke, nullptr, std::move(context_stack), app);
}

// For a path of nodes 0, 3, 7 the capture pass visits 0, 3, 7 and the bubble pass 7, 3, 0. A stop
// in either pass ends both.
void Window::dispatch_key_down_up_event(TypeId type, const void* event, const std::vector<DispatchNodeId>& path,
                                        App& app) {
  // Propagation is tested after each call, not before the first: a
  // keystroke an interceptor stopped still reaches the first listener on
  // the path, and the rest only when that one turns propagation back on.
  for (DispatchNodeId id : path) {
    const std::vector<KeyListener> listeners = m_rendered_frame.dispatch_tree.node(id).key_listeners;
    for (const KeyListener& listener : listeners) {
      (*listener)(type, event, DispatchPhase::Capture, *this, app);
      if (!app.propagate_event())
        return;
    }
  }
  for (auto id = path.rbegin(); id != path.rend(); ++id) {
    const std::vector<KeyListener> listeners = m_rendered_frame.dispatch_tree.node(*id).key_listeners;
    for (const KeyListener& listener : listeners) {
      (*listener)(type, event, DispatchPhase::Bubble, *this, app);
      if (!app.propagate_event())
        return;
    }
  }
}

// Gives held-back strokes the effect they would have had. Each tries its own bindings, then the
// key listeners, then text input, and stops at the first that takes it. A stroke "j" with no
// bindings and no interested listener ends up typed as "j". Strokes are independent: one being
// handled does not stop the next.
void Window::replay_pending_input(std::vector<Replay> replays, App& app) {
  // Target and path are worked out once, before the first stroke, and serve all replays.
  const DispatchNodeId target = focused_node();
  const std::vector<DispatchNodeId> path = path_in(m_rendered_frame.dispatch_tree, target);
  for (Replay& replay : replays) {
    const KeyDownEvent event{replay.keystroke, false, true};
    app.set_propagate_event(true);
    bool handled = false;
    for (const KeyBinding& binding : replay.bindings) {
      dispatch_action_on_node(target, binding.action(), app);
      if (!app.propagate_event()) {
        dispatch_keystroke_observers(event.keystroke, &binding.action(), {}, app);
        handled = true;
        break;
      }
    }
    if (handled)
      continue;
    dispatch_key_down_up_event(TypeId::of<KeyDownEvent>(), &event, path, app);
    // A listener that stops the event also keeps its text from being inserted.
    if (!app.propagate_event())
      continue;
    if (types_text(event.keystroke)) {
      if (std::unique_ptr<PlatformInputHandler> handler = m_platform_window->take_input_handler()) {
        // This runs inside an update of the window, where the bridge could
        // not enter another: the element's handler is called directly.
        if (auto* bridge = dynamic_cast<WindowInputHandler*>(handler.get()))
          bridge->element_handler().replace_text_in_range(std::nullopt, *event.keystroke.key_char, *this, app);
        else
          handler->replace_text_in_range(std::nullopt, *event.keystroke.key_char);
        // Must follow both branches, since the handler was taken out of the platform window above.
        m_platform_window->set_input_handler(std::move(handler));
      }
    }
  }
}

// Requires m_pending_input to be set. The raised generation makes an earlier time-out stale even
// if it has already fired and is waiting to run. The task captures only the handle and the number,
// so it does not depend on the window staying open.
void Window::start_pending_input_timeout(App& app) {
  const std::uint64_t generation = ++m_pending_input_generation;
  const AnyWindowHandle handle = m_handle;
  m_pending_input->timer.emplace(app.foreground_executor().now(),
                                 app.spawn([handle, generation](AsyncApp& cx) {
                                   return pending_input_timeout(cx, handle, generation);
                                 }));
}

void Window::flush_pending_input(std::uint64_t generation, App& app) {
  // A time-out that was replaced after it fired does nothing.
  if (!m_pending_input || generation != m_pending_input_generation)
    return;
  // Moved out and cleared before anything is replayed, so actions and observers run from here find
  // no pending input and may start a new one.
  PendingInput pending = std::move(*m_pending_input);
  m_pending_input.reset();
  // The running time-out is this task: let it end by itself.
  if (pending.timer)
    pending.timer->detach();
  // Strokes typed for an element that has since lost focus are dropped instead of being replayed
  // into another one.
  if (pending.focus != m_focus)
    return;
  const std::vector<DispatchNodeId> path = path_in(m_rendered_frame.dispatch_tree, focused_node());
  const std::vector<KeyContext> contexts = m_rendered_frame.dispatch_tree.context_stack_of(path);
  // No further stroke is coming, so the matcher is asked to settle the ones it has with the
  // bindings that apply in the current contexts.
  std::vector<Replay> replays = KeystrokeMatcher(*app.keymap()).flush_dispatch(std::move(pending.keystrokes), contexts);
  pending_input_changed(app);
  replay_pending_input(std::move(replays), app);
}

// The counter rises even when nothing is pending, so it counts calls and not actual changes.
// Observers are told only if strokes were really dropped.
void Window::clear_pending_keystrokes() {
  ++m_pending_keystroke_clears;
  if (m_pending_input) {
    m_pending_input.reset();
    defer_pending_input_changed();
  }
}

void Window::defer_pending_input_changed() {
  const WindowId id = window_id();
  // Captures the window's id rather than `this`, as the window may be destroyed before the
  // deferred call runs.
  m_app->defer([id](App& app) {
    // A window closed meanwhile has no observers left to tell.
    static_cast<void>(app.with_window(id, [](Window& window, App& app) { window.pending_input_changed(app); }));
  });
}

void Window::pending_input_changed(App& app) {
  // A fresh handle: an observer may close the window meanwhile.
  SubscriberSet<std::monostate, WindowObserver> observers = m_pending_input_observers;
  observers.retain(std::monostate{}, [&](WindowObserver& observer) { return observer(*this, app); });
}

Subscription Window::observe_pending_input(WindowObserver observer) {
  auto [subscription, activate] = m_pending_input_observers.insert(std::monostate{}, std::move(observer));
  activate();
  // The move is needed: a structured binding is not moved implicitly on return.
  return std::move(subscription);
}

std::vector<Keystroke> Window::pending_keystrokes() const {
  return m_pending_input ? m_pending_input->keystrokes : std::vector<Keystroke>{};
}

// False either when nothing is pending or when the pending strokes wait without a time limit.
bool Window::pending_input_has_timeout() const { return m_pending_input && m_pending_input->timer.has_value(); }

void Window::dispatch_keystroke_observers(const Keystroke& keystroke, const Action* action,
                                          std::vector<KeyContext> context_stack, App& app, bool interceptors) {
  // The event owns a clone of the action, so it does not depend on the binding the action came
  // from. A null action means that no binding took the keystroke.
  KeystrokeEvent event{keystroke, action ? action->boxed_clone() : nullptr, std::move(context_stack)};
  app.dispatch_keystroke_observers(event, *this, interceptors);
}

void Window::handle_input(const FocusHandle& handle, std::unique_ptr<InputHandler> handler, App& app) {
  // Only the focused element may supply text input; a call for any other handle drops its handler.
  // The accepted one belongs to the frame being built, not to the one on screen.
  if (m_focus != handle.id())
    return;
  m_next_frame.input_handlers.push_back(
      std::make_unique<WindowInputHandler>(AsyncWindowContext(app.to_async(), m_handle), std::move(handler)));
}

// ---------------------------------------------------------------------------
// Actions

void Window::dispatch_action_on_node(DispatchNodeId node, const Action& action, App& app) {
  const DispatchTree& tree = m_rendered_frame.dispatch_tree;
  const std::vector<DispatchNodeId> path = path_in(tree, node);
  // The flag doubles as the result: callers read it afterwards, and false means the action was
  // handled.
  app.set_propagate_event(true);
  const TypeId type = action.type_id();
  // Run at each exit. In mode 2 the cursor is hidden only when the action was handled and the last
  // input came from the keyboard.
  auto finish = [&] {
    if (!app.propagate_event() && app.cursor_hide_mode() == 2 && m_last_input_modality == InputModality::Keyboard)
      app.platform()->hide_cursor_until_mouse_moves();
  };
  // Order is global capture, tree capture along the path, tree bubble back, global bubble. Any
  // stage can end the dispatch by stopping propagation.
  app.dispatch_global_action_listeners(action, DispatchPhase::Capture);
  if (!app.propagate_event())
    return finish();
  for (DispatchNodeId id : path) {
    // Copied, as in the key path, because a listener may alter the tree it came from.
    const std::vector<DispatchActionListener> listeners = m_rendered_frame.dispatch_tree.node(id).action_listeners;
    for (const DispatchActionListener& listener : listeners) {
      if (listener.action_type != type)
        continue;
      (*listener.listener)(action, DispatchPhase::Capture, *this, app);
      if (!app.propagate_event())
        return finish();
    }
  }
  for (auto id = path.rbegin(); id != path.rend(); ++id) {
    const std::vector<DispatchActionListener> listeners = m_rendered_frame.dispatch_tree.node(*id).action_listeners;
    for (const DispatchActionListener& listener : listeners) {
      if (listener.action_type != type)
        continue;
      // In the bubble pass a listener consumes the action unless it turns propagation back on.
      // With listeners on nodes 3 and 7 of one path, 7 runs first and 3 is reached only if 7 asks
      // for it. The capture pass works the other way round: there a listener must stop propagation
      // itself.
      app.set_propagate_event(false);
      (*listener.listener)(action, DispatchPhase::Bubble, *this, app);
      if (!app.propagate_event())
        return finish();
    }
  }
  // Reached only when no listener in the tree kept the action.
  app.dispatch_global_action_listeners(action, DispatchPhase::Bubble);
  finish();
}

// Dispatch is deferred, but the focus is the one held at the time of the call, so a focus change
// in between does not redirect the action.
void Window::dispatch_action(BoxedAction action, App& app) {
  std::optional<FocusId> focus = m_focus;
  // A focus id whose handle no longer exists is dropped, and the action then goes to node 0.
  if (focus && !FocusHandle::for_id(*focus, app.focus_handles()))
    focus.reset();
  const AnyWindowHandle handle = m_handle;
  // Shared ownership keeps the action alive until the deferred call and allows the lambda to be
  // copied.
  std::shared_ptr<Action> shared(std::move(action));
  app.defer([handle, focus, shared](App& app) {
    base::Result<void> result = app.update_window(handle, [&](AnyView&, Window& window, App& app) {
      std::optional<DispatchNodeId> node;
      // Looked up when the call runs, against the frame rendered by then; an element that has gone
      // from it falls back to node 0.
      if (focus)
        node = window.m_rendered_frame.dispatch_tree.node_for_focus(*focus);
      window.dispatch_action_on_node(node.value_or(0), *shared, app);
    });
    if (!result)
      log_error(k_window_target, "{}", result.error().message);
  });
}

// Answers from the last rendered frame without drawing a new one. Before anything has been drawn
// no action is available.
bool Window::is_action_available(const Action& action, App& app) const {
  const DispatchTree& tree = m_rendered_frame.dispatch_tree;
  if (tree.len() == 0)
    return false;
  DispatchNodeId node = 0;
  if (m_focus && FocusHandle::for_id(*m_focus, app.focus_handles()))
    node = focused_node();
  return tree.is_action_available(action, node);
}

std::vector<KeyContext> Window::context_stack() const {
  const DispatchTree& tree = m_rendered_frame.dispatch_tree;
  // Needed because focused_node can answer 0 for a tree that has no nodes.
  if (tree.len() == 0)
    return {};
  return tree.context_stack_of(tree.dispatch_path(focused_node()));
}

std::optional<std::vector<KeyContext>> Window::context_stack_for_focus_handle(const FocusHandle& handle) const {
  const DispatchTree& tree = m_rendered_frame.dispatch_tree;
  // Unlike context_stack there is no fallback to node 0: a handle that is not in the rendered
  // frame gives nullopt, which callers can tell apart from an empty stack.
  std::optional<DispatchNodeId> node = tree.node_for_focus(handle.id());
  if (!node)
    return std::nullopt;
  return tree.context_stack_of(tree.dispatch_path(*node));
}

std::optional<KeyBinding> Window::highest_precedence_binding_for_action_in(const Action& action,
                                                                           const FocusHandle& handle,
                                                                           App& app) const {
  std::optional<std::vector<KeyContext>> contexts = context_stack_for_focus_handle(handle);
  // An element that was not drawn has no contexts to match against, so it gets no binding rather
  // than one found with an empty stack.
  if (!contexts)
    return std::nullopt;
  return KeystrokeMatcher(*app.keymap()).highest_precedence_binding_for_action(action, *contexts);
}

}  // namespace fendrel
