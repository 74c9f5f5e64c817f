// Cached views over the test platform: a clean cached view is not rendered
// again, and what its replay puts into the frame (scene, hitboxes, listeners,
// dispatch nodes, tab order) is what a fresh render of it puts there; a view
// that was notified, or whose bounds, clip or text style changed, renders
// again, and so does every view when the window refreshes.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/elements/anchored.h"
#include "fendrel/key_dispatch/dispatch_tree.h"
#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/window_fixture.h"

namespace fendrel {
namespace {

using testing::TestAppContext;
using testing::in_window;
using testing::open_view;
using testing::size_of;
using testing::test_window;

using CacheLog = std::shared_ptr<std::vector<std::string>>;

// The state that `CachedBox::render` keeps under the key "note". No test reads its value; only the
// identity of its entity matters, as a sign of whether the state survived.
struct CachedNote {
  int value = 0;
};

// A cached child: a focusable box with a key context, a click listener and a
// key listener; its colour is its state.
struct CachedBox {
  std::string name;
  Hsla color;
  FocusHandle handle;
  // Shared with `CacheScene::child_renders`, so a test can count renders without reading the
  // entity.
  std::shared_ptr<int> renders;
  CacheLog log;
  // The entity of the box's keyed state at its last render.
  std::optional<EntityId> kept;

  // Counts the render and records which entity backs the keyed state before building the element.
  // A replay skips this function, so neither `renders` nor `kept` moves then; that is how the
  // tests tell a replay from a render.
  AnyElement render(Window& window, Context<CachedBox>& cx) {
    ++*renders;
    kept = window
               .use_keyed_state<CachedNote>(ElementId("note"), cx.app(),
                                            [](Window&, Context<CachedNote>&) { return CachedNote{}; })
               .entity_id();
    // The listeners capture copies of the name and the log pointer rather than `this`, because
    // they stay in the frame after this call returns.
    const std::string n = name;
    CacheLog l = log;
    // A label (line layouts) and a marker drawn after the main tree.
    auto marker = deferred(testing::sized(div(), 4, 4).background(Fill(Hsla{0.1f, 1, 0.5f, 1})));
    return into_any_element(div()
                                .child(SharedString(name))
                                .child(std::move(marker))
                                .id(ElementId::name(SharedString(name)))
                                .size(size_of(100, 20))
                                .background(Fill(color))
                                .key_context(KeyContext::parse("Box"))
                                .track_focus(handle)
                                // A tab group holding the box's handle.
                                .tab_index(1)
                                .tab_group()
                                .on_click([n, l](const ClickEvent&, Window&, App&) { l->push_back("click:" + n); })
                                .on_key_down([n, l](const KeyDownEvent& e, Window&, App&) {
                                  // An "x" pressed while box c has the focus is logged as
                                  // "key:c:x".
                                  l->push_back("key:" + n + ":" + e.keystroke.key);
                                }));
  }
};

// Inputs of the host's render that a test may change from outside. Writing to them marks nothing
// dirty, so the host has to be notified afterwards for the new values to show.
struct CacheHostParams {
  float child_height = 20;
  std::optional<Hsla> text_color;
};

// Stacks its children as cached views, one row each.
struct CacheHost {
  std::vector<AnyView> children;
  std::shared_ptr<CacheHostParams> params;
  std::shared_ptr<int> renders;

