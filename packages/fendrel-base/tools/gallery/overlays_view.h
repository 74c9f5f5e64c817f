// The gallery's `overlays` view: a toolbar of adjacent buttons whose
// tooltips come from the window's tooltip overlay (the first after a rest,
// the neighbours' at once), popovers opened from triggers at the window's
// four edges, a hover card, and toast stacks at the top right and the
// bottom left, with buttons that push, time and dismiss toasts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fendrel/executor/instant.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_base::gallery {

// The toolbar's buttons, left to right; each is also its tooltip's text.
inline constexpr std::array<const char*, 5> k_overlay_tools = {"Cut", "Copy", "Paste", "Undo", "Redo"};
// The popovers' triggers by the window edge they sit on.
inline constexpr std::array<const char*, 4> k_popover_edges = {"Top", "Right", "Bottom", "Left"};

// What the view shows, read by tests that drive it in a window. Plain value.
struct OverlaysSnapshot {
  // The tool whose tooltip is shown, and how many tooltips have been shown.
  std::optional<std::string> tooltip;
  std::uint64_t tooltip_revision = 0;
  // When the pointer last entered a tool, and which.
  std::optional<fendrel::Instant> tool_entered_at;
  std::optional<std::string> tool_entered;
  // When the shown tooltip last changed (appeared, moved or went).
  std::optional<fendrel::Instant> tooltip_changed_at;
  // By `k_popover_edges`.
  std::array<bool, 4> popover_open{};
  // Where the right edge's popover panel was last placed.
  std::optional<fendrel::Bounds<fendrel::Pixels>> right_panel;
  bool card_open = false;
  // Toasts in the queue, leaving ones included.
  std::size_t toasts = 0;
};

// The view's root for the gallery's table.
fendrel::AnyView make_overlays_view(fendrel::App& app);

// The state behind a root made by `make_overlays_view`; none for another view.
std::optional<OverlaysSnapshot> overlays_snapshot(fendrel::App& app, const fendrel::AnyView& root);

}  // namespace fendrel_base::gallery
