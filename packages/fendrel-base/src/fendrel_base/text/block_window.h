// Drawing a long document by what is on screen: a container block with many
// children (the document itself, a list, a quote) builds only the children
// near the visible part of the view, and stands an empty box of the child's
// height in for every other one. A frame of a document of ten thousand list
// items then costs about as much as a frame of the screenful it shows.
//
// A child's height is known once it was drawn (its box reports it at
// prepaint); until then it is guessed from the length of its source. Where
// a child stands is the container's place plus the heights of the children
// before it, in the view's own coordinates; the visible part is what the
// clip let through at the last prepaint. When a drawn child's height was
// not the one assumed, or the visible part moved past what was drawn, the
// view draws again in the next frame, so the guesses settle within a frame
// or two and scrolling always finds its children drawn. A child never drawn
// that lies above the visible part keeps the guess it was last given: each
// drawn child teaches the guess of the others, and across ten thousand of
// them a small change would move what is on the screen by more than a
// screen, in frames that show only empty boxes and under a wheel that then
// seems to do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel_base/text/document.h"

namespace fendrel_base::text {

// The heights and the visible part one text view saw.
//
// Threading: main-thread-only (its view's render and prepaint).
class BlockWindow {
 public:
  // Containers with fewer children are drawn whole (each child still
  // reports its height).
  static constexpr std::size_t k_min_children = 16;

  // What the view's render knows before it draws: the window's line height
  // (the unit of a guess) and its height (what the first frame draws).
  void begin_frame(float line_height, float window_height);
  // What the view's prepaint saw: its own bounds and the clip in force,
  // both in window coordinates. Answers whether the visible part left the
  // part drawn in this frame, or a drawn child's height was not the one the
  // frame assumed: another frame is then due.
  bool end_frame(fendrel::Bounds<fendrel::Pixels> view, fendrel::Bounds<fendrel::Pixels> clip);

  // The span of the view's coordinates worth drawing: the visible part
  // with a screenful on either side; before any prepaint, the first
  // screenfuls.
  std::pair<float, float> wanted() const;
  // The height of `block`: the one its box last reported, else a guess:
  // the blocks of its kind drawn so far, scaled by its length, or lines of
  // its source's length before any was drawn.
  float height(const BlockNode& block) const;
  // The same for a child that starts at `top` in the view's coordinates:
  // a guess for one above the visible part is the one it was last given.
  float height_at(const BlockNode& block, float top);
  // The lines a block's source would fill at the view's width: the
  // length a guess scales by.
  float lines(const BlockNode& block) const;
  // Which block a height belongs to: where it starts in the source, and its
  // kind (a list, its first item and the item's paragraph start alike).
  struct Key {
    std::uint64_t start = 0;
    BlockNode::Kind kind = BlockNode::Kind::Unsupported;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<std::uint64_t>()(key.start * 16 + static_cast<std::uint64_t>(key.kind));
    }
  };
  static std::optional<Key> key_of(const BlockNode& block);

  // Records what the box of the block `key`, of `lines` guessed lines,
  // reported, against what the frame assumed. Only a `typical` block
  // (not its container's last, which has no gap below) teaches the guess.
  void report(Key key, float lines, float height, float assumed, bool typical);

  // The heights of the first `count` rows of the table that starts at
  // `table` in the source: each the one its box last reported, else the
  // mean of the table's rows reported so far, else a line and a cell's
  // padding.
  std::vector<float> row_heights(std::uint64_t table, std::size_t count) const;
  // Records what the box of a table's row reported, against what the frame
  // assumed. Only a `typical` row (not the last, which has no rule below)
  // teaches the guess.
  void report_row(std::uint64_t table, std::size_t row, float height, float assumed, bool typical);

 private:
  struct Reported {
    float height = 0;
    float lines = 0;
    bool typical = false;
  };
  std::unordered_map<Key, Reported, KeyHash> m_heights;
  // Per kind: the heights reported and the lines guessed for them.
  struct Seen {
    double height = 0;
    double lines = 0;
  };
  std::unordered_map<std::uint8_t, Seen> m_seen;
  // Per table: each row's reported height (negative until reported), and
  // the sum and count of the typical ones among them.
  struct Rows {
    std::vector<float> heights;
    std::vector<bool> typical;
    double sum = 0;
    std::size_t count = 0;
  };
  std::unordered_map<std::uint64_t, Rows> m_rows;
  // The guesses given to children never drawn, as last given.
  std::unordered_map<Key, float, KeyHash> m_given;
  float m_line_height = 20;
  float m_width = 600;
  float m_window_height = 1000;
  std::optional<std::pair<float, float>> m_visible;
  // What this frame drew around, and whether a report surprised it.
  std::pair<float, float> m_drawn{0, 0};
  bool m_surprised = false;
};

// The elements of `children`, the `index`-th drawn by `draw(index, top)`
// with `top` where the child starts in the view's coordinates. Without a
// window in `context` every child is drawn as it is. With one, each drawn
// child is wrapped in a box that reports its height; with at least the
// window's minimum of children, the children far from the visible part are
// empty boxes of their height instead. A child that holds the place a
// pending reveal looks for is always drawn. `top` is where the first child
// starts.
std::vector<fendrel::AnyElement> windowed_children(
    const std::vector<BlockNode>& children, float top, const NodeContext& context,
    const std::function<fendrel::AnyElement(std::size_t index, float top)>& draw);

// The `count` rows of the table that starts at `table` in the source, the
// `index`-th drawn by `draw(index)`, in increasing order, with `top` where
// the first row starts in the view's coordinates. As `windowed_children`:
// without a window in `context` every row is drawn as it is; with one, each
// drawn row reports its height, and with at least the window's minimum of
// rows those far from the visible part are empty boxes of their height.
// The row `revealed`, when given, is always drawn.
std::vector<fendrel::AnyElement> windowed_rows(std::uint64_t table, std::size_t count, float top,
                                               const NodeContext& context, std::optional<std::size_t> revealed,
                                               const std::function<fendrel::AnyElement(std::size_t index)>& draw);

}  // namespace fendrel_base::text
