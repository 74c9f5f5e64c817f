// A window over the test platform whose root view shows a `List` of plain
// rows: each row a div as high as the shared table of heights says, so that
// tests can change heights between frames and see what was rendered.
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/list.h"
#include "fendrel/testing/window_fixture.h"

namespace fendrel::list_tests {

inline constexpr Hsla k_row_color{0.6f, 0.5f, 0.5f, 1};

// What the rows are and what the list did with them.
struct Rows {
  std::vector<float> heights;
  // Indices in the order they were rendered, this frame and before.
  std::vector<std::size_t> rendered;
  // Called while a row's element is built: lets a test put other elements
  // into a row.
  std::function<AnyElement(std::size_t, Div)> decorate;
};

struct ListView {
  ListState state;
  std::shared_ptr<Rows> rows;
  std::shared_ptr<Size<Length>> size;
  std::optional<DefiniteLength> padding;

  List render(Window&, Context<ListView>&) {
    List element = list(state, [rows = rows](std::size_t ix, Window&, App&) {
      rows->rendered.push_back(ix);
      const float height = ix < rows->heights.size() ? rows->heights[ix] : 0.0f;
      Div row = div().size(Size<Length>{Length(DefiniteLength::from_fraction(1)), Length(px(height))})
                    .background(Fill(k_row_color));
      if (rows->decorate)
        return rows->decorate(ix, std::move(row));
      return into_any_element(std::move(row));
    }).size(*size);
    if (padding)
      return std::move(element).padding(*padding);
    return element;
  }
};

// One list in one window of 200 × `height`, the list filling it.
class ListWindow {
 public:
  ListWindow(ListState state, std::vector<float> heights, float height = 300,
             std::optional<DefiniteLength> padding = std::nullopt)
      : state(std::move(state)),
        rows(std::make_shared<Rows>()),
        size(std::make_shared<Size<Length>>(testing::size_of(200, height))) {
    rows->heights = std::move(heights);
    handle = testing::open_view<ListView>(
        cx,
        [&](Context<ListView>&) {
          return ListView{this->state, rows, size, padding};
        },
        {px(200), px(height)});
  }

  // Draws a frame now (every view renders again).
  void draw() {
    rows->rendered.clear();
    testing::test_window(cx, handle).simulate_request_frame({.must_present = false, .must_render = true});
  }
  // Delivers a frame request as the platform would at its next refresh.
  void frame() { testing::test_window(cx, handle).simulate_request_frame(); }

  // The tops of the row quads drawn in the last frame, in logical pixels.
  std::vector<float> drawn_tops() {
    std::vector<float> tops;
    const Scene* scene = testing::test_window(cx, handle).last_drawn_scene();
    if (scene == nullptr)
      return tops;
    for (const Quad& quad : scene->quads())
      tops.push_back(quad.bounds.origin.y.value());
    return tops;
  }

  // Which records are measured, as a list of indices.
  std::vector<std::size_t> measured() const {
    std::vector<std::size_t> indices;
    std::size_t ix = 0;
    for (const ListItem& item : state.items()) {
      if (item.measured)
        indices.push_back(ix);
      ++ix;
    }
    return indices;
  }

  template <class F>
  decltype(auto) in_window(F&& f) {
    return testing::in_window(cx, handle, std::forward<F>(f));
  }

  testing::TestAppContext cx;
  ListState state;
  std::shared_ptr<Rows> rows;
  // The list's size; takes effect at the next draw.
  std::shared_ptr<Size<Length>> size;
  AnyWindowHandle handle;
};

inline std::vector<float> uniform_heights(std::size_t count, float height) {
  return std::vector<float>(count, height);
}

inline std::vector<std::size_t> index_range(std::size_t from, std::size_t to) {
  std::vector<std::size_t> indices;
  for (std::size_t i = from; i < to; ++i)
    indices.push_back(i);
  return indices;
}

}  // namespace fendrel::list_tests
