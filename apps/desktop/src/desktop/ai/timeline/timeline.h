// The row model of a thread's transcript: the thread's loaded records turned
// into rows (messages, work groups of one turn, change blocks, hand-offs,
// the summaries that fold a finished turn, the status line), kept in step
// with the transcript list's state so that the list measures again only
// the rows that changed and keeps its place.
//
// Threading: main-thread-only; the prompts list is shared by reference
// count with readers on the same thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "desktop/ai/changes/change_entry.h"
#include "desktop/ai/handoff/handoff.h"
#include "desktop/ai/message.h"
#include "fendrel/elements/list_state.h"

namespace desktop::ai::timeline {

// One step of a work row: a run of consecutive tool activities of one turn
// by their ids, or a reasoning message by its index in the whole history.
struct Activities {
  std::vector<std::string> ids;
  std::uint64_t turn = 0;
  friend bool operator==(const Activities&, const Activities&) = default;
};
struct Reasoning {
  std::uint64_t index = 0;
  friend bool operator==(const Reasoning&, const Reasoning&) = default;
};
using Step = std::variant<Activities, Reasoning>;

// The kinds of a transcript row.
// A message by its index in the thread's whole history.
struct MessageRow {
  std::uint64_t index = 0;
  friend bool operator==(const MessageRow&, const MessageRow&) = default;
};
// Agent work of one turn; live only for the last row while its turn runs.
struct WorkRow {
  std::vector<Step> steps;
  std::uint64_t turn = 0;
  bool live = false;
  friend bool operator==(const WorkRow&, const WorkRow&) = default;
};
// The file changes reported for a turn.
struct ChangesRow {
  std::uint64_t turn = 0;
  friend bool operator==(const ChangesRow&, const ChangesRow&) = default;
};
// A hand-off, by its index in the thread's hand-offs.
struct HandoffRow {
  std::size_t index = 0;
  friend bool operator==(const HandoffRow&, const HandoffRow&) = default;
};
// The summary before a finished turn's folded rows; the duration in seconds
// from the prompt to the reply's end, when known.
struct TurnSummaryRow {
  std::optional<std::int64_t> duration;
  std::uint64_t turn = 0;
  friend bool operator==(const TurnSummaryRow&, const TurnSummaryRow&) = default;
};
// The status line at the end.
struct StatusRow {
  friend bool operator==(const StatusRow&, const StatusRow&) = default;
};

// One row of the transcript. Rows are equal when of one kind with equal
// fields. Plain value.
struct Row {
  using Message = MessageRow;
  using Work = WorkRow;
  using Changes = ChangesRow;
  using Handoff = HandoffRow;
  using TurnSummary = TurnSummaryRow;
  using Status = StatusRow;

  std::variant<Message, Work, Changes, Handoff, TurnSummary, Status> kind;

  static Row message(std::uint64_t index) { return Row{Message{index}}; }

  friend bool operator==(const Row&, const Row&) = default;
};

// The turn number of a message: the decimal number before the first colon
// of its provider id, one leading plus sign allowed. None without a provider
// id or colon, for an empty or signed-only number, any other character or
// an overflow.
std::optional<std::uint64_t> message_turn(const Message& message);

// The text of a thread's status row, or none for no row: a running thread
// always has one, its status or "Working" when that is empty; an idle one
// only for a status that is neither empty nor "Ready".
std::optional<std::string_view> status_text(std::string_view status, bool running);

// What `sync` reads of a thread: its loaded records, `start` being the
// history index of `messages[0]`. `revision` is the thread's records
// revision, raised whenever records are replaced in place (a cut, rewind,
// fork or import), so that equal counts still rebuild. Plain value; the
// spans borrow the thread's lists for the call.
struct Records {
  std::uint64_t start = 0;
  std::span<const Message> messages;
  std::span<const ActivityEntry> activities;
  std::span<const changes::ChangeEntry> changes;
  std::span<const handoff::Handoff> handoffs;
  std::optional<std::string_view> status;
  bool running = false;
  std::uint64_t running_turn = 0;
  std::uint64_t revision = 0;
};

class Timeline {
 public:
  // New and re-measured rows are estimated at this height until measured.
  static constexpr float k_estimate = 100.0f;
  // How far beyond the visible area the list lays rows out.
  static constexpr float k_overdraw = 320.0f;

  // A list of no rows, aligned to its top, scrolled to its end and
  // following it.
  static Timeline make();

