// The undo history of one input: edits grouped into steps, each step with
// the selections and auto-closed pairs that stood before and after it.
// Grouping looks only at the kinds, counts and positions of consecutive
// edits; there is no timer anywhere, so the same keystrokes always give the
// same steps.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fendrel_base/input/base/auto_close.h"
#include "fendrel_base/input/base/change.h"
#include "fendrel_base/input/base/cursor.h"

namespace fendrel_base::input {

// One undo step. Plain value.
struct UndoTransaction {
  // In the order applied, each in the text as it stood when it was
  // applied; within one batch, from the end of the text towards its start.
  std::vector<Change> changes;
  std::optional<std::vector<CursorSelection>> selections_before;
  std::optional<std::vector<CursorSelection>> selections_after;
  std::optional<AutoClosedPairs> auto_closed_before;
  std::optional<AutoClosedPairs> auto_closed_after;
  // Changes in the batch last pushed or merged: one per cursor.
  std::size_t last_batch_len = 0;
  // Changes pushed or merged in all, counting coalesced typed characters.
  std::size_t merged_count = 0;
  EditKind kind = EditKind::Other;
};

// The step collected while a transaction is open. Plain value.
struct PendingTransaction {
  std::vector<Change> changes;
  std::optional<std::vector<CursorSelection>> selections_before;
  std::optional<std::vector<CursorSelection>> selections_after;
  std::optional<AutoClosedPairs> auto_closed_before;
  std::optional<AutoClosedPairs> auto_closed_after;
  EditKind kind = EditKind::Other;
};

// What undo and redo hand back for the input to apply, in order: an undo's
// changes replace each `new_range` by its `old_text`, a redo's replace each
// `old_range` by its `new_text`. Plain value.
struct Replay {
  std::vector<Change> changes;
  std::optional<std::vector<CursorSelection>> selections;
  std::optional<AutoClosedPairs> auto_closed_pairs;
};

// Threading: used only on the thread that owns its input. Nothing here
// fails: an empty stack gives an absent replay.
class UndoManager {
 public:
  static constexpr std::size_t k_max_steps = 1000;
  // The most changes one step takes in; typing more starts another step.
  static constexpr std::size_t k_max_step_changes = 1000;

  UndoManager() = default;

  // Records one edit, moving its texts in. False when nothing was recorded:
  // while suspended, or for a no-op edit (which leaves merging as it was).
  // Inside a transaction the change joins it and `kind` is not looked at.
  bool record_transaction(Change change, EditKind kind);

  // Opens one level; the outermost level starts collecting a new step of
  // `kind`, dropping any step left over from an unbalanced caller.
  void begin_transaction(EditKind kind);
  // Closes one level; the outermost pushes the collected step, unless it
  // is empty or its changes together give back the text they started from.
  void commit_transaction();

  // Pushes `changes` as a new step, or merges them into the top step when
  // they continue it: same kind (not Other), same cursor count, the step
  // not full, and every change carrying on where its counterpart stopped.
  void push_batch(std::vector<Change> changes, EditKind kind);

  // Into the open step, else the top step: `before` only where none is
  // held yet, `after` always. Dropped while suspended or with no step.
  void record_selections(std::vector<CursorSelection> before, std::vector<CursorSelection> after);
  void record_auto_closed_pairs(AutoClosedPairs before, AutoClosedPairs after);
  void record_auto_closed_pairs_after(AutoClosedPairs after);

  // Closes every open level at once, pushing what they collected.
  void close_transactions();

  // Each closes an open transaction first and blocks the next merge.
  std::optional<Replay> undo();
  std::optional<Replay> redo();

  // Forgets the whole history; `suspended` keeps its value.
  void clear();

  // Set by the input around applying a replay: nothing is recorded then.
  bool suspended() const { return m_suspended; }
  void set_suspended(bool suspended) { m_suspended = suspended; }

  // While set, the next batch starts a new step. The input sets it whenever
  // cursors change without an edit.
  bool merge_blocked() const { return m_merge_blocked; }
  void set_merge_blocked(bool blocked) { m_merge_blocked = blocked; }

  // The kind an action asks for its next text replacement; the replacing
  // operation takes it (leaving it absent) whatever it then does.
  std::optional<EditKind> kind_hint() const { return m_kind_hint; }
  void set_kind_hint(std::optional<EditKind> kind) { m_kind_hint = kind; }
  std::optional<EditKind> take_kind_hint() { return std::exchange(m_kind_hint, std::nullopt); }

  std::size_t depth() const { return m_depth; }
  const std::optional<PendingTransaction>& pending() const { return m_pending; }
  // Oldest first.
  const std::deque<UndoTransaction>& undo_stack() const { return m_undo_stack; }
  // Most recently undone last.
  const std::vector<UndoTransaction>& redo_stack() const { return m_redo_stack; }

 private:
  void push_changes(std::span<Change> changes, EditKind kind);
  bool continues_top(std::span<const Change> changes, EditKind kind) const;

  std::deque<UndoTransaction> m_undo_stack;
  std::vector<UndoTransaction> m_redo_stack;
  std::optional<PendingTransaction> m_pending;
  std::size_t m_depth = 0;
  bool m_suspended = false;
  bool m_merge_blocked = false;
  std::optional<EditKind> m_kind_hint;
};

}  // namespace fendrel_base::input
