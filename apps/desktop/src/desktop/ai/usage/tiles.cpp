// The tiles, rows, rings and batteries of plan limits.
#include "desktop/ai/usage/tiles.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "desktop/ai/settings_page/blocks.h"
#include "desktop/ai/usage/limit.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/path_builder/path_builder.h"
#include "fendrel_component/tooltip/tooltip.h"
#include "tavrolith_ui/components/controls.h"

namespace desktop::ai::usage {

namespace style = view_style;
using engine::usage::Limit;
using fendrel::AbsoluteLength;
using fendrel::Bounds;
using fendrel::DefiniteLength;
using fendrel::Hsla;
using fendrel::Length;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;
using tavrolith_ui::components::Symbol;
using tavrolith_ui::theme::Palette;

namespace {

// The share of a reported percentage; a share that is not a number draws as
// nothing used.
double share_of(double percent) { return std::isfinite(percent) ? percent / 100.0 : 0.0; }

// The number is not capped, so 104.6 prints as "105%"; a value that is not finite prints as "0%".
std::string whole_percent(double percent) { return fmt::format("{:.0f}%", std::isfinite(percent) ? percent : 0.0); }

// Works on its own copy, so the limit's status keeps its underscores for the tests that search it.
std::string spaced(std::string status) {
  std::replace(status.begin(), status.end(), '_', ' ');
  return status;
}

// Whole minutes to the reset, a started minute counting whole.
std::uint64_t minutes_left(const Limit& limit, std::uint64_t now) {
  // The caller must know that the reset is present and ahead of now, as resets_ahead tests;
  // otherwise the optional may be empty or the difference wraps. 61 seconds give 1 + 1 = 2
  // minutes.
  const std::uint64_t seconds = *limit.resets_at - now;
  return seconds / 60 + (seconds % 60 != 0 ? 1 : 0);
}

// Whether the reset lies ahead, so that a wait to it can be shown.
bool resets_ahead(const Limit& limit, std::uint64_t now) { return limit.resets_at && now < *limit.resets_at; }

// "Resets Tue 3:05 PM · in 1 h 1 min", or the wait alone when the reset is
// no date that can be shown.
std::string reset_line(const Limit& limit, std::uint64_t now) {
  // Goes through minutes_left, so it needs a reset that lies ahead as well.
  const std::string in = wait(minutes_left(limit, now));
  // Only a count that fits time_t may be cast; a larger one goes to the last return, as does a
  // year past 9999.
  if (*limit.resets_at <= static_cast<std::uint64_t>(std::numeric_limits<std::time_t>::max())) {
    const std::time_t at = static_cast<std::time_t>(*limit.resets_at);
    std::tm local{};
    if (localtime_r(&at, &local) && local.tm_year + 1900 <= 9999) {
      char text[64];
      const std::size_t length = std::strftime(text, sizeof text, "%a %-I:%M %p", &local);
      return fmt::format("Resets {} · in {}", std::string_view(text, length), in);
    }
  }
  return "Resets in " + in;
}

// Turns start at the top and run clockwise, because y grows downwards and the cosine is
// subtracted: 0 is straight up, 0.25 lies at (x + radius, y), 0.5 at the bottom.
Point<Pixels> at_angle(Point<float> centre, float radius, float turns) {
  const float radians = 2.0f * std::numbers::pi_v<float> * turns;
  return {px(centre.x + std::sin(radians) * radius), px(centre.y - std::cos(radians) * radius)};
}

// A square whose corner radius is half its side paints as a disc, with the centre moved back by
// that half to find the origin.
void paint_dot(fendrel::Window& window, Point<Pixels> centre, float diameter, Hsla color) {
  const Bounds<Pixels> box{{centre.x - px(diameter / 2), centre.y - px(diameter / 2)}, {px(diameter), px(diameter)}};
  window.paint_quad(fendrel::PaintQuad{box, fendrel::Corners<Pixels>::all(px(diameter / 2)),
                                       fendrel::solid_background(color), fendrel::Edges<Pixels>::all(px(0)),
                                       color.with_alpha(0), fendrel::BorderStyle::Solid});
}

// An arc of circle from `from` to `to` turns clockwise, in pieces of at most
// a quarter turn so that each is one well-formed circular segment.
void stroke_arc(fendrel::Window& window, Point<float> centre, float radius, float width, float from, float to,
                Hsla color) {
  // The small amount taken off keeps float rounding from adding a piece: a full circle gives 4,
  // while 0.3 turns give 1.2 and so 2 pieces. At least one piece keeps the division in the loop
  // defined.
  const int pieces = std::max(1, static_cast<int>(std::ceil((to - from) * 4.0f - 1e-4f)));
  fendrel::PathBuilder path = fendrel::PathBuilder::stroke(px(width));
  path.move_to(at_angle(centre, radius, from));
  // Each end point is worked out from the start and not from the previous end, so rounding does
  // not add up. The large-arc flag can stay false because no piece exceeds half a turn.
  for (int i = 1; i <= pieces; ++i)
    path.arc_to({px(radius), px(radius)}, 0, false, true,
                at_angle(centre, radius, from + (to - from) * static_cast<float>(i) / static_cast<float>(pieces)));
  // A path that cannot be built is left out without an error; the rest of the frame still paints.
  base::Result<fendrel::Path<Pixels>> built = std::move(path).build();
  if (built)
    window.paint_path(std::move(*built), color);
}

// The sweep starts at the lower left, 0.625 turns, and ends at 0.625 + 0.75 = 1.375 turns, the
// lower right. The open quarter is centred on the bottom, where limit_tile puts the waiting time.
constexpr float k_sweep_start = 0.625f;
constexpr float k_sweep = 0.75f;
constexpr float k_gauge_stroke = 5;

// The gauge's arc of value v with round ends.
void gauge_arc(fendrel::Window& window, Point<float> centre, float radius, float v, Hsla color) {
  // The whole sweep is three quarters of a turn, so v = 1 gives 3 pieces of 0.25 turns and v = 0.5
  // gives 2 of 0.1875. Callers pass v above 0 and at most 1.
  const int pieces = std::max(1, static_cast<int>(std::ceil(3.0f * v)));
  fendrel::PathBuilder path = fendrel::PathBuilder::stroke(px(k_gauge_stroke));
  path.move_to(at_angle(centre, radius, k_sweep_start));
  for (int i = 1; i <= pieces; ++i)
    path.arc_to({px(radius), px(radius)}, 0, false, true,
                at_angle(centre, radius, k_sweep_start + k_sweep * v * static_cast<float>(i) / static_cast<float>(pieces)));
  base::Result<fendrel::Path<Pixels>> built = std::move(path).build();
  if (built)
    window.paint_path(std::move(*built), color);
  // Dots as wide as the stroke, one on each end of the arc, make the round ends.
  paint_dot(window, at_angle(centre, radius, k_sweep_start), k_gauge_stroke, color);
  paint_dot(window, at_angle(centre, radius, k_sweep_start + k_sweep * v), k_gauge_stroke, color);
}

fendrel::Div text_line(std::string text, float size, Hsla color) {
  fendrel::Div line = fendrel::div();
  line.style().text.font_size = AbsoluteLength(px(size));
  line.style().text.color = color;
  return std::move(line).child(fendrel::SharedString(std::move(text)));
}

// One line at most the column's width, cut with an ellipsis.
fendrel::Div clipped(std::string text, float size, Hsla color) {
  fendrel::Div line = text_line(std::move(text), size, color);
  // The width limit is what gives truncate an edge to cut at; without it a long name could grow
  // past its column.
  line.style().max_size.width = Length(fendrel::relative(1));
  return std::move(line).truncate();
}

// Pins all four edges, so the element fills its parent without taking part in the layout.
// limit_tile makes the parent Relative so that the edges are measured from it.
void cover(fendrel::StyleRefinement& s) {
  s.position = fendrel::Position::Absolute;
  s.inset.top = Length(px(0));
  s.inset.left = Length(px(0));
  s.inset.right = Length(px(0));
  s.inset.bottom = Length(px(0));
}

fendrel::ElementId named(std::string id) { return fendrel::ElementId::name(fendrel::SharedString(std::move(id))); }

// The right text does not shrink, so a narrow row takes its space from the title first.
fendrel::Div header_row(std::string title, std::string right, Hsla muted) {
  fendrel::Div header = fendrel::div();
  style::row(header.style());
  style::gap(header.style(), 16);
  header.style().justify_content = fendrel::AlignContent::SpaceBetween;
  fendrel::Div end = fendrel::div();
  end.style().text.color = muted;
  end.style().flex_shrink = 0.0f;
  return std::move(header)
      .child(fendrel::div().child(fendrel::SharedString(std::move(title))))
      .child(std::move(end).child(fendrel::SharedString(std::move(right))));
}

fendrel::Div row_frame() {
  fendrel::Div frame = fendrel::div();
  style::column(frame.style());
  style::gap(frame.style(), 8);
  style::pad(frame.style(), 10, 12, 10, 12);
  frame.style().text.font_size = AbsoluteLength(px(13));
  return frame;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts)
    out += out.empty() ? part : " · " + part;
  return out;
}

}  // namespace

