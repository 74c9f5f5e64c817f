// The gallery's "queue" view live in a real window under a private X server,
// over the real engine and the engine tests' fake Claude Code: while a slow
// turn runs, two queued messages are reordered by an XTest drag, and once the
// turn ends the fake agent receives them in the new order.
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop_gallery.h"
#include "desktop_testing/desktop_run.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"

namespace desktop {
namespace {

using desktop::testing::DesktopRun;
using desktop::testing::DesktopRunOptions;

// Where the view draws the queue's rows of `ids`: the view keeps its queue
// panel on top, so the rows of the sample state stand where the live
// panel's rows of the same ids do. From a headless run of the same view.
std::vector<fendrel::A11yRect> queue_window_rows(std::initializer_list<std::string_view> ids) {
  fendrel::testing::use_test_fonts();
  gallery::GalleryShell shell = gallery::desktop_gallery_shell();
  fendrel_base::gallery::ShellRunOptions options;
  options.a11y = true;
  const base::Result<fendrel_base::gallery::HeadlessRunResult> drawn =
      run_shell_headless(shell, *shell.find_view("queue"), options);
  std::vector<fendrel::A11yRect> rows;
  if (!drawn || !drawn->a11y)
    return rows;
  for (const std::string_view id : ids)
    for (const auto& [node_id, node] : drawn->a11y->nodes)
      if (node.author_id == id && node.bounds)
        rows.push_back(*node.bounds);
  return rows;
}

std::vector<std::string> queue_window_prompts(const std::filesystem::path& file) {
  std::vector<std::string> texts;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    texts.push_back(parsed.is_object() ? parsed.value("text", "") : line);
  }
  return texts;
}

TEST(QueueLiveWindow, TwoQueuedMessagesReorderedByADragGoOutInTheNewOrder) {
  const std::vector<fendrel::A11yRect> rows = queue_window_rows({"ai-queue-row1", "ai-queue-row2"});
  ASSERT_EQ(rows.size(), 2u) << "the sample view draws its first two rows";

  testing::TempState state;
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  const std::filesystem::path release = state.root() / "release";
  const std::string slow = "WAIT " + release.string();
  DesktopRunOptions options;
  options.arguments = {"--view", "queue", "--live", "--provider", "claude", "--send", slow,
                       "--queue", "first queued", "--queue", "second queued"};
  options.environment["HOME"] = state.home().string();
  options.environment["TAVROLITH_DATA_DIR"] = state.data().string();
  options.environment["TAVROLITH_CLAUDE"] = TAVROLITH_FAKE_CLAUDE;
  options.environment["TAVROLITH_FAKE_CLAUDE_PROMPTS"] = prompts.string();
  options.environment["FONTCONFIG_FILE"] = fendrel::testing::test_fonts_config().string();
  auto run = DesktopRun::start(TAVROLITH_DESKTOP_GALLERY, options);
  ASSERT_TRUE(run) << run.error().message;
  base::Result<unsigned long> window = run->find_window();
  ASSERT_TRUE(window) << window.error().message << "\n" << run->terminate().err;
  fendrel::testing::XClient* x = run->client().value();
  std::optional<testing::WindowFacts> facts;
  ASSERT_TRUE(testing::wait_for([&] {
    base::Result<testing::WindowFacts> now = run->window_facts(*window);
    if (now)
      facts = *now;
    return now && now->width > 0;
  }));

  // The slow turn reached the agent, and the two others wait behind it.
  ASSERT_TRUE(testing::wait_for([&] { return queue_window_prompts(prompts).size() == 1; }, std::chrono::seconds(60)))
      << run->terminate().err;
  // The second row is drawn once its pixels differ from the window's own.
  const auto grip = [&](const fendrel::A11yRect& r) {
    return std::pair<int, int>{facts->x + static_cast<int>(r.x0) + 24, facts->y + static_cast<int>((r.y0 + r.y1) / 2)};
  };
  const auto [from_x, from_y] = grip(rows[1]);
  const auto [to_x, to_y] = grip(rows[0]);
  ASSERT_TRUE(testing::wait_for([&] {
    base::Result<fendrel::testing::ScreenImage> row = x->capture(from_x, from_y, 1, 1);
    base::Result<fendrel::testing::ScreenImage> blank = x->capture(facts->x + facts->width - 4, facts->y + facts->height - 4, 1, 1);
    if (!row || !blank)
      return false;
    const fendrel::testing::ScreenColor a = row->at(0, 0), b = blank->at(0, 0);
    return a.r != b.r || a.g != b.g || a.b != b.b;
  }, std::chrono::seconds(30)));

  // The first row's text, to see the drop land.
  const auto first_row = [&] {
    base::Result<fendrel::testing::ScreenImage> image =
        x->capture(facts->x + static_cast<int>(rows[0].x0) + 4, facts->y + static_cast<int>(rows[0].y0) + 2, 200,
                   static_cast<int>(rows[0].y1 - rows[0].y0) - 4);
    std::vector<int> pixels;
    if (image)
      for (int y = 0; y < image->height; ++y)
        for (int column = 0; column < image->width; ++column) {
          const fendrel::testing::ScreenColor c = image->at(column, y);
          pixels.push_back(c.r << 16 | c.g << 8 | c.b);
        }
    return pixels;
  };
  const std::vector<int> before = first_row();

  // The drag: pressed on the second row, moved in steps, let go on the first.
  x->move_pointer(from_x, from_y);
  x->button(1, true);
  for (int step = 1; step <= 10; ++step) {
    x->move_pointer(from_x + (to_x - from_x) * step / 10, from_y + (to_y - from_y) * step / 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  x->button(1, false);
  ASSERT_TRUE(testing::wait_for([&] {
    // Its own background again (no drop highlight), with other words.
    const std::vector<int> now = first_row();
    return !now.empty() && !before.empty() && now.front() == before.front() && now != before;
  })) << "the first row shows the dropped message";

  std::ofstream(release).put('x');
  ASSERT_TRUE(testing::wait_for([&] { return queue_window_prompts(prompts).size() == 3; }, std::chrono::seconds(60)))
      << run->terminate().err;
  EXPECT_EQ(queue_window_prompts(prompts), (std::vector<std::string>{slow, "second queued", "first queued"}));

  x->request_close(*window);
  EXPECT_EQ(run->wait(std::chrono::seconds(60)).status, 0);
}

}  // namespace
}  // namespace desktop
