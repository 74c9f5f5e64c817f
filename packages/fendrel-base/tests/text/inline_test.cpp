// The inline text element on the test platform, in the monospace test font
// (10 px per character, 26 px lines): it keeps its text layout from frame to
// frame while nothing changes, shares a state safely with another element
// in the same frame, paints its background ranges, and the retained layouts
// stay bounded however many states are drawn.
#include "fendrel_base/text/inline.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fendrel/testing/window_fixture.h"

namespace fendrel_base::text {
namespace {

using namespace fendrel;
using fendrel::testing::draw_frame;
using fendrel::testing::in_window;
using fendrel::testing::open_view;
using fendrel::testing::sized;
using fendrel::testing::TestAppContext;
using fendrel::testing::Tree;

SharedInlineState inline_state_of(std::string text) {
  SharedInlineState state = new_inline_state();
  // The lock lasts for this one statement, so the state is free again before an element is built
  // from it.
  state->lock()->text = SharedString(text);
  return state;
}

class InlineTextElement : public ::testing::Test {
 protected:
  // The map is shared by all tests in the process. Entries left by another test would upset the
  // sizes and identities checked here, so it is emptied on both sides of each test.
  void SetUp() override { RETAINED_LAYOUTS().clear(); }
  void TearDown() override { RETAINED_LAYOUTS().clear(); }

  // `make` runs again whenever the view renders, so a test can change what it captured by pointer
  // and see the effect in the next frame. The box has exactly the given size, while the window
  // never goes below 200 by 100; a width of 60 therefore wraps the text without narrowing the
  // window.
  AnyWindowHandle open(std::function<AnyElement()> make, float width = 200, float height = 100) {
    return open_view<Tree>(cx, [make = std::move(make), width, height](auto&) {
      return Tree{[make, width, height](Window&, App&) {
        return into_any_element(sized(div(), width, height).child(make()));
      }};
    }, {px(std::max(width, 200.0f)), px(std::max(height, 100.0f))});
  }

  struct Drawn {
    std::size_t glyphs = 0;
    std::vector<Bounds<ScaledPixels>> quads;
  };

  // Draws a new frame each time it is called, then copies the numbers out of the scene, so that
  // results of two frames can be compared.
  Drawn drawn(AnyWindowHandle window) {
    draw_frame(cx, window, true);
    return in_window(cx, window, [](Window& w, App&) {
      const Scene& scene = w.rendered_frame().scene;
      Drawn out;
      out.glyphs = scene.monochrome_sprites().size();
      for (const Quad& quad : scene.quads())
        out.quads.push_back(quad.bounds);
      return out;
    });
  }

  // The identity of the text layout parked for `state`, leaving it parked.
  const void* parked_layout(const SharedInlineState& state) {
    // Looking means taking the entry out, so it has to be put back below, or the next frame would
    // find no layout and shape the text again.
    std::optional<RetainedLayout> parked = take_retained_layout(state);
    if (!parked)
      return nullptr;
    // The address of the shared inner layout serves as its identity and is only compared. It is
    // read before the entry is moved away.
    const void* identity = &parked->styled_text.text_layout().inner();
    RETAINED_LAYOUTS().insert(RetainedLayoutMap::key_of(state), std::move(*parked));
    return identity;
  }

