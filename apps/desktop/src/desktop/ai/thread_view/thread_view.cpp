// The thread clock, date sections, and the rows of the thread list.
#include "desktop/ai/thread_view/thread_view.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <limits>
#include <memory>
#include <unordered_map>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/model.h"
#include "desktop/files/fs/text.h"
#include "engine/protocol/options.h"

namespace desktop::ai {

namespace {

std::atomic<thread_view::Clock> g_thread_clock{nullptr};

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
std::int64_t civil_days(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<std::uint64_t>(year - era * 400);
  const unsigned shifted = month > 2 ? month - 3 : month + 9;
  const std::uint64_t day_of_year = (153 * shifted + 2) / 5 + day - 1;
  const std::uint64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// The local calendar day of a stamp, or none off the calendar.
std::optional<std::int64_t> local_day(std::int64_t stamp) {
  if (stamp > std::numeric_limits<std::time_t>::max() || stamp < std::numeric_limits<std::time_t>::min())
    return std::nullopt;
  const auto seconds = static_cast<std::time_t>(stamp);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr)
    return std::nullopt;
  return civil_days(static_cast<std::int64_t>(local.tm_year) + 1900, static_cast<unsigned>(local.tm_mon + 1),
                    static_cast<unsigned>(local.tm_mday));
}

}  // namespace

std::int64_t thread_view::now() {
  if (const Clock clock = g_thread_clock.load(std::memory_order_acquire))
    return clock();
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void thread_view::set_clock(Clock clock) { g_thread_clock.store(clock, std::memory_order_release); }

int thread_view::date_bucket(std::int64_t stamp) {
  if (stamp <= 0)
    return 4;
  const std::optional<std::int64_t> day = local_day(stamp);
  const std::optional<std::int64_t> today = local_day(now());
  if (!day || !today)
    return 4;
  const std::int64_t d = *today - *day;
  if (d <= 0)
    return 0;
  if (d == 1)
    return 1;
  if (d <= 7)
    return 2;
  if (d <= 30)
    return 3;
  return 4;
}

std::string thread_view::row_title(std::string_view title, std::size_t most) {
  const std::string text = files::fs::lossy(title);
  std::string line;
  line.reserve(text.size());
  bool space = false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::int32_t at = 0;
  while (at < length) {
    const std::int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    const bool blank = c < 0 || u_isUWhiteSpace(c) || u_charType(c) == U_CONTROL_CHAR || u_charType(c) == U_LINE_SEPARATOR ||
                       u_charType(c) == U_PARAGRAPH_SEPARATOR;
    if (blank) {
      space = !line.empty();
      continue;
    }
    if (space)
      line.push_back(' ');
    space = false;
    line.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
  }
  // Cheap bound first: fewer code points than `most` cannot be more graphemes.
  if (line.size() <= most)
    return line;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, decltype(&utext_close)> ut(
      utext_openUTF8(nullptr, line.data(), static_cast<std::int64_t>(line.size()), &status), &utext_close);
  std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status),
                                                                 &ubrk_close);
  if (U_FAILURE(status))
    return line;
  ubrk_setUText(breaks.get(), ut.get(), &status);
  if (U_FAILURE(status))
    return line;
  std::int32_t boundary = ubrk_first(breaks.get());
  for (std::size_t count = 0; count < most && boundary != UBRK_DONE; ++count)
    boundary = ubrk_next(breaks.get());
  if (boundary == UBRK_DONE || static_cast<std::size_t>(boundary) >= line.size())
    return line;
  line.resize(static_cast<std::size_t>(boundary));
  while (!line.empty() && line.back() == ' ')
    line.pop_back();
  return line + "…";
}

std::string_view thread_view::date_label(int bucket) {
  switch (bucket) {
    case 0: return "Today";
    case 1: return "Yesterday";
    case 2: return "Previous 7 days";
    case 3: return "Previous 30 days";
    default: return "Older";
  }
}

// ---------------------------------------------------------------------------
// Listed threads and their order.

