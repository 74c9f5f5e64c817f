// Find and replace in the "inputs" view's code editor in a real SDL window
// under a private Xvfb, driven through XTest: the editor is given "ab ab AB";
// ctrl-f and "ab" find three matches, the case toggle two, Enter steps to
// the second; ctrl-h, "x" and Replace All give "x x AB"; Escape closes the
// panel and gives the editor the focus back, where one undo restores the
// text. The bar's buttons are found in the window's accessibility tree,
// which the test switches on as an assistive technology would.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/application.h"
#include "fendrel/sdl/sdl_platform.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/x11/x_session.h"
#include "fendrel/window/window.h"
#include "fendrel_component/input/overlay.h"
#include "gallery_views.h"
#include "inputs_view.h"

namespace fendrel_component::gallery {
namespace {

using namespace std::chrono_literals;
using namespace fendrel;
namespace ft = fendrel::testing;
using fendrel_base::input::EditorMode;

// What the test reads of the window at one moment. Plain value.
struct SearchWindowSeen {
  // Empty when the view reports no field labelled "Code editor"; the test checks it before reading
  // text or focus.
  std::optional<InputsViewField> code;
  // The panel's copy of the search: current match and count; none while no
  // panel is kept.
  std::optional<std::pair<std::size_t, std::size_t>> counter;
  bool search_open = false;
  // Buttons of the latest accessibility tree: centre and label.
  struct Button {
    int x = 0;
    int y = 0;
    std::string label;
  };
  std::vector<Button> buttons;

