// The gallery's "requests" view in a real window under a private X server,
// live over the real engine and the real Claude Code (the pinned release)
// against the loopback model server on 127.0.0.1: a message that makes the
// agent call a tool shows the approval card, a real click on Allow once lets
// the tool run and the reply arrives, and the run state goes from running
// to waiting to completed.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/x11/x_client.h"
#include "support/environment.h"
#include "support/fake_model_server.h"
#include "ai/sidebar_window.h"
#include "support/temp_folder.h"

namespace desktop {
namespace {

using desktop::testing::DesktopRun;
using desktop::testing::DesktopRunOptions;

// Pixels of the picture that are clearly green, as the completed mark is.
int window_green_pixels(const fendrel::testing::ScreenImage& image) {
  int green = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const fendrel::testing::ScreenColor c = image.at(x, y);
      green += c.g > c.r + 40 && c.g > c.b + 10;
    }
  return green;
}

TEST(RequestsWindow, AToolCallOfTheRealAgentIsAllowedWithAClickAndTheTurnCompletes) {
  const std::filesystem::path claude = engine::test::agent_programs() / "claude";
  TAVROLITH_NEED_PROGRAM(claude);
  TAVROLITH_NEED_MODEL_SERVER();
  engine::test::TempFolder home;
  engine::test::TempFolder logs;
  // A command that changes something, so Claude Code asks before running
  // it; the file says that it ran.
  const std::filesystem::path marker = logs.path() / "marker.txt";
  engine::test::FakeModelServer server(logs.path() / "requests.log", "touch " + marker.string() + " && echo mock-tool-ran");
  ASSERT_TRUE(server.running()) << "the loopback model server did not start";

  DesktopRunOptions options;
  options.arguments = {"--view", "requests", "--light", "--live", "--provider", "claude", "--send", "USE_TOOL now"};
  for (const std::string& entry : engine::test::isolated_home(home.path())) {
    const std::size_t equals = entry.find('=');
    options.environment[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  options.environment["TAVROLITH_DATA_DIR"] = (home.path() / "tavrolith").string();
  options.environment["TAVROLITH_CLAUDE"] = claude.string();
  options.environment["ANTHROPIC_BASE_URL"] = server.base_url();
  options.environment["ANTHROPIC_API_KEY"] = "sk-ant-mock-000";
  options.environment["CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"] = "1";
  auto run = DesktopRun::start(TAVROLITH_DESKTOP_GALLERY, options);
  ASSERT_TRUE(run) << run.error().message;
  base::Result<unsigned long> window = run->find_window();
  ASSERT_TRUE(window) << window.error().message << "\n" << run->terminate().err;
  fendrel::testing::XClient* x = run->client().value();

  // The window's title names the selected thread's run state; every state
  // it showed is kept in order.
  std::vector<std::string> states;
  std::optional<testing::WindowFacts> facts;
  const auto follow = [&](std::string_view until) {
    return testing::wait_for(
        [&] {
          base::Result<testing::WindowFacts> now = run->window_facts(*window);
          if (!now)
            return false;
          facts = *now;
          if (now->title.starts_with("Requests: ") && (states.empty() || states.back() != now->title))
            states.push_back(now->title);
          return now->title == until;
        },
        std::chrono::seconds(120), std::chrono::milliseconds(25));
  };
  ASSERT_TRUE(follow("Requests: Waiting for you"))
      << ::testing::PrintToString(states) << "\n" << server.requests() << "\n" << run->terminate().err;

  // The approval card's Allow once, found on the screen and clicked.
  std::optional<std::pair<int, int>> allow;
  ASSERT_TRUE(testing::wait_for([&] {
    base::Result<fendrel::testing::ScreenImage> image = x->capture(facts->x, facts->y, facts->width, facts->height);
    if (image)
      allow = desktop::testing::primary_pill(*image);
    return allow.has_value();
  })) << "no Allow once button on the screen";
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the tool waits for the click";
  x->move_pointer(facts->x + allow->first, facts->y + allow->second);
  x->button(1, true);
  x->button(1, false);

  ASSERT_TRUE(follow("Requests: Completed"))
      << ::testing::PrintToString(states) << "\n" << server.requests() << "\n" << run->terminate().err;
  EXPECT_TRUE(std::filesystem::exists(marker)) << "the allowed tool ran";
  // Running before the card, waiting while it shows, completed at the end
  // (a short running spell after the click may fall between two looks).
  std::vector<std::string> seen = states;
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  const std::vector<std::string> order{"Requests: Running", "Requests: Waiting for you", "Requests: Completed"};
  std::size_t matched = 0;
  for (const std::string& title : seen)
    matched += matched < order.size() && title == order[matched];
  EXPECT_EQ(matched, order.size()) << ::testing::PrintToString(seen);
  EXPECT_EQ(seen.back(), order.back());
  // The completed mark, green, beside the words at the window's top left.
  EXPECT_TRUE(testing::wait_for([&] {
    base::Result<fendrel::testing::ScreenImage> corner = x->capture(facts->x, facts->y, 60, 60);
    return corner && window_green_pixels(*corner) > 10;
  }));

  x->request_close(*window);
  EXPECT_EQ(run->wait(std::chrono::seconds(60)).status, 0);
}

}  // namespace
}  // namespace desktop
