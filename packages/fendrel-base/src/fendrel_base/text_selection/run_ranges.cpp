// Which bytes of a laid-out text run lie between the selection's two
// window points, and how far a laid-out text's rows reach.
#include "fendrel_base/text_selection/run_ranges.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/text_system/line_layout.h"
#include "fendrel/text_system/utf8_walk.h"

namespace fendrel_base::text_selection {

using namespace fendrel;

// Each entry of `line_layouts()` covers one more row than it has wrap boundaries. With top 100,
// line height 20 and two lines holding 2 and 1 boundaries, the last row starts at 100 + 60 + 20 =
// 180, and a `last_row_height` of 20 makes the bottom 200.
std::pair<float, float> text_rows_extent(const TextLayout& layout, float last_row_height) {
  const std::vector<std::shared_ptr<const WrappedLineLayout>> lines = layout.line_layouts();
  const float top = layout.bounds().origin.y.value();
  const float line_height = layout.line_height().value();
  float y = top;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    y += static_cast<float>(lines[i]->wrap_boundaries.size() + 1) * line_height;
  // The last line adds its boundaries without the extra one, so `y` stops at the top of the final
  // row; without lines it stays at `top`.
  if (!lines.empty())
    y += static_cast<float>(lines.back()->wrap_boundaries.size()) * line_height;
  return {top, y + last_row_height};
}

std::optional<CharacterBox> character_box(const TextLayout& layout, std::string_view text, std::size_t at,
                                          std::size_t next, Pixels fallback_width) {
  const std::optional<Point<Pixels>> position = layout.position_for_index(at);
  if (!position)
    return std::nullopt;
  const std::optional<Point<Pixels>> after = layout.position_for_index(next);
  if (after && after->y == position->y)
    return CharacterBox{*position, after->x - position->x};
  // The next position one row further down, and no line feed between: this
  // character begins a wrapped row.
  if (after && position->y < after->y && at < text.size() && text[at] != '\n') {
    const Pixels row_start = layout.bounds().origin.x;
    return CharacterBox{{row_start, after->y}, after->x - row_start};
  }
  // Reached for a line feed, and also when the layout has no position for `next`.
  return CharacterBox{*position, fallback_width};
}

std::optional<ByteRange> selected_characters(std::string_view text, ByteRange within,
                                             const std::function<std::size_t(std::size_t)>& length,
                                             const std::function<bool(std::size_t, std::size_t)>& selected) {
  // Clamping keeps low <= high <= text.size(), so a reversed or oversized range is simply empty.
  const std::size_t low = std::min(within.start, text.size());
  const std::size_t high = std::min(std::max(within.end, low), text.size());
  std::optional<std::size_t> first;
  std::size_t first_end = 0;
  for (std::size_t at = low; at < high;) {
    // At least one byte per step, so a `length` of 0 cannot stall the loop. The end is held to the
    // text, not to `high`, so a character straddling `high` stays whole.
    const std::size_t next = std::min(at + std::max<std::size_t>(length(at), 1), text.size());
    if (selected(at, next)) {
      first = at;
      first_end = next;
      break;
    }
    at = next;
  }
  if (!first)
    return std::nullopt;
  // Characters between the two hits are never tested, so `selected` must hold for one unbroken
  // stretch.
  for (std::size_t end = high; end > first_end;) {
    std::size_t at = end - 1;
    // In "a€" (4 bytes) with end 4, `at` steps from 3 over two continuation bytes to 1, and [1, 4)
    // is tested. Stopping at `first_end` keeps the walk out of the first hit.
    while (at > first_end && end - at < 4 && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80)
      --at;
    if (selected(at, end))
      return ByteRange{*first, end};
    end = at;
  }
  return ByteRange{*first, first_end};
}

std::optional<ByteRange> selection_range_for_run(const TextSelectionRun& run, Point<Pixels> anchor,
                                                 Point<Pixels> head) {
  const std::string_view text = run.text.view();
  // Byte offsets mean nothing to a layout made for a text of another length.
  if (text.empty() || run.layout.len() != text.size())
    return std::nullopt;
  const float line_height = run.layout.line_height().value();
  const auto [top, bottom] = text_rows_extent(run.layout, line_height);
  const bool anchor_upper = !(head.y.value() < anchor.y.value());
  const Point<Pixels> upper = anchor_upper ? anchor : head;
  const Point<Pixels> lower = anchor_upper ? head : anchor;
  const float low_y = upper.y.value();
  const float high_y = lower.y.value();
  if (low_y >= bottom || high_y < top)
    return std::nullopt;
  // Strict at the top: a point exactly on `top` lies on the first row, where its x still decides.
  if (low_y < top && high_y >= bottom)
    return ByteRange{0, text.size()};

  // Upper and lower are ordered by y alone, so on one row the upper point may be the right one:
  // (80, 12) and (30, 15) give 30 to 80.
  const float low_x = std::min(upper.x.value(), lower.x.value());
  const float high_x = std::max(upper.x.value(), lower.x.value());
  // Only the characters on the rows between the two points can be chosen
  // (a row more on either side, for a point on a row's edge).
  const ByteRange within = run.layout.bytes_on_rows(upper.y - px(line_height), lower.y + px(line_height))
                               .value_or(ByteRange{0, text.size()});
  return selected_characters(
      text, within, [&](std::size_t at) { return utf8::char_at(text, at).length; },
      [&](std::size_t at, std::size_t next) {
        const std::optional<CharacterBox> character = character_box(run.layout, text, at, next, px(line_height / 2));
        if (!character)
          return false;
        const float x = character->origin.x.value();
        const float line_top = character->origin.y.value();
        const float line_bottom = line_top + line_height;
        const float width = character->width.value();
        // A character counts by its centre: at x 40 and 10 wide, it is taken by a selection
        // starting at 44 but not by one starting at 46.
        const float centre = x + width / 2;
        // Half-open, so a point on the edge shared by two rows belongs to the lower row only.
        auto on_line = [&](Point<Pixels> point) { return line_top <= point.y.value() && point.y.value() < line_bottom; };
        const bool upper_on = on_line(upper);
        const bool lower_on = on_line(lower);
        if (!(low_y < line_bottom && high_y >= line_top))
          return false;
        // Must precede the single-point cases, or a selection within one row would run on to the
        // row's end.
        if (upper_on && lower_on)
          return low_x <= centre && centre <= high_x;
        if (upper_on)
          return centre >= upper.x.value();
        if (lower_on)
          return centre <= lower.x.value();
        return true;
      });
}

}  // namespace fendrel_base::text_selection