  // The current match is counted from zero and shown from one: {0, 3} gives "1/3" and {1, 2} gives
  // "2/2". Without matches the index means nothing and the text is "0/0"; without a panel it is
  // "none".
  std::string counter_text() const {
    if (!counter)
      return "none";
    return counter->second == 0 ? "0/0"
                                : std::to_string(counter->first + 1) + "/" + std::to_string(counter->second);
  }
};

// Gathers one snapshot from three places: the view's own field status, the search panels in the
// overlay registry, and the accessibility tree the window last produced. It copies what it finds,
// so the result stays valid after later frames change or drop the originals.
SearchWindowSeen search_window_read(Window& window, App& app) {
  SearchWindowSeen seen;
  if (std::optional<std::vector<InputsViewField>> fields = inputs_view_status(window, app))
    for (InputsViewField& field : *fields)
      if (field.label == "Code editor")
        seen.code = std::move(field);
  using Registry = input::overlay::InputOverlayRegistry<EditorMode>;
  // Without the registry, or with no host in it, counter stays empty and search_open false, which
  // is how a closed search is recognised. With several hosts the last one visited would win.
  if (app.has_global<Registry>())
    for (const auto& [id, entry] : app.global<Registry>().hosts) {
      const auto& session = entry.host.search_panel.read(app).session();
      seen.counter = std::pair{session.matcher().current(), session.matcher().matches()->size()};
      seen.search_open = session.open();
    }
  // Reads the tree of the last update and asks for no new one, so the buttons are as old as that
  // update. Callers let the window settle after an action before they read.
  for (const auto& [id, node] : window.a11y().debug().last_update.nodes)
    if (node.role == A11yRole::Button && node.bounds)
      seen.buttons.push_back({static_cast<int>((node.bounds->x0 + node.bounds->x1) / 2),
                              static_cast<int>((node.bounds->y0 + node.bounds->y1) / 2), node.label.value_or("")});
  return seen;
}

// Input is sent through the X server while snapshots are taken inside the application, one after
// each step. The expectations run after the event loop has ended, so a wrong step does not stop
// the script; the later checks then tend to fail with it.
TEST(SearchPanelWindow, FindCaseStepReplaceAllCloseAndUndoThroughTheXServer) {
  auto session = ft::XSession::start();
  ASSERT_TRUE(session) << session.error().message;
  ft::XClient* client = &session->client;
  std::shared_ptr<sdl::SdlPlatform> shared = session->platform;

  GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("inputs");
  ASSERT_NE(view, nullptr);
  std::string failure;
  // Declared outside the run because the coroutine fills them by reference and the assertions read
  // them after the loop has quit.
  SearchWindowSeen start, given, found, exact, stepped, replaced, closed, undone;
  // Holds the task beyond the startup callback, which returns long before the script is done.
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
    // Copied into the coroutine by value: `opened` is a local of the startup callback and is gone
    // when the script resumes after its first wait.
    const AnyWindowHandle handle = *opened;
    driving = app.spawn([&, handle](AsyncApp& async) -> Task<void> {
      auto read = [&](SearchWindowSeen& into) {
        static_cast<void>(async.update([&](App& app) {
          static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
            // Switched on before reading. The tree can only follow in a later update, so the first
            // snapshot need not contain buttons; the script uses them from `found` on.
            window.a11y().active_flag()->store(true);
            into = search_window_read(window, app);
          }));
        }));
      };
      auto key = [&](const char* name) {
        static_cast<void>(client->key(name, true));
        static_cast<void>(client->key(name, false));
      };
      // The modifier is held around the whole press and release of the key; released earlier, the
      // key would arrive as a plain letter.
      auto chord = [&](const char* modifier, const char* name) {
        static_cast<void>(client->key(modifier, true));
        key(name);
        static_cast<void>(client->key(modifier, false));
      };
      // Characters that need Shift go through chord, so "AB" is sent as two shifted keys. The 40
      // ms after each key let the application take it before the next arrives.
      auto type = [&](std::string_view text) -> Task<void> {
        for (const char c : text) {
          const auto [name, shift] = ft::keysym_for(c);
          if (shift)
            chord("Shift_L", name.c_str());
          else
            key(name.c_str());
          co_await async.background_executor().timer(40ms);
        }
      };
      auto settle = [&]() -> Task<void> { co_await async.background_executor().timer(300ms); };
      // Waits 80 ms between moving and pressing so that the move is handled first, and 300 ms
      // after the release so that a caller can read the result without a further settle.
      auto click = [&](int x, int y) -> Task<void> {
        client->move_pointer(x, y);
        co_await async.background_executor().timer(80ms);
        client->button(1, true);
        client->button(1, false);
        co_await async.background_executor().timer(300ms);
      };
      co_await async.background_executor().timer(800ms);
      read(start);
      if (!start.code)
        co_return;
      {
        // Aims 40 px right of and 10 px below the field's top left corner, which lies inside its
        // first line.
        Task<void> clicked = click(static_cast<int>(start.code->bounds.origin.x.value()) + 40,
                                   static_cast<int>(start.code->bounds.origin.y.value()) + 10);
        co_await std::move(clicked);
      }
      // Selects the sample text of the view, so the typing that follows replaces it and the editor
      // holds exactly "ab ab AB".
      chord("Control_L", "a");
      {
        Task<void> typed = type("ab ab AB");
        co_await std::move(typed);
      }
      // Moves the caret from the end of the typed text to its start, so that the search begins at
      // the first match and the counter reads "1/3".
      chord("Control_L", "Home");
      {
        Task<void> settled = settle();
        co_await std::move(settled);
      }
      read(given);
      chord("Control_L", "f");
      {
        Task<void> typed = type("ab");
        co_await std::move(typed);
        Task<void> settled = settle();
        co_await std::move(settled);
      }
      read(found);
      // The first button of the bar, inside the query field: the case toggle.
      std::vector<SearchWindowSeen::Button> bar;
      // Keeps buttons that lie above the field, less than 120 px from its top, and within its
      // width plus 20 px on either side. With the field's top at y 200, centres from 81 to 199
      // pass. The bounds come from `found`, read with the panel open, since the panel may shift
      // the field.
      for (const SearchWindowSeen::Button& b : found.buttons)
        if (found.code && b.x >= found.code->bounds.origin.x.value() - 20 &&
            b.x <= found.code->bounds.right().value() + 20 && b.y < found.code->bounds.origin.y.value() &&
            b.y > found.code->bounds.origin.y.value() - 120)
          bar.push_back(b);
      // The tree promises no order from left to right, and front() below must be the leftmost
      // button.
      std::ranges::sort(bar, [](const auto& a, const auto& b) { return a.x < b.x; });
      if (!bar.empty()) {
        Task<void> clicked = click(bar.front().x, bar.front().y);
        co_await std::move(clicked);
      }
      read(exact);
      // Sent without a click into the query field: the step to "2/2" also shows that the toggle
      // left the keyboard with the search panel.
      key("Return");
      {
        Task<void> settled = settle();
        co_await std::move(settled);
      }
      read(stepped);
      // The "x" typed after this is meant for the replacement field, so ctrl-h has to move the
      // focus there; in the query field it would change the search instead.
      chord("Control_L", "h");
      {
        Task<void> settled = settle();
        co_await std::move(settled);
        Task<void> typed = type("x");
        co_await std::move(typed);
        Task<void> again = settle();
        co_await std::move(again);
      }
      // A fresh snapshot, because the replace row was not in the earlier trees. Its button is
      // found by label and not by place, so the row's layout may change.
      SearchWindowSeen with_row;
      read(with_row);
      for (const SearchWindowSeen::Button& b : with_row.buttons)
        if (b.label == "Replace All") {
          Task<void> clicked = click(b.x, b.y);
          co_await std::move(clicked);
        }
      read(replaced);
      key("Escape");
      {
        Task<void> settled = settle();
        co_await std::move(settled);
      }
      read(closed);
      // No click comes before this, so the undo reaches the editor only if Escape gave it the
      // focus. One ctrl-z must bring back both replaced words, which requires Replace All to be a
      // single step of the history.
      chord("Control_L", "z");
      {
        Task<void> settled = settle();
        co_await std::move(settled);
      }
      read(undone);
      static_cast<void>(async.update([&](App& app) { app.platform()->quit(); }));
    });
  });
  driving.reset();
  ASSERT_TRUE(failure.empty()) << failure;
  ASSERT_TRUE(start.code);
  ASSERT_TRUE(given.code);
  EXPECT_EQ(given.code->text, "ab ab AB");
  EXPECT_TRUE(given.code->focused);
  EXPECT_EQ(found.counter_text(), "1/3");
  EXPECT_TRUE(found.search_open);
  EXPECT_EQ(exact.counter_text(), "1/2") << "the case toggle";
  EXPECT_EQ(stepped.counter_text(), "2/2");
  ASSERT_TRUE(replaced.code);
  // The case toggle is still on from the earlier step: the two lower-case words are replaced and
  // "AB" stays. With the toggle off the text would be "x x x".
  EXPECT_EQ(replaced.code->text, "x x AB");
  ASSERT_TRUE(closed.code);
  EXPECT_FALSE(closed.counter) << "a closed search keeps no panel";
  EXPECT_TRUE(closed.code->focused);
  ASSERT_TRUE(undone.code);
  EXPECT_EQ(undone.code->text, "ab ab AB") << "one undo";
}

}  // namespace
}  // namespace fendrel_component::gallery
