// The real program under a private X server, its window managed by openbox
// as on a desktop, left alone on each page: once what the last action
// started has settled, five seconds without input present no frame, but
// for the caret's blink (at its rate) and, on the setup screen's welcome,
// the metal ring that flows while it shows. The pages: the agent page after
// a click on another thread's row, the Files page without and then with a
// document, the terminals, source control, the settings page, and the
// setup screen's welcome and agents steps. The program's own frame trace
// (FENDREL_FRAME_TRACE=1) counts the frames it presents and names who asked
// for each, which a failure shows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../ai/sidebar_window.h"
#include "desktop/ai/storage/database.h"
#include "desktop_testing/desktop_run.h"
#include "desktop_testing/frame_trace.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "support/git_repo.h"

namespace desktop {
namespace {

using namespace std::chrono_literals;
using testing::DesktopRun;
using testing::DesktopRunOptions;

using testing::TracedFrame;

// The title bar's height, over the sidebar's header and rows.
constexpr int k_quiet_title_bar = 44;

// The metal ring's frames.
bool quiet_ring(const TracedFrame& frame) { return testing::traced_asked_only_by(frame, {"components/join.cpp"}); }

// What a page may draw while nobody touches it.
struct QuietAllowance {
  // The metal ring's frames flow freely while it shows.
  bool ring = false;
};

// The frames of one quiet stretch, sorted.
struct QuietCount {
  std::vector<TracedFrame> blink;
  std::vector<TracedFrame> ring;
  std::vector<TracedFrame> other;
  bool settled = true;
};

// The first lines of `frames`, for a failure's message.
std::string quiet_listing(const std::vector<TracedFrame>& frames) {
  std::string out;
  for (std::size_t i = 0; i < frames.size() && i < 6; ++i)
    out += "\n  " + frames[i].line;
  if (frames.size() > 6)
    out += "\n  … and " + std::to_string(frames.size() - 6) + " more";
  return out;
}

// What the last action set off: a frame asked for by `site` among those
// after the first `mark` (traced_at_rest). None when the test has already
// seen the action's frame on the screen.
struct QuietAfter {
  std::string_view site;
  std::size_t mark = 0;
};

// Waits until the frame the last action set off is out and the windows
// rest (a busy machine draws it well after the action, say after the state
// file has shown a new mode), then until the page has drawn nothing beyond
// what it may for a second and a half (what the action started has
// settled, a tooltip's delay and all), then counts the frames of five
// seconds left alone.
QuietCount quiet_count(const DesktopRun& run, const QuietAllowance& allowance, const QuietAfter& after = {}) {
  const auto allowed = [&](const TracedFrame& frame) {
    return testing::traced_blink(frame) || (allowance.ring && quiet_ring(frame));
  };
  QuietCount count;
  if (!after.site.empty() &&
      !testing::wait_for([&] { return testing::traced_at_rest(run, after.site, after.mark); }, 30s)) {
    count.settled = false;
    return count;
  }
  std::size_t seen = 0;
  auto since = std::chrono::steady_clock::now();
  count.settled = testing::wait_for(
      [&] {
        const std::vector<TracedFrame> frames = testing::traced_frames(run);
        for (; seen < frames.size(); ++seen)
          if (!allowed(frames[seen]))
            since = std::chrono::steady_clock::now();
        return std::chrono::steady_clock::now() - since >= 1500ms;
      },
      30s, 100ms);
  const std::size_t start = testing::traced_frames(run).size();
  std::this_thread::sleep_for(5s);
  const std::vector<TracedFrame> frames = testing::traced_frames(run);
  for (std::size_t i = start; i < frames.size(); ++i) {
    const TracedFrame& frame = frames[i];
    if (testing::traced_blink(frame))
      count.blink.push_back(frame);
    else if (allowance.ring && quiet_ring(frame))
      count.ring.push_back(frame);
    else
      count.other.push_back(frame);
  }
  return count;
}

// The verdict on one page's quiet stretch; the counts go to the test's
// output as its figures.
void expect_quiet(std::string_view page, const QuietCount& count) {
  std::printf("quiet %.*s: %zu frames beyond the allowed, %zu of the caret's blink, %zu of the metal ring in 5 s\n",
              static_cast<int>(page.size()), page.data(), count.other.size(), count.blink.size(), count.ring.size());
  EXPECT_TRUE(count.settled) << page
                             << ": within 30 s, the last action's frame was not out with the windows at rest, or the"
                                " page never drew only what it may for 1.5 s";
  EXPECT_TRUE(count.other.empty()) << page << ": " << count.other.size()
                                   << " frames without a change in 5 s of no input:" << quiet_listing(count.other);
  // 500 ms a phase: ten changes in five seconds, and one cut at the edge.
  EXPECT_LE(count.blink.size(), 11u) << page << ": the caret blinks faster than its rate:" << quiet_listing(count.blink);
}

// The window's pixels now, to see that an action has shown something.
std::vector<int> quiet_shot(testing::ProgramWindow& window) {
  return window.region(0, 0, window.facts.width, window.facts.height);
}

struct QuietRun {
  testing::TempState state;
  engine::test::GitRepo repo{{.first_commit = true}};
  std::filesystem::path project = repo.path();
  std::filesystem::path conversations = state.data() / "conversations.sqlite3";
  testing::ProgramWindow window;

