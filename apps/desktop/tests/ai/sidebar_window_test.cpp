// The gallery's "sidebar" view in a real window under a private X server,
// driven by real clicks and keys: a plain click makes a row current,
// Control and Shift clicks select rows, Alt and the arrow keys step, and New
// thread adds a row at the top and makes it current. What the window shows
// is read from screenshots of the rows.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/x11/x_client.h"

namespace desktop {
namespace {

using desktop::testing::DesktopRun;
using desktop::testing::DesktopRunOptions;

// Rows start 38 px down (the 32 px header and the list's 6 px padding) and
// are 58 px apart; a row's body is the top 52 px of it.
constexpr int k_sidebar_window_list_top = 38;
constexpr int k_sidebar_window_row = 58;

struct SidebarShot {
  fendrel::testing::ScreenImage image;

  int luma(int x, int y) const {
    const fendrel::testing::ScreenColor c = image.at(x, y);
    return (c.r * 3 + c.g * 6 + c.b) / 10;
  }
  // The selection badge fills the row's status box (x 17 … 30, 30 … 43 px
  // into the row) with the accent; the run-state bar is 4 px high.
  bool badge(int row) const {
    const int top = k_sidebar_window_list_top + row * k_sidebar_window_row;
    const int reference = body(row);
    int differing = 0;
    for (int y = top + 31; y < top + 43; ++y)
      for (int x = 18; x < 30; ++x)
        differing += std::abs(luma(x, y) - reference) > 40;
    return differing > 60;
  }
  // The body's surface under its text: the current row's takes the main
  // panel's colour, lighter than the outer panel's in the light mode.
  int body(int row) const { return luma(150, k_sidebar_window_list_top + row * k_sidebar_window_row + 48); }
  std::optional<int> current(int rows) const {
    std::vector<int> bodies;
    for (int row = 0; row < rows; ++row)
      bodies.push_back(body(row));
    std::vector<int> sorted = bodies;
    std::sort(sorted.begin(), sorted.end());
    const int median = sorted[sorted.size() / 2];
    std::optional<int> found;
    for (int row = 0; row < rows; ++row) {
      if (bodies[static_cast<std::size_t>(row)] > median + 6) {
        if (found)
          return std::nullopt;
        found = row;
      }
    }
    return found;
  }
};

class SidebarWindowRun {
 public:
  bool start(const std::vector<std::string>& arguments) {
    DesktopRunOptions options;
    options.arguments = arguments;
    options.environment["HOME"] = m_state.root().string();
    options.environment["TZ"] = "UTC0";
    auto run = DesktopRun::start(TAVROLITH_DESKTOP_GALLERY, options);
    if (!run) {
      ADD_FAILURE() << run.error().message;
      return false;
    }
    m_run.emplace(std::move(*run));
    base::Result<unsigned long> window = m_run->find_window();
    if (!window) {
      ADD_FAILURE() << window.error().message << "\n" << m_run->terminate().err;
      return false;
    }
    m_window = *window;
    m_x = m_run->client().value();
    const bool shown = testing::wait_for([&] {
      base::Result<testing::WindowFacts> now = m_run->window_facts(m_window);
      if (now)
        m_facts = *now;
      return now && now->width > 0;
    });
    m_x->focus(m_window);
    return shown;
  }
  std::optional<SidebarShot> shot() {
    base::Result<fendrel::testing::ScreenImage> image = m_x->capture(m_facts.x, m_facts.y, m_facts.width, m_facts.height);
    if (!image)
      return std::nullopt;
    return SidebarShot{std::move(*image)};
  }
  // Waits until a screenshot passes `check`.
  template <class F>
  bool until(F&& check) {
    return testing::wait_for([&] {
      const std::optional<SidebarShot> now = shot();
      return now && check(*now);
    });
  }
  void click(int x, int y, const std::vector<const char*>& held = {}) {
    // The window must have the keyboard for the program to see the held
    // keys; a fresh window may not have taken it yet.
    m_x->focus(m_window);
    for (const char* key : held)
      (void)m_x->key(key, true);
    m_x->move_pointer(m_facts.x + x, m_facts.y + y);
    m_x->button(1, true);
    m_x->button(1, false);
    for (const char* key : held)
      (void)m_x->key(key, false);
    // Away from the rows, so that no row shows its hover colour.
    m_x->move_pointer(m_facts.x + m_facts.width - 20, m_facts.y + m_facts.height - 20);
  }
  void click_row(int row, const std::vector<const char*>& held = {}) {
    click(90, k_sidebar_window_list_top + row * k_sidebar_window_row + 20, held);
  }
  void press(const char* key, const std::vector<const char*>& held = {}) {
    m_x->focus(m_window);
    for (const char* modifier : held)
      (void)m_x->key(modifier, true);
    (void)m_x->key(key, true);
    (void)m_x->key(key, false);
    for (const char* modifier : held)
      (void)m_x->key(modifier, false);
  }
  int close() {
    m_x->request_close(m_window);
    return m_run->wait(std::chrono::seconds(60)).status;
  }
  std::string stop() { return m_run ? m_run->terminate().err : std::string(); }

 private:
  testing::TempState m_state;
  std::optional<DesktopRun> m_run;
  unsigned long m_window = 0;
  fendrel::testing::XClient* m_x = nullptr;
  testing::WindowFacts m_facts{};
};

TEST(SidebarWindow, ClicksKeysAndNewThreadMoveTheSelection) {
  SidebarWindowRun run;
  // Twelve threads: the pinned fourth on top, then the others newest first.
  ASSERT_TRUE(run.start({"--view", "sidebar", "--threads", "12"}));
  ASSERT_TRUE(run.until([](const SidebarShot& s) { return s.current(7) == 0; })) << run.stop();

  run.click_row(2);
  EXPECT_TRUE(run.until([](const SidebarShot& s) { return s.current(7) == 2 && !s.badge(2); })) << "a plain click";

  run.click_row(4, {"Control_L"});
  EXPECT_TRUE(run.until([](const SidebarShot& s) { return s.badge(4) && !s.badge(3) && s.current(7) == 2; }))
      << "Control selects without moving the current row";

  run.click_row(6, {"Shift_L"});
  EXPECT_TRUE(run.until([](const SidebarShot& s) {
    return s.badge(4) && s.badge(5) && s.badge(6) && !s.badge(3) && !s.badge(7);
  })) << "Shift selects from the anchor to the clicked row";

  run.press("Down", {"Alt_L"});
  EXPECT_TRUE(run.until([](const SidebarShot& s) { return s.current(7) == 3; })) << "Alt+Down steps";
  run.press("Up", {"Alt_L"});
  run.press("Up", {"Alt_L"});
  EXPECT_TRUE(run.until([](const SidebarShot& s) { return s.current(7) == 1; })) << "Alt+Up steps back";

  // New thread: a plain click clears the selection first, then the new row
  // comes right under the pinned one, current.
  run.click_row(5);
  ASSERT_TRUE(run.until([](const SidebarShot& s) { return s.current(7) == 5 && !s.badge(4); }));
  run.click(70, 16);
  EXPECT_TRUE(run.until([](const SidebarShot& s) { return s.current(7) == 1; })) << "New thread";
  EXPECT_EQ(run.close(), 0);
}

}  // namespace
}  // namespace desktop
