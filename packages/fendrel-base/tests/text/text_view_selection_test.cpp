// Selecting and copying in rich-text views on the test platform, in the
// monospace test font (10 px per character, 26 px lines at the 16 px rem),
// inside a window root that carries the window selection: drags across
// blocks copied as plain text and as markdown, select-all (also over words
// still fading in), double and triple clicks, the block under a point, link
// hovers and releases, and the selection's painted quads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/elements/div.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/root/root.h"
#include "fendrel_base/selectable_text.h"
#include "fendrel_base/text/inline.h"
#include "fendrel_base/text/selection_adapter.h"
#include "fendrel_base/text/text_view.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel_base::text {
namespace {

using namespace fendrel;
using fendrel::testing::in_window;
using fendrel::testing::TestAppContext;
using fendrel::testing::Tree;
using state::TextViewState;
using text_view::TextView;

struct SelectOptions {
  bool copy_mode = false;
  bool list_mode = false;
  // The view's link handler records here when set.
  std::shared_ptr<std::vector<std::string>> clicked_links;
  // Plain selectable texts one line above and one line below the view, as
  // the transcript shows prompts around a reply.
  bool between_labels = false;
};

Entity<TextViewState> select_test_view(TestAppContext& cx, std::string_view source) {
  cx.update([](App& app) { fendrel_base::init(app); });
  return cx.update([&](App& app) { return TextViewState::create(app, false, source); });
}

// A 400 x 300 window whose root holds one text view over `source`.
class SelectWindow {
 public:
  using Options = SelectOptions;

