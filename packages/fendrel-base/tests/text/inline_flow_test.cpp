// The paragraph flow on the test platform (10 px per character): what a flow
// keeps per element and when it lays out again, no-wrap styles, the code
// span's inset and box, linked images over the test platform's recorded
// URLs, the pieces a paragraph becomes, image sizes before layout, objects
// measured from their element or their label, and double and triple clicks
// on an object in a selectable view.
#include "fendrel_base/text/inline_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fendrel/asset_cache/render_image.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/text/flow_layout.h"
#include "fendrel_base/text/paragraph_render.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel_base::text::inline_flow {
namespace {

using namespace fendrel;
using fendrel::testing::Blank;
using fendrel::testing::draw_frame;
using fendrel::testing::in_window;
using fendrel::testing::open_view;
using fendrel::testing::PointerWindow;
using fendrel::testing::sized;
using fendrel::testing::TestAppContext;
using fendrel::testing::Tree;

// Makes a new inline state on every call. The views below rebuild their items each frame, so a
// state that stays the same from frame to frame must have been kept by the flow and cannot have
// come in with the item.
InlineFlowItem flow_text(std::string text, std::vector<HighlightEntry> highlights = {}) {
  TextItem item;
  item.text = SharedString(text);
  item.highlights = std::move(highlights);
  item.state = new_inline_state();
  return {std::move(item)};
}

// Text and label are the same string, and without a renderer the label is what gets drawn, 10 px
// per character. The selection flag is new on each call, so a test that wants to watch it must put
// in its own flag, as the click tests do.
InlineFlowItem flow_object(std::string text, std::shared_ptr<const InlineObjectRender> render = nullptr) {
  ObjectItem item;
  item.text = SharedString(text);
  item.label = SharedString(text);
  item.render = std::move(render);
  item.selected = new_flag();
  return {std::move(item)};
}

// A picture of `width` × `height` pixels, ready at once.
ImageSource flow_picture(std::uint32_t width, std::uint32_t height) {
  // Four bytes per pixel. Widening the width to size_t before multiplying keeps the product out of
  // 32-bit arithmetic. The lambda below holds the finished picture, so every request gets the same
  // image.
  auto picture = std::make_shared<const RenderImage>(
      std::vector<ImageFrame>{ImageFrame{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 9),
                                         {}, 0, 0}});
  return ImageSource(std::make_shared<const ImageSource::Custom>(
      [picture](Window&, App&) -> std::optional<ImageResult> { return ImageResult(picture); }));
}

// A picture that is still loading.
ImageSource flow_loading_picture() {
  return ImageSource(
      std::make_shared<const ImageSource::Custom>([](Window&, App&) -> std::optional<ImageResult> { return std::nullopt; }));
}

// A missing source is different from one that is still loading: with no source at all the image is
// measured as its label. Width, height and link stay unset unless given.
InlineFlowItem flow_image(std::optional<ImageSource> source, std::optional<DefiniteLength> width = std::nullopt,
                          std::optional<DefiniteLength> height = std::nullopt,
                          std::optional<std::string> link = std::nullopt) {
  ImageItem item;
  item.source = std::move(source);
  item.width = width;
  item.height = height;
  if (link)
    item.link = LinkMark{SharedString(*link)};
  return {std::move(item)};
}

// The background colour doubles as a search key: the code span test finds its box among the
// scene's quads by it. Changing it is fine, as long as nothing else drawn there has the same
// colour.
InlineHighlight flow_code_look() {
  InlineHighlight code;
  code.style.background_color = Hsla{0.5f, 0.2f, 0.9f, 1};
  code.size_scale = 0.875f;
  code.font_family = SharedString("Mono");
  return code;
}

// What one flow element kept, frame after frame.
class FlowElement : public ::testing::Test {
 protected:
  // RETAINED_LAYOUTS outlives a single test, and several tests use the same element ids. Clearing
  // it on both sides keeps one test from finding layouts that another left behind.
  void SetUp() override { RETAINED_LAYOUTS().clear(); }
  void TearDown() override { RETAINED_LAYOUTS().clear(); }

  // A window drawing `make()` inside a box `width()` wide.
  void open(std::function<std::vector<InlineFlowItem>()> make, std::optional<ElementId> id,
            std::function<float()> width = [] { return 300.0f; }, bool nowrap = false) {
    // Each opening gets a fresh outer pointer, so a flow in a window from an earlier case writes
    // to its own probe and cannot overwrite the one being read now.
    probe = std::make_shared<std::shared_ptr<InlineFlowFrameState>>();
    // The view holds the callbacks and calls them on every render. A test changes the items or the
    // width by changing what its lambda reads, not by opening the window again.
    window = open_view<Tree>(cx, [make, id, width, nowrap, probe = probe](auto&) {
      return Tree{[make, id, width, nowrap, probe](Window&, App&) {
        InlineFlow flow(make(), id, nullptr);
        flow.state_probe = probe;
        Div box = sized(div(), width(), 200);
        // The style is set on the surrounding box, not on the flow, so this also checks that the
        // flow takes white-space handling from the text style it inherits.
        if (nowrap)
          box.style().text.white_space = WhiteSpace::Nowrap;
        return into_any_element(std::move(box).child(std::move(flow)));
      }};
    }, {px(600), px(300)});
  }

