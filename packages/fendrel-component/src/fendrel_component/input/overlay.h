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

#include "fendrel/action/action.h"
#include "fendrel/entity/entity.h"
#include "fendrel/entity/entity_id.h"
#include "fendrel_base/input/editor/diagnostics.h"
#include "fendrel_component/input/code_action_menu.h"
#include "fendrel_component/input/completion_menu.h"
#include "fendrel_component/input/diagnostic_popover.h"
#include "fendrel_component/input/hover_popover.h"
#include "fendrel_component/input/overlays.h"
#include "fendrel_component/input/search.h"

namespace fendrel_component::input::overlay {

using search::SearchPanel;
using search::SearchSession;

// What a code editor's language-server popovers should show, copied out of
// its state on every render: scalars and one shared reference, no text, no
// items and no handles. Plain value.
struct LspSnapshot {
  // Where the word being completed starts, when the state knows it.
  std::optional<std::size_t> completion_trigger;
  // The shown hover's byte range (start, end); none without a hover.
  std::optional<std::pair<std::size_t, std::size_t>> hover_range;
  std::uint64_t completion_revision = 0;
  bool completion_open = false;
  std::uint64_t code_action_revision = 0;
  bool code_action_open = false;
  std::shared_ptr<const fendrel_base::input::DiagnosticEntry> hovered_diagnostic;
  // The end of a composition under way, else the first selection's head.
  std::size_t cursor = 0;

  bool shows_anything() const {
    return completion_open || code_action_open || hover_range.has_value() || hovered_diagnostic != nullptr;
  }
};

// A code editor's popover entities, owned by its overlay host and dropped
// with it, and what each was last given, so that an unchanged state costs
// no work. The menus live as long as this; the hover and diagnostic
// popovers come and go with what the state shows. Move-only.
struct LspOverlays {
  std::optional<std::pair<std::size_t, std::size_t>> last_hover_range;
  std::uint64_t last_completion_revision = 0;
  bool last_completion_open = false;
  std::uint64_t last_code_action_revision = 0;
  bool last_code_action_open = false;
  fendrel::Entity<completion_menu::CompletionMenu> completion_menu;
  fendrel::Entity<code_action_menu::CodeActionMenu> code_action_menu;
  std::optional<fendrel::Entity<hover_popover::HoverPopover>> hover_popover;
  std::optional<fendrel::Entity<diagnostic_popover::DiagnosticPopover>> diagnostic_popover;
  std::shared_ptr<const fendrel_base::input::DiagnosticEntry> last_diagnostic;
};

// The per-mode half of the overlays: single-line inputs and text areas have
// no popovers, take no snapshot and install no handler.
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

// The code editor's half (overlay_editor.cpp).
template <>
struct OverlayMode<EditorMode> {
  using Input = fendrel::Entity<InputBaseState<EditorMode>>;
  // Gives the editor a new handler that routes its navigation keys to the
  // open menu of its overlay host; it holds only the editor's id, so the
  // editor and its overlays never keep each other alive. Renewed on every
  // render.
  static void install_action_handler(const Input& input, fendrel::App& app);
  // Always one for a code editor.
  static std::optional<LspSnapshot> lsp_snapshot(const Input& input, const fendrel::App& app);
  static std::optional<LspOverlays> build_lsp(const Input& input, fendrel::Window& window, fendrel::App& app);
  // Pushes into the popovers only what changed since they were last given
  // something: the completion menu, the code-action menu, the hover and the
  // diagnostic, in that order.
  static void sync_lsp(LspOverlays& lsp, const Input& input, const LspSnapshot& snapshot, fendrel::Window& window,
                       fendrel::App& app);
  // The completion and code-action menus as the snapshot's flags say, then
  // the hover and diagnostic popovers `lsp` holds.
  static void append_popovers(LspOverlays& lsp, const LspSnapshot& snapshot, std::vector<fendrel::AnyElement>& out,
                              fendrel::Window& window, fendrel::App& app);
};

// The routing of one key to the menu of `kind` of the overlay host of the
// code editor `editor`: false, with the key dropped, when there is no
// registry, no host for the editor or no popovers in it; else what the menu
// answered. Runs inside an update of the editor, so it updates only the
// menus.
bool route_menu_action(fendrel::EntityId editor, fendrel_base::input::InputOverlayKind kind,
                       const fendrel::Action& action, fendrel::Window& window, fendrel::App& app);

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
