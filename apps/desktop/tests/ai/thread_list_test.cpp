// The thread list's arrangement: the reset, the field-by-field reading of a
// saved arrangement, the thread clock and date sections under two time
// zones, and the rows of the list for each grouping, with the odd inputs
// saved data can hold.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/codec.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/arrange_ink.h"
#include "desktop/ai/storage/records.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "panel_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using thread_view::GroupBy;
using thread_view::SortBy;
using thread_view::ThreadView;
using Cx = fendrel::Context<Ai>;

std::int64_t g_thread_list_now = 0;
std::int64_t thread_list_clock() { return g_thread_list_now; }

// Sets the fake thread clock and a time zone for one test, and puts both back.
struct ThreadListClock {
  std::optional<std::string> old_tz;
  ThreadListClock(std::int64_t now, const char* tz) {
    if (const char* was = std::getenv("TZ"))
      old_tz = was;
    g_thread_list_now = now;
    thread_view::set_clock(&thread_list_clock);
    zone(tz);
  }
  static void zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ThreadListClock() {
    thread_view::set_clock(nullptr);
    if (old_tz)
      setenv("TZ", old_tz->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
};

// The stamp of a local time in the zone that is set.
std::int64_t thread_list_local(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

TEST(ThreadViewSettings, ResetKeepsFoldsAndDropsEveryOrder) {
  ThreadView view;
  view.archived = true;
  view.group = GroupBy::Inbox;
  view.sort = SortBy::Name;
  view.collapsed = {"pinned", "date:1"};
  view.order = {{"Date", {"date:2"}}, {"Custom", {"group:A"}}};
  view.reset();
  ThreadView expected;
  expected.collapsed = {"pinned", "date:1"};
  EXPECT_EQ(view, expected);
  EXPECT_TRUE(view.arranged()) << "the folds stay, and with them the lit trigger and its Reset";
  view.collapsed.clear();
  view.reset();
  EXPECT_FALSE(view.arranged()) << "with no folds a Reset leaves nothing to reset";
}

TEST(ThreadViewSettings, WhatCountsAsArranged) {
  struct Case {
    const char* why;
    void (*change)(ThreadView&);
    bool arranged;
  };
  const std::vector<Case> cases = {
      {"the default", [](ThreadView&) {}, false},
      {"archived threads shown", [](ThreadView& v) { v.archived = true; }, true},
      {"sorted by name", [](ThreadView& v) { v.sort = SortBy::Name; }, true},
      {"grouped by date", [](ThreadView& v) { v.group = GroupBy::Date; }, true},
      {"a folded section, even of a grouping no longer shown", [](ThreadView& v) { v.collapsed = {"date:1"}; },
       true},
      {"a section order alone", [](ThreadView& v) { v.order = {{"Date", {"date:2"}}}; }, false},
  };
  for (const Case& c : cases) {
    ThreadView view;
    c.change(view);
    EXPECT_EQ(view.arranged(), c.arranged) << c.why;
  }
}

TEST(ThreadViewSettings, DamagedFieldsDefaultAloneWithOneLogLineEach) {
  struct Case {
    const char* text;
    ThreadView expected;
    const char* field;  // named by the one log line; nullptr: no line
  };
  ThreadView kept;
  kept.archived = true;
  kept.sort = SortBy::Activity;
  kept.collapsed = {"date:1"};
  ThreadView with_group = kept;
  with_group.group = GroupBy::Date;
  ThreadView with_order = with_group;
  with_order.order = {{"Custom", {"group:B", "group:A"}}};
  ThreadView archived_first;
  archived_first.archived = true;
  ThreadView group_second;
  group_second.group = GroupBy::Custom;
  const Case cases[] = {
      {R"({"archived":true,"group":"date","sort":"Activity","collapsed":["date:1"]})", kept, "group"},
      {R"({"archived":true,"group":"Date","sort":"newest","collapsed":["date:1"]})",
       [&] {
         ThreadView v = with_group;
         v.sort = SortBy::Created;
         return v;
       }(),
       "sort"},
      {R"({"archived":true,"group":"Date","sort":"Activity","collapsed":["date:1"],"order":[["Custom",["x"]],["Cstm",[]]]})",
       with_group, "order"},
      {R"({"archived":true,"group":"Date","sort":"Activity","collapsed":["date:1"],"order":[["Custom"]]})", with_group,
       "order"},
      {R"({"archived":true,"group":"Date","sort":"Activity","collapsed":{"a":1},"order":[["Custom",["group:B","group:A"]]]})",
       [&] {
         ThreadView v = with_order;
         v.collapsed.clear();
         return v;
       }(),
       "collapsed"},
      {R"({"archived":1,"group":"Date","sort":"Activity","collapsed":["date:1"],"order":[["Custom",["group:B","group:A"]]]})",
       [&] {
         ThreadView v = with_order;
         v.archived = false;
         return v;
       }(),
       "archived"},
      // A repeated key keeps the first value that reads.
      {R"({"archived":true,"archived":false})", archived_first, "archived"},
      {R"({"group":"bad","group":"Custom"})", group_second, "group"},
      {R"({"archived":true,"group":"Date","sort":"Activity","collapsed":["date:1"],"order":[["Custom",["group:B","group:A"]]]})",
       with_order, nullptr},
      // The array form, in field order.
      {R"([true,"nope","Activity",["date:1"]])", kept, "group"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    auto read = base::json::decode<ThreadView>(c.text);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error().message;
    EXPECT_EQ(*read, c.expected) << c.text;
    std::size_t lines = 0;
    for (char ch : log)
      lines += ch == '\n' ? 1 : 0;
    if (c.field == nullptr) {
      EXPECT_EQ(lines, 0u) << c.text << ": " << log;
      continue;
    }
    EXPECT_EQ(lines, 1u) << c.text << ": " << log;
    EXPECT_NE(log.find(std::string("\"") + c.field + "\""), std::string::npos) << log;
  }
}

TEST(ThreadClock, ReadsTheInjectedClockInWholeSeconds) {
  const std::int64_t real = thread_view::now();
  EXPECT_GT(real, 1'700'000'000);
  {
    ThreadListClock clock(-42, "UTC0");
    EXPECT_EQ(thread_view::now(), -42);
  }
  EXPECT_GE(thread_view::now(), real);
}

TEST(ThreadClock, DateBucketsCountLocalCalendarDays) {
  for (const char* tz : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "<+1345>-13:45"}) {
    ThreadListClock::zone(tz);
    // 00:01 local time on 21 December 2026.
    const std::int64_t now = thread_list_local(2026, 12, 21, 0, 1);
    ThreadListClock clock(now, tz);
    const std::int64_t midnight = thread_list_local(2026, 12, 21, 0, 0);
    const std::pair<std::int64_t, int> cases[] = {
        {now, 0},
        {now + 1, 0},                                       // in the future
        // Off the calendar: the shorter tellings of the buckets count days
        // only and leave this out; the full rules, which decide, say Older.
        {std::numeric_limits<std::int64_t>::max(), 4},
        {midnight - 60, 1},                                 // 23:59 yesterday: two minutes ago
        {midnight - 1, 1},
        {thread_list_local(2026, 12, 19, 12, 0), 2},
        {thread_list_local(2026, 12, 14, 0, 0), 2},         // 7 days
        {thread_list_local(2026, 12, 13, 23, 59), 3},       // 8 days
        {thread_list_local(2026, 11, 21, 0, 0), 3},         // 30 days
        {thread_list_local(2026, 11, 20, 23, 59), 4},       // 31 days
        {0, 4},
        {-86400, 4},
        {std::numeric_limits<std::int64_t>::min(), 4},
    };
    for (const auto& [stamp, bucket] : cases)
      EXPECT_EQ(thread_view::date_bucket(stamp), bucket) << tz << " " << stamp;
  }
}


TEST(ThreadClock, OnePassOfBucketsAgreesAcrossOffsetChanges) {
  // Zones whose offset changes: by an hour at 02:00, back an hour at
  // midnight (so the hour before it is the previous day twice), by half an
  // hour, and one that never changes; "now" lies just after a change.
  const std::pair<const char*, std::array<int, 5>> zones[] = {
      {"EST5EDT,M3.2.0,M11.1.0", {2026, 3, 9, 0, 30}},
      {"BRT3BRST,M10.3.0/0,M2.3.0/0", {2027, 2, 22, 0, 30}},
      {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", {2026, 10, 5, 0, 10}},
      {"<+1345>-13:45", {2026, 1, 1, 0, 5}},
  };
  for (const auto& [tz, at] : zones) {
    ThreadListClock::zone(tz);
    const std::int64_t now = thread_list_local(at[0], at[1], at[2], at[3], at[4]);
    ThreadListClock clock(now, tz);
    thread_view::DateBuckets buckets;
    std::size_t checked = 0;
    for (std::int64_t stamp = now + 86400; stamp > now - 45 * 86400; stamp -= 599) {
      ASSERT_EQ(buckets.bucket(stamp), thread_view::date_bucket(stamp)) << tz << " " << stamp;
      ++checked;
    }
    EXPECT_GT(checked, 6000u);
    for (const std::int64_t odd : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::max(),
                                   std::numeric_limits<std::int64_t>::min()})
      EXPECT_EQ(buckets.bucket(odd), 4) << tz;
  }
}

std::string thread_title_accents(int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += "e\xCC\x81";
  return out;
}

TEST(ThreadRowTitle, OneLineCutOnAGraphemeBoundary) {
  const auto accents = thread_title_accents;
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  const std::pair<std::string, std::string> cases[] = {
      {"Fix the build", "Fix the build"},
      {"  two\n\nlines\r\n\tand\x01\x7f tabs  ", "two lines and tabs"},
      {"a\xE2\x80\xA8" "b", "a b"},  // a line separator
      {"bad \xFF\xFE bytes", "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"},  // lossy
      {"\n\t ", ""},
      {std::string(5, 'x') + family + "yz", "xxxxx" + family + "…"},
      // Six graphemes of two code points each fit; ten are cut after eight.
      {accents(6), accents(6)},
      {accents(10), accents(8) + "…"},
      {"abcd efgh", "abcd…"},  // no space before the ellipsis
  };
  for (const auto& [title, shown] : cases) {
    const std::size_t most = title.starts_with("xxxxx") ? 6 : title.starts_with("abcd") ? 5 : title.starts_with("e") ? 8 : 40;
    EXPECT_EQ(thread_view::row_title(title, most), shown) << title;
  }
  EXPECT_EQ(thread_view::row_title(std::string(100'000, 'a')).size(), 120 + std::string("…").size());
}

TEST(ThreadArrange, SavedOrderPlacesTheOthersAfterTheirInputNeighbour) {
  const auto key = [](const std::string& s) -> std::string_view { return s; };
  using V = std::vector<std::string>;
  const std::pair<V, V> cases[] = {
      {V{"C", "A"}, V{"C", "D", "A", "B"}},
      {V{"X"}, V{"A", "B", "C", "D"}},
      {V{}, V{"A", "B", "C", "D"}},
      {V{"D", "C", "B", "A"}, V{"D", "C", "B", "A"}},
      {V{"B", "B", "A"}, V{"B", "C", "D", "A"}},
  };
  for (const auto& [order, expected] : cases)
    EXPECT_EQ(thread_view::arrange(V{"A", "B", "C", "D"}, order, key), expected);
}

// One thread of a table case.
struct ThreadListSpec {
  std::uint64_t id = 0;
  std::string title;
  std::int64_t created = 0;
  std::int64_t activity = 0;
  bool pinned = false;
  std::uint64_t pin_rank = 0;
  std::optional<std::string> group = std::nullopt;
  std::optional<std::uint64_t> parent = std::nullopt;
  std::int64_t snoozed_until = 0;
  bool settled = false;
  bool busy = false;
  bool archived = false;
  protocol::Provider provider = protocol::Provider::Codex;
};

struct ThreadListPanel : ::testing::Test {
  testing::PanelHarness h;
  void SetUp() override { h.open(); }

  void set_threads(const std::vector<ThreadListSpec>& specs) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      std::vector<Thread> made;
      // Long lists share one composer: the rows never read it.
      std::optional<fendrel::Entity<Composer>> shared;
      for (const ThreadListSpec& s : specs) {
        Thread t = shared ? Thread(*shared, timeline::Timeline::make())
                          : Ai::thread(s.id, fendrel::SharedString(s.title), {}, window, cx);
        if (specs.size() > 100 && !shared)
          shared = t.composer;
        t.id = s.id;
        t.title = fendrel::SharedString(s.title);
        t.created = s.created;
        t.activity = s.activity;
        t.pinned = s.pinned;
        t.pin_rank = s.pin_rank;
        if (s.group)
          t.group = fendrel::SharedString(*s.group);
        t.parent = s.parent;
        t.snoozed_until = s.snoozed_until;
        t.settled = s.settled;
        t.busy = s.busy;
        t.archived = s.archived;
        t.provider = s.provider;
        made.push_back(std::move(t));
      }
      ai.threads = std::move(made);
      ai.selected = 0;
    });
  }
  void set_view(const ThreadView& view) {
    h.update([&](Ai& ai, fendrel::Window&, Cx&) { ai.thread_view = view; });
  }
  // "pinned(2) 5 >7 date:0(1) 3": sections with their counts, threads by
  // id, children marked ">".
  std::string rows() {
    return h.read([](const Ai& ai, const fendrel::App&) {
      std::string out;
      for (const ThreadRow& row : ai.thread_rows()) {
        if (!out.empty())
          out += ' ';
        if (const auto* s = std::get_if<ThreadRow::Section>(&row.row))
          out += s->key + "(" + std::to_string(s->count) + ")";
        else if (const auto* t = std::get_if<ThreadRow::Thread>(&row.row))
          out += std::to_string(ai.threads[t->index].id);
        else
          out += ">" + std::to_string(ai.threads[std::get<ThreadRow::Child>(row.row).index].id);
      }
      return out;
    });
  }
};

TEST_F(ThreadListPanel, RowsForEachGroupingAndOrdering) {
  constexpr std::int64_t k_day = 86400;
  const std::int64_t now = 1'800'000'000;
  ThreadListClock clock(now, "UTC0");
  // 1: old, active yesterday. 2: pinned rank 3. 3: pinned rank 0, snoozed.
  // 4: fork of 1. 5: settled, in group Work. 6: busy, group "No group".
  // 7: fork of 2 (both pinned). 8: snoozed, wakes first. 9: archived.
  set_threads({
      {.id = 1, .title = "beta", .created = now - 40 * k_day, .activity = now - k_day},
      {.id = 2, .title = "Alpha", .created = now - 2 * k_day, .pinned = true, .pin_rank = 3},
      {.id = 3, .title = "alpha", .created = now - 3 * k_day, .pinned = true, .pin_rank = 0, .snoozed_until = now + 50},
      {.id = 4, .title = "fork", .created = now - 10, .parent = 1},
      {.id = 5, .title = "gamma", .created = now - 20, .group = "Work", .settled = true,
       .provider = protocol::Provider::Claude},
      {.id = 6, .title = "delta", .created = now - 20, .group = "No group", .busy = true},
      {.id = 7, .title = "fork2", .created = now - 5, .pinned = true, .pin_rank = 5, .parent = 2},
      {.id = 8, .title = "eps", .created = now - 30 * k_day, .snoozed_until = now + 10},
      {.id = 9, .title = "old", .created = now, .archived = true},
  });
  struct Case {
    GroupBy group;
    SortBy sort;
    std::vector<std::pair<std::string, std::vector<std::string>>> order;
    std::set<std::string> collapsed;
    bool archived;
    const char* rows;
  };
  const Case cases[] = {
      // Created: newest first, equal stamps higher id first; pins first by rank.
      {GroupBy::None, SortBy::Created, {}, {}, false, "3 2 >7 6 5 8 1 >4"},
      {GroupBy::None, SortBy::Activity, {}, {}, false, "3 2 >7 6 5 1 >4 8"},
      // Name: case ignored, lower id first; 4 stays nested under 1.
      {GroupBy::None, SortBy::Name, {}, {}, false, "3 2 >7 1 >4 6 8 5"},
      {GroupBy::None, SortBy::Created, {}, {}, true, "9"},
      // Date, by creation: 1 is 40 days old; by activity it is yesterday's.
      {GroupBy::Date, SortBy::Created, {}, {}, false, "pinned(3) 3 2 >7 date:0(2) 6 5 date:3(1) 8 date:4(2) 1 >4"},
      {GroupBy::Date, SortBy::Activity, {}, {}, false, "pinned(3) 3 2 >7 date:0(2) 6 5 date:1(2) 1 >4 date:3(1) 8"},
      // A saved order and a fold; the fold keeps the count.
      {GroupBy::Date, SortBy::Created, {{"Custom", {"date:0"}}, {"Date", {"date:4", "pinned"}}}, {"pinned"}, false,
       "date:4(2) 1 >4 pinned(3) date:0(2) 6 5 date:3(1) 8"},
      // Custom: "No group" named by the user sorts among groups, before
      // "ungrouped"; the fork of an ungrouped parent stays nested.
      {GroupBy::Custom, SortBy::Created, {}, {}, false,
       "pinned(3) 3 2 >7 group:No group(1) 6 group:Work(1) 5 ungrouped(3) 8 1 >4"},
      // Inbox: a snoozed pin goes to the snoozed shelf, which lists the one
      // that wakes first on top; the shelves do not put pins first. The
      // fork 7 stays under the pin 2 (same shelf).
      {GroupBy::Inbox, SortBy::Created, {}, {}, false,
       "pinned(2) 2 >7 inbox(2) 1 >4 working(1) 6 snoozed(2) 8 3 settled(1) 5"},
      {GroupBy::Provider, SortBy::Created, {}, {}, false,
       "pinned(3) 3 2 >7 provider:claude(1) 5 provider:codex(4) 6 8 1 >4"},
  };
  for (const Case& c : cases) {
    ThreadView view;
    view.group = c.group;
    view.sort = c.sort;
    view.order = c.order;
    view.collapsed = c.collapsed;
    view.archived = c.archived;
    set_view(view);
    EXPECT_EQ(rows(), c.rows) << static_cast<int>(c.group) << "/" << static_cast<int>(c.sort);
  }
}

TEST_F(ThreadListPanel, OddSavedValuesStillGiveEveryThreadOnce) {
  ThreadListClock clock(1'800'000'000, "UTC0");
  constexpr std::int64_t k_max = std::numeric_limits<std::int64_t>::max();
  const std::string long_group(10'000, 'g');
  const std::string control_group("\x01\x02\n\t\x7f");
  // 1 and 2 are each other's parent, 3 is its own; 4 names a missing parent;
  // 5 is a fork of the loop's 1.
  set_threads({
      {.id = 1, .title = "a", .created = 0, .parent = 2},
      {.id = 2, .title = "b", .created = -5, .parent = 1},
      {.id = 3, .title = "c", .created = k_max, .parent = 3},
      {.id = 4, .title = "d", .created = std::numeric_limits<std::int64_t>::min(), .group = long_group, .parent = 99},
      {.id = 5, .title = "e", .created = 7, .group = control_group, .parent = 1},
      {.id = 6, .title = "f", .pinned = true, .pin_rank = std::numeric_limits<std::uint64_t>::max()},
      {.id = 7, .title = "g", .pinned = true, .pin_rank = 0},
  });
  const std::pair<GroupBy, std::string> cases[] = {
      {GroupBy::None, "7 6 3 5 1 2 4"},
      // A stamp at the 64-bit maximum is off the calendar: "Older", as the
      // full rules say where the shorter tellings count days only.
      {GroupBy::Date, "pinned(2) 7 6 date:4(5) 3 5 1 2 4"},
      {GroupBy::Custom, "pinned(2) 7 6 group:" + control_group + "(1) 5 group:" + long_group + "(1) 4 ungrouped(3) 3 1 2"},
  };
  for (const auto& [group, expected] : cases) {
    ThreadView view;
    view.group = group;
    set_view(view);
    EXPECT_EQ(rows(), expected) << static_cast<int>(group);
  }
}

TEST_F(ThreadListPanel, TenThousandEqualStampsKeepTheirTieBreak) {
  ThreadListClock clock(1'800'000'000, "UTC0");
  std::vector<ThreadListSpec> specs(10'000);
  for (std::size_t i = 0; i < specs.size(); ++i) {
    specs[i].id = i + 1;
    specs[i].title = i % 2 ? "Same" : "same";
    specs[i].created = 1'700'000'000;
  }
  set_threads(specs);
  for (SortBy sort : {SortBy::Created, SortBy::Activity, SortBy::Name}) {
    ThreadView view;
    view.sort = sort;
    view.group = GroupBy::Date;
    set_view(view);
    const auto visible = h.read([](const Ai& ai, const fendrel::App&) {
      std::vector<std::uint64_t> ids;
      for (std::size_t i : ai.visible_threads())
        ids.push_back(ai.threads[i].id);
      return ids;
    });
    ASSERT_EQ(visible.size(), specs.size());
    // Equal stamps: the higher id first; equal names: the lower id first.
    for (std::size_t i = 0; i < visible.size(); ++i)
      ASSERT_EQ(visible[i], sort == SortBy::Name ? i + 1 : specs.size() - i) << static_cast<int>(sort);
  }
}

// Selection: ids of the marked threads and the current thread's id.
struct ThreadListSelection {
  std::vector<std::uint64_t> marked;
  std::uint64_t current = 0;
  friend bool operator==(const ThreadListSelection&, const ThreadListSelection&) = default;
};

struct ThreadListMoves : ThreadListPanel {
  void SetUp() override {
    ThreadListPanel::SetUp();
    // Created order 1..6 newest first: 6 5 4 3 2 1; 1 and 2 are old.
    const std::int64_t now = 1'800'000'000;
    set_threads({
        {.id = 1, .title = "one", .created = now - 40 * 86400},
        {.id = 2, .title = "two", .created = now - 35 * 86400},
        {.id = 3, .title = "three", .created = now - 30},
        {.id = 4, .title = "four", .created = now - 20},
        {.id = 5, .title = "five", .created = now - 10},
        {.id = 6, .title = "six", .created = now},
    });
  }
  ThreadListSelection selection() {
    return h.read([](const Ai& ai, const fendrel::App&) {
      return ThreadListSelection{ai.marked, ai.threads[ai.selected].id};
    });
  }
  void click(std::uint64_t id, fendrel::Modifiers modifiers = {}) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.click_thread(id, modifiers, window, cx); });
  }
  void step(bool forward) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.step_thread(forward, window, cx); });
  }
  void go(bool back) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.revisit(back, window, cx); });
  }
  std::vector<std::uint64_t> targets(std::uint64_t id) {
    return h.read([&](const Ai& ai, const fendrel::App&) { return ai.targets(id); });
  }
};

