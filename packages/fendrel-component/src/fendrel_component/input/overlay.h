// What keeps an input's overlays alive across frames: one host per input
// that shows an overlay, in a registry per input mode (an application
// global). The host owns the input's search panel, keeps it in step with
// the input's search session, and re-shows it only when the input side
// changed something the panel does not already show.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fendrel/entity/entity.h"
#include "fendrel/entity/entity_id.h"
#include "fendrel_component/input/overlays.h"
#include "fendrel_component/input/search.h"

namespace fendrel_component::input::overlay {

using search::SearchPanel;
using search::SearchSession;

// What a code editor's language-server popovers show now. Plain value.
struct LspSnapshot {
  bool completion_open = false;
  bool code_action_open = false;
  bool hover_present = false;
  std::shared_ptr<const void> diagnostic;

  bool shows_anything() const { return completion_open || code_action_open || hover_present || diagnostic; }
};

// A code editor's popover entities. Holds none until the editor's
// popovers exist. Plain value.
struct LspOverlays {};

// The per-mode half of the overlays: only code editors have popovers.
template <class M>
struct OverlayMode {
  using Input = fendrel::Entity<InputBaseState<M>>;
  static void install_action_handler(const Input&, fendrel::App&) {}
  static std::optional<LspSnapshot> lsp_snapshot(const Input&, const fendrel::App&) { return std::nullopt; }
  static std::optional<LspOverlays> build_lsp(const Input&, fendrel::Window&, fendrel::App&) { return std::nullopt; }
  static void sync_lsp(LspOverlays&, const Input&, const LspSnapshot&, fendrel::Window&, fendrel::App&) {}
  // The popover elements of `lsp`, in order.
  static void append_popovers(LspOverlays&, const LspSnapshot&, std::vector<fendrel::AnyElement>&, fendrel::Window&,
                              fendrel::App&) {}
};

// What `sync` compares: the input's search as it stands now. Plain value.
struct SearchSyncValues {
  std::optional<std::size_t> anchor_offset;
  std::string query;
  std::uint64_t open_count = 0;
  bool open = false;
  bool replace_mode = false;
};

// One per input with an overlay. Move-only (owns the panel's handle).
template <class M>
struct InputOverlayHost {
  std::optional<std::size_t> synced_anchor_offset;
  std::string synced_query;
  std::uint64_t synced_open_count = 0;
  bool synced_open = false;
  bool synced_replace_mode = false;
  std::optional<LspOverlays> lsp;
  fendrel::Entity<SearchPanel<M>> search_panel;

  // Gives the panel `session` (the input's, copied this frame), then
  // re-shows or hides it when `now` differs from what it was last told,
  // except when the difference came from the panel itself.
  void sync(const SearchSyncValues& now, SearchSession session, fendrel::Window& window, fendrel::App& app);

 private:
  void store(const SearchSyncValues& now);
};

// The hosts of one mode by input entity; one application global per mode,
// made on first need and never removed.
template <class M>
struct InputOverlayRegistry {
  struct Entry {
    fendrel::WeakEntity<InputBaseState<M>> input;
    InputOverlayHost<M> host;
  };
  std::unordered_map<fendrel::EntityId, Entry> hosts;
};

// The overlays of `input` this frame (see overlay.cpp for the steps).
template <class M>
InputOverlays render_overlays(const fendrel::Entity<InputBaseState<M>>& input, fendrel::Window& window,
                              fendrel::App& app);

extern template InputOverlays render_overlays<InputMode>(const fendrel::Entity<InputBaseState<InputMode>>&,
                                                         fendrel::Window&, fendrel::App&);
extern template InputOverlays render_overlays<TextareaMode>(const fendrel::Entity<InputBaseState<TextareaMode>>&,
                                                            fendrel::Window&, fendrel::App&);
extern template InputOverlays render_overlays<EditorMode>(const fendrel::Entity<InputBaseState<EditorMode>>&,
                                                          fendrel::Window&, fendrel::App&);

}  // namespace fendrel_component::input::overlay