  // The state the flow used in a new frame.
  std::shared_ptr<InlineFlowFrameState> frame() {
    // The probe is filled during the draw, so the state may be read only afterwards. Callers get a
    // shared pointer and can hold on to one frame's state while they draw the next.
    draw_frame(cx, window, true);
    return *probe;
  }

  TestAppContext cx;
  AnyWindowHandle window;
  // Two levels, because the flow chooses its state anew in each frame: the outer pointer is the
  // slot shared by test and view, and the inner one is the state that the latest frame put there.
  std::shared_ptr<std::shared_ptr<InlineFlowFrameState>> probe;
};

// Identity is checked at two levels, the state object and the layout inside it. With an id both
// survive into the second frame. Without one the second frame starts from nothing. An object in
// the flow keeps the state but forces a new layout, so the second and third expectations differ
// there.
TEST_F(FlowElement, WhatAFlowKeepsAndWhenItLaysOutAgain) {
  struct Case {
    const char* name;
    bool with_id;
    bool with_object;
    // The same state in the next frame, and the same layout in it.
    bool same_state;
    bool same_layout;
  };
  const Case cases[] = {
      {"with an id", true, false, true, true},
      {"without an id nothing is kept", false, false, false, false},
      {"with an object it is laid out every frame", true, true, true, false},
  };
  for (const Case& c : cases) {
    const bool with_object = c.with_object;
    // The lambda is stored in the window and runs on later draws, so it takes its own copy of the
    // flag rather than a reference to the case.
    open([with_object] {
      std::vector<InlineFlowItem> items = {flow_text("some words")};
      if (with_object)
        items.push_back(flow_object("chip"));
      return items;
    }, c.with_id ? std::optional<ElementId>("flow") : std::nullopt);
    // Holding the first state and its layout through the second frame is what makes the pointer
    // comparisons valid: a freed object's address could be reused and look like the same one.
    const std::shared_ptr<InlineFlowFrameState> first = frame();
    ASSERT_TRUE(first) << c.name;
    ASSERT_EQ(first->layouts.size(), 1u) << c.name;
    const std::shared_ptr<const InlineFlowLayout> layout = first->layouts.back();
    const std::shared_ptr<InlineFlowFrameState> second = frame();
    EXPECT_EQ(second == first, c.same_state) << c.name;
    ASSERT_FALSE(second->layouts.empty()) << c.name;
    EXPECT_EQ(second->layouts.back() == layout, c.same_layout) << c.name;
    // One kept state per text fragment.
    EXPECT_EQ(second->inline_states.size(), 1u) << c.name;
  }
}

// The picture's size is given explicitly as 20 × 10, so the switch from a loading picture to a
// loaded 5 × 5 one changes no measurement. That is the condition under which the old layout may be
// used again.
TEST_F(FlowElement, ANewImageSourceKeepsTheLayoutAndAFourthWidthDropsTheOldest) {
  auto source = std::make_shared<int>(0);
  auto width = std::make_shared<float>(100);
  open([source] {
    return std::vector<InlineFlowItem>{flow_text("a picture "),
                                       flow_image(*source == 0 ? flow_loading_picture() : flow_picture(5, 5),
                                                  DefiniteLength(px(20)), DefiniteLength(px(10)))};
  }, ElementId("flow"), [width] { return *width; });
  const std::shared_ptr<const InlineFlowLayout> first = frame()->layouts.back();
  *source = 1;
  // Compares pointers, not contents: an equal layout computed a second time would fail here.
  EXPECT_EQ(frame()->layouts.back(), first);

  // With the first frame at 100 this makes four widths. Three layouts are kept, oldest first, so
  // the list goes from 100, 200, 300 to 200, 300, 400 when the last one is added.
  for (float w : {200.0f, 300.0f, 400.0f}) {
    *width = w;
    frame();
  }
  // The widths are turned into plain optional numbers because a layout that does not wrap has
  // none, which would show up as nullopt in the comparison.
  std::vector<std::optional<float>> kept;
  for (const auto& layout : (*probe)->layouts)
    kept.push_back(layout->wrap_width ? std::optional(layout->wrap_width->value()) : std::nullopt);
  EXPECT_EQ(kept, (std::vector<std::optional<float>>{200.0f, 300.0f, 400.0f}));
  // Back to a kept width: no new layout.
  *width = 300;
  // The layout for 300 is in the middle of the list. Finding it again must neither add a fourth
  // entry nor push out the oldest, and the next line checks the latter by the 200 still at the
  // front.
  EXPECT_EQ(frame()->layouts.size(), 3u);
  EXPECT_EQ((*probe)->layouts.front()->wrap_width, px(200));
}