TEST_F(ThreadListMoves, SteppingWrapsAndSkipsAFoldedSection) {
  ThreadListClock clock(1'800'000'000, "UTC0");
  ThreadView view;
  view.group = GroupBy::Date;
  view.collapsed = {"date:4"};
  set_view(view);
  ASSERT_EQ(rows(), "date:0(4) 6 5 4 3 date:4(2)");
  click(4);
  step(true);
  EXPECT_EQ(selection().current, 3u);
  // Past the last visible thread: round to the first, over the fold.
  step(true);
  EXPECT_EQ(selection().current, 6u);
  step(false);
  EXPECT_EQ(selection().current, 3u);
  // From a thread inside the fold: forward goes to the first visible.
  click(1);
  step(true);
  EXPECT_EQ(selection().current, 6u);
}

TEST_F(ThreadListMoves, ControlAndShiftSelectByIdThroughResortsAndRemovals) {
  ThreadListClock clock(1'800'000'000, "UTC0");
  click(5);
  click(3, {.shift = true});  // anchor: the current thread 5
  EXPECT_EQ(selection(), (ThreadListSelection{{5, 4, 3}, 5}));
  click(1, {.control = true});
  click(4, {.control = true});
  EXPECT_EQ(selection(), (ThreadListSelection{{5, 3, 1}, 5}));
  // Inside the selection: the selected threads in row order; outside: alone.
  EXPECT_EQ(targets(3), (std::vector<std::uint64_t>{5, 3, 1}));
  EXPECT_EQ(targets(6), (std::vector<std::uint64_t>{6}));
  // A re-sort and an insertion at the front keep the same threads selected.
  ThreadView by_name;
  by_name.sort = SortBy::Name;
  set_view(by_name);
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    Thread fresh = Ai::thread(7, fendrel::SharedString("aaa"), {}, window, cx);
    fresh.created = 1'800'000'000;
    ai.threads.insert(ai.threads.begin(), std::move(fresh));
    ++ai.selected;
  });
  EXPECT_EQ(selection().current, 5u);
  // five, one, three by name.
  EXPECT_EQ(targets(1), (std::vector<std::uint64_t>{5, 1, 3}));
  // The anchor is 4 (the last Control-click): Shift selects 4 to 6 by name.
  click(6, {.shift = true});
  EXPECT_EQ(selection().marked, (std::vector<std::uint64_t>{4, 1, 6}));
  // A removed thread and an archived one leave the selection.
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    std::erase_if(ai.threads, [](const Thread& t) { return t.id == 4; });
    ai.selected = *ai.thread_index(5);
    ai.threads[*ai.thread_index(1)].archived = true;
  });
  click(2, {.control = true});
  EXPECT_EQ(selection().marked, (std::vector<std::uint64_t>{6, 2}));
  // A selected thread in a folded section is no target. (A shorter telling
  // of targets gives every selected thread; the full rules, which decide,
  // give the visible ones in row order.)
  ThreadView folded;
  folded.group = GroupBy::Date;
  folded.collapsed = {"date:4"};
  set_view(folded);
  click(1, {.control = true});
  EXPECT_EQ(selection().marked, (std::vector<std::uint64_t>{6, 2, 1}));
  EXPECT_EQ(targets(6), (std::vector<std::uint64_t>{6}));
  set_view(ThreadView{});
  // A plain click clears the selection and makes the thread current.
  click(3);
  EXPECT_EQ(selection(), (ThreadListSelection{{}, 3}));
}

