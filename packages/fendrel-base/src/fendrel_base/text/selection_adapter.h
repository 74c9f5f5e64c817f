// A text view's part in the window-wide text selection: one participant per
// view, whose content keys are the indices of the view's top-level blocks.
// The adapter makes that participant, gathers what the inline elements
// report while the view paints (row rectangles, runs, the endpoint carets)
// so that the element can register them, follows the participant's events
// and answers the window's four questions: clear, copy, the block at a
// point, and focus.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/entity/entity.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/point.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel {
class App;
}

namespace fendrel_base::text::state {
class TextViewState;
}

namespace fendrel_base::text::selection_adapter {

// One end of the window selection as the view last saw it. Plain value.
struct BlockEndpoint {
  std::optional<text_selection::TextSelectionContentKey> key;
  std::optional<fendrel::EntityId> participant;
  fendrel::Point<fendrel::Pixels> point;

  friend bool operator==(const BlockEndpoint&, const BlockEndpoint&) = default;
};

// The window selection in block terms: its two ends, each end's block when
// it lies in this view, and how the selection covers the view. Plain value;
// the adapter keeps one in a cell shared by its callbacks and its event
// handler.
struct VirtualBlockSelection {
  std::optional<BlockEndpoint> anchor;
  std::optional<std::uint64_t> anchor_key;
  std::optional<BlockEndpoint> focus;
  std::optional<std::uint64_t> focus_key;
  text_selection::ParticipantCoverage coverage = text_selection::ParticipantCoverage::Within;

  // Takes the participant's snapshot (none: no selection); an end keeps its
  // key only when it lies in the participant `own`.
  void update(const std::optional<text_selection::SelectionSnapshot>& snapshot, fendrel::EntityId own);
  // Both ends gone, coverage back to within.
  void reset();
  // The inclusive block range the selection covers in a view of
  // `block_count` blocks whose participant is `own`; none when it cannot
  // tell.
  std::optional<std::pair<std::size_t, std::size_t>> block_range(std::size_t block_count,
                                                                 fendrel::EntityId own) const;
};

// The shared cell: one borrower at a time, main thread only.
using SharedBlockSelection = std::shared_ptr<VirtualBlockSelection>;

// Threading: main-thread-only; kept by value in the view's state.
class TextViewSelectionAdapter {
 public:
  // Makes the participant, subscribes to its events for as long as it
  // lives and installs the four callbacks; all hold `owner` weakly.
  TextViewSelectionAdapter(fendrel::WeakEntity<state::TextViewState> owner, fendrel::App& app);

  // The content epoch last seen by the view's prepaint.
  std::optional<std::uint64_t> epoch;
  // Reported by the inline elements during the current paint.
  std::vector<fendrel::Bounds<fendrel::Pixels>> rows;
  std::vector<text_selection::TextSelectionRun> runs;
  // The first and last endpoint carets painted this frame.
  std::optional<std::pair<fendrel::Bounds<fendrel::Pixels>, fendrel::Bounds<fendrel::Pixels>>> carets;

  const text_selection::TextSelectionHandle& handle() const { return m_handle; }
  const SharedBlockSelection& block_selection() const { return m_block_selection; }
  // Empties what the inline elements report, at the start of a paint.
  void begin_paint();

 private:
  text_selection::TextSelectionHandle m_handle;
  SharedBlockSelection m_block_selection = std::make_shared<VirtualBlockSelection>();
};

}  // namespace fendrel_base::text::selection_adapter
