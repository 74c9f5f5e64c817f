// The drawings of plan limits: the 92-wide tile with its 270-degree gauge,
// the settings page's row with its even-pace marker, and the footer's 14-px
// ring and battery. The looks are computed apart from the elements so that
// every rule can be checked without drawing. Main thread, while a view
// renders; "now" is `usage::now()`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/protocol/options.h"
#include "engine/usage/usage.h"
#include "fendrel/element/element.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/components/symbol.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai::usage {

// Whether the limit's window has started over: its reset time has come.
bool expired(const engine::usage::Limit& limit, std::uint64_t now);
// How much of the window has gone by, 0 to 1, while both its length and its
// reset are known and the reset lies ahead.
std::optional<float> elapsed_fraction(const engine::usage::Limit& limit, std::uint64_t now);
// "Ahead of pace", "On pace" or "Under pace" against an even use of the
// window; none without a share or an elapsed fraction.
std::optional<std::string> pace(const engine::usage::Limit& limit, std::uint64_t now);
// The tile's wait under its gauge: "45m", "1h 1m", "1d 0h".
std::string short_wait(std::uint64_t minutes);
// The battery's colour of a share: as the gauges, but muted below 0.75.
fendrel::Hsla battery_color(const tavrolith_ui::theme::Palette& palette, double share);

// What the gauge's canvas paints.
struct GaugePaint {
  bool has_pace = false;
  float elapsed = 0;
  fendrel::Hsla track;
  float fill = 0;
  fendrel::Hsla fill_color;
  fendrel::Hsla tick;
};

// Everything a tile shows, decided from the limit and the clock.
struct TileLook {
  std::string id;
  std::string tooltip;
  GaugePaint gauge;
  // The share in the middle, or else the state icon in the state colour.
  std::optional<std::string> share;
  fendrel::Hsla centre_color;
  std::optional<tavrolith_ui::components::Symbol> icon;
  std::optional<std::string> wait;
  std::string name;
  std::optional<std::string> detail;
};
TileLook tile_look(const engine::usage::Limit& limit, const tavrolith_ui::theme::Palette& palette, std::uint64_t now);

// The gauge of `paint` inside `bounds`: the track, the fill and the pace tick.
void gauge(fendrel::Bounds<fendrel::Pixels> bounds, const GaugePaint& paint, fendrel::Window& window);

fendrel::AnyElement limit_tile(const engine::usage::Limit& limit, const tavrolith_ui::theme::Palette& palette);

// The parts of a row's detail line, joined by " · ".
std::string row_detail(const engine::usage::Limit& limit, std::uint64_t now);
fendrel::AnyElement limit_row(const engine::usage::Limit& limit, const tavrolith_ui::theme::Palette& palette);

// A 14 × 14 ring filled clockwise from twelve o'clock to the share.
fendrel::AnyElement ring(const tavrolith_ui::theme::Palette& palette, float share);
// A battery that shows what is left: empty at a share of 1.
fendrel::AnyElement battery(const tavrolith_ui::theme::Palette& palette, float share);

// The error line under a provider's group: the live reading's error, after
// "Showing the last report. " while older limits are still shown.
std::optional<std::string> agent_error_line(bool has_limits, const std::optional<std::string>& error);
// One provider's block of the settings page's plan limits: its mark and
// name, a row per limit in the engine's order, and the error line.
fendrel::AnyElement agent_group(engine::protocol::Provider provider, const std::vector<engine::usage::Limit>& limits,
                                const std::optional<std::string>& error, const tavrolith_ui::theme::Palette& palette);
// The (provider, limits) pairs in the providers' fixed order, stable.
void order_by_provider(std::vector<std::pair<engine::protocol::Provider, std::vector<engine::usage::Limit>>>& pairs);

// The share by which the footer's chip ranks limits: the used share while
// the window has not started over, else 0.
double effective_share(const engine::usage::Limit& limit, std::uint64_t now);
// The limit the chip shows: of those that report a share, the greatest
// effective one, the later of equal ones; none without any.
std::optional<engine::usage::Limit> chip_limit(const std::vector<engine::usage::Limit>& limits, std::uint64_t now);


}  // namespace desktop::ai::usage
