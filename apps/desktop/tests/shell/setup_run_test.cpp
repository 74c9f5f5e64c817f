// The real program and the real engine under a private X server: a sign-in
// whose agent lies in a folder named with spaces and a "$", typed quoted
// into a real shell and started by an Enter. With an
// empty data folder and no agent on the PATH: the welcome on its plain
// ground, Enter to the agents step and on, a restart that resumes there,
// Back to the welcome and "Skip setup" to the workbench, which a further
// start keeps; and a forced look step whose calm video is written into the
// throw-away folder, declined by this build and never touches the user's
// data folder.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/shell/onboarding/setup.h"
#include "desktop_testing/desktop_run.h"
#include "gallery/window_gallery.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/test_fonts.h"

namespace desktop {
namespace {

using desktop::testing::DesktopRun;
using desktop::testing::DesktopRunOptions;

// Where the setup view puts the element labelled `label` at `step`: the
// same screen laid out headless over the same fonts.
std::optional<std::pair<int, int>> setup_run_place(std::string_view step, std::string_view label, bool busy = false) {
  std::vector<std::string_view> arguments{"--step", step};
  if (busy)
    arguments.push_back("--busy");
  return desktop::testing::gallery_view_place("setup", arguments, 1360, 860, label);
}

struct SetupRun : desktop::testing::ProgramWindow {
  bool start(const std::filesystem::path& no_agents, std::map<std::string, std::string> extra = {}) {
    DesktopRunOptions options;
    options.environment = std::move(extra);
    options.environment["PATH"] = no_agents.string();
    const base::Result<void> started = ProgramWindow::start(TAVROLITH_PROGRAM, std::move(options), 1360, 860);
    if (!started)
      ADD_FAILURE() << started.error().message;
    return started.has_value();
  }
  // The step's header with its progress marks.
  std::vector<int> header() { return region(330, 140, 360, 40); }
  // Whether (x, y) shows the plain ground, #060606 or #F6F6F6.
  bool plain_at(int px, int py) {
    const std::vector<int> got = region(px, py, 1, 1);
    if (got.size() != 3)
      return false;
    auto near = [&](int value) {
      return std::abs(got[0] - value) <= 3 && std::abs(got[1] - value) <= 3 && std::abs(got[2] - value) <= 3;
    };
    return near(6) || near(246);
  }
  // Points at `at`, waits until the control there shows its hover (so the
  // window has taken the pointer), and clicks.
  void click(std::pair<int, int> at) {
    const std::vector<int> before = region(at.first - 20, at.second - 6, 40, 12);
    x->move_pointer(facts.x + at.first, facts.y + at.second);
    static_cast<void>(desktop::testing::wait_for(
        [&] { return region(at.first - 20, at.second - 6, 40, 12) != before; }, std::chrono::seconds(5)));
    x->button(1, true);
    x->button(1, false);
  }
};

// The program's children now, from /proc.
std::vector<pid_t> setup_run_children(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::istringstream listed(desktop::testing::read_bytes(task.path() / "children"));
    for (pid_t child = 0; listed >> child;)
      children.push_back(child);
  }
  return children;
}

std::optional<settings::SetupStep> recorded_step(const std::filesystem::path& data) {
  const settings::Settings now = desktop::testing::read_settings(data);
  if (!now.onboarding)
    return std::nullopt;
  return now.onboarding->step;
}

TEST(SetupRun, AFirstRunMovesResumesAfterARestartAndSkipsForGood) {
  fendrel::testing::use_test_fonts();
  desktop::testing::TempState state;
  const std::filesystem::path no_agents = state.root() / "bin";
  std::filesystem::create_directories(no_agents);
  const std::optional<std::pair<int, int>> skip_agents = setup_run_place("agents", "Skip for now");
  const std::optional<std::pair<int, int>> back = setup_run_place("look", "Back");
  const std::optional<std::pair<int, int>> skip_setup = setup_run_place("welcome", "Skip setup");
  ASSERT_TRUE(skip_agents && back && skip_setup) << "the buttons have places";

  {
    SetupRun first;
    ASSERT_TRUE(first.start(no_agents));
    ASSERT_TRUE(desktop::testing::wait_for([&] { return first.plain_at(600, 8); })) << "the plain ground";
    const std::vector<int> welcome_header = first.header();
    desktop::testing::chord(*first.x, {}, "Return");
    EXPECT_TRUE(desktop::testing::wait_for([&] { return recorded_step(state.data()) == settings::SetupStep::Agents; }));
    EXPECT_TRUE(desktop::testing::wait_for([&] { return first.header() != welcome_header; })) << "the marks show";
    first.click(*skip_agents);
    EXPECT_TRUE(desktop::testing::wait_for([&] { return recorded_step(state.data()) == settings::SetupStep::Look; }));
    EXPECT_EQ(first.stop(), 0);
  }
  {
    SetupRun second;
    ASSERT_TRUE(second.start(no_agents));
    // Back at the look step, whose Back leads to the agents step (no agent
    // is ticked): the welcome has no Back.
    ASSERT_TRUE(desktop::testing::wait_for([&] { return !second.plain_at(600, 8); })) << "a step past the welcome";
    second.click(*back);
    EXPECT_TRUE(desktop::testing::wait_for([&] { return recorded_step(state.data()) == settings::SetupStep::Agents; }));
    second.click(*back);
    EXPECT_TRUE(desktop::testing::wait_for([&] { return recorded_step(state.data()) == settings::SetupStep::Welcome; }));
    second.click(*skip_setup);
    EXPECT_TRUE(desktop::testing::wait_for([&] {
      const settings::Settings now = desktop::testing::read_settings(state.data());
      return now.onboarding && now.onboarding->outcome == settings::SetupOutcome::Skipped;
    }));
    EXPECT_TRUE(desktop::testing::wait_for([&] { return !second.plain_at(600, 8); })) << "the workbench shows";
    EXPECT_EQ(second.stop(), 0);
  }
  const std::string recorded = desktop::testing::file_bytes(state.data() / "settings.json");
  SetupRun third;
  ASSERT_TRUE(third.start(no_agents));
  EXPECT_FALSE(desktop::testing::wait_for([&] { return third.plain_at(600, 8); }, std::chrono::milliseconds(1500)))
      << "no setup";
  EXPECT_EQ(third.stop(), 0);
  EXPECT_EQ(desktop::testing::file_bytes(state.data() / "settings.json"), recorded);
}

TEST(SetupRun, AForcedLookStepWritesTheCalmVideoAsideAndDeclinesIt) {
  fendrel::testing::use_test_fonts();
  desktop::testing::TempState state;
  const std::filesystem::path no_agents = state.root() / "bin";
  std::filesystem::create_directories(no_agents);
  desktop::testing::write_bytes(state.data() / "settings.json",
                                R"({"onboarding": {"version": 1, "step": "done", "outcome": "completed"}})");
  const auto before = desktop::testing::snapshot(state.data());
  // The calm tile lies below the fold of the step's body: the body is
  // scrolled to its end, where the alert card's bottom meets the body's
  // bottom edge (the card's 620-high frame centred under the 44-high title
  // bar, less the 64-high footer and the body's 8 of padding).
  const std::optional<std::pair<int, int>> calm_top = setup_run_place("look", "Calm video");
  const std::optional<std::pair<int, int>> test = setup_run_place("look", "Send a test");
  ASSERT_TRUE(calm_top && test);
  const int body_bottom = 44 + (860 - 44 - 22 - 620) / 2 + 620 - 64 - 8;
  const int shift = std::max(0, test->second + 33 - body_bottom);
  const std::pair<int, int> calm{calm_top->first, calm_top->second - shift};

  SetupRun run;
  ASSERT_TRUE(run.start(no_agents, {{"TAVROLITH_ONBOARDING", "look"}}));
  // The step's top, where a background's failure shows.
  std::vector<int> top;
  ASSERT_TRUE(desktop::testing::wait_for([&] {
    const std::vector<int> now = run.region(340, 190, 600, 50);
    const bool settled = !now.empty() && now == top;
    top = now;
    return settled;
  }));
  // Scrolled to the end: wheel turns until the body stands still at its
  // end, seen as the same pixels over three looks in a row.
  run.x->move_pointer(run.facts.x + 680, run.facts.y + 400);
  const std::vector<int> before_scroll = run.region(340, 190, 600, 480);
  int same = 0;
  std::vector<int> scrolled = before_scroll;
  ASSERT_TRUE(desktop::testing::wait_for([&] {
    run.x->button(5, true);
    run.x->button(5, false);
    const std::vector<int> now = run.region(340, 190, 600, 480);
    same = now == scrolled && now != before_scroll ? same + 1 : 0;
    scrolled = now;
    return same >= 8;
  })) << "the body scrolls";
  run.click(calm);
  std::filesystem::path video;
  EXPECT_TRUE(desktop::testing::wait_for([&] {
    for (const auto& entry : std::filesystem::directory_iterator(state.runtime()))
      if (entry.path().filename().string().starts_with("tavrolith-onboarding-")) {
        video = entry.path() / "welcome.mp4";
        std::error_code error;
        return std::filesystem::file_size(video, error) == shell::onboarding::calm_video().size();
      }
    return false;
  })) << "written into the throw-away folder";
  // The message stands at the top of the step: scrolled back there, the
  // top differs from what it was before.
  run.x->move_pointer(run.facts.x + 680, run.facts.y + 400);
  int still = 0;
  std::vector<int> shown = run.region(340, 190, 600, 50);
  EXPECT_TRUE(desktop::testing::wait_for([&] {
    run.x->button(4, true);
    run.x->button(4, false);
    const std::vector<int> now = run.region(340, 190, 600, 50);
    still = now == shown ? still + 1 : 0;
    shown = now;
    return still >= 8 && now != top;
  })) << "the message shows at the step's top";
  const std::filesystem::path throw_away = video.parent_path();
  EXPECT_FALSE(desktop::testing::read_settings(throw_away).background) << "the background stays unset";
  // The setup checked the agents through the real engine, whose own runs
  // start in empty folders made in the throw-away folder.
  EXPECT_TRUE(desktop::testing::wait_for([&] { return std::filesystem::is_directory(throw_away / "probes"); }))
      << "the engine's runs made their folder in the throw-away folder";
  EXPECT_EQ(run.stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(throw_away)) << "gone with the program";
  // The engine keeps its own data folder, and its log there; nothing else
  // of the run is left in it.
  std::map<std::string, std::string> after = desktop::testing::snapshot(state.data());
  std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("logs"); });
  EXPECT_EQ(after, before) << "the user's data folder is as it was";
}

