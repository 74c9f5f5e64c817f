// The thread menu's operations on a panel over the fake engine: the
// continue command's allow-lists, the snooze presets under fixed time
// zones, the drop rules, groups, the main page's rows, pins and archives
// with their undo, renaming, deleting and the snooze wake task; in a test
// window, the drawn menu's pages, the notice's Undo and drags of rows and
// section headers.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/setup/setup.h"
#include "engine/writer/write.h"
#include "desktop/ai/events.h"
#include "desktop/ai/threads/snooze.h"
#include "desktop/ai/threads/drag.h"
#include "desktop/ai/threads/threads.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/files/files.h"
#include "a11y_probe.h"
#include "fendrel/element/global_element_id.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/window_fixture.h"
#include "tavrolith_components/theme/theme.h"
#include "fendrel_component/init.h"
#include "fendrel_component/notification/list.h"
#include "fendrel_component/root/window_state.h"
#include "panel_fixture.h"
#include "desktop_testing/state_files.h"
#include "support/temp_folder.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using Cx = fendrel::Context<Ai>;
using threads::ThreadMenuPage;

// A plain global, because the panel's clock is set as a function pointer and test_clock can
// capture nothing. SetUp puts it back to the same start, so time moved by one test of the fixture
// does not leak into the next.
std::int64_t g_now = 1'800'000'000;
std::int64_t test_clock() { return g_now; }

// Sets TZ for the scope and restores the one before.
struct ZoneScope {
  // Empty means TZ was not set at all, which differs from TZ set to an empty string; the
  // destructor uses it to choose between setenv and unsetenv.
  std::optional<std::string> before;
  explicit ZoneScope(const char* zone) {
    // The old value is copied into a string before setenv runs, since the pointer getenv returns
    // may no longer hold that value once the environment changes.
    if (const char* old = std::getenv("TZ"))
      before = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Scopes nest: inner ones end first, so each puts back the zone it found. tzset makes the C
  // library read the restored value.
  ~ZoneScope() {
    if (before)
      ::setenv("TZ", before->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
};

// Seconds since 1970 of a local date and time in the current zone.
std::int64_t local(int year, int month, int day, int hour, int minute, int second = 0) {
  // Takes calendar numbers as people write them: year 2026 becomes 126 and month 6 becomes 5.
  // mktime normalises a day past the month's end, so callers may pass day + 1 for tomorrow.
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets the library work out whether summer time applies. With 0, 17:00 in Berlin in June
  // would be taken as winter time and come out as 18:00 on the local clock.
  t.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&t));
}

// Owns one panel for each test and gives short ways to change and read it. Changes go through
// h.update, reads through h.read, and frame() lets waiting work run and draws. Threads are named
// by id in the helpers, while the panel itself keeps positions in ai.threads.
struct ThreadMenu : ::testing::Test {
  testing::PanelHarness h;
  // The read-out draws the sidebar with its rows and menus.
  bool sidebar = false;
  // The clock and the two harness flags are set before h.open(), so the panel starts out with
  // them. A derived fixture must therefore choose its sidebar value in its constructor, which runs
  // before SetUp.
  void SetUp() override {
    g_now = 1'800'000'000;
    thread_view::set_clock(&test_clock);
    h.sidebar = sidebar;
    // Under the window root, whose notification list shows the undo
    // notices.
    h.cx.update([](fendrel::App& app) {
      fendrel_component::init(app);
      // The design kit the program activates at start: its springs turn
      // the section headers' chevrons.
      app.set_global(tavrolith_components::theme::Active{std::make_shared<const tavrolith_components::theme::Kit>(
          tavrolith_components::theme::build(tavrolith_components::theme::KitKind::Tavrolith, true))});
    });
    h.layers = true;
    h.open();
  }
  // Takes the test clock out again, so that g_now does not stay in force for tests outside this
  // fixture in the same process.
  void TearDown() override { thread_view::set_clock(nullptr); }

  // Threads 1 … n, thread 1 newest and current.
  void threads(std::size_t n) {
    // Builds the whole list anew, so a test may call it once per table row. Thread id i sits at
    // index i - 1 until something is removed or reordered. State outside the threads, such as
    // thread_view, marked and menu_thread, is left as it was.
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.threads.clear();
      for (std::size_t i = 1; i <= n; ++i) {
        Thread made = Ai::thread(i, fendrel::SharedString("thread " + std::to_string(i)), {}, window, cx);
        // Creation times fall as ids rise (thread 1 gets 9,999, thread 4 gets 9,996), so listing
        // the newest first gives 1, 2, 3, 4.
        made.created = 10'000 - static_cast<std::int64_t>(i);
        ai.threads.push_back(std::move(made));
      }
      // An index, not an id: position 0 holds thread 1.
      ai.selected = 0;
      // The next thread the panel makes gets an unused id; after threads(3) it is 4, which the
      // delete test checks.
      ai.next_id = n + 1;
    });
  }
  template <class F>
  auto with(std::uint64_t id, F&& f) {
    // The id must exist, as the result of thread_index is dereferenced unchecked. Whatever f
    // returns comes back as a copy, so no reference into ai.threads outlives the update. No notify
    // is sent: a test that wants the change drawn calls frame().
    return h.update([&](Ai& ai, fendrel::Window&, Cx&) { return f(ai.threads[*ai.thread_index(id)]); });
  }
  // Ids in the order the panel shows them. Pinned threads come first and archived ones are left
  // out, so most order and archive checks compare against this one list.
  std::vector<std::uint64_t> listed() {
    return h.read([](const Ai& ai, const fendrel::App&) {
      std::vector<std::uint64_t> ids;
      // visible_threads yields positions in ai.threads, which shift when threads are removed; they
      // are turned into ids before leaving the read.
      for (std::size_t i : ai.visible_threads())
        ids.push_back(ai.threads[i].id);
      return ids;
    });
  }
  // Translates the selected position into an id, so checks keep their meaning after threads are
  // removed. The list must not be empty.
  std::uint64_t current() {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[ai.selected].id; });
  }
  std::optional<threads::UndoRecord> undo() {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.thread_undo; });
  }
  // Waiting work runs first so that the frame shows its result, and the second run finishes what
  // the drawing itself started.
  void frame() {
    h.cx.run_until_parked();
    // must_render asks for a full draw even when nothing told the window that it changed, as is
    // the case after with().
    fendrel::testing::test_window(h.cx, *h.window).simulate_request_frame({.must_present = false, .must_render = true});
    h.cx.run_until_parked();
  }
  // Runs what the shown notice's Undo runs.
  void run_undo() {
    // Works on its own copy of the record, since the frame and run_undo itself may change
    // ai.thread_undo. The assertion below leaves only this helper when there is no record; the
    // calling test goes on.
    const std::optional<threads::UndoRecord> record = undo();
    ASSERT_TRUE(record);
    frame();
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.run_undo(*record, window, cx); });
    frame();
  }
};

// The command ends up typed into a shell, so each value must pass an allow-list. A bad session id
// yields no command at all, while a bad model or effort only loses its own option.
TEST_F(ThreadMenu, ForkCommandKeepsOnlyAllowListedValues) {
  using protocol::Provider;
  threads(1);
  // One thread's settings and the command they must give. An empty `expected` means that no
  // command is offered, not that an option was left out.
  struct Case {
    Provider provider;
    std::optional<std::string> session;
    std::optional<std::string> model;
    std::optional<std::string> effort;
    std::optional<std::string> expected;
  };
  // Each entry breaks the allow-list in its own way: a space, shell punctuation, quotes,
  // substitutions, a leading dash that a program would read as an option, a newline, a letter
  // outside ASCII, and nothing at all.
  const std::string bad[] = {"a b", "a;b", "a\"b", "a'b", "a$(x)", "a`x`", "-a", "a\nb", "modèle", ""};
  // Eleven rows written out by hand: the three agents with a fork command, each with its own flag
  // names, three agents without one, a missing session id, and values on the border of the
  // allow-lists.
  std::vector<Case> cases = {
      {Provider::Claude, "s-1", "opus.4", "high", "claude --resume s-1 --fork-session --model opus.4 --effort high"},
      {Provider::Claude, "s-1", "a/b", "high", "claude --resume s-1 --fork-session --effort high"},
      {Provider::Codex, "abc_1", "gpt-5.1", "low",
       "codex fork --no-daemon abc_1 -m gpt-5.1 -c model_reasoning_effort=low"},
      {Provider::Codex, "abc", std::nullopt, std::nullopt, "codex fork --no-daemon abc"},
      {Provider::Grok, "g1", "grok-4", "max", "grok --resume g1 --fork-session --model grok-4 --reasoning-effort max"},
      {Provider::Pi, "p1", "m", "high", std::nullopt},
      {Provider::Cursor, "c1", std::nullopt, std::nullopt, std::nullopt},
      {Provider::Opencode, "o1", std::nullopt, std::nullopt, std::nullopt},
      {Provider::Claude, std::nullopt, "opus", "high", std::nullopt},
      // A model may hold a dot, a session id or an effort may not.
      {Provider::Claude, "s.1", "opus", std::nullopt, std::nullopt},
      {Provider::Claude, "s1", "opus", "hi.gh", "claude --resume s1 --fork-session --model opus"},
  };
  // Tries each of the ten bad values in four places, which adds 40 cases to the 11 above. In the
  // session it refuses the command; as model or effort it disappears while the options that are
  // good stay.
  for (const std::string& value : bad) {
    cases.push_back({Provider::Claude, value, "opus", "high", std::nullopt});
    cases.push_back({Provider::Claude, "s1", value, "high", "claude --resume s1 --fork-session --effort high"});
    cases.push_back({Provider::Codex, "s1", "m1", value, "codex fork --no-daemon s1 -m m1"});
    // Both options bad at once: the command is still made, with the session alone.
    cases.push_back({Provider::Grok, "s1", value, value, "grok --resume s1 --fork-session"});
  }
  for (const Case& c : cases) {
    const std::optional<std::string> made = with(1, [&](Thread& t) {
      t.provider = c.provider;
      t.session_id = c.session;
      t.options.model = c.model;
      t.options.effort = c.effort;
      // The thread's own model stands in when the options name none, so it is emptied here.
      // Otherwise the rows without a model could pick up a leftover and fail for the wrong reason.
      t.model.clear();
      return threads::fork_command(t);
    });
    // Two optionals are compared, so a refused command matches only an expected refusal and not an
    // empty string.
    EXPECT_EQ(made, c.expected) << protocol::display_name(c.provider) << " session "
                                << c.session.value_or("(none)") << " model " << c.model.value_or("(none)")
                                << " effort " << c.effort.value_or("(none)");
  }
  // Without a model in the options the thread's own model is used.
  EXPECT_EQ(with(1,
                 [](Thread& t) {
                   // Both options are reset, so "sonnet" can come from nowhere but t.model, and no
                   // effort flag may appear.
                   t.provider = Provider::Claude;
                   t.session_id = "s1";
                   t.options.model.reset();
                   t.options.effort.reset();
                   t.model = "sonnet";
                   return threads::fork_command(t);
                 }),
            "claude --resume s1 --fork-session --model sonnet");
}

