// The "menus" view in a real SDL window under a private Xvfb, driven through
// XTest: the text area's right click opens its context menu inside the
// window, Paste there pastes what another X client holds on the clipboard,
// Escape gives the keys back to the text area, and the keyboard goes into a
// submenu and back before a press outside closes the chain.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/app/application.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/x11/x_session.h"
#include "fendrel/window/window.h"
#include "fendrel_component/menu/popup_menu.h"
#include "fendrel_component/native_menu.h"
#include "fendrel_component/root/window_state.h"
#include "gallery_views.h"
#include "menus_view.h"

namespace fendrel_component::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;
using menu::popup_menu::PopupMenu;

// What the test reads of the window at one moment. Plain value.
struct MenusWindowSeen {
  std::optional<MenusViewStatus> view;
  bool open = false;
  Bounds<Pixels> menu_bounds{};
  // Whether the focus is in the open menu, or in its first submenu.
  bool menu_focused = false;
  bool submenu_focused = false;
};

MenusWindowSeen menus_window_read(Window& window, App& app) {
  MenusWindowSeen seen;
  seen.view = menus_view_status(window, app);
  std::optional<Entity<native_menu::fallback::FallbackMenuOverlay>> overlay =
      root::WindowState::native_menu_overlay(window, app);
  if (!overlay || !app.read_entity(*overlay).open())
    return seen;
  const Entity<PopupMenu> menu = app.read_entity(*overlay).open()->menu;
  const PopupMenu& read = app.read_entity(menu);
  seen.open = true;
  seen.menu_bounds = read.bounds();
  seen.menu_focused = window.focused() == read.focus_handle().id();
  for (const auto& entry : read.menu_items()) {
    if (const auto* submenu = entry.as_submenu()) {
      seen.submenu_focused = window.focused() == app.read_entity(submenu->menu).focus_handle().id();
      break;
    }
  }
  return seen;
}

// Holds `text` on the X clipboard through xclip, which serves it until
// another client takes the clipboard.
bool menus_window_hold_clipboard(const std::string& text) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / fmt::format("menus-clip-{}", ::getpid());
  std::ofstream(file, std::ios::binary) << text;
  const int status = std::system(fmt::format("xclip -selection clipboard -i '{}' >/dev/null 2>&1", file.string()).c_str());
  std::filesystem::remove(file);
  return status == 0;
}

