// A picture pasted into the real program's composer under a private X
// server, over the real engine and the engine tests' fake Claude Code: the
// PNG that xclip puts on the X clipboard becomes an image tile, a click on
// the tile opens the viewer and Escape closes it, and the message sent names
// the copy in the data folder's attachments folder.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent_run.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/headless/pixmap.h"

namespace desktop {
namespace {

using testing::agent_run_start;
using testing::agent_run_type;
using testing::focus_composer;
using testing::SidebarShot;
using testing::SidebarWindowRun;

// The box around the clearly red pixels of the window, whose only red is
// the pasted picture.
struct RedBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int width() const { return x1 - x0; }
};
std::optional<RedBox> red_box(const SidebarShot& shot) {
  std::optional<RedBox> box;
  for (int y = 0; y < shot.image.height; ++y)
    for (int x = 0; x < shot.image.width; ++x) {
      const fendrel::testing::ScreenColor c = shot.image.at(x, y);
      if (c.r < 180 || c.g > 70 || c.b > 70)
        continue;
      if (!box)
        box = RedBox{x, y, x + 1, y + 1};
      box->x0 = std::min(box->x0, x);
      box->y0 = std::min(box->y0, y);
      box->x1 = std::max(box->x1, x + 1);
      box->y1 = std::max(box->y1, y + 1);
    }
  return box;
}

TEST(AttachmentsRun, APastedPictureBecomesATileThatOpensAndIsSentAsTheCopy) {
  testing::TempState state;
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  const std::filesystem::path picture = state.root() / "red.png";
  fendrel::headless::Pixmap red;
  red.size = {fendrel::DevicePixels(300), fendrel::DevicePixels(200)};
  for (int i = 0; i < 300 * 200; ++i)
    red.rgba.insert(red.rgba.end(), {0xe0, 0x20, 0x20, 0xff});
  ASSERT_TRUE(fendrel::headless::write_png(red, picture).has_value());

  SidebarWindowRun run;
  ASSERT_TRUE(agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE, {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}}));
  const std::string display = run.run().display_name();
  // xclip serves the clipboard from the background until the X server ends;
  // its parent may return before the server knows, so the targets are read
  // back first.
  (void)testing::shell_output("DISPLAY=" + display + " timeout 60 xclip -selection clipboard -t image/png -i " +
                              picture.string() + " >/dev/null 2>&1");
  ASSERT_TRUE(testing::wait_for([&] {
    return testing::shell_output("DISPLAY=" + display +
                                 " timeout 5 xclip -o -selection clipboard -t TARGETS 2>/dev/null")
               .find("image/png") != std::string::npos;
  })) << "xclip owns the clipboard";

  focus_composer(run);
  run.press("v", {"Control_L"});
  std::optional<RedBox> tile;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
    tile = red_box(shot);
    return tile && tile->width() >= 40 && tile->width() <= 60;
  })) << "the pasted picture shows as a 56 px tile\n" << run.stop();

  // The copy lies in the data folder's attachments folder.
  std::vector<std::filesystem::path> copies;
  for (const auto& entry : std::filesystem::directory_iterator(state.data() / "attachments"))
    copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0].filename().string().ends_with("-Screenshot.png")) << copies[0];

  run.click((tile->x0 + tile->x1) / 2, (tile->y0 + tile->y1) / 2);
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) {
    const std::optional<RedBox> shown = red_box(shot);
    return shown && shown->width() >= 200;
  })) << "the viewer shows the picture large";
  run.press("Escape");
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) {
    const std::optional<RedBox> shown = red_box(shot);
    return shown && shown->width() <= 60;
  })) << "Escape closes the viewer";

  // The closed viewer gives the keyboard back to the composer.
  agent_run_type(run, "look");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return testing::received_prompts(prompts).size() == 1; },
                                std::chrono::seconds(60)))
      << run.stop();
  const std::string sent = testing::received_prompts(prompts).front();
  EXPECT_NE(sent.find(std::filesystem::canonical(copies[0]).string()), std::string::npos)
      << "the agent is told the copy's path: " << sent;
  EXPECT_EQ(run.close(), 0);
}

}  // namespace
}  // namespace desktop