// Needs no panel: snooze_presets takes the time as an argument and reads the zone from the
// process, so each case sets TZ and computes its own instant.
TEST(SnoozePresets, FollowTheLocalCalendar) {
  // `now` is year, month, day, hour, minute and second on the local clock of `zone`; it turns into
  // an instant only once that zone is in force.
  struct Case {
    const char* why;
    const char* zone;
    std::tuple<int, int, int, int, int, int> now;
    // Expected ids with local (month, day, hour, minute) for the clock
    // presets; the instants are checked against now.
    std::vector<std::string> ids;
  };
  // The first two rows are one second apart and pin down the limit for the evening preset: at
  // 16:59:59 it is 3,601 seconds away and offered, at 17:00:00 it is 3,600 away and dropped, since
  // the one-hour preset gives the same time. On Sunday next week's Monday is tomorrow, so the week
  // preset would repeat it.
  const Case cases[] = {
      {"Wednesday afternoon: all five", "Europe/Berlin", {2026, 6, 10, 16, 59, 59},
       {"ai-snooze-1h", "ai-snooze-3h", "ai-snooze-evening", "ai-snooze-tomorrow", "ai-snooze-week"}},
      {"17:00 exactly: the evening is one hour away", "Europe/Berlin", {2026, 6, 10, 17, 0, 0},
       {"ai-snooze-1h", "ai-snooze-3h", "ai-snooze-tomorrow", "ai-snooze-week"}},
      {"late evening", "Europe/Berlin", {2026, 6, 10, 22, 30, 0},
       {"ai-snooze-1h", "ai-snooze-3h", "ai-snooze-tomorrow", "ai-snooze-week"}},
      {"a Friday morning", "America/New_York", {2026, 6, 12, 9, 0, 0},
       {"ai-snooze-1h", "ai-snooze-3h", "ai-snooze-evening", "ai-snooze-tomorrow", "ai-snooze-week"}},
      {"a Sunday: no next week", "Europe/Berlin", {2026, 6, 14, 10, 0, 0},
       {"ai-snooze-1h", "ai-snooze-3h", "ai-snooze-evening", "ai-snooze-tomorrow"}},
      // Clocks go forward at 09:00 on the last Sunday of March here, so
      // Sunday 09:00 does not exist.
      {"tomorrow's 09:00 does not exist", "XST-1XDT,M3.5.0/9,M10.5.0/10", {2026, 3, 28, 12, 0, 0},
       {"ai-snooze-1h", "ai-snooze-3h", "ai-snooze-evening", "ai-snooze-week"}},
  };
  for (const Case& c : cases) {
    // Must come before local() and snooze_presets, which both read the process's zone. It lasts
    // for one pass of the loop, so the checks below run in the same zone.
    ZoneScope zone(c.zone);
    const auto [y, mo, d, hh, mm, ss] = c.now;
    const std::int64_t now = local(y, mo, d, hh, mm, ss);
    const std::vector<thread_view::SnoozePreset> presets = thread_view::snooze_presets(now);
    std::vector<std::string> ids;
    for (const auto& preset : presets)
      ids.push_back(preset.id);
    // Compares the order as well as the set, since this is the order of the rows in the menu.
    EXPECT_EQ(ids, c.ids) << c.why;
    // Stops before presets[0] and presets[1] are read from a list that is too short.
    ASSERT_GE(presets.size(), 2u) << c.why;
    // The first two presets are plain elapsed seconds, with no calendar involved: they hold on
    // days when the clocks change as well.
    EXPECT_EQ(presets[0].time, now + 3'600) << c.why;
    EXPECT_EQ(presets[1].time, now + 10'800) << c.why;
    for (const auto& preset : presets) {
      if (preset.id == "ai-snooze-evening") {
        // 18:00 on the same local date, with the seconds of `now` dropped.
        EXPECT_EQ(preset.time, local(y, mo, d, 18, 0)) << c.why;
      }
      if (preset.id == "ai-snooze-tomorrow") {
        // Worked out from the date and not as now plus 24 hours, so it is 09:00 on the clock even
        // when the night is an hour shorter or longer.
        EXPECT_EQ(preset.time, local(y, mo, d + 1, 9, 0)) << c.why;
      }
      if (preset.id == "ai-snooze-week") {
        // The week preset is checked by its properties and not by one instant: turned back into
        // local time it must be a Monday at 09:00, more than a day and at most a week ahead. From
        // Friday 12 June 09:00 that is Monday 15 June, 259,200 seconds later.
        std::tm t{};
        const std::time_t at = static_cast<std::time_t>(preset.time);
        localtime_r(&at, &t);
        EXPECT_EQ(t.tm_wday, 1) << c.why << ": a Monday";
        EXPECT_EQ(t.tm_hour, 9) << c.why;
        EXPECT_GT(preset.time - now, 86'400) << c.why << ": never tomorrow";
        // The extra hour allows for a week in which the clocks go back, which lasts seven days and
        // one hour.
        EXPECT_LE(preset.time - now, 7 * 86'400 + 3'600) << c.why;
      }
    }
  }
}

TEST(SnoozePresets, RepeatedTimesTakeTheEarlierAndRowsNameOtherDays) {
  // Clocks go back from 10:00 to 09:00 on the last Sunday of October:
  // Sunday 09:00 occurs twice.
  ZoneScope zone("XST-1XDT,M3.5.0/9,M10.5.0/10");
  // Noon on the Saturday before the change, so that "tomorrow" is the Sunday with two 09:00s.
  const std::int64_t now = local(2026, 10, 24, 12, 0);
  // Stays empty if the preset is missing, which the assertion after the loop tells apart from a
  // wrong time.
  std::optional<std::int64_t> tomorrow;
  for (const auto& preset : thread_view::snooze_presets(now))
    if (preset.id == "ai-snooze-tomorrow")
      tomorrow = preset.time;
  ASSERT_TRUE(tomorrow);
  // The summer instant is an hour before the winter one.
  std::tm summer{};
  // Filled in by hand because local() passes -1 and would leave the choice between the two 09:00s
  // to the library. tm_isdst = 1 names the first of them.
  summer.tm_year = 126;
  summer.tm_mon = 9;
  summer.tm_mday = 25;
  summer.tm_hour = 9;
  summer.tm_isdst = 1;
  // Summer time is two hours ahead of UTC in this zone and winter time one, so the two candidates
  // are 07:00 and 08:00 UTC; the preset must be the 07:00 one.
  EXPECT_EQ(*tomorrow, static_cast<std::int64_t>(std::mktime(&summer)));
  // Rows: the time alone today, with the weekday on another day.
  ZoneScope utc("UTC");
  const std::int64_t evening = 1'781'130'600;  // Wednesday 2026-06-10 22:30 UTC
  // One hour on is 23:30 on the same Wednesday, so the time stands alone; three hours on is 01:30
  // on Thursday, so the weekday is added.
  EXPECT_EQ(thread_view::snooze_detail(evening + 3'600, evening), "11:30 PM");
  EXPECT_EQ(thread_view::snooze_detail(evening + 10'800, evening), "Thu 1:30 AM");
  // Far future and before 1970 neither crash nor loop.
  EXPECT_FALSE(thread_view::snooze_presets(-5'000'000'000).empty());
  // At the largest time there is no room for any later preset, so the list is empty instead of
  // holding times that overflowed.
  EXPECT_TRUE(thread_view::snooze_presets(std::numeric_limits<std::int64_t>::max()).empty());
}

// One drop on each kind of section, always with thread 3 in the same starting state. Apart from
// "pinned" and a refused key, a drop unpins, and then changes no more than what the section stands
// for.
TEST_F(ThreadMenu, DropRulesByKey) {
  // `key` names the section under the pointer. `on_row` and `row` say whether the drop hit a
  // thread's row and which one; row 0 stands for none, as ids start at 1.
  struct Case {
    const char* why;
    std::string key;
    bool on_row;
    std::uint64_t row;
    // Expected of thread 3 (dropped, pinned and settled and snoozed before).
    bool pinned;
    // Empty means the thread has left its group; "Old" means the drop did not touch it.
    std::optional<std::string> group;
    bool settled;
    std::int64_t snoozed;
  };
  // Lies in the future, so the snooze is still running at the time of the drop. A result of 0 can
  // then come only from the drop clearing it.
  const std::int64_t later = g_now + 3'600;
  // Inbox and working clear both settled and the snooze; settled clears the snooze alone. The
  // malformed group name refuses the whole drop, so even the pin stays, unlike the drop on a row
  // without a section, which does unpin.
  const Case cases[] = {
      {"onto a group", "group:Ops", false, 0, false, "Ops", true, later},
      {"onto ungrouped", "ungrouped", false, 0, false, std::nullopt, true, later},
      {"onto settled", "settled", false, 0, false, "Old", true, 0},
      {"onto inbox", "inbox", false, 0, false, "Old", false, 0},
      {"onto working", "working", false, 0, false, "Old", false, 0},
      {"onto snoozed: only unpinned", "snoozed", false, 0, false, "Old", true, later},
      {"onto a date", "date:1", false, 0, false, "Old", true, later},
      {"onto a row without a section", "", true, 1, false, "Old", true, later},
      {"onto a vanished, malformed group", "group:  x", false, 0, true, "Old", true, later},
      {"onto pinned", "pinned", false, 0, true, "Old", true, later},
  };
  for (const Case& c : cases) {
    // Fresh threads for each row, so that a pin or group from the case before cannot carry over.
    threads(4);
    // Everything a drop could change is set beforehand, so each expectation shows either a real
    // change or that the field was left alone.
    with(3, [&](Thread& t) {
      t.pinned = true;
      t.group = fendrel::SharedString("Old");
      t.settled = true;
      t.snoozed_until = later;
    });
    h.update([&](Ai& ai, fendrel::Window&, Cx& cx) { ai.drop_threads({3}, c.key, c.on_row, c.row, cx); });
    with(3, [&](Thread& t) {
      EXPECT_EQ(t.pinned, c.pinned) << c.why;
      EXPECT_EQ(t.group ? std::optional(std::string(t.group->view())) : std::nullopt, c.group) << c.why;
      EXPECT_EQ(t.settled, c.settled) << c.why;
      EXPECT_EQ(t.snoozed_until, c.snoozed) << c.why;
    });
  }
}

// Covers where things land: pins among pins, an oversized list of ids, and section headers moved
// up, down, onto themselves and from a key that no longer exists.
TEST_F(ThreadMenu, DropsOntoPinnedRowsPinInPlaceAndSectionsReorder) {
  threads(5);
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.place_pins({1, 2}, 0); });
  // drop_key gives the section a thread is listed under, the same text that drop_threads takes as
  // its target. For a pinned thread that is "pinned", whatever its group or date.
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.drop_key(2); }), "pinned");
  // Onto pinned thread 2: 4 and 5 go just before it.
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.drop_threads({4, 5}, "pinned", true, 2, cx); });
  // The pins are now 1, 4, 5, 2, with the dropped threads in the order they were given; thread 3
  // is unpinned and follows.
  EXPECT_EQ(listed(), (std::vector<std::uint64_t>{1, 4, 5, 2, 3}));
  // 5000 dropped ids, most of them gone, change only the ones that exist.
  std::vector<std::uint64_t> many;
  for (std::uint64_t id = 1; id <= 5'000; ++id)
    many.push_back(id);
  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) { ai.drop_threads(many, "ungrouped", false, 0, cx); });
  // With every pin gone the list falls back to newest first, and the 4,995 ids without a thread
  // added nothing.
  EXPECT_EQ(listed(), (std::vector<std::uint64_t>{1, 2, 3, 4, 5})) << "all unpinned";

  // Sections A, B, C, D as custom groups.
  threads(4);
  // One thread in each group gives four sections. The saved order for "Date" is there as a
  // bystander that moves in the custom grouping must leave alone.
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    const char* names[] = {"A", "B", "C", "D"};
    for (std::size_t i = 0; i < 4; ++i)
      ai.threads[i].group = fendrel::SharedString(names[i]);
    ai.thread_view.group = thread_view::GroupBy::Custom;
    ai.thread_view.order = {{"Date", {"date:4", "date:0"}}};
  });
  // The section keys from top to bottom. thread_rows mixes headers with thread rows, so only the
  // rows holding a Section are kept.
  const auto keys = [&] {
    return h.read([](const Ai& ai, const fendrel::App&) {
      std::vector<std::string> out;
      for (const ThreadRow& row : ai.thread_rows())
        if (const auto* header = std::get_if<ThreadRow::Section>(&row.row))
          out.push_back(header->key);
      return out;
    });
  };
  ASSERT_EQ(keys(), (std::vector<std::string>{"group:A", "group:B", "group:C", "group:D"}));
  // Moving down lands after the target: A dropped on C gives B, C, A, D.
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.move_section("group:A", "group:C", cx); });
  EXPECT_EQ(keys(), (std::vector<std::string>{"group:B", "group:C", "group:A", "group:D"}));
  // Moving up lands before the target: D dropped on C turns B, C, A, D into B, D, C, A. Either way
  // the moved header takes the place the target had.
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.move_section("group:D", "group:C", cx); });
  EXPECT_EQ(keys(), (std::vector<std::string>{"group:B", "group:D", "group:C", "group:A"}));
  // Dropping a section on itself, or moving one that is gone, changes nothing.
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.move_section("group:D", "group:D", cx); });
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.move_section("group:gone", "group:D", cx); });
  EXPECT_EQ(keys(), (std::vector<std::string>{"group:B", "group:D", "group:C", "group:A"}));
  // Only the current grouping's order changed.
  const auto order = h.read([](const Ai& ai, const fendrel::App&) { return ai.thread_view.order; });
  // One entry for each grouping that has a chosen order: the old "Date" one, untouched, and a new
  // "Custom" one added behind it.
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], (std::pair<std::string, std::vector<std::string>>{"Date", {"date:4", "date:0"}}));
  EXPECT_EQ(order[1].first, "Custom");
}