  // New words fade in with `motion` when it is given.
  explicit SelectWindow(std::string_view source, Options options = {},
                        std::optional<TextViewMotion> motion = std::nullopt)
      : view(select_test_view(cx, source)) {
    window = cx.update([&](App& app) {
      WindowOptions opened_options;
      opened_options.window_bounds = WindowBounds::windowed({{}, {px(400), px(300)}});
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(opened_options), [&](Window& w, App& app) {
        Entity<Tree> content = app.new_entity<Tree>([this, options, motion](Context<Tree>&) {
          return Tree{[this, options, motion](Window&, App&) {
            TextView element = TextView(view).copy_mode(options.copy_mode).list_mode(options.list_mode);
            if (motion)
              element = auto(std::move(element)).motion(*motion);
            if (options.clicked_links)
              element = auto(std::move(element)).on_link_click(
                  [links = options.clicked_links](SharedString url, const ClickEvent&, Window&, App&) {
                    links->push_back(std::string(url.view()));
                  });
            Div column = div();
            column.style().size = SizeRefinement<Length>{Length(px(width)), Length(px(300))};
            if (!options.between_labels)
              return into_any_element(std::move(column).child(std::move(element)));
            return into_any_element(std::move(column)
                                        .child(selectable_text::SelectableText("before", std::string("first prompt")))
                                        .child(std::move(element))
                                        .child(selectable_text::SelectableText("after", std::string("next prompt"))));
          }};
        });
        return AnyView(app.new_entity<root::Root>(
            [&](Context<root::Root>& rcx) { return root::Root(AnyView(content), w, rcx); }));
      });
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    frame();
  }

  void frame() {
    in_window(cx, window, [](Window& w, App&) { w.refresh(); });
    fendrel::testing::test_window(cx, window).simulate_request_frame();
    cx.run_until_parked();
  }
  fendrel::testing::TestWindow& shown() { return fendrel::testing::test_window(cx, window); }

  void press(Point<Pixels> at, std::size_t clicks = 1) {
    shown().simulate_input(MouseDownEvent{at, MouseButton::Left, clicks, {}, false});
    frame();
  }
  void release(Point<Pixels> at, std::size_t clicks = 1) {
    shown().simulate_input(MouseUpEvent{at, MouseButton::Left, clicks, {}});
    frame();
  }
  void move(Point<Pixels> at, std::optional<MouseButton> pressed) {
    shown().simulate_input(MouseMoveEvent{at, pressed, {}});
    frame();
  }
  void drag(Point<Pixels> from, Point<Pixels> to) {
    press(from);
    move(to, MouseButton::Left);
    release(to);
  }
  // The view's copy through the window selection's copy handler.
  std::string selected() {
    return in_window(cx, window,
                     [](Window& w, App& app) { return text_selection::TextSelection::selected_text(w, app); });
  }
  // What ctrl-c in the focused view writes to the clipboard.
  std::string copied() {
    in_window(cx, window, [&](Window& w, App& app) { w.focus(view.read(app).focus_handle()); });
    frame();
    cx.platform()->write_to_clipboard(ClipboardItem::new_string(""));
    fendrel::testing::simulate_keystrokes(shown(), "ctrl-c");
    cx.run_until_parked();
    const std::optional<ClipboardItem> item = cx.platform()->read_from_clipboard();
    return item ? item->text().value_or("") : "";
  }
  template <class F>
  decltype(auto) read(F&& f) {
    return cx.update([&](App& app) { return f(view.read(app)); });
  }

  TestAppContext cx;
  Entity<TextViewState> view;
  AnyWindowHandle window;
  // The width of the view's column, read at every render.
  float width = 400;
};

Point<Pixels> at(float x, float y) { return {px(x), px(y)}; }

constexpr std::string_view k_three_blocks = "Hello world\n\n```\nlet x = 1;\n```\n\n- first item\n- second";

TEST(TextViewSelectionCopy, ADragAcrossThreeBlocksCopiesPlainTextOrMarkdown) {
  struct Case {
    bool copy_mode;
    const char* selected;
    const char* copied;
  };
  // From "world" through the code block into the first list item.
  const std::vector<Case> cases = {
      {false, "world\nlet x = 1;\nfirst \n", "world\nlet x = 1;\nfirst"},
      {true, "world\n\n```\nlet x = 1;\n```\n\n- first ", "world\n\n```\nlet x = 1;\n```\n\n- first"},
  };
  for (const Case& c : cases) {
    SelectWindow w(k_three_blocks, {c.copy_mode, false, nullptr});
    w.drag(at(60, 5), at(75, 110));
    EXPECT_EQ(w.selected(), c.selected) << c.copy_mode;
    EXPECT_EQ(w.copied(), c.copied) << c.copy_mode;
  }
}

// Plain texts and views are ordered as the window lays them out: a drag
// from the text above a view to the one below it takes the view's text
// too, whichever way it goes and whichever end the view lies at.
TEST(TextViewSelectionCopy, ADragBetweenTheTextsAroundAViewTakesTheViewToo) {
  SelectOptions options;
  options.between_labels = true;
  SelectWindow w("reply one\n\nreply two", options);
  // Rows of 26 px: the first prompt, the view's two paragraphs (with the
  // gap between them), then the next prompt.
  const float next_prompt = w.cx.update([&](App& app) { return w.view.read(app).bounds().bottom().value(); }) + 13;
  struct Case {
    const char* what;
    Point<Pixels> from;
    Point<Pixels> to;
    std::string selected;
  };
  const Case cases[] = {
      {"down from prompt to prompt", at(1, 13), at(115, next_prompt),
       "first prompt\nreply one\nreply two\n\nnext prompt"},
      {"up from prompt to prompt", at(115, next_prompt), at(1, 13),
       "first prompt\nreply one\nreply two\n\nnext prompt"},
      {"from the first prompt into the view", at(61, 13), at(45, 39), "prompt\nreply\n"},
      {"from the view to the next prompt", at(61, 39), at(45, next_prompt), "one\nreply two\n\nnext "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.drag(c.from, c.to);
    EXPECT_EQ(w.selected(), c.selected);
  }
}

// A paragraph that wraps at the window's 400 px after its fourth word: a
// drag that starts on the second row's first character takes it, forwards
// and backwards, and one that ends on it does too (the paragraph's piece of
// the window selection ends with its line feed).
TEST(TextViewSelectionCopy, ADragFromAWrappedRowsFirstCharacterTakesIt) {
  const std::string_view paragraph = "alpha0001 alpha0002 alpha0003 alpha0004 bravo0005 bravo0006";
  struct Case {
    const char* name;
    Point<Pixels> from;
    Point<Pixels> to;
    const char* selected;
  };
  const Case cases[] = {
      {"from the row's first character on", at(1, 39), at(45, 39), "bravo\n"},
      {"back to the row's first character", at(45, 39), at(1, 39), "bravo\n"},
      {"from the row above onto it", at(351, 13), at(8, 39), "0004 b\n"},
  };
  for (const Case& c : cases) {
    SelectWindow w(paragraph);
    w.drag(c.from, c.to);
    EXPECT_EQ(w.selected(), c.selected) << c.name;
  }
}

TEST(TextViewSelectionCopy, SelectAllCopiesTheSourceInCopyModeAndThePlainTextsOtherwise) {
  struct Case {
    bool copy_mode;
    std::string_view copied;
  };
  const std::vector<Case> cases = {
      {true, k_three_blocks},
      {false, "Hello world\nlet x = 1;\nfirst item\nsecond"},
  };
  for (const Case& c : cases) {
    SelectWindow w(k_three_blocks, {c.copy_mode, false, nullptr});
    in_window(w.cx, w.window, [&](Window& win, App& app) { win.focus(w.view.read(app).focus_handle()); });
    w.frame();
    fendrel::testing::simulate_keystrokes(w.shown(), "ctrl-a");
    w.frame();
    EXPECT_TRUE(w.read([](const TextViewState& s) { return s.all_selected(); }));
    EXPECT_EQ(w.copied(), c.copied) << c.copy_mode;
  }
}

// Words that arrived a moment ago are still fading in (the clock has not
// moved since the append): select-all and copy give them whole, in plain
// text and as markdown, as if they were opaque.
TEST(TextViewSelectionCopy, TextStillFadingInIsCopiedWhole) {
  struct Case {
    bool copy_mode;
    std::string_view copied;
  };
  const std::vector<Case> cases = {
      {false, "Hello world\nlet x = 1;\nfirst item\nsecond and the words still fading"},
      {true, "Hello world\n\n```\nlet x = 1;\n```\n\n- first item\n- second and the words still fading"},
  };
  for (const Case& c : cases) {
    SelectWindow w(k_three_blocks, {c.copy_mode, false, nullptr},
                   TextViewMotion{motion::Easing::linear(), std::chrono::milliseconds(300), std::chrono::milliseconds(50)});
    w.cx.update([&](App& app) {
      w.view.update(app, [](TextViewState& s, Context<TextViewState>& cx) {
        s.set_streaming(true, cx);
        s.append_text(" and the words still fading", cx);
      });
    });
    w.cx.run_until_parked();
    w.frame();
    // The new words are drawn, and drawn see-through: no more than a
    // trace of them shows yet.
    const std::size_t faint = in_window(w.cx, w.window, [](Window& win, App&) {
      std::size_t count = 0;
      for (const MonochromeSprite& sprite : win.rendered_frame().scene.monochrome_sprites())
        if (sprite.color.a < 0.5f)
          ++count;
      return count;
    });
    ASSERT_FALSE(w.read([](const TextViewState& s) { return s.stream_fade().leaves().empty(); })) << c.copy_mode;
    ASSERT_GT(faint, 0u) << c.copy_mode;
    in_window(w.cx, w.window, [&](Window& win, App& app) { win.focus(w.view.read(app).focus_handle()); });
    w.frame();
    fendrel::testing::simulate_keystrokes(w.shown(), "ctrl-a");
    w.frame();
    EXPECT_EQ(w.copied(), c.copied) << c.copy_mode;
    EXPECT_FALSE(w.read([](const TextViewState& s) { return s.stream_fade().leaves().empty(); }))
        << "the copy came while the words still faded";
  }
}

TEST(TextViewSelectionCopy, ADoubleClickCopiesItsWordAndATripleClickItsParagraph) {
  struct Case {
    const char* what;
    const char* source;
    Point<Pixels> point;
    std::size_t clicks;
    const char* selected;
  };
  const std::vector<Case> cases = {
      {"a word", "Hello world", at(75, 5), 2, "world"},
      {"a paragraph", "Hello world", at(75, 5), 3, "Hello world"},
      {"a word of the second block", "one\n\ntwo three", at(55, 50), 2, "three"},
      {"off the text", "Hello world", at(300, 5), 2, ""},
  };
  for (const Case& c : cases) {
    SelectWindow w(c.source);
    w.press(c.point, c.clicks);
    w.release(c.point, c.clicks);
    EXPECT_EQ(w.selected(), c.selected) << c.what;
    const bool local = !std::string_view(c.selected).empty();
    EXPECT_EQ(w.read([](const TextViewState& s) { return s.selected_text_override().has_value(); }), local)
        << c.what;
  }
}

TEST(TextViewSelectionCopy, ATripleClickOnAFlowLineSelectsThatLineOnly) {
  // Inline code makes the paragraph a flow of fragments; the window is
  // narrow enough to wrap it onto two lines.
  SelectWindow w("one `two` three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen");
  w.press(at(15, 5), 3);
  w.release(at(15, 5), 3);
  w.frame();
  // Every fragment whose centre lies on the first line, the code among
  // them, and nothing of the second line.
  EXPECT_EQ(w.selected(), "one two three four five six seven \n");
  EXPECT_TRUE(w.read([](const TextViewState& s) {
    return s.multi_click() && s.multi_click()->mode == state::MultiClickSelection::Mode::VisualLine &&
           s.multi_click()->line_bounds.has_value() && !s.selected_text_override();
  }));
}

TEST(TextViewSelectionCopy, ADragOnOneRowSelectsTheCharactersWhoseMiddlesLieBetween) {
  struct Case {
    float from;
    float to;
    const char* selected;
  };
  // Characters are 10 px wide: "e" has its middle at 15, "o" at 45. A
  // paragraph's selected text ends in a line feed.
  const std::vector<Case> cases = {
      {14, 36, "ell\n"},
      {36, 14, "ell\n"},
      {14, 390, "ello world\n"},
  };
  for (const Case& c : cases) {
    SelectWindow w("Hello world");
    w.drag(at(c.from, 5), at(c.to, 5));
    EXPECT_EQ(w.selected(), c.selected) << c.from << " to " << c.to;
  }
}

TEST(TextViewSelectionCopy, AClickClearsEveryLocalSelection) {
  SelectWindow w(k_three_blocks);
  w.press(at(75, 5), 2);
  w.release(at(75, 5), 2);
  ASSERT_EQ(w.selected(), "world");
  w.press(at(200, 200));
  w.release(at(200, 200));
  EXPECT_EQ(w.selected(), "");
  EXPECT_FALSE(w.read([](const TextViewState& s) { return s.multi_click().has_value() || s.all_selected(); }));
}

TEST(TextViewSelectionCopy, TheViewKnowsWhileTheWindowSelectionIsActiveInIt) {
  SelectWindow w(k_three_blocks);
  const auto covered = [&] { return w.read([](const TextViewState& s) { return s.window_selection(); }); };
  EXPECT_FALSE(covered());
  w.press(at(60, 5));
  w.move(at(75, 110), MouseButton::Left);
  EXPECT_TRUE(covered()) << "while the drag selects";
  w.release(at(75, 110));
  EXPECT_FALSE(covered()) << "a selection at rest";
  ASSERT_NE(w.selected(), "");
  // A snapshot without a selection clears the flag and both ends of the
  // view's block record.
  w.cx.update([&](App& app) {
    w.view.read(app).selection_adapter().handle().entity().update(
        app, [](text_selection::SelectableTextState& s, Context<text_selection::SelectableTextState>& cx) {
          s.publish(std::nullopt, cx);
        });
  });
  w.cx.run_until_parked();
  EXPECT_FALSE(covered());
  const bool ends = w.read([](const TextViewState& s) {
    const selection_adapter::VirtualBlockSelection& record = *s.selection_adapter().block_selection();
    return record.anchor.has_value() || record.focus.has_value();
  });
  EXPECT_FALSE(ends);
}

// A window selection whose ends lay over the view's text is cleared once
// that text moved: the view was resized or its content replaced. Growing at
// the end, or a drag still selecting, keeps it.
TEST(TextViewSelectionCopy, ASelectionGoesWhenTheTextMovesUnderIt) {
  struct Case {
    const char* what;
    std::function<void(SelectWindow&, float&)> change;
    bool kept;
  };
  const auto set_text = [](std::string text) {
    return [text](SelectWindow& w, float&) {
      w.cx.update([&](App& app) {
        w.view.update(app, [&](TextViewState& s, Context<TextViewState>& cx) { s.set_text(text, cx); });
      });
      w.cx.run_until_parked();
    };
  };
  const std::vector<Case> cases = {
      {"nothing changes", [](SelectWindow&, float&) {}, true},
      {"the view is resized", [](SelectWindow&, float& width) { width = 250; }, false},
      {"the content is replaced", set_text("Other words\n\nand more"), false},
      {"text is appended at the end", set_text(std::string(k_three_blocks) + "\n\nA new paragraph"), true},
  };
  for (const Case& c : cases) {
    SelectWindow w(k_three_blocks);
    w.drag(at(60, 5), at(75, 110));
    ASSERT_EQ(w.selected(), "world\nlet x = 1;\nfirst \n") << c.what;
    c.change(w, w.width);
    w.frame();
    w.frame();
    EXPECT_EQ(w.selected() != "", c.kept) << c.what;
  }

  // While the drag still selects, a resize leaves it alone.
  SelectWindow w(k_three_blocks);
  w.press(at(60, 5));
  w.move(at(75, 110), MouseButton::Left);
  w.width = 250;
  w.frame();
  EXPECT_NE(w.selected(), "");
}

// A paragraph with a code span is laid out as a flow; its selection is
// painted anew each frame, so a drag that comes back leaves only what it
// covers now.
TEST(TextViewSelectionCopy, AFlowParagraphSelectsOnlyWhatTheDragCoversNow) {
  SelectWindow w("alpha `beta` gamma delta");
  w.press(at(1, 5));
  w.move(at(230, 5), MouseButton::Left);
  ASSERT_NE(w.selected().find("delta"), std::string::npos) << w.selected();
  w.move(at(45, 5), MouseButton::Left);
  w.release(at(45, 5));
  EXPECT_EQ(w.selected(), "alpha\n");
}

TEST(TextViewSelectionBlocks, AutoScrollRequestsMoveOnlyAListModeView) {
  for (bool list_mode : {false, true}) {
    SelectWindow w(k_three_blocks, {false, list_mode, nullptr});
    const auto request = [&](std::optional<float> speed) {
      w.cx.update([&](App& app) {
        w.view.read(app).selection_adapter().handle().entity().update(
            app, [&](text_selection::SelectableTextState&, Context<text_selection::SelectableTextState>& cx) {
              cx.emit(text_selection::TextSelectionEvent::auto_scroll_request(speed));
            });
      });
      w.cx.run_until_parked();
    };
    const auto running = [&] { return w.read([](const TextViewState& s) { return s.auto_scroll().running(); }); };
    request(4.0f);
    EXPECT_EQ(running(), list_mode) << list_mode;
    request(std::nullopt);
    EXPECT_FALSE(running()) << list_mode;
  }
}

// A drag held below a list-mode view scrolls the view itself at the speed
// the pointer gives, 26 px past its bottom zone's inner border here, and the
// selection follows; back in the middle the view is told to stop.
TEST(TextViewSelectionBlocks, ADragHeldBelowAListModeViewScrollsItUntilThePointerComesBack) {
  std::string source;
  for (int i = 1; i <= 60; ++i)
    source += "Block " + std::to_string(i) + "\n\n";
  SelectWindow w(source, {false, true, nullptr});
  const auto scrolled = [&] {
    return w.read([](const TextViewState& s) { return -s.list_state().scroll_px_offset_for_scrollbar().y.value(); });
  };
  const auto own_speed = [&] { return w.read([](const TextViewState& s) { return s.auto_scroll().delta(); }); };
  const auto window_scrolls = [&] {
    return w.cx.update([&](App& app) {
      return text_selection::WindowSelectionState::existing(w.window.id, app)->read(app).auto_scroll.running();
    });
  };
  const auto tick = [&] {
    w.cx.advance_clock(std::chrono::milliseconds(16));
    w.frame();
  };

  w.press(at(5, 13));
  w.move(at(50, 310), MouseButton::Left);
  ASSERT_TRUE(own_speed());
  EXPECT_FLOAT_EQ(*own_speed(), 12 + 52 * (26.0f / 96));
  EXPECT_FALSE(window_scrolls()) << "the view scrolls itself";
  EXPECT_EQ(scrolled(), 0);
  EXPECT_EQ(w.selected().find("Block 12"), std::string::npos) << "not yet in view";
  float before = 0;
  for (int i = 0; i < 8; ++i) {
    tick();
    EXPECT_GT(scrolled(), before) << "tick " << i;
    before = scrolled();
  }
  EXPECT_FLOAT_EQ(*own_speed(), 12 + 52 * (26.0f / 96)) << "the view's moves keep the speed";
  EXPECT_FALSE(window_scrolls());
  // The selection runs from the first block to what scrolled into view.
  const std::string selected = w.selected();
  EXPECT_EQ(selected.rfind("Block 1", 0), 0u) << selected;
  EXPECT_NE(selected.find("Block 12"), std::string::npos) << selected;

  w.move(at(50, 150), MouseButton::Left);
  EXPECT_FALSE(own_speed());
  EXPECT_FALSE(w.read([](const TextViewState& s) { return s.auto_scroll().running(); }));
  const float stopped = scrolled();
  for (int i = 0; i < 4; ++i)
    tick();
  EXPECT_EQ(scrolled(), stopped);

  // Out again, then the release stops it.
  w.move(at(50, 400), MouseButton::Left);
  EXPECT_FLOAT_EQ(*own_speed(), 64);
  w.release(at(50, 400));
  EXPECT_FALSE(own_speed());
  const float released = scrolled();
  for (int i = 0; i < 4; ++i)
    tick();
  EXPECT_EQ(scrolled(), released);
}

// Frames slower than the view's scroll ticks: the view scrolls several ticks
// between two frames, and the anchor block, painted while it leaves, still
// starts the selection at the character that was pressed, not at the point
// the content had moved to since the last frame.
TEST(TextViewSelectionBlocks, TheAnchorHoldsItsCharacterWhenTheViewScrollsSeveralTicksPerFrame) {
  std::string source = "Paragraph one";
  for (int i = 0; i < 30; ++i)
    source += " word";
  source += ".\n\n";
  for (int i = 2; i <= 60; ++i)
    source += "Block " + std::to_string(i) + "\n\n";
  SelectWindow w(source, {false, true, nullptr});
  const auto scrolled = [&] {
    return w.read([](const TextViewState& s) { return -s.list_state().scroll_px_offset_for_scrollbar().y.value(); });
  };
  w.press(at(5, 13));
  w.move(at(50, 310), MouseButton::Left);
  for (int i = 0; i < 6; ++i) {
    w.cx.advance_clock(std::chrono::milliseconds(64));
    w.frame();
  }
  ASSERT_GT(scrolled(), 200) << "the paragraph has left the view";
  const std::string selected = w.selected();
  EXPECT_EQ(selected.rfind("Paragraph one word", 0), 0u) << selected;
  EXPECT_NE(selected.find("Block 10"), std::string::npos) << selected;
  w.release(at(50, 310));
}

TEST(TextViewSelectionBlocks, TheBlockAtAPointIsOnlyKnownInListMode) {
  struct Case {
    const char* what;
    std::string_view source;
    bool list_mode;
    float y;
    std::optional<std::size_t> block;
  };
  const std::vector<Case> cases = {
      {"outside list mode", k_three_blocks, false, 5, std::nullopt},
      {"the first block", k_three_blocks, true, 5, 0},
      {"the code block", k_three_blocks, true, 60, 1},
      {"below the last block", k_three_blocks, true, 290, 2},
      {"an empty list", "", true, 5, std::nullopt},
  };
  for (const Case& c : cases) {
    SelectWindow w(c.source, {false, c.list_mode, nullptr});
    EXPECT_EQ(w.read([&](const TextViewState& s) { return s.block_ix_at(px(c.y)); }), c.block) << c.what;
  }
}

TEST(TextViewSelectionBlocks, TheBlockRecordFollowsSnapshotsAndGivesTheCoveredBlocks) {
  const EntityId own = EntityId{7, 1};
  const EntityId other = EntityId{9, 1};
  using Coverage = text_selection::ParticipantCoverage;
  using Range = std::optional<std::pair<std::size_t, std::size_t>>;
  struct Case {
    const char* what;
    std::optional<std::uint64_t> anchor_key;
    EntityId anchor_participant;
    std::optional<std::uint64_t> head_key;
    EntityId head_participant;
    Coverage coverage;
    Range range;
  };
  const std::vector<Case> cases = {
      {"both ends here, head first", 4, own, 1, own, Coverage::Within, Range({1, 4})},
      {"both ends here without keys", std::nullopt, own, std::nullopt, own, Coverage::Within, std::nullopt},
      {"within, but an end elsewhere", 4, other, 1, own, Coverage::Within, std::nullopt},
      {"begins before and ends here", 8, other, 2, own, Coverage::EndsHere, Range({0, 2})},
      {"begins here and ends after", 3, own, 8, other, Coverage::StartsHere, Range({3, 5})},
      {"ends here without a key", std::nullopt, other, std::nullopt, own, Coverage::EndsHere, std::nullopt},
      {"passes over the view", 1, other, 2, other, Coverage::Spans, Range({0, 5})},
  };
  for (const Case& c : cases) {
    selection_adapter::VirtualBlockSelection record;
    text_selection::SelectionSnapshot snapshot;
    snapshot.anchor_content_key = c.anchor_key;
    snapshot.anchor_participant = c.anchor_participant;
    snapshot.head_content_key = c.head_key;
    snapshot.head_participant = c.head_participant;
    snapshot.coverage = c.coverage;
    record.update(snapshot, own);
    EXPECT_EQ(record.block_range(6, own), c.range) << c.what;
    record.update(std::nullopt, own);
    EXPECT_FALSE(record.anchor || record.focus || record.anchor_key || record.focus_key) << c.what;
    EXPECT_EQ(record.block_range(6, own), std::nullopt) << c.what;
  }
}

TEST(TextViewSelectionBlocks, CoverageFromAnEarlierViewCopiesFromTheFirstBlockToTheEndpoint) {
  SelectWindow w(k_three_blocks);
  w.drag(at(60, 5), at(75, 110));
  // The selection as it would arrive from a view above this one: ending in
  // this view's second block.
  const std::string copied = w.cx.update([&](App& app) {
    const TextViewState& s = w.view.read(app);
    return s.selected_text_in(std::pair<std::size_t, std::size_t>(0, 1));
  });
  EXPECT_EQ(copied, "world\nlet x = 1;\n");
  EXPECT_EQ(w.cx.update([&](App& app) {
    return w.view.read(app).selected_text_in(std::pair<std::size_t, std::size_t>(2, 1));
  }),
            "");
  EXPECT_EQ(w.cx.update([&](App& app) {
    return w.view.read(app).selected_text_in(std::pair<std::size_t, std::size_t>(1, 40));
  }),
            "let x = 1;\nfirst \n");
}

TEST(TextViewSelectionLinks, AReleaseOverALinkFollowsItOnlyWithoutASelection) {
  struct Case {
    const char* what;
    std::size_t clicks;
    // Where the press was made; the release is over the link.
    float from;
    std::vector<std::string> followed;
    const char* selected;
  };
  const std::vector<Case> cases = {
      {"a click", 1, 55, {"https://a.example/"}, ""},
      {"a drag that ends on the link", 1, 5, {}, "see si\n"},
      {"a double click selects the word", 2, 55, {}, "site"},
  };
  for (const Case& c : cases) {
    auto followed = std::make_shared<std::vector<std::string>>();
    SelectWindow w("see [site](https://a.example/) here", {false, false, followed});
    w.press(at(c.from, 5), c.clicks);
    if (c.from != 55)
      w.move(at(55, 5), MouseButton::Left);
    w.release(at(55, 5), c.clicks);
    EXPECT_EQ(*followed, c.followed) << c.what;
    EXPECT_EQ(w.selected(), c.selected) << c.what;
  }
}

TEST(TextViewSelectionLinks, WithoutAHandlerOnlyWebAndMailLinksOpen) {
  struct Case {
    const char* url;
    std::vector<std::string> opened;
  };
  const std::vector<Case> cases = {
      {"https://a.example/", {"https://a.example/"}},
      {"mailto:a@b.example", {"mailto:a@b.example"}},
      {"file:///etc/passwd", {}},
      {"custom-app://run", {}},
  };
  for (const Case& c : cases) {
    SelectWindow w("see [site](" + std::string(c.url) + ") here");
    w.press(at(55, 5));
    w.release(at(55, 5));
    std::vector<std::string> opened;
    for (const std::string& url : w.cx.platform()->opened_urls())
      opened.push_back(url);
    EXPECT_EQ(opened, c.opened) << c.url;
  }
}

TEST(TextViewSelectionLinks, MovingBetweenLinksNotifiesTheViewOncePerChange) {
  SelectWindow w("[aa](https://a.example/) [bb](https://b.example/) cc");
  auto notified = std::make_shared<int>(0);
  Subscription watch = w.cx.update([&](App& app) {
    return app.observe(w.view, [notified](Entity<TextViewState>, App&) { ++*notified; });
  });
  struct Step {
    float x;
    int notifies;
  };
  // aa spans 0-20, bb 30-50, cc 60-80; the pointer starts at the window's
  // corner, over aa.
  const std::vector<Step> steps = {{65, 1}, {75, 0}, {5, 1}, {15, 0}, {35, 1}, {45, 0}, {25, 1}};
  for (const Step& step : steps) {
    *notified = 0;
    w.move(at(step.x, 5), std::nullopt);
    EXPECT_EQ(*notified, step.notifies) << step.x;
  }
}

TEST(TextViewSelectionLinks, AHandlerAnswersEveryLinkAndTheDesktopOpensNothing) {
  for (const std::string url : {"https://a.example/", "file:///etc/passwd"}) {
    auto followed = std::make_shared<std::vector<std::string>>();
    SelectWindow w("see [site](" + url + ") here", {false, false, followed});
    w.press(at(55, 5));
    w.release(at(55, 5));
    EXPECT_EQ(*followed, std::vector<std::string>{url});
    EXPECT_TRUE(w.cx.platform()->opened_urls().empty()) << url;
  }
}

TEST(TextViewSelectionLinks, TheHoverChangesOnlyAtALinksEdgesAndNotOffTheText) {
  // aa spans 0-20 and bb right after it 20-40, then a space and cc at
  // 50-70; the pointer starts at the window's corner, over aa.
  SelectWindow w("[aa](https://a.example/)[bb](https://b.example/) cc");
  auto notified = std::make_shared<int>(0);
  Subscription watch = w.cx.update([&](App& app) {
    return app.observe(w.view, [notified](Entity<TextViewState>, App&) { ++*notified; });
  });
  struct Step {
    const char* what;
    float x;
    float y;
    int notifies;
  };
  const std::vector<Step> steps = {
      {"within aa", 12, 5, 0},
      {"onto the adjacent bb: aa's end is outside it", 22, 5, 1},
      {"within bb", 32, 8, 0},
      {"onto the space after it", 43, 5, 1},
      {"along plain text", 63, 5, 0},
      {"back onto aa", 3, 5, 1},
      {"off the text, below it", 3, 200, 0},
  };
  for (const Step& step : steps) {
    *notified = 0;
    w.move(at(step.x, step.y), std::nullopt);
    EXPECT_EQ(*notified, step.notifies) << step.what;
  }
}

TEST(TextViewSelectionLinks, OnlyTextWithLinksListensToPointerMoves) {
  auto listeners = [](std::string_view source) {
    SelectWindow w(source);
    return in_window(w.cx, w.window, [](Window& window, App&) { return window.rendered_frame().mouse_listeners.size(); });
  };
  EXPECT_EQ(listeners("see [site](https://a.example/) here"), listeners("see site here") + 1);
}

TEST(InlineSelectionQuads, AMultiRowSelectionPaintsThreeQuadsOnlyWithAFullRowBetween) {
  struct Case {
    const char* what;
    float qy;
    std::vector<Bounds<Pixels>> quads;
  };
  const Bounds<Pixels> element{{px(10), px(100)}, {px(200), px(78)}};
  const Pixels lh = px(26);
  const std::vector<Case> cases = {
      {"one row", 100, {{{px(40), px(100)}, {px(30), lh}}}},
      {"two rows", 126,
       {{{px(40), px(100)}, {px(170), lh}}, {{px(10), px(126)}, {px(60), lh}}}},
      {"three rows", 152,
       {{{px(40), px(100)}, {px(170), lh}},
        {{px(10), px(126)}, {px(200), lh}},
        {{px(10), px(152)}, {px(60), lh}}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(selection_quads({px(40), px(100)}, {px(70), px(c.qy)}, lh, element), c.quads) << c.what;
}

}  // namespace
}  // namespace fendrel_base::text