// The moment of the reset already counts as expired, which makes this the exact opposite of
// resets_ahead whenever a reset is reported. A limit without a reset does not expire.
bool expired(const Limit& limit, std::uint64_t now) { return limit.resets_at && *limit.resets_at <= now; }

// The part of the window that has passed, worked back from its end. A window of 300 minutes is
// 18,000 seconds; with 4,500 left the result is 13,500 / 18,000 = 0.75. None without a length or a
// reset, and none once the reset has come.
std::optional<float> elapsed_fraction(const Limit& limit, std::uint64_t now) {
  if (!limit.duration_mins || !limit.resets_at || now >= *limit.resets_at || *limit.duration_mins == 0)
    return std::nullopt;
  // Minutes beyond any real window would overflow the seconds.
  const double length = static_cast<double>(*limit.duration_mins) * 60.0;
  // The subtraction is done on unsigned numbers and relies on the test above that now is before
  // the reset.
  const double remaining = static_cast<double>(*limit.resets_at - now);
  // A reset further away than one window length would make the difference negative; it counts as 0
  // elapsed.
  return static_cast<float>(std::max(length - remaining, 0.0) / length);
}

// Compares the share used with the share of time gone, in percentage points. 60% used at half the
// window is 60 - 50 = 10, ahead of pace; a difference of exactly 5 either way is still on pace.
std::optional<std::string> pace(const Limit& limit, std::uint64_t now) {
  const std::optional<float> elapsed = elapsed_fraction(limit, now);
  if (!limit.used_percent || !elapsed || !std::isfinite(*limit.used_percent))
    return std::nullopt;
  const double difference = *limit.used_percent - 100.0 * static_cast<double>(*elapsed);
  if (difference > 5)
    return "Ahead of pace";
  if (difference < -5)
    return "Under pace";
  return "On pace";
}

