// Bringing a place of a rich-text document into view. The place is known
// only as a byte offset within one text leaf; where that leaf lands on screen
// is known only once its paragraph has been laid out, possibly frames later
// and after streamed text has changed the document. A pending reveal held by
// the view hands a request to each frame's rendering; the paragraph that
// owns the leaf narrows it to the inline element whose text holds the
// offset; that element reports the bounds of the offset's line at prepaint;
// and the view reads the answer at paint, scrolling until the line is wholly
// visible. All of them share one small report slot.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "fendrel/executor/instant.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel_base/text/leaf_key.h"

namespace fendrel_base::text {

class LeafRemap;

// What the inline element that lays out the target last reported.
//
// Threading: thread-safe; every call takes the slot's lock for a few field
// reads and writes and takes no other lock meanwhile.
class RevealSlot {
 public:
  enum class State : std::uint8_t {
    // Laid out, not wholly visible.
    Partial = 0,
    // Laid out and wholly visible.
    Visible = 1,
    // Not laid out since the last request.
    Waiting = 2,
  };

  struct Report {
    fendrel::Bounds<fendrel::Pixels> bounds;
    State state = State::Waiting;
  };

  Report get() const;
  void set(Report report) const;
  void reset() const;

 private:
  mutable std::mutex m_mutex;
  mutable Report m_report;
};

using SharedRevealSlot = std::shared_ptr<const RevealSlot>;

// A byte offset within the text of the leaf named by `key`.
struct RevealLeafTarget {
  TextLeafKey key;
  std::size_t offset = 0;

  friend bool operator==(const RevealLeafTarget&, const RevealLeafTarget&) = default;
};

// A top-level block, by index.
struct RevealBlockTarget {
  std::size_t block = 0;

  friend bool operator==(const RevealBlockTarget&, const RevealBlockTarget&) = default;
};

using RevealTarget = std::variant<RevealLeafTarget, RevealBlockTarget>;

// The request narrowed to one inline element: an offset into the text that
// element lays out. Plain value; copies share the slot.
struct RevealAt {
  SharedRevealSlot slot;
  std::size_t offset = 0;

  // What the element found at prepaint: the bounds of the line that holds
  // `offset` and whether that line lies wholly inside the visible area. A
  // later report in the same frame replaces an earlier one.
  void report(fendrel::Bounds<fendrel::Pixels> bounds, bool wholly_visible) const;
};

// One frame's question where the target lies, handed to the rendering of
// the blocks. Plain value; copies share the slot.
struct RevealRequest {
  SharedRevealSlot slot;
  TextLeafKey key;
  std::size_t offset = 0;

  // For an inline element of the leaf `leaf_key` whose text covers
  // [start, end) of the leaf's text: the narrowed request when the key is
  // the target's and start <= offset < end, else none (an offset at `end`
  // belongs to the element that starts there).
  std::optional<RevealAt> at(const std::optional<TextLeafKey>& leaf_key, std::size_t start, std::size_t end) const;
};

// What the view learns at paint.
struct RevealProgress {
  enum class Kind : std::uint8_t { Revealed, ScrollTo };
  Kind kind = Kind::Revealed;
  // For `ScrollTo`: where the target's line lies.
  fendrel::Bounds<fendrel::Pixels> bounds;

  friend bool operator==(const RevealProgress&, const RevealProgress&) = default;
};

// The reveal a view is working on. Plain value; copies share the slot.
struct PendingReveal {
  // The view gives up once this long has passed since the request...
  static constexpr fendrel::Duration k_time_limit = std::chrono::seconds(1);
  // ...or once it was asked to scroll more often than this.
  static constexpr std::size_t k_max_scrolls = 7;

  RevealTarget target;
  fendrel::Instant requested_at;
  SharedRevealSlot slot = std::make_shared<const RevealSlot>();
  // How often `progress` answered `ScrollTo`.
  std::size_t reports = 0;

  PendingReveal(RevealTarget reveal_target, fendrel::Instant at) : target(reveal_target), requested_at(at) {}

  // Starts this frame's cycle: the slot waits for a new report. The request
  // for the blocks' rendering for a leaf target; none for a block target,
  // which the view scrolls to itself.
  std::optional<RevealRequest> request() const;
  // Some inline element reported since the last request.
  bool was_laid_out() const;
  // The answer of the latest report: `Revealed`, or `ScrollTo` (counted in
  // `reports`); none while nothing has reported.
  std::optional<RevealProgress> progress();
  // Whether the view should keep working on it at `now`: within the time
  // limit and the scroll limit.
  bool wanted(fendrel::Instant now) const { return now - requested_at <= k_time_limit && reports <= k_max_scrolls; }

  // This reveal carried over a document update: kept, under the leaf's new
  // key, while its offset lies in the unchanged start of the leaf; dropped
  // otherwise, and always for a block target.
  std::optional<PendingReveal> remap(const LeafRemap& remap) &&;
};

}  // namespace fendrel_base::text