  // With the default height of 20 the rows begin at y = 0, 20 and 40. A height of 25 changes the
  // bounds given to each cached view, while the box inside keeps its own 100 by 20 size.
  AnyElement render(Window&, Context<CacheHost>&) {
    ++*renders;
    Div root = div().display(Display::Flex).flex_direction(FlexDirection::Column).size(size_of(200, 100));
    if (params->text_color) {
      TextStyleRefinement text;
      text.color = *params->text_color;
      Div with = std::move(root).text(text);
      root = std::move(with);
    }
    // The children are wrapped anew in each host render, so a child's cached content has to be
    // found again from its view, not from the wrapper element.
    for (const AnyView& child : children)
      root.push_child(cached_view(child, StyleBuilder().size(size_of(100, params->child_height)).value()));
    return into_any_element(std::move(root));
  }
};

// The parts of a quad that a replay is compared on. A difference in another field of a quad goes
// unnoticed here.
struct QuadShape {
  Bounds<ScaledPixels> bounds;
  Background background;
  DrawOrder order;
  friend bool operator==(const QuadShape&, const QuadShape&) = default;
};

// One dispatch node. The parent is an id within the tree, so equality also requires replayed nodes
// to land at the same places as fresh ones. Key listeners are compared by number only; the tests
// check that they still work by sending input.
struct NodeShape {
  std::optional<DispatchNodeId> parent;
  std::optional<KeyContext> context;
  std::optional<FocusId> focus;
  std::optional<EntityId> view;
  std::size_t key_listeners = 0;
  friend bool operator==(const NodeShape&, const NodeShape&) = default;
};

// What a frame holds, without the identities that a fresh render renews
// (hitbox ids).
struct FrameShape {
  std::vector<QuadShape> quads;
  std::vector<Bounds<Pixels>> hitboxes;
  std::vector<NodeShape> nodes;
  std::vector<FocusId> tab_order;
  std::size_t mouse_listeners = 0;
  std::size_t cursor_styles = 0;
  std::size_t glyphs = 0;
  // The deferred draws' parent nodes.
  std::vector<DispatchNodeId> deferred_parents;
  friend bool operator==(const FrameShape&, const FrameShape&) = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of `FrameShape`. A node prints as its parent (-1 for none), then c, f and v for a context, focus
// id and view, then its listener count: " 0cf2" is a child of node 0 with a context, a focus id
// and two listeners.
void PrintTo(const FrameShape& shape, std::ostream* out) {
  *out << shape.quads.size() << " quads (orders";
  for (const QuadShape& quad : shape.quads)
    *out << " " << quad.order << "@" << quad.bounds.origin.y.value();
  *out << "), " << shape.hitboxes.size() << " hitboxes, " << shape.nodes.size() << " nodes (parents";
  for (const NodeShape& node : shape.nodes)
    *out << " " << (node.parent ? static_cast<long>(*node.parent) : -1L) << (node.context ? "c" : "")
         << (node.focus ? "f" : "") << (node.view ? "v" : "") << node.key_listeners;
  *out << "), " << shape.tab_order.size() << " tab stops, " << shape.mouse_listeners << " mouse listeners, "
       << shape.cursor_styles << " cursor requests, " << shape.glyphs << " glyphs, deferred draws under";
  for (DispatchNodeId parent : shape.deferred_parents)
    *out << " " << parent;
}

// Copies the comparable parts out of the frame, so that the result stays usable after later frames
// are drawn. The vectors keep the frame's order, which makes order part of the comparison.
FrameShape shape_of(const Frame& frame) {
  FrameShape shape;
  for (const Quad& quad : frame.scene.quads())
    shape.quads.push_back({quad.bounds, quad.background, quad.order});
  for (const Hitbox& hitbox : frame.hitboxes)
    shape.hitboxes.push_back(hitbox.bounds);
  for (std::size_t i = 0; i < frame.dispatch_tree.len(); ++i) {
    const DispatchNode& node = frame.dispatch_tree.node(i);
    shape.nodes.push_back({node.parent, node.context, node.focus_id, node.view_id, node.key_listeners.size()});
  }
  // Starts with no current stop and feeds each found id back into `next`. The node count bounds
  // the walk, so it ends even if `next` keeps returning a handle.
  std::optional<FocusId> at;
  for (std::size_t i = 0; i < frame.tab_stops.node_count(); ++i) {
    std::optional<FocusHandle> next = frame.tab_stops.next(at);
    if (!next)
      break;
    at = next->id();
    shape.tab_order.push_back(*at);
  }
  // A slot can be empty, so only those that hold a listener are counted, not the length of the
  // vector.
  for (const std::optional<MouseListener>& listener : frame.mouse_listeners)
    shape.mouse_listeners += listener.has_value() ? 1 : 0;
  shape.cursor_styles = frame.cursor_styles.size();
  // A glyph may be in either sprite list, so the sum does not depend on which kind of text
  // rendering is in use.
  shape.glyphs = frame.scene.monochrome_sprites().size() + frame.scene.subpixel_sprites().size();
  for (const DeferredDraw& draw : frame.deferred_draws)
    shape.deferred_parents.push_back(draw.parent_node);
  return shape;
}

// A window whose root stacks three cached boxes a, b and c.
struct CacheScene {
  // Builds the children first, then the window whose host shows them, and draws once. A test
  // therefore starts with each render counter at 1, and its expectations count from there.
  CacheScene() {
    const std::vector<std::pair<std::string, Hsla>> specs = {
        {"a", {0, 1, 0.5f, 1}}, {"b", {0.3f, 1, 0.5f, 1}}, {"c", {0.6f, 1, 0.5f, 1}}};
    std::vector<AnyView> views;
    cx.update([&](App& app) {
      for (const auto& [name, color] : specs) {
        auto renders = std::make_shared<int>(0);
        child_renders.push_back(renders);
        FocusHandle handle = FocusHandle(app.focus_handles()).tab_stop(true);
        handles.push_back(handle);
        Entity<CachedBox> entity = app.new_entity<CachedBox>([&](Context<CachedBox>&) {
          // The fields are filled by position, so a change to the field order of `CachedBox` must
          // be matched here.
          return CachedBox{name, color, handle, renders, log, std::nullopt};
        });
        // `children` keeps the typed entities for updates and reads; `views` holds the erased form
        // that the host stores.
        children.push_back(entity);
        views.emplace_back(entity);
      }
    });
    handle = open_view<CacheHost>(cx, [&](Context<CacheHost>& context) {
      // `open_view` returns the window's handle, so the host's id is caught here for later
      // `notify` calls.
      host = context.entity_id();
      return CacheHost{views, params, host_renders};
    });
    frame();
  }