// Each copy of the words is 39 characters, or 390 px, in a box only 100 px wide. The two fragments
// come from the line feed alone, and the reported width is that of the full line, not of the box.
TEST_F(FlowElement, NoWrapKeepsHardLinesOnly) {
  const std::string words = "one two three four five six seven eight";
  open([words] { return std::vector<InlineFlowItem>{flow_text(words + "\n" + words)}; }, ElementId("flow"),
       [] { return 100.0f; }, true);
  const std::shared_ptr<InlineFlowFrameState> kept = frame();
  ASSERT_EQ(kept->layouts.size(), 1u);
  // No width is recorded even though the box has one, since a layout without wrapping does not
  // depend on it.
  EXPECT_EQ(kept->layouts[0]->wrap_width, std::nullopt);
  EXPECT_EQ(kept->layouts[0]->fragments.size(), 2u);
  EXPECT_FLOAT_EQ(kept->layouts[0]->size.width.value(), 10.0f * static_cast<float>(words.size()));
}

// At 10 px per character "code" takes 40 px, and the box adds 2 px on each side. The look's size
// scale of 0.875 does not narrow the glyphs here, because the test platform's advance is what
// counts.
TEST_F(FlowElement, ACodeSpanIsDrawnTwoPixelsInInsideABoxFourPixelsWider) {
  open([] {
    return std::vector<InlineFlowItem>{flow_text("ab code", {{{3, 7}, flow_code_look()}})};
  }, ElementId("flow"));
  frame();
  struct Drawn {
    std::vector<Bounds<ScaledPixels>> boxes;
    std::vector<float> glyph_x;
  };
  // Reads the finished scene rather than the layout, because the inset and the box exist only as
  // drawn positions. The values are copied out, so nothing refers to the scene after the callback.
  const Drawn drawn = in_window(cx, window, [](Window& w, App&) {
    Drawn out;
    const Scene& scene = w.rendered_frame().scene;
    for (const Quad& quad : scene.quads())
      if (quad.background.solid == flow_code_look().style.background_color)
        out.boxes.push_back(quad.bounds);
    for (const MonochromeSprite& sprite : scene.monochrome_sprites())
      out.glyph_x.push_back(sprite.bounds.origin.x.value());
    // Sprites are sorted by position since the order in which a scene stores them need not be
    // reading order, and the indices below count from the left.
    std::ranges::sort(out.glyph_x);
    return out;
  });
  ASSERT_EQ(drawn.boxes.size(), 1u);
  // "ab " is 30 px; the box starts there and is 40 + 4 px wide.
  EXPECT_FLOAT_EQ(drawn.boxes[0].origin.x.value(), 30);
  EXPECT_FLOAT_EQ(drawn.boxes[0].size.width.value(), 44);
  // Two glyphs before it, four in it: the first 2 px after the box's edge.
  ASSERT_EQ(drawn.glyph_x.size(), 6u);
  // Sorted from the left, index 0 is the "a" at 0 and index 2 the "c" of "code" at 30 + 2. Taking
  // the difference cancels any offset that a glyph's image has within its cell.
  EXPECT_FLOAT_EQ(drawn.glyph_x[2] - drawn.glyph_x[0], 32);
}

// Without a handler the platform opens the address, and with one only the handler hears of it. The
// right button does neither, yet it must still end a selection drag and must not reach the element
// behind, which is why it has a row of its own.
TEST(FlowLinkedImageTest, BothClicksReachTheLinkHandling) {
  struct Case {
    const char* name;
    MouseButton button;
    bool with_handler;
    std::vector<std::string> opened;
    std::vector<std::string> handled;
  };
  const std::string url = "https://example.com/page";
  const Case cases[] = {
      {"primary", MouseButton::Left, false, {url}, {}},
      {"middle", MouseButton::Middle, false, {url}, {}},
      {"right", MouseButton::Right, false, {}, {}},
      {"primary, a handler", MouseButton::Left, true, {}, {url}},
      {"middle, a handler", MouseButton::Middle, true, {}, {url}},
  };
  for (const Case& c : cases) {
    // The cases share the element id "p", so layouts kept for one are dropped before the next
    // window is built.
    RETAINED_LAYOUTS().clear();
    auto handled = std::make_shared<std::vector<std::string>>();
    // Counts clicks that get through to the parent, which listens for primary and other buttons
    // alike. It has to stay at zero in every case, the right click included.
    auto behind = std::make_shared<int>(0);
    std::shared_ptr<const LinkHandler> handler;
    if (c.with_handler)
      handler = std::make_shared<const LinkHandler>(
          [handled](SharedString clicked, const ClickEvent&, Window&, App&) { handled->emplace_back(clicked.view()); });
    PointerWindow w([url, handler, behind](Window&, App&) {
      auto count = [behind](const ClickEvent&, Window&, App&) { ++*behind; };
      return into_any_element(
          div().id("behind").on_click(count).on_aux_click(count).child(InlineFlow(
              {flow_text("see "), flow_image(flow_picture(20, 20), std::nullopt, std::nullopt, url)}, ElementId("p"),
              handler)));
    });
    // The picture sits after "see ": 40 px in.
    w.input(MouseDownEvent{{px(45), px(10)}, c.button, 1, {}, false});
    // A selection drag is under way when the button comes up: every click
    // on the linked picture ends it, a right click too.
    const Entity<text_selection::WindowSelectionState> selection = w.cx.update([&](App& app) {
      // The lookup is by window id, so this is the state the window's own elements use. Setting
      // the flag on a separate instance would prove nothing.
      Entity<text_selection::WindowSelectionState> kept =
          text_selection::WindowSelectionState::acquire(w.handle.id, app);
      kept.update(app, [](text_selection::WindowSelectionState& s, Context<text_selection::WindowSelectionState>&) {
        s.selecting = true;
      });
      return kept;
    });
    // The release is at the same point as the press, so the pair forms a click on the picture and
    // not a drag off it.
    w.input(MouseUpEvent{{px(45), px(10)}, c.button, 1, {}});
    EXPECT_FALSE(w.cx.update([&](App& app) { return selection.read(app).selecting; })) << c.name;
    EXPECT_EQ(w.cx.platform()->opened_urls(), c.opened) << c.name;
    EXPECT_EQ(*handled, c.handled) << c.name;
    EXPECT_EQ(*behind, 0) << c.name;
  }
}