TEST(SetupRun, ASignInTypesTheAgentsQuotedPathAndAnEnterStartsItOnce) {
  fendrel::testing::use_test_fonts();
  desktop::testing::TempState state;
  // A stand-in for Claude Code in a folder whose name a shell would split
  // and expand: it answers the setup's checks as an agent not signed in,
  // and notes how it was started and with what.
  const std::filesystem::path agents = state.root() / "my agents $HOME dir";
  std::filesystem::create_directories(agents);
  const std::filesystem::path calls = state.root() / "calls";
  const std::filesystem::path agent = agents / "claude";
  std::ofstream(agent) << "#!/bin/sh\n"
                          "printf '%s|%s\\n' \"$0\" \"$*\" >>'" << calls.string() << "'\n"
                          "if [ \"$1\" = --version ]; then echo '2.1.120 (Claude Code)'; fi\n"
                          "if [ \"$1 $2\" = 'auth status' ]; then echo '{\"loggedIn\": false}'; fi\n";
  std::filesystem::permissions(agent, std::filesystem::perms::owner_all);
  desktop::testing::write_bytes(state.data() / "settings.json", R"({"onboarding": {"version": 1, "step": "signin"}})");
  const std::optional<std::pair<int, int>> sign_in = setup_run_place("signin", "Sign in", true);
  ASSERT_TRUE(sign_in) << "the button has a place";
  const auto started_with = [&](std::string_view arguments) {
    std::istringstream lines(desktop::testing::read_bytes(calls));
    int count = 0;
    for (std::string line; std::getline(lines, line);)
      count += line == agent.string() + "|" + std::string(arguments) ? 1 : 0;
    return count;
  };

  SetupRun run;
  ASSERT_TRUE(run.start(agents, {{"SHELL", "/bin/sh"}, {"ENV", ""}}));
  ASSERT_TRUE(desktop::testing::wait_for([&] { return started_with("auth status --json") > 0; }))
      << "the setup checked the agent";
  const pid_t program = run.run->pid();
  const std::vector<pid_t> before = setup_run_children(program);
  const std::vector<int> row = run.region(sign_in->first - 400, sign_in->second + 30, 600, 200);
  // The row may still be arriving: clicked again until a shell starts.
  ASSERT_TRUE(desktop::testing::wait_for([&] {
    run.click(*sign_in);
    return desktop::testing::wait_for(
        [&] {
          for (pid_t child : setup_run_children(program))
            if (std::find(before.begin(), before.end(), child) == before.end() &&
                desktop::testing::read_bytes("/proc/" + std::to_string(child) + "/cmdline").starts_with("/bin/sh"))
              return true;
          return false;
        },
        std::chrono::seconds(3));
  })) << "a shell started for the sign-in";
  // The panel with its terminal shows under the row; the command waits for
  // its Enter.
  EXPECT_TRUE(desktop::testing::wait_for(
      [&] { return run.region(sign_in->first - 400, sign_in->second + 30, 600, 200) != row; }));
  EXPECT_EQ(started_with("auth login"), 0) << "typed, not run";
  // The command is typed once the shell has shown its prompt: an Enter that
  // comes before only gives the shell an empty line, so Enter is pressed
  // until the command runs.
  EXPECT_TRUE(desktop::testing::wait_for([&] {
    EXPECT_EQ(started_with("auth login"), 0) << "typed, not run";
    desktop::testing::chord(*run.x, {}, "Return");
    return desktop::testing::wait_for([&] { return started_with("auth login") > 0; }, std::chrono::seconds(3));
  })) << "the Enter ran the quoted command:\n" << desktop::testing::read_bytes(calls);
  // It ended at once; the row checks again, which runs no second sign-in.
  EXPECT_TRUE(desktop::testing::wait_for([&] {
    std::istringstream lines(desktop::testing::read_bytes(calls));
    int checks = 0;
    for (std::string line; std::getline(lines, line);)
      checks += line.ends_with("|auth status --json") ? 1 : 0;
    return checks >= 2;
  })) << "checked again after the sign-in";
  EXPECT_EQ(started_with("auth login"), 1) << desktop::testing::read_bytes(calls);
  EXPECT_EQ(run.stop(), 0);
}

