// The gallery's "agent" view drawn headless against its references: the
// thread list, an archived thread, the worktree card, the sign-in card, the
// past-chats offer, the engine notice, the image viewer and the outline,
// light and dark.
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "agent_view.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop_gallery.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "gallery_script.h"

namespace desktop::gallery::layout_render_tests {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

fendrel::headless::Pixmap draw_agent(const std::vector<std::string>& arguments, std::string_view script = "") {
  const base::Result<GalleryShell> shell =
      desktop_gallery_shell_with(std::vector<std::string_view>(arguments.begin(), arguments.end()));
  if (!shell)
    throw std::runtime_error(shell.error().message);
  ShellRunOptions options;
  options.reduce_motion = true;
  // The viewer's picture is read on a worker.
  fendrel_base::gallery::ScriptStep settle;
  settle.wait = std::chrono::milliseconds(200);
  options.script.push_back(settle);
  if (!script.empty()) {
    base::Result<std::vector<fendrel_base::gallery::ScriptStep>> steps = fendrel_base::gallery::parse_script(script);
    if (!steps)
      throw std::runtime_error(steps.error().message);
    options.script.insert(options.script.end(), steps->begin(), steps->end());
  }
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *shell->find_view("agent"), options);
  ai::thread_view::set_clock(nullptr);
  if (!drawn)
    throw std::runtime_error(drawn.error().message);
  return drawn->pixels;
}

TEST(AgentView, EachStateMatchesItsReferenceLightAndDark) {
  fendrel::testing::use_test_fonts();
  for (const std::string_view state : k_agent_states) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(std::string(state) + (dark ? " dark" : " light"));
      std::vector<std::string> arguments{"--state", std::string(state)};
      if (dark)
        arguments.emplace_back("--dark");
      fendrel::testing::expect_matches_reference(draw_agent(arguments),
                                                 {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                                 "agent-" + std::string(state) + (dark ? "-dark" : "-light"));
    }
  }
}

// The viewer's close button is white over the dark overlay, at 0.12 and at
// 0.22 while hovered, on any theme: its top edge, clear of the cross, is the
// overlay beside it lightened towards white by that much, channel by
// channel (the theme's accent would tint it).
TEST(AgentView, TheImageViewersCloseButtonIsWhiteOverTheOverlayStrongerWhileHovered) {
  fendrel::testing::use_test_fonts();
  for (const bool dark : {false, true}) {
    for (const bool hovered : {false, true}) {
      SCOPED_TRACE(std::string(dark ? "dark" : "light") + (hovered ? ", hovered" : ""));
      std::vector<std::string> arguments{"--state", "image-viewer"};
      if (dark)
        arguments.emplace_back("--dark");
      // The button is 32 px round, 16 px from the window's top right corner.
      const fendrel::headless::Pixmap plain = draw_agent(arguments);
      const int centre_x = plain.width() - 32;
      const fendrel::headless::Pixmap drawn =
          hovered ? draw_agent(arguments, "move " + std::to_string(centre_x) + ",32; wait 100") : plain;
      const float opacity = hovered ? 0.22f : 0.12f;
      // Beside the button on the same line, over the same canvas.
      const auto outside = drawn.pixel(centre_x - 24, 20);
      const auto inside = drawn.pixel(centre_x, 20);
      for (int channel = 0; channel < 3; ++channel) {
        const float below = outside[channel];
        EXPECT_NEAR(inside[channel], below + opacity * (255.0f - below), 3.0f) << "channel " << channel;
      }
    }
  }
}

}  // namespace desktop::gallery::layout_render_tests
