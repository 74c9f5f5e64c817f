// The selectable text element on the test platform, in the monospace test
// font (10 px per character, 26 px lines): what it draws with and without a
// selection, the rectangles of its highlight, the selection state it keeps
// under its id, and the frame it asks for when its selected text changes
// while it paints.
#include "fendrel_base/selectable_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/theme/theme.h"

namespace fendrel_base::selectable_text {
namespace {

using namespace fendrel;
using fendrel::testing::draw_frame;
using fendrel::testing::in_window;
using fendrel::testing::open_view;
using fendrel::testing::sized;
using fendrel::testing::TestAppContext;
using fendrel::testing::Tree;
using text_selection::SelectionEndpoint;
using text_selection::WindowSelectionState;

Point<Pixels> sel_pt(float x, float y) { return {px(x), px(y)}; }

// What a quad or glyph leaves on screen, compared exactly.
struct SelDrawn {
  // Entry i of quad_colors belongs to entry i of quads, and the three glyph vectors run in step in
  // the same way. drawn pushes to them together, which is what lets a test look up a colour by the
  // index of its rectangle.
  std::vector<Bounds<ScaledPixels>> quads;
  std::vector<Hsla> quad_colors;
  std::vector<Bounds<ScaledPixels>> glyphs;
  std::vector<Hsla> glyph_colors;
  std::vector<AtlasTile> tiles;
};

// The tests follow one order: open a window, acquire its selection state, draw so that the element
// registers a participant, write a selection with select, then draw again to see the highlight.
// Reading a participant before a frame has been drawn with the state in place finds nothing
// registered.
class SelectableTextElement : public ::testing::Test {
 protected:
  // A window showing `make()` inside a fixed 200 x 100 box at the origin.
  AnyWindowHandle open(std::function<AnyElement()> make) {
    // The factory runs again when the tree is rebuilt for a later frame, so it must be callable
    // many times and own what it captures. Tests that change the content between frames capture
    // shared pointers and write through them.
    return open_view<Tree>(cx, [make = std::move(make)](auto&) {
      return Tree{[make](Window&, App&) { return into_any_element(sized(div(), 200, 100).child(make())); }};
    });
  }

  // Draws a frame first and then copies the scene's primitives out, so the result reflects the
  // state at the time of the call and stays comparable after later frames have replaced the scene.
  SelDrawn drawn(AnyWindowHandle window) {
    draw_frame(cx, window, true);
    return in_window(cx, window, [](Window& w, App&) {
      SelDrawn out;
      const Scene& scene = w.rendered_frame().scene;
      for (const Quad& quad : scene.quads()) {
        out.quads.push_back(quad.bounds);
        out.quad_colors.push_back(quad.background.solid);
      }
      for (const MonochromeSprite& glyph : scene.monochrome_sprites()) {
        out.glyphs.push_back(glyph.bounds);
        out.glyph_colors.push_back(glyph.color);
        out.tiles.push_back(glyph.tile);
      }
      return out;
    });
  }

  // The caller has to hold on to the returned handle for as long as the window should have a
  // selection state; the state is released with its last handle.
  Entity<WindowSelectionState> acquire(AnyWindowHandle window) {
    return cx.update([&](App& app) { return WindowSelectionState::acquire(window.id, app); });
  }

  // The one participant registered since the last `forget`.
  text_selection::ParticipantRegistration only_participant(const Entity<WindowSelectionState>& state) {
    return cx.update([&](App& app) {
      const auto& participants = state.read(app).participants;
      EXPECT_EQ(participants.size(), 1u);
      return participants.begin()->second;
    });
  }

  // Empties the map by hand so that the next frame's registrations are the only entries. Without
  // it a participant left from an earlier frame, such as one under an earlier id, could still be
  // counted by only_participant.
  void forget_participants(const Entity<WindowSelectionState>& state) {
    cx.update([&](App& app) {
      state.update(app, [](WindowSelectionState& kept, Context<WindowSelectionState>&) { kept.participants.clear(); });
    });
  }

