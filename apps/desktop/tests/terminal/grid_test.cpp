// The terminal view drawn in a window of the test platform: the grid size
// the element derives from its bounds, the session resized to it, the cursor
// and the quads of background runs.
#include "desktop/terminal/grid_element.h"

#include <gtest/gtest.h>

#include "desktop_testing/temp_state.h"
#include "fendrel/testing/window_fixture.h"

namespace desktop::terminal::element {
namespace {

// Opens a terminal view over a shell session in a test window, draws it, and checks the grid that
// the draw derives from the window's bounds. The constructor spawns the session at 24 lines by 80
// columns, moves it into the view and draws one frame, so the tests expect sizes that differ from
// the spawned ones. The destructor removes the window first, then releases the view entity inside
// an app update, then lets pending work run out. Tests reach the view through with_view, which
// dereferences the handle, so each asserts first that the handle is set.
struct GridWindow {
  testing::TempState state;
  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<fendrel::Entity<view::TerminalView>> view;

  GridWindow(float width, float height) {
    // Raw mode without echo, with cat writing to a file, keeps typed input from coming back as
    // output on the grid.
    auto spawned = session::Session::spawn_shell(
        session::Shell{"sh", "/bin/sh", {"-c", "stty raw -echo; exec cat > typed"}}, state.root(),
        session::Size{24, 80, 8, 17});
    EXPECT_TRUE(spawned);
    if (!spawned)
      return;
    window = fendrel::testing::open_view<view::TerminalView>(
        cx,
        [&](fendrel::Context<view::TerminalView>& c) {
          view = c.entity();
          return view::TerminalView(3, state.root(), std::move(*spawned), c);
        },
        {fendrel::px(width), fendrel::px(height)});
    (void)fendrel::testing::draw_frame(cx, *window);
  }
  ~GridWindow() {
    if (window)
      fendrel::testing::in_window(cx, *window, [](fendrel::Window& w, fendrel::App&) { w.remove_window(); });
    cx.update([&](fendrel::App&) { view.reset(); });
    cx.run_until_parked();
  }
  template <class F>
  decltype(auto) with_view(F&& f) {
    return cx.update([&](fendrel::App& app) {
      return view->update(app, [&](view::TerminalView& v, fendrel::Context<view::TerminalView>& c) { return f(v, c); });
    });
  }
};

TEST(TerminalGrid, TheElementSizesTheGridAndTheSession) {
  GridWindow grid(400, 200);
  ASSERT_TRUE(grid.view);
  grid.with_view([](view::TerminalView& v, fendrel::Context<view::TerminalView>&) {
    ASSERT_TRUE(v.layout());
    const view::Layout& layout = *v.layout();
    EXPECT_FLOAT_EQ(layout.origin.x.value(), 16);
    EXPECT_FLOAT_EQ(layout.origin.y.value(), 10);
    EXPECT_FLOAT_EQ(layout.line_height, 17);  // 13 × 1.3, rounded
    ASSERT_GT(layout.cell_width, 0);
    // Sixteen on each side leaves 368, and the cast drops a partial cell: a cell 8.5 wide would
    // give 43 columns, not 43.3.
    EXPECT_EQ(layout.columns, static_cast<std::uint16_t>((400 - 32) / layout.cell_width));
    // 180 / 17 is about 10.6, so ten whole lines.
    EXPECT_EQ(layout.lines, static_cast<std::uint16_t>((200 - 20) / 17));
    EXPECT_EQ(v.session().size().columns, layout.columns);
    EXPECT_EQ(v.session().size().lines, layout.lines);
    EXPECT_TRUE(v.cursor_bounds());
  });
}

TEST(TerminalGrid, ATinyElementStillHasTwoColumnsAndOneLine) {
  // Smaller than the margins of 32 and 20 taken off above, so what is left is negative and only
  // the minimum can give the grid a size.
  GridWindow grid(20, 10);
  ASSERT_TRUE(grid.view);
  grid.with_view([](view::TerminalView& v, fendrel::Context<view::TerminalView>&) {
    ASSERT_TRUE(v.layout());
    EXPECT_EQ(v.layout()->columns, 2);
    EXPECT_EQ(v.layout()->lines, 1);
    EXPECT_EQ(v.session().size().columns, 2);
    EXPECT_EQ(v.session().size().lines, 1);
  });
}

}  // namespace
}  // namespace desktop::terminal::element
