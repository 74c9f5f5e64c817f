// The scrollable area in a window: the outer box takes the caller's sizes,
// the content fills at least the area along the scrolling axis, each axis
// scrolls (or stays) as the rules say under the wheel, one call site keeps
// one position, the bar shows on hover and while scrolling where the
// platform leaves scrollbars to the application, and degenerate content
// draws without trouble.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_component/scroll/scrollable.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component {
namespace {

using namespace fendrel;
using fendrel::testing::PointerWindow;
using scroll::scrollable::Scrollable;
using scroll::scrollable::ScrollbarAxis;

const Hsla k_scrollable_content{0.58f, 0.5f, 0.5f, 1};

void scrollable_setup(App& app) {
  if (!app.has_global<theme::Theme>())
    theme::init(app);
}

// `rows` rows of 20 by `row_width` pixels in a column, on a coloured
// background, sized `width` by `height` by the caller.
Div scrollable_rows(std::size_t rows, float row_width, float width, float height) {
  Div content = div()
                    .display(Display::Flex)
                    .flex_direction(FlexDirection::Column)
                    .background(Fill(k_scrollable_content))
                    .size(Size<Length>{Length(px(width)), Length(px(height))});
  for (std::size_t row = 0; row < rows; ++row)
    content.push_child(into_any_element(
        div().flex_shrink(0.0f).size(Size<Length>{Length(px(row_width)), Length(px(20))})));
  return content;
}

// One call site for every body built through it.
Scrollable scrollable_body(Div content, ScrollbarAxis axis) {
  return scroll::scrollable::scrollable(std::move(content), axis);
}

// What the last frame built: the body's id.
struct ScrollableProbe {
  std::optional<ElementId> id;
};

// The content's quad, by its colour: where the area shows it.
std::optional<Quad> scrollable_content_quad(PointerWindow& w) {
  for (const Quad& quad : w.scene().quads())
    if (quad.background.solid == k_scrollable_content)
      return quad;
  return std::nullopt;
}

PointerWindow scrollable_window(std::function<Div()> content, ScrollbarAxis axis,
                                std::shared_ptr<ScrollableProbe> probe = std::make_shared<ScrollableProbe>()) {
  return PointerWindow(
      [content = std::move(content), axis, probe](Window&, App& app) {
        scrollable_setup(app);
        Scrollable body = scrollable_body(content(), axis);
        probe->id = body.id();
        return into_any_element(div().child(std::move(body)));
      },
      {px(400), px(300)}, false);
}

TEST(ScrollableTest, TheOuterBoxTakesTheCallersSizeAndTheContentFillsIt) {
  auto probe = std::make_shared<ScrollableProbe>();
  PointerWindow w = scrollable_window([] { return scrollable_rows(2, 50, 200, 100); }, ScrollbarAxis::Vertical, probe);
  ASSERT_TRUE(probe->id);
  EXPECT_EQ(probe->id->kind(), ElementIdKind::CodeLocation) << "the id is the building call's location";
  const std::optional<Quad> content = scrollable_content_quad(w);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->bounds.size.width.value(), 200.0f);
  EXPECT_EQ(content->bounds.size.height.value(), 100.0f) << "two rows, stretched to the area's height";
}

TEST(ScrollableTest, EachAxisScrollsOnlyAsItsRulesSay) {
  struct Case {
    const char* name;
    ScrollbarAxis axis;
    ScrollDelta wheel;
    float want_x, want_y;
  };
  const Case cases[] = {
      {"vertical wheel on a vertical area", ScrollbarAxis::Vertical, ScrollDelta::pixels({px(0), px(-60)}), 0, -60},
      {"sideways wheel on a vertical area", ScrollbarAxis::Vertical, ScrollDelta::pixels({px(-60), px(0)}), 0, 0},
      {"sideways wheel on a horizontal area", ScrollbarAxis::Horizontal, ScrollDelta::pixels({px(-60), px(0)}), -60,
       0},
      {"vertical wheel on a horizontal area", ScrollbarAxis::Horizontal, ScrollDelta::pixels({px(0), px(-60)}), 0, 0},
  };
  for (const Case& c : cases) {
    auto probe = std::make_shared<ScrollableProbe>();
    // 40 rows of 600 pixels in a 200 by 100 box: too long and too wide.
    PointerWindow w = scrollable_window([] { return scrollable_rows(40, 600, 200, 100); }, c.axis, probe);
    w.wheel(50, 50, c.wheel);
    const std::optional<Quad> content = scrollable_content_quad(w);
    ASSERT_TRUE(content) << c.name;
    EXPECT_EQ(content->bounds.origin.x.value(), c.want_x) << c.name;
    EXPECT_EQ(content->bounds.origin.y.value(), c.want_y) << c.name;
    // The box clips across the scrolling axis only where it scrolls.
    EXPECT_EQ(content->content_mask.bounds.size.height.value(), 100.0f) << c.name;
  }
}

