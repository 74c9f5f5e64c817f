// The transcript's rows: collecting and sorting a thread's records, merging
// them into rows, folding finished turns under their summaries, and keeping
// the list state in step by splicing only the changed middle.
//
// A rebuild keeps its merge (the rows before summaries, the grouping of each
// turn, the nearest prompt before each row), so records added after
// everything held (a streamed reply, a tool step) fold in from where they
// land, and only the final rows from the first affected turn on are made
// again: a sync after one record costs the rows it touches, not the thread.
#include "desktop/ai/timeline/timeline.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

namespace desktop::ai::timeline {

namespace {

// Larger than any row number, so a lookup that meets it fails the `at < m_rows.size()` test in
// `invalidate` and needs no branch of its own.
constexpr std::size_t k_none = std::numeric_limits<std::size_t>::max();

// Sort orders at one position: activities, change blocks, hand-offs, then
// the message.
constexpr std::uint8_t k_activity = 0;
constexpr std::uint8_t k_changes = 1;
constexpr std::uint8_t k_handoff = 2;
// Being last, a message follows the other entries at its position: an activity recorded at
// position 7 shows above message 7, not below it.
constexpr std::uint8_t k_message = 3;

// The turn is mixed in so that the same id in two turns gets two keys; the unsigned arithmetic may
// wrap, which is well defined. Different activities can still share a key, so whoever reads the
// map must check the row it points to.
std::uint64_t activity_key(std::uint64_t turn, std::string_view id) {
  return std::hash<std::string_view>{}(id) ^ (turn * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull);
}

// Whether step `step` of `row` names activity `id` of `turn` at `item`.
bool names_activity_at(const Row& row, std::size_t step, std::size_t item, std::uint64_t turn, std::string_view id) {
  const Row::Work* work = std::get_if<Row::Work>(&row.kind);
  // The step and item numbers come from a kept spot that may belong to another activity with the
  // same key, so both are checked against the row's present sizes before use.
  if (!work || step >= work->steps.size())
    return false;
  const Activities* run = std::get_if<Activities>(&work->steps[step]);
  return run && run->turn == turn && item < run->ids.size() && run->ids[item] == id;
}

// The slow counterpart of `names_activity_at`: it searches each run of the row, for when the kept
// spot turns out to name something else.
bool holds_activity(const Row& row, std::uint64_t turn, std::string_view id) {
  const Row::Work* work = std::get_if<Row::Work>(&row.kind);
  if (!work)
    return false;
  for (const Step& step : work->steps) {
    const Activities* run = std::get_if<Activities>(&step);
    if (run && run->turn == turn && std::find(run->ids.begin(), run->ids.end(), id) != run->ids.end())
      return true;
  }
  return false;
}

// A message shows either as a row of its own or, for reasoning, as a step inside a work row; both
// forms must be recognised here, since `m_message_row` points to either.
bool shows_message(const Row& row, std::uint64_t index) {
  if (const Row::Message* message = std::get_if<Row::Message>(&row.kind))
    return message->index == index;
  if (const Row::Work* work = std::get_if<Row::Work>(&row.kind))
    for (const Step& step : work->steps)
      if (const Reasoning* reasoning = std::get_if<Reasoning>(&step); reasoning && reasoning->index == index)
        return true;
  return false;
}

// The loaded message a row index names; none outside the loaded ones.
const Message* loaded(const Records& records, std::uint64_t index) {
  // The lower bound is tested first because the subtraction is unsigned and would wrap. With
  // `start` 100 and 20 messages loaded, indices 100 to 119 give a message; 99 and 120 give null.
  if (index < records.start || index - records.start >= records.messages.size())
    return nullptr;
  return &records.messages[static_cast<std::size_t>(index - records.start)];
}

bool user_message(const Row& row, const Records& records) {
  const Row::Message* message = std::get_if<Row::Message>(&row.kind);
  if (!message)
    return false;
  const Message* shown = loaded(records, message->index);
  return shown && shown->role == Role::User;
}

}  // namespace

// The turn is the decimal number before the first colon of the provider id: "12:abc" and "+12:abc"
// give 12, while "12", ":abc" and "1x:abc" give none.
std::optional<std::uint64_t> message_turn(const Message& message) {
  if (!message.provider_id)
    return std::nullopt;
  const std::string_view id = *message.provider_id;
  const std::size_t colon = id.find(':');
  if (colon == std::string_view::npos)
    return std::nullopt;
  std::string_view digits = id.substr(0, colon);
  // One leading plus is accepted; a second one reaches the digit loop and is refused there.
  if (!digits.empty() && digits.front() == '+')
    digits.remove_prefix(1);
  if (digits.empty())
    return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the value never wraps into a wrong turn. The largest 64-bit
    // value ends in 5: with all its earlier digits read, a last digit 5 passes and 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The prompts list starts empty but not null, because `finish` dereferences it on the first sync.
Timeline::Timeline(fendrel::ListState list)
    : m_list(std::move(list)), m_prompts(std::make_shared<const std::vector<std::size_t>>()) {}

Timeline Timeline::make() {
  Timeline made(fendrel::ListState(0, fendrel::ListGravity::Top, fendrel::px(k_overdraw)));
  made.scroll_to_bottom();
  return made;
}

void Timeline::scroll_to_bottom() {
  m_list.follow_end();
  m_list.inner()->borrow_mut()->pending_anchor.reset();
}

// The range is half open, so this covers exactly one row.
void Timeline::remeasure(std::size_t index) { m_list.remeasure_items(index, index + 1); }

// Works from `m_folded`, which runs parallel to the rows and names a turn only on rows folded
// under its summary. The summary and the closing reply are not marked, and a turn without folded
// rows does nothing.
void Timeline::remeasure_turn(std::uint64_t turn) {
  const auto first = std::find(m_folded.begin(), m_folded.end(), std::optional<std::uint64_t>(turn));
  if (first == m_folded.end())
    return;
  const auto last = std::find(m_folded.rbegin(), m_folded.rend(), std::optional<std::uint64_t>(turn));
  const std::size_t from = static_cast<std::size_t>(first - m_folded.begin());
  // The reverse search gives the distance from the end, which makes `to` one past the last match.
  // With six rows and the turn at 2, 3 and 4, the distance is 1 and the range is 2 to 5, end
  // excluded.
  const std::size_t to = m_folded.size() - static_cast<std::size_t>(last - m_folded.rbegin());
  m_list.remeasure_items_with_scroll_anchor(from, to);
}

void Timeline::invalidate(const Row& row) {
  if (const Row::Message* message = std::get_if<Row::Message>(&row.kind)) {
    // A message shows in one row; the index finds it without a walk.
    if (message->index >= m_start && message->index - m_start < m_message_row.size()) {
      // The entry can be `k_none`, so it is tested against the row count, and the row is asked
      // whether it really shows this message before it is measured.
      const std::size_t at = m_message_row[static_cast<std::size_t>(message->index - m_start)];
      if (at < m_rows.size() && shows_message(m_rows[at], message->index))
        remeasure(at);
    }
    return;
  }
  // Other kinds of row have no index here and are found by equality, newest first; a row that is
  // no longer present is ignored.
  for (std::size_t i = m_rows.size(); i-- > 0;) {
    if (m_rows[i] == row) {
      remeasure(i);
      return;
    }
  }
}

void Timeline::invalidate_activity(std::uint64_t turn, std::string_view id) {
  const auto found = m_activity_row.find(activity_key(turn, id));
  if (found == m_activity_row.end())
    return;
  const ActivitySpot& spot = found->second;
  // The spot is only a hint: a second activity with the same key overwrites the first one's entry.
  // The full comparison of turn and id keeps the wrong row from being measured.
  if (spot.row < m_rows.size() && names_activity_at(m_rows[spot.row], spot.step, spot.item, turn, id)) {
    remeasure(spot.row);
    return;
  }
  // Two keys met in the hash: the newest row that holds it.
  for (std::size_t i = m_rows.size(); i-- > 0;) {
    if (holds_activity(m_rows[i], turn, id)) {
      remeasure(i);
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Collecting and merging

std::vector<Timeline::Entry> Timeline::collect(const Records& records, std::size_t messages, std::size_t activities,
                                               std::size_t change_count, std::size_t handoffs) const {
  // The four numbers are how many records of each kind are already merged, and collecting starts
  // there; zeros collect everything. None may exceed the size of its list, or the unsigned
  // subtractions in the reservation wrap; `sync` checks this before it passes kept counts.
  std::vector<Entry> entries;
  entries.reserve((records.messages.size() - messages) + (records.activities.size() - activities) +
                  (records.changes.size() - change_count));
  for (std::size_t i = messages; i < records.messages.size(); ++i)
    entries.push_back({records.start + i, k_message, i});
  // Hand-offs placed before the first loaded message are left out.
  for (std::size_t k = handoffs; k < records.handoffs.size(); ++k)
    if (records.handoffs[k].position >= records.start)
      entries.push_back({records.handoffs[k].position, k_handoff, k});
  for (std::size_t k = activities; k < records.activities.size(); ++k)
    entries.push_back({records.activities[k].position, k_activity, k});
  // A change block without files gets no entry and so no row.
  for (std::size_t k = change_count; k < records.changes.size(); ++k)
    if (!records.changes[k].changes.files.empty())
      entries.push_back({records.changes[k].position, k_changes, k});
  const auto before = [](const Entry& a, const Entry& b) {
    return a.position != b.position ? a.position < b.position : a.order < b.order;
  };
  // Records often need no sorting, and the check is linear. The sort is stable so that activities
  // with the same position keep the order they were recorded in.
  if (!std::is_sorted(entries.begin(), entries.end(), before))
    std::stable_sort(entries.begin(), entries.end(), before);
  return entries;
}

// Clears the merge but leaves `m_rows` alone: `finish` still needs the old final rows to find what
// the list can keep. With `m_final_of` empty, it starts again from final row 0.
void Timeline::reset_merge() {
  m_merged.clear();
  m_merge_turn = 0;
  m_last_key.reset();
  m_group_of.clear();
  m_user_before.clear();
  m_members.clear();
  m_final_of.clear();
  m_grouped = 0;
}

// Appends one row and its entries in the parallel lists `m_group_of` and `m_user_before`. The
// group stays empty until `merge` ends, because the row's turn may still change.
void Timeline::add_merged(Row row, const Records& records) {
  const std::size_t at = m_merged.size();
  std::optional<std::size_t> user;
  // Looking one row back is enough: the nearest prompt is that row if it is a user message, else
  // whatever that row recorded. After a prompt at 0, rows 1 and 2 both record 0.
  if (at > 0)
    user = user_message(m_merged[at - 1], records) ? std::optional(at - 1) : m_user_before[at - 1];
  m_merged.push_back(std::move(row));
  m_group_of.emplace_back();
  m_user_before.push_back(user);
}

// Undoes `group` for the last row so that it can be grouped again under another turn. A row added
// during the current merge is not grouped yet and needs nothing.
void Timeline::ungroup_last() {
  if (m_merged.empty() || m_grouped < m_merged.size())
    return;
  const std::size_t last = m_merged.size() - 1;
  if (const std::optional<std::uint64_t> turn = m_group_of[last]) {
    auto members = m_members.find(*turn);
    if (members != m_members.end()) {
      if (!members->second.empty() && members->second.back() == last)
        members->second.pop_back();
      // An emptied member list is removed because `sync` and `finish` take the `front()` and
      // `back()` of lists they look up.
      if (members->second.empty())
        m_members.erase(members);
    }
  }
  m_group_of[last].reset();
  // Moves the mark back one row, so the loop at the end of `merge` groups this row again.
  m_grouped = last;
}

// Work rows belong to their own turn and non-user messages to the one in their provider id.
// Prompts, change blocks and hand-offs belong to none and so never fold. Rows are grouped in
// ascending order, which keeps each member list sorted, its first and last rows at the ends.
void Timeline::group(std::size_t merged, const Records& records) {
  std::optional<std::uint64_t> turn;
  const Row& row = m_merged[merged];
  if (const Row::Work* work = std::get_if<Row::Work>(&row.kind)) {
    turn = work->turn;
  } else if (const Row::Message* message = std::get_if<Row::Message>(&row.kind)) {
    const Message* shown = loaded(records, message->index);
    if (shown && shown->role != Role::User)
      turn = message_turn(*shown);
  }
  m_group_of[merged] = turn;
  if (turn)
    m_members[*turn].push_back(merged);
}

void Timeline::merge(std::span<const Entry> entries, const Records& records) {
  const auto merge_work = [&](Row::Work work) {
    // Remembered so that later reasoning without a turn of its own joins the turn of the work
    // before it.
    m_merge_turn = work.turn;
    Row::Work* last = m_merged.empty() ? nullptr : std::get_if<Row::Work>(&m_merged.back().kind);
    // Turn 0 counts as not yet known: a last row of turn 0 takes in work of turn 4 and becomes
    // turn 4. The reverse does not hold: after a row of turn 4, work of turn 0 starts a new row.
    if (!last || (last->turn != 0 && last->turn != work.turn)) {
      add_merged(Row{std::move(work)}, records);
      return;
    }
    // The last row changes, and its turn with it: it leaves its grouping
    // until the merge ends.
    ungroup_last();
    last->turn = work.turn;
    for (Step& step : work.steps) {
      Activities* run = std::get_if<Activities>(&step);
      Activities* tail = last->steps.empty() ? nullptr : std::get_if<Activities>(&last->steps.back());
      // Consecutive activities of one turn share a run: after a run of a and b, c extends it. A
      // reasoning step in between ends the run, and the next activity opens another.
      if (run && tail && tail->turn == run->turn) {
        for (std::string& id : run->ids)
          tail->ids.push_back(std::move(id));
      } else {
        last->steps.push_back(std::move(step));
      }
    }
  };

  for (const Entry& entry : entries) {
    // The key of the newest merged entry, which `sync` compares with later ones to tell whether
    // they can simply be appended.
    m_last_key = std::pair{entry.position, entry.order};
    switch (entry.order) {
      case k_message: {
        const Message& message = records.messages[entry.source];
        const std::uint64_t index = records.start + entry.source;
        // A message that names a turn sets it for what follows; one that does not leaves the last
        // known turn in force.
        if (const std::optional<std::uint64_t> turn = message_turn(message))
          m_merge_turn = *turn;
        if (message.role == Role::Reasoning)
          merge_work(Row::Work{{Reasoning{index}}, m_merge_turn, false});
        else
          add_merged(Row::message(index), records);
        break;
      }
      case k_activity: {
        const ActivityEntry& activity = records.activities[entry.source];
        merge_work(Row::Work{{Activities{{activity.item.id}, activity.turn}}, activity.turn, false});
        break;
      }
      case k_changes:
        add_merged(Row{Row::Changes{records.changes[entry.source].turn}}, records);
        break;
      case k_handoff:
        add_merged(Row{Row::Handoff{entry.source}}, records);
        break;
    }
  }
  // Grouping waits until all entries are in, since the last row could change its turn until then.
  // It starts at `m_grouped`, so rows grouped by earlier merges are not added twice.
  for (; m_grouped < m_merged.size(); ++m_grouped)
    group(m_grouped, records);
}

// ---------------------------------------------------------------------------
// Final rows

void Timeline::finish(std::size_t from, const Records& records) {
  // Where merged row `from`'s rows begin among the final rows: at its
  // summary when one stands before it.
  std::size_t final_start = 0;
  if (from < m_final_of.size()) {
    // `m_final_of` holds the place of the row itself, after any summary. Stepping back over the
    // summary has it made again too, as its duration or its very existence may change.
    final_start = m_final_of[from];
    if (final_start > 0 && std::holds_alternative<Row::TurnSummary>(m_rows[final_start - 1].kind))
      --final_start;
  } else if (from > 0) {
    final_start = m_rows.size();
    if (final_start > 0 && std::holds_alternative<Row::Status>(m_rows.back().kind))
      --final_start;
  }
  final_start = std::min(final_start, m_rows.size());
  // The old rows are moved aside, not dropped: the comparison below needs them to find which list
  // items can stay.
  std::vector<Row> old_tail(std::make_move_iterator(m_rows.begin() + static_cast<std::ptrdiff_t>(final_start)),
                            std::make_move_iterator(m_rows.end()));
  const std::size_t old_count = m_rows.size();
  m_rows.resize(final_start);
  m_folded.resize(final_start);
  // This list is indexed by merged row, unlike `m_rows` and `m_folded`, so it is cut at `from` and
  // not at `final_start`.
  m_final_of.resize(std::min(from, m_final_of.size()));

  // The live row: the last, while its turn runs.
  std::size_t live = k_none;
  if (records.running && !m_merged.empty())
    if (const Row::Work* work = std::get_if<Row::Work>(&m_merged.back().kind);
        work && work->turn == records.running_turn)
      live = m_merged.size() - 1;

  // Whether a turn's rows fold, and its summary; each turn decided once.
  struct Fold {
    bool folds = false;
    std::optional<std::int64_t> duration;
  };
  std::unordered_map<std::uint64_t, Fold> decided;
  // Returns a reference into `decided`, which stays valid when further turns are inserted. The
  // early returns leave the default entry, meaning the turn does not fold.
  const auto fold_of = [&](std::uint64_t turn) -> const Fold& {
    auto [at, fresh] = decided.try_emplace(turn);
    if (!fresh)
      return at->second;
    if (records.running && turn == records.running_turn)
      return at->second;
    const Members& members = m_members[turn];
    // Folding needs at least three rows: with members 4, 5 and 6, rows 4 and 5 fold and 6 stays
    // open. A turn of one work row and a reply is left as it is.
    if (members.size() <= 2)
      return at->second;
    const Row::Message* reply = std::get_if<Row::Message>(&m_merged[members.back()].kind);
    const Message* last = reply ? loaded(records, reply->index) : nullptr;
    // Only a turn whose last row is a loaded assistant message folds, so that an answer stays
    // visible under the summary.
    if (!last || last->role != Role::Assistant)
      return at->second;
    at->second.folds = true;
    // The duration runs from the prompt before the turn's first row to the reply's end, or to the
    // reply's time when no end is recorded. A prompt at 1000 and an end at 1090 give 90. Without a
    // prompt, a positive prompt time or an end at or after it, the summary has no duration.
    if (const std::optional<std::size_t> user = m_user_before[members.front()]) {
      const Message* prompt = loaded(records, std::get<Row::Message>(m_merged[*user].kind).index);
      if (prompt && prompt->time > 0) {
        const std::int64_t end = last->ended > 0 ? last->ended : last->time;
        if (prompt->time <= end)
          at->second.duration = end - prompt->time;
      }
    }
    return at->second;
  };

  // New slots start as `k_none`; entries of earlier messages are kept when records were only
  // appended.
  m_message_row.resize(records.messages.size(), k_none);
  const auto index_row = [&](const Row& row, std::size_t at) {
    if (const Row::Message* message = std::get_if<Row::Message>(&row.kind)) {
      if (message->index >= records.start && message->index - records.start < m_message_row.size())
        m_message_row[static_cast<std::size_t>(message->index - records.start)] = at;
      return;
    }
    const Row::Work* work = std::get_if<Row::Work>(&row.kind);
    if (!work)
      return;
    for (std::size_t s = 0; s < work->steps.size(); ++s) {
      if (const Reasoning* reasoning = std::get_if<Reasoning>(&work->steps[s])) {
        if (reasoning->index >= records.start && reasoning->index - records.start < m_message_row.size())
          m_message_row[static_cast<std::size_t>(reasoning->index - records.start)] = at;
      } else {
        const Activities& run = std::get<Activities>(work->steps[s]);
        for (std::size_t k = 0; k < run.ids.size(); ++k)
          m_activity_row[activity_key(run.turn, run.ids[k])] = ActivitySpot{at, s, k};
      }
    }
  };

  for (std::size_t i = from; i < m_merged.size(); ++i) {
    std::optional<std::uint64_t> folded_under;
    if (const std::optional<std::uint64_t> turn = m_group_of[i]) {
      const Fold& fold = fold_of(*turn);
      if (fold.folds) {
        const Members& members = m_members[*turn];
        // The summary goes in before the turn's first row. This relies on `sync` lowering `from`
        // to that first row; starting in the middle of a turn would lose the summary.
        if (members.front() == i) {
          m_rows.push_back(Row{Row::TurnSummary{fold.duration, *turn}});
          m_folded.emplace_back();
        }
        if (members.back() != i)
          folded_under = *turn;
      }
    }
    // Taken after the summary is pushed. For a prompt, three folding rows and a reply, the final
    // rows are prompt, summary, the three and the reply, and this list reads 0, 2, 3, 4, 5.
    m_final_of.push_back(m_rows.size());
    // A copy, because the merge is kept for the next sync. The live mark is set on the copy alone,
    // so it does not stick to the merged row after the turn ends.
    Row row = m_merged[i];
    if (i == live)
      std::get<Row::Work>(row.kind).live = true;
    index_row(row, m_rows.size());
    m_rows.push_back(std::move(row));
    m_folded.push_back(folded_under);
  }
  if (records.status) {
    m_rows.push_back(Row{Row::Status{}});
    m_folded.emplace_back();
  }

  // The list: equal rows at both ends keep their items and sizes.
  std::size_t prefix = final_start;
  while (prefix < m_rows.size() && prefix - final_start < old_tail.size() &&
         m_rows[prefix] == old_tail[prefix - final_start])
    ++prefix;
  // Bounded by what the prefix left over on both sides, so the two never overlap. With 10 old
  // rows, 12 new, a prefix of 7 and a suffix of 2, old row 7 is replaced by three new ones.
  std::size_t suffix = 0;
  while (suffix < old_count - prefix && suffix < m_rows.size() - prefix &&
         m_rows[m_rows.size() - 1 - suffix] == old_tail[old_tail.size() - 1 - suffix])
    ++suffix;
  // The splice positions hold only if the list still has the old number of items; otherwise all
  // its items are replaced.
  if (m_list.len() == old_count)
    m_list.splice_estimated(prefix, old_count - suffix, m_rows.size() - prefix - suffix, fendrel::px(k_estimate));
  else
    m_list.splice_estimated(0, m_list.len(), m_rows.size(), fendrel::px(k_estimate));
  // A status row carries no text, so it compares equal even when the text changed and the splice
  // keeps its old size. It is therefore measured again explicitly.
  if (records.status)
    remeasure(m_rows.size() - 1);
  {
    // The view stays inside the rows it now has.
    auto inner = m_list.inner()->borrow_mut();
    const std::size_t length = inner->len();
    // A scroll position equal to the length, just past the last row, is allowed; an anchor has to
    // name an existing row.
    if (inner->scroll_top && inner->scroll_top->item_ix > length)
      inner->scroll_top = fendrel::ListOffset{length, fendrel::Pixels(0)};
    if (inner->pending_anchor && inner->pending_anchor->item_ix >= length)
      inner->pending_anchor.reset();
  }

  // A new prompts list: the old one's entries before the rows made again,
  // then those found among them.
  auto prompts = std::make_shared<std::vector<std::size_t>>();
  const std::vector<std::size_t>& before = *m_prompts;
  // The list is ascending, so the binary search finds the cut: with prompts at 0, 6 and 12 and
  // `final_start` 7, 0 and 6 are kept.
  prompts->assign(before.begin(), std::lower_bound(before.begin(), before.end(), final_start));
  for (std::size_t i = final_start; i < m_rows.size(); ++i)
    if (user_message(m_rows[i], records))
      prompts->push_back(i);
  // The pointer is replaced and the old list left unchanged, so a holder of the earlier one can go
  // on reading it.
  m_prompts = std::move(prompts);
}

void Timeline::sync(const Records& records) {
  // 1. A new width measures every row again.
  float width = 0;
  // Before the list has bounds the width counts as 0.
  if (const std::optional<fendrel::Bounds<fendrel::Pixels>> bounds = m_list.inner()->borrow()->last_bounds)
    width = bounds->size.width.value();
  if (width != m_width) {
    m_width = width;
    m_list.apply_uniform_item_height(fendrel::px(k_estimate));
  }

  // 2. Nothing changed.
  const bool same_running =
      records.running == m_running && (!records.running || records.running_turn == m_running_turn);
  // The kept status is dereferenced only after both sides are known to have one, so the order of
  // these tests matters.
  const bool same_status = records.status.has_value() == m_status.has_value() &&
                           (!records.status || *records.status == std::string_view(*m_status));
  const bool same_base = records.start == m_start && records.revision == m_revision && same_running;
  if (same_base && same_status && records.messages.size() == m_messages &&
      records.activities.size() == m_activities && records.changes.size() == m_changes &&
      records.handoffs.size() == m_handoffs)
    return;

  // 3–5. Records added after everything held fold into the kept merge;
  // anything else merges again from nothing.
  bool appended = same_base && records.messages.size() >= m_messages && records.activities.size() >= m_activities &&
                  records.changes.size() >= m_changes && records.handoffs.size() >= m_handoffs;
  std::vector<Entry> entries;
  if (appended) {
    entries = collect(records, m_messages, m_activities, m_changes, m_handoffs);
    // An entry that sorts before the last merged one belongs in the middle, which appending cannot
    // do. After message 8, an activity at position 8 forces a full merge, while one at position 9
    // is appended.
    if (!entries.empty() && m_last_key &&
        std::pair{entries.front().position, entries.front().order} < *m_last_key)
      appended = false;
  }
  std::size_t from = 0;
  if (appended) {
    // The last merged row may still take the new work; it and every row
    // of a turn that gains a row are made again.
    const std::size_t first_new = m_merged.empty() ? 0 : m_merged.size() - 1;
    from = first_new;
    // Read before `merge`, which may take the last row out of this group and move it to another
    // turn; the old turn's rows must be made again as well.
    if (!m_merged.empty())
      if (const std::optional<std::uint64_t> turn = m_group_of[first_new])
        from = std::min(from, m_members[*turn].front());
    merge(entries, records);
    // Now the new groups are known. If a reply lands at merged row 9 and its turn began at row 4,
    // `from` drops to 4, since the reply may fold everything between.
    for (std::size_t i = first_new; i < m_merged.size(); ++i)
      if (const std::optional<std::uint64_t> turn = m_group_of[i])
        from = std::min(from, m_members[*turn].front());
  } else {
    reset_merge();
    m_message_row.clear();
    m_activity_row.clear();
    entries = collect(records, 0, 0, 0, 0);
    merge(entries, records);
  }

  // 6–11.
  finish(from, records);
  // The text is copied, because the records hold only a view of it and the next sync compares
  // against it.
  m_status = records.status ? std::optional<std::string>(std::string(*records.status)) : std::nullopt;
  m_start = records.start;
  m_messages = records.messages.size();
  m_activities = records.activities.size();
  m_changes = records.changes.size();
  m_handoffs = records.handoffs.size();
  m_running = records.running;
  m_running_turn = records.running_turn;
  m_revision = records.revision;
}

// A running turn always has a text, "Working" if none is given; when idle, an empty status or
// "Ready" shows nothing. The result may view the caller's string and must not outlive it.
std::optional<std::string_view> status_text(std::string_view status, bool running) {
  if (running)
    return status.empty() ? std::string_view("Working") : status;
  if (status.empty() || status == "Ready")
    return std::nullopt;
  return status;
}

}  // namespace desktop::ai::timeline