// Changes to days at 24 hours, earlier than wait does: 1500 minutes are "1d 1h" here and "25 h 0
// min" there.
std::string short_wait(std::uint64_t minutes) {
  if (minutes < 60)
    return fmt::format("{}m", minutes);
  if (minutes < 1440)
    return fmt::format("{}h {}m", minutes / 60, minutes % 60);
  return fmt::format("{}d {}h", minutes / 1440, (minutes % 1440) / 60);
}

// The share is a fraction, not a percentage. One that is not a number fails both comparisons and
// comes out muted.
Hsla battery_color(const Palette& palette, double share) {
  if (share >= 0.9)
    return palette.danger;
  if (share >= 0.75)
    return palette.terminal_colors()[3];
  return palette.muted;
}

// Works out everything a tile shows without building an element: first the facts about the limit,
// then the tooltip, then colour, centre and gauge, last the names. The now passed in decides
// expiry, pace and wait, while limit_reached and age read the clock themselves.
TileLook tile_look(const Limit& limit, const Palette& palette, std::uint64_t now) {
  TileLook look;
  const bool stale = expired(limit, now);
  const std::optional<std::string> paced = pace(limit, now);
  const std::optional<float> elapsed = elapsed_fraction(limit, now);
  const bool reached = limit_reached(limit);
  // minutes_left may be called below only where this holds.
  const bool shows_reset = !stale && resets_ahead(limit, now);

  std::vector<std::string> lines{limit_title(limit)};
  // A reported share hides the status in the tooltip. With a window that has started over, the old
  // share is replaced by a sentence, since it describes the window before.
  if (limit.used_percent)
    lines.push_back(stale ? "The window started over; the new share comes with the next report"
                          : whole_percent(*limit.used_percent) + " used");
  else if (limit.status)
    lines.push_back(spaced(*limit.status));
  if (paced)
    lines.push_back(*paced);
  if (shows_reset)
    lines.push_back(reset_line(limit, now));
  lines.push_back(age(limit.observed_at));
  for (const std::string& line : lines)
    look.tooltip += look.tooltip.empty() ? line : "\n" + line;

  // These defaults stay for a limit that has no share, is not used up and carries no warning.
  Hsla color = palette.success;
  look.icon = Symbol::CircleCheck;
  // The order decides what wins. An expired limit comes first so that its old share is not drawn,
  // then a share, and only without a share do the status cases count.
  if (stale) {
    color = palette.muted;
    look.icon = Symbol::RefreshCw;
  } else if (limit.used_percent) {
    const double share = share_of(*limit.used_percent);
    color = settings_page::share_color(palette, share);
    // May exceed 1 here, as 120% gives 1.2; gauge caps it when painting.
    look.gauge.fill = static_cast<float>(share);
    // The centre holds either the number or an icon, so the default icon has to go.
    look.icon.reset();
    look.share = whole_percent(*limit.used_percent);
  } else if (reached) {
    color = palette.danger;
    // Without a share there is nothing to measure, so a used-up limit draws a full arc.
    look.gauge.fill = 1;
    look.icon = Symbol::Ban;
  } else if (limit.status && limit.status->find("warning") != std::string::npos) {
    color = palette.terminal_colors()[3];
    look.icon = Symbol::TriangleAlert;
  }
  // A number stays in the text colour unless the limit is used up, because the arc already carries
  // the share's colour; an icon takes the state's colour.
  look.centre_color = look.share ? (reached ? palette.danger : palette.text) : color;
  // The id's prefix tells the state apart. An expired limit has no pace, since elapsed_fraction
  // gives none past the reset, so the three prefixes do not overlap.
  if (stale)
    look.id = "ai-limit-reset-due-" + limit.id;
  else
    look.id = (paced ? "ai-limit-pace-" : "ai-limit-") + limit.id;

  // The elapsed part can be known while the pace is not, as when no share is reported; this flag
  // then keeps the tick from being drawn.
  look.gauge.has_pace = paced.has_value();
  look.gauge.elapsed = elapsed.value_or(0);
  look.gauge.track = palette.muted.opacity(0.2f);
  look.gauge.fill_color = color;
  look.gauge.tick = palette.text;

  // A limit that reports no reset gets neither text, and the tile leaves the line out.
  if (stale)
    look.wait = "New window";
  else if (shows_reset)
    look.wait = short_wait(minutes_left(limit, now));
  auto [name, detail] = limit_name(limit);
  look.name = std::move(name);
  look.detail = std::move(detail);
  return look;
}

