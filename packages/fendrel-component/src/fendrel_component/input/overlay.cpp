/*
 * Produces the search panel and popover elements an input shows in one frame, while the entities
 * behind them live on between frames. The public entry point picks the input's mode and hands over
 * to a template, which takes the input's host out of the mode's registry or builds one, syncs it
 * with the input's state, collects the elements and puts the host back. The host remembers the
 * search values the panel was last told, and comparing them with the current ones separates an
 * idle frame from a real change. An input that needs no overlay gives up its host, and the same
 * pass clears hosts whose input is gone.
 */
#include "fendrel_component/input/overlay.h"

#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace fendrel_component::input::overlay {

using namespace fendrel;

// Must cover every field that sync compares: one left out would differ again on the next frame and
// show or hide the panel each time.
template <class M>
void InputOverlayHost<M>::store(const SearchSyncValues& now) {
  synced_anchor_offset = now.anchor_offset;
  synced_query = now.query;
  synced_open_count = now.open_count;
  synced_open = now.open;
  synced_replace_mode = now.replace_mode;
}

// Example: the panel was last told "ab" and the user types "c" in it. The input's query becomes
// "abc", the panel already shows "abc", so the values are only recorded. Had the input's side set
// "xyz" instead, the panel would still show "ab" and would be shown again with the new query.
template <class M>
void InputOverlayHost<M>::sync(const SearchSyncValues& now, SearchSession session, Window& window, App& app) {
  // The panel's own replace mode, before the copy overwrites it: a toggle
  // the panel made itself shows there.
  const bool panel_replace_mode = search_panel.read(app).session().replace_mode();
  // Done before the early return, so the panel gets the current session even when none of the
  // compared values changed.
  search_panel.update(app, [&](SearchPanel<M>& panel, Context<SearchPanel<M>>&) {
    panel.set_session(std::move(session));
  });
  if (now.anchor_offset == synced_anchor_offset && now.query == synced_query && now.open_count == synced_open_count &&
      now.open == synced_open && now.replace_mode == synced_replace_mode)
    return;
  // Soft means the panel itself may be the source: open before and after, same anchor, same open
  // count. If the panel and the last synced value both have replace mode off and the input now has
  // it on, the input's side switched it, so the change is not soft. If the panel has it on
  // already, the toggle was its own.
  const bool soft = synced_open && now.open &&
                    (now.replace_mode == panel_replace_mode || now.replace_mode == synced_replace_mode) &&
                    now.anchor_offset == synced_anchor_offset && now.open_count == synced_open_count;
  if (soft) {
    const SharedString shown = search_panel.read(app).query(app);
    store(now);
    // Typed in the panel: echoing it back would reset the field under the
    // user's fingers.
    if (shown.view() == now.query)
      return;
  }
  // Reached by a soft change too when the texts differ; storing the same values twice does no
  // harm.
  store(now);
  search_panel.update(app, [&](SearchPanel<M>& panel, Context<SearchPanel<M>>& cx) {
    if (now.open)
      panel.show_with_focus(now.query, now.replace_mode, now.anchor_offset, true, window, cx);
    else
      panel.hide_with_focus(true, window, cx);
  });
}

namespace {

// Whether the registry holds anything that a render without overlays would
// change: this input's host or the host of a dropped input. Read without
// touching the global, so that an idle input notifies nobody.
template <class M>
bool registry_needs_sweep(const InputOverlayRegistry<M>& registry, EntityId id) {
  if (registry.hosts.empty())
    return false;
  // The cheap lookup goes first; the scan below visits the other hosts and stops at the first
  // whose input is gone.
  if (registry.hosts.contains(id))
    return true;
  for (const auto& [key, entry] : registry.hosts)
    if (!entry.input.upgrade())
      return true;
  return false;
}

}  // namespace