// Names a user types go through create_group, which tidies them and looks for a group already
// spelled the same apart from case.
TEST_F(ThreadMenu, GroupsReuseNamesThatDifferOnlyInCase) {
  threads(3);
  with(2, [](Thread& t) { t.group = fendrel::SharedString("Ops"); });
  // Does what the page does for a user: picks the thread, shows the group page, fills the field
  // and confirms. create_group takes no arguments, so all of its input must be in place before the
  // call.
  const auto create = [&](std::uint64_t id, const char* typed) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.menu_thread = id;
      // Set so that the later check has something to see: after a refusal the page must still be
      // this one.
      ai.thread_menu_page = static_cast<std::uint8_t>(ThreadMenuPage::Group);
      ai.group_input.update(cx.app(), [&](Ai::TextInput& input, fendrel::Context<Ai::TextInput>& icx) {
        input.set_value(std::string(typed), window, icx);
      });
      ai.create_group(window, cx);
    });
  };
  // Trimmed to "oPS", which matches the existing "Ops" without regard to case, so thread 1 joins
  // that group under its existing spelling.
  create(1, "  oPS  ");
  EXPECT_EQ(with(1, [](Thread& t) { return std::string(t.group->view()); }), "Ops");
  // Putting a thread in a group also switches the list to the grouping that shows groups.
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.thread_view.group; }),
            thread_view::GroupBy::Custom);
  // Outside group_name's rules nothing changes and the page stays.
  create(3, "   ");
  // One character over the limit. The temporary string lives until the call has returned, so the
  // pointer stays valid inside create.
  create(3, std::string(41, 'x').c_str());
  EXPECT_FALSE(with(3, [](Thread& t) { return t.group.has_value(); }));
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.thread_menu_page; }),
            static_cast<std::uint8_t>(ThreadMenuPage::Group));
  // Runs of spaces inside the name shrink to one, besides the trimming at both ends.
  create(3, "Two   words");
  EXPECT_EQ(with(3, [](Thread& t) { return std::string(t.group->view()); }), "Two words");
  const auto names = h.read([](const Ai& ai, const fendrel::App&) {
    std::vector<std::string> out;
    for (const auto& name : ai.groups())
      out.push_back(std::string(name.view()));
    return out;
  });
  // Three threads but two names: threads 1 and 2 share "Ops", and groups() lists each name once.
  EXPECT_EQ(names, (std::vector<std::string>{"Ops", "Two words"}));
}

// Group names have no record of their own: they live on the threads, and the fold is kept under a
// key made from the name. A rename therefore has to change both, and may meet a name already in
// use.
TEST_F(ThreadMenu, GroupRenamesMergeKeepFoldsAndRemoveLeavesThreads) {
  threads(4);
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.threads[0].group = fendrel::SharedString("Alpha");
    ai.threads[1].group = fendrel::SharedString("Alpha");
    ai.threads[2].group = fendrel::SharedString("Beta");
    // A saved group name that is not UTF-8 neither crashes nor hides.
    ai.threads[3].group = fendrel::SharedString(std::string("\xff\xfe"));
    ai.thread_view.group = thread_view::GroupBy::Custom;
    // Folds are kept as section keys, "group:" followed by the name, so this one goes stale if a
    // rename does not rewrite it.
    ai.thread_view.collapsed = {"group:Alpha"};
  });
  // Puts the group menu in its naming state and confirms. renaming_group says which group is meant
  // and group_naming that its name field is open; rename_group reads both the group and the text
  // from the panel.
  const auto rename = [&](const char* from, const char* to) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.renaming_group = fendrel::SharedString(from);
      ai.group_naming = true;
      ai.group_input.update(cx.app(), [&](Ai::TextInput& input, fendrel::Context<Ai::TextInput>& icx) {
        input.set_value(std::string(to), window, icx);
      });
      ai.rename_group(window, cx);
    });
  };
  // "(none)" stands for a thread without a group, so the checks can compare plain strings.
  const auto group_of = [&](std::uint64_t id) {
    return with(id, [](Thread& t) { return t.group ? std::string(t.group->view()) : std::string("(none)"); });
  };
  // The new name matches the old one without regard to case. That must count as the same group and
  // not as a clash with another one.
  rename("Alpha", "ALPHA");
  EXPECT_EQ(group_of(1), "ALPHA") << "a change of case alone renames";
  EXPECT_EQ(group_of(2), "ALPHA");
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.thread_view.collapsed; }),
            (std::set<std::string>{"group:ALPHA"}))
      << "still folded";
  // Trimmed to "beta", which belongs to another group, so the threads move there and take its
  // spelling, "Beta", not the one typed.
  rename("ALPHA", "  beta ");
  EXPECT_EQ(group_of(1), "Beta") << "merged into the other group under its name";
  EXPECT_EQ(group_of(3), "Beta");
  rename("Beta", std::string(41, 'x').c_str());
  EXPECT_EQ(group_of(1), "Beta") << "refused";
  // A refused name leaves the group being renamed set, so the user can correct the text.
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.renaming_group.has_value(); }))
      << "the form stays open";
  // Left are "Beta" and the name that is not UTF-8, which is still listed.
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.groups().size(); }), 2u);
  // Takes the group away from its threads; the threads themselves stay and move to the section
  // without a group.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.ungroup(fendrel::SharedString("Beta"), window, cx); });
  EXPECT_EQ(group_of(1), "(none)");
  EXPECT_EQ(group_of(3), "(none)");
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.drop_key(1); }), "ungrouped");
  // The one left is the name that is not UTF-8 on thread 4.
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.groups().size(); }), 1u);
}