void gauge(Bounds<Pixels> bounds, const GaugePaint& paint, fendrel::Window& window) {
  const float width = bounds.size.width.value();
  const Point<float> centre{bounds.origin.x.value() + width / 2, bounds.origin.y.value() + bounds.size.height.value() / 2};
  // Half the stroke and one more pixel stay inside the bounds: a width of 72 gives 36 - 2.5 - 1 =
  // 32.5.
  const float radius = width / 2 - k_gauge_stroke / 2 - 1;
  // Written as a negation so that a radius that is not a number returns as well.
  if (!(radius > 0))
    return;
  // The track is painted first and over the whole sweep, so the fill and the tick lie on top of
  // it.
  gauge_arc(window, centre, radius, 1, paint.track);
  // Nothing used must skip the arc, because gauge_arc would still paint its two end dots at the
  // start.
  if (paint.fill > 0)
    gauge_arc(window, centre, radius, std::min(paint.fill, 1.0f), paint.fill_color);
  if (paint.has_pace) {
    // Uses the same sweep as the arc, so tick and fill can be compared by eye: half the window
    // gone gives 0.625 + 0.375 = 1 turn, the top.
    const float turns = k_sweep_start + k_sweep * std::clamp(paint.elapsed, 0.0f, 1.0f);
    fendrel::PathBuilder tick = fendrel::PathBuilder::stroke(px(2));
    // The tick runs from 6 pixels inside the arc's middle line to 3 outside it, so it crosses the
    // stroke of 5 and stays visible over the fill.
    tick.move_to(at_angle(centre, radius - 6, turns));
    tick.line_to(at_angle(centre, radius + 3, turns));
    base::Result<fendrel::Path<Pixels>> built = std::move(tick).build();
    if (built)
      window.paint_path(std::move(*built), paint.tick);
  }
}