  // Two threads of the project, the first of them current.
  void write_threads() {
    namespace storage = ai::storage;
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    storage::Snapshot snapshot;
    for (std::int64_t i = 0; i < 2; ++i) {
      storage::SavedThread thread;
      thread.id = static_cast<std::uint64_t>(i + 1);
      thread.title = i == 0 ? "Fix the flaky watcher test" : "Review the storage layer";
      thread.named = true;
      thread.created = thread.activity = now - 60 - i * 3600;
      thread.provider = engine::protocol::Provider::Claude;
      snapshot.threads.push_back(std::move(thread));
    }
    snapshot.active = 1;
    snapshot.next_id = 3;
    snapshot.imports_settled = true;
    base::Result<std::int64_t> saved = storage::database::save(conversations, project.native(), 0, snapshot, std::nullopt);
    ASSERT_TRUE(saved.has_value()) << saved.error().message;
  }
  bool start(bool setup_done) {
    engine::test::GitRepo::write_file(project / "notes.txt", "alpha\nneedle here\nomega\n");
    testing::write_bytes(state.data() / "projects.json",
                         "{\"tabs\": [{\"path\": \"" + project.string() +
                             "\", \"mode\": \"Ai\", \"sidebar_open\": true}], \"active\": 0, \"recent\": []}");
    testing::write_bytes(state.data() / "settings.json",
                         setup_done ? R"({"theme": "tavrolith", "dark": false, "onboarding": {"step": "done", "outcome": "completed"}})"
                                    : R"({"theme": "tavrolith", "dark": false, "onboarding": {"version": 1, "step": "welcome"}})");
    DesktopRunOptions options;
    options.window_manager = true;
    options.environment = {{"TZ", "UTC0"}, {"TAVROLITH_CLAUDE", TAVROLITH_FAKE_CLAUDE}, {testing::k_frame_trace, "1"}};
    if (!setup_done) {
      // The setup's agents step checks the agents it finds on the PATH:
      // here it finds none, and settles at once.
      std::filesystem::create_directories(state.root() / "no-agents");
      options.environment["PATH"] = (state.root() / "no-agents").string();
    }
    auto started = DesktopRun::start(TAVROLITH_PROGRAM, std::move(options));
    if (!started) {
      ADD_FAILURE() << started.error().message;
      return false;
    }
    window.run.emplace(std::move(*started));
    base::Result<unsigned long> found = window.run->find_window();
    if (!found) {
      ADD_FAILURE() << found.error().message << "\n" << window.run->terminate().err;
      return false;
    }
    window.window = *found;
    window.x = window.run->client().value();
    std::optional<testing::WindowFacts> facts =
        testing::wait_for_facts(*window.run, window.window, [](const testing::WindowFacts& now) { return now.width > 0; });
    if (!facts) {
      ADD_FAILURE() << "the window never showed\n" << window.run->terminate().err;
      return false;
    }
    window.facts = *facts;
    window.x->focus(window.window);
    // The first frame is on the screen before anything is clicked.
    if (!testing::wait_for([&] { return !testing::traced_frames(*window.run).empty(); })) {
      ADD_FAILURE() << "no frame was traced\n" << window.run->terminate().err;
      return false;
    }
    return true;
  }
  std::string err() { return window.run ? window.run->err_so_far() : std::string(); }
  bool mode_is(projects::Mode mode) {
    return testing::wait_for([&] { return testing::first_tab_mode(state.data()) == mode; });
  }
  // Runs `act`; whether the window then shows something else.
  bool changes(const std::function<void()>& act) {
    const std::vector<int> before = quiet_shot(window);
    act();
    return testing::wait_for([&] { return quiet_shot(window) != before; }, 30s, 100ms);
  }
  // Whether the sidebar lists the saved threads, read while the window
  // rests: a click then lands on the rows its last frame drew.
  bool threads_listed() {
    return testing::wait_for([&] {
      const std::optional<testing::SidebarShot> shot =
          testing::traced_still(*window.run, [&]() -> std::optional<testing::SidebarShot> {
            base::Result<fendrel::testing::ScreenImage> image =
                window.x->capture(window.facts.x, window.facts.y, window.facts.width, window.facts.height);
            if (!image)
              return std::nullopt;
            return testing::SidebarShot{std::move(*image), k_quiet_title_bar};
          });
      return shot && shot->titled(0) && shot->titled(1);
    });
  }
};

TEST(QuietWindow, NoFrameWithoutAChangeOnEveryPage) {
  QuietRun q;
  q.write_threads();
  ASSERT_TRUE(q.start(true));
  fendrel::testing::XClient& x = *q.window.x;
  const DesktopRun& run = *q.window.run;

  // The agent page after a click on the other thread's row (below the
  // title bar, the sidebar's header and the first row); the pointer stays
  // on the row, as a hand on the mouse leaves it.
  ASSERT_TRUE(q.threads_listed()) << "the saved threads are listed" << q.err();
  const int row_y = k_quiet_title_bar + testing::SidebarShot::k_list + testing::SidebarShot::k_row + 20;
  ASSERT_TRUE(q.changes([&] { q.window.click({90, row_y}); })) << "the other thread shows" << q.err();
  expect_quiet("agent page after a thread switch", quiet_count(run, {}));

  // Files by the mode rail's button, the pointer left on it; without a
  // document, then with one opened by the find-file key and edited, which
  // the save key proves.
  constexpr std::string_view k_mode_switch = "Desktop::set_mode";
  std::size_t mark = testing::traced_count(run);
  q.window.click({q.window.facts.width - 32, 140});
  ASSERT_TRUE(q.mode_is(projects::Mode::Files)) << q.err();
  expect_quiet("Files without a document", quiet_count(run, {}, {k_mode_switch, mark}));
  // The find-file key and a name, each key once the palette has drawn the
  // search of the one before; Enter once it has drawn the whole name's, and
  // the keys once the file has opened.
  testing::chord(x, {"Control_L"}, "p");
  ASSERT_TRUE(testing::traced_type_answered(
      run, "notes", [&](std::string_view key) { testing::type_text(x, key); },
      [&](std::size_t mark) { return testing::traced_work_answered(run, "Files::search(", mark); }))
      << "the palette lists notes.txt" << q.err();
  mark = testing::traced_count(run);
  testing::chord(x, {}, "Return");
  ASSERT_TRUE(testing::wait_for([&] { return testing::traced_at_rest(run, "Files::finish_open", mark); }, 60s))
      << "notes.txt opens" << q.err();
  mark = testing::traced_count(run);
  testing::type_text(x, "Z");
  testing::chord(x, {"Control_L"}, "s");
  ASSERT_TRUE(testing::wait_for([&] { return testing::file_bytes(q.project / "notes.txt").starts_with("Z"); }))
      << "the document opens and takes the keys" << q.err();
  expect_quiet("Files with a document open", quiet_count(run, {}, {"Files::finish_save", mark}));

  mark = testing::traced_count(run);
  testing::chord(x, {"Control_L"}, "3");
  ASSERT_TRUE(q.mode_is(projects::Mode::Terminal)) << q.err();
  expect_quiet("Terminals", quiet_count(run, {}, {k_mode_switch, mark}));

  // Source control is made when first shown; its readings (the status, the
  // author, the change's diff, the branch's GitHub reading) answer one by
  // one, a busy machine seconds apart: the stretch starts once the frame of
  // the last of them is out.
  mark = testing::traced_count(run);
  testing::chord(x, {"Control_L"}, "4");
  ASSERT_TRUE(q.mode_is(projects::Mode::Git)) << q.err();
  expect_quiet("source control", quiet_count(run, {}, {"Git::finish_first_reading", mark}));

  ASSERT_TRUE(q.changes([&] { testing::chord(x, {"Control_L"}, "comma"); })) << "the settings page shows";
  expect_quiet("settings", quiet_count(run, {}));
  // A page that drew more than it may: the whole trace, to see what came
  // before the frames listed above.
  if (::testing::Test::HasFailure())
    ADD_FAILURE() << "the program's output:\n" << q.err();

  q.window.x->request_close(q.window.window);
  EXPECT_EQ(q.window.run->wait(60s).status, 0);
}

TEST(QuietWindow, TheSetupScreenDrawsOnlyItsMetalRingAndNothingOnceTheRingIsGone) {
  QuietRun q;
  ASSERT_TRUE(q.start(false));
  const DesktopRun& run = *q.window.run;
  // The welcome step: the ring behind "Get started" flows while it shows.
  ASSERT_TRUE(testing::wait_for([&] {
    const std::vector<TracedFrame> frames = testing::traced_frames(run);
    return std::any_of(frames.begin(), frames.end(),
                       [](const TracedFrame& frame) { return quiet_ring(frame); });
  })) << "the ring asks for its frames" << q.err();
  const QuietCount welcome = quiet_count(run, {.ring = true});
  expect_quiet("setup screen, welcome", welcome);
  EXPECT_FALSE(welcome.ring.empty()) << "the ring keeps flowing";
  EXPECT_TRUE(std::all_of(welcome.ring.begin(), welcome.ring.end(), [](const TracedFrame& frame) { return frame.continues; }))
      << "each of its frames asks for the next:" << quiet_listing(welcome.ring);

  // Enter goes on to the agents step, which has no ring.
  ASSERT_TRUE(q.changes([&] { testing::chord(*q.window.x, {}, "Return"); })) << "the agents step shows";
  expect_quiet("setup screen, agents", quiet_count(run, {}));

  q.window.x->request_close(q.window.window);
  EXPECT_EQ(q.window.run->wait(60s).status, 0);
}

}  // namespace
}  // namespace desktop
