// The gallery's "title-bar" view drawn headless against its references, in
// every state, light and dark: no tab ("Welcome"), three tabs with their
// separators and the active tab's join, many tabs scrolled to the active
// one, a narrow window without the word, working threads with their marks
// and popover, the project menu open and showing the chooser's error with
// the path field, and a tab's context menu.
#include <initializer_list>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "desktop/ai/thread_view/thread_view.h"
#include "desktop_gallery.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "gallery_script.h"
#include "title_bar_view.h"

namespace desktop::gallery::title_bar_render_tests {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

fendrel::headless::Pixmap draw_title_bar(std::string_view state, bool dark) {
  GalleryShell shell = desktop_gallery_shell();
  std::vector<std::string> arguments = {"--state", std::string(state)};
  if (dark)
    arguments.emplace_back("--dark");
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const base::Result<bool> taken = shell.parse_option(argument, [&]() -> base::Result<std::string_view> {
      if (i + 1 == arguments.size())
        return base::failure("no value");
      return std::string_view(arguments[++i]);
    });
    EXPECT_TRUE(taken && *taken) << argument;
  }
  const base::Result<void> checked = shell.check_options();
  if (!checked)
    throw std::runtime_error(checked.error().message);
  ShellRunOptions options;
  // The running threads' loaders hold their first frame.
  options.reduce_motion = true;
  options.size = fendrel::Size<fendrel::Pixels>{fendrel::Pixels(title_bar_view_width(state)), fendrel::Pixels(k_title_bar_view_height)};
  // The brand picture is decoded in the background: frames go on until it
  // has come, and so has the menu-error state's answer from its chooser.
  base::Result<std::vector<fendrel_base::gallery::ScriptStep>> settle = fendrel_base::gallery::parse_script("wait 400");
  if (!settle)
    throw std::runtime_error(settle.error().message);
  options.script = std::move(*settle);
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *shell.find_view("title-bar"), options);
  ai::thread_view::set_clock(nullptr);
  if (!drawn)
    throw std::runtime_error(drawn.error().message);
  return drawn->pixels;
}

void title_bar_expect_states(bool dark) {
  fendrel::testing::use_test_fonts();
  for (const std::string_view state : k_title_bar_states) {
    SCOPED_TRACE(state);
    fendrel::testing::expect_matches_reference(draw_title_bar(state, dark),
                                               {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                               "title-bar-" + std::string(state) + (dark ? "-dark" : "-light"));
  }
}

TEST(TitleBarView, EachStateMatchesItsLightReference) { title_bar_expect_states(false); }
TEST(TitleBarView, EachStateMatchesItsDarkReference) { title_bar_expect_states(true); }

}  // namespace desktop::gallery::title_bar_render_tests