// Checks the menu as data, without drawing it: which rows appear, in what order, and which are
// disabled, for one idle thread, a busy one and a selection.
TEST_F(ThreadMenu, MainRowsFollowTheTargets) {
  threads(3);
  // These fields decide which rows appear: the session id is needed for the terminal command and
  // for copying, and a finished turn for "Mark unread". Thread 1 stays current, so thread 2 can be
  // marked.
  with(2, [](Thread& t) {
    t.provider = protocol::Provider::Claude;
    t.session_id = "s1";
    t.last_outcome = protocol::TurnStatus::Completed;
    Message m;
    m.body = fendrel::SharedString("hello");
    t.messages.mut().push_back(m);
  });
  // Writes each row as "id|label", with "!" after the id when it is disabled and "-" for a
  // divider, so one list comparison covers all of it.
  const auto rows = [&](std::uint64_t id) {
    return h.read([&](const Ai& ai, const fendrel::App&) {
      std::vector<std::string> out;
      for (const threads::MenuRow& row : threads::main_rows(ai, id, ai.targets(id), g_now))
        out.push_back(row.divider ? "-" : row.id + (row.disabled ? "!" : "") + "|" + row.label);
      return out;
    });
  };
  EXPECT_EQ(rows(2), (std::vector<std::string>{
                         "ai-workspace-path|Copy working folder", "ai-worktree-create!|New thread in worktree…",
                         "ai-issue-thread!|New thread from issue…", "-", "ai-thread-rename|Rename",
                         "ai-thread-write-title|Write title", "ai-thread-terminal|Continue in Terminal",
                         "ai-thread-copy-session|Copy session ID", "ai-thread-pin|Pin to top",
                         "ai-thread-unread|Mark unread", "ai-thread-move|Move to group…", "-",
                         "ai-thread-archive|Archive", "ai-thread-delete|Delete…"}))
      << "one idle Claude Code thread; the project folder is no Git repository";
  // A running thread keeps its terminal and archive rows but disables them, and loses "Mark
  // unread". Settle and Snooze come from the inbox grouping set on the next line.
  with(2, [](Thread& t) { t.busy = true; });
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.thread_view.group = thread_view::GroupBy::Inbox; });
  EXPECT_EQ(rows(2), (std::vector<std::string>{
                         "ai-workspace-path|Copy working folder", "ai-worktree-create!|New thread in worktree…",
                         "ai-issue-thread!|New thread from issue…", "-", "ai-thread-rename|Rename",
                         "ai-thread-write-title|Write title", "ai-thread-terminal!|Continue in Terminal",
                         "ai-thread-copy-session|Copy session ID", "ai-thread-pin|Pin to top",
                         "ai-thread-settle|Settle", "ai-thread-snooze|Snooze…", "ai-thread-move|Move to group…",
                         "-", "ai-thread-archive!|Archive", "ai-thread-delete|Delete…"}))
      << "busy, in the inbox grouping";
  // Selects all three threads, with thread 2 still busy from before. The snooze ends a minute
  // ahead, so the menu offers "Wake now" instead of "Snooze…", and as all are pinned it offers
  // "Unpin".
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.marked = {1, 2, 3};
    for (Thread& t : ai.threads)
      t.pinned = true, t.snoozed_until = g_now + 60;
  });
  // Rows that make sense for a single thread, such as renaming or copying its folder, are gone.
  // Archive is enabled despite the busy thread, because the other two can still be archived.
  EXPECT_EQ(rows(3), (std::vector<std::string>{"ai-thread-pin|Unpin", "ai-thread-settle|Settle",
                                               "ai-thread-wake|Wake now", "ai-thread-move|Move to group…", "-",
                                               "ai-thread-archive|Archive", "ai-thread-delete|Delete…"}))
      << "three selected, one busy";
  // Thread 3 belongs to the selection, so targets(3) covers all three. The busy thread among them
  // turns the wording into "Stop and delete".
  const auto texts =
      h.read([](const Ai& ai, const fendrel::App&) { return threads::delete_texts(ai, ai.targets(3)); });
  EXPECT_EQ(texts.question, "Stop and delete 3 threads?");
  EXPECT_EQ(texts.confirm, "Stop and delete");
  EXPECT_EQ(texts.note, "Can't be undone. Project files stay.");
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return threads::menu_header(ai, ai.targets(3)); }),
            "3 threads");
  // A thread outside the selection stands alone.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.marked = {1, 2}; });
  // Thread 3 is idle and now outside the selection, so the question is in the singular and speaks
  // of no stopping.
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return threads::delete_texts(ai, ai.targets(3)).question; }),
            "Delete thread?");
}

// Undo of an unpin is the pin toggle again: the threads, listed in the
// panel's order whatever order the targets came in, are pinned first.
TEST_F(ThreadMenu, UnpinUndoPinsTheThreadsAgainFirstInThePanelsOrder) {
  threads(4);
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.place_pins({1, 2, 3}, 0); });
  // toggle_pin looks at all its targets: it unpins when every one is pinned, as here, and
  // otherwise pins those that are not.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.toggle_pin({2}, window, cx); });
  ASSERT_TRUE(undo());
  EXPECT_EQ(undo()->message, "Unpinned “thread 2”");
  // Thread 2 returns to its place by date, behind the remaining pins 1 and 3 and ahead of 4.
  EXPECT_EQ(listed(), (std::vector<std::uint64_t>{1, 3, 2, 4}));
  run_undo();
  // The undo brings the pin back but not its old place: thread 2 was second among the pins and is
  // now first.
  EXPECT_EQ(listed(), (std::vector<std::uint64_t>{2, 1, 3, 4})) << "pinned again first";
  // A mix pins all without a notice; all pinned unpins all with the count.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.thread_undo.reset(); });
  // Thread 3 is pinned and 4 is not, so this pins: 4 goes on top and 3 keeps its place at the end.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.toggle_pin({3, 4}, window, cx); });
  EXPECT_FALSE(undo());
  EXPECT_EQ(listed(), (std::vector<std::uint64_t>{4, 2, 1, 3})) << "newly pinned on top";
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.toggle_pin({4, 3, 1}, window, cx); });
  ASSERT_TRUE(undo());
  EXPECT_EQ(undo()->message, "Unpinned 3 threads");
  // The ids were given as 4, 3, 1 and stood as 4, 1, 3 while pinned. The record holds 1, 3, 4, the
  // order in which they are listed once unpinned, and the undo puts them back in that order.
  EXPECT_EQ(undo()->ids, (std::vector<std::uint64_t>{1, 3, 4})) << "in the panel's order";
  EXPECT_EQ(listed(), (std::vector<std::uint64_t>{2, 1, 3, 4}));
  run_undo();
  EXPECT_EQ(listed(), (std::vector<std::uint64_t>{1, 3, 4, 2})) << "first among the pins, in that order";
}

// Archiving hides threads without removing them, so undo can return each to its old place in the
// list. A running thread among the targets is passed over and not counted in the message.
TEST_F(ThreadMenu, ArchiveUndoRestoresOrderAndSelection) {
  threads(4);
  with(4, [](Thread& t) { t.busy = true; });
  // Makes a thread current that is about to be archived, so that the selection has to move.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.selected = *ai.thread_index(2); });
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.archive_thread({2, 3, 4}, window, cx); });
  EXPECT_EQ(undo()->message, "Archived 2 threads") << "the running thread stays";
  EXPECT_EQ(listed(), (std::vector<std::uint64_t>{1, 4}));
  // Thread 2 has left the list, so the current thread becomes the first one still shown.
  EXPECT_EQ(current(), 1u) << "the first visible thread";
  run_undo();
  EXPECT_EQ(listed(), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  // Undo makes the first restored thread current. That is the thread which was current before, but
  // only because it was also the first of those archived.
  EXPECT_EQ(current(), 2u) << "the first restored";
}

// "Copy working folder" puts the thread's folder on the clipboard as text:
// bytes of its path that are not UTF-8 come out replaced.
TEST_F(ThreadMenu, CopyWorkingFolderCopiesTheFolderAsText) {
  threads(2);
  // The folder comes from the thread's worktree here. The byte \xff cannot occur in UTF-8, though
  // a Linux path may contain it.
  with(2, [](Thread& t) {
    engine::worktrees::Worktree tree;
    tree.path = tree.cwd = "/tmp/odd-\xff-folder";
    t.worktree = tree;
  });
  // Chooses the row by its id with the menu open, as a click would, so the closing of the menu is
  // checked as well.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.open_thread_menu(2, false, window, cx);
    ai.thread_menu_row("ai-workspace-path", 2, window, cx);
  });
  h.cx.run_until_parked();
  const std::optional<fendrel::ClipboardItem> copied = h.cx.platform()->read_from_clipboard();
  ASSERT_TRUE(copied);
  // The three bytes EF BF BD are U+FFFD, the replacement character, in UTF-8; one bad byte became
  // one such character and the rest of the path is unchanged.
  EXPECT_EQ(copied->text(), "/tmp/odd-\xef\xbf\xbd-folder");
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.menu_thread; }), std::nullopt) << "the menu closes";
}