TEST_F(ThreadListMoves, BackAndForwardSkipDeletedThreadsAndKeepAHundred) {
  click(6);
  click(5);
  click(4);
  click(3);
  // Back from 3: 4, then 5 is deleted, so back again reaches 6.
  go(true);
  EXPECT_EQ(selection().current, 4u);
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    const std::uint64_t current = ai.threads[ai.selected].id;
    std::erase_if(ai.threads, [](const Thread& t) { return t.id == 5; });
    ai.selected = *ai.thread_index(current);
  });
  go(true);
  EXPECT_EQ(selection().current, 6u);
  go(false);
  EXPECT_EQ(selection().current, 4u);
  go(false);
  EXPECT_EQ(selection().current, 3u);
  // Nothing further forward: nothing changes.
  go(false);
  EXPECT_EQ(selection().current, 3u);
  // A new visit clears the forward history.
  go(true);
  click(1);
  go(false);
  EXPECT_EQ(selection().current, 1u);

  // 101 moves between two threads: the history keeps the newest 100.
  for (int i = 0; i < 101; ++i)
    click(i % 2 ? 2 : 6);
  const auto visits = h.read([](const Ai& ai, const fendrel::App&) { return ai.visits.back; });
  ASSERT_EQ(visits.size(), 100u);
  EXPECT_EQ(visits.back(), 2u);
  // The moves recorded 1, 6, 2, 6 … 2: everything before the first 6 went.
  EXPECT_EQ(visits.front(), 6u);
}