  TestAppContext cx;
};

TEST_F(InlineTextElement, AnUnchangedTextKeepsItsLayoutAndAChangeReshapes) {
  const SharedInlineState state = inline_state_of("hello world");
  // Shared with the closure so that the colour can change between frames of the same window.
  auto color = std::make_shared<Hsla>(Hsla::black());
  const AnyWindowHandle window = open([state, color] {
    InlineHighlight h;
    h.style.color = *color;
    return into_any_element(Inline(state, {}, {{{0, 5}, h}}, nullptr));
  });
  drawn(window);
  const void* first = parked_layout(state);
  ASSERT_NE(first, nullptr);
  drawn(window);
  // The element is built anew in each frame, so the same address means that the layout was carried
  // over through the map.
  EXPECT_EQ(parked_layout(state), first);

  // A new colour gives new runs: a new layout.
  *color = Hsla{0, 1, 0.5f, 1};
  drawn(window);
  const void* recoloured = parked_layout(state);
  ASSERT_NE(recoloured, nullptr);
  EXPECT_NE(recoloured, first);
  drawn(window);
  EXPECT_EQ(parked_layout(state), recoloured);

  // So does a new text in the state.
  state->lock()->text = SharedString("hello there");
  drawn(window);
  EXPECT_NE(parked_layout(state), recoloured);
}

TEST_F(InlineTextElement, HighlightsThatCannotBeRunsAreDropped) {
  // The bytes are a, b, two for the accented letter (2 and 3), c and d: 6 bytes, 5 glyphs. The
  // literal is split because the hex escape would otherwise swallow the "cd" as further digits.
  const SharedInlineState state = inline_state_of("ab\xc3\xa9" "cd");
  InlineHighlight h;
  h.style.font_weight = FontWeight::bold();
  const std::vector<HighlightEntry> given = {
      {{0, 1}, h}, {{0, 2}, h}, {{1, 1}, h}, {{3, 4}, h}, {{2, 4}, h}, {{5, 99}, h}, {{4, 6}, h},
  };
  // {0, 2} overlaps the kept {0, 1}, {1, 1} is empty, {3, 4} starts inside the two-byte letter and
  // {5, 99} runs past the end. A dropped range does not block later ones: {2, 4} and {4, 6} are
  // kept although each overlaps the dropped one before it.
  const std::vector<HighlightEntry> kept = {{{0, 1}, h}, {{2, 4}, h}, {{4, 6}, h}};
  auto make = [state, given] { return Inline(state, {}, given, nullptr); };
  // The filtering happens when the element is constructed, so it can be checked before anything is
  // drawn.
  EXPECT_EQ(make().highlights(), kept);
  const AnyWindowHandle window = open([make] { return into_any_element(make()); });
  EXPECT_EQ(drawn(window).glyphs, 5u);
}

TEST_F(InlineTextElement, TwoElementsOfOneStateBothDraw) {
  const SharedInlineState state = inline_state_of("abc");
  const AnyWindowHandle single = open([state] { return into_any_element(Inline(state, {}, {}, nullptr)); });
  const std::size_t one = drawn(single).glyphs;
  ASSERT_EQ(one, 3u);
  // Drawing the single element parked a layout for this state. Clearing it makes the first frame
  // below start with none.
  RETAINED_LAYOUTS().clear();
  const AnyWindowHandle window = open([state] {
    return into_any_element(div()
                                .child(Inline(state, {}, {}, nullptr))
                                .child(Inline(state, {}, {}, nullptr)));
  });
  // The first frame starts with nothing parked, and later ones find one layout for two elements.
  // Both must draw their 3 glyphs in either situation.
  for (int frame = 0; frame < 3; ++frame)
    EXPECT_EQ(drawn(window).glyphs, 2 * one) << frame;
  // Entries are keyed by state, so the two elements leave one entry between them.
  EXPECT_EQ(RETAINED_LAYOUTS().size(), 1u);
}

TEST_F(InlineTextElement, BackgroundsFillTheirRangesRowByRow) {
  const Hsla red{0, 1, 0.5f, 1};
  const Hsla blue{0.66f, 1, 0.5f, 1};
  struct Case {
    const char* name;
    std::vector<std::pair<ByteRange, Hsla>> backgrounds;
    std::vector<Bounds<ScaledPixels>> quads;
  };
  auto box = [](float x, float y, float w, float h) {
    return Bounds<ScaledPixels>{{ScaledPixels(x), ScaledPixels(y)}, {ScaledPixels(w), ScaledPixels(h)}};
  };
  // The text wraps after the space, so byte 5 starts the second row at y 26. Range 2 to 7 gives x
  // 20 to 50 on the first row and 0 to 20 on the second; boxes are written as x, y, width, height.
  // A range starting at the text's end, 9, paints nothing.
  const Case cases[] = {
      {"none", {}, {}},
      {"one row", {{{2, 4}, red}}, {box(20, 0, 20, 26)}},
      {"across the wrap", {{{2, 7}, red}}, {box(20, 0, 30, 26), box(0, 26, 20, 26)}},
      {"in list order", {{{0, 1}, red}, {{5, 6}, blue}}, {box(0, 0, 10, 26), box(0, 26, 10, 26)}},
      {"past the text", {{{9, 20}, red}}, {}},
  };
  for (const Case& c : cases) {
    RETAINED_LAYOUTS().clear();
    const SharedInlineState state = inline_state_of("abcd efgh");
    const AnyWindowHandle window = open(
        [state, backgrounds = c.backgrounds] {
          Inline text(state, {}, {}, nullptr);
          text.backgrounds = backgrounds;
          return into_any_element(std::move(text));
        },
        60, 100);
    // The second frame can reuse the layout parked by the first and must paint the same quads from
    // it.
    for (int frame = 0; frame < 2; ++frame) {
      EXPECT_EQ(drawn(window).quads, c.quads) << c.name << " frame " << frame;
    }
  }
}

TEST_F(InlineTextElement, RetainedLayoutsStayBoundedOverManyStates) {
  // 300 states more than the map can hold, so some live ones have to be evicted.
  constexpr std::size_t k_count = RetainedLayoutMap::k_capacity + 300;
  std::vector<SharedInlineState> states;
  for (std::size_t i = 0; i < k_count; ++i)
    states.push_back(inline_state_of("a"));
  // Every state drawn once, a window of them at a time, as scrolling
  // through a long document does; all of them stay alive.
  auto first = std::make_shared<std::size_t>(0);
  // `states` is captured by reference and must not change while the window draws; `first` is
  // shared so that the loop below can move the visible part.
  const AnyWindowHandle window = open([&states, first] {
    Div column = div();
    for (std::size_t i = *first; i < std::min(*first + 500, states.size()); ++i)
      column.push_child(into_any_element(Inline(states[i], {}, {}, nullptr)));
    return into_any_element(std::move(column));
  });
  std::size_t most = 0;
  // Steps of 500 over 4396 states take nine frames, the last with the remaining 396.
  for (*first = 0; *first < k_count; *first += 500) {
    drawn(window);
    most = std::max(most, RETAINED_LAYOUTS().size());
  }
  // Equality checks both sides: the map fills up completely and is never found above its limit
  // after a frame.
  EXPECT_EQ(most, RetainedLayoutMap::k_capacity);
  // The most recently drawn are the ones kept.
  EXPECT_TRUE(RETAINED_LAYOUTS().contains(RetainedLayoutMap::key_of(states.back())));
  // With 4396 states drawn in order and room for 4096, the first 300 have been pushed out.
  EXPECT_FALSE(RETAINED_LAYOUTS().contains(RetainedLayoutMap::key_of(states.front())));
}

}  // namespace
}  // namespace fendrel_base::text