// Lays the gauge, the centre and the waiting time over each other in one square box and puts the
// name below. All of them come from a single TileLook, so the parts agree on one moment.
fendrel::AnyElement limit_tile(const Limit& limit, const Palette& palette) {
  TileLook look = tile_look(limit, palette, now());

  fendrel::Div box = fendrel::div();
  style::width(box.style(), 72);
  style::height(box.style(), 72);
  box.style().position = fendrel::Position::Relative;
  box.style().flex_shrink = 0.0f;
  // The first callback has nothing to prepare. The second keeps its own copy of the gauge values,
  // because look is a local that is gone after the return.
  auto dial = fendrel::canvas([](Bounds<Pixels>, fendrel::Window&, fendrel::App&) {},
                              [paint = look.gauge](Bounds<Pixels> bounds, fendrel::NoState&, fendrel::Window& window,
                                                   fendrel::App&) { gauge(bounds, paint, window); });
  cover(dial.style());
  box = auto(std::move(box)).child(std::move(dial));

  fendrel::Div middle = fendrel::div();
  cover(middle.style());
  style::row(middle.style());
  middle.style().align_items = fendrel::AlignItems::Center;
  middle.style().justify_content = fendrel::AlignContent::Center;
  // With neither a share nor an icon the centre stays empty.
  if (look.share) {
    fendrel::Div share = text_line(*look.share, 17, look.centre_color);
    share.style().text.font_weight = fendrel::FontWeight{600};
    middle = auto(std::move(middle)).child(std::move(share));
  } else if (look.icon) {
    middle = auto(std::move(middle))
                 .child(tavrolith_ui::components::icon(*look.icon)
                            .with_size(fendrel_component::styled::ComponentSize::custom(px(20)))
                            .text_color(look.centre_color));
  }
  box = auto(std::move(box)).child(std::move(middle));
  // Added last, so it lies over the dial, in the gap the sweep leaves at the bottom.
  if (look.wait) {
    fendrel::Div under = fendrel::div();
    fendrel::StyleRefinement& s = under.style();
    s.position = fendrel::Position::Absolute;
    s.inset.left = Length(px(0));
    s.inset.right = Length(px(0));
    s.inset.bottom = Length(px(2));
    style::row(s);
    s.justify_content = fendrel::AlignContent::Center;
    under = auto(std::move(under)).child(text_line(*look.wait, 10, palette.muted));
    box = auto(std::move(box)).child(std::move(under));
  }

  fendrel::Div words = fendrel::div();
  style::column(words.style());
  words.style().align_items = fendrel::AlignItems::Center;
  // Fills the tile's fixed width, which gives the clipped lines below a width to be cut at.
  words.style().size.width = Length(fendrel::relative(1));
  fendrel::Div name = clipped(look.name, 12, palette.text);
  name.style().text.font_weight = fendrel::FontWeight{500};
  words = auto(std::move(words)).child(std::move(name));
  if (look.detail)
    words = auto(std::move(words)).child(clipped(*look.detail, 11, palette.muted));

  fendrel::Div tile = fendrel::div();
  fendrel::StyleRefinement& s = tile.style();
  style::width(s, 92);
  style::column(s);
  s.align_items = fendrel::AlignItems::Center;
  style::pad(s, 6, 0, 6, 0);
  style::gap(s, 6);
  s.flex_shrink = 0.0f;
  tile = auto(std::move(tile)).child(std::move(box)).child(std::move(words));
  // The tooltip text moves into the callback, which builds a new tooltip from it on each call and
  // so must keep it.
  return fendrel::into_any_element(
      std::move(tile).id(named(look.id)).tooltip([tip = std::move(look.tooltip)](fendrel::Window& window, fendrel::App& app) {
        return fendrel_component::tooltip::Tooltip(fendrel::SharedString(tip)).build(window, app);
      }));
}

