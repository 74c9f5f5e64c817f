// The gallery's "sidebar" view drawn headless against its references: the
// six sample threads in the archived list (a fork under its parent, a
// pinned, a snoozed, a working and a failed thread, and the notice) light
// and dark, a list grouped by date with a folded section, the thread menu's
// pages, the Arrange menu, custom-group headers and the drop highlight.
#include <chrono>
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

fendrel::headless::Pixmap draw_view(const char* view, const std::vector<const char*>& arguments,
                                    std::vector<fendrel::PlatformInput> inputs = {}) {
  const base::Result<GalleryShell> shell =
      desktop_gallery_shell_with(std::vector<std::string_view>(arguments.begin(), arguments.end()));
  if (!shell)
    throw std::runtime_error(shell.error().message);
  ShellRunOptions options;
  // The working thread's loader holds its first frame.
  options.reduce_motion = true;
  // Popovers open and a drag moves over its target in the frames after the
  // first.
  for (fendrel::PlatformInput& input : inputs) {
    fendrel_base::gallery::ScriptStep step;
    step.text = "input";
    step.inputs.push_back(std::move(input));
    options.script.push_back(std::move(step));
  }
  fendrel_base::gallery::ScriptStep settle;
  settle.text = "wait 200";
  settle.wait = std::chrono::milliseconds(200);
  options.script.push_back(settle);
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *shell->find_view(view), options);
  if (!drawn)
    throw std::runtime_error(drawn.error().message);
  return drawn->pixels;
}

fendrel::headless::Pixmap draw_sidebar(std::initializer_list<const char*> arguments) {
  return draw_view("sidebar", std::vector<const char*>(arguments));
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

// The thread menu's pages, the Arrange menu, a custom group's header folded
// and open, and a row held over a group's header.
TEST(SidebarView, MenusGroupsAndTheDropHighlightMatchTheirReferences) {
  fendrel::testing::use_test_fonts();
  SidebarZone zone;
  struct Case {
    const char* view;
    std::vector<const char*> arguments;
    const char* reference;
    // A drag by hand: the first thread row (its top 72 px down the window,
    // under the Pinned header) pressed, moved and held over the Parser
    // header (130 to 160 px down).
    bool drag = false;
  };
  const std::vector<Case> cases = {
      {"thread-menu", {"--page", "main"}, "thread-menu-main-light"},
      {"thread-menu", {"--page", "main", "--many", "--dark"}, "thread-menu-many-dark"},
      {"thread-menu", {"--page", "group"}, "thread-menu-group-light"},
      {"thread-menu", {"--page", "snooze"}, "thread-menu-snooze-light"},
      {"thread-menu", {"--page", "delete", "--many"}, "thread-menu-delete-light"},
      {"arrange-menu", {"--group", "custom"}, "arrange-menu-light"},
      {"arrange-menu", {"--dark"}, "arrange-menu-dark"},
      {"sidebar", {"--threads", "12", "--group", "custom", "--fold", "group:Release"}, "sidebar-groups-light"},
      {"sidebar", {"--threads", "12", "--group", "custom"}, "sidebar-drag-light", true},
      {"sidebar", {"--threads", "12", "--group", "custom", "--dark"}, "sidebar-drag-dark", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    std::vector<fendrel::PlatformInput> hand;
    if (c.drag) {
      using fendrel::px;
      hand = {fendrel::MouseMoveEvent{{px(90), px(92)}, std::nullopt, {}},
              fendrel::MouseDownEvent{{px(90), px(92)}, fendrel::MouseButton::Left, 1, {}, false},
              fendrel::MouseMoveEvent{{px(94), px(104)}, fendrel::MouseButton::Left, {}},
              fendrel::MouseMoveEvent{{px(110), px(147)}, fendrel::MouseButton::Left, {}}};
    }
    fendrel::testing::expect_matches_reference(draw_view(c.view, c.arguments, std::move(hand)),
                                               {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                               c.reference);
  }
}

}  // namespace desktop::gallery::sidebar_render_tests