std::vector<std::size_t> Ai::sorted_threads() const {
  std::vector<std::size_t> listed;
  listed.reserve(threads.size());
  for (std::size_t i = 0; i < threads.size(); ++i)
    if (threads[i].archived == thread_view.archived)
      listed.push_back(i);
  switch (thread_view.sort) {
    case thread_view::SortBy::Created:
      std::stable_sort(listed.begin(), listed.end(), [&](std::size_t a, std::size_t b) {
        const Thread& x = threads[a];
        const Thread& y = threads[b];
        if (x.created != y.created)
          return x.created > y.created;
        return x.id > y.id;
      });
      break;
    case thread_view::SortBy::Activity:
      std::stable_sort(listed.begin(), listed.end(), [&](std::size_t a, std::size_t b) {
        const Thread& x = threads[a];
        const Thread& y = threads[b];
        const std::int64_t p = std::max(x.created, x.activity);
        const std::int64_t q = std::max(y.created, y.activity);
        if (p != q)
          return p > q;
        return x.id > y.id;
      });
      break;
    case thread_view::SortBy::Name: {
      // Lower-cased once per thread, not once per comparison.
      std::vector<std::pair<std::string, std::size_t>> keyed;
      keyed.reserve(listed.size());
      for (std::size_t i : listed)
        keyed.emplace_back(files::fs::lower(files::fs::lossy(threads[i].title.view())), i);
      std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first)
          return a.first < b.first;
        return threads[a.second].id < threads[b.second].id;
      });
      for (std::size_t i = 0; i < keyed.size(); ++i)
        listed[i] = keyed[i].second;
      break;
    }
  }
  std::stable_sort(listed.begin(), listed.end(), [&](std::size_t a, std::size_t b) {
    const Thread& x = threads[a];
    const Thread& y = threads[b];
    if (x.pinned != y.pinned)
      return x.pinned;
    return x.pinned && x.pin_rank < y.pin_rank;
  });
  return listed;
}

std::optional<std::pair<std::string, fendrel::SharedString>> Ai::section(std::size_t index) const {
  const Thread& thread = threads[index];
  using thread_view::GroupBy;
  switch (thread_view.group) {
    case GroupBy::None: return std::nullopt;
    case GroupBy::Inbox: {
      if (thread.snoozed_until > thread_view::now())
        return std::pair{std::string("snoozed"), fendrel::SharedString("Snoozed")};
      if (thread.settled)
        return std::pair{std::string("settled"), fendrel::SharedString("Settled")};
      if (thread.pinned)
        return std::pair{std::string("pinned"), fendrel::SharedString("Pinned")};
      if (thread.busy && thread.pending.empty())
        return std::pair{std::string("working"), fendrel::SharedString("Working")};
      return std::pair{std::string("inbox"), fendrel::SharedString("Inbox")};
    }
    default: break;
  }
  if (thread.pinned)
    return std::pair{std::string("pinned"), fendrel::SharedString("Pinned")};
  switch (thread_view.group) {
    case GroupBy::Date: {
      const std::int64_t stamp =
          thread_view.sort == thread_view::SortBy::Activity ? std::max(thread.created, thread.activity) : thread.created;
      const int bucket = thread_view::date_bucket(stamp);
      return std::pair{"date:" + std::to_string(bucket), fendrel::SharedString(thread_view::date_label(bucket))};
    }
    case GroupBy::Custom:
      if (thread.group)
        return std::pair{"group:" + std::string(thread.group->view()), *thread.group};
      return std::pair{std::string("ungrouped"), fendrel::SharedString("No group")};
    case GroupBy::Provider:
      return std::pair{"provider:" + std::string(base::json::Codec<engine::protocol::Provider>::text(thread.provider)),
                       fendrel::SharedString(engine::protocol::display_name(thread.provider))};
    default: return std::nullopt;
  }
}

std::optional<std::size_t> Ai::shown_parent(std::size_t index) const {
  const Thread& thread = threads[index];
  if (!thread.parent)
    return std::nullopt;
  for (std::size_t i = 0; i < threads.size(); ++i) {
    const Thread& parent = threads[i];
    if (parent.id != *thread.parent || i == index)
      continue;
    if (parent.parent || parent.archived != thread.archived || parent.pinned != thread.pinned ||
        parent.group != thread.group)
      return std::nullopt;
    if (thread_view.group == thread_view::GroupBy::Inbox || thread_view.group == thread_view::GroupBy::Provider) {
      const auto mine = section(index);
      const auto theirs = section(i);
      if (mine->first != theirs->first || mine->second != theirs->second)
        return std::nullopt;
    }
    return i;
  }
  return std::nullopt;
}