  void frame() { test_window(cx, handle).simulate_request_frame(); }
  // Marks the view but does not draw; the effect on the render counters shows only after
  // `frame()`.
  void notify(EntityId id) {
    cx.update([&](App& app) { app.notify(id); });
  }
  std::vector<int> renders() const {
    std::vector<int> counts;
    for (const auto& count : child_renders)
      counts.push_back(*count);
    return counts;
  }
  FrameShape shape() {
    return in_window(cx, handle, [](Window& window, App&) { return shape_of(window.rendered_frame()); });
  }
  // Presses and releases at one point, in window coordinates. With rows 20 high, y = 30 falls in b
  // (20 to 40) and y = 50 in c (40 to 60).
  void click(float x, float y) {
    test_window(cx, handle).simulate_input(MouseDownEvent{{px(x), px(y)}, MouseButton::Left, 1, {}, false});
    test_window(cx, handle).simulate_input(MouseUpEvent{{px(x), px(y)}, MouseButton::Left, 1, {}});
  }

  // Declared first so that it is destroyed last, after the entities and focus handles below. The
  // constructor also relies on the members with initializers being ready before its body runs.
  TestAppContext cx;
  CacheLog log = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<CacheHostParams> params = std::make_shared<CacheHostParams>();
  std::shared_ptr<int> host_renders = std::make_shared<int>(0);
  std::vector<std::shared_ptr<int>> child_renders;
  std::vector<FocusHandle> handles;
  std::vector<Entity<CachedBox>> children;
  EntityId host;
  AnyWindowHandle handle;
};

// The scene is a plain struct apart from the fixture, so that `ViewCacheChanges` can build a new
// one for each case.
class ViewCache : public ::testing::Test, public CacheScene {};

TEST_F(ViewCache, ACleanCachedViewReplaysWhatAFreshRenderDraws) {
  ASSERT_EQ(renders(), (std::vector<int>{1, 1, 1}));
  const FrameShape fresh = shape();
  // Each box paints its background and its marker: 3 × 2 = 6.
  ASSERT_EQ(fresh.quads.size(), 6u) << "three boxes and their markers";
  ASSERT_EQ(fresh.tab_order.size(), 3u);
  ASSERT_EQ(fresh.glyphs, 3u) << "one letter each";
  ASSERT_EQ(fresh.deferred_parents.size(), 3u);

  // The root renders again; its cached children replay.
  notify(host);
  frame();
  EXPECT_EQ(*host_renders, 2);
  EXPECT_EQ(renders(), (std::vector<int>{1, 1, 1})) << "no child rendered again";
  EXPECT_EQ(shape(), fresh);
  // Replayed again from a replayed frame.
  notify(host);
  frame();
  EXPECT_EQ(renders(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(shape(), fresh);

  // The listeners that moved over still answer.
  click(50, 30);
  EXPECT_EQ(*log, (std::vector<std::string>{"click:b"}));
  // A focus change refreshes the window; the next frame replays again with
  // the focused element inside a reused view.
  in_window(cx, handle, [&](Window& window, App&) { window.focus(handles[2]); });
  frame();
  // Each child went from 1 to 2 because of the refresh. The shape taken next is the new baseline,
  // since focus adds key listeners that `fresh` lacks.
  EXPECT_EQ(renders(), (std::vector<int>{2, 2, 2}));
  const FrameShape focused = shape();
  notify(host);
  frame();
  EXPECT_EQ(renders(), (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(shape(), focused) << "the focused box's extra key listeners moved over too";
  EXPECT_EQ(in_window(cx, handle, [](Window& window, App&) { return window.rendered_frame().focus; }),
            std::optional(handles[2].id()));
  Keystroke x;
  x.key = "x";
  test_window(cx, handle).simulate_input(KeyDownEvent{x, false, false});
  EXPECT_EQ(log->back(), "key:c:x");
  // The host's root tracks no focus handle, so the path holds only that of box c.
  EXPECT_EQ(in_window(cx, handle, [](Window& window, App&) { return window.focus_path().size(); }), 1u);

  // A refresh renders every view afresh, with the same result.
  const std::vector<int> before = renders();
  in_window(cx, handle, [](Window& window, App&) { window.refresh(); });
  frame();
  EXPECT_EQ(renders(), (std::vector<int>{before[0] + 1, before[1] + 1, before[2] + 1}));
  EXPECT_EQ(shape(), focused);
}

// Each case applies one change to a new scene and draws one frame. A count of 1 means the child
// was replayed, 2 that it rendered again.
TEST(ViewCacheChanges, WhatRendersAgainAfterAChange) {
  struct Case {
    const char* name;
    std::function<void(CacheScene&)> change;
    std::vector<int> renders;
  };
  const std::vector<Case> cases = {
      {"the root notified", [](CacheScene& t) { t.notify(t.host); }, {1, 1, 1}},
      {"one child notified", [](CacheScene& t) { t.notify(t.children[1].entity_id()); }, {1, 2, 1}},
      {"the window refreshed",
       [](CacheScene& t) { in_window(t.cx, t.handle, [](Window& window, App&) { window.refresh(); }); },
       {2, 2, 2}},
      {"the cached bounds changed",
       [](CacheScene& t) {
         // No child is notified here or in the text style case; the cache has to notice by itself
         // that the bounds or the inherited style differ.
         t.params->child_height = 25;
         t.notify(t.host);
       },
       {2, 2, 2}},
      {"the text style changed",
       [](CacheScene& t) {
         t.params->text_color = Hsla{0.5f, 1, 0.5f, 1};
         t.notify(t.host);
       },
       {2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CacheScene t;
    c.change(t);
    t.frame();
    EXPECT_EQ(t.renders(), c.renders);
    EXPECT_EQ(t.shape().quads.size(), 6u);
    EXPECT_EQ(*t.host_renders, 2) << "the root renders in every drawn frame";
  }
}

TEST_F(ViewCache, ANotifiedChildDrawsItsNewStateAndTheOthersKeepTheirs) {
  const FrameShape before = shape();
  const Hsla blue{0.66f, 1, 0.5f, 1};
  cx.update([&](App& app) {
    // The inner `cx` belongs to this entity and hides the fixture's, so `cx.notify()` marks this
    // child. Without that call the cached view would stay clean and its old colour would be
    // replayed.
    children[0].update(app, [&](CachedBox& box, Context<CachedBox>& cx) {
      box.color = blue;
      cx.notify();
    });
  });
  frame();
  EXPECT_EQ(renders(), (std::vector<int>{2, 1, 1}));
  const FrameShape after = shape();
  ASSERT_EQ(after.quads.size(), 6u);
  // The markers are deferred past the main tree, so quads 0 to 2 are the backgrounds of a, b and
  // c.
  EXPECT_EQ(after.quads[0].background.solid, blue);
  EXPECT_NE(after.quads[0].background, before.quads[0].background);
  EXPECT_EQ(after.quads[1], before.quads[1]);
  EXPECT_EQ(after.quads[2], before.quads[2]);
  // The tree mixes nodes from a fresh render of a with replayed ones of b and c, yet must number
  // and link them as before.
  EXPECT_EQ(after.nodes, before.nodes);
  // The dirty view's ancestors were marked too; the clean siblings were not.
  click(50, 50);
  EXPECT_EQ(*log, (std::vector<std::string>{"click:c"}));
}

// The state is asked for only inside `render`, so nothing requests it during a replay. If a
// replayed frame dropped it, the next render would create a new entity and `kept` would change.
TEST_F(ViewCache, ElementStatesReadOnlyThroughAReplaySurvive) {
  auto kept = [&](std::size_t i) {
    return cx.update([&](App& app) { return children[i].read(app).kept; });
  };
  const std::optional<EntityId> first = kept(0);
  ASSERT_TRUE(first.has_value());
  for (int i = 0; i < 3; ++i) {
    notify(host);
    frame();
  }
  // Forces a real render of a, which asks for the state under its key again and stores the id it
  // gets.
  notify(children[0].entity_id());
  frame();
  EXPECT_EQ(renders(), (std::vector<int>{2, 1, 1}));
  EXPECT_EQ(kept(0), first) << "the keyed state was carried through three replayed frames";
}

TEST_F(ViewCache, ARangeOutsideTheLastFrameIsABrokenInvariant) {
  in_window(cx, handle, [](Window& window, App&) {
    // Taken from the frame so that the expected messages follow the scene's content instead of
    // fixed numbers.
    const std::size_t hitboxes = window.rendered_frame().hitboxes.size();
    const std::size_t operations = window.rendered_frame().scene.paint_operations().size();
    PrepaintIndex beyond;
    // Only the hitbox end is out of range and the other fields keep their defaults, so the hitbox
    // check is the one that must fire. With 3 hitboxes the range would be 0..4.
    beyond.hitboxes = hitboxes + 1;
    EXPECT_FATAL(window.reuse_prepaint({PrepaintIndex{}, beyond}),
                 fmt::format("range 0..{} of the last frame's hitboxes is outside its {} entries", hitboxes + 1,
                             hitboxes));
    PaintIndex backwards;
    // The start lies after the end. This needs a scene with at least one paint operation, since
    // 0..0 would be a valid empty range; the boxes provide them.
    backwards.scene = operations;
    EXPECT_FATAL(window.reuse_paint({backwards, PaintIndex{}}),
                 fmt::format("replay range {}..0 outside the {} paint operations of the last scene", operations,
                             operations));
  });
}

TEST_F(ViewCache, ANotifyMarksTheViewAndTheViewsAroundIt) {
  notify(children[2].entity_id());
  in_window(cx, handle, [&](Window& window, App&) {
    // Has to be checked before `frame()`, while the mark from `notify` is still pending.
    EXPECT_TRUE(window.invalidator().is_view_dirty(children[2].entity_id()));
  });
  frame();
  EXPECT_EQ(renders(), (std::vector<int>{1, 1, 2}));
  // The host rendered too although only its child was notified, while a and b were replayed.
  EXPECT_EQ(*host_renders, 2);
}

}  // namespace
}  // namespace fendrel
