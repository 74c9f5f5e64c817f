// The "dialogs" view in a real SDL window under a private Xvfb, driven
// through XTest as a user would: text typed into the field, the dialog
// opened by a click, ten Tabs that keep the focus ring inside the dialog
// (read back from the screen), Return refused while the box is clear and
// accepted once it is ticked with the text typed right after landing in the
// field, and Escape in a second dialog closing only that one.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dialogs_view.h"
#include "fendrel/app/application.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/sdl/sdl_window.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/screen_compare.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/x11/x_session.h"
#include "fendrel/window/window.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;

Task<void> dialogs_click(ft::XClient& client, AsyncApp& async, int x, int y) {
  client.move_pointer(x, y);
  co_await async.background_executor().timer(60ms);
  client.button(1, true);
  co_await async.background_executor().timer(30ms);
  client.button(1, false);
  co_await async.background_executor().timer(150ms);
}

Task<void> dialogs_key(ft::XClient& client, AsyncApp& async, const char* key) {
  static_cast<void>(client.key(key, true));
  co_await async.background_executor().timer(30ms);
  static_cast<void>(client.key(key, false));
  co_await async.background_executor().timer(30ms);
}

// The panel of the first dialog at rest, with its shadow, in the 720 × 480
// window: nothing outside it may change while the focus moves inside.
bool dialogs_inside_panel(int x, int y) { return x >= 120 && x < 600 && y >= 30 && y < 245; }

struct DialogsChanges {
  std::size_t outside = 0;
  std::size_t inside = 0;
};

DialogsChanges dialogs_changes(const ft::ScreenImage& a, const ft::ScreenImage& b) {
  DialogsChanges changes;
  for (int y = 0; y < std::min(a.height, b.height); ++y) {
    for (int x = 0; x < std::min(a.width, b.width); ++x) {
      const ft::ScreenColor p = a.at(x, y);
      const ft::ScreenColor q = b.at(x, y);
      if (p.r == q.r && p.g == q.g && p.b == q.b)
        continue;
      ++(dialogs_inside_panel(x, y) ? changes.inside : changes.outside);
    }
  }
  return changes;
}

TEST(DialogsWindow, TheKeyboardAloneDrivesTheDialogsAndNothingTypedIsLost) {
  auto session = ft::XSession::start();
  ASSERT_TRUE(session) << session.error().message;
  ft::XClient* client = &session->client;
  std::shared_ptr<sdl::SdlPlatform> shared = session->platform;

  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("dialogs");
  ASSERT_NE(view, nullptr);
  const int width = static_cast<int>(view->size.width.value());
  const int height = static_cast<int>(view->size.height.value());

  std::vector<DialogsViewStatus> seen;
  std::vector<DialogsChanges> tabs;
  std::string failure;
  std::optional<Task<void>> watching;
  Application::with_platform(shared).run([&](App& app) {
    shell.start(app);
    base::Result<AnyWindowHandle> opened =
        app.open_window(fendrel_base::gallery::shell_window_options(shell, *view, view->size),
                        [&](Window& window, App& app) { return shell.make_root(*view, window, app); });
    if (!opened) {
      failure = opened.error().message;
      app.platform()->quit();
      return;
    }
    const AnyWindowHandle handle = *opened;
    watching = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      ft::XClient& x = *client;
      auto note = [&]() {
        static_cast<void>(async.update([&](App& app) {
          static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
            seen.push_back(dialogs_view_status(window, app));
          }));
        }));
      };
      co_await async.background_executor().timer(1500ms);
      unsigned long x_window = 0;
      static_cast<void>(async.update([&](App& app) {
        static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App&) {
          if (auto* sdl = dynamic_cast<sdl::SdlWindow*>(&window.platform_window()))
            x_window = ft::x_window_of(sdl->sdl_window());
        }));
      }));
      x.focus(x_window);
      co_await async.background_executor().timer(100ms);
      for (const char* key : {"a", "b", "c"})
        co_await dialogs_key(x, async, key);
      // seen[0]: typed, no dialog.
      note();
      co_await dialogs_click(x, async, 75, 116);
      co_await async.background_executor().timer(600ms);
      // seen[1]: the dialog open.
      note();
      base::Result<ft::ScreenImage> before = x.capture(0, 0, width, height);
      for (int i = 0; i < 10; ++i) {
        co_await dialogs_key(x, async, "Tab");
        co_await async.background_executor().timer(120ms);
        base::Result<ft::ScreenImage> now = x.capture(0, 0, width, height);
        if (before && now)
          tabs.push_back(dialogs_changes(*before, *now));
      }
      // seen[2]: after the Tabs.
      note();
      co_await dialogs_key(x, async, "Return");
      co_await async.background_executor().timer(300ms);
      // seen[3]: Return with the box clear.
      note();
      co_await dialogs_click(x, async, 161, 129);
      co_await dialogs_click(x, async, 424, 171);
      co_await async.background_executor().timer(600ms);
      // seen[4]: ticked, the second dialog open.
      note();
      co_await dialogs_key(x, async, "Escape");
      co_await async.background_executor().timer(300ms);
      // seen[5]: the second dialog closed.
      note();
      // Return, then typed at once.
      static_cast<void>(x.key("Return", true));
      co_await async.background_executor().timer(30ms);
      static_cast<void>(x.key("Return", false));
      for (const char* key : {"x", "y", "z"})
        co_await dialogs_key(x, async, key);
      co_await async.background_executor().timer(300ms);
      // seen[6]: closed, the typing in the field.
      note();
      static_cast<void>(async.update([](App& app) { app.platform()->quit(); }));
    });
  });
  watching.reset();
  ASSERT_TRUE(failure.empty()) << failure;
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[0].field_text, "abc");
  EXPECT_TRUE(seen[0].field_focused);
  EXPECT_EQ(seen[1].dialogs, 1u);
  EXPECT_FALSE(seen[1].field_focused);
  ASSERT_EQ(tabs.size(), 10u);
  std::size_t moved = 0;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    EXPECT_EQ(tabs[i].outside, 0u) << fmt::format("Tab {} changed pixels outside the dialog", i + 1);
    moved += tabs[i].inside > 0;
  }
  EXPECT_GE(moved, 5u) << "the focus ring did not show inside the dialog";
  EXPECT_EQ(seen[2].dialogs, 1u);
  EXPECT_FALSE(seen[2].field_focused);
  EXPECT_EQ(seen[3].dialogs, 1u) << "Return closed the dialog with the box clear";
  EXPECT_TRUE(seen[4].agreed);
  EXPECT_EQ(seen[4].dialogs, 2u);
  EXPECT_EQ(seen[5].dialogs, 1u) << "Escape closed more than the second dialog";
  EXPECT_EQ(seen[6].dialogs, 0u);
  EXPECT_TRUE(seen[6].field_focused);
  EXPECT_EQ(seen[6].field_text, "abcxyz");
}

}  // namespace
}  // namespace fendrel_component::gallery