// The small line under a row. A running limit can read "On pace · Resets in 45 min · Reported just
// now"; an expired one leaves out pace and status and says that its share belongs to the time
// before the reset.
std::string row_detail(const Limit& limit, std::uint64_t now) {
  std::vector<std::string> parts;
  if (expired(limit, now)) {
    if (limit.used_percent)
      parts.push_back(whole_percent(*limit.used_percent) + " used before the reset");
    parts.emplace_back("New amount comes with the next report");
  } else {
    if (const std::optional<std::string> paced = pace(limit, now))
      parts.push_back(*paced);
    if (limit.status)
      parts.push_back(spaced(*limit.status));
    // The check comes before minutes_left, which needs a reset that lies ahead.
    parts.push_back(resets_ahead(limit, now) ? "Resets in " + wait(minutes_left(limit, now)) : "Reset not reported");
  }
  parts.push_back(age(limit.observed_at));
  return joined(parts);
}

fendrel::AnyElement limit_row(const Limit& limit, const Palette& palette) {
  // Read once, so that the choice of layout, the marker and the detail line agree even if the
  // reset falls in between.
  const std::uint64_t at = now();
  fendrel::Div frame = row_frame();
  // An expired limit returns early without a meter, since its last share no longer describes the
  // running window.
  if (expired(limit, at)) {
    frame = auto(std::move(frame))
                .child(header_row(limit_title(limit), "Reset", palette.muted))
                .child(text_line(row_detail(limit, at), 12, palette.muted));
    return fendrel::into_any_element(std::move(frame).id(named("ai-limit-reset-due-" + limit.id)));
  }
  // One decimal here, where the tile rounds to a whole percent: 12.34 reads "12.3% used".
  const std::string used = limit.used_percent ? fmt::format("{:.1f}% used", std::isfinite(*limit.used_percent)
                                                                              ? *limit.used_percent
                                                                              : 0.0)
                                              : std::string("percentage not reported");
  frame = auto(std::move(frame)).child(header_row(limit_title(limit), used, palette.muted));
  if (limit.used_percent) {
    fendrel::Div block = fendrel::div();
    // Makes the block the reference for the marker, so the fraction given as its left edge is a
    // fraction of the block's width.
    block.style().position = fendrel::Position::Relative;
    block = auto(std::move(block))
                .child(settings_page::meter(palette, static_cast<float>(share_of(*limit.used_percent))));
    if (const std::optional<float> elapsed = elapsed_fraction(limit, at)) {
      fendrel::Div marker = fendrel::div();
      fendrel::StyleRefinement& s = marker.style();
      s.position = fendrel::Position::Absolute;
      s.inset.top = Length(px(-3));
      s.inset.left = Length(fendrel::relative(*elapsed));
      // Half the marker's width of 2, which centres it on the elapsed point instead of starting
      // there.
      s.margin.left = Length(px(-1));
      style::width(s, 2);
      style::height(s, 10);
      s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(9999)));
      s.background = fendrel::Fill(palette.text);
      block = auto(std::move(block)).child(std::move(marker).id(named("ai-limit-pace-" + limit.id)));
    }
    frame = auto(std::move(frame)).child(std::move(block));
  }
  frame = auto(std::move(frame)).child(text_line(row_detail(limit, at), 12, palette.muted));
  return fendrel::into_any_element(std::move(frame));
}

