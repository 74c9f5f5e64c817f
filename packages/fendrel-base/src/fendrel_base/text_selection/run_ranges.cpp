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

std::pair<float, float> text_rows_extent(const TextLayout& layout, float last_row_height) {
  const std::vector<std::shared_ptr<const WrappedLineLayout>> lines = layout.line_layouts();
  const float top = layout.bounds().origin.y.value();
  const float line_height = layout.line_height().value();
  float y = top;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    y += static_cast<float>(lines[i]->wrap_boundaries.size() + 1) * line_height;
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
  return CharacterBox{*position, fallback_width};
}

std::optional<ByteRange> selection_range_for_run(const TextSelectionRun& run, Point<Pixels> anchor,
                                                 Point<Pixels> head) {
  const std::string_view text = run.text.view();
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
  if (low_y < top && high_y >= bottom)
    return ByteRange{0, text.size()};

  const float low_x = std::min(upper.x.value(), lower.x.value());
  const float high_x = std::max(upper.x.value(), lower.x.value());
  std::optional<std::size_t> first;
  std::size_t last_end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t next = at + utf8::char_at(text, at).length;
    if (const std::optional<CharacterBox> character = character_box(run.layout, text, at, next, px(line_height / 2))) {
      const float x = character->origin.x.value();
      const float line_top = character->origin.y.value();
      const float line_bottom = line_top + line_height;
      const float width = character->width.value();
      const float centre = x + width / 2;
      auto on_line = [&](Point<Pixels> point) { return line_top <= point.y.value() && point.y.value() < line_bottom; };
      const bool upper_on = on_line(upper);
      const bool lower_on = on_line(lower);
      bool selected = false;
      if (low_y < line_bottom && high_y >= line_top) {
        if (upper_on && lower_on)
          selected = low_x <= centre && centre <= high_x;
        else if (upper_on)
          selected = centre >= upper.x.value();
        else if (lower_on)
          selected = centre <= lower.x.value();
        else
          selected = true;
      }
      if (selected) {
        if (!first)
          first = at;
        last_end = next;
      }
    }
    at = next;
  }
  if (!first)
    return std::nullopt;
  return ByteRange{*first, last_end};
}

}  // namespace fendrel_base::text_selection