TEST(MenusViewWindow, ContextMenuPasteEscapeAndSubmenusThroughTheXServer) {
  auto session = ft::XSession::start();
  ASSERT_TRUE(session) << session.error().message;
  ft::XClient* client = &session->client;
  ASSERT_TRUE(menus_window_hold_clipboard("PASTED"));
  std::shared_ptr<sdl::SdlPlatform> shared = session->platform;

  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("menus");
  ASSERT_NE(view, nullptr);
  const float width = view->size.width.value();
  const float height = view->size.height.value();
  std::string failure;
  MenusWindowSeen start, right_clicked, pasted, escaped, typed, nested_open, entered, back, outside;
  std::optional<Task<void>> driving;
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
    driving = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      auto read = [&](MenusWindowSeen& into) {
        static_cast<void>(async.update([&](App& app) {
          static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
            into = menus_window_read(window, app);
          }));
        }));
      };
      // Reads until `done` holds of what is seen, for at most 5 s: a loaded
      // machine may take a while over the keys and clicks before.
      auto read_until = [&](MenusWindowSeen& into, std::function<bool(const MenusWindowSeen&)> done) -> Task<void> {
        for (int look = 0; look < 100; ++look) {
          read(into);
          if (done(into))
            co_return;
          co_await async.background_executor().timer(50ms);
        }
      };
      auto key = [&](const char* name) {
        static_cast<void>(client->key(name, true));
        static_cast<void>(client->key(name, false));
      };
      auto settle = [&]() -> Task<void> { co_await async.background_executor().timer(250ms); };
      auto click = [&](int x, int y, int button) -> Task<void> {
        client->move_pointer(x, y);
        co_await async.background_executor().timer(80ms);
        client->button(button, true);
        client->button(button, false);
        co_await async.background_executor().timer(250ms);
      };
      co_await async.background_executor().timer(800ms);
      read(start);
      // A right click 2 px inside the text area's bottom-right corner, on
      // its padding: the text's menu opens there as on the text itself.
      co_await click(982, 402, 3);
      Task<void> opening = read_until(right_clicked, [](const MenusWindowSeen& seen) { return seen.open && seen.menu_focused; });
      co_await std::move(opening);
      // Cut, Copy, Paste.
      for (const char* name : {"Down", "Down", "Down", "Return"}) {
        key(name);
        co_await async.background_executor().timer(60ms);
      }
      // The paste waits for the clipboard's owner, another client.
      co_await async.background_executor().timer(700ms);
      Task<void> pasting = read_until(pasted, [](const MenusWindowSeen& seen) {
        return !seen.open && seen.view && seen.view->text.ends_with("PASTED");
      });
      co_await std::move(pasting);
      co_await click(900, 372, 3);
      key("Escape");
      co_await settle();
      Task<void> escaping = read_until(escaped, [](const MenusWindowSeen& seen) { return !seen.open; });
      co_await std::move(escaping);
      key("z");
      co_await settle();
      Task<void> typing = read_until(typed, [](const MenusWindowSeen& seen) { return seen.view && seen.view->text.ends_with("z"); });
      co_await std::move(typing);
      // "Nested", then the pointer off the menus: Down Down selects "More".
      co_await click(168, 62, 1);
      client->move_pointer(900, 400);
      co_await settle();
      Task<void> nesting = read_until(nested_open, [](const MenusWindowSeen& seen) { return seen.open && seen.menu_focused; });
      co_await std::move(nesting);
      key("Down");
      key("Down");
      key("Right");
      co_await settle();
      Task<void> entering = read_until(entered, [](const MenusWindowSeen& seen) { return seen.submenu_focused; });
      co_await std::move(entering);
      key("Left");
      co_await settle();
      Task<void> leaving = read_until(back, [](const MenusWindowSeen& seen) { return seen.menu_focused; });
      co_await std::move(leaving);
      key("Right");
      co_await settle();
      co_await click(950, 400, 1);
      Task<void> closing = read_until(outside, [](const MenusWindowSeen& seen) { return !seen.open; });
      co_await std::move(closing);
      static_cast<void>(async.update([&](App& app) { app.platform()->quit(); }));
    });
  });
  driving.reset();
  ASSERT_TRUE(failure.empty()) << failure;
  const std::string k_text =
      "The context menu opens at the pointer.\nLine 2\nLine 3\nLine 4\nLine 5\nLine 6\nLine 7";
  ASSERT_TRUE(start.view);
  EXPECT_EQ(start.view->text, k_text);
  EXPECT_TRUE(start.view->area_focused);
  EXPECT_FALSE(start.open);

  ASSERT_TRUE(right_clicked.open) << "the right click opened no menu";
  const Bounds<Pixels> b = right_clicked.menu_bounds;
  EXPECT_GT(b.size.width.value(), 0.0f);
  EXPECT_GE(b.origin.x.value(), 0.0f);
  EXPECT_GE(b.origin.y.value(), 0.0f);
  EXPECT_LE(b.right().value(), width);
  EXPECT_LE(b.bottom().value(), height);
  EXPECT_TRUE(right_clicked.menu_focused);

  EXPECT_FALSE(pasted.open);
  ASSERT_TRUE(pasted.view);
  EXPECT_EQ(pasted.view->text, k_text + "PASTED");
  EXPECT_TRUE(pasted.view->area_focused);

  EXPECT_FALSE(escaped.open);
  ASSERT_TRUE(typed.view);
  EXPECT_EQ(typed.view->text, k_text + "PASTEDz");

  EXPECT_TRUE(nested_open.open);
  EXPECT_TRUE(nested_open.menu_focused);
  EXPECT_TRUE(entered.submenu_focused) << "Right did not enter the submenu";
  EXPECT_TRUE(back.menu_focused) << "Left did not come back";
  EXPECT_FALSE(outside.open) << "a press outside left the chain open";
}

}  // namespace
}  // namespace fendrel_component::gallery