// The chip spans 40 to 80 px after "see ", so the click at 55 lands inside it. The unlinked chip
// is the control: the same click at the same place must open nothing.
TEST(FlowLinkedObjectTest, AReleaseOverALinkedObjectFollowsItsLink) {
  struct Case {
    const char* name;
    bool linked;
    std::vector<std::string> opened;
  };
  const std::string url = "https://example.com/chip";
  const Case cases[] = {
      {"a linked chip", true, {url}},
      {"a chip without a link", false, {}},
  };
  for (const Case& c : cases) {
    RETAINED_LAYOUTS().clear();
    const bool linked = c.linked;
    PointerWindow w([url, linked](Window&, App&) {
      // Takes the ObjectItem out of the variant to change it before it is wrapped again. The same
      // pattern replaces the selection flag in the tests further down.
      ObjectItem chip = std::get<ObjectItem>(flow_object("chip").value);
      if (linked)
        chip.link = LinkMark{SharedString(url)};
      // The window's root: the layout engine sizes it without measuring
      // it, and it still wraps at its own width.
      return into_any_element(InlineFlow({flow_text("see "), {chip}}, ElementId("p"), nullptr));
    });
    w.click(55, 10);
    EXPECT_EQ(w.cx.platform()->opened_urls(), c.opened) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Paragraph pieces

InlineNode items_text(std::string text, std::vector<MarkedRange> marks = {}) {
  return InlineNode(text).with_marks(std::move(marks));
}

// The node's own text is empty and the alt text lives in the image alone, so an image adds nothing
// to the text that the paragraph's runs are cut from.
InlineNode items_image(std::string url, std::string alt) {
  InlineNode node(SharedString{});
  ImageNode image;
  image.url = SharedString(url);
  image.alt = SharedString(alt);
  node.image = std::move(image);
  return node;
}

// The string given to the constructor is fixed for all custom nodes here, and `text` is what
// varies. That text counts as part of the paragraph's leaf text, as the background test's offsets
// show.
InlineNode items_custom(std::string text) {
  MarkdownNode custom{SharedString("chip")};
  custom.text = SharedString(text);
  return InlineNode::from_custom(std::move(custom));
}

std::string items_kinds(const std::vector<InlineFlowItem>& items) {
  std::string out;
  for (const InlineFlowItem& item : items)
    out += std::holds_alternative<TextItem>(item.value) ? "T" : std::holds_alternative<ObjectItem>(item.value) ? "O" : "I";
  return out;
}

// A run of text is held by the node that ends it, not by the nodes it came from. In "before ",
// image, " after" the image's node state holds "before ", the two text nodes hold nothing, and the
// paragraph's state holds the last run, " after". Where no text comes before an object, its state
// stays empty and no text item is made.
TEST(FlowItemsTest, RunsEndAtObjectsAndTheirStatesHoldThem) {
  TestAppContext cx;
  NodeContext context;
  struct Case {
    const char* name;
    std::vector<InlineNode> nodes;
    std::string kinds;
    // The text each node's state and the paragraph's state hold afterwards.
    std::vector<std::string> node_texts;
    std::string paragraph_text;
  };
  const Case cases[] = {
      {"text, image, text", {items_text("before "), items_image("a.png", "alt"), items_text(" after")}, "TIT",
       {"", "before ", ""}, " after"},
      {"an image first: no empty run before it", {items_image("a.png", "alt"), items_text("after")}, "IT",
       {"", ""}, "after"},
      {"two adjacent objects", {items_text("a"), items_custom("X"), items_custom("Y")}, "TOO", {"", "a", ""}, ""},
  };
  for (const Case& c : cases) {
    Paragraph paragraph;
    for (const InlineNode& node : c.nodes)
      paragraph.push(node);
    const std::vector<InlineFlowItem> items =
        cx.update([&](App& app) { return paragraph.inline_flow_items(std::nullopt, {}, {}, context, app); });
    EXPECT_EQ(items_kinds(items), c.kinds) << c.name;
    // Reads the paragraph's nodes by the index of the case's nodes, which works because each push
    // here adds one inline and merges none.
    for (std::size_t i = 0; i < c.nodes.size(); ++i)
      EXPECT_EQ(paragraph.inlines[i].state->lock()->text.view(), c.node_texts[i]) << c.name << " node " << i;
    EXPECT_EQ(paragraph.state->lock()->text.view(), c.paragraph_text) << c.name;
    // Each text item shows its holder's state.
    if (std::string_view(c.name) == "text, image, text") {
      // The item must share the node's state object, not carry a copy of it, or changes made
      // through the drawn text would never reach the node.
      EXPECT_EQ(std::get<TextItem>(items[0].value).state, paragraph.inlines[1].state);
    }
    if (std::string_view(c.name) == "two adjacent objects") {
      // An object's id is its node's index in the paragraph: "a" is node 0, so the chips are 1 and
      // 2. The shared flag checked below them lets a selection made on the drawn object be seen on
      // the node.
      EXPECT_EQ(std::get<ObjectItem>(items[1].value).object_id, 1u);
      EXPECT_EQ(std::get<ObjectItem>(items[2].value).object_id, 2u);
      EXPECT_EQ(std::get<ObjectItem>(items[1].value).selected, paragraph.inlines[1].selected);
    }
  }
}

// The object cuts the leaf text into 0 to 3, 3 to 5 and 5 to 8. The blue range 0 to 8 is clipped
// to each text run and counted from that run's start, so both ends get 0 to 3. The red range lies
// wholly on the object and must appear in neither run.
TEST(FlowItemsTest, BackgroundsSplitAtObjectsAndCodeSpansGetTheirLook) {
  TestAppContext cx;
  NodeContext context;
  TextMark code;
  code.code = true;
  Paragraph paragraph;
  paragraph.push(items_text("abc", {{{1, 3}, code}}));
  paragraph.push(items_custom("XY"));
  paragraph.push(items_text("def"));
  // Leaf text "abcXYdef": one range over all of it, one over the object's
  // own text only.
  const Hsla blue{0.6f, 1, 0.5f, 1};
  const Hsla red{0, 1, 0.5f, 1};
  const std::vector<BackgroundEntry> backgrounds = {{{0, 8}, blue}, {{3, 5}, red}};
  const std::vector<InlineFlowItem> items =
      cx.update([&](App& app) { return paragraph.inline_flow_items(std::nullopt, {}, backgrounds, context, app); });
  // Has to be an ASSERT: the lines below take items by position and type, and std::get throws if
  // the order is different.
  ASSERT_EQ(items_kinds(items), "TOT");
  const TextItem& first = std::get<TextItem>(items[0].value);
  const TextItem& last = std::get<TextItem>(items[2].value);
  EXPECT_EQ(first.backgrounds, (std::vector<BackgroundEntry>{{{0, 3}, blue}}));
  EXPECT_EQ(last.backgrounds, (std::vector<BackgroundEntry>{{{0, 3}, blue}}));
  ASSERT_EQ(first.highlights.size(), 1u);
  // The mark carries only the code flag. The smaller size and the monospaced family checked next
  // are added when the items are made.
  EXPECT_EQ(first.highlights[0].first, (ByteRange{1, 3}));
  EXPECT_EQ(first.highlights[0].second.size_scale, 0.875f);
  EXPECT_EQ(first.highlights[0].second.font_family, SharedString("DejaVu Sans Mono"));
}

// ---------------------------------------------------------------------------
// Image sizes

TEST(MeasureImageSizeTest, RequestedSizesProportionsAndFallbacks) {
  // The measuring call passes a 20 px line and a 16 px rem. With nothing given the height is 0.75
  // × 20 = 15, and a loaded 40 × 20 picture becomes 30 × 15. A picture of 1 × 1000 would be 0.015
  // px wide at that height and is raised to 1. A relative width is a share of the line height, so
  // 0.5 gives 10.
  TestAppContext cx;
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::optional<ImageSource> source;
    std::optional<DefiniteLength> width;
    std::optional<DefiniteLength> height;
    float expected_width;
    float expected_height;
  };
  const Case cases[] = {
      {"both given", flow_loading_picture(), DefiniteLength(px(30)), DefiniteLength(px(12)), 30, 12},
      {"not loaded, nothing given: 0.75 lines square", flow_loading_picture(), std::nullopt, std::nullopt, 15, 15},
      {"loaded, nothing given: its proportions at 0.75 lines", flow_picture(40, 20), std::nullopt, std::nullopt, 30,
       15},
      {"loaded and a thousand times wider than high: at least 1 px high", flow_picture(1, 1000), std::nullopt,
       std::nullopt, 1, 15},
      {"half a line wide, not loaded", flow_loading_picture(), DefiniteLength(relative(0.5f)), std::nullopt, 10, 20},
      {"half a line wide, loaded", flow_picture(40, 20), DefiniteLength(relative(0.5f)), std::nullopt, 10, 5},
      {"two rems high, not loaded", flow_loading_picture(), std::nullopt, DefiniteLength(rems(2)), 32, 32},
      {"two rems high, loaded", flow_picture(40, 20), std::nullopt, DefiniteLength(rems(2)), 64, 32},
      // Sizes that are not finite or not positive count as not given.
      {"an infinite width", flow_loading_picture(), DefiniteLength(px(inf)), DefiniteLength(px(10)), 10, 10},
      {"a negative width", flow_loading_picture(), DefiniteLength(px(-30)), std::nullopt, 15, 15},
      {"a zero height", flow_picture(40, 20), std::nullopt, DefiniteLength(px(0)), 30, 15},
      {"a NaN height", flow_loading_picture(), DefiniteLength(px(8)), DefiniteLength(px(std::nanf(""))), 8, 20},
      // An address that may not be loaded stands as its label.
      {"no source", std::nullopt, std::nullopt, std::nullopt, 30, 26},
      {"no source, a width", std::nullopt, DefiniteLength(px(50)), std::nullopt, 50, 26},
  };
  for (const Case& c : cases) {
    // The label is the same in each case but counts only when there is no source: three characters
    // make the 30 px width, and a requested width of 50 replaces it while the height stays 26.
    const MeasureItem::Image image{c.source, c.width, c.height, SharedString("alt")};
    // Measured while a view renders, as the flow measures its images.
    auto size = std::make_shared<Size<Pixels>>();
    // The result leaves through a shared pointer because measuring happens inside a later draw,
    // not in this call. The test reads it only after draw_frame below.
    const AnyWindowHandle window = open_view<Tree>(cx, [image, size](auto&) {
      return Tree{[image, size](Window& w, App& app) {
        *size = measure_image_size(0, image, w, app, px(20), px(16));
        return into_any_element(div());
      }};
    });
    draw_frame(cx, window, true);
    EXPECT_FLOAT_EQ(size->width.value(), c.expected_width) << c.name;
    EXPECT_FLOAT_EQ(size->height.value(), c.expected_height) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Objects

// Renders a fixed box, with an optional baseline of its own.
std::shared_ptr<const InlineObjectRender> object_box(float width, float height, std::optional<float> baseline) {
  // Returns a renderer and not an element, since an element is used up when it is drawn. Each call
  // builds a new one. A missing baseline leaves the choice to the measuring code.
  return std::make_shared<const InlineObjectRender>(
      [width, height, baseline](const InlineRenderContext&, Window&, App&) -> std::optional<InlineElement> {
        InlineElement element{baseline ? std::optional(px(*baseline)) : std::nullopt,
                              into_any_element(sized(div(), width, height))};
        return element;
      });
}

// The line has 20 - 15 = 5 px below its baseline. An element without a baseline of its own is
// placed so that its bottom meets the line's bottom, which for 30 px of height gives 30 - 5 = 25.
// A baseline of 31 lies outside a 30 px element, and a zero width leaves nothing to show, so both
// fall back to the label with its 20 px line.
TEST(MeasuredObjectTest, AnElementWhenItIsUsableElseTheLabel) {
  TestAppContext cx;
  const AnyWindowHandle window = open_view<Blank>(cx, [](auto&) { return Blank{}; });
  // A 20 px line whose baseline lies 15 px down.
  TextStyle style;
  style.font_size = AbsoluteLength(px(50.0f / 3.0f));
  style.line_height = DefiniteLength(px(20));
  struct Case {
    const char* name;
    std::string label;
    std::shared_ptr<const InlineObjectRender> render;
    // Whether the rendered element is used at all. When false, the three sizes after it are those
    // of the label.
    bool kept;
    float width;
    float height;
    float baseline;
  };
  const Case cases[] = {
      {"an empty label is 1 px wide", "", nullptr, false, 1, 20, 15},
      {"the label's width", "chip", nullptr, false, 40, 20, 15},
      {"line breaks become spaces", "a\r\nb", nullptr, false, 40, 20, 15},
      {"a 30 px element sits on the line's bottom", "x", object_box(24, 30, std::nullopt), true, 24, 30, 25},
      {"an element's own baseline", "x", object_box(24, 30, 10.0f), true, 24, 30, 10},
      {"a zero-width element is rejected", "chip", object_box(0, 30, std::nullopt), false, 40, 20, 15},
      {"a baseline below the element is rejected", "chip", object_box(24, 30, 31.0f), false, 40, 20, 15},
      {"an object that renders nothing", "chip",
       std::make_shared<const InlineObjectRender>(
           [](const InlineRenderContext&, Window&, App&) -> std::optional<InlineElement> { return std::nullopt; }),
       false, 40, 20, 15},
  };
  for (const Case& c : cases) {
    // The renderer runs first and its result is moved into the measurement. A case without a
    // renderer and one whose renderer returns nothing both arrive as nullopt, so they take the
    // same path.
    const MeasuredInlineObject measured = in_window(cx, window, [&](Window& w, App& app) {
      std::optional<InlineElement> element;
      if (c.render)
        element = (*c.render)(InlineRenderContext{}, w, app);
      return MeasuredInlineObject::measure(c.label, std::move(element), style, w, app);
    });
    EXPECT_EQ(measured.element != nullptr, c.kept) << c.name;
    // A tolerance is needed because the font size, 50 / 3, has no exact float value and every
    // measured size derives from it.
    EXPECT_NEAR(measured.width.value(), c.width, 1e-3) << c.name;
    EXPECT_NEAR(measured.height.value(), c.height, 1e-3) << c.name;
    EXPECT_NEAR(measured.baseline.value(), c.baseline, 1e-3) << c.name;
    // The carriage return and the line feed are replaced one for one, giving two spaces. That is
    // why this label measures four characters, or 40 px.
    if (c.label == "a\r\nb") {
      EXPECT_EQ(measured.text.view(), "a  b");
    }
  }
}

// Runs without a window or a layout: the role and the node's information depend on the label
// alone, so a default measurement is enough.
TEST(InlineObjectTest, TheAccessibleNodeCarriesTheLabelAndIsReadOnly) {
  InlineObject object{MeasuredInlineObject{}};
  object.label = SharedString("PR #12");
  A11yNode node(*object.a11y_role());
  object.write_a11y_info(node);
  EXPECT_EQ(node.role, A11yRole::GenericContainer);
  EXPECT_EQ(node.label, "PR #12");
  EXPECT_EQ(node.read_only, true);
}

// Pushes a text view around its child's prepaint and paint, as the view's
// own element does.
class ViewScope {
 public:
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  ViewScope(Entity<state::TextViewState> view, AnyElement child) : m_view(std::move(view)), m_child(std::move(child)) {}

  // Having no id, this wrapper keeps nothing between frames, and everything that must last lives
  // in the view entity.
  std::optional<ElementId> id() const { return std::nullopt; }
  // The child is laid out first because its layout id is needed to make the wrapper's own node.
  // The view is not on the stack during this phase, only during prepaint and paint.
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>&, Window& window, App& app) {
    const LayoutId child = m_child.request_layout(window, app);
    return {window.request_layout(Style{}, std::span(&child, 1), app), NoState{}};
  }
  NoState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, Window& window, App& app) {
    // The push and the pop must enclose the child exactly. A view left on the stack would be taken
    // for the enclosing one by elements drawn afterwards.
    GlobalState::init(app).text_view_stack.push_back(m_view.any());
    m_child.prepaint(window, app);
    GlobalState::init(app).text_view_stack.pop_back();
    return {};
  }
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, NoState&, Window& window, App& app) {
    // Pushed a second time because prepaint has already taken it off again, and the flow looks for
    // its view in both phases.
    GlobalState::init(app).text_view_stack.push_back(m_view.any());
    m_child.paint(window, app);
    GlobalState::init(app).text_view_stack.pop_back();
  }

 private:
  Entity<state::TextViewState> m_view;
  AnyElement m_child;
};