// A small circle that fills clockwise from the top with the share used. The colour is chosen from
// the share as given, while the drawn length is held between 0 and 1; a share that is not finite
// draws the track alone.
fendrel::AnyElement ring(const Palette& palette, float share) {
  const Hsla color = settings_page::share_color(palette, share);
  const float shown = std::isfinite(share) ? std::clamp(share, 0.0f, 1.0f) : 0.0f;
  const Hsla track = palette.muted.opacity(0.25f);
  // The paint callback captures by copy, as the colours and the share are locals of this call.
  auto drawn = fendrel::canvas([](Bounds<Pixels>, fendrel::Window&, fendrel::App&) {},
                               [=](Bounds<Pixels> bounds, fendrel::NoState&, fendrel::Window& window, fendrel::App&) {
                                 const float width = bounds.size.width.value();
                                 const Point<float> centre{bounds.origin.x.value() + width / 2,
                                                           bounds.origin.y.value() + bounds.size.height.value() / 2};
                                 // One pixel in from the edge leaves room for half the stroke of
                                 // 2: a width of 14 gives a radius of 6.
                                 const float radius = width / 2 - 1;
                                 stroke_arc(window, centre, radius, 2, 0, 1, track);
                                 // A share of 0 is left out, as its arc would start and end in the
                                 // same point.
                                 if (shown > 0)
                                   stroke_arc(window, centre, radius, 2, 0, shown, color);
                               });
  style::width(drawn.style(), 14);
  style::height(drawn.style(), 14);
  drawn.style().flex_shrink = 0.0f;
  return fendrel::into_any_element(std::move(drawn));
}

// Shows what is left, not what is used: a share of 0.3 fills 0.7 of the body, and 1 or more
// empties it. A share that is not finite draws a full one. The colour still follows the share
// used.
fendrel::AnyElement battery(const Palette& palette, float share) {
  const Hsla color = battery_color(palette, share);
  const float left = std::isfinite(share) ? std::clamp(1.0f - share, 0.0f, 1.0f) : 1.0f;
  fendrel::Div cap = fendrel::div();
  style::width(cap.style(), 4);
  style::height(cap.style(), 1);
  style::top_radius(cap.style(), 1);
  cap.style().background = fendrel::Fill(color.opacity(0.5f));
  fendrel::Div body = fendrel::div();
  fendrel::StyleRefinement& s = body.style();
  style::width(s, 9);
  style::height(s, 13);
  s.border_widths = fendrel::EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  s.border_color = color.opacity(0.5f);
  s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(3)));
  s.padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(1)));
  style::column(s);
  // In a column this sets the level on the bottom, so it sinks from the top as the share grows.
  s.justify_content = fendrel::AlignContent::FlexEnd;
  fendrel::Div level = fendrel::div();
  level.style().size.width = Length(fendrel::relative(1));
  level.style().size.height = Length(fendrel::relative(left));
  level.style().corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  level.style().background = fendrel::Fill(color);
  fendrel::Div made = fendrel::div();
  style::column(made.style());
  made.style().align_items = fendrel::AlignItems::Center;
  made.style().flex_shrink = 0.0f;
  return fendrel::into_any_element(std::move(made).child(std::move(cap)).child(std::move(body).child(std::move(level))));
}