TEST_F(ThreadMenu, RenameTrimsAndRefusesPastTheLimit) {
  threads(2);
  // Opens the rename page anew each time, since a refused attempt leaves it open. Returns the
  // title and the page after the attempt: page 0 when accepted, the rename page when refused.
  const auto rename = [&](std::string typed) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.start_rename(2, window, cx);
      ai.rename_input.update(cx.app(), [&](Ai::TextInput& input, fendrel::Context<Ai::TextInput>& icx) {
        input.set_value(typed, window, icx);
      });
      ai.rename_thread(window, cx);
    });
    return h.read([](const Ai& ai, const fendrel::App&) {
      // Index 1 is thread 2, as threads() places id i at i - 1.
      return std::pair(std::string(ai.threads[1].title.view()), ai.thread_menu_page);
    });
  };
  const auto rename_page = static_cast<std::uint8_t>(ThreadMenuPage::Rename);
  // Both ends are trimmed and the run of space, newline and tab in the middle becomes one space,
  // so a pasted line break does not get the title refused.
  EXPECT_EQ(rename("  Deploy \n\t  notes  "), std::pair(std::string("Deploy notes"), std::uint8_t{0}));
  // Records that the title was chosen, as opposed to the one the thread started with.
  EXPECT_TRUE(with(2, [](Thread& t) { return t.named; }));
  // 119 letters and an é make 120 characters but 121 bytes, so accepting it shows that the limit
  // counts characters.
  const std::string at_limit = std::string(119, 'a') + "é";
  EXPECT_EQ(rename(at_limit).first, at_limit);
  // One more character is refused as a whole: the title is not cut to fit, and the page stays open
  // for a correction.
  EXPECT_EQ(rename(at_limit + "b"), std::pair(at_limit, rename_page)) << "121 characters";
  EXPECT_EQ(rename(std::string(10'000, 'x')), std::pair(at_limit, rename_page));
  EXPECT_EQ(rename("  "), std::pair(at_limit, rename_page));
  // Unlike newline and tab, which count as white space, other control characters refuse the title.
  EXPECT_EQ(rename("bell\x07"), std::pair(at_limit, rename_page)) << "a control character";
  // rename_text is the check itself, called directly; it returns nothing for text it refuses.
  EXPECT_FALSE(threads::rename_text("bad \xff bytes")) << "not UTF-8";
  EXPECT_FALSE(threads::rename_text("a\x7f")) << "delete";
  // A target deleted while the menu is open leaves nothing to act on.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads.erase(ai.threads.begin() + 1); });
  // The last refused rename left the menu open on thread 2, which has just been erased.
  // menu_still_open finds no such thread, answers false and clears menu_thread.
  EXPECT_FALSE(h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { return ai.menu_still_open(window, cx); }));
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.menu_thread; }), std::nullopt);
}

// Deleting is refused while the thread's worktree has open file edits, and otherwise sends a
// message to the engine. In between, the current thread must move to one that still exists.
TEST_F(ThreadMenu, DeleteRefusesUnsavedTabsAndKeepsTheSelection) {
  engine::test::TempFolder root;
  // The unnamed stream closes at the end of the statement, so the text is on disk before the file
  // page opens it.
  std::ofstream(root.path() / "a.txt") << "text\n";
  threads(3);
  // Keeps the file page alive for the whole test, because the panel is handed just a downgraded
  // handle. It is shared so that the update below can fill it in.
  auto page = std::make_shared<std::optional<fendrel::Entity<files::Files>>>();
  h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
    *page = cx.app().new_entity<files::Files>(
        [&](fendrel::Context<files::Files>& fcx) { return files::Files::make(root.path(), w, fcx); });
    // File pages are found by folder, so the key must equal the worktree path given to thread 3
    // below.
    ai.file_pages.emplace(root.path(), page->value().downgrade());
    engine::worktrees::Worktree tree;
    tree.path = tree.cwd = root.path();
    // Index 2 is thread 3.
    ai.threads[2].worktree = tree;
    page->value().update(cx.app(), [&](files::Files& f, fendrel::Context<files::Files>& fcx) {
      // Leaves an edit of a.txt open, which is what the deletion is refused for. The assertion
      // leaves only this lambda if it fails.
      ASSERT_TRUE(f.begin_ai_undo(root.path() / "a.txt", fcx));
    });
  });
  h.cx.run_until_parked();
  // Forgets what opening the panel sent, so the counts below cover the deletions alone.
  h.engine->clear_sent();
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.delete_thread(3, window, cx); });
  EXPECT_EQ(listed().size(), 3u) << "nothing removed";
  // The refusal makes the thread current, so that the error put on it is seen.
  EXPECT_EQ(current(), 3u);
  EXPECT_EQ(with(3, [](Thread& t) { return t.error; }),
            "Save or close this worktree's unsaved file tabs before deleting its thread. Open Files to finish those "
            "edits.");
  // The check comes before anything is sent: the engine does not hear of a refused deletion.
  EXPECT_TRUE(h.engine->sent().empty());

  // Deleting another thread keeps the selection; the selected one moves it
  // to the first visible; the last leaves a fresh one.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.delete_thread(2, window, cx); });
  EXPECT_EQ(current(), 3u);
  // One message for the one deleted thread.
  ASSERT_EQ(h.engine->sent().size(), 1u);
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.delete_thread(3, window, cx); });
  EXPECT_EQ(listed(), (std::vector<std::uint64_t>{1, 3})) << "still refused";
  // Without the worktree, nothing ties the thread to the file page any more, and the same deletion
  // goes through.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[*ai.thread_index(3)].worktree.reset(); });
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.delete_thread(3, window, cx); });
  EXPECT_EQ(current(), 1u);
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.delete_thread(1, window, cx); });
  const auto left = h.read([](const Ai& ai, const fendrel::App&) {
    return std::tuple(ai.threads.size(), std::string(ai.threads[0].title.view()), ai.threads[0].id, ai.next_id);
  });
  // The panel does not stay empty: deleting the last thread makes a new one. threads(3) left
  // next_id at 4, so the new thread is 4 and the next would be 5.
  EXPECT_EQ(left, std::tuple(std::size_t{1}, std::string("New thread"), std::uint64_t{4}, std::uint64_t{5}));
  // A refused send keeps the thread with the engine's words.
  h.engine->fail_sends("The engine is gone.");
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.delete_thread(4, window, cx); });
  // The message is sent before the thread is removed, so a failed send leaves the thread in place
  // to carry the error.
  EXPECT_EQ(with(4, [](Thread& t) { return t.error; }), "The engine is gone.");
}

// The panel does not open a terminal itself: it emits an event with the command, and this test
// listens in the place of whoever would run it.
TEST_F(ThreadMenu, ContinueInTerminalEmitsTheCheckedCommandToRun) {
  threads(1);
  std::vector<RunInTerminal> emitted;
  // Declared after `emitted`, so the subscription ends before the vector its callback writes to is
  // destroyed.
  fendrel::Subscription watch = h.cx.update([&](fendrel::App& app) {
    return app.subscribe<RunInTerminal>(*h.panel, [&](fendrel::Entity<Ai>, const RunInTerminal& event, fendrel::App&) {
      emitted.push_back(event);
    });
  });
  with(1, [](Thread& t) {
    t.provider = protocol::Provider::Claude;
    t.session_id = "s-1";
    t.busy = true;
  });
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.continue_in_terminal(1, window, cx); });
  EXPECT_TRUE(emitted.empty()) << "not while busy";
  with(1, [](Thread& t) { t.busy = false; });
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.continue_in_terminal(1, window, cx); });
  // Only the second call emitted anything. No model or effort is set, so the command has no
  // options after the session.
  EXPECT_EQ(emitted, (std::vector<RunInTerminal>{{"claude --resume s-1 --fork-session", true}}));
}

// The agent was found through a PATH the login shell does not have: the
// command names the executable the engine found, quoted, so a shell with
// only the system's PATH runs that very program.
TEST_F(ThreadMenu, ContinueInTerminalTypesTheExecutableTheEngineFound) {
  threads(1);
  engine::test::TempFolder folder;
  // The apostrophe and the spaces are there on purpose: an unquoted path, or one put between plain
  // single quotes, would fall apart in the shell.
  const std::filesystem::path bin = folder.path() / "it's my tools";
  std::filesystem::create_directories(bin);
  const std::filesystem::path agent = bin / "claude";
  const std::filesystem::path ran = folder.path() / "ran";
  {
    // The inner braces close the script before it is run. Otherwise its text might still sit in
    // the buffer, and Linux refuses to execute a file that is open for writing.
    std::ofstream script(agent);
    // printf repeats its format for each argument, so the file ends up with every argument
    // followed by a space; hence the trailing space in the expected text.
    script << "#!/bin/sh\nprintf '%s ' \"$@\" > '" << ran.string() << "'\n";
  }
  // A newly written file is not executable until its mode says so.
  std::filesystem::permissions(agent, std::filesystem::perms::owner_all);
  std::vector<RunInTerminal> emitted;
  fendrel::Subscription watch = h.cx.update([&](fendrel::App& app) {
    return app.subscribe<RunInTerminal>(*h.panel, [&](fendrel::Entity<Ai>, const RunInTerminal& event, fendrel::App&) {
      emitted.push_back(event);
    });
  });
  // The Codex entry comes first, so taking the first path in the list instead of the one for the
  // thread's agent would give the wrong program.
  h.update([&](Ai& ai, fendrel::Window&, Cx&) {
    protocol::ProviderStatus other;
    other.provider = protocol::Provider::Codex;
    other.path = "/elsewhere/codex";
    protocol::ProviderStatus found;
    found.provider = protocol::Provider::Claude;
    found.path = agent;
    ai.providers = {other, found};
  });
  with(1, [](Thread& t) {
    t.provider = protocol::Provider::Claude;
    t.session_id = "s-1";
  });
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.continue_in_terminal(1, window, cx); });
  ASSERT_EQ(emitted.size(), 1u);
  // Builds the expected quoting by hand: inside single quotes an apostrophe is written '\'', which
  // closes the quotes, adds an escaped apostrophe and opens them again. Only the first one is
  // replaced, so the temporary folder's own path must contain none.
  std::string quoted = bin.string();
  quoted.replace(quoted.find('\''), 1, "'\\''");
  EXPECT_EQ(emitted[0].command, "'" + quoted + "/claude' --resume s-1 --fork-session");
  // env -i starts with an empty environment, so the system's PATH is all that is left and a bare
  // "claude" would not find the script. The command is quoted once more because it is now a single
  // argument to sh -c.
  const std::string shell = "env -i PATH=/usr/bin:/bin /bin/sh -c " + *setup::shell_quote(emitted[0].command);
  EXPECT_EQ(std::system(shell.c_str()), 0) << shell;
  // Shows that the shell reached this very script and split the arguments as meant; an exit status
  // of 0 alone would not.
  EXPECT_EQ(desktop::testing::file_bytes(ran), "--resume s-1 --fork-session ");

  // A path that cannot be typed leaves the bare name rather than control
  // characters in the shell's line.
  for (const char* odd : {"/a\x1b[2J/claude", "/a\nb/claude", ""}) {
    // Passes the provider list straight to fork_command, so the path can be odd without any such
    // file existing.
    const std::optional<std::string> made = with(1, [&](Thread& t) {
      protocol::ProviderStatus status;
      status.provider = protocol::Provider::Claude;
      status.path = std::filesystem::path(odd);
      return threads::fork_command(t, {status});
    });
    // An escape character, a newline and an empty path each fall back to the plain name; the
    // session part is the same as before.
    EXPECT_EQ(made, "claude --resume s-1 --fork-session") << odd;
  }
}

