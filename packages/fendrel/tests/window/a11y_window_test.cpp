// Accessibility through a real window on the test platform: the bridge's
// activation and deactivation, the tree the frames send, the nodes, focus
// and actions of divs, and the requests an assistive technology sends back.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/elements/text.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/testing/window_fixture.h"

namespace fendrel {
namespace {

using testing::TestAppContext;
using testing::in_window;
using testing::sized;
using testing::test_window;
using testing::Tree;

using A11yBuild = std::function<AnyElement(Window&, App&)>;

// A div whose content starts at (left, top).
Div padded_a11y_box(float left, float top) {
  Div box;
  box.style().padding.left = DefiniteLength(px(left));
  box.style().padding.top = DefiniteLength(px(top));
  return box;
}

// One titled window whose tree `build` makes at every render.
class A11yHarness {
 public:
  // `build` is moved into the root view while the window opens, so the parameter is empty
  // afterwards and later renders go through the view's copy. The constructor ends with a frame, so
  // a test starts from a window that has been drawn once and has no assistive technology
  // connected.
  explicit A11yHarness(A11yBuild build, bool disabled = false) {
    // Set before the window opens: a test that passes `disabled` expects the bridge to be
    // uninitialised as soon as the constructor returns.
    cx.update([&](App& app) { app.set_a11y_disabled(disabled); });
    handle = cx.update([&](App& app) {
      WindowOptions options;
      // The default origin and the 400 by 300 size are what the tests' expected boxes and row
      // counts are worked out against.
      options.window_bounds = WindowBounds::windowed({{}, {px(400), px(300)}});
      TitlebarOptions titlebar;
      // The title doubles as the label of the tree's root node, which the activation test reads
      // back.
      titlebar.title = SharedString("Notes");
      options.titlebar = titlebar;
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [&](Window&, App& app) {
        return AnyView(app.new_entity<Tree>([&](Context<Tree>&) { return Tree{std::move(build)}; }));
      });
      EXPECT_TRUE(opened) << opened.error().message;
      return *opened;
    });
    frame();
  }

  testing::TestWindow& window() { return test_window(cx, handle); }
  // Pending work runs before the frame is requested, so whatever an activation or an action
  // request queued has taken effect by the time the tree is built and sent.
  void frame() {
    cx.run_until_parked();
    window().simulate_request_frame();
  }
  void connect() {
    // A failed ASSERT returns from this method alone and the calling test goes on, which is why
    // tests check `last_update()` again after connecting.
    ASSERT_TRUE(window().simulate_a11y_activation());
    frame();
  }
  // The newest tree sent by a frame, or null when none has been sent. The returned pointer shares
  // ownership, so a test can keep reading a tree after later frames have sent newer ones.
  std::shared_ptr<const A11yTreeUpdate> last_update() {
    const auto& updates = window().a11y_updates();
    return updates.empty() ? nullptr : updates.back();
  }
  // The next frame, drawn afresh after the build's inputs changed.
  void in_frame_refresh() {
    // The builds read their inputs through shared pointers, and a plain write to one of those
    // tells the window nothing. The explicit refresh is what makes the next frame render again.
    in_window(cx, handle, [](Window& window, App&) { window.refresh(); });
    frame();
  }
  // Sends a request that carries no data and then draws a frame, so its effects and the tree that
  // follows are both in place on return. A request with a value, such as SetValue, has to be built
  // by the test itself.
  void request(A11yAction action, A11yNodeId target) {
    window().simulate_a11y_action(std::make_shared<const A11yActionRequest>(A11yActionRequest{action, target, {}}));
    frame();
  }

