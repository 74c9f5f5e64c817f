// The pieces of the window's view that the pages share with the root view:
// each mode's names and icon, and the empty state that a page draws while it
// has nothing to show.
//
// Threading: main-thread-only, while a view renders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "desktop/projects/projects.h"
#include "fendrel/app/app.h"
#include "fendrel/app/context.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/style/style.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/symbol.h"

namespace desktop::shell {

// What the view shows of one mode.
struct ModeFacts {
  projects::Mode mode;
  const char* rail_id;
  const char* label;
  // The shortcut id whose keys the rail's tooltip shows.
  const char* command;
  const char* sidebar_title;
  const char* canvas_label;
  const char* heading;
  const char* text;
  tavrolith_ui::components::Symbol icon;
};

// Whether the preset fixes its own light or dark look, so that no light and
// dark switch is offered: "viduzevava", "graphite", "cocoa", "sage", "dusk"
// and "cobalt".
bool fixed_appearance(tavrolith_ui::theme::ThemeChoice choice);

// The five modes in order.
const ModeFacts& mode_facts(projects::Mode mode);
inline constexpr std::size_t k_mode_count = 5;

// Layout sizes of the view.
inline constexpr float k_narrow_width = 700;
inline constexpr float k_sidebar_width = 240;
inline constexpr float k_compact_height = 440;
inline constexpr float k_rail_width = 64;
inline constexpr float k_header_height = 52;
// The bounds of a page sidebar that its divider drags, and what it leaves
// to the canvas beside it.
inline constexpr float k_page_sidebar_min = 200;
inline constexpr float k_page_sidebar_max = 480;
inline constexpr float k_page_canvas_min = 400;

// The sidebar width a divider drag gives: the pointer's distance from the
// page's left edge, kept between 200 and 480 and leaving 400 to the canvas
// while the page is wider than 600 (exactly 200 on a narrower page). A
// position or width that is not a number gives the narrowest sidebar.
float dragged_sidebar_width(float pointer_x, float page_left, float page_width);

// The drag-move listener of a page whose sidebar a divider resizes: the
// page's `width` follows the drag within those bounds, and the page redraws
// when it changed.
template <class Page>
auto sidebar_drag(fendrel::Context<Page>& cx, float Page::*width) {
  using Drag = fendrel::DragMoveEvent<tavrolith_ui::components::SidebarDivider>;
  return cx.template listener<Drag>([width](Page& page, const Drag& event, fendrel::Window&, fendrel::Context<Page>& cx) {
    const float next = dragged_sidebar_width(event.event.position.x.value(), event.bounds.origin.x.value(),
                                             event.bounds.size.width.value());
    if (next == page.*width)
      return;
    page.*width = next;
    cx.notify();
  });
}

// The page canvas of `mode` with its empty state. `folder` is the active
// tab's folder (none without a tab); `open_project` handles the "Open
// project" button shown without a tab.
struct EmptyCanvas {
  projects::Mode mode = projects::Mode::Ai;
  std::optional<std::filesystem::path> folder;
  bool opening = false;
  std::optional<std::string> message;
  std::optional<std::string> open_keys;
  fendrel::Div::Click open_project;
};
fendrel::Div empty_canvas(EmptyCanvas canvas, const fendrel::App& app);

// The parts of a page's empty state: the 60 × 60 tile with an icon, the
// heading "empty-heading" in the kit's heading look, and a centred line of
// muted text at most 340 wide.
// The icon takes `icon_color` when given, else the text colour around it.
fendrel::Div empty_tile(tavrolith_ui::components::Symbol icon, const fendrel::App& app,
                        std::optional<fendrel::Hsla> icon_color = std::nullopt);
fendrel::Stateful<fendrel::Div> empty_heading(fendrel::SharedString text, const fendrel::App& app);
fendrel::Div empty_line(fendrel::SharedString text, const fendrel::App& app);

// The placeholder sidebar of `mode` while no page is shown.
fendrel::Div placeholder_sidebar(projects::Mode mode, const std::optional<std::filesystem::path>& folder,
                                 const fendrel::App& app);

// A rail button: the icon at 20 × 20 in a 36 × 36 button with corners of 6,
// named `label`, its tool tip the label with the keys of `command`, and
// those keys its binding for a reader. Callers restyle it.
tavrolith_ui::components::Button rail_button(fendrel::SharedString id, std::string_view label,
                                             std::string_view command, tavrolith_ui::components::Symbol icon,
                                             const fendrel::App& app);

}  // namespace desktop::shell