// Two clocks matter here: g_now is the wall clock that snooze ends are compared with, and
// advance_clock moves the timers. Moving them together stands for normal running, moving g_now
// alone for a suspended machine.
TEST_F(ThreadMenu, WakeTaskWakesTheEarliestAndCatchesUpAfterASuspend) {
  threads(3);
  // The end the wake task is waiting for, as a wall clock time; 0 when nothing is snoozed.
  const auto due = [&] { return h.read([](const Ai& ai, const fendrel::App&) { return ai.snooze_due; }); };
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.snooze({1}, g_now + 600, window, cx);
    ai.snooze({2}, g_now + 1'200, window, cx);
  });
  EXPECT_EQ(due(), g_now + 600) << "armed for the earliest";
  // Both clocks move on together: at 600 s the next end is armed.
  for (int i = 0; i < 10; ++i) {
    // The wall clock moves first, so a timer that fires during advance_clock already sees the new
    // time. Ten steps of a minute make 600 seconds, exactly the end of thread 1's snooze.
    g_now += 60;
    h.cx.advance_clock(std::chrono::seconds(60));
    h.cx.run_until_parked();
  }
  // The same expression as before but another thread: g_now is now 600 past the start, and thread
  // 2's snooze ends at 1,200 past it.
  EXPECT_EQ(due(), g_now + 600);
  // A suspend: the wall clock jumps past both ends while the timer's clock
  // stood still. Nothing wakes early before the jump…
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.snooze({3}, g_now + 900, window, cx); });
  // Thread 3's end, 900 seconds away, is later than thread 2's at 600, so the earliest stays as it
  // was.
  EXPECT_EQ(due(), g_now + 600);
  // Five hours are 18,000 seconds, well past both remaining ends. No timer has run yet, so nothing
  // has woken.
  g_now += 5 * 3'600;
  // …and the next check, at most a minute on the timer's clock, wakes
  // them all.
  h.cx.advance_clock(std::chrono::seconds(thread_view::k_snooze_check_seconds));
  h.cx.run_until_parked();
  EXPECT_EQ(due(), 0) << "nothing left to wake";
  // With nothing snoozed the task itself is dropped instead of going on checking.
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.snooze_wake.has_value(); }));
  // Settle and wake now clear the snooze; snoozing unsettles.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    // Settled first and snoozed after, so the result shows that snoozing takes the settled mark
    // away again.
    ai.settle({1}, window, cx);
    ai.snooze({1}, g_now + 60, window, cx);
  });
  EXPECT_EQ(with(1, [](Thread& t) { return std::pair(t.settled, t.snoozed_until); }), std::pair(false, g_now + 60));
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.settle({1}, window, cx); });
  EXPECT_EQ(with(1, [](Thread& t) { return std::pair(t.settled, t.snoozed_until); }), std::pair(true, std::int64_t{0}));
  // An end of 0 is how "Wake now" is expressed. It clears the settled mark as well, so the thread
  // is plainly back in the list.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.snooze({1}, 0, window, cx); });
  EXPECT_EQ(with(1, [](Thread& t) { return std::pair(t.settled, t.snoozed_until); }), std::pair(false, std::int64_t{0}));
}

// The title writer's replacement: what it was asked, and its answer.
struct TitleAsk {
  protocol::Provider provider;
  std::optional<std::string> model;
  engine::writer::Kind kind;
  std::string text;
};
// Both are globals because the replacement writer below captures nothing. The test empties the
// first when it starts and puts the second back when it ends.
std::vector<TitleAsk> g_title_asks;
base::Result<std::string> g_title_answer = std::string("Fix the login form");

// write_title works in two steps: it marks the thread as being written, and the answer arrives
// when waiting work runs. The checks before and after frame() look at the two sides, and the
// thread may change or vanish in between.
TEST_F(ThreadMenu, WritingATitleNamesTheThreadOrSaysWhyNotAndMarkingUnreadSkipsWhatItMust) {
  g_title_asks.clear();
  threads(4);
  h.cx.update([](fendrel::App& app) {
    // Replaces the real writer for this app, so no agent program is started. It records the
    // request and then returns whatever g_title_answer holds at that moment.
    app.set_global(threads::WriterOverride{[](protocol::Provider provider, std::optional<std::string> model,
                                              engine::writer::Kind kind, std::string text) {
      g_title_asks.push_back({provider, std::move(model), kind, std::move(text)});
      return g_title_answer;
    }});
  });
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    // Every thread gets a first request and an agent able to write titles, so that the differences
    // set below are what decides each case.
    for (Thread& t : ai.threads) {
      Message asked;
      asked.role = Role::User;
      asked.body = fendrel::SharedString("the login form breaks on submit");
      t.messages.mut().push_back(asked);
      t.provider = protocol::Provider::Claude;
    }
    ai.threads[1].options.model = "sonnet";
    // Thread 3 has a request but an agent that writes no titles.
    ai.threads[2].provider = protocol::Provider::Cursor;
  });
  const auto title = [&](std::uint64_t id) {
    return with(id, [](Thread& t) { return std::pair(std::string(t.title.view()), t.named); });
  };

  // Claude Code names the thread from its first request.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.write_title(2, window, cx); });
  // Set at once, before any answer, so that the panel can show the work in progress.
  EXPECT_TRUE(with(2, [](Thread& t) { return t.writing_title; }));
  frame();
  // The written title also sets `named`, just as a title typed by the user does.
  EXPECT_EQ(title(2), std::pair(std::string("Fix the login form"), true));
  EXPECT_FALSE(with(2, [](Thread& t) { return t.writing_title; }));
  ASSERT_EQ(g_title_asks.size(), 1u);
  EXPECT_EQ(g_title_asks[0].provider, protocol::Provider::Claude);
  // The thread's own chosen model is passed on to the writer.
  EXPECT_EQ(g_title_asks[0].model, std::optional<std::string>("sonnet"));
  EXPECT_EQ(g_title_asks[0].kind, engine::writer::Kind::Title);
  EXPECT_EQ(g_title_asks[0].text, "the login form breaks on submit");

  // Another agent writes no titles: nothing is asked.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.write_title(3, window, cx); });
  frame();
  // Still the one request from thread 2: the agent is checked before the writer is called.
  EXPECT_EQ(g_title_asks.size(), 1u);
  EXPECT_EQ(title(3), std::pair(std::string("thread 3"), false));

  // A failure keeps the title and says why in a notice.
  g_title_answer = base::failure("Claude Code could not write a title.");
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.write_title(4, window, cx); });
  frame();
  EXPECT_EQ(title(4), std::pair(std::string("thread 4"), false));
  // The mark is cleared on failure too, so the thread does not look busy with its title for good.
  EXPECT_FALSE(with(4, [](Thread& t) { return t.writing_title; }));
  // Collects the texts of the error notices the window's root is showing. Notices of another type
  // or without a message are skipped, so an undo notice would not disturb the comparison.
  const std::vector<std::string> notices =
      fendrel::testing::in_window(h.cx, *h.window, [](fendrel::Window& w, fendrel::App& app) {
        std::vector<std::string> shown;
        const auto& list = fendrel_component::root::WindowState::read(w, app).notifications();
        for (const fendrel_component::notification::NotificationGroup& group : list.read(app).visible_groups(app))
          for (const auto& entry : group.entries) {
            const fendrel_component::notification::Notification& n = entry.second.read(app);
            if (n.notification_type() == fendrel_component::notification::NotificationType::Error && n.message())
              shown.emplace_back(n.message()->view());
          }
        return shown;
      });
  EXPECT_EQ(notices, std::vector<std::string>{"Claude Code could not write a title."});

  // A thread deleted while its title is written is left alone.
  g_title_answer = std::string("Too late");
  // Writing starts and the thread goes within one update, so the answer is bound to come after the
  // deletion. `selected` is set back to 0 because removing the first thread shifts every position.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.write_title(1, window, cx);
    ai.threads.erase(ai.threads.begin() + static_cast<std::ptrdiff_t>(*ai.thread_index(1)));
    ai.selected = 0;
  });
  frame();
  EXPECT_EQ(listed().size(), 3u);
  // An answer applied by the old position instead of by id would land on one of these.
  for (std::uint64_t id : {2, 3, 4})
    EXPECT_NE(title(id).first, "Too late") << id;
  // Puts the shared answer back to its starting value for whatever runs later in the process.
  g_title_answer = std::string("Fix the login form");

  // Mark unread: a thread that finished its turn becomes unseen; the current
  // thread and a running one do not, nor one that never finished a turn.
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    // Gives all three threads a finished turn, then makes 3 busy and 4 current, so thread 2 alone
    // meets every condition.
    for (Thread& t : ai.threads)
      t.last_outcome = protocol::TurnStatus::Completed;
    ai.threads[*ai.thread_index(3)].busy = true;
    ai.selected = *ai.thread_index(4);
  });
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.mark_unread({2, 3, 4}, window, cx); });
  EXPECT_TRUE(with(2, [](Thread& t) { return t.unseen; }));
  EXPECT_FALSE(with(3, [](Thread& t) { return t.unseen; })) << "running";
  EXPECT_FALSE(with(4, [](Thread& t) { return t.unseen; })) << "current";
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    Thread& t = ai.threads[*ai.thread_index(3)];
    // Thread 3 is now neither running nor current, so the missing outcome is the one thing left to
    // stop it.
    t.busy = false;
    t.last_outcome.reset();
    ai.mark_unread({3}, window, cx);
  });
  EXPECT_FALSE(with(3, [](Thread& t) { return t.unseen; })) << "never finished a turn";
}

