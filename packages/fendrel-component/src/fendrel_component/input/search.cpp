/*
 * Drives the search of one input from a panel with a query and a replacement field. A change of
 * the query goes through `update_search_query` to `send_query`, which updates the searched input
 * and then copies its session back for the view. Stepping and replacing work on the input's own
 * session instead, so the panel's copy catches up only when it is next replaced. The input is held
 * weakly, so an operation upgrades the handle first and must cope with finding nothing.
 */
#include "fendrel_component/input/search.h"

#include <algorithm>
#include <string>
#include <utility>

#include "fendrel/action/action_registry.h"
#include "fendrel/app/app.h"
#include "fendrel/window/window.h"

namespace fendrel_component::input::search {

using namespace fendrel;
using fendrel_base::input::CaseFolding;
using fendrel_base::input::InputEvent;
using fendrel_base::input::ScrollRule;
using fendrel_base::input::SearchMatcher;

void register_search_actions(ActionRegistry& registry) { registry.add<Tab>(); }

namespace {

// Flips between two values: anything that is not `AsciiFolded` becomes `AsciiFolded`.
CaseFolding opposite(CaseFolding folding) {
  return folding == CaseFolding::AsciiFolded ? CaseFolding::Exact : CaseFolding::AsciiFolded;
}

}  // namespace

template <class M>
Entity<SearchPanel<M>> SearchPanel<M>::make(Entity<Searched> editor, Window& window, App& app) {
  auto make_field = [&] {
    return app.new_entity<Field>([&](Context<Field>& fcx) { return Field::make(window, fcx); });
  };
  // Both fields exist before the panel entity, since the panel's constructor takes their handles.
  Entity<Field> query_input = make_field();
  Entity<Field> replace_input = make_field();
  WeakEntity<Searched> weak = editor.downgrade();
  Entity<Self> panel = app.new_entity<Self>([&](Cx& cx) {
    // `query_input` is copied because the subscription below still needs it; the other two handles
    // have their last use here and are moved.
    Self made(std::move(weak), query_input, std::move(replace_input));
    // Every change of the query runs the search again, at once.
    made.m_subscriptions.push_back(
        cx.template subscribe<InputEvent>(query_input, [](Self& self, Entity<Field>, const InputEvent& event, Cx& cx) {
          if (event.kind == InputEvent::Kind::Changed)
            self.update_search_query(std::nullopt, cx);
        }));
    return made;
  });
  // The searched input was given up; only the panel's weak handle remains.
  { [[maybe_unused]] Entity<Searched> released = std::move(editor); }
  return panel;
}

template <class M>
SharedString SearchPanel<M>::query(const App& app) const {
  return SharedString(m_query_input.read(app).text().to_string());
}

// Asked again by each replacing operation and not just by the view, because the input can become
// read-only or vanish between a render and the click.
template <class M>
bool SearchPanel<M>::replaceable(const App& app) const {
  std::optional<Entity<Searched>> editor = m_editor.upgrade();
  if (!editor)
    return false;
  const Searched& state = editor->read(app);
  return state.replace_enabled() && !state.disabled() && !state.readonly();
}

// Text and case option travel together, so the input never searches with one new and the other
// stale. When the input is gone, the copy keeps its old matches and the offset is applied to
// those.
template <class M>
void SearchPanel<M>::send_query(CaseFolding folding, std::optional<std::size_t> offset, Cx& cx) {
  const std::string query = m_query_input.read(cx).text().to_string();
  if (std::optional<Entity<Searched>> editor = m_editor.upgrade()) {
    editor->update(cx, [&](Searched& state, Context<Searched>& ecx) { state.update_search_query(query, folding, ecx); });
    // Copied after the update, so the copy carries the result of the query just sent.
    m_session = editor->read(cx).search();
  }
  SearchMatcher& matcher = m_session.matcher();
  const SearchMatcher::Matches& matches = *matcher.matches();
  if (offset && !matches.empty()) {
    // A match that ends exactly at the offset still counts. With matches 2-5, 8-11 and 20-23,
    // offset 11 selects index 1, and offset 30 finds none and falls back to index 2.
    const auto first = std::ranges::find_if(matches, [&](const ByteRange& match) { return match.end >= *offset; });
    matcher.set_current(first == matches.end() ? matches.size() - 1
                                               : static_cast<std::size_t>(first - matches.begin()));
  }
  cx.notify();
}

template <class M>
void SearchPanel<M>::update_search_query(std::optional<std::size_t> offset, Cx& cx) {
  send_query(m_session.folding(), offset, cx);
}

template <class M>
void SearchPanel<M>::toggle_case(Cx& cx) {
  const CaseFolding folding = opposite(m_session.folding());
  // Without the input, `send_query` leaves the copy alone, so the new case option has to be stored
  // here or the toggle would not move.
  if (!m_editor.upgrade())
    m_session.update_query(m_session.query(), folding);
  send_query(folding, std::nullopt, cx);
}

template <class M>
void SearchPanel<M>::show_with_focus(std::string_view query, bool replace_mode, std::optional<std::size_t> offset,
                                     bool focus, Window& window, Cx& cx) {
  m_session.set_open(true);
  m_session.set_replace_mode(replace_mode);
  m_query_input.update(cx, [&](Field& field, Context<Field>& fcx) {
    if (focus)
      field.focus(window, fcx);
    // Silent: no change event, so the query is sent once, below.
    if (!query.empty())
      field.set_value(query, window, fcx);
    // Selecting comes after the text is set so that it covers the new text, and the next typed
    // character replaces it all.
    field.on_action_select_all(window, fcx);
    fcx.notify();
  });
  // Runs once the field's update is over, because it reads the query back from the field.
  update_search_query(offset, cx);
}

template <class M>
void SearchPanel<M>::hide_with_focus(bool focus, Window& window, Cx& cx) {
  m_session.set_open(false);
  // Focus can go back only to an input that still exists; otherwise just the copy is closed.
  if (std::optional<Entity<Searched>> editor = m_editor.upgrade())
    editor->update(cx, [&](Searched& state, Context<Searched>& ecx) {
      state.close_search(ecx);
      if (focus)
        state.focus(window, ecx);
    });
  cx.notify();
}

template <class M>
void SearchPanel<M>::toggle_replace_mode(Window& window, Cx& cx) {
  if (!replaceable(cx))
    return;
  const bool was_on = m_session.replace_mode();
  m_session.set_replace_mode(!was_on);
  if (std::optional<Entity<Searched>> editor = m_editor.upgrade())
    editor->update(cx, [&](Searched& state, Context<Searched>& ecx) {
      // The input's own conditions are checked again, so its replace mode cannot be switched on
      // while it refuses replacing. Switching off always passes.
      state.search().set_replace_mode(!was_on && state.replace_enabled() && !state.disabled() && !state.readonly());
      ecx.notify();
    });
  // Turning the mode on moves to the replacement field. Turning it off moves to the query field,
  // as the replacement row is no longer drawn.
  const Entity<Field>& target = was_on ? m_query_input : m_replace_input;
  window.focus(target.read(cx).focus_handle());
  cx.notify();
}

template <class M>
void SearchPanel<M>::cycle_focus(Window& window, Cx& cx) {
  if (!m_session.replace_mode() || !replaceable(cx))
    return;
  const FocusHandle& query = m_query_input.read(cx).focus_handle();
  const std::optional<FocusId> focused = window.focused();
  // With two fields, forward and backward are the same move. Focus anywhere but in the query
  // field, or nowhere, leads to the query field.
  const bool in_query = focused && *focused == query.id();
  window.focus(in_query ? m_replace_input.read(cx).focus_handle() : query);
}

template <class M>
void SearchPanel<M>::step(bool forward, Cx& cx) {
  std::optional<Entity<Searched>> editor = m_editor.upgrade();
  if (!editor)
    return;
  editor->update(cx, [&](Searched& state, Context<Searched>& ecx) {
    SearchMatcher& matcher = state.search().matcher();
    // Brings the matches up to the present text before any range is read from them.
    matcher.update(state.text());
    const SearchMatcher::Matches& matches = *matcher.matches();
    const std::size_t n = matches.size();
    // Also keeps `n - 1` below from wrapping round at zero.
    if (n == 0)
      return;
    // An index past the end is clamped before stepping. With 3 matches and current 7, `at` is 2,
    // so forward wraps to 0 and backward gives 1.
    const std::size_t at = std::min(matcher.current(), n - 1);
    const std::size_t current = forward ? (at + 1 < n ? at + 1 : 0) : (at == 0 ? n - 1 : at - 1);
    matcher.set_current(current);
    const ByteRange& match = matches[current];
    // Scrolls to the edge that lies in the direction of travel: the end going forward, the start
    // going back.
    state.scroll_to_with_padding(forward ? match.end : match.start, ScrollRule::Either, true, ecx);
    ecx.notify();
  });
}

template <class M>
void SearchPanel<M>::next(Window&, Cx& cx) {
  step(true, cx);
}

template <class M>
void SearchPanel<M>::prev(Window&, Cx& cx) {
  step(false, cx);
}

template <class M>
void SearchPanel<M>::replace(bool all, Window& window, Cx& cx) {
  if (!replaceable(cx)) {
    // Drops replace mode from the copy so that the next draw leaves out the replacement row, and
    // changes no text.
    m_session.set_replace_mode(false);
    cx.notify();
    return;
  }
  const std::string replacement = m_replace_input.read(cx).text().to_string();
  std::optional<Entity<Searched>> editor = m_editor.upgrade();
  if (!editor)
    return;
  editor->update(cx, [&](Searched& state, Context<Searched>& ecx) {
    if (all)
      static_cast<void>(state.replace_all_search_matches(replacement, window, ecx));
    else
      static_cast<void>(state.replace_current_search_match(replacement, window, ecx));
  });
}

template <class M>
void SearchPanel<M>::replace_next(Window& window, Cx& cx) {
  replace(false, window, cx);
}

template <class M>
void SearchPanel<M>::replace_all(Window& window, Cx& cx) {
  replace(true, window, cx);
}

// The fields let these keys bubble; here they stop.
template <class M>
void SearchPanel<M>::on_action_enter(const fendrel_base::input::Enter& action, Window& window, Cx& cx) {
  // Shift reverses the direction, so Shift+Enter goes to the preceding match.
  if (action.shift)
    prev(window, cx);
  else
    next(window, cx);
  cx.app().set_propagate_event(false);
}

template <class M>
void SearchPanel<M>::on_action_escape(const fendrel_base::input::Escape&, Window& window, Cx& cx) {
  hide_with_focus(true, window, cx);
  cx.app().set_propagate_event(false);
}

template <class M>
void SearchPanel<M>::on_action_tab(const fendrel_base::input::IndentInline&, Window& window, Cx& cx) {
  cycle_focus(window, cx);
  cx.app().set_propagate_event(false);
}

template <class M>
void SearchPanel<M>::on_action_tab_prev(const fendrel_base::input::OutdentInline&, Window& window, Cx& cx) {
  cycle_focus(window, cx);
  cx.app().set_propagate_event(false);
}

template <class M>
void SearchPanel<M>::on_action_replace(const fendrel_base::input::Replace&, Window& window, Cx& cx) {
  toggle_replace_mode(window, cx);
  cx.app().set_propagate_event(false);
}

// The header declares these three as extern templates, so the members are generated here. `render`
// has its body and its own instantiations in search_view.cpp; another mode needs an entry in all
// three places.
template class SearchPanel<InputMode>;
template class SearchPanel<TextareaMode>;
template class SearchPanel<EditorMode>;

}  // namespace fendrel_component::input::search
