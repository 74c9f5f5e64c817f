// The gallery's "sidebar" view drawn headless against its references: the
// six sample threads in the archived list (a fork under its parent, a
// pinned, a snoozed, a working and a failed thread, and the notice) light
// and dark, and a list grouped by date with a folded section.
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/thread_view/thread_view.h"
#include "desktop_gallery.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"

namespace desktop::gallery::sidebar_render_tests {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

// Date sections are local calendar days: the pictures are drawn in UTC.
class SidebarZone {
 public:
  SidebarZone() {
    if (const char* was = std::getenv("TZ"))
      m_old = was;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  ~SidebarZone() {
    ai::thread_view::set_clock(nullptr);
    if (m_old)
      ::setenv("TZ", m_old->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> m_old;
};

fendrel::headless::Pixmap draw_sidebar(std::initializer_list<const char*> arguments) {
  const base::Result<GalleryShell> shell =
      desktop_gallery_shell_with(std::vector<std::string_view>(arguments.begin(), arguments.end()));
  if (!shell)
    throw std::runtime_error(shell.error().message);
  ShellRunOptions options;
  // The working thread's loader holds its first frame.
  options.reduce_motion = true;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *shell->find_view("sidebar"), options);
  if (!drawn)
    throw std::runtime_error(drawn.error().message);
  return drawn->pixels;
}

TEST(SidebarView, SixThreadsInTheArchivedListMatchTheirReferences) {
  fendrel::testing::use_test_fonts();
  SidebarZone zone;
  fendrel::testing::expect_matches_reference(draw_sidebar({"--archived"}),
                                             {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                             "sidebar-six-light");
  fendrel::testing::expect_matches_reference(draw_sidebar({"--archived", "--dark"}),
                                             {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                             "sidebar-six-dark");
}

TEST(SidebarView, AFoldedSectionKeepsItsHeaderAndCount) {
  fendrel::testing::use_test_fonts();
  SidebarZone zone;
  fendrel::testing::expect_matches_reference(
      draw_sidebar({"--threads", "400", "--group", "date", "--fold", "pinned", "--fold", "date:0"}),
      {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT}, "sidebar-folded-light");
}

}  // namespace desktop::gallery::sidebar_render_tests