TEST(ScrollableTest, OneCallSiteKeepsOnePosition) {
  auto which = std::make_shared<int>(0);
  auto probe = std::make_shared<ScrollableProbe>();
  PointerWindow w = scrollable_window(
      [which] { return scrollable_rows(*which == 0 ? 40 : 30, 50, 200, 100); }, ScrollbarAxis::Vertical, probe);
  w.wheel(50, 50, ScrollDelta::pixels({px(0), px(-80)}));
  const ElementId first = *probe->id;
  *which = 1;
  w.with_window([](Window& window, App&) { window.refresh(); });
  EXPECT_EQ(*probe->id, first);
  ASSERT_TRUE(scrollable_content_quad(w));
  EXPECT_EQ(scrollable_content_quad(w)->bounds.origin.y.value(), -80.0f) << "another body from the same call site";
  EXPECT_EQ(scrollable_content_quad(w)->bounds.size.height.value(), 600.0f) << "the new body was drawn";
}

// The drawn thumb of a 200-pixel-wide vertical body: a quad of the theme's
// thumb colour, at any opacity above none, in the bar's strip at the right.
std::optional<Quad> scrollable_thumb(PointerWindow& w) {
  Hsla thumb;
  w.cx.update([&](App& app) { thumb = theme::Theme::global(app).colors.scrollbar_thumb_background; });
  for (const Quad& quad : w.scene().quads()) {
    const Hsla c = quad.background.solid;
    if (c.h == thumb.h && c.s == thumb.s && c.l == thumb.l && c.a > 0 && quad.bounds.origin.x.value() >= 184 &&
        quad.bounds.size.width.value() <= 10)
      return quad;
  }
  return std::nullopt;
}

TEST(ScrollableTest, TheBarShowsWhileItsStripIsHoveredOrTheAreaScrolls) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    // Nothing: the mode the start-up chose on a platform that leaves
    // scrollbars to the application, as Linux does.
    std::optional<theme::ScrollbarMode> mode;
    bool hover_shows;
  };
  const Case cases[] = {
      {"start-up mode", std::nullopt, true},
      {"while scrolling", theme::ScrollbarMode::WhileScrolling, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 40 rows in a 200 by 100 body: its bar's strip is x 184 to 200.
    PointerWindow w = scrollable_window([] { return scrollable_rows(40, 50, 200, 100); }, ScrollbarAxis::Vertical);
    if (c.mode)
      w.cx.update([&](App& app) { theme::Theme::set_scrollbar_mode(*c.mode, app); });
    else
      w.cx.update([](App& app) {
        EXPECT_EQ(theme::Theme::global(app).scrollbar_mode, theme::ScrollbarMode::OnHover);
      });
    w.advance(3s);
    EXPECT_FALSE(scrollable_thumb(w)) << "hidden at rest";
    w.move(300, 200);
    w.advance(1s);
    EXPECT_FALSE(scrollable_thumb(w)) << "hidden with the pointer away from the area";
    w.move(100, 50);
    w.advance(1s);
    EXPECT_FALSE(scrollable_thumb(w)) << "hidden with the pointer over the content away from the strip";
    w.move(192, 50);
    w.advance(400ms);
    EXPECT_EQ(scrollable_thumb(w).has_value(), c.hover_shows) << "the pointer over the strip";
    if (c.hover_shows) {
      w.advance(3s);
      EXPECT_TRUE(scrollable_thumb(w)) << "it stays while the pointer stays";
    }
    w.move(300, 200);
    w.advance(3s);
    EXPECT_FALSE(scrollable_thumb(w)) << "gone after the pointer left";
    // A wheel over the content shows it in both modes until the delay has
    // passed and the fade has run.
    w.wheel(100, 50, ScrollDelta::pixels({px(0), px(-60)}));
    w.advance(400ms);
    EXPECT_TRUE(scrollable_thumb(w)) << "shown while scrolling";
    w.move(300, 200);
    w.advance(3s);
    EXPECT_FALSE(scrollable_thumb(w)) << "gone after the scroll";
  }
}

TEST(ScrollableTest, EmptyAndUnlaidContentDrawsASaneFrame) {
  PointerWindow empty = scrollable_window([] { return div().size(Size<Length>{Length(px(0)), Length(px(0))}); },
                                          ScrollbarAxis::Both);
  empty.wheel(1, 1, ScrollDelta::pixels({px(-10), px(-10)}));
  // A layer over a handle that no container ever laid out.
  PointerWindow layer(
      [](Window&, App& app) {
        scrollable_setup(app);
        return into_any_element(scroll::scrollable::ScrollbarLayer(
            ElementId::name(SharedString::from_static("layer")), std::make_shared<const ScrollHandle>(),
            ScrollbarAxis::Vertical));
      },
      {px(100), px(100)}, false);
  layer.wheel(50, 50, ScrollDelta::pixels({px(0), px(-10)}));
  SUCCEED();
}

TEST(ScrollableTest, TheMenuScrollbarGoesLast) {
  std::size_t children = 0;
  PointerWindow w(
      [&children](Window&, App& app) {
        scrollable_setup(app);
        const ScrollHandle handle;
        Stateful<Div> menu =
            div().overflow_y_scroll().track_scroll(handle).id(ElementId::name(SharedString::from_static("menu")));
        menu.push_child(into_any_element(div().size(Size<Length>{Length(px(50)), Length(px(400))})));
        Stateful<Div> with_bar =
            scroll::scrollable::ScrollableElement::scrollbar(std::move(menu), handle, ScrollbarAxis::Vertical);
        children = with_bar.child_count();
        return into_any_element(std::move(with_bar));
      },
      {px(100), px(100)}, false);
  EXPECT_EQ(children, 2u);
}

}  // namespace
}  // namespace fendrel_component
