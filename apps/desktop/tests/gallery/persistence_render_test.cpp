// The gallery's "persistence" view drawn headless against its references:
// the loading placeholders, the notices of a failed load and a failed save,
// and a thread whose earlier messages are being read, light and dark; and
// the view over a copy of a prepared conversations file.
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ai/storage/storage_fixture.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop_gallery.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "persistence_view.h"
#include "sidebar_view.h"

namespace desktop::gallery::persistence_render_tests {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

fendrel::headless::Pixmap draw_persistence(const std::vector<std::string>& arguments,
                                           std::chrono::milliseconds settled = std::chrono::milliseconds(50)) {
  const base::Result<GalleryShell> shell =
      desktop_gallery_shell_with(std::vector<std::string_view>(arguments.begin(), arguments.end()));
  if (!shell)
    throw std::runtime_error(shell.error().message);
  ShellRunOptions options;
  // The bar and the pulses hold their first frame.
  options.reduce_motion = true;
  // A real load takes the loop a few turns and a worker.
  fendrel_base::gallery::ScriptStep settle;
  settle.wait = settled;
  options.script.push_back(settle);
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *shell->find_view("persistence"), options);
  ai::thread_view::set_clock(nullptr);
  if (!drawn)
    throw std::runtime_error(drawn.error().message);
  return drawn->pixels;
}

TEST(PersistenceView, EachStateMatchesItsReferenceLightAndDark) {
  fendrel::testing::use_test_fonts();
  for (const std::string_view state : k_persistence_states) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(std::string(state) + (dark ? " dark" : " light"));
      std::vector<std::string> arguments{"--state", std::string(state)};
      if (dark)
        arguments.emplace_back("--dark");
      fendrel::testing::expect_matches_reference(
          draw_persistence(arguments), {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
          "persistence-" + std::string(state) + (dark ? "-dark" : "-light"));
    }
  }
}

TEST(PersistenceView, APreparedFileShowsItsThreadsAndLeavesTheFileAlone) {
  fendrel::testing::use_test_fonts();
  ai::storage_testing::StorageFile file;
  ai::storage::SavedThread first = ai::storage_testing::thread(1, 2, "Fix the flaky watcher test");
  first.created = first.activity = k_sidebar_sample_now - 3 * 3600;
  ai::storage::SavedThread second = ai::storage_testing::thread(2, 4, "Review the storage layer");
  second.created = second.activity = k_sidebar_sample_now - 600;
  file.save(ai::storage_testing::snapshot({first, second}, 1));
  const std::string before = file.stored();
  fendrel::testing::expect_matches_reference(draw_persistence({"--data", file.folder.path().string()}, std::chrono::milliseconds(1500)),
                                             {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                             "persistence-data-light");
  EXPECT_EQ(file.stored(), before);
  EXPECT_EQ(file.revision(), 1);
}

}  // namespace desktop::gallery::persistence_render_tests
