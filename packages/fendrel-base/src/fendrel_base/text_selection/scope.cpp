// Selection scopes: the identifier counter, the stacks of open scopes that
// participants read when they register, the marker element that keeps them,
// and the activation that chooses which scope takes part in gestures.
#include "fendrel_base/text_selection/scope.h"

#include <atomic>
#include <limits>

#include "fendrel/app/context.h"
#include "fendrel/util/fatal.h"
#include "fendrel/window/window.h"

namespace fendrel_base::text_selection {

using namespace fendrel;

namespace {

// The value the next identifier takes. Never 0: 0 stands for "no scope"
// where a plain number is stored.
constinit std::atomic<std::uint64_t> g_scope_next_id{1};

// Pops the scope it was made for when the phase around which it was pushed
// ends, also when that phase fails, so that a failing frame leaves no scope
// open for the elements after it.
struct ScopeOpen {
  ScopeOpen(WindowId window, TextSelectionScopeId scope, App& app) : window(window), app(app) {
    push_text_selection_scope(window, scope, app);
  }
  ScopeOpen(const ScopeOpen&) = delete;
  ScopeOpen& operator=(const ScopeOpen&) = delete;
  ~ScopeOpen() { pop_text_selection_scope(window, app); }

  WindowId window;
  App& app;
};

// Whether the selection has an end on a participant of `scope`, as that
// participant last registered.
bool scope_holds_an_end(const WindowSelectionState& state, TextSelectionScopeId scope) {
  auto in_scope = [&](const std::optional<SelectionEndpoint>& end) {
    if (!end || !end->participant)
      return false;
    auto found = state.participants.find(end->participant->entity_id());
    return found != state.participants.end() && found->second.registration->scope == scope;
  };
  return in_scope(state.anchor) || in_scope(state.head);
}

}  // namespace

TextSelectionScopeId TextSelectionScopeId::next() {
  // The increment refuses to wrap: once the counter stands at its end it
  // stays there and every later call stops too.
  std::uint64_t current = g_scope_next_id.load(std::memory_order_relaxed);
  do {
    if (current == std::numeric_limits<std::uint64_t>::max())
      fatal("text selection scope identifiers exhausted");
  } while (!g_scope_next_id.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
  return TextSelectionScopeId{current};
}

void set_text_selection_scope_counter_for_tests(std::uint64_t next) {
  g_scope_next_id.store(next == 0 ? 1 : next, std::memory_order_relaxed);
}

void push_text_selection_scope(WindowId window, TextSelectionScopeId scope, App& app) {
  if (!app.has_global<TextSelectionScopeStacks>())
    app.set_global(TextSelectionScopeStacks{});
  app.global_mut<TextSelectionScopeStacks>().stacks[window].push_back(scope);
}

void pop_text_selection_scope(WindowId window, App& app) {
  // Fatal without the global: a pop never comes before the first push.
  auto& stacks = app.global_mut<TextSelectionScopeStacks>().stacks;
  auto found = stacks.find(window);
  if (found == stacks.end())
    return;
  if (!found->second.empty())
    found->second.pop_back();
  // The list goes with the entry, so a window with nothing open costs none.
  if (found->second.empty())
    stacks.erase(found);
}

std::optional<TextSelectionScopeId> open_text_selection_scope(WindowId window, const App& app) {
  if (!app.has_global<TextSelectionScopeStacks>())
    return std::nullopt;
  const auto& stacks = app.global<TextSelectionScopeStacks>().stacks;
  auto found = stacks.find(window);
  if (found == stacks.end() || found->second.empty())
    return std::nullopt;
  return found->second.back();
}

std::optional<TextSelectionScopeId> take_pending_text_selection_scope(WindowId window, App& app) {
  if (!app.has_global<PendingTextSelectionScopes>())
    return std::nullopt;
  // Read first: a window with nothing pending queues no change of the
  // global.
  if (!app.global<PendingTextSelectionScopes>().scopes.contains(window))
    return std::nullopt;
  auto& scopes = app.global_mut<PendingTextSelectionScopes>().scopes;
  auto found = scopes.find(window);
  const TextSelectionScopeId taken = found->second;
  scopes.erase(found);
  return taken;
}

void TextSelection::activate_scope(std::optional<TextSelectionScopeId> scope, Window& window, App& app) {
  // A window on its way out would leave a pending entry that nothing takes.
  if (window.removed())
    return;
  const WindowId id = window.window_id();
  std::optional<Entity<WindowSelectionState>> state = WindowSelectionState::existing(id, app);
  if (!state) {
    if (!app.has_global<PendingTextSelectionScopes>())
      app.set_global(PendingTextSelectionScopes{});
    auto& scopes = app.global_mut<PendingTextSelectionScopes>().scopes;
    // No pending scope is the same as a pending base content.
    if (scope)
      scopes.insert_or_assign(id, *scope);
    else
      scopes.erase(id);
    return;
  }
  ClearHandlers handlers =
      state->update(app, [&](WindowSelectionState& kept, Context<WindowSelectionState>& cx) -> ClearHandlers {
        if (kept.active_scope == scope)
          return {};
        ClearHandlers cleared = kept.clear_state(cx.app());
        kept.active_scope = scope;
        kept.publish_snapshots(cx.app());
        return cleared;
      });
  dispatch_clear_handlers(std::move(handlers), app);
}

void TextSelection::close_scope(TextSelectionScopeId closed, std::optional<TextSelectionScopeId> below,
                                Window& window, App& app) {
  std::optional<Entity<WindowSelectionState>> state = WindowSelectionState::existing(window.window_id(), app);
  if (!state || window.removed()) {
    activate_scope(below, window, app);
    return;
  }
  // One clear for both reasons: the selection lies in the closed layer, or
  // the active scope changes.
  ClearHandlers handlers =
      state->update(app, [&](WindowSelectionState& kept, Context<WindowSelectionState>& cx) -> ClearHandlers {
        if (kept.active_scope == below && !scope_holds_an_end(kept, closed))
          return {};
        ClearHandlers cleared = kept.clear_state(cx.app());
        kept.active_scope = below;
        kept.publish_snapshots(cx.app());
        return cleared;
      });
  dispatch_clear_handlers(std::move(handlers), app);
}

// ---------------------------------------------------------------------------
// The marker

std::pair<LayoutId, NoState> TextSelectionScopeMarker::request_layout(const std::optional<GlobalElementId>&,
                                                                      Window& window, App& app) {
  ScopeOpen open(window.window_id(), m_scope, app);
  return {m_content.request_layout(window, app), NoState{}};
}

NoState TextSelectionScopeMarker::prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&,
                                           Window& window, App& app) {
  ScopeOpen open(window.window_id(), m_scope, app);
  m_content.prepaint(window, app);
  return {};
}

void TextSelectionScopeMarker::paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, NoState&,
                                     Window& window, App& app) {
  ScopeOpen open(window.window_id(), m_scope, app);
  m_content.paint(window, app);
}

}  // namespace fendrel_base::text_selection
