// The rules a stored snapshot must keep, checked in a fixed order; the first
// one broken refuses the snapshot.
#include "desktop/ai/storage/validate.h"

#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include "desktop/ai/storage/thread_view_json.h"

namespace desktop::ai::storage {

namespace {

constexpr std::uint64_t k_max_signed = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
constexpr std::uint64_t k_max_unsigned = std::numeric_limits<std::uint64_t>::max();

// Empty text counts as blank too, because the loop then finds nothing to object to.
bool check_blank(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f')
      return false;
  return true;
}

bool check_absolute(const std::filesystem::path& path) { return !path.empty() && path.native().front() == '/'; }

// `inner` lies inside `outer`, component by component.
bool check_inside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  // Both paths are walked in step, so /a/bc is not inside /a/b: the component "bc" differs from
  // "b", though the text shares a prefix. Equal paths count as inside. The comparison is of the
  // text alone; ".." is not resolved.
  auto a = inner.begin();
  for (auto b = outer.begin(); b != outer.end(); ++b) {
    if (b->empty())
      continue;  // the trailing separator's empty component
    while (a != inner.end() && a->empty())
      ++a;
    if (a == inner.end() || *a != *b)
      return false;
    ++a;
  }
  return true;
}

bool check_hex(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
      return false;
  return true;
}

bool check_worktree(const engine::worktrees::Worktree& worktree) {
  if (!check_absolute(worktree.path) || !check_absolute(worktree.cwd) || !check_absolute(worktree.repository))
    return false;
  if (!check_inside(worktree.cwd, worktree.path))
    return false;
  // The inside test compares components as written, so /w/../x would pass as lying in /w. Refusing
  // ".." in the working directory closes that gap.
  for (const auto& part : worktree.cwd)
    if (part == "..")
      return false;
  if (check_blank(worktree.branch))
    return false;
  const std::string_view base = worktree.base;
  // A missing base is accepted; otherwise it must be 40 or 64 hex digits, so a shortened form is
  // refused. The length is tested first, since check_hex also accepts empty text.
  return base.empty() || ((base.size() == 40 || base.size() == 64) && check_hex(base));
}

bool check_thread(const SavedThread& thread) {
  // Below the maximum, adding one to the turn cannot wrap to 0.
  if (thread.turn == k_max_unsigned)
    return false;
  const std::uint64_t count = thread.messages->size();
  // The first test makes the subtraction in the second one unable to wrap, and together they keep
  // the sum below within the signed range.
  if (thread.history_start > k_max_signed || count > k_max_signed - thread.history_start)
    return false;
  const std::uint64_t end = thread.history_start + count;
  if (thread.worktree && !check_worktree(*thread.worktree))
    return false;
  if (thread.group) {
    // The name must already be in the form group_name gives back; one that cleaning would change
    // is refused, not repaired.
    const auto cleaned = thread_view::group_name(*thread.group);
    if (!cleaned || *cleaned != *thread.group)
      return false;
  }
  // Queued ids start at 1 and stay below next_queued, so 0 can never be a valid next id.
  if (thread.next_queued == 0 || thread.next_queued == k_max_unsigned)
    return false;
  if (thread.queue.size() > 20)
    return false;
  std::set<std::uint64_t> ids;
  for (const auto& queued : thread.queue)
    if (!ids.insert(queued.id).second)
      return false;
  for (const auto& queued : thread.queue) {
    // With next_queued at 4, the ids 1 to 3 pass, while 0 and 4 are refused.
    if (queued.id < 1 || queued.id >= thread.next_queued)
      return false;
    if (!engine::protocol::accepts_permission(thread.provider, queued.draft.options.permission))
      return false;
  }
  if (thread.queue_edit && !ids.contains(thread.queue_edit->id))
    return false;
  // A position equal to the end is allowed, for an entry after the last message. With
  // history_start 10 and 5 messages the end is 15, so 15 passes and 16 does not.
  for (const ActivityEntry& entry : thread.activities.get())
    if (entry.position > end || entry.turn > thread.turn || entry.item.id.empty())
      return false;
  if (!engine::protocol::accepts_permission(thread.provider, thread.options.permission))
    return false;
  if (thread.session_id && check_blank(*thread.session_id))
    return false;
  return true;
}

}  // namespace

base::Result<void> validate(const Snapshot& snapshot, std::int64_t revision) {
  const auto refuse = [] { return base::failure(std::string(k_invalid_state)); };
  if (revision <= 0)
    return refuse();
  if (snapshot.threads.empty())
    return refuse();
  std::set<std::uint64_t> ids;
  for (const SavedThread& thread : snapshot.threads)
    if (!ids.insert(thread.id).second)
      return refuse();
  if (!ids.contains(snapshot.active))
    return refuse();
  // Together with the loop below, this also keeps each thread id under the signed maximum.
  if (snapshot.next_id >= k_max_signed)
    return refuse();
  for (const SavedThread& thread : snapshot.threads)
    if (thread.id >= snapshot.next_id)
      return refuse();
  for (const SavedThread& thread : snapshot.threads)
    if (!check_thread(thread))
      return refuse();
  return {};
}

// A busy thread with no counterpart in `saved` keeps its own output. Fields not copied here, such
// as the turn and the queue, stay as the snapshot has them.
Snapshot without_turn_output(Snapshot snapshot, const std::vector<SavedThread>& saved) {
  for (SavedThread& thread : snapshot.threads) {
    if (!thread.busy)
      continue;
    for (const SavedThread& before : saved) {
      if (before.id != thread.id)
        continue;
      thread.messages = before.messages;
      thread.activities = before.activities;
      thread.usage = before.usage;
      thread.status = before.status;
      thread.activity = before.activity;
      thread.unseen = before.unseen;
      break;
    }
  }
  return snapshot;
}

}  // namespace desktop::ai::storage
