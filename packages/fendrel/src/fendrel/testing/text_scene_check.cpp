// The text check: cut glyphs and overlapping text in a frame's records.
#include "fendrel/testing/text_scene_check.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>

namespace fendrel::testing {

namespace {

// A rectangle by its edges, in device pixels.
struct Box {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  float width() const { return right - left; }
  float height() const { return bottom - top; }
  // Written as negated comparisons so that inverted boxes, and ones with a NaN edge, count as
  // empty too.
  bool empty() const { return !(right > left) || !(bottom > top); }
  // Boxes that do not touch give an inverted result: 0 to 10 met with 20 to 30 runs from 20 to 10.
  // Callers must test `empty` or the size before using it.
  Box meet(const Box& other) const {
    return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
            std::min(bottom, other.bottom)};
  }
  bool holds(const Box& inner) const {
    return left <= inner.left && top <= inner.top && right >= inner.right && bottom >= inner.bottom;
  }
};

Box box_of(const Bounds<ScaledPixels>& bounds) {
  return {bounds.origin.x.value(), bounds.origin.y.value(), bounds.origin.x.value() + bounds.size.width.value(),
          bounds.origin.y.value() + bounds.size.height.value()};
}

std::string where(const Box& box, float scale) {
  // Divides by the scale to report logical pixels: an edge at 30 under scale 2 prints as 15.0.
  return fmt::format("({:.1f}, {:.1f}) {:.1f}×{:.1f}", box.left / scale, box.top / scale, box.width() / scale,
                     box.height() / scale);
}

std::string name_of(const TextRecord& record, std::uint32_t owner) {
  const auto found = record.owner_names.find(owner);
  if (found == record.owner_names.end() || found->second.empty())
    return fmt::format("element #{} (no id)", owner);
  return fmt::format("element #{} ({})", owner, found->second);
}

// Whether a cut at `mask_edge` lies on the scrolling viewport's edge.
bool on_scroll_edge(const PaintedGlyph& glyph, float mask_edge, float scroll_edge) {
  // One device pixel of difference is tolerated between the two edges.
  return glyph.scrolled && std::abs(mask_edge - scroll_edge) <= 1.0f;
}

void find_cuts(const TextRecord& record, float scale, std::vector<std::string>& faults) {
  // A glyph's raster reaches a pixel past its ink for antialiasing.
  const float slack = std::max(1.0f, scale);
  std::set<std::uint32_t> reported;
  for (const PaintedGlyph& glyph : record.glyphs) {
    // An owner is reported for its first cut glyph only, in record order.
    if (allows(glyph.allowance, TextAllowance::Clip) || reported.contains(glyph.owner))
      continue;
    const Box ink = box_of(glyph.bounds);
    const Box mask = box_of(glyph.mask);
    const Box shown = ink.meet(mask);
    // Wholly out of the clip is not drawn at all, nor cut.
    if (shown.empty())
      continue;
    const Box scroll = box_of(glyph.scroll_mask);
    // With scale 1 and ink starting at 10, a mask starting at 11 passes and one at 12 is a cut.
    // Left and right edges are not examined, so text clipped sideways is no fault here.
    const bool top_cut = mask.top > ink.top + slack && !on_scroll_edge(glyph, mask.top, scroll.top);
    const bool bottom_cut = mask.bottom < ink.bottom - slack && !on_scroll_edge(glyph, mask.bottom, scroll.bottom);
    if (!top_cut && !bottom_cut)
      continue;
    reported.insert(glyph.owner);
    faults.push_back(fmt::format("text of {} is cut at its {} by its clip: a glyph at {} under a clip at {}",
                                 name_of(record, glyph.owner),
                                 top_cut && bottom_cut ? "top and bottom" : top_cut ? "top" : "bottom",
                                 where(ink, scale), where(mask, scale)));
  }
}

void find_overlaps(const TextRecord& record, float scale, std::vector<std::string>& faults) {
  // Neighbouring glyphs of two elements (a label and its badge, an italic
  // overhang) may touch; an overlap counts from two logical pixels each way.
  const float slack = 2.0f * scale;
  struct Shown {
    Box box;
    const PaintedGlyph* glyph;
  };
  std::vector<Shown> shown;
  shown.reserve(record.glyphs.size());
  for (const PaintedGlyph& glyph : record.glyphs) {
    // Glyphs with owner 0 take no part in overlaps, though `find_cuts` does examine them.
    if (glyph.owner == 0 || allows(glyph.allowance, TextAllowance::Overlap))
      continue;
    const Box box = box_of(glyph.bounds).meet(box_of(glyph.mask));
    // A box no larger than the slack cannot yield an overlap larger than it, so it is dropped
    // early, along with glyphs that are clipped away.
    if (box.width() > slack && box.height() > slack)
      shown.push_back({box, &glyph});
  }
  // The inner loop below stops early and relies on this order by left edge.
  std::sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) { return a.box.left < b.box.left; });
  std::vector<Box> covers;
  std::vector<std::uint32_t> cover_sequences;
  for (const PaintedCover& cover : record.covers) {
    covers.push_back(box_of(cover.bounds));
    cover_sequences.push_back(cover.sequence);
  }
  // Whether an opaque box painted between the two holds their overlap.
  auto hidden = [&](const Box& overlap, std::uint32_t first, std::uint32_t second) {
    // The cover must be painted strictly between the two glyphs and hold the whole overlap by
    // itself; two covers hiding half each do not count.
    for (std::size_t i = 0; i < covers.size(); ++i) {
      if (cover_sequences[i] > first && cover_sequences[i] < second && covers[i].holds(overlap))
        return true;
    }
    return false;
  };
  // Keyed by owner pair, so faults come out in order of owner numbers and not of position.
  std::map<std::pair<std::uint32_t, std::uint32_t>, Box> pairs;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // With a right edge at 50 and a slack of 2, a box starting at 48 can overlap by at most 2,
    // which is not enough. Later boxes start no further left, so the search for this glyph ends
    // there.
    for (std::size_t j = i + 1; j < shown.size() && shown[j].box.left < shown[i].box.right - slack; ++j) {
      const PaintedGlyph& a = *shown[i].glyph;
      const PaintedGlyph& b = *shown[j].glyph;
      if (a.owner == b.owner)
        continue;
      const Box overlap = shown[i].box.meet(shown[j].box);
      if (!(overlap.width() > slack && overlap.height() > slack))
        continue;
      // Puts the smaller owner first, so glyphs of 7 and 3 share the key (3, 7) whichever lies
      // further left.
      const auto key = std::minmax(a.owner, b.owner);
      if (pairs.contains(key))
        continue;
      // A hidden overlap does not enter `pairs`, so other glyphs of the same two elements are
      // still compared and can be reported.
      if (hidden(overlap, std::min(a.sequence, b.sequence), std::max(a.sequence, b.sequence)))
        continue;
      pairs.emplace(key, overlap);
    }
  }
  for (const auto& [owners, overlap] : pairs)
    faults.push_back(fmt::format("text of {} and text of {} are drawn over each other at {}",
                                 name_of(record, owners.first), name_of(record, owners.second),
                                 where(overlap, scale)));
}

}  // namespace

std::vector<std::string> text_scene_faults(const TextRecord& record, float scale) {
  std::vector<std::string> faults;
  find_cuts(record, scale, faults);
  find_overlaps(record, scale, faults);
  return faults;
}

}  // namespace fendrel::testing
