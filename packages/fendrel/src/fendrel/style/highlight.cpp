// Merging highlights and combining highlighted ranges.
#include "fendrel/style/highlight.h"

#include <algorithm>
#include <tuple>

namespace fendrel {

// The field that `other` sets, else ours.
template <class T>
static std::optional<T> over(const std::optional<T>& ours, const std::optional<T>& other) {
  return other ? other : ours;
}

HighlightStyle HighlightStyle::highlight(const HighlightStyle& other) const {
  HighlightStyle result;
  if (color && other.color)
    result.color = color->blend(*other.color);
  else
    result.color = over(color, other.color);
  result.font_weight = over(font_weight, other.font_weight);
  result.font_style = over(font_style, other.font_style);
  result.background_color = over(background_color, other.background_color);
  result.underline = over(underline, other.underline);
  result.strikethrough = over(strikethrough, other.strikethrough);
  if (fade_out && other.fade_out)
    result.fade_out = std::clamp((*other.fade_out + 1.0f) * *fade_out, 0.0f, 1.0f);
  else
    result.fade_out = over(fade_out, other.fade_out);
  return result;
}

CombinedHighlights::CombinedHighlights(std::span<const HighlightedRange> a, std::span<const HighlightedRange> b) {
  add(a);
  add(b);
  // Endpoints at one offset are all consumed before the next piece is cut, so
  // their order cannot change the result; the full key only keeps the walk
  // itself the same from run to run.
  std::ranges::sort(m_endpoints, [](const Endpoint& x, const Endpoint& y) {
    return std::tie(x.offset, x.index, x.kind) < std::tie(y.offset, y.index, y.kind);
  });
}

void CombinedHighlights::add(std::span<const HighlightedRange> ranges) {
  for (const HighlightedRange& entry : ranges) {
    if (entry.range.start >= entry.range.end)
      continue;
    std::size_t index = m_styles.size();
    m_styles.push_back(entry.style);
    m_endpoints.push_back({entry.range.start, index, EndpointKind::Opening});
    m_endpoints.push_back({entry.range.end, index, EndpointKind::Closing});
  }
}

HighlightStyle CombinedHighlights::active_style() const {
  HighlightStyle style;
  for (std::size_t index : m_active) style = style.highlight(m_styles[index]);
  return style;
}

std::optional<HighlightedRange> CombinedHighlights::next() {
  while (m_next_endpoint < m_endpoints.size()) {
    const Endpoint& endpoint = m_endpoints[m_next_endpoint];
    std::size_t previous = m_cursor;
    m_cursor = endpoint.offset;
    // The piece up to this endpoint is yielded first; the endpoint stays
    // pending and is consumed on the next call, when the cursor already
    // stands on it.
    if (m_cursor > previous && !m_active.empty())
      return HighlightedRange{{previous, m_cursor}, active_style()};
    ++m_next_endpoint;
    auto place = std::ranges::lower_bound(m_active, endpoint.index);
    switch (endpoint.kind) {
      case EndpointKind::Opening:
        m_active.insert(place, endpoint.index);
        continue;
      case EndpointKind::Closing:
        if (place != m_active.end() && *place == endpoint.index)
          m_active.erase(place);
        continue;
    }
    __builtin_unreachable();
  }
  return std::nullopt;
}

std::vector<HighlightedRange> CombinedHighlights::collect() {
  std::vector<HighlightedRange> ranges;
  while (std::optional<HighlightedRange> range = next()) ranges.push_back(std::move(*range));
  return ranges;
}

CombinedHighlights combine_highlights(std::span<const HighlightedRange> a, std::span<const HighlightedRange> b) {
  return CombinedHighlights(a, b);
}

}  // namespace fendrel
