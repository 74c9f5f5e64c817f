// Settling and snoozing threads, the snooze presets, and the wake task that
// redraws the list when the earliest snooze ends.
#include "desktop/ai/threads/snooze.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <optional>
#include <unordered_set>

#include "desktop/ai/ai.h"
#include "desktop/ai/model.h"
#include "fendrel/app/async_context.h"

namespace desktop::ai::thread_view {

namespace {

// The local calendar date `days` after the local date of `now`, as year,
// month and day, normalised; none off the calendar.
std::optional<std::tm> local_date(std::int64_t now, int days) {
  if (now < std::numeric_limits<std::time_t>::min() || now > std::numeric_limits<std::time_t>::max())
    return std::nullopt;
  const std::time_t at = static_cast<std::time_t>(now);
  std::tm day{};
  if (!localtime_r(&at, &day))
    return std::nullopt;
  // Noon is never skipped nor repeated by a change of offset.
  day.tm_mday += days;
  day.tm_hour = 12;
  day.tm_min = day.tm_sec = 0;
  day.tm_isdst = -1;
  if (std::mktime(&day) == static_cast<std::time_t>(-1))
    return std::nullopt;
  return day;
}

// The instant of `hour`:00 on the local date `day`: the earlier one when
// that local time occurs twice, none when it does not exist.
std::optional<std::int64_t> local_instant(const std::tm& day, int hour) {
  std::optional<std::int64_t> best;
  for (int dst : {0, 1}) {
    std::tm t{};
    t.tm_year = day.tm_year;
    t.tm_mon = day.tm_mon;
    t.tm_mday = day.tm_mday;
    t.tm_hour = hour;
    t.tm_isdst = dst;
    const std::time_t made = std::mktime(&t);
    if (made == static_cast<std::time_t>(-1))
      continue;
    std::tm back{};
    if (!localtime_r(&made, &back))
      continue;
    if (back.tm_year != day.tm_year || back.tm_mon != day.tm_mon || back.tm_mday != day.tm_mday ||
        back.tm_hour != hour || back.tm_min != 0 || back.tm_sec != 0)
      continue;
    if (!best || made < *best)
      best = static_cast<std::int64_t>(made);
  }
  return best;
}

}  // namespace

std::vector<SnoozePreset> snooze_presets(std::int64_t now) {
  std::vector<SnoozePreset> presets;
  if (now > std::numeric_limits<std::int64_t>::max() - 10'800)
    return presets;
  presets.push_back({"ai-snooze-1h", "In 1 hour", now + 3'600});
  presets.push_back({"ai-snooze-3h", "In 3 hours", now + 10'800});
  const std::optional<std::tm> today = local_date(now, 0);
  if (!today)
    return presets;
  if (const std::optional<std::int64_t> evening = local_instant(*today, 18); evening && *evening - now > 3'600)
    presets.push_back({"ai-snooze-evening", "This evening", *evening});
  if (const std::optional<std::tm> tomorrow = local_date(now, 1))
    if (const std::optional<std::int64_t> at = local_instant(*tomorrow, 9))
      presets.push_back({"ai-snooze-tomorrow", "Tomorrow", *at});
  // Weekdays counted from Monday 0 to Sunday 6.
  const int weekday = (today->tm_wday + 6) % 7;
  if (weekday != 6)
    if (const std::optional<std::tm> monday = local_date(now, 7 - weekday))
      if (const std::optional<std::int64_t> at = local_instant(*monday, 9))
        presets.push_back({"ai-snooze-week", "Next week", *at});
  return presets;
}

std::string snooze_detail(std::int64_t time, std::int64_t now) {
  const std::optional<std::tm> today = local_date(now, 0);
  const std::optional<std::tm> day = local_date(time, 0);
  if (!today || !day)
    return {};
  const std::time_t at = static_cast<std::time_t>(time);
  std::tm local{};
  if (!localtime_r(&at, &local))
    return {};
  const bool same = today->tm_year == day->tm_year && today->tm_yday == day->tm_yday;
  char text[64];
  const std::size_t written = std::strftime(text, sizeof text, same ? "%-I:%M %p" : "%a %-I:%M %p", &local);
  return std::string(text, written);
}

}  // namespace desktop::ai::thread_view

namespace desktop::ai {

namespace {

// Waits on the background timer in steps of at most a minute, reading the
// wall clock after each, until `due` has passed; then the panel re-arms and
// redraws. The timer's clock stops while the machine sleeps, the wall clock
// does not, so a long single wait could end hours late.
fendrel::Task<void> wake_at(fendrel::WeakEntity<Ai> panel, fendrel::AsyncApp async, std::int64_t due) {
  while (true) {
    const std::int64_t left = due - thread_view::now();
    if (left <= 0)
      break;
    fendrel::Task<void> wait = async.background_executor().timer(
        std::chrono::seconds(std::min(left, thread_view::k_snooze_check_seconds)));
    co_await std::move(wait);
  }
  static_cast<void>(async.update_entity(panel, [](Ai& ai, Ai::Cx& cx) {
    ai.arm_snooze_wake(cx);
    cx.notify();
  }));
}

}  // namespace

void Ai::settle(std::vector<std::uint64_t> ids, fendrel::Window& window, Cx& cx) {
  const std::unordered_set<std::uint64_t> wanted(ids.begin(), ids.end());
  bool value = false;
  for (const Thread& thread : threads)
    if (wanted.contains(thread.id) && !thread.settled)
      value = true;
  for (Thread& thread : threads)
    if (wanted.contains(thread.id)) {
      thread.settled = value;
      thread.snoozed_until = 0;
    }
  close_thread_menu(true, window, cx);
}

void Ai::snooze(std::vector<std::uint64_t> ids, std::int64_t until, fendrel::Window& window, Cx& cx) {
  const std::unordered_set<std::uint64_t> wanted(ids.begin(), ids.end());
  for (Thread& thread : threads)
    if (wanted.contains(thread.id)) {
      thread.settled = false;
      thread.snoozed_until = until;
    }
  close_thread_menu(true, window, cx);
  arm_snooze_wake(cx);
}

void Ai::arm_snooze_wake(Cx& cx) {
  const std::int64_t now = thread_view::now();
  std::optional<std::int64_t> earliest;
  for (const Thread& thread : threads)
    if (thread.snoozed_until > now && (!earliest || thread.snoozed_until < *earliest))
      earliest = thread.snoozed_until;
  if (!earliest) {
    snooze_wake.reset();
    snooze_due = 0;
    return;
  }
  snooze_due = *earliest;
  snooze_wake = cx.spawn([due = *earliest](fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async) {
    return wake_at(std::move(weak), std::move(async), due);
  });
}

void Ai::check_snooze_wake(Cx& cx) {
  if (snooze_due == 0 || thread_view::now() < snooze_due)
    return;
  arm_snooze_wake(cx);
  cx.notify();
}

}  // namespace desktop::ai