// A press alone decides, with no release sent, so the choice is made on mouse down from the click
// count. A double click takes the object's own text, a triple click the line it sits on. The
// single click and the view that is not selectable must leave the flag alone.
TEST(InlineObjectTest, DoubleAndTripleClicksSelectTheObjectInASelectableView) {
  struct Case {
    const char* name;
    bool selectable;
    std::size_t clicks;
    bool selected;
  };
  const Case cases[] = {
      {"a double click", true, 2, true},
      {"a triple click", true, 3, true},
      {"a single click", true, 1, false},
      {"a double click in a view that is not selectable", false, 2, false},
  };
  for (const Case& c : cases) {
    RETAINED_LAYOUTS().clear();
    // Made outside the render callback and put into the chip on each render, so the test and every
    // rebuilt chip look at the same flag.
    auto flag = new_flag();
    auto view = std::make_shared<std::optional<Entity<state::TextViewState>>>();
    PointerWindow w([flag, view](Window&, App& app) {
      // The view is created in the first render, where an App is at hand, and kept for later ones.
      // A new view per frame would lose the click that the checks after the redraw depend on.
      if (!*view)
        *view = state::TextViewState::create(app, false, "");
      ObjectItem chip = std::get<ObjectItem>(flow_object("chip").value);
      chip.selected = flag;
      return into_any_element(ViewScope(**view, into_any_element(InlineFlow({flow_text("see "), {chip}},
                                                                             ElementId("p"), nullptr))));
    });
    const bool selectable = c.selectable;
    w.cx.update([&](App& app) {
      (*view)->update(app, [selectable](state::TextViewState& s, Context<state::TextViewState>&) {
        s.set_selectable(selectable);
      });
    });
    // The setting was changed after the window had been drawn, so another frame is needed before
    // the chip is drawn under a view with the new value.
    w.frame();
    // "see " is 40 px; the chip follows it.
    w.window().simulate_input(MouseDownEvent{{px(55), px(10)}, MouseButton::Left, c.clicks, {}, false});
    EXPECT_EQ(flag->get(), c.selected) << c.name;
    // Selecting an object also suppresses ordinary text selection, so the same press does not
    // begin a drag over the text around it.
    EXPECT_EQ(w.cx.update([](App& app) { return GlobalState::init(app).text_selection_suppressed; }), c.selected)
        << c.name;
    // The view keeps the choice: drawn again, the object stays selected, and
    // a copy gives the object's text, or the whole line it sits on.
    in_window(w.cx, w.handle, [](Window& window, App&) { window.refresh(); });
    w.frame();
    EXPECT_EQ(flag->get(), c.selected) << c.name;
    // Both values are copied out inside the update, because the reference to the view's state is
    // only good there. The second becomes a bool: whether a multi-click exists and carries line
    // bounds.
    const auto [override_text, line] = w.cx.update([&](App& app) {
      const state::TextViewState& s = (*view)->read(app);
      return std::pair(s.selected_text_override(), s.multi_click() && s.multi_click()->line_bounds);
    });
    EXPECT_EQ(override_text, c.selected && c.clicks == 2 ? std::optional<std::string>("chip") : std::nullopt)
        << c.name;
    EXPECT_EQ(line, c.selected && c.clicks == 3) << c.name;
  }
}

