// The window's shell hands the agent panel's run-in-terminal requests to
// the real terminals page: the command lands on a new tab's prompt, run at
// once or left for the user's Enter, as each of the panel's callers asks.
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "desktop/ai/events.h"
#include "desktop_testing/test_shell.h"
#include "desktop_testing/wait_for.h"
#include "shell/root_view_fixture.h"
#include "terminal/terminals_rig.h"

namespace desktop::shell {
namespace {

struct TerminalsShellFixture : RootViewFixture {
  bool shell_chosen = desktop::testing::use_test_shell();

  template <class F>
  bool pump_until(F&& done) {
    return desktop::testing::wait_for(
        [&] {
          cx->run_until_parked();
          cx->advance_clock(std::chrono::milliseconds(20));
          cx->run_until_parked();
          return done();
        },
        std::chrono::seconds(30), std::chrono::milliseconds(5));
  }
  std::string screen(std::size_t tab) {
    const fendrel::Entity<terminal::Terminals> page = terminals_page();
    return cx->update([&](fendrel::App& app) {
      return desktop::testing::screen_text(page.read(app).groups.at(tab).panes.at(0).view.read(app).session().term());
    });
  }
  std::optional<fendrel::FocusId> focused() {
    return in_desktop([](Desktop&, fendrel::Window& w, auto&) { return w.focused(); });
  }
};

// The panel's two callers: a reply's Run button leaves the command for the
// user; the thread menu's Continue in Terminal runs it.
TEST_F(TerminalsShellFixture, RunInTerminalTypesTheCommandIntoANewTabRunOrLeftOnThePrompt) {
  ASSERT_TRUE(shell_chosen);
  open_with(1);
  make_panel(0);
  struct Caller {
    const char* who;
    const char* command;
    const char* writes;
    bool run;
  };
  const Caller callers[] = {
      {"a reply's Run button", "echo from-reply-$((1+1)) >reply.txt", "reply.txt", false},
      {"Continue in Terminal", "echo continued-$((2+2)) >continued.txt", "continued.txt", true},
  };
  std::size_t tabs = 0;
  for (const Caller& caller : callers) {
    SCOPED_TRACE(caller.who);
    const std::filesystem::path written = folders[0] / caller.writes;
    emit_from_panel(0, ai::RunInTerminal{caller.command, caller.run});
    frame();
    EXPECT_EQ(mode(), Mode::Terminal);
    ASSERT_EQ(page_of(terminals_page()).groups.size(), ++tabs) << "one new tab for each request";
    EXPECT_EQ(page_of(terminals_page()).active, tabs - 1);
    EXPECT_TRUE(pump_until([&] { return screen(tabs - 1).find(caller.command) != std::string::npos; }))
        << screen(tabs - 1);
    if (caller.run) {
      EXPECT_TRUE(pump_until([&] { return terminal::terminals_file(written) == "continued-4\n"; }))
          << screen(tabs - 1);
      continue;
    }
    EXPECT_FALSE(std::filesystem::exists(written)) << "the command waits for the user";
    EXPECT_EQ(focused(), std::optional<fendrel::FocusId>(terminal_focus(tabs - 1)));
    keys("enter");
    EXPECT_TRUE(pump_until([&] { return terminal::terminals_file(written) == "from-reply-2\n"; }))
        << screen(tabs - 1);
  }
}

}  // namespace
}  // namespace desktop::shell
