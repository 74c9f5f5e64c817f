// Grouping edits into undo steps and handing them back for undo and redo.
#include "fendrel_base/input/base/undo_manager.h"

#include <iterator>
#include <string_view>
#include <utility>

namespace fendrel_base::input {
namespace {

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::ptrdiff_t length_change(const Change& change) {
  return static_cast<std::ptrdiff_t>(change.new_text.size()) - static_cast<std::ptrdiff_t>(change.old_text.size());
}

// Whether `current` carries on where `previous` (its offsets already moved
// into the text after the previous batch) stopped.
// `previous_checked` says that the previous change's text already passed
// the line-break test when it joined its step.
bool continues(EditKind kind, const Change& previous, ByteRange previous_old, ByteRange previous_new,
               bool previous_checked, const Change& current) {
  if (previous.token_delta || current.token_delta)
    return false;
  switch (kind) {
    case EditKind::Typing:
      return previous_old.start == previous_old.end && current.old_range.start == current.old_range.end &&
             current.old_range.start == previous_new.end && !has_line_break(current.new_text) &&
             (previous_checked || !has_line_break(previous.new_text));
    case EditKind::DeleteBackward:
      return previous.new_text.empty() && current.new_text.empty() && current.old_range.end == previous_old.start;
    case EditKind::DeleteForward:
      return previous.new_text.empty() && current.new_text.empty() && current.old_range.start == previous_old.start;
    case EditKind::Other:
      return false;
  }
  return false;
}

// Whether the changes, applied in order, put back exactly the text they
// started from: each rewrites what the one before produced, and the last
// leaves what the first found.
bool chains_back(const std::vector<Change>& changes) {
  for (const Change& change : changes)
    if (change.token_delta)
      return false;
  for (std::size_t i = 0; i + 1 < changes.size(); ++i)
    if (!(changes[i].new_range == changes[i + 1].old_range))
      return false;
  return changes.front().old_range == changes.back().new_range && changes.front().old_text == changes.back().new_text;
}

template <typename T>
void keep_first(std::optional<T>& held, T offered) {
  if (!held)
    held = std::move(offered);
}

}  // namespace

bool UndoManager::record_transaction(Change change, EditKind kind) {
  if (m_suspended)
    return false;
  // An edit that changes nothing is no step, and the next edit starts a
  // step of its own.
  if (change.is_noop()) {
    m_merge_blocked = true;
    return false;
  }
  if (!m_pending) {
    push_changes(std::span<Change>(&change, 1), kind);
    return true;
  }
  m_pending->changes.push_back(std::move(change));
  return true;
}

void UndoManager::begin_transaction(EditKind kind) {
  if (m_depth++ == 0) {
    m_pending.emplace();
    m_pending->kind = kind;
  }
}

void UndoManager::commit_transaction() {
  if (m_depth == 0)
    return;
  if (--m_depth > 0)
    return;
  if (!m_pending)
    return;
  PendingTransaction pending = std::move(*m_pending);
  m_pending.reset();
  if (pending.changes.empty() || chains_back(pending.changes))
    return;
  push_changes(pending.changes, pending.kind);
  // push_changes always leaves a step on top for a non-empty batch.
  UndoTransaction& top = m_undo_stack.back();
  if (pending.selections_before)
    keep_first(top.selections_before, std::move(*pending.selections_before));
  if (pending.auto_closed_before)
    keep_first(top.auto_closed_before, std::move(*pending.auto_closed_before));
  if (pending.selections_after)
    top.selections_after = std::move(pending.selections_after);
  if (pending.auto_closed_after)
    top.auto_closed_after = std::move(pending.auto_closed_after);
}

void UndoManager::push_batch(std::vector<Change> changes, EditKind kind) { push_changes(changes, kind); }

bool UndoManager::continues_top(std::span<const Change> changes, EditKind kind) const {
  const std::size_t n = changes.size();
  if (kind == EditKind::Other || m_merge_blocked || m_undo_stack.empty())
    return false;
  const UndoTransaction& top = m_undo_stack.back();
  if (top.kind != kind || top.last_batch_len != n || n > k_max_step_changes ||
      top.merged_count > k_max_step_changes - n || top.changes.size() < n)
    return false;
  // A step's last batch that was merged in rather than pushed passed the
  // line-break test as the incoming side, and coalesced typing only ever
  // appends such text; rescanning it would make a long run of typing cost
  // the square of its length.
  const bool checked = top.merged_count > top.last_batch_len;
  // Walk from the last change back, so that the shift of each previous
  // change (what the changes after it in its batch added) is a running sum.
  const std::size_t first = top.changes.size() - n;
  std::ptrdiff_t shift = 0;
  for (std::size_t j = n; j-- > 0;) {
    const Change& previous = top.changes[first + j];
    if (!continues(kind, previous, shift_range(previous.old_range, shift), shift_range(previous.new_range, shift),
                   checked, changes[j]))
      return false;
    shift += length_change(previous);
  }
  return true;
}

void UndoManager::push_changes(std::span<Change> changes, EditKind kind) {
  const std::size_t n = changes.size();
  if (n == 0)
    return;
  m_redo_stack.clear();
  if (continues_top(changes, kind)) {
    UndoTransaction& top = m_undo_stack.back();
    top.last_batch_len = n;
    top.merged_count += n;
    if (kind == EditKind::Typing && n == 1) {
      Change& last = top.changes.back();
      last.new_text += changes.front().new_text;
      last.new_range.end = changes.front().new_range.end;
    } else {
      top.changes.insert(top.changes.end(), std::make_move_iterator(changes.begin()),
                         std::make_move_iterator(changes.end()));
    }
    return;
  }
  if (m_undo_stack.size() >= k_max_steps)
    m_undo_stack.pop_front();
  UndoTransaction step;
  step.changes.assign(std::make_move_iterator(changes.begin()), std::make_move_iterator(changes.end()));
  step.last_batch_len = n;
  step.merged_count = n;
  step.kind = kind;
  m_undo_stack.push_back(std::move(step));
  m_merge_blocked = kind == EditKind::Other;
}

void UndoManager::record_selections(std::vector<CursorSelection> before, std::vector<CursorSelection> after) {
  if (m_suspended)
    return;
  if (m_pending) {
    keep_first(m_pending->selections_before, std::move(before));
    m_pending->selections_after = std::move(after);
  } else if (!m_undo_stack.empty()) {
    keep_first(m_undo_stack.back().selections_before, std::move(before));
    m_undo_stack.back().selections_after = std::move(after);
  }
}

void UndoManager::record_auto_closed_pairs(AutoClosedPairs before, AutoClosedPairs after) {
  if (m_suspended)
    return;
  if (m_pending) {
    keep_first(m_pending->auto_closed_before, std::move(before));
    m_pending->auto_closed_after = std::move(after);
  } else if (!m_undo_stack.empty()) {
    keep_first(m_undo_stack.back().auto_closed_before, std::move(before));
    m_undo_stack.back().auto_closed_after = std::move(after);
  }
}

void UndoManager::record_auto_closed_pairs_after(AutoClosedPairs after) {
  if (m_suspended)
    return;
  if (m_pending)
    m_pending->auto_closed_after = std::move(after);
  else if (!m_undo_stack.empty())
    m_undo_stack.back().auto_closed_after = std::move(after);
}

void UndoManager::close_transactions() {
  if (m_depth > 0) {
    m_depth = 1;
    commit_transaction();
  }
}

std::optional<Replay> UndoManager::undo() {
  close_transactions();
  if (m_undo_stack.empty())
    return std::nullopt;
  UndoTransaction step = std::move(m_undo_stack.back());
  m_undo_stack.pop_back();
  Replay replay{.changes = {step.changes.rbegin(), step.changes.rend()},
                .selections = step.selections_before,
                .auto_closed_pairs = step.auto_closed_before};
  m_redo_stack.push_back(std::move(step));
  m_merge_blocked = true;
  return replay;
}

std::optional<Replay> UndoManager::redo() {
  close_transactions();
  if (m_redo_stack.empty())
    return std::nullopt;
  UndoTransaction step = std::move(m_redo_stack.back());
  m_redo_stack.pop_back();
  Replay replay{.changes = step.changes, .selections = step.selections_after, .auto_closed_pairs = step.auto_closed_after};
  m_undo_stack.push_back(std::move(step));
  m_merge_blocked = true;
  return replay;
}

void UndoManager::clear() {
  m_undo_stack.clear();
  m_redo_stack.clear();
  m_pending.reset();
  m_depth = 0;
  m_merge_blocked = false;
  m_kind_hint.reset();
}

}  // namespace fendrel_base::input
