// The skyline packer of the sprite atlas's pages.
#include "fendrel/gles/skyline_packer.h"

#include <algorithm>

namespace fendrel::gles {

// Chooses spots for rectangles from a list of segments, ordered by x, that covers the page's full
// width without gaps. `pack` asks `rest_height` about each segment's left edge, takes the lowest
// fit, then rewrites the segments under it. `clear` and `grow` keep the full coverage that
// `rest_height` relies on when it walks to the right.
SkylinePacker::SkylinePacker(std::int32_t width, std::int32_t height) : m_width(width), m_height(height) {
  clear();
}

void SkylinePacker::clear() {
  m_skyline.clear();
  m_skyline.push_back({0, 0, m_width});
}

void SkylinePacker::grow(std::int32_t width, std::int32_t height) {
  if (width > m_width) {
    // The new columns are empty.
    m_skyline.push_back({m_width, 0, width - m_width});
    m_width = width;
  }
  m_height = std::max(m_height, height);
}

std::optional<std::int32_t> SkylinePacker::rest_height(std::size_t index, std::int32_t width) const {
  std::int32_t x = m_skyline[index].x;
  if (x + width > m_width)
    return std::nullopt;
  std::int32_t y = 0;
  std::int32_t remaining = width;
  for (std::size_t i = index; remaining > 0 && i < m_skyline.size(); ++i) {
    // The rectangle rests on the highest segment it spans; lower stretches beneath it become gaps
    // the skyline no longer records.
    y = std::max(y, m_skyline[i].y);
    remaining -= m_skyline[i].width;
  }
  return y;
}

std::optional<SkylinePacker::Position> SkylinePacker::pack(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0 || width > m_width || height > m_height)
    return std::nullopt;

  std::optional<std::size_t> best;
  std::int32_t best_y = 0;
  for (std::size_t i = 0; i < m_skyline.size(); ++i) {
    std::optional<std::int32_t> y = rest_height(i, width);
    if (!y || *y + height > m_height)
      continue;
    // The strict comparison keeps the leftmost of equally low spots.
    if (!best || *y < best_y) {
      best = i;
      best_y = *y;
    }
  }
  if (!best)
    return std::nullopt;

  // The new segment replaces the columns it covers.
  Segment placed{m_skyline[*best].x, best_y + height, width};
  std::int32_t right = placed.x + width;
  std::size_t i = *best;
  while (i < m_skyline.size() && m_skyline[i].x < right) {
    Segment& segment = m_skyline[i];
    std::int32_t segment_right = segment.x + segment.width;
    if (segment_right <= right) {
      m_skyline.erase(m_skyline.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // Partly covered: keep its right part.
    segment.width = segment_right - right;
    segment.x = right;
    break;
  }
  // Fully covered segments are gone, so index `*best` is where x order puts the new one. On an
  // empty 100×100 page a 30×20 tile leaves {0, 20, 30} and {30, 0, 70}; a 70×20 tile then lands at
  // x 30, y 0, and the merge below yields {0, 20, 100}.
  m_skyline.insert(m_skyline.begin() + static_cast<std::ptrdiff_t>(*best), placed);

  // Neighbours at the same height become one segment.
  for (std::size_t j = 0; j + 1 < m_skyline.size();) {
    if (m_skyline[j].y == m_skyline[j + 1].y) {
      m_skyline[j].width += m_skyline[j + 1].width;
      m_skyline.erase(m_skyline.begin() + static_cast<std::ptrdiff_t>(j + 1));
    } else {
      ++j;
    }
  }
  return Position{placed.x, best_y};
}

}  // namespace fendrel::gles
