// The find-and-replace panel of one text input: a query field with a case
// toggle, a replacement field, previous and next, replace one and replace
// all. The searched input keeps the search itself (its `SearchSession`); the
// panel drives it through updates of the input and keeps a copy of the
// session to show. The input's overlay host creates the panel, refreshes
// the copy on every render and opens and closes it in step with the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/action/action.h"
#include "fendrel/app/context.h"
#include "fendrel/element/any_element.h"
#include "fendrel/entity/entity.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/input/base/state.h"

namespace fendrel {
class ActionRegistry;
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::input::search {

using fendrel_base::input::EditorMode;
using fendrel_base::input::InputBaseState;
using fendrel_base::input::InputMode;
using fendrel_base::input::SearchSession;
using fendrel_base::input::TextareaMode;

// "input::Tab": declared so that a keymap may name it; no key of the system
// makes it and nothing answers it (the panel moves between its fields on
// "input::IndentInline" and "input::OutdentInline"). Built from any JSON.
class Tab final : public fendrel::UnitAction<Tab> {
 public:
  static constexpr std::string_view k_name = "input::Tab";
};

// The match counter: "current/count" counted from 1, "0/0" without
// matches; a current index past the end (a copy a frame older than the
// matches) shows the last match.
std::string counter_text(std::size_t current, std::size_t count);

// Adds "input::Tab" to `registry`.
void register_search_actions(fendrel::ActionRegistry& registry);

// One per searched input, owned by the input's overlay host. Threading:
// main-thread-only; an entity, touched inside its updates. The panel never
// keeps the searched input alive: every operation first upgrades its weak
// handle and does without the input once it is gone.
template <class M>
class SearchPanel {
 public:
  using Self = SearchPanel<M>;
  using Cx = fendrel::Context<Self>;
  using Searched = InputBaseState<M>;
  using Field = InputBaseState<InputMode>;

  // A new panel over `editor` with two empty fields; only the weak form of
  // `editor` is kept.
  static fendrel::Entity<Self> make(fendrel::Entity<Searched> editor, fendrel::Window& window, fendrel::App& app);

  SearchPanel(SearchPanel&&) noexcept = default;
  SearchPanel& operator=(SearchPanel&&) noexcept = default;

  // The text in the query field.
  fendrel::SharedString query(const fendrel::App& app) const;
  // Whether the searched input still exists, lets replacing and is neither
  // disabled nor read-only.
  bool replaceable(const fendrel::App& app) const;

  // Sends the query field's text (literally, as typed) and the case option
  // to the searched input, takes a fresh copy of its session, and, given an
  // offset, makes current in the copy the first match that ends at or after
  // it (the last when all end before it).
  void update_search_query(std::optional<std::size_t> offset, Cx& cx);
  // Opens the panel; a non-empty `query` replaces the query field's text
  // silently; the field's whole text ends selected either way.
  void show_with_focus(std::string_view query, bool replace_mode, std::optional<std::size_t> offset, bool focus,
                       fendrel::Window& window, Cx& cx);
  // Closes the panel and the searched input's search; the query stays.
  void hide_with_focus(bool focus, fendrel::Window& window, Cx& cx);
  void toggle_replace_mode(fendrel::Window& window, Cx& cx);
  // Between the two fields while replace mode is on.
  void cycle_focus(fendrel::Window& window, Cx& cx);
  // The following or preceding match of the searched input, wrapping.
  void next(fendrel::Window& window, Cx& cx);
  void prev(fendrel::Window& window, Cx& cx);
  // The current match, or every match, replaced by the replacement field's
  // text, as one undoable edit each.
  void replace_next(fendrel::Window& window, Cx& cx);
  void replace_all(fendrel::Window& window, Cx& cx);
  // The case toggle: flips the case option and runs the query again at once.
  void toggle_case(Cx& cx);

  // The keys of the two fields that bubble up to the panel; each consumes
  // its action.
  void on_action_enter(const fendrel_base::input::Enter& action, fendrel::Window& window, Cx& cx);
  void on_action_escape(const fendrel_base::input::Escape& action, fendrel::Window& window, Cx& cx);
  void on_action_tab(const fendrel_base::input::IndentInline& action, fendrel::Window& window, Cx& cx);
  void on_action_tab_prev(const fendrel_base::input::OutdentInline& action, fendrel::Window& window, Cx& cx);
  void on_action_replace(const fendrel_base::input::Replace& action, fendrel::Window& window, Cx& cx);

  // Nothing while closed; otherwise the bar (search_view.cpp).
  fendrel::AnyElement render(fendrel::Window& window, Cx& cx);

  // The copy of the searched input's session that the view shows; the
  // overlay host replaces it on every render.
  const SearchSession& session() const { return m_session; }
  void set_session(SearchSession session) { m_session = std::move(session); }
  const fendrel::WeakEntity<Searched>& editor() const { return m_editor; }
  const fendrel::Entity<Field>& query_input() const { return m_query_input; }
  const fendrel::Entity<Field>& replace_input() const { return m_replace_input; }
  // The width of the query area at the latest prepaint; the replacement
  // field takes it.
  float query_width() const { return m_query_width; }
  // The view's prepaint only; no redraw.
  void set_query_width(float width) { m_query_width = width; }

 private:
  SearchPanel(fendrel::WeakEntity<Searched> editor, fendrel::Entity<Field> query_input,
              fendrel::Entity<Field> replace_input)
      : m_editor(std::move(editor)),
        m_query_input(std::move(query_input)),
        m_replace_input(std::move(replace_input)) {}

  void send_query(fendrel_base::input::CaseFolding folding, std::optional<std::size_t> offset, Cx& cx);
  void step(bool forward, Cx& cx);
  void replace(bool all, fendrel::Window& window, Cx& cx);

  fendrel::WeakEntity<Searched> m_editor;
  fendrel::Entity<Field> m_query_input;
  fendrel::Entity<Field> m_replace_input;
  SearchSession m_session;
  std::vector<fendrel::Subscription> m_subscriptions;
  float m_query_width = 0.0f;
};

extern template class SearchPanel<InputMode>;
extern template class SearchPanel<TextareaMode>;
extern template class SearchPanel<EditorMode>;

}  // namespace fendrel_component::input::search