// The same fixture with the sidebar drawn, for tests that press, drag or read what is on screen.
// The constructor sets the flag in time, because SetUp runs after it and copies it into the
// harness.
struct ThreadMenuWindow : ThreadMenu {
  ThreadMenuWindow() { sidebar = true; }
};

TEST_F(ThreadMenuWindow, TheOpenMenuDrawsItsPagesAndItsRowsAct) {
  threads(2);
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    // Setting menu_thread is what opens the menu; notify makes the panel draw again with it.
    ai.menu_thread = 2;
    cx.notify();
  });
  frame();
  testing::A11yProbe probe(h.cx, *h.window);
  ASSERT_TRUE(probe.find("Pin to top")) << probe.texts();
  EXPECT_TRUE(probe.find("Delete…"));
  EXPECT_FALSE(probe.find("Mark unread")) << "thread 2 never finished a turn";
  ASSERT_TRUE(probe.press("Rename"));
  frame();
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.thread_menu_page; }),
            static_cast<std::uint8_t>(ThreadMenuPage::Rename));
  // The rename field starts with the present title, ready to be edited.
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App& app) { return ai.rename_input.read(app).text().to_string(); }),
            "thread 2");
  // The pages have no way back: Escape in the rename field closes the menu,
  // which opens again on its main page.
  fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(h.cx, *h.window), "escape");
  frame();
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.menu_thread; }), std::nullopt);
  // Closing also returns to the main page, so the next menu does not open on the page left behind.
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.thread_menu_page; }),
            static_cast<std::uint8_t>(ThreadMenuPage::Main));
  EXPECT_EQ(with(2, [](Thread& t) { return std::string(t.title.view()); }), "thread 2") << "nothing was renamed";
  // Each page draws.
  for (ThreadMenuPage page : {ThreadMenuPage::Group, ThreadMenuPage::Snooze, ThreadMenuPage::Delete}) {
    // Opens each page directly through the two fields. Delete comes last, so its page is still
    // open for the press that follows.
    h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
      ai.menu_thread = 2;
      ai.thread_menu_page = static_cast<std::uint8_t>(page);
      cx.notify();
    });
    frame();
  }
  testing::A11yProbe confirm(h.cx, *h.window);
  // Here the label is just "Delete", the confirm button for one idle thread; the row on the main
  // page is "Delete…".
  ASSERT_TRUE(confirm.press("Delete")) << confirm.texts();
  frame();
  EXPECT_EQ(listed(), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.menu_thread; }), std::nullopt);
}

// The Shift anchor outlives every operation that empties the selection: a
// menu operation, a drop and a confirmed delete; only a plain click clears
// it.
TEST_F(ThreadMenuWindow, OnlyAPlainClickClearsTheShiftAnchor) {
  // Passes the modifiers straight to click_thread and draws, so each click meets the panel as the
  // one before left it.
  const auto click = [&](std::uint64_t id, fendrel::Modifiers modifiers) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.click_thread(id, modifiers, window, cx); });
    frame();
  };
  const auto marked = [&] { return h.read([](const Ai& ai, const fendrel::App&) { return ai.marked; }); };
  // Opens the menu on thread 5, which none of the cases select, and presses one entry. The
  // operation therefore acts on 5 alone but still empties the selection.
  const auto press_in_menu = [&](ThreadMenuPage page, const char* label) {
    h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
      ai.menu_thread = 5;
      ai.thread_menu_page = static_cast<std::uint8_t>(page);
      cx.notify();
    });
    frame();
    testing::A11yProbe probe(h.cx, *h.window);
    ASSERT_TRUE(probe.press(label)) << probe.texts();
    frame();
  };
  struct Case {
    const char* operation;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"a menu operation", [&] { press_in_menu(ThreadMenuPage::Main, "Pin to top"); }},
      {"a drop",
       [&] { h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.drop_threads({5}, "ungrouped", false, 0, cx); }); }},
      {"a confirmed delete", [&] { press_in_menu(ThreadMenuPage::Delete, "Delete"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // Built anew for each case, since the delete case removes thread 5 and the menu case pins it.
    threads(5);
    frame();
    // A plain click makes thread 1 current and clears the anchor; the Control click then marks 2
    // and leaves the anchor there.
    click(1, {});
    click(2, {.control = true});
    ASSERT_EQ(marked(), (std::vector<std::uint64_t>{2}));
    c.run();
    EXPECT_TRUE(marked().empty()) << "the selection is emptied";
    click(4, {.shift = true});
    // Tells the two apart: from the anchor at 2 the range is 2 to 4, while a lost anchor would
    // start at the current thread 1 and include it.
    EXPECT_EQ(marked(), (std::vector<std::uint64_t>{2, 3, 4})) << "Shift still selects from the anchor";
  }
  click(3, {});
  click(4, {.shift = true});
  // The old anchor at 2 would have given 2, 3, 4. Starting at 3 shows that the plain click dropped
  // it.
  EXPECT_EQ(marked(), (std::vector<std::uint64_t>{3, 4})) << "after a plain click, from the current thread";
}

// Group rows are identified by their position, not by the group's name, as a user may give a group
// any name. The order of groups() must then match the order of the rows, which the loop checks.
TEST_F(ThreadMenuWindow, TheMoveToGroupPageNamesEachGroupsRowByItsPlace) {
  threads(3);
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[*ai.thread_index(2)].group = fendrel::SharedString::from_static("Ops");
    ai.threads[*ai.thread_index(3)].group = fendrel::SharedString::from_static("Night shift");
    ai.menu_thread = 2;
    ai.thread_menu_page = static_cast<std::uint8_t>(ThreadMenuPage::Group);
    cx.notify();
  });
  frame();
  testing::A11yProbe probe(h.cx, *h.window);
  const std::vector<fendrel::SharedString> groups =
      h.read([](const Ai& ai, const fendrel::App&) { return ai.groups(); });
  ASSERT_EQ(groups.size(), 2u);
  // Thread 2 has a group, so the row for leaving it is expected; finding it proves that the page
  // was drawn before its group rows are looked up.
  ASSERT_TRUE(probe.node_of(fendrel::ElementId::name(fendrel::SharedString::from_static("ai-thread-ungroup"))))
      << "the page is drawn";
  // Row k carries ("ai-thread-group", k) and the k-th group's name.
  for (std::uint64_t row = 0; row < groups.size(); ++row) {
    const auto node =
        probe.node_of(fendrel::ElementId::named_integer(fendrel::SharedString::from_static("ai-thread-group"), row));
    ASSERT_TRUE(node) << "row " << row;
    // The name a user reads is in the label, where it belongs, and not in the id.
    EXPECT_EQ(node->second.label, std::optional<std::string>(std::string(groups[row].view()))) << "row " << row;
  }
  // No element's own id may be a plain name that begins with the prefix, which is how a row built
  // from the group's text would show up.
  for (const std::vector<fendrel::ElementId>& path : fendrel::testing::drawn_element_paths(h.cx, *h.window))
    EXPECT_FALSE(path.back().kind() == fendrel::ElementIdKind::Name && path.back().text().starts_with("ai-thread-group"))
        << path.back().text();
}

// The window's pointer: presses, moves with the button held and releases,
// a frame drawn after each, as a user's drag arrives.
struct Pointer {
  ThreadMenu& t;
  void send(fendrel::PlatformInput input) {
    fendrel::testing::test_window(t.h.cx, *t.h.window).simulate_input(std::move(input));
    t.frame();
  }
  // Presses and moves but does not let go, so a test can look at what is being dragged before it
  // calls release.
  void drag(std::pair<float, float> from, std::pair<float, float> to) {
    send(fendrel::MouseDownEvent{{fendrel::px(from.first), fendrel::px(from.second)}, fendrel::MouseButton::Left, 1, {}, false});
    // A short first move of 4 by 12 pixels, still with the button held, so the drag begins near
    // the row it started on before the pointer jumps to the target.
    send(fendrel::MouseMoveEvent{{fendrel::px(from.first + 4), fendrel::px(from.second + 12)}, fendrel::MouseButton::Left, {}});
    send(fendrel::MouseMoveEvent{{fendrel::px(to.first), fendrel::px(to.second)}, fendrel::MouseButton::Left, {}});
  }
  void release(std::pair<float, float> at) {
    send(fendrel::MouseUpEvent{{fendrel::px(at.first), fendrel::px(at.second)}, fendrel::MouseButton::Left, 1, {}});
  }
};

// The centre of the node whose label begins with `label`, in window pixels.
std::optional<std::pair<float, float>> centre(testing::A11yProbe& probe, std::string_view label) {
  // Takes the first match and skips nodes without a label or bounds. Callers pass "thread 1," with
  // the comma, so the prefix cannot match a longer number such as thread 10.
  for (const auto& [id, node] : probe.nodes())
    if (node.label && node.label->starts_with(label) && node.bounds)
      return std::pair{static_cast<float>((node.bounds->x0 + node.bounds->x1) / 2),
                       static_cast<float>((node.bounds->y0 + node.bounds->y1) / 2)};
  return std::nullopt;
}