  // Selects from `anchor` to `head`, both relative to the participant's
  // bounds, as a drag over it would leave the window state.
  void select(const Entity<WindowSelectionState>& state, const text_selection::ParticipantRegistration& over,
              Point<Pixels> anchor, Point<Pixels> head) {
    // The flags say that the pointer was inside the participant and on its text, as they would be
    // for a drag that really touched characters. The key point equals the position because nothing
    // has scrolled in between.
    auto endpoint = [&](Point<Pixels> at) {
      SelectionEndpoint made;
      made.participant = over.participant;
      made.position = at;
      made.key_point = at;
      made.inside = true;
      made.on_text = true;
      return made;
    };
    cx.update([&](App& app) {
      state.update(app, [&](WindowSelectionState& kept, Context<WindowSelectionState>& c) {
        kept.anchor = endpoint(anchor);
        kept.head = endpoint(head);
        // Without an extent a selection publishes nothing, however far apart its ends are. Both
        // ends and this flag are set before publishing, since publishing is what hands the
        // participant the snapshot its next paint reads.
        kept.has_extent = true;
        kept.publish_snapshots(c.app());
      });
    });
  }

  TestAppContext cx;
};

TEST_F(SelectableTextElement, WithoutAHighlightItDrawsExactlyLikeStyledText) {
  const std::string text = "abcd\nefgh wraps";
  const AnyWindowHandle plain = open([text] { return into_any_element(StyledText(SharedString(text))); });
  const SelDrawn expected = drawn(plain);
  // These two checks give the comparison below its meaning: there are glyphs to compare, and plain
  // text paints no quads, so a quad in the other window could only come from the selectable
  // element.
  ASSERT_FALSE(expected.glyphs.empty());
  ASSERT_TRUE(expected.quads.empty());

  struct Case {
    const char* name;
    bool layer;
  };
  for (const Case c : {Case{"with a selection state, nothing selected", true}, Case{"without a layer", false}}) {
    const AnyWindowHandle shown = open([text] { return into_any_element(SelectableText("text", text)); });
    // Left empty in the second case, so that window never gets a selection state; in the first it
    // keeps the state alive until the end of the pass.
    std::optional<Entity<WindowSelectionState>> state;
    if (c.layer)
      state = acquire(shown);
    // The first pass draws with the participant's state newly made or just found, the second with
    // the state kept under the id; neither may change what is painted.
    for (int frame = 0; frame < 2; ++frame) {
      const SelDrawn got = drawn(shown);
      EXPECT_EQ(got.quads, expected.quads) << c.name;
      EXPECT_EQ(got.glyphs, expected.glyphs) << c.name;
      EXPECT_EQ(got.glyph_colors, expected.glyph_colors) << c.name;
      // Equal tiles mean the same glyph images were painted, not merely boxes of the same size in
      // the same places.
      EXPECT_EQ(got.tiles, expected.tiles) << c.name;
    }
    if (state) {
      // It took part all the same, with its bounds and its text.
      const text_selection::ParticipantRegistration registered = only_participant(*state);
      cx.update([&](App& app) {
        // This element offers its whole box as the one rectangle that counts as text, so the hit
        // rectangle and the bounds must be equal.
        EXPECT_EQ(registered.registration->hit_bounds.size(), 1u);
        EXPECT_EQ(registered.registration->hit_bounds.front(), registered.registration->bounds);
        // Its place in reading order, taken from the counter the text views
        // number theirs from, is that of its run too.
        EXPECT_GE(registered.registration->order, 1u);
        ASSERT_EQ(registered.participant.upgrade()->read(app).runs.size(), 1u);
        EXPECT_EQ(registered.participant.upgrade()->read(app).runs.front().order, registered.registration->order);
        ASSERT_TRUE(registered.registration->rendered);
        // The registration holds the marker weakly. That it can still be upgraded after the frame
        // shows that something else, not the registration, keeps it alive.
        EXPECT_TRUE(registered.registration->rendered->upgrade());
        EXPECT_EQ(registered.participant.upgrade()->read(app).text, text);
      });
    }
  }
}

TEST_F(SelectableTextElement, TheHighlightCoversEachVisualLineOfTheSelection) {
  // Three lines of four characters, 26 px apart, starting at the origin.
  const AnyWindowHandle shown = open([] { return into_any_element(SelectableText("lines", "abcd\nefgh\nijkl")); });
  const Entity<WindowSelectionState> state = acquire(shown);
  drawn(shown);
  const text_selection::ParticipantRegistration registered = only_participant(state);
  const Bounds<Pixels> bounds = registered.registration->bounds;
  ASSERT_EQ(bounds.origin, sel_pt(0, 0));
  // A line that the selection runs past is highlighted to the element's right edge, not to its
  // last glyph. The text is only 40 px wide, so the check that follows makes sure the two edges
  // can be told apart.
  const float right = bounds.size.width.value();
  ASSERT_GT(right, 40.0f);

  struct Rect {
    float x0, y0, x1, y1;
  };
  struct Case {
    const char* name;
    Point<Pixels> anchor;
    Point<Pixels> head;
    // What reaches the screen: a rectangle of no width leaves nothing.
    std::vector<Rect> rects;
    std::string selected;
  };
  // The heights 13, 39 and 65 are the middles of the three rows. From x = 20 on the first row the
  // characters centred at 25 and 35 are taken, "cd"; up to x = 20 on the second row those centred
  // at 5 and 15, "ef". In the last case the head stands before the first character of row two, so
  // only the line feed is added and row two shows no rectangle.
  const Case cases[] = {
      {"inside one line", sel_pt(10, 13), sel_pt(30, 13), {{10, 0, 30, 26}}, "bc"},
      {"over two lines", sel_pt(20, 13), sel_pt(20, 39), {{20, 0, right, 26}, {0, 26, 20, 52}}, "cd\nef"},
      {"the same, dragged backwards", sel_pt(20, 39), sel_pt(20, 13), {{20, 0, right, 26}, {0, 26, 20, 52}},
       "cd\nef"},
      {"over three lines", sel_pt(20, 13), sel_pt(20, 65),
       {{20, 0, right, 26}, {0, 26, right, 52}, {0, 52, 20, 78}}, "cd\nefgh\nij"},
      {"ending just after a line break", sel_pt(20, 13), sel_pt(0, 39), {{20, 0, right, 26}}, "cd\n"},
  };
  const Hsla selection = cx.update([](App& app) { return theme::Theme::global(app).tokens.colors.selection; });
  for (const Case& c : cases) {
    // One registration serves all the cases because the id keeps the same participant from frame
    // to frame. The selection has to be published before the draw, which turns it into rectangles
    // and selected text.
    select(state, registered, c.anchor, c.head);
    const SelDrawn got = drawn(shown);
    ASSERT_EQ(got.quads.size(), c.rects.size()) << c.name;
    for (std::size_t i = 0; i < c.rects.size(); ++i) {
      // The test window draws at a scale of 1.
      const Rect& r = c.rects[i];
      // The table lists corners while a Bounds holds an origin and a size, hence the subtractions:
      // {20, 0, 40, 26} would become an origin of (20, 0) and a size of 20 x 26.
      const Bounds<ScaledPixels> want{{ScaledPixels(r.x0), ScaledPixels(r.y0)},
                                      {ScaledPixels(r.x1 - r.x0), ScaledPixels(r.y1 - r.y0)}};
      EXPECT_EQ(got.quads[i], want) << c.name << ", rectangle " << i;
      EXPECT_EQ(got.quad_colors[i], selection) << c.name;
    }
    // The glyphs lie over the highlight and look as they did.
    EXPECT_FALSE(got.glyphs.empty()) << c.name;
    cx.update([&](App& app) {
      // The cached text is written while the element paints, so it is checked after the draw and
      // must match the rectangles seen in that same frame.
      EXPECT_EQ(registered.participant.upgrade()->read(app).selected_text_cache, c.selected) << c.name;
    });
  }
}

TEST_F(SelectableTextElement, ItsOwnColoursAndAnEmptyTextAreTakenAsGiven) {
  // Given on the element, this colour must win over the theme's selection colour that the previous
  // test expects.
  const Hsla own{0.5f, 1, 0.5f, 1};
  const AnyWindowHandle coloured = open(
      [own] { return into_any_element(SelectableText("coloured", "abcd").with_selection_color(own)); });
  const Entity<WindowSelectionState> state = acquire(coloured);
  drawn(coloured);
  select(state, only_participant(state), sel_pt(10, 13), sel_pt(30, 13));
  const SelDrawn got = drawn(coloured);
  ASSERT_EQ(got.quad_colors.size(), 1u);
  EXPECT_EQ(got.quad_colors.front(), own);

  // A text style of its own reaches the glyphs, and only this element's.
  TextStyleRefinement red;
  red.color = Hsla{0, 1, 0.5f, 1};
  const AnyWindowHandle styled = open([red] {
    return into_any_element(sized(div(), 200, 100)
                                .child(SelectableText("styled", "ab").with_text_style(red))
                                .child(SelectableText("plain", "cd")));
  });
  const SelDrawn glyphs = drawn(styled);
  // Glyphs come in paint order, the two of "ab" and then the two of "cd", so the first pair must
  // be red and the second must not have taken the refinement over from its sibling.
  ASSERT_EQ(glyphs.glyph_colors.size(), 4u);
  EXPECT_EQ(glyphs.glyph_colors[0], *red.color);
  EXPECT_EQ(glyphs.glyph_colors[1], *red.color);
  EXPECT_NE(glyphs.glyph_colors[2], *red.color);
  EXPECT_NE(glyphs.glyph_colors[3], *red.color);

  // Nothing to select in an empty text, even under a selection over it.
  const AnyWindowHandle empty = open([] { return into_any_element(SelectableText("empty", "")); });
  const Entity<WindowSelectionState> empty_state = acquire(empty);
  drawn(empty);
  select(empty_state, only_participant(empty_state), sel_pt(0, 0), sel_pt(100, 60));
  // The second frame is drawn with whatever the first one stored, and must still paint neither a
  // highlight nor a glyph.
  for (int frame = 0; frame < 2; ++frame) {
    const SelDrawn none = drawn(empty);
    EXPECT_TRUE(none.quads.empty());
    EXPECT_TRUE(none.glyphs.empty());
  }
}

// Checks the geometry alone, without a window. Both positions are the tops of their rows, and the
// first comes before the second in reading order in all the cases.
TEST(SelectableTextHighlight, RectanglesFollowTheVisualLinesBetweenTheTwoPositions) {
  // Rows of 26 px between x = 100 and x = 300.
  struct Rect {
    float x0, y0, x1, y1;
  };
  struct Case {
    const char* name;
    Point<Pixels> p0;
    Point<Pixels> p1;
    std::vector<Rect> rects;
  };
  // With six rows from y = 50 to y = 180, the first reaches from x = 150 to the right edge, the
  // four between them merge into one rectangle from 76 to 180, and the last goes from the left
  // edge to x = 120. Adjacent rows have no middle rectangle at all. Rectangles of no width are
  // part of the result here, although they leave nothing on screen.
  const Case cases[] = {
      {"one row", sel_pt(110, 50), sel_pt(150, 50), {{110, 50, 150, 76}}},
      {"nothing on one row", sel_pt(110, 50), sel_pt(110, 50), {{110, 50, 110, 76}}},
      {"two adjacent rows", sel_pt(150, 50), sel_pt(120, 76), {{150, 50, 300, 76}, {100, 76, 120, 102}}},
      {"three rows", sel_pt(150, 50), sel_pt(120, 102),
       {{150, 50, 300, 76}, {100, 76, 300, 102}, {100, 102, 120, 128}}},
      {"many rows share one middle", sel_pt(150, 50), sel_pt(120, 180),
       {{150, 50, 300, 76}, {100, 76, 300, 180}, {100, 180, 120, 206}}},
      {"ending just after a line break", sel_pt(150, 50), sel_pt(100, 76),
       {{150, 50, 300, 76}, {100, 76, 100, 102}}},
  };
  for (const Case& c : cases) {
    // The last three arguments are the row height, the left edge and the width, so the right edge
    // in the table is 100 + 200 = 300.
    const std::vector<Bounds<Pixels>> got = highlight_rectangles(c.p0, c.p1, px(26), px(100), px(200));
    ASSERT_EQ(got.size(), c.rects.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const Rect& r = c.rects[i];
      EXPECT_EQ(got[i], (Bounds<Pixels>::from_corners(sel_pt(r.x0, r.y0), sel_pt(r.x1, r.y1))))
          << c.name << ", rectangle " << i;
    }
  }
}

TEST_F(SelectableTextElement, AnIdKeepsItsSelectionStateAcrossFrames) {
  // Shared with the factory, so that assigning through these pointers changes what the next frame
  // builds without opening another window.
  auto id = std::make_shared<std::string>("first");
  auto text = std::make_shared<std::string>("kept");
  auto shown_now = std::make_shared<bool>(true);
  const AnyWindowHandle shown = open([id, text, shown_now]() -> AnyElement {
    if (!*shown_now)
      return into_any_element(div());
    return into_any_element(SelectableText(SharedString(*id), *text));
  });
  const Entity<WindowSelectionState> state = acquire(shown);
  // Draws one frame and returns the entity id of the participant it registered. Forgetting comes
  // first, so that the id read is from this frame and not a leftover.
  auto participant_now = [&] {
    forget_participants(state);
    drawn(shown);
    return only_participant(state).participant.entity_id();
  };
  const EntityId first = participant_now();
  EXPECT_EQ(participant_now(), first);
  // A new text under the same id keeps the state and the text it was made
  // with; the runs carry the new one.
  *text = "changed";
  EXPECT_EQ(participant_now(), first);
  cx.update([&](App& app) {
    const auto& participants = state.read(app).participants;
    ASSERT_EQ(participants.size(), 1u);
    const text_selection::SelectableTextState& kept = participants.begin()->second.participant.upgrade()->read(app);
    EXPECT_EQ(kept.text, "kept");
    ASSERT_EQ(kept.runs.size(), 1u);
    // Highlighting works from the runs of the current frame, so a stale text in the state does no
    // harm to what is selected; but the runs must follow each change.
    EXPECT_EQ(kept.runs.front().text.view(), "changed");
  });
  *id = "second";
  const EntityId second = participant_now();
  EXPECT_NE(second, first);
  // One frame left out starts over.
  *shown_now = false;
  forget_participants(state);
  // Draws an empty box, so nothing uses the id in this frame. Its element state is dropped, and
  // the same id then gets a new entity when it is shown again.
  drawn(shown);
  *shown_now = true;
  EXPECT_NE(participant_now(), second);
}

TEST_F(SelectableTextElement, ACallersHandleIsUsedAndNoStateIsKept) {
  // The test owns this handle and the factory holds a copy, so the same entity comes back in both
  // frames without any state being kept under the element's id.
  const text_selection::TextSelectionHandle own =
      cx.update([](App& app) { return text_selection::TextSelectionHandle::make("own", app); });
  const AnyWindowHandle shown = open([handle = own] {
    return into_any_element(SelectableText::build(ElementId("given"), handle, SharedString("own")));
  });
  const Entity<WindowSelectionState> state = acquire(shown);
  for (int frame = 0; frame < 2; ++frame) {
    forget_participants(state);
    drawn(shown);
    EXPECT_EQ(only_participant(state).participant.entity_id(), own.entity_id());
  }
}

TEST_F(SelectableTextElement, WithoutALayerNothingIsEverHighlighted) {
  const AnyWindowHandle shown = open([] { return into_any_element(SelectableText("alone", "abcd\nefgh")); });
  // A selection in another window reaches nobody here.
  const AnyWindowHandle other = open([] { return into_any_element(div()); });
  // The other window gets a state while the one with the text does not. If the element registered
  // with any state it could find, its participant would turn up in this one.
  const Entity<WindowSelectionState> elsewhere = acquire(other);
  for (int frame = 0; frame < 3; ++frame) {
    const SelDrawn got = drawn(shown);
    EXPECT_TRUE(got.quads.empty());
    EXPECT_FALSE(got.glyphs.empty());
  }
  cx.update([&](App& app) {
    // Painting three frames must not have made a state as a side effect; the element only takes
    // part in one that exists.
    EXPECT_FALSE(WindowSelectionState::existing(shown.id, app));
    EXPECT_TRUE(elsewhere.read(app).participants.empty());
  });
}

TEST_F(SelectableTextElement, AChangedSelectedTextAsksForOneMoreFrame) {
  const AnyWindowHandle shown = open([] { return into_any_element(SelectableText("mend", "abcd")); });
  const Entity<WindowSelectionState> state = acquire(shown);
  // Frames are driven through the platform's requests here and not through drawn, so that the
  // count shows which requests really led to a frame.
  fendrel::testing::TestWindow& platform = fendrel::testing::test_window(cx, shown);
  auto frames = [&] { return fendrel::testing::frames_drawn(cx, shown); };
  platform.simulate_request_frame();
  const std::uint64_t start = frames();
  ASSERT_GE(start, 1u);
  // Nothing changes: no frame.
  platform.simulate_request_frame();
  EXPECT_EQ(frames(), start);

  select(state, only_participant(state), sel_pt(10, 13), sel_pt(30, 13));
  // Marks the window as needing a frame, which the next request then draws. That accounts for the
  // first extra frame; the second one has to be asked for by the element.
  in_window(cx, shown, [](Window& w, App&) { w.refresh(); });
  platform.simulate_request_frame();
  EXPECT_EQ(frames(), start + 1);
  // Its selected text changed while it painted: one more frame follows...
  platform.simulate_request_frame();
  EXPECT_EQ(frames(), start + 2);
  // ...and only one, as the text is the same now.
  platform.simulate_request_frame();
  platform.simulate_request_frame();
  // Painting "bc" a second time leaves the cache as it was, so no further frame is requested. If
  // each paint asked again, these two requests would raise the count and the window would never
  // come to rest.
  EXPECT_EQ(frames(), start + 2);
  cx.update([&](App& app) {
    const auto& participants = state.read(app).participants;
    ASSERT_EQ(participants.size(), 1u);
    EXPECT_EQ(participants.begin()->second.participant.upgrade()->read(app).selected_text_cache, "bc");
  });
}

}  // namespace
}  // namespace fendrel_base::selectable_text
