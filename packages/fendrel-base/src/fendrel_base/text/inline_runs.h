// The pieces of inline text that several rich-text renderers share: the
// highlight record and how lists of them merge, text runs and size ranges
// built from highlights, glyph boxes of a laid-out text and the row spans of
// a byte range, the character rule of a two-point selection, double- and
// triple-click ranges, and the per-thread map that keeps each inline text's
// layout from one frame to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fendrel/elements/text.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/style/highlight.h"
#include "fendrel/style/text_style.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/line_span.h"

namespace fendrel_base::text {

// How a range of inline text is restyled. Plain value.
struct InlineHighlight {
  fendrel::HighlightStyle style;
  // Factor on the font size of the covered text where text is laid out by
  // size ranges; absent means 1.
  std::optional<float> size_scale;
  // Replaces the base font family in the covered runs.
  std::optional<fendrel::SharedString> font_family;

  friend bool operator==(const InlineHighlight&, const InlineHighlight&) = default;
};

using HighlightEntry = std::pair<fendrel::ByteRange, InlineHighlight>;
using LinkEntry = std::pair<fendrel::ByteRange, LinkMark>;

// Merges two highlight lists (any order, overlaps allowed) into one sorted
// list of non-overlapping, non-empty ranges covering exactly the bytes where
// some highlight applies. Empty and inverted ranges are dropped. Each piece
// folds the highlights active over it with `HighlightStyle::highlight` in
// the order they became active; highlights that start at the same place
// become active in the order given (a's, then b's), so equal ranges always
// merge the same way. Adjacent pieces with equal styles are not joined.
std::vector<HighlightEntry> combine_highlights(std::span<const HighlightEntry> a, std::span<const HighlightEntry> b);

// Runs covering exactly `length` bytes: plain runs of `style` between the
// highlights, and for each highlight a run of `style` restyled by it (its
// colour laid over the base colour, then faded; its own font family).
// `highlights` must be combined and end within the text.
std::vector<fendrel::TextRun> text_runs(std::size_t length, const fendrel::TextStyle& style,
                                        std::span<const HighlightEntry> highlights);

// The text cut into ranges of equal size factor (1 where no highlight sets
// one); neighbours of exactly equal factor are joined.
std::vector<std::pair<fendrel::ByteRange, float>> text_size_ranges(std::size_t length,
                                                                   std::span<const HighlightEntry> highlights);

using fendrel::GlyphBox;

// A horizontal span on one visual row. Plain value.
struct RowSpan {
  std::size_t row = 0;
  fendrel::Pixels left;
  fendrel::Pixels right;

  friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

using fendrel::glyph_boxes;

// The spans that the bytes [start, end) cover, sorted by row then left;
// touching or overlapping boxes of one row are joined.
std::vector<RowSpan> range_boxes(std::span<const GlyphBox> boxes, std::size_t start, std::size_t end);
// The same spans appended to `out`, whose earlier items stay as they are:
// one buffer serves every range a leaf paints in a frame.
void append_range_boxes(std::span<const GlyphBox> boxes, std::size_t start, std::size_t end, std::vector<RowSpan>& out);

// Whether the character at `x` on the row starting at `row_top` lies inside
// the selection between `a` and `b`: decided by the character's middle.
bool point_in_text_selection(fendrel::Pixels x, fendrel::Pixels row_top, fendrel::Pixels char_width,
                             fendrel::Point<fendrel::Pixels> a, fendrel::Point<fendrel::Pixels> b,
                             fendrel::Pixels row_height);

// What a double click (`mode` 0: the word) or a triple click (any other
// mode: the whole text) at `point` selects; none outside `bounds` (its far
// edges excluded) or off the glyphs.
std::optional<fendrel::ByteRange> selection_for_multi_click(std::string_view text, const fendrel::TextLayout& layout,
                                                            fendrel::Bounds<fendrel::Pixels> bounds,
                                                            fendrel::Point<fendrel::Pixels> point, int mode);

// A text layout parked between phases and frames. Move-only in practice
// (the styled text owns the layout handle).
struct RetainedLayout {
  // Does not keep the state alive.
  std::weak_ptr<const Locked<InlineState>> owner;
  fendrel::StyledText styled_text{fendrel::SharedString{}};
  fendrel::SharedString text;
  std::vector<fendrel::TextRun> runs;
  fendrel::TextStyle text_style;
  // Relative sizes in the style were resolved against it: a layout made
  // at another rem size is shaped again.
  fendrel::Pixels rem_size;
};

// The per-thread store of parked layouts, keyed by the address of their
// state's shared storage.
//
// It keeps at most `k_capacity` entries: an insertion into a full map first
// drops the entries of states that are gone, then, if still full, the entry
// used least recently (each take and park counts as a use, so a layout that
// is drawn every frame stays). A dropped layout is shaped again the next
// time its text is drawn. A long transcript so holds a bounded number of
// layouts, however much of it was ever drawn.
//
// Threading: one per thread; not shared.
class RetainedLayoutMap {
 public:
  static constexpr std::size_t k_capacity = 4096;

  // The key of a state: the address of its shared storage.
  static std::uintptr_t key_of(const SharedInlineState& state) {
    return reinterpret_cast<std::uintptr_t>(state.get());
  }

  // Removes the entry under the state's key; returns it when it belongs to
  // this very state, still alive, and drops it otherwise.
  std::optional<RetainedLayout> take(const SharedInlineState& state);
  bool contains(std::uintptr_t key) const { return m_index.contains(key); }
  // Inserts (or replaces) the entry under `key`, making room as above.
  void insert(std::uintptr_t key, RetainedLayout entry);
  std::size_t size() const { return m_index.size(); }
  // The bytes of the parked texts and their runs: what the map keeps
  // besides the shaped lines.
  std::size_t held_bytes() const;
  // The keys from least to most recently used.
  std::vector<std::uintptr_t> keys_by_use() const;
  void clear();

 private:
  using Entries = std::list<std::pair<std::uintptr_t, RetainedLayout>>;
  void make_room();

  Entries m_entries;
  std::unordered_map<std::uintptr_t, Entries::iterator> m_index;
  // `inline_states_gone()` at the last sweep: while no state has ended
  // since, a full map has no dead entries and drops its oldest at once,
  // instead of walking all of them on every insert.
  std::optional<std::uint64_t> m_swept_at;
};

// The interface thread's map (each thread has its own).
RetainedLayoutMap& RETAINED_LAYOUTS();

// The entry parked for `state`, taken out of the map; none when there is
// none or it belonged to a state that is gone.
std::optional<RetainedLayout> take_retained_layout(const SharedInlineState& state);

}  // namespace fendrel_base::text
