// The gallery's "transcript" view drawn headless against its references,
// dark and light: a streaming reply with code, a table and a link, a
// folded turn, work groups with a changes card, the rewind confirmation,
// the empty state and the skeleton.
#include <chrono>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "transcript_view.h"

namespace desktop::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

void transcript_expect_view(std::initializer_list<std::string_view> arguments, const std::string& name) {
  SCOPED_TRACE(name);
  base::Result<GalleryShell> shell = desktop_gallery_shell_with(arguments);
  ASSERT_TRUE(shell) << shell.error().message;
  ShellRunOptions options;
  options.reduce_motion = true;
  fendrel_base::gallery::ScriptStep settle;
  settle.wait = std::chrono::milliseconds(200);
  options.script.push_back(settle);
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *shell->find_view("transcript"), options);
  ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
  fendrel::testing::expect_matches_reference(drawn->pixels, {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                             name);
}

TEST(TranscriptView, EachStateMatchesItsReferenceDarkAndLight) {
  fendrel::testing::use_test_fonts();
  for (const std::string_view state : k_transcript_states) {
    const std::string name = "transcript-" + std::string(state);
    transcript_expect_view({"--state", state}, name + "-dark");
    transcript_expect_view({"--state", state, "--light"}, name + "-light");
  }
}

}  // namespace
}  // namespace desktop::gallery