TEST_F(ThreadMenuWindow, TheNoticesUndoButtonRestoresWhatTheMenuArchived) {
  threads(3);
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.menu_thread = 2;
    cx.notify();
  });
  frame();
  testing::A11yProbe probe(h.cx, *h.window);
  ASSERT_TRUE(probe.press("Archive")) << probe.texts();
  frame();
  EXPECT_EQ(listed(), (std::vector<std::uint64_t>{1, 3}));
  // A second archive takes the same notice: one Undo, for the latest.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.archive_thread({3}, window, cx); });
  frame();
  // Counts exact matches by adding each comparison as 0 or 1, so two notices with an Undo each
  // would show as 2.
  const auto undo_buttons = [&] {
    std::size_t n = 0;
    for (const auto& [id, node] : probe.nodes())
      n += node.label == std::optional<std::string>("Undo");
    return n;
  };
  EXPECT_EQ(undo_buttons(), 1u) << probe.texts();
  EXPECT_EQ(undo()->message, "Archived “thread 3”");
  // The notice has slid in before the user reaches it.
  h.cx.advance_clock(std::chrono::seconds(1));
  frame();
  ASSERT_TRUE(probe.press("Undo"));
  frame();
  // Thread 3 is back and 2 stays archived: the newer record took the place of the older one.
  EXPECT_EQ(listed(), (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(current(), 3u) << "the restored thread is current";
  // Gives the notice a second to leave before the buttons are counted again.
  h.cx.advance_clock(std::chrono::seconds(1));
  frame();
  EXPECT_EQ(undo_buttons(), 0u) << "the notice goes with its Undo";
}

TEST_F(ThreadMenuWindow, TheGroupMenuAndTheArrangeMenuActThroughTheirRows) {
  threads(4);
  // Four threads cover each case for "Archive all": 2 may go, 3 is pinned, 4 is running, and 1 is
  // not in the group. Setting renaming_group opens the menu of "Ops".
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    for (std::uint64_t id : {2, 3, 4})
      ai.threads[*ai.thread_index(id)].group = fendrel::SharedString::from_static("Ops");
    ai.threads[*ai.thread_index(3)].pinned = true;
    ai.threads[*ai.thread_index(4)].busy = true;
    ai.thread_view.group = thread_view::GroupBy::Custom;
    ai.renaming_group = fendrel::SharedString::from_static("Ops");
    cx.notify();
  });
  frame();
  testing::A11yProbe probe(h.cx, *h.window);
  // Archive all leaves the pinned and the running thread.
  ASSERT_TRUE(probe.press("Archive all")) << probe.texts();
  frame();
  // Only thread 2 went. The pinned thread comes first although it belongs to Ops, then 4 in its
  // group, then 1 without one.
  EXPECT_EQ(listed(), (std::vector<std::uint64_t>{3, 4, 1})) << "pinned, Ops, no group";
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.renaming_group.has_value(); }))
      << "the menu closed";

  // Rename group, typed and saved: the group's threads carry the new name.
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.renaming_group = fendrel::SharedString::from_static("Ops");
    cx.notify();
  });
  frame();
  ASSERT_TRUE(probe.press("Rename group")) << probe.texts();
  frame();
  // The name field opens with the present name, as the rename field of a thread does.
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App& app) { return ai.group_input.read(app).text().to_string(); }),
            "Ops");
  // Sets the text in the field itself and leaves saving to the drawn button, so the button's own
  // path is what gets checked. The spaces must be tidied on the way.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.group_input.update(cx.app(), [&](Ai::TextInput& input, fendrel::Context<Ai::TextInput>& icx) {
      input.set_value(std::string("  Night   shift "), window, icx);
    });
    cx.notify();
  });
  frame();
  ASSERT_TRUE(probe.press("Save")) << probe.texts();
  frame();
  EXPECT_EQ(with(3, [](Thread& t) { return std::string(t.group->view()); }), "Night shift");
  EXPECT_EQ(with(2, [](Thread& t) { return std::string(t.group->view()); }), "Night shift") << "archived ones too";

  // The Arrange menu: Inbox also sorts by activity; Reset shows while the
  // arrangement is not the default, and goes with it.
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.thread_view.reset();
    ai.filter_open = true;
    cx.notify();
  });
  frame();
  EXPECT_FALSE(probe.find("Reset")) << probe.texts();
  ASSERT_TRUE(probe.press("Inbox"));
  frame();
  // One press changes two settings: the grouping, and with it the sort order.
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return std::pair(ai.thread_view.group, ai.thread_view.sort); }),
            std::pair(thread_view::GroupBy::Inbox, thread_view::SortBy::Activity));
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.filter_open; })) << "the menu stays open";
  // The count in the label is thread 2, archived at the start of this test.
  ASSERT_TRUE(probe.press("Archived (1)")) << probe.texts();
  frame();
  ASSERT_TRUE(probe.press("Reset")) << probe.texts();
  frame();
  // Compares the whole arrangement with a default one, so a setting that Reset missed would show.
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.thread_view; }), thread_view::ThreadView{});
  EXPECT_FALSE(probe.find("Reset"));

  // A chosen section order alone is no arrangement, so Reset is not offered;
  // a folded section alone is one, and Reset is offered (it keeps the folds).
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.thread_view.order = {{"custom", {"group:Ops"}}};
    cx.notify();
  });
  frame();
  EXPECT_FALSE(probe.find("Reset")) << "an order alone";
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    // The order is cleared again, so the folded section is the one thing that differs from the
    // default.
    ai.thread_view.order.clear();
    ai.thread_view.collapsed = {"pinned"};
    cx.notify();
  });
  frame();
  EXPECT_TRUE(probe.find("Reset")) << "a folded section alone: " << probe.texts();
}

// Sends real pointer events through the window, so it covers finding the target under the pointer
// as well as the drop rules checked elsewhere by key.
TEST_F(ThreadMenuWindow, DraggedRowsAndHeadersDropWhereTheyAreLetGo) {
  threads(4);
  // Threads 3 and 4 form the group; 1 and 2 have none and are both selected, so dragging either
  // one should carry both.
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    for (std::uint64_t id : {3, 4})
      ai.threads[*ai.thread_index(id)].group = fendrel::SharedString::from_static("Ops");
    ai.thread_view.group = thread_view::GroupBy::Custom;
    ai.marked = {1, 2};
    cx.notify();
  });
  frame();
  testing::A11yProbe probe(h.cx, *h.window);
  Pointer pointer{*this};
  // An empty string stands for no group.
  const auto group_of = [&](std::uint64_t id) {
    return with(id, [](Thread& t) { return t.group ? std::string(t.group->view()) : std::string(); });
  };

  // Two selected rows dragged by one of them onto the group's header.
  const std::optional<std::pair<float, float>> row = centre(probe, "thread 1,");
  const std::optional<std::pair<float, float>> ops = centre(probe, "Ops");
  ASSERT_TRUE(row && ops) << probe.texts();
  pointer.drag(*row, *ops);
  // Read while the button is still down, as the drag ends with the release. The ids and label are
  // copied out, since the drag belongs to the app.
  const std::optional<std::pair<std::vector<std::uint64_t>, std::string>> carried = h.cx.update([](fendrel::App& app) {
    const fendrel::AnyDrag* drag = app.active_drag();
    // Null when the drag carries something other than threads, such as a section header.
    const ThreadDrag* threads = drag ? drag->value.get<ThreadDrag>() : nullptr;
    return threads ? std::optional(std::pair(threads->ids, std::string(threads->label.view()))) : std::nullopt;
  });
  ASSERT_TRUE(carried) << "the press and move started no thread drag";
  EXPECT_EQ(carried->first, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(carried->second, "2 threads");
  pointer.release(*ops);
  EXPECT_EQ(group_of(1), "Ops");
  EXPECT_EQ(group_of(2), "Ops");
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.marked.empty(); })) << "a drop clears the selection";

  // An unselected row onto a row of the threads without a group leaves
  // its group; the chip names the one thread.
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    // Takes thread 1 out of the group again, so that there is a row without a group to drop on.
    ai.threads[*ai.thread_index(1)].group.reset();
    cx.notify();
  });
  frame();
  // Measured again after the frame, because the earlier drop moved the rows.
  const std::optional<std::pair<float, float>> three = centre(probe, "thread 3,");
  const std::optional<std::pair<float, float>> one = centre(probe, "thread 1,");
  ASSERT_TRUE(three && one) << probe.texts();
  pointer.drag(*three, *one);
  EXPECT_EQ(h.cx.update([](fendrel::App& app) {
              const fendrel::AnyDrag* drag = app.active_drag();
              const ThreadDrag* threads = drag ? drag->value.get<ThreadDrag>() : nullptr;
              return threads ? std::string(threads->label.view()) : std::string();
            }),
            "thread 3");
  pointer.release(*one);
  EXPECT_EQ(group_of(3), "");

  // A header dragged onto another reorders the sections of this grouping.
  const auto keys = [&] {
    // Headers alone, top to bottom, as the order to compare before and after the drag.
    return h.read([](const Ai& ai, const fendrel::App&) {
      std::vector<std::string> out;
      for (const ThreadRow& r : ai.thread_rows())
        if (const auto* header = std::get_if<ThreadRow::Section>(&r.row))
          out.push_back(header->key);
      return out;
    });
  };
  const std::vector<std::string> before = keys();
  ASSERT_EQ(before.size(), 2u);
  // The key "ungrouped" is drawn as "No group", so the label is chosen from the key. This way the
  // check holds whichever section happens to be on top.
  const std::optional<std::pair<float, float>> first = centre(probe, before[0] == "ungrouped" ? "No group" : "Ops");
  const std::optional<std::pair<float, float>> second = centre(probe, before[1] == "ungrouped" ? "No group" : "Ops");
  ASSERT_TRUE(first && second) << probe.texts();
  // The lower header is dragged up onto the upper one and lands before it, which swaps the two.
  pointer.drag(*second, *first);
  pointer.release(*first);
  EXPECT_EQ(keys(), (std::vector<std::string>{before[1], before[0]}));
  // The release ended the drag and left nothing attached to the pointer.
  EXPECT_FALSE(h.cx.update([](fendrel::App& app) { return app.has_active_drag(); }));
}

}  // namespace
}  // namespace desktop::ai
