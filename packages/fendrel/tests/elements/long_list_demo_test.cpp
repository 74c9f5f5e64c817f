// The demo's long list on the test platform: it follows its end as rows
// stream in, and once the user has scrolled or jumped away, rows arriving
// above and below leave the rows in view where they are.
#include <vector>

#include <gtest/gtest.h>

#include "demo_list_views.h"
#include "fendrel/testing/window_fixture.h"

namespace fendrel {
namespace {

using testing::test_window;

class LongListDemo : public ::testing::Test {
 protected:
  LongListDemo() {
    handle = cx.update([](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(320), px(240)}});
      return *app.open_window(std::move(options), [](Window&, App& app) { return demo::make_long_list(app); });
    });
    draw();
  }

  void draw() { test_window(cx, handle).simulate_request_frame({.must_present = false, .must_render = true}); }

  // Runs `f(LongListView&)` on the view, then lets it render again.
  template <class F>
  void change(F&& f) {
    testing::in_window(cx, handle, [&](Window& window, App& app) {
      const AnyView root = *window.root_view();
      root.entity().downcast<demo::LongListView>()->update(
          app, [&](demo::LongListView& view, Context<demo::LongListView>& context) {
            f(view);
            context.notify();
          });
    });
    draw();
  }

  // The id of the row at the top of the view and the offset into it.
  std::pair<std::uint32_t, float> top_row() {
    std::pair<std::uint32_t, float> top;
    change([&](demo::LongListView& view) {
      const ListOffset position = view.state.scroll_position();
      top = {(*view.row_ids)[position.item_ix], position.offset_in_item.value()};
    });
    return top;
  }

  std::vector<float> drawn_tops() {
    std::vector<float> tops;
    for (const Quad& quad : test_window(cx, handle).last_drawn_scene()->quads())
      tops.push_back(quad.bounds.origin.y.value());
    return tops;
  }

  testing::TestAppContext cx;
  AnyWindowHandle handle;
};

TEST_F(LongListDemo, FollowsItsEndWhileRowsStreamIn) {
  change([&](demo::LongListView& view) {
    EXPECT_TRUE(view.state.is_following_end());
    view.append_rows(3);
  });
  // The view ends with the newest rows.
  const std::pair<std::uint32_t, float> top = top_row();
  EXPECT_GT(top.first, 100'003u - 20u);
}

TEST_F(LongListDemo, ScrollingAndJumpingKeepTheRowsInView) {
  struct Move {
    const char* name;
    std::function<void(ListState&)> go;
  };
  const Move moves[] = {
      {"scrolled up", [](ListState& state) { state.scroll_by(px(-500)); }},
      {"jumped", [](ListState& state) {
         state.jump_to_item(50'000);
         state.scroll_by(px(7));
       }},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.name);
    change([&](demo::LongListView& view) { move.go(view.state); });
    const std::pair<std::uint32_t, float> before = top_row();
    const std::vector<float> tops = drawn_tops();
    EXPECT_FALSE(tops.empty());

    change([](demo::LongListView& view) {
      view.insert_rows_above(40);
      view.append_rows(5);
    });
    change([](demo::LongListView& view) { view.state.remeasure_items_with_scroll_anchor(0, 30'000); });
    // The rows around the top one are measured afresh: its offset is
    // re-applied once it has its height again.
    change([](demo::LongListView& view) {
      const std::size_t top = view.state.scroll_position().item_ix;
      view.state.remeasure_items_with_scroll_anchor(top - 5, top + 5);
    });
    EXPECT_EQ(top_row(), before);
    EXPECT_EQ(drawn_tops(), tops);
  }
}

}  // namespace
}  // namespace fendrel