// With limits on show the error is introduced as a note on older figures; without them it stands
// alone.
std::optional<std::string> agent_error_line(bool has_limits, const std::optional<std::string>& error) {
  if (!error)
    return std::nullopt;
  return has_limits ? "Showing the last report. " + *error : *error;
}

// One agent's block: a header with icon and name, a row for each limit, then the error. No limits
// and no error gives a notice in the header instead, so the block does not end up without an
// explanation.
fendrel::AnyElement agent_group(engine::protocol::Provider provider, const std::vector<Limit>& limits,
                                const std::optional<std::string>& error, const Palette& palette) {
  const std::string id(settings_page::provider_id(provider));
  const std::optional<std::string> line = agent_error_line(!limits.empty(), error);
  fendrel::Div header = fendrel::div();
  fendrel::StyleRefinement& s = header.style();
  style::row(s);
  style::gap(s, 8);
  s.align_items = fendrel::AlignItems::Center;
  s.text.font_size = AbsoluteLength(px(13));
  // With rows below, the header drops its bottom padding, because row_frame brings 10 pixels of
  // its own above each row.
  style::pad(s, 12, 12, limits.empty() ? 12 : 0, 12);
  fendrel::Div name = fendrel::div().child(fendrel::SharedString(std::string(settings_page::provider_label(provider))));
  name.style().text.font_weight = fendrel::FontWeight{500};
  name.style().flex_grow = 1.0f;
  header = std::move(header)
               .child(tavrolith_ui::components::icon(settings_page::provider_icon(provider))
                          .with_size(fendrel_component::styled::ComponentSize::custom(px(16))))
               .child(std::move(name));
  if (limits.empty() && !error)
    header = auto(std::move(header)).child(text_line("No plan limits reported", 12, palette.muted));
  fendrel::Div group = fendrel::div();
  style::column(group.style());
  group = auto(std::move(group)).child(std::move(header));
  for (const Limit& limit : limits)
    group = auto(std::move(group)).child(limit_row(limit, palette));
  if (line) {
    fendrel::Div note = text_line(*line, 12, palette.muted);
    // The left padding of 36 is the header's 12 plus the icon's 16 plus the gap of 8, which sets
    // the error under the agent's name.
    style::pad(note.style(), limits.empty() ? 4 : 0, 12, 12, 36);
    group = auto(std::move(group)).child(std::move(note).id(named("ai-usage-live-error-" + id)));
  }
  return fendrel::into_any_element(std::move(group).id(named("ai-usage-agent-" + id)));
}

void order_by_provider(std::vector<std::pair<engine::protocol::Provider, std::vector<Limit>>>& pairs) {
  // Follows the order of the Provider values; entries of the same provider keep the order they
  // came in.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// An expired window counts as unused until the next report, whatever share it last had. The result
// is a percentage, not a fraction.
double effective_share(const Limit& limit, std::uint64_t now) {
  if (!limit.used_percent || expired(limit, now))
    return 0;
  return *limit.used_percent;
}

// Picks the limit with the highest share that still counts. Limits without a share are skipped,
// but an expired one stays in the running with 0, so it can be chosen when nothing ranks higher.
// On a tie the later one wins: of 40, 70 and 70 the third is returned.
std::optional<Limit> chip_limit(const std::vector<Limit>& limits, std::uint64_t now) {
  // Points into the caller's vector, which stays unchanged during the loop; the result is a copy
  // and does not depend on it.
  const Limit* best = nullptr;
  for (const Limit& limit : limits) {
    if (!limit.used_percent)
      continue;
    // The total order of doubles, so a NaN share still ranks somewhere.
    if (!best || std::strong_order(effective_share(*best, now), effective_share(limit, now)) <= 0)
      best = &limit;
  }
  if (!best)
    return std::nullopt;
  return *best;
}

}  // namespace desktop::ai::usage