// The window's drag selection takes the object in when its two points lie
// around it, and the object's visible box is where such a drag may start.
TEST(InlineObjectTest, TheWindowSelectionSelectsTheObjectBetweenItsPoints) {
  for (const bool selectable : {true, false}) {
    RETAINED_LAYOUTS().clear();
    auto flag = new_flag();
    auto view = std::make_shared<std::optional<Entity<state::TextViewState>>>();
    PointerWindow w([flag, view](Window&, App& app) {
      if (!*view)
        *view = state::TextViewState::create(app, false, "");
      ObjectItem chip = std::get<ObjectItem>(flow_object("chip").value);
      chip.selected = flag;
      return into_any_element(ViewScope(**view, into_any_element(InlineFlow({flow_text("see "), {chip}},
                                                                             ElementId("p"), nullptr))));
    });
    w.cx.update([&](App& app) {
      (*view)->update(app, [selectable](state::TextViewState& s, Context<state::TextViewState>&) {
        s.set_selectable(selectable);
      });
    });
    // Plays the part of the window's selection: it publishes two end points to the view's adapter,
    // redraws, and reports whether the chip took itself as selected. Nothing changes until the
    // redraw, since the chip compares itself with the points while it is drawn.
    const auto select = [&](Point<Pixels> a, Point<Pixels> b) {
      w.cx.update([&](App& app) {
        text_selection::SelectionSnapshot snapshot;
        snapshot.resolved = {a, b};
        (*view)->read(app).selection_adapter().handle().entity().update(
            app, [&](text_selection::SelectableTextState& s, Context<text_selection::SelectableTextState>& cx) {
              s.publish(snapshot, cx);
            });
        (*view)->update(app, [](state::TextViewState& s, Context<state::TextViewState>&) {
          // Emptied before the redraw, so the rows read at the end come from the last frame only
          // and not from a sum of several.
          s.selection_adapter().rows.clear();
        });
      });
      in_window(w.cx, w.handle, [](Window& window, App&) { window.refresh(); });
      w.frame();
      return flag->get();
    };
    // "see " is 40 px; the 40 px chip follows it on the first line.
    EXPECT_EQ(select({px(0), px(2)}, {px(200), px(12)}), selectable) << selectable;
    // The points now end at 20 px, left of the chip at 40. In the selectable view the call before
    // had set the flag, so this also checks that a drag pulled back clears it again.
    EXPECT_FALSE(select({px(0), px(2)}, {px(20), px(12)})) << "the points end before the object";
    const std::vector<Bounds<Pixels>> rows =
        w.cx.update([&](App& app) { return (*view)->read(app).selection_adapter().rows; });
    // Looks for the chip's own box, 40 px wide at 40 px. The last selection missed the chip, so
    // the row is there because the view is selectable and not because the chip is selected.
    const bool object_row = std::ranges::any_of(rows, [](const Bounds<Pixels>& row) {
      return row.origin.x == px(40) && row.size.width == px(40);
    });
    EXPECT_EQ(object_row, selectable) << selectable;
  }
}