// An opener that starts but cannot open a browser (xdg-open exits 4, as
// where the only browser refuses to run) is told nothing: its failure is
// logged, and the tile stays as it was before the click.
TEST(SetupRun, AGuideTheOpenerCouldNotOpenChangesNothingOnScreen) {
  fendrel::testing::use_test_fonts();
  desktop::testing::TempState state;
  const std::filesystem::path bin = state.root() / "bin";
  std::filesystem::create_directories(bin);
  const std::filesystem::path opened = state.root() / "opened";
  const std::filesystem::path go = state.root() / "go";
  // It notes the address, then waits (30 s at most) to be let go.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >>'" << opened.string()
                                  << "'\ni=0\nwhile [ ! -e '" << go.string()
                                  << "' ] && [ $i -lt 600 ]; do /bin/sleep 0.05; i=$((i+1)); done\nexit 4\n";
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  // OpenCode's tile: not installed in the gallery's picture as here, where
  // no agent is on the PATH.
  const std::optional<std::pair<int, int>> guide = setup_run_place("agents", "Install guide");
  ASSERT_TRUE(guide) << "the button has a place";

  SetupRun run;
  ASSERT_TRUE(run.start(bin, {{"TAVROLITH_ONBOARDING", "agents"}}));
  const auto opens = [&] {
    std::istringstream lines(desktop::testing::read_bytes(opened));
    int count = 0;
    for (std::string line; std::getline(lines, line);)
      count += line == "https://opencode.ai/docs" ? 1 : 0;
    return count;
  };
  // The tiles may still be checking: clicked again until the opener runs.
  ASSERT_TRUE(desktop::testing::wait_for([&] {
    run.click(*guide);
    return desktop::testing::wait_for([&] { return opens() > 0; }, std::chrono::seconds(3));
  })) << "the guide went to the opener";
  // The tile and the rows under it, with the pointer away and the picture
  // settled.
  const auto tile = [&] { return run.region(guide->first - 330, guide->second - 60, 660, 160); };
  const auto settled = [&] {
    run.x->move_pointer(run.facts.x + 4, run.facts.y + 4);
    // Unchanged over a second: a tooltip or a hover has faded.
    std::vector<int> last = tile();
    int same = 0;
    EXPECT_TRUE(desktop::testing::wait_for(
        [&] {
          std::vector<int> now = tile();
          same = now == last ? same + 1 : 0;
          last = std::move(now);
          return same >= 5;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(200)));
    return last;
  };
  const std::vector<int> before = settled();

  // The opener, still waiting.
  const std::string script = (bin / "xdg-open").string();
  const auto opener = [&]() -> std::optional<pid_t> {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
        continue;
      if (desktop::testing::read_bytes(entry.path() / "cmdline").find(script) != std::string::npos)
        return static_cast<pid_t>(std::stol(name));
    }
    return std::nullopt;
  };
  const std::optional<pid_t> waiting = opener();
  ASSERT_TRUE(waiting) << "the opener runs";

  // Let go, the opener fails; once the program has reaped it, it has heard
  // how it ended.
  std::ofstream(go) << "go\n";
  ASSERT_TRUE(desktop::testing::wait_for(
      [&] { return !std::filesystem::exists("/proc/" + std::to_string(*waiting)); }, std::chrono::seconds(30)))
      << "the opener ended";
  // Nothing is drawn that was not there: a hover's tint may differ, never
  // a line of text or a button.
  const std::vector<int> after = settled();
  ASSERT_EQ(after.size(), before.size());
  std::size_t inked = 0;
  for (std::size_t i = 0; i < after.size(); ++i)
    inked += std::abs(after[i] - before[i]) > 40 ? 1 : 0;
  EXPECT_EQ(inked, 0u) << "the tile shows nothing more";
  EXPECT_EQ(run.stop(), 0);
}

}  // namespace
}  // namespace desktop