std::vector<ThreadRow> Ai::thread_rows() const {
  const std::vector<std::size_t> ordered = sorted_threads();
  // Parent lookups by id over the listed threads only: a thread that is not
  // listed cannot show a child (its archived flag differs).
  std::unordered_map<std::uint64_t, std::size_t> by_id;
  by_id.reserve(ordered.size());
  for (std::size_t i : ordered)
    by_id.emplace(threads[i].id, i);
  const bool by_section = thread_view.group == thread_view::GroupBy::Inbox ||
                          thread_view.group == thread_view::GroupBy::Provider;
  std::vector<std::optional<std::pair<std::string, fendrel::SharedString>>> sections(threads.size());
  for (std::size_t i : ordered)
    sections[i] = section(i);

  std::unordered_map<std::size_t, std::vector<std::size_t>> children;
  std::vector<std::size_t> top;
  top.reserve(ordered.size());
  for (std::size_t i : ordered) {
    const Thread& thread = threads[i];
    std::optional<std::size_t> parent;
    if (thread.parent) {
      const auto found = by_id.find(*thread.parent);
      if (found != by_id.end() && found->second != i) {
        const Thread& p = threads[found->second];
        // A parent that is itself a fork shows no children, so a loop of
        // parents lists every thread of it at the top level.
        if (!p.parent && p.pinned == thread.pinned && p.group == thread.group &&
            (!by_section || sections[i] == sections[found->second]))
          parent = found->second;
      }
    }
    if (parent)
      children[*parent].push_back(i);
    else
      top.push_back(i);
  }

  std::vector<ThreadRow> rows;
  const auto add_thread = [&](std::size_t i) {
    rows.push_back(ThreadRow{ThreadRow::Thread{i}});
    if (const auto kids = children.find(i); kids != children.end())
      for (std::size_t child : kids->second)
        rows.push_back(ThreadRow{ThreadRow::Child{child}});
  };
  const auto thread_count = [&](std::size_t i) {
    const auto kids = children.find(i);
    return 1 + (kids == children.end() ? 0 : kids->second.size());
  };

  if (thread_view.group == thread_view::GroupBy::None) {
    rows.reserve(ordered.size());
    for (std::size_t i : top)
      add_thread(i);
    return rows;
  }

  struct Collected {
    std::string key;
    fendrel::SharedString label;
    std::vector<std::size_t> members;
    int rank = 1;
    std::string text;
  };
  std::vector<Collected> collected;
  std::unordered_map<std::string, std::size_t> where;
  for (std::size_t i : top) {
    auto& [key, label] = *sections[i];
    auto [at, fresh] = where.emplace(key, collected.size());
    if (fresh)
      collected.push_back(Collected{key, label, {}, 1, {}});
    collected[at->second].members.push_back(i);
  }
  // The default order's pair, computed once per section.
  for (Collected& c : collected) {
    if (c.key == "pinned")
      c.rank = 0;
    else if (c.key.starts_with("date:"))
      c.text = c.key;
    else if (c.key == "ungrouped")
      c.rank = 2;
    else if (c.key == "snoozed")
      c.rank = 3;
    else if (c.key == "settled")
      c.rank = 4;
    else
      c.text = files::fs::lower(files::fs::lossy(c.label.view()));
  }
  std::stable_sort(collected.begin(), collected.end(), [](const Collected& a, const Collected& b) {
    if (a.rank != b.rank)
      return a.rank < b.rank;
    return a.text < b.text;
  });
  static const std::vector<std::string> no_order;
  const std::vector<std::string>* saved = &no_order;
  const std::string_view grouping = base::json::Codec<thread_view::GroupBy>::text(thread_view.group);
  for (const auto& [name, keys] : thread_view.order) {
    if (name == grouping) {
      saved = &keys;
      break;
    }
  }
  collected = thread_view::arrange(std::move(collected), *saved, [](const Collected& c) -> std::string_view { return c.key; });

  rows.reserve(ordered.size() + collected.size());
  for (Collected& c : collected) {
    if (c.key == "snoozed")
      std::stable_sort(c.members.begin(), c.members.end(),
                       [&](std::size_t a, std::size_t b) { return threads[a].snoozed_until < threads[b].snoozed_until; });
    std::size_t count = 0;
    for (std::size_t i : c.members)
      count += thread_count(i);
    std::optional<fendrel::SharedString> group;
    if (c.key.starts_with("group:"))
      group = c.label;
    rows.push_back(ThreadRow{ThreadRow::Section{c.key, c.label, std::move(group), count}});
    if (thread_view.collapsed.contains(c.key))
      continue;
    for (std::size_t i : c.members)
      add_thread(i);
  }
  return rows;
}

std::vector<std::size_t> Ai::visible_threads() const {
  std::vector<std::size_t> out;
  for (const ThreadRow& row : thread_rows()) {
    if (const auto* top = std::get_if<ThreadRow::Thread>(&row.row))
      out.push_back(top->index);
    else if (const auto* child = std::get_if<ThreadRow::Child>(&row.row))
      out.push_back(child->index);
  }
  return out;
}

}  // namespace desktop::ai
