// The code editor's decorations: sets of restyled text ranges and of shapes
// painted behind text, kept in collections that each carry an interval index
// laid out implicitly over two lists, so that painting finds the records that
// meet the visible lines without scanning them, and every record follows the
// edits of the text.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fendrel/color/hsla.h"
#include "fendrel/style/highlight.h"

namespace fendrel_base::input {

// A restyling of the characters of `range`: `style` is merged into their
// style. Plain value.
struct TextDecoration {
  fendrel::ByteRange range;
  fendrel::HighlightStyle style;

  friend bool operator==(const TextDecoration&, const TextDecoration&) = default;
};

// A shape painted behind the text of `range`: with `filled` set a region
// shaped like a selection of the range, otherwise the shape of a search
// match; without a colour the text element paints in its own default
// decoration colour. Plain value.
struct RangeDecoration {
  fendrel::ByteRange range;
  std::optional<fendrel::Hsla> color;
  bool filled = false;

  friend bool operator==(const RangeDecoration&, const RangeDecoration&) = default;
};

// The key of one collection; collections are held and visited in ascending
// key order. Plain value.
struct DecorationCollectionId {
  std::uint64_t value = 0;

  friend constexpr auto operator<=>(DecorationCollectionId, DecorationCollectionId) = default;
};

// An interval tree over the records of one collection, with no nodes of its
// own: `order` lists the records' positions by ascending start, and the node
// of a slice [lo, hi) of it is its middle element, whose `max_end` is the
// greatest end in that slice. Queries skip every subtree that ends too early
// on the left and every record that starts too late on the right.
//
// Invariants, which every operation relies on and keeps: `order` and
// `max_end` have one element per record; `order` holds each position once,
// sorted by start; every `max_end` value is the one `build` gives.
//
// Plain value. `Record` is `TextDecoration` or `RangeDecoration`.
template <class Record>
struct DecorationIndex {
  std::vector<std::size_t> order;
  std::vector<std::uint64_t> max_end;

  // Fills `max_end` for every node inside the slice [lo, hi) of `order`;
  // the greatest end found there, 0 for an empty slice.
  std::uint64_t build(std::span<const Record> entries, std::size_t lo, std::size_t hi);

  // Appends to `out` the positions of the records under the slice [lo, hi)
  // whose range meets [start, end): start < the query's end and end > the
  // query's start. Touching at a boundary is not meeting, and an empty query
  // meets nothing. Requests no memory beyond the growth of `out`.
  void query(std::span<const Record> entries, std::size_t lo, std::size_t hi, std::uint64_t start,
             std::uint64_t end, std::vector<std::size_t>& out) const;

  // The greatest end of all records; 0 when there are none.
  std::uint64_t root_max_end() const { return max_end.empty() ? 0 : max_end[max_end.size() / 2]; }

  // The first broken invariant against `entries`, or empty; for tests.
  std::string invariant_violation(std::span<const Record> entries) const;
};

// One collection: its records, in the order their owner gave them (a
// record's position is its identity inside the collection, and edits keep
// the relative order of the survivors), and their index. Plain value.
template <class Record>
struct DecorationEntries {
  std::vector<Record> entries;
  DecorationIndex<Record> index;
};

// Any number of collections of one kind of record, by ascending id.
//
// Nothing here fails: a record given with its end before its start is kept
// as an empty record at its start, an edit range given backwards counts as
// an insertion at its start, and every shift saturates at 0 and at the
// largest offset. Queries hand out pointers to records (never null) that stay
// valid until the next change of the collections.
//
// Threading: used only on the thread that owns its editor.
template <class Record>
class DecorationCollections {
 public:
  using Map = std::map<DecorationCollectionId, DecorationEntries<Record>>;

  // ---------------------------------------------------------------------------
  // Collections

  // Puts `records` under `id`, in place of what it held, and builds their
  // index.
  void set(DecorationCollectionId id, std::vector<Record> records);
  // Removes the collection under `id`; false when there was none.
  bool remove(DecorationCollectionId id);

  // The collection under `id`; null when there is none.
  const DecorationEntries<Record>* find(DecorationCollectionId id) const;
  const Map& collections() const { return m_collections; }
  bool is_empty() const { return m_collections.empty(); }

  // The records of every collection, one slice per collection, by ascending
  // id: the layers that `compose_decoration_collections` takes.
  std::vector<std::span<const Record>> layers() const;

  // ---------------------------------------------------------------------------
  // Edits

  // Follows one replacement of the text: `edit` is the range it removed, in
  // the offsets of the text before it, and `inserted_length` the length of
  // the text put in its place. Text inserted at a record's start pushes the
  // record right, text inserted at its end is not covered, text inserted
  // strictly inside widens it; a replacement over one end of a record pulls
  // that end onto the new text, and a record whose whole range was removed
  // lies on the new text, or is dropped when nothing was inserted. A
  // collection whose records all end at or before the edit's start is left
  // exactly as it was; the others are rewritten and re-indexed.
  void adjust_for_edit(fendrel::ByteRange edit, std::uint64_t inserted_length);

  // ---------------------------------------------------------------------------
  // Queries

  // The records of all collections that meet at least one of `ranges`:
  // grouped by collection in ascending id order and, within one, by
  // position in its records; a record that meets several ranges once.
  std::vector<const Record*> intersecting(std::span<const fendrel::ByteRange> ranges) const;

 private:
  Map m_collections;
};

extern template struct DecorationIndex<TextDecoration>;
extern template struct DecorationIndex<RangeDecoration>;
extern template class DecorationCollections<TextDecoration>;
extern template class DecorationCollections<RangeDecoration>;

using TextDecorations = DecorationCollections<TextDecoration>;
using RangeDecorations = DecorationCollections<RangeDecoration>;

// The style runs of the line [line_start, line_end) with every layer of text
// decorations merged in; `base` holds the runs the line has so far (possibly
// none) and each layer is one collection's records, in ascending id order.
// Records are clipped to the line; a layer with no record on it changes
// nothing. As soon as one record takes part, a line without runs gets one
// empty-style run over the whole line, so that the result covers the line
// from end to end. Nothing when no run results at all.
std::optional<std::vector<fendrel::HighlightedRange>> compose_decoration_collections(
    std::span<const fendrel::HighlightedRange> base, std::span<const std::span<const TextDecoration>> layers,
    std::uint64_t line_start, std::uint64_t line_end);

}  // namespace fendrel_base::input
