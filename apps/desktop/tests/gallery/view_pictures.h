// Drawing one of the desktop gallery's views headless, with motion reduced
// and a short settle, and checking it against its reference picture.
#pragma once

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "fendrel/testing/expect_reference.h"

namespace desktop::gallery {

inline void expect_view_matches(std::string_view view, const std::vector<std::string_view>& arguments,
                                const std::string& name) {
  SCOPED_TRACE(name);
  base::Result<GalleryShell> shell = desktop_gallery_shell_with(arguments);
  ASSERT_TRUE(shell) << shell.error().message;
  fendrel_base::gallery::ShellRunOptions options;
  options.reduce_motion = true;
  fendrel_base::gallery::ScriptStep settle;
  settle.wait = std::chrono::milliseconds(200);
  options.script.push_back(settle);
  const base::Result<fendrel_base::gallery::HeadlessRunResult> drawn =
      run_shell_headless(*shell, *shell->find_view(view), options);
  ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
  fendrel::testing::expect_matches_reference(drawn->pixels, {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                             name);
}

}  // namespace desktop::gallery
