// Highlights: partial restylings of byte ranges of a text (syntax colours,
// search matches, fades), how two merge, and how two lists of highlighted
// ranges combine into one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "fendrel/color/hsla.h"
#include "fendrel/style/font_properties.h"
#include "fendrel/style/text_style.h"

namespace fendrel {

// A partial text style; every field is absent by default. Plain value.
struct HighlightStyle {
  std::optional<Hsla> color;
  std::optional<FontWeight> font_weight;
  std::optional<FontStyle> font_style;
  std::optional<Hsla> background_color;
  std::optional<UnderlineStyle> underline;
  std::optional<StrikethroughStyle> strikethrough;
  // How far the text colour fades toward transparent, 0..1.
  std::optional<float> fade_out;

  // This highlight with `other` on top: colours present in both are blended
  // (other laid over this, keeping this alpha); fades present in both give
  // clamp((other + 1) × this, 0, 1); every other field is other's when
  // present, else ours.
  HighlightStyle highlight(const HighlightStyle& other) const;

  friend bool operator==(const HighlightStyle&, const HighlightStyle&) = default;
};

// A half-open range of byte offsets, start..end. Plain value.
struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;

  friend constexpr bool operator==(ByteRange, ByteRange) = default;
};

// A highlight over a range of a text. Plain value.
struct HighlightedRange {
  ByteRange range;
  HighlightStyle style;

  friend bool operator==(const HighlightedRange&, const HighlightedRange&) = default;
};

// The lazy sequence that combine_highlights returns; see there. It owns copies
// of the styles, its endpoints and the active set, and is consumed once.
// Single-sequence: one thread walks it.
class CombinedHighlights {
 public:
  CombinedHighlights(std::span<const HighlightedRange> a, std::span<const HighlightedRange> b);

  // The next combined range, or nothing when the sequence has ended.
  std::optional<HighlightedRange> next();

  // An input iterator over what next() yields, so the sequence reads in a
  // range-for. Advancing it consumes the sequence.
  class Iterator {
   public:
    using value_type = HighlightedRange;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    explicit Iterator(CombinedHighlights& owner) : m_owner(&owner), m_current(owner.next()) {}

    const HighlightedRange& operator*() const { return *m_current; }
    const HighlightedRange* operator->() const { return &*m_current; }
    Iterator& operator++() {
      m_current = m_owner->next();
      return *this;
    }
    void operator++(int) { ++*this; }

    friend bool operator==(const Iterator& it, std::default_sentinel_t) { return !it.m_current; }

   private:
    CombinedHighlights* m_owner = nullptr;
    std::optional<HighlightedRange> m_current;
  };

  Iterator begin() { return Iterator(*this); }
  std::default_sentinel_t end() { return std::default_sentinel; }

  // Every remaining range, in order.
  std::vector<HighlightedRange> collect();

 private:
  enum class EndpointKind : std::uint8_t { Opening, Closing };

  struct Endpoint {
    std::size_t offset = 0;
    std::size_t index = 0;
    EndpointKind kind = EndpointKind::Opening;
  };

  void add(std::span<const HighlightedRange> ranges);
  HighlightStyle active_style() const;

  std::vector<HighlightStyle> m_styles;
  std::vector<Endpoint> m_endpoints;
  std::size_t m_next_endpoint = 0;
  std::size_t m_cursor = 0;
  // Indices of the highlights open at the cursor, ascending.
  std::vector<std::size_t> m_active;
};

// Combines two lists of highlighted ranges (a, then b) into one: ranges that
// are empty or reversed are skipped; every other range takes the next index
// (a's in order, then b's). The result is split at every start and end, comes
// in ascending order, never overlaps and skips offsets where nothing is
// active. The style of each piece is the empty highlight merged with every
// active highlight in ascending index order, each on top of what came before,
// so where two highlights set the same field the later one (b over a, later
// entries over earlier ones) wins, the same on every run.
CombinedHighlights combine_highlights(std::span<const HighlightedRange> a, std::span<const HighlightedRange> b);

}  // namespace fendrel