// ---------------------------------------------------------------------------
// Paragraphs in the flow form

TEST(ParagraphFlowTest, APictureBesideTextShowsBothAndAnObjectDrawsItsLabel) {
  TestAppContext cx;
  struct Case {
    const char* name;
    std::vector<InlineNode> nodes;
    // The number of glyph sprites, in which spaces do not count: "alt" and "words" make 3 + 5,
    // "see " and "chip" make 3 + 4, and "call(x) now" makes 7 + 3.
    std::size_t glyphs;
  };
  TextMark code;
  code.code = true;
  const Case cases[] = {
      // A remote picture is never loaded: its alt text stands in.
      {"an image and text", {items_image("https://example.com/a.png", "alt"), items_text("words")}, 8},
      {"a custom node without a renderer draws its text", {items_text("see "), items_custom("chip")}, 7},
      {"inline code", {items_text("call(x) now", {{{0, 7}, code}})}, 10},
  };
  for (const Case& c : cases) {
    RETAINED_LAYOUTS().clear();
    // Shared with the view's callback, which renders the same paragraph on each draw, so the
    // states inside its nodes carry over from frame to frame.
    auto paragraph = std::make_shared<Paragraph>();
    for (const InlineNode& node : c.nodes)
      paragraph->push(node);
    const AnyWindowHandle window = open_view<Tree>(cx, [paragraph](auto&) {
      return Tree{[paragraph](Window& window, App& app) {
        return into_any_element(
            sized(div(), 300, 100).child(paragraph->render(TextLeafKey{0, 0}, NodeContext{}, window, app)));
      }};
    }, {px(300), px(100)});
    draw_frame(cx, window, true);
    // Counting sprites in the finished scene shows that every piece was really drawn. A label
    // dropped or drawn twice would change the number.
    EXPECT_EQ(in_window(cx, window, [](Window& w, App&) { return w.rendered_frame().scene.monochrome_sprites().size(); }),
              c.glyphs)
        << c.name;
  }
}

}  // namespace
}  // namespace fendrel_base::text::inline_flow