// The Arrange trigger lights while the list is arranged otherwise than by
// default, in every preset and mode: by its accent where that is not the
// text ink, by a fill that stands off the panel where it is (the glass
// palettes take their accent from the text).
TEST(ArrangeInk, TheLitTriggerIsToldFromTheRestingOneInEveryPreset) {
  using tavrolith_ui::theme::Palette;
  using tavrolith_ui::theme::ThemeChoice;
  const auto apart = [](fendrel::Hsla a, fendrel::Hsla b) {
    const fendrel::Rgba x = a.to_rgba();
    const fendrel::Rgba y = b.to_rgba();
    return std::max({std::abs(x.r - y.r), std::abs(x.g - y.g), std::abs(x.b - y.b)}) * 255.0f >= 8.0f;
  };
  std::vector<Palette> palettes{Palette::liquid_glass(false).on_outer(), Palette::liquid_glass(true).on_outer()};
  for (std::size_t choice = 0; choice < tavrolith_ui::theme::k_theme_choices; ++choice) {
    for (const bool dark : {false, true})
      palettes.push_back(Palette::for_theme(static_cast<ThemeChoice>(choice), dark).on_outer());
  }
  for (const Palette& outer : palettes) {
    SCOPED_TRACE(::testing::Message() << "preset " << static_cast<int>(outer.choice) << (outer.dark ? " dark" : " light"));
    const ArrangeInk rest = arrange_ink(outer, false);
    EXPECT_FALSE(rest.text || rest.fill) << "at rest the trigger keeps its own ink";
    const ArrangeInk lit = arrange_ink(outer, true);
    const bool by_ink = lit.text && apart(*lit.text, outer.text);
    const bool by_fill = lit.fill && apart(*lit.fill, outer.outer) && apart(*lit.fill, outer.center);
    EXPECT_TRUE(by_ink || by_fill);
  }
}

}  // namespace
}  // namespace desktop::ai