  TestAppContext cx;
  AnyWindowHandle handle;
};

TEST(A11yWindow, ActivationAnswersTheRootAndStartsSendingWholeTrees) {
  // The box has neither id nor role, so it adds no node and the root stands alone in the tree.
  A11yHarness harness([](Window&, App&) { return into_any_element(sized(div(), 100, 100)); });
  ASSERT_TRUE(harness.window().a11y_initialized());
  // Nobody listens yet: frames send nothing.
  EXPECT_TRUE(harness.window().a11y_updates().empty());

  // Activation hands its first tree straight back to the caller instead of recording it as an
  // update, so the count of sent updates below is 1 after the next frame, not 2.
  std::shared_ptr<const A11yTreeUpdate> initial = harness.window().simulate_a11y_activation();
  ASSERT_TRUE(initial);
  ASSERT_EQ(initial->nodes.size(), 1u);
  EXPECT_EQ(initial->nodes[0].second.label, "Notes");
  EXPECT_EQ(harness.cx.logs().messages(LogLevel::Info, "fendrel::window"),
            std::vector<std::string>{"Accessibility activated"});

  harness.frame();
  ASSERT_EQ(harness.window().a11y_updates().size(), 1u);
  const A11yTreeUpdate& update = *harness.last_update();
  ASSERT_EQ(update.nodes.size(), 1u);
  // The root's id is 0, and with nothing focused the tree's focus falls to it.
  EXPECT_EQ(update.nodes[0].first, 0u);
  EXPECT_EQ(update.nodes[0].second.label, "Notes");
  EXPECT_EQ(update.focus, 0u);

  // The title changes: the next frame's root carries it.
  in_window(harness.cx, harness.handle, [](Window& window, App&) {
    window.set_window_title("Notes — edited");
    window.refresh();
  });
  harness.frame();
  // The root is the last node of an update, after its descendants, so `back()` finds it however
  // many nodes come before.
  EXPECT_EQ(harness.last_update()->nodes.back().second.label, "Notes — edited");
  EXPECT_EQ(harness.window().title(), "Notes — edited");

  harness.window().simulate_a11y_deactivation();
  harness.frame();
  // The count is taken after the frame that follows deactivation. The refreshed frame below then
  // has something new to draw, and an unchanged count shows that drawing no longer sends.
  const std::size_t sent = harness.window().a11y_updates().size();
  in_window(harness.cx, harness.handle, [](Window& window, App&) { window.refresh(); });
  harness.frame();
  EXPECT_EQ(harness.window().a11y_updates().size(), sent);
  EXPECT_FALSE(in_window(harness.cx, harness.handle, [](Window& window, App&) { return window.a11y_active(); }));
}

TEST(A11yWindow, DisabledWindowNeverInitialisesTheBridge) {
  // The second argument disables accessibility for the whole app before the window exists.
  A11yHarness harness([](Window&, App&) { return into_any_element(div()); }, true);
  EXPECT_FALSE(harness.window().a11y_initialized());
  // With the bridge uninitialised, activation has no tree to answer with and yields null.
  EXPECT_FALSE(harness.window().simulate_a11y_activation());
}

TEST(A11yWindow, DivsWithIdAndRoleBecomeNodesWithDeviceBounds) {
  A11yHarness harness([](Window&, App&) {
    // Five children, each lacking or having one thing that decides whether it becomes a node. They
    // stack from the top in this order, which the slider's expected position depends on.
    return into_any_element(
        div()
            .child(sized(div(), 100, 40).id(ElementId::name(SharedString("save"))).role(A11yRole::Button)
                       .aria_label(SharedString("Save")).on_click([](const ClickEvent&, Window&, App&) {}))
            .child(sized(div(), 10, 10).id(ElementId::name(SharedString("no-role"))))
            .child(sized(div(), 10, 10).role(A11yRole::Button))
            .child(sized(div(), 10, 10).id(ElementId::name(SharedString("generic"))).role(A11yRole::GenericContainer))
            .child(sized(div(), 10, 10).id(ElementId::name(SharedString("handled"))).role(A11yRole::Slider)
                       .on_a11y_action(A11yAction::Increment, [](const auto&, Window&, App&) {})));
  });
  // The size stays as it was and the scale doubles, so bounds in the tree come out at twice the
  // logical pixels: the 100 by 40 button is published as 200 by 80.
  harness.window().simulate_resize({px(400), px(300)}, 2.0f);
  harness.connect();
  std::shared_ptr<const A11yTreeUpdate> update = harness.last_update();
  ASSERT_TRUE(update);
  // The root, the button and the slider: no node without an id, without a
  // role, or with the generic-container role.
  ASSERT_EQ(update->nodes.size(), 3u);
  // Nodes come in drawing order with the root last: the button at 0, the slider at 1, the root at
  // 2.
  const A11yNode& button = update->nodes[0].second;
  EXPECT_EQ(button.role, A11yRole::Button);
  EXPECT_EQ(button.label, "Save");
  ASSERT_TRUE(button.bounds);
  EXPECT_EQ(*button.bounds, (A11yRect{0, 0, 200, 80}));
  // The click listener alone makes the node offer Click. Focus is missing because the button
  // tracks no focus handle.
  EXPECT_TRUE(button.supports(A11yAction::Click));
  EXPECT_FALSE(button.supports(A11yAction::Focus));
  const A11yNode& slider = update->nodes[1].second;
  EXPECT_EQ(slider.role, A11yRole::Slider);
  // Below the 40 px button and three 10 px boxes: y 70 logical, 140 device.
  EXPECT_EQ(*slider.bounds, (A11yRect{0, 140, 20, 160}));
  // Increment is offered because a handler was registered for it. Click is not, since the slider
  // has no click listener and no Click handler.
  EXPECT_TRUE(slider.supports(A11yAction::Increment));
  EXPECT_FALSE(slider.supports(A11yAction::Click));
  EXPECT_FALSE(slider.supports(A11yAction::Focus));
  // The root lists both nodes directly as its children; the outer div has no id or role, so it
  // leaves no level of its own between them.
  EXPECT_EQ(update->nodes[2].second.children,
            (std::vector<A11yNodeId>{update->nodes[0].first, update->nodes[1].first}));
}

// The last node of `role` in the update, or null.
const A11yNode* node_of_role(const A11yTreeUpdate& update, A11yRole role) {
  // The loop runs on after a match, so with several nodes of the role the last one wins. The
  // result points into `update` and is valid for as long as the caller keeps that tree alive.
  const A11yNode* found = nullptr;
  for (const auto& [id, node] : update.nodes)
    if (node.role == role)
      found = &node;
  return found;
}

TEST(A11yWindow, ANodeReadingItsContentHoldsTheDrawnTextsAndEachCharactersBox) {
  A11yHarness harness([](Window&, App&) {
    Div article = padded_a11y_box(20, 10).id(ElementId::name(SharedString("reply"))).role(A11yRole::Article)
                      .aria_text_from_content();
    // Wide enough for "Hi there" to stay on one row; a wrapped text would break the left-to-right
    // checks on its characters below.
    article.style().size.width = Length(px(300));
    // A button inside reads as itself, not as the article's text.
    return into_any_element(
        std::move(article)
            .child(StyledText("Hi there"))
            .child(sized(div(), 40, 20).id(ElementId::name(SharedString("copy"))).role(A11yRole::Button)
                       .aria_label(SharedString("Copy")).child(SharedString("Copy")))
            .child(SharedString("ok")));
  });
  harness.connect();
  std::shared_ptr<const A11yTreeUpdate> update = harness.last_update();
  ASSERT_TRUE(update);
  const A11yNode* article = node_of_role(*update, A11yRole::Article);
  ASSERT_NE(article, nullptr);
  // The button's "Copy" is absent although it is drawn between the two texts, and the texts are
  // joined by one line feed because they stand on different rows.
  EXPECT_EQ(article->value, "Hi there\nok");
  ASSERT_TRUE(article->character_boxes);
  const A11yCharacterBoxes& boxes = *article->character_boxes;
  EXPECT_EQ(boxes.first, 0u);
  // One box per character of the value: 8 for "Hi there", 1 for the line feed and 2 for "ok" make
  // 11. A consumer can therefore use a character's index in the value as its index here.
  ASSERT_EQ(boxes.boxes.size(), 11u);
  // The first text's characters run left to right from the padding, one
  // row high; the line feed between the texts is an empty box; "ok" stands
  // on a row of its own below the button.
  EXPECT_FLOAT_EQ(boxes.boxes[0].x0, 20);
  EXPECT_FLOAT_EQ(boxes.boxes[0].y0, 10);
  // Compares each character with its right-hand neighbour, so `i` stops at 6, where the neighbour
  // is the last character of "Hi there" at index 7.
  for (std::size_t i = 0; i + 1 < 8; ++i) {
    EXPECT_GT(boxes.boxes[i].x1, boxes.boxes[i].x0) << i;
    EXPECT_FLOAT_EQ(boxes.boxes[i].x1, boxes.boxes[i + 1].x0) << i;
    EXPECT_FLOAT_EQ(boxes.boxes[i].y0, boxes.boxes[0].y0) << i;
    EXPECT_GT(boxes.boxes[i].y1, boxes.boxes[i].y0) << i;
  }
  // Index 8 is the line feed: it keeps its place in the list but has no width.
  EXPECT_EQ(boxes.boxes[8].x0, boxes.boxes[8].x1);
  EXPECT_FLOAT_EQ(boxes.boxes[9].x0, 20);
  // Index 9 is the "o" of "ok". The 20 added is the height of the button drawn between the two
  // texts, so the second row starts at least that far below the first.
  EXPECT_GE(boxes.boxes[9].y0, boxes.boxes[0].y1 + 20);
  EXPECT_GT(boxes.boxes[10].x0, boxes.boxes[9].x0);
}

// Texts drawn one after another on a row (inline code inside a sentence, a
// list item after its bullet) read as one line; a text on a row of its own
// starts a line.
TEST(A11yWindow, TextsDrawnOnOneRowReadAsOneLine) {
  A11yHarness harness([](Window&, App&) {
    Div article = padded_a11y_box(20, 10).id(ElementId::name(SharedString("reply"))).role(A11yRole::Article)
                      .aria_text_from_content();
    // Leaves room for the whole sentence on one row, without which the texts would not share a
    // line.
    article.style().size.width = Length(px(400));
    Div row = div();
    row.style().display = Display::Flex;
    row.style().flex_direction = FlexDirection::Row;
    // `auto(std::move(row))` moves the row into a fresh temporary, the chain works on that, and
    // the result is assigned back. The row is thus not the source and the target of the same move.
    // Other builds here add children to a named div in the same way.
    row = auto(std::move(row))
              .child(SharedString("Use the "))
              .child(div().child(SharedString("code")))
              .child(SharedString(" here."));
    return into_any_element(std::move(article).child(std::move(row)).child(SharedString("Next line")));
  });
  harness.connect();
  std::shared_ptr<const A11yTreeUpdate> update = harness.last_update();
  ASSERT_TRUE(update);
  const A11yNode* article = node_of_role(*update, A11yRole::Article);
  ASSERT_NE(article, nullptr);
  // No separator is put between "the ", "code" and " here.": the spaces seen here are the ones in
  // the texts themselves.
  EXPECT_EQ(article->value, "Use the code here.\nNext line");
  ASSERT_TRUE(article->character_boxes);
  const std::vector<A11yRect>& boxes = article->character_boxes->boxes;
  // 8 for "Use the ", 4 for "code" and 6 for " here." give 18 on the first row; the line feed and
  // the 9 characters of "Next line" bring it to 28.
  ASSERT_EQ(boxes.size(), 28u);
  // "code" and " here." follow on the first row, left to right.
  for (std::size_t i = 0; i + 1 < 18; ++i) {
    EXPECT_FLOAT_EQ(boxes[i].y0, boxes[0].y0) << i;
    // Half a pixel of overlap is tolerated, and exact contact is not required, because the
    // neighbours can belong to different texts with their own starting positions.
    EXPECT_LE(boxes[i].x1, boxes[i + 1].x0 + 0.5) << i;
  }
  // Index 18 is the line feed, so 19 is the "N" of "Next line", the first character of the second
  // row.
  EXPECT_GT(boxes[19].y0, boxes[0].y0);
}

// A focusable list whose selected row is its current item.
struct A11yFocusView {
  // Held by the view so that it stays the same from render to render. The two flags below take
  // away one condition at a time for the list to have a node.
  FocusHandle focus;
  bool with_role = true;
  bool with_id = true;
  AnyElement render(Window&, Context<A11yFocusView>&) {
    Div list = sized(div(), 200, 100).track_focus(focus);
    if (with_role)
      list = auto(std::move(list)).role(A11yRole::ListBox);
    // The rows have an id and a role whatever the flags say, so they are nodes in each case. The
    // second is marked as the current item, which counts only when the focused list is itself a
    // node.
    list = auto(std::move(list)).child(sized(div(), 200, 20).id(ElementId::integer(1)).role(A11yRole::ListBoxOption))
               .child(sized(div(), 200, 20).id(ElementId::integer(2)).role(A11yRole::ListBoxOption)
                          .a11y_active_descendant());
    if (!with_id)
      return into_any_element(std::move(list));
    return into_any_element(std::move(list).id(ElementId::name(SharedString("list"))));
  }
};

TEST(A11yWindow, FocusedContainerAndItsCurrentItem) {
  struct Case {
    const char* name;
    bool with_role;
    bool with_id;
    // "item": the selected row; "root"; the reason of the info note.
    const char* focus;
    const char* note_reason;
  };
  // Role and id are each removed once on their own, since the note names the one that is missing.
  // A null reason means that no note may be logged.
  const std::vector<Case> cases{
      {"exposed list: its current item", true, true, "item", nullptr},
      {"id but no role: the root, noted", false, true, "root", "it has an id but no role"},
      {"no id: the root, noted", true, false, "root", "it has no element id"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TestAppContext cx;
    // Optional because a handle can only be made from the app's focus handles, which are at hand
    // once the view is being built. The test keeps a copy to focus the list later.
    std::optional<FocusHandle> focus;
    AnyWindowHandle handle = testing::open_view<A11yFocusView>(
        cx,
        [&](Context<A11yFocusView>& context) {
          focus.emplace(context.app().focus_handles());
          return A11yFocusView{*focus, test.with_role, test.with_id};
        },
        {px(400), px(300)});
    testing::TestWindow& window = test_window(cx, handle);
    window.simulate_request_frame();
    // Inside the lambda `window` is the framework's own window and hides the test window of the
    // same name outside. Focus is set before activation, so the first tree sent already has to
    // report it.
    in_window(cx, handle, [&](Window& window, App&) { window.focus(*focus); });
    ASSERT_TRUE(window.simulate_a11y_activation());
    cx.run_until_parked();
    window.simulate_request_frame();
    ASSERT_FALSE(window.a11y_updates().empty());
    const A11yTreeUpdate& update = *window.a11y_updates().back();
    if (std::string(test.focus) == "root") {
      // A focused element without a node cannot be named in the tree, so the focus falls back to
      // the root's id, 0.
      EXPECT_EQ(update.focus, 0u);
    } else {
      const A11yNode* focused = update.find(update.focus);
      ASSERT_TRUE(focused);
      // The keyboard focus is on the list, yet the tree names the row marked as its active
      // descendant.
      EXPECT_EQ(focused->role, A11yRole::ListBoxOption);
      // The two rows, the list and the root.
      EXPECT_EQ(update.nodes.size(), 4u);
    }
    const std::vector<std::string> notes = cx.logs().messages(LogLevel::Info, "fendrel::window::a11y");
    if (test.note_reason) {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_NE(notes[0].find(test.note_reason), std::string::npos) << notes[0];
      // Drawn again with the same focus: no second note.
      in_window(cx, handle, [](Window& window, App&) { window.refresh(); });
      window.simulate_request_frame();
      // The count covers the whole run, so it still being 1 shows that the second frame did not
      // repeat the note.
      EXPECT_EQ(cx.logs().messages(LogLevel::Info, "fendrel::window::a11y").size(), 1u);
    } else {
      EXPECT_TRUE(notes.empty());
    }
  }
}

// A panel that holds a focus handle: with no element inside tracking it,
// or one tracking it with no node of its own, the panel has the keys and
// its node is the builder's focus, claimed through the frame's own focus
// rule; an element inside that tracks it, with a node of its own, takes
// both.
enum class HeldInside { Nothing, TracksWithoutANode, TracksWithANode };
// The panel tracks `own` and merely holds `held`, while `inside` decides whether the inner div
// tracks `held` and whether it has a node. `held` is the handle that receives focus, so the two
// roles must not be swapped.
struct A11yHeldFocusView {
  FocusHandle own;
  FocusHandle held;
  HeldInside inside = HeldInside::Nothing;
  AnyElement render(Window&, Context<A11yHeldFocusView>&) {
    // The inner div gets its id further down in each variant, so the role alone decides whether it
    // is a node.
    Div inner = sized(div(), 100, 20);
    if (inside != HeldInside::Nothing)
      inner = auto(std::move(inner)).track_focus(held);
    if (inside == HeldInside::TracksWithANode)
      inner = auto(std::move(inner)).role(A11yRole::TextInput);
    Div panel = sized(div(), 200, 100)
                    .role(A11yRole::Dialog)
                    .track_focus(own)
                    .hold_focus(held)
                    .child(std::move(inner).id(ElementId::name(SharedString("inner"))));
    return into_any_element(std::move(panel).id(ElementId::name(SharedString("panel"))));
  }
};

TEST(A11yWindow, APanelHoldsTheFocusNoElementInsideTracks) {
  for (const HeldInside inside :
       {HeldInside::Nothing, HeldInside::TracksWithoutANode, HeldInside::TracksWithANode}) {
    SCOPED_TRACE(static_cast<int>(inside));
    // True just for the variant in which the inner div both tracks the handle and has a node.
    // Tracking without a node leaves the panel as the tree's focus.
    const bool inner_tracks = inside == HeldInside::TracksWithANode;
    TestAppContext cx;
    std::optional<FocusHandle> own;
    std::optional<FocusHandle> held;
    AnyWindowHandle handle = testing::open_view<A11yHeldFocusView>(
        cx,
        [&](Context<A11yHeldFocusView>& context) {
          own.emplace(context.app().focus_handles());
          held.emplace(context.app().focus_handles());
          return A11yHeldFocusView{*own, *held, inside};
        },
        {px(400), px(300)});
    testing::TestWindow& window = test_window(cx, handle);
    window.simulate_request_frame();
    // The held handle is focused, not the panel's own. In the Nothing variant no element tracks
    // it, so the panel's hold is its one link to the element tree.
    in_window(cx, handle, [&](Window& window, App&) { window.focus(*held); });
    ASSERT_TRUE(window.simulate_a11y_activation());
    cx.run_until_parked();
    window.simulate_request_frame();
    in_window(cx, handle, [&](Window& window, App& app) {
      EXPECT_EQ(window.focused(), held->id());
      // The keys reach the panel (its own handle is on the focus path).
      EXPECT_TRUE(window.contains_focused(own->id(), app));
    });
    ASSERT_FALSE(window.a11y_updates().empty());
    const A11yTreeUpdate& update = *window.a11y_updates().back();
    const A11yNode* focused = update.find(update.focus);
    ASSERT_TRUE(focused);
    // The node the tree calls focused: the text input when it can take the focus itself, the
    // dialog around it otherwise.
    EXPECT_EQ(focused->role, inner_tracks ? A11yRole::TextInput : A11yRole::Dialog);
    // The frame's focus is the builder's own, no fallback of the tree's.
    in_window(cx, handle, [&](Window& window, App&) {
      // Compares the focus recorded while the frame was built with the one that was sent. If the
      // panel had not claimed it, the sent tree could still look plausible through a fallback, and
      // this check would tell the two apart.
      EXPECT_EQ(window.a11y().debug().focus, std::optional<A11yNodeId>(update.focus));
    });
    EXPECT_TRUE(cx.logs().messages(LogLevel::Warn, "fendrel::window::a11y").empty());
    // The content's missing node is noted once, not at every frame.
    for (int frame = 0; frame < 2; ++frame) {
      in_window(cx, handle, [](Window& window, App&) { window.refresh(); });
      window.simulate_request_frame();
    }
    // Counts the matching lines instead of the whole log, so other notes under the same target do
    // not disturb the result.
    std::size_t notes = 0;
    for (const std::string& line : cx.logs().messages(LogLevel::Info, "fendrel::window::a11y"))
      notes += line.find("has no accessibility node") != std::string::npos ? 1 : 0;
    // Several frames have been drawn with the same focus by now, so a count of 1 means that the
    // note was not repeated.
    EXPECT_EQ(notes, inside == HeldInside::TracksWithoutANode ? 1u : 0u);
  }
}

// Nothing scrolls a node into view: the request is the window's unhandled
// one, no box moves, and no node lists the action, in a scrolling box or
// not.
TEST(A11yWindow, AScrollIntoViewRequestIsUnhandledAndMovesNothing) {
  // Shared with the build, so the test can read the scroll position that the rendered box works
  // with.
  auto offsets = std::make_shared<ScrollHandle>();
  A11yHarness harness([offsets](Window&, App&) {
    Div rows = sized(div(), 200, 100).overflow_y_scroll().track_scroll(*offsets);
    // Ten rows of 40 px make 400 px in a box 100 px high. Shrinking is turned off so that they
    // overflow it; squeezed to fit, they would leave nothing to scroll to.
    for (int i = 0; i < 10; ++i)
      rows = auto(std::move(rows))
                 .child(sized(div(), 200, 40)
                            .flex_shrink(0.0f)
                            .id(ElementId::integer(static_cast<std::size_t>(i)))
                            .role(A11yRole::Button)
                            .aria_label(SharedString("Row " + std::to_string(i))));
    return into_any_element(std::move(rows).id(ElementId::name(SharedString("rows"))));
  });
  harness.connect();
  std::shared_ptr<const A11yTreeUpdate> update = harness.last_update();
  ASSERT_TRUE(update);
  std::optional<A11yNodeId> last;
  // Goes through the whole tree, the root included, and picks up the id of the last row on the
  // way.
  for (const auto& [id, node] : update->nodes) {
    EXPECT_FALSE(node.supports(A11yAction::ScrollIntoView)) << a11y_node_text(id);
    if (node.label == "Row 9")
      last = id;
  }
  // Row 9 lies at 360 to 400 px, far below the visible 100, and is published all the same, so the
  // request has a real target that is out of view.
  ASSERT_TRUE(last);
  harness.request(A11yAction::ScrollIntoView, *last);
  EXPECT_EQ(offsets->offset().y.value(), 0.0f);
  EXPECT_EQ(harness.cx.logs().messages(LogLevel::Debug, "fendrel::window").back(),
            "Unhandled a11y action: ScrollIntoView on " + a11y_node_text(*last));
}

TEST(A11yWindow, UniformListRowsJoinTheEnclosingNodeWhileVisible) {
  A11yHarness harness([](Window&, App&) {
    // The callback is asked for the rows from `from` up to but not including `to`, so nodes exist
    // just for rows that were rendered. The list element has an id but no role, hence no node: its
    // rows attach to the enclosing div.
    UniformList rows = uniform_list(ElementId::name(SharedString("rows")), 100,
                                    [](std::size_t from, std::size_t to, Window&, App&) {
                                      std::vector<AnyElement> items;
                                      for (std::size_t i = from; i < to; ++i)
                                        items.push_back(into_any_element(
                                            sized(div(), 400, 20)
                                                .id(ElementId::integer(i))
                                                .role(A11yRole::ListItem)
                                                .aria_label(SharedString("Row " + std::to_string(i)))
                                                .aria_position(i + 1, 100)));
                                      return items;
                                    });
    rows.style().size.width = Length(px(400));
    // At 20 px a row, 100 px show exactly five of the hundred rows.
    rows.style().size.height = Length(px(100));
    return into_any_element(sized(div(), 400, 100)
                                .id(ElementId::name(SharedString("list")))
                                .role(A11yRole::List)
                                .child(std::move(rows)));
  });
  harness.connect();
  std::shared_ptr<const A11yTreeUpdate> update = harness.last_update();
  ASSERT_TRUE(update);
  // The five rows that show, under the list node, in order; the root last.
  ASSERT_EQ(update->nodes.size(), 7u);
  const auto& [list_id, list] = update->nodes[5];
  EXPECT_EQ(list.role, A11yRole::List);
  ASSERT_TRUE(list.children);
  ASSERT_EQ(list.children->size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const A11yNode& row = update->nodes[i].second;
    EXPECT_EQ(update->nodes[i].first, (*list.children)[i]);
    EXPECT_EQ(row.label, "Row " + std::to_string(i));
    // Positions count from 1 and the set size is the full 100, so a reader can say "1 of 100"
    // although five rows are in the tree.
    EXPECT_EQ(row.position_in_set, i + 1);
    EXPECT_EQ(row.size_of_set, 100u);
    // No resize changes the scale in this test, so the bounds equal the logical pixels: row 3
    // starts at 60.
    EXPECT_EQ(row.bounds->y0, 20.0 * static_cast<double>(i));
  }
  EXPECT_EQ(update->nodes[6].second.children, std::vector<A11yNodeId>{list_id});
}

TEST(A11yWindow, ClickRequestPressesAndReleasesAtTheCentreOfTheBounds) {
  // Shared so that the listeners made anew at each render write to the one list the test reads.
  auto events = std::make_shared<std::vector<std::string>>();
  A11yHarness harness([events](Window&, App&) {
    // The padding puts the 100 by 40 target at (10, 20), so its centre is (10 + 50, 20 + 20) =
    // (60, 40). Unequal offsets and sides make a swapped axis show up in the result.
    return into_any_element(
        padded_a11y_box(10, 20).child(
            sized(div(), 100, 40)
                .id(ElementId::name(SharedString("target")))
                .role(A11yRole::Button)
                .on_mouse_down(MouseButton::Left,
                               [events](const MouseDownEvent& event, Window&, App&) {
                                 events->push_back(fmt::format("down {} {}", event.position.x.value(),
                                                               event.position.y.value()));
                               })
                .on_mouse_up(MouseButton::Left, [events](const MouseUpEvent& event, Window&, App&) {
                  events->push_back(fmt::format("up {} {}", event.position.x.value(), event.position.y.value()));
                })));
  });
  harness.connect();
  const A11yNodeId target = harness.last_update()->nodes[0].first;
  harness.request(A11yAction::Click, target);
  // The click arrives as ordinary mouse events, press before release, so listeners that know
  // nothing of accessibility answer it too.
  EXPECT_EQ(*events, (std::vector<std::string>{"down 60 40", "up 60 40"}));
  // A node without recorded bounds: nothing happens.
  harness.request(A11yAction::Click, 12345);
  // No node has this id, so there is no centre to press at, and the count stays at the two events
  // from before.
  EXPECT_EQ(events->size(), 2u);
  // Any other action without a handler: a debug note only.
  harness.request(A11yAction::ScrollDown, target);
  EXPECT_EQ(harness.cx.logs().messages(LogLevel::Debug, "fendrel::window").back(),
            "Unhandled a11y action: ScrollDown on #" + std::to_string(target));
}

TEST(A11yWindow, RegisteredHandlersRunInOrderAndReplaceTheDefault) {
  auto calls = std::make_shared<std::vector<std::string>>();
  A11yHarness harness([calls](Window&, App&) {
    // The Expand handler is registered between the two Click handlers to show that a request runs
    // the handlers of its own action and passes over the others.
    return into_any_element(sized(div(), 100, 40)
                                .id(ElementId::name(SharedString("both")))
                                .role(A11yRole::Button)
                                .on_click([calls](const ClickEvent&, Window&, App&) { calls->push_back("click"); })
                                .on_a11y_action(A11yAction::Click,
                                                [calls](const auto&, Window&, App&) { calls->push_back("first"); })
                                .on_a11y_action(A11yAction::Expand,
                                                [calls](const auto&, Window&, App&) { calls->push_back("expand"); })
                                .on_a11y_action(A11yAction::Click,
                                                [calls](const auto&, Window&, App&) { calls->push_back("second"); }));
  });
  harness.connect();
  const A11yNodeId target = harness.last_update()->nodes[0].first;
  harness.request(A11yAction::Click, target);
  // "click" is missing: with a Click handler registered, the default press and release is not
  // sent, so the click listener stays silent.
  EXPECT_EQ(*calls, (std::vector<std::string>{"first", "second"}));
  // The handlers stay for repeated requests until the next frame.
  harness.window().simulate_a11y_action(
      std::make_shared<const A11yActionRequest>(A11yActionRequest{A11yAction::Click, target, {}}));
  // Work is run but no frame is requested, so it is the handlers of the frame already drawn that
  // answer this second request.
  harness.cx.run_until_parked();
  // Two calls from each of the two requests.
  EXPECT_EQ(calls->size(), 4u);
}

// A control inside a hidden box (one shown only under the pointer) is
// never painted but is published: its handlers still answer a request.
TEST(A11yWindow, HandlersOfAControlInsideAHiddenBoxRun) {
  auto calls = std::make_shared<std::vector<std::string>>();
  A11yHarness harness([calls](Window&, App&) {
    Div hidden = div();
    // The visibility is set on the parent, so the control inside is hidden through it and has no
    // style of its own saying so.
    hidden.style().visibility = Visibility::Hidden;
    return into_any_element(std::move(hidden).child(
        sized(div(), 100, 40)
            .id(ElementId::name(SharedString("more")))
            .role(A11yRole::Button)
            .on_a11y_action(A11yAction::Click, [calls](const auto&, Window&, App&) { calls->push_back("press"); })));
  });
  harness.connect();
  ASSERT_FALSE(harness.last_update()->nodes.empty());
  // The root comes last, so index 0 is the button. Were the button not published, index 0 would be
  // the root, and the check for Click below would fail.
  const A11yNodeId target = harness.last_update()->nodes[0].first;
  EXPECT_TRUE(harness.last_update()->nodes[0].second.supports(A11yAction::Click));
  harness.request(A11yAction::Click, target);
  EXPECT_EQ(*calls, (std::vector<std::string>{"press"}));
}

// A reader asks by the ids of the tree it last read. A control whose node
// moved since (here a box put around it changes its element path) is still
// that control: a request for its old node reaches it through the author
// id both nodes carry. An author id two nodes carry at once names neither,
// and a node gone without one is asked for nothing.
TEST(A11yWindow, ARequestForAControlsOldNodeReachesTheControlWhereItIsNow) {
  // Both flags are read at each render, so a test changes them and then refreshes to get a tree of
  // the new shape.
  auto wrapped = std::make_shared<bool>(false);
  auto twice = std::make_shared<bool>(false);
  auto values = std::make_shared<std::vector<std::string>>();
  A11yHarness harness([wrapped, twice, values](Window&, App&) {
    // `name` is captured by the handler as a bare pointer and read long after the build has
    // returned. That works because the callers pass string literals; a temporary string's pointer
    // would dangle.
    const auto field = [values](const char* name, const char* author) {
      AriaProperties aria;
      if (author)
        aria.author_id = SharedString(author);
      return sized(div(), 100, 20)
          .id(ElementId::name(SharedString(name)))
          .role(A11yRole::TextInput)
          .aria(std::move(aria))
          .on_a11y_action(A11yAction::SetValue,
                          [values, name](const std::optional<A11yActionData>& data, Window&, App&) {
                            // A request without data is recorded as an empty value. Data of
                            // another kind than a string would make `std::get` throw.
                            const std::string value = data ? std::get<std::string>(*data) : std::string();
                            values->push_back(std::string(name) + ":" + value);
                          });
    };
    Div column = div();
    column.style().display = Display::Flex;
    column.style().flex_direction = FlexDirection::Column;
    if (*wrapped)
      column = auto(std::move(column))
                   .child(div().id(ElementId::name(SharedString("box"))).child(field("message", "composer")));
    else
      column = auto(std::move(column)).child(field("message", "composer"));
    // Renaming the second field makes its old node disappear in the same step that moves the first
    // one. It carries no author id, so nothing links the old node to the new.
    column = auto(std::move(column)).child(field(*wrapped ? "note-moved" : "note", nullptr));
    if (*twice)
      column = auto(std::move(column)).child(field("other", "composer"));
    return into_any_element(std::move(column));
  });
  harness.connect();
  // The text inputs of the last tree carrying the author id (none: carrying
  // none).
  const auto node_of = [&](std::string_view author) {
    // An empty `author` does not search for an empty author id: it selects the text inputs that
    // have none. The tree is fetched at each call, so results follow the latest frame.
    std::vector<A11yNodeId> found;
    for (const auto& [id, node] : harness.last_update()->nodes)
      if (node.role == A11yRole::TextInput && (author.empty() ? !node.author_id : node.author_id == author))
        found.push_back(id);
    return found;
  };
  const auto set_value = [&](A11yNodeId target, const char* value) {
    // Built here because `request()` sends no data.
    harness.window().simulate_a11y_action(std::make_shared<const A11yActionRequest>(
        A11yActionRequest{A11yAction::SetValue, target, A11yActionData(std::string(value))}));
    harness.frame();
  };
  ASSERT_EQ(node_of("composer").size(), 1u);
  ASSERT_EQ(node_of("").size(), 1u);
  // Both ids are noted before the layout changes; they stand for what a reader remembers from a
  // tree that has since been replaced.
  const A11yNodeId composer_before = node_of("composer")[0];
  const A11yNodeId note_before = node_of("")[0];

  *wrapped = true;
  harness.in_frame_refresh();
  ASSERT_EQ(node_of("composer").size(), 1u);
  // Without this the test would prove nothing: if the id had stayed the same, the request would
  // reach the control directly and not through the author id.
  ASSERT_NE(node_of("composer")[0], composer_before) << "the box moved the control's node";
  set_value(composer_before, "hello");
  set_value(note_before, "lost");
  // A single entry covers both requests: the first found the moved field by its author id, and
  // "lost" was delivered to no field.
  EXPECT_EQ(*values, (std::vector<std::string>{"message:hello"}));

  *twice = true;
  harness.in_frame_refresh();
  // Emptied so that an entry after this point can come just from the ambiguous request.
  values->clear();
  set_value(composer_before, "which");
  EXPECT_TRUE(values->empty()) << "two controls carry the author id: the request names neither";
}

TEST(A11yWindow, FocusAndBlurRequests) {
  struct Focusable {
    FocusHandle focus;
    AnyElement render(Window&, Context<Focusable>&) {
      return into_any_element(
          sized(div(), 50, 50).track_focus(focus).id(ElementId::name(SharedString("field"))).role(A11yRole::TextInput));
    }
  };
  TestAppContext cx;
  // The handle goes straight into the view and the test keeps no copy, so below it asks whether
  // something is focused, not which handle it is.
  AnyWindowHandle handle = testing::open_view<Focusable>(
      cx, [](Context<Focusable>& context) { return Focusable{FocusHandle(context.app().focus_handles())}; });
  testing::TestWindow& window = test_window(cx, handle);
  window.simulate_request_frame();
  ASSERT_TRUE(window.simulate_a11y_activation());
  cx.run_until_parked();
  window.simulate_request_frame();
  const A11yTreeUpdate& update = *window.a11y_updates().back();
  const A11yNodeId field = update.nodes[0].first;
  // Tracking a focus handle is what makes the node offer Focus.
  EXPECT_TRUE(update.nodes[0].second.supports(A11yAction::Focus));

  window.simulate_a11y_action(std::make_shared<const A11yActionRequest>(A11yActionRequest{A11yAction::Focus, field, {}}));
  cx.run_until_parked();
  // The focus itself changes when the request is handled, but the tree reports it only once a
  // frame has been drawn and sent.
  window.simulate_request_frame();
  EXPECT_TRUE(in_window(cx, handle, [](Window& window, App&) { return window.focused().has_value(); }));
  EXPECT_EQ(window.a11y_updates().back()->focus, field);

  // Taken after the focus request has settled, so the counts below measure the blurs alone.
  const std::uint64_t changes = in_window(cx, handle, [](Window& window, App&) { return window.focus_change_count(); });
  window.simulate_a11y_action(std::make_shared<const A11yActionRequest>(A11yActionRequest{A11yAction::Blur, field, {}}));
  cx.run_until_parked();
  // Checked without drawing another frame: the blur has taken effect once the pending work has
  // run.
  EXPECT_FALSE(in_window(cx, handle, [](Window& window, App&) { return window.focused().has_value(); }));
  EXPECT_EQ(in_window(cx, handle, [](Window& window, App&) { return window.focus_change_count(); }), changes + 1);
  // A blur with nothing focused changes no count.
  window.simulate_a11y_action(std::make_shared<const A11yActionRequest>(A11yActionRequest{A11yAction::Blur, field, {}}));
  cx.run_until_parked();
  // Still one more than the starting count: the second blur found nothing to take the focus from
  // and was not counted as a change.
  EXPECT_EQ(in_window(cx, handle, [](Window& window, App&) { return window.focus_change_count(); }), changes + 1);
}

}  // namespace
}  // namespace fendrel