  // Brings the rows and the list in step with the records. Returns at once
  // when the counts, start, revision, running state and status are those of
  // the last rebuild; a change inside a record (streamed text) is the
  // caller's to `invalidate`. Records added after everything held are
  // folded in from where they change the rows; anything else rebuilds the
  // rows. Only the changed middle of the list is spliced.
  void sync(const Records& records);
  // Re-measures the row that shows `row`'s content: that row, or for a
  // reasoning message the work row holding it. Nothing when none does.
  void invalidate(const Row& row);
  // Re-measures the work row holding activity `id` of `turn`.
  void invalidate_activity(std::uint64_t turn, std::string_view id);
  // Re-measures the rows folded under `turn`'s summary, keeping the row
  // at the top of the view in place.
  void remeasure_turn(std::uint64_t turn);
  // Scrolls to the end and keeps it there.
  void scroll_to_bottom();
  // Whether the list keeps its end in view.
  bool following() const { return m_list.is_following_end(); }

  const fendrel::ListState& list() const { return m_list; }
  const std::vector<Row>& rows() const { return m_rows; }
  // Per row, the turn whose summary it is folded under.
  const std::vector<std::optional<std::uint64_t>>& folded() const { return m_folded; }
  // The rows that show a user message, in order; replaced on every
  // rebuild, so a reader holding the last list keeps a consistent one.
  const std::shared_ptr<const std::vector<std::size_t>>& prompts() const { return m_prompts; }
  // The list width seen at the last `sync`.
  float width() const { return m_width; }

 private:
  // What a sorted entry becomes before it merges.
  struct Entry {
    std::uint64_t position = 0;
    std::uint8_t order = 0;
    std::size_t source = 0;
  };
  // A turn's rows in the grouping of finished turns, by merged index.
  using Members = std::vector<std::size_t>;

  explicit Timeline(fendrel::ListState list);

  // Clears the merge and starts it from no rows.
  void reset_merge();
  // Folds entries, sorted, into the merged rows.
  void merge(std::span<const Entry> entries, const Records& records);
  void add_merged(Row row, const Records& records);
  // Takes the last merged row out of its turn's grouping (it may still
  // change) and adds it back after the merge.
  void ungroup_last();
  void group(std::size_t merged, const Records& records);
  // The final rows, from those of merged row `from` on.
  void finish(std::size_t from, const Records& records);
  // The entries of the records after the first `counts` of each list.
  std::vector<Entry> collect(const Records& records, std::size_t messages, std::size_t activities,
                             std::size_t changes, std::size_t handoffs) const;
  // Re-measures one list item without anchoring.
  void remeasure(std::size_t index);

  fendrel::ListState m_list;
  std::shared_ptr<const std::vector<std::size_t>> m_prompts;
  std::optional<std::string> m_status;
  std::vector<Row> m_rows;
  std::vector<std::optional<std::uint64_t>> m_folded;
  std::uint64_t m_start = ~std::uint64_t{0};
  std::size_t m_messages = 0;
  std::size_t m_activities = 0;
  std::size_t m_changes = 0;
  std::size_t m_handoffs = 0;
  bool m_running = false;
  std::uint64_t m_running_turn = 0;
  std::uint64_t m_revision = 0;
  float m_width = 0;

  // The merge kept between rebuilds, so that appended records fold in from
  // where they land: the rows before summaries and folding, the turn the
  // merge is at, the last entry's key, each merged row's grouping turn and
  // the nearest user message before it, the members of each turn, and where
  // each merged row sits among the final rows.
  std::vector<Row> m_merged;
  std::uint64_t m_merge_turn = 0;
  std::optional<std::pair<std::uint64_t, std::uint8_t>> m_last_key;
  std::vector<std::optional<std::uint64_t>> m_group_of;
  std::vector<std::optional<std::size_t>> m_user_before;
  std::unordered_map<std::uint64_t, Members> m_members;
  std::vector<std::size_t> m_final_of;
  // How many merged rows are in their turn's grouping.
  std::size_t m_grouped = 0;
  // Where a work row names an activity: the final row, the step in it and
  // the id's place in the step.
  struct ActivitySpot {
    std::size_t row = 0;
    std::size_t step = 0;
    std::size_t item = 0;
  };
  // The final row of each loaded message, and the newest spot of each
  // activity by a hash of its turn and id, so that re-measuring a row never
  // walks the rows nor a row's steps. Every hit is checked at its spot.
  std::vector<std::size_t> m_message_row;
  std::unordered_map<std::uint64_t, ActivitySpot> m_activity_row;
};

}  // namespace desktop::ai::timeline