template <class M>
InputOverlays render_overlays(const Entity<InputBaseState<M>>& input, Window& window, App& app) {
  using Registry = InputOverlayRegistry<M>;
  using Mode = OverlayMode<M>;
  const EntityId id = input.entity_id();
  // 1.
  Mode::install_action_handler(input, app);
  // 2.
  bool needed = input.read(app).search().open();
  if (!needed) {
    // Taken only to decide whether anything shows. Modes without popovers return none, so for them
    // the search alone decides.
    const std::optional<LspSnapshot> snapshot = Mode::lsp_snapshot(input, app);
    needed = snapshot && snapshot->shows_anything();
  }
  // 3.
  if (!needed) {
    if (app.has_global<Registry>() && registry_needs_sweep(app.global<Registry>(), id)) {
      // The hosts leave the map before they are dropped, so that releasing
      // their entities never meets a half-changed map.
      std::vector<InputOverlayHost<M>> dropped;
      auto& hosts = app.global_mut<Registry>().hosts;
      for (auto at = hosts.begin(); at != hosts.end();) {
        // Erasing yields the next position, so only the other branch advances. A dropped input's
        // host stays in the map until an input of the same mode renders without overlays and gets
        // here.
        if (at->first == id || !at->second.input.upgrade()) {
          dropped.push_back(std::move(at->second.host));
          at = hosts.erase(at);
        } else {
          ++at;
        }
      }
    }
    return {};
  }
  // 4.
  if (!app.has_global<Registry>())
    app.set_global(Registry{});
  // From here to step 10 the host belongs to this call and not to the map, so building and syncing
  // may change the registry without invalidating it. A key routed by route_menu_action in between
  // finds no host and is answered false.
  std::optional<InputOverlayHost<M>> host;
  {
    auto node = app.global_mut<Registry>().hosts.extract(id);
    if (!node.empty())
      host.emplace(std::move(node.mapped().host));
  }
  // The starting values describe a closed search with an empty query. If the search is open now,
  // synced_open differs, the change cannot be soft, and the panel is shown in this same frame.
  if (!host)
    host.emplace(InputOverlayHost<M>{.synced_anchor_offset = std::nullopt,
                                     .synced_query = {},
                                     .synced_open_count = 0,
                                     .synced_open = false,
                                     .synced_replace_mode = false,
                                     .lsp = Mode::build_lsp(input, window, app),
                                     .search_panel = SearchPanel<M>::make(input, window, app)});
  // 5.
  const std::optional<LspSnapshot> snapshot = Mode::lsp_snapshot(input, app);
  // The values and the session are copied out because the reference points into the app's state,
  // while sync needs the app mutable.
  const InputBaseState<M>& state = input.read(app);
  SearchSyncValues now{.anchor_offset = state.search().match_anchor(),
                       .query = state.search().query(),
                       .open_count = state.search_open_count(),
                       .open = state.search().open(),
                       .replace_mode = state.search().replace_mode()};
  SearchSession session = state.search();
  // 6.
  host->sync(now, std::move(session), window, app);
  // 7.
  if (host->lsp && snapshot)
    Mode::sync_lsp(*host->lsp, input, *snapshot, window, app);
  InputOverlays result;
  // 8.
  if (now.open)
    result.search_panel = into_any_element(host->search_panel);
  // 9.
  if (host->lsp && snapshot) {
    // Four is the most append_popovers adds: two menus, the hover and the diagnostic.
    result.popovers.reserve(4);
    Mode::append_popovers(*host->lsp, *snapshot, result.popovers, window, app);
  }
  // 10.
  app.global_mut<Registry>().hosts.insert_or_assign(
      id, typename Registry::Entry{.input = input.downgrade(), .host = std::move(*host)});
  return result;
}

// The template bodies exist only in this file, so each mode has to be instantiated here; a new
// mode without these lines would fail to link.
template struct InputOverlayHost<InputMode>;
template struct InputOverlayHost<TextareaMode>;
template struct InputOverlayHost<EditorMode>;
template InputOverlays render_overlays<InputMode>(const Entity<InputBaseState<InputMode>>&, Window&, App&);
template InputOverlays render_overlays<TextareaMode>(const Entity<InputBaseState<TextareaMode>>&, Window&, App&);
template InputOverlays render_overlays<EditorMode>(const Entity<InputBaseState<EditorMode>>&, Window&, App&);

}  // namespace fendrel_component::input::overlay

namespace fendrel_component::input {

// Liveness is checked before the visit, so a state whose input is gone yields no overlays. The
// generic lambda lets the entity's type choose the mode.
InputOverlays render_overlays(const TextInputState& state, fendrel::Window& window, fendrel::App& app) {
  if (!state.alive())
    return {};
  return state.visit([&](const auto& entity) { return overlay::render_overlays(entity, window, app); });
}

}  // namespace fendrel_component::input
