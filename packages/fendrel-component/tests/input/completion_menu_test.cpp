// The code editor's two menus. The completion menu: the label highlight (byte counts, the
// filter text, characters never cut), the placement and the width examples,
// and in a window on the test platform over a real, focused code editor:
// the keys an open menu takes, picks of the chosen row over the word's
// range, closing with and without items, and an editor dropped while the
// menu is open or a pick is pending. The code-action menu: the same keys,
// a pick reaching the source of its id (or none), the width examples, and
// an empty list closing itself.
#include "fendrel_component/input/completion_menu.h"
#include "fendrel_component/input/code_action_menu.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_component/input/input.h"
#include "fendrel_component/theme/theme.h"
#include "input/input_fixture.h"

namespace fendrel_component::input::completion_menu {
namespace {

using namespace fendrel;
namespace actions = fendrel_base::input;

// The expected length is the byte size of the filter text if there is one, else of the query,
// capped at the label's size and then moved back to a character's start. For "a\xC3\xA9z" with the
// query "ab", 2 bytes would end inside the character that starts at byte 1, so the result is 1.
TEST(CompletionHighlight, CountsBytesOfTheFilterTextOrQueryAndNeverCutsACharacter) {
  struct Case {
    const char* name;
    std::string label;
    std::string query;
    std::optional<std::string> filter;
    std::size_t n;
  };
  const Case cases[] = {
      {"a 3-byte query over a 5-byte label", "print", "pri", std::nullopt, 3},
      {"a 10-byte filter text: the whole label", "print", "pri", "0123456789", 5},
      {"the filter text wins over the query", "print", "pri", "p", 1},
      {"a query longer than the label", "ab", "abcdef", std::nullopt, 2},
      {"an empty label", "", "abc", std::nullopt, 0},
      {"inside a two-byte character: back to its start", "a\xC3\xA9z", "ab", std::nullopt, 1},
      {"inside a four-byte character", "\xF0\x9F\x98\x80x", "abc", std::nullopt, 0},
      {"just after a character", "\xC3\xA9z", "ab", std::nullopt, 2},
      {"a label that is no UTF-8", "\x80\x80\x80", "ab", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(highlight_length(c.label, c.query, c.filter), c.n);
  }
}

// The room is measured in the window but the expected left is relative to the editor. With the
// caret at 986 the menu would start at 980 and have 20 px; the narrowest menu of 120 px must start
// at 1000 - 120 = 880, which is 880 - 535 = 345 for an editor at 535.
TEST(CompletionPlacement, BelowTheCaretsLineAndTheDocumentationBesideOrBelow) {
  struct Case {
    const char* name;
    float cursor_x, input_x, viewport, w;
    // A negative left is a valid result: a menu at the window's left edge, seen from an editor 40
    // px in, is at 0 - 40 = -40.
    float left, max_width;
    bool stacked;
  };
  const Case cases[] = {
      // left = cursor x - input x - 6
      {"no room beside: documentation below", 406, 100, 1000, 320, 300, 320, true},
      {"room beside: documentation to the right", 206, 0, 1200, 320, 200, 320, false},
      {"200 px left: the list box is at most 200", 806, 0, 1000, 320, 800, 200, true},
      {"500 px left: the menu width", 506, 0, 1000, 320, 500, 320, true},
      // The room is the window's, not the editor's: an editor 535 px in
      // with its caret at 700 has 300 px left, not 835.
      {"an editor away from the window's edge", 706, 535, 1000, 320, 165, 300, true},
      {"less room than the narrowest menu: it moves left", 986, 535, 1000, 320, 345, 120, true},
      {"a window narrower than the menu: at its left edge", 150, 40, 100, 320, -40, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Line height and scroll offset stay fixed here, so the rows vary only the horizontal numbers;
    // the vertical position is checked once, after the loop.
    const CompletionPlacement at = place_completion_menu({px(c.cursor_x), px(50)}, 20, {px(0), px(0)},
                                                         {px(c.input_x), px(30)}, c.w, c.viewport);
    EXPECT_FLOAT_EQ(at.left, c.left);
    EXPECT_FLOAT_EQ(at.max_width, c.max_width);
    EXPECT_EQ(at.stacked, c.stacked);
  }
  // 6 px left of the caret and 4 px below its line, both corrected by the
  // scroll offset.
  const CompletionPlacement at =
      place_completion_menu({px(120), px(60)}, 18, {px(5), px(-40)}, {px(20), px(10)}, 320, 1000);
  // The left comes to 99 and the top to 32. The scroll offset is added and the editor's origin
  // subtracted, so the result is in the editor's coordinates.
  EXPECT_FLOAT_EQ(at.left, 120 + 5 - 20 - 6);
  EXPECT_FLOAT_EQ(at.top, 60 - 40 - 10 + 18 + 4);
}

// Sets nothing but the label and the detail. With no text of its own to insert, such an item
// inserts its label when picked, which the tests of picks rely on.
CompletionItem item(std::string label, std::optional<std::string> detail = std::nullopt) {
  CompletionItem made;
  made.label = std::move(label);
  made.detail = std::move(detail);
  return made;
}

// The window is opened in a base class because base constructors run before the members of a
// derived class are initialised, and those initialisers already call make_state and in_win.
// Opening it in the derived constructor's body would be too late.
class MenuWindow : public input::testing::InputWindowTest {
 protected:
  MenuWindow() { open(true, {px(600), px(400)}); }
};

class CompletionMenuTest : public MenuWindow {
 protected:
  CompletionMenuTest() {
    // The closure captures the fixture and reads its members when it builds the view, so a test
    // can change or release the editor and have the next frame follow.
    show([this](Window&, App&) {
      Div root = div();
      root.style().size = {Length(relative(1)), Length(relative(1))};
      // One test releases the editor while the view is still drawn; without this check the closure
      // would dereference an empty optional.
      if (editor)
        root = auto(std::move(root)).child(Input(TextInputState(*editor)));
      // The menu is a child of the root and not of the input, so it is still drawn after the
      // editor is gone.
      root = auto(std::move(root)).child(AnyView(menu));
      return into_any_element(std::move(root));
    });
    in_win([&](Window& w, App& app) { TextInputState(*editor).focus(w, app); });
    frame();
  }

  // The editor's completion is open from byte 8 to the caret (10), as the
  // overlay host would set it, and the menu shows `items`.
  void open_menu(std::vector<CompletionItem> items) {
    cx.update([&](App& app) {
      // Only the editor's flag is set here. The menu has its own open state, which show changes,
      // and the tests check that the two are cleared together or apart.
      editor->update(app, [](EditorState& s, Context<EditorState>&) { s.extras().context_menu.completion_open = true; });
    });
    in_win([&](Window& w, App& app) {
      menu.update(app, [&](CompletionMenu& m, Context<CompletionMenu>& mcx) {
        // In "let x = pr" the word "pr" takes bytes 8 and 9, so a pick replaces the range from 8
        // to 10.
        m.set_trigger_offset(8);
        m.set_query(SharedString::from_static("pr"));
        m.show(10, std::move(items), w, mcx);
      });
    });
    // This frame matters for an empty list too: the menu closes itself while drawing, not in show.
    frame();
  }
  // Returns whether the menu took the key, as handle_action reported it, before any queued work
  // has run.
  bool offer(const Action& action) {
    const bool taken = in_win([&](Window& w, App& app) {
      return menu.update(app, [&](CompletionMenu& m, Context<CompletionMenu>& mcx) {
        return m.handle_action(action, w, mcx);
      });
    });
    // A pick and the clearing of the editor's flag run as queued work after the update. Without
    // running it first, the text and the flag read by the tests would still be the old ones.
    cx.run_until_parked();
    frame();
    return taken;
  }
  std::string text() {
    return cx.update([&](App& app) { return editor->read(app).text().to_string(); });
  }
  // The chosen row is kept in the delegate of the menu's list, so it is reached through two
  // entities and can be read even after refused keys.
  std::size_t selected() {
    return cx.update([&](App& app) { return menu.read(app).list().read(app).delegate().selected_index; });
  }
  bool editor_flag() {
    return cx.update([&](App& app) { return editor->read(app).extras().context_menu.completion_open; });
  }
  template <class F>
  auto read_menu(F f) {
    // The plain auto return type makes a copy of what the callable returns, so no reference into
    // the menu leaves the update.
    return cx.update([&](App& app) { return f(menu.read(app)); });
  }

  // Held in an optional so that a test can drop it. It must stay declared before the menu, whose
  // initialiser dereferences it, because members are initialised in the order of their
  // declaration.
  std::optional<Entity<EditorState>> editor = make_state<EditorMode>("let x = pr");
  Entity<CompletionMenu> menu = in_win([&](Window& w, App& app) { return CompletionMenu::make(*editor, w, app); });
};

// The row numbers matter to the tests: "print" is 0, "println" is 1 and "printf" is 2. Each test
// passes a copy, so the list stays the same for the next one.
const std::vector<CompletionItem> k_items = {item("print", "fn"), item("println", "macro"), item("printf")};

TEST_F(CompletionMenuTest, ClosedTheMenuTakesNoKeyOpenItTakesTheNavigationKeysOnly) {
  // The same Enter that picks a row later is refused here, so the editor would get it.
  EXPECT_FALSE(offer(actions::Enter(false, false)));
  open_menu(k_items);
  const std::size_t caret = cx.update([&](App& app) { return editor->read(app).cursor(); });
  // With three rows the selection goes from 0 to 1, 2 and back to 0, and the move up then takes it
  // from 0 to 2.
  EXPECT_TRUE(offer(actions::MoveDown()));
  EXPECT_EQ(selected(), 1u);
  EXPECT_TRUE(offer(actions::MoveDown()));
  EXPECT_TRUE(offer(actions::MoveDown()));
  EXPECT_EQ(selected(), 0u) << "down from the last row wraps to the first";
  EXPECT_TRUE(offer(actions::MoveUp()));
  EXPECT_EQ(selected(), 2u) << "up from the first row wraps to the last";
  EXPECT_EQ(cx.update([&](App& app) { return editor->read(app).cursor(); }), caret) << "the caret never moves";
  // The first argument of Enter is the secondary modifier and the second is shift. Only the first
  // makes the menu refuse the key.
  EXPECT_FALSE(offer(actions::Enter(true, false))) << "secondary-enter is not the menu's";
  EXPECT_FALSE(offer(actions::Delete()));
  EXPECT_EQ(text(), "let x = pr");
  // The refused keys have not closed the menu either.
  EXPECT_TRUE(read_menu([](const CompletionMenu& m) { return m.is_open(); }));
}

TEST_F(CompletionMenuTest, EnterOrShiftEnterInsertsTheSelectedRowOverTheWord) {
  for (const bool shift : {false, true}) {
    SCOPED_TRACE(shift ? "shift-enter" : "enter");
    // The first pass leaves "let x = printf" in the editor, so the text is put back before the
    // second; otherwise bytes 8 to 10 would no longer be the whole word.
    in_win([&](Window& w, App& app) {
      editor->update(app, [&](EditorState& s, Context<EditorState>& ecx) { s.set_value(std::string_view("let x = pr"), w, ecx); });
    });
    open_menu(k_items);
    offer(actions::MoveDown());
    offer(actions::MoveDown());
    // Two moves down select row 2, "printf", which replaces "pr". A pick of the first row would
    // give "print" and so show a selection that was ignored.
    EXPECT_TRUE(offer(actions::Enter(false, shift)));
    EXPECT_EQ(text(), "let x = printf");
    EXPECT_FALSE(read_menu([](const CompletionMenu& m) { return m.is_open(); }));
    EXPECT_EQ(read_menu([](const CompletionMenu& m) { return m.trigger_offset(); }), std::nullopt);
    EXPECT_FALSE(editor_flag()) << "the hide clears the editor's flag after the update";
  }
}

TEST_F(CompletionMenuTest, EscapeClosesWithoutInsertingAndAPressOutsideToo) {
  open_menu(k_items);
  // Escape counts as taken, so it does not reach the editor as well.
  EXPECT_TRUE(offer(actions::Escape()));
  EXPECT_EQ(text(), "let x = pr");
  EXPECT_FALSE(editor_flag());
  EXPECT_EQ(read_menu([](const CompletionMenu& m) { return m.trigger_offset(); }), std::nullopt);

  open_menu(k_items);
  // The press goes through the window's own event dispatch, not through handle_action. The point
  // lies 10 px from the right and bottom edges of the 600 by 400 window, away from the menu.
  fendrel::testing::test_window(cx, window).simulate_input(
      MouseDownEvent{{px(590), px(390)}, MouseButton::Left, 1, {}, false});
  cx.run_until_parked();
  frame();
  EXPECT_FALSE(read_menu([](const CompletionMenu& m) { return m.is_open(); }));
  EXPECT_FALSE(editor_flag());
  EXPECT_EQ(text(), "let x = pr");
}

// A draw that finds no items only closes the menu: the completion's start
// and the editor's flag stay until the next hide.
TEST_F(CompletionMenuTest, AMenuShownWithoutItemsClosesAtItsFirstDrawAndKeepsTheCompletionUntilTheNextHide) {
  open_menu({});
  EXPECT_FALSE(read_menu([](const CompletionMenu& m) { return m.is_open(); }));
  EXPECT_EQ(read_menu([](const CompletionMenu& m) { return m.trigger_offset(); }), 8u);
  EXPECT_TRUE(editor_flag());
  // The menu is already closed at this point, yet hide still has work to do: it forgets the start
  // at byte 8 and clears the flag.
  in_win([&](Window&, App& app) { menu.update(app, [](CompletionMenu& m, Context<CompletionMenu>& mcx) { m.hide(mcx); }); });
  cx.run_until_parked();
  EXPECT_EQ(read_menu([](const CompletionMenu& m) { return m.trigger_offset(); }), std::nullopt);
  EXPECT_FALSE(editor_flag());
}

TEST_F(CompletionMenuTest, TheSelectedItemsDocumentationGetsAPaneOfItsOwn) {
  const Hsla surface = cx.update([](App& app) { return theme::Theme::global(app).colors.popover_background; });
  const auto boxes = [&] {
    std::size_t count = 0;
    // The scene is that of the last frame; open_menu and offer both end by drawing one, so the
    // count is up to date after each of them.
    for (const Quad& quad : fendrel::testing::test_window(cx, window).last_drawn_scene()->quads())
      count += quad.background.solid == surface ? 1 : 0;
    return count;
  };
  // The editor's own frame may share the colour: count what the menu adds.
  const std::size_t before = boxes();
  // A copy, since the shared list is constant and the other tests expect items without
  // documentation.
  std::vector<CompletionItem> items = k_items;
  items[1].documentation = fendrel_base::input::MarkupContent{"markdown", "Prints a line.\n\nMore."};
  items[2].documentation = std::string();
  open_menu(items);
  EXPECT_EQ(boxes(), before + 1) << "the first item has no documentation: the list alone";
  offer(actions::MoveDown());
  EXPECT_EQ(boxes(), before + 2);
  offer(actions::MoveDown());
  EXPECT_EQ(boxes(), before + 2) << "an empty documentation still gets its pane";
  offer(actions::Escape());
  EXPECT_EQ(boxes(), before);
}

TEST_F(CompletionMenuTest, TheWidestRowIsMeasuredAndAShowSelectsTheFirstRowAgain) {
  // Label and detail together take 3, 3, 3 and 1 bytes. The row to measure is the one at index 2,
  // so the detail counts and a later row wins over an equal one.
  open_menu({item("a", "bb"), item("ccc"), item("dd", "e"), item("f")});
  EXPECT_EQ(cx.update([&](App& app) { return menu.read(app).list().read(app).item_to_measure_index(); }),
            (IndexPath{0, 2, 0}))
      << "of the two 3-byte rows, the last";
  // Moves the selection off row 0 first; without this, the check after the second show would pass
  // even if show kept the old selection.
  offer(actions::MoveDown());
  open_menu(k_items);
  EXPECT_EQ(selected(), 0u);
}

TEST_F(CompletionMenuTest, TenThousandItemsHugeAndBrokenTextsShowAndPickWithoutHarm) {
  std::vector<CompletionItem> items;
  items.reserve(10000);
  for (int i = 0; i < 10000; ++i)
    items.push_back(item("pr" + std::to_string(i)));
  // Rows 1 to 3 hold the awkward texts: a label of 1,048,576 bytes, broken UTF-8, an unclosed
  // fence, an empty label and a character missing its last byte. Three moves down select each in
  // turn, so their documentation is drawn as well.
  items[1].label = std::string(1 << 20, 'x');
  items[1].detail = std::string("\xFF\xFE broken \xC3");
  items[1].documentation = std::string("\x80```\nunclosed");
  items[2].label = "";
  items[2].documentation = fendrel_base::input::MarkupContent{"markdown", std::string(1 << 20, '#')};
  items[3].label = "pr\xE2\x82";
  open_menu(std::move(items));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(offer(actions::MoveDown()));
  EXPECT_EQ(selected(), 3u);
  EXPECT_TRUE(offer(actions::Enter(false, false)));
  // The label went in over the word only; the editor keeps its text UTF-8,
  // so the cut character arrives as U+FFFD.
  EXPECT_EQ(text(), "let x = pr\xEF\xBF\xBD");
}

TEST_F(CompletionMenuTest, ADroppedEditorDrawsNothingAndAPendingPickInsertsNothing) {
  open_menu(k_items);
  // The pick's task is queued; the editor goes before it runs.
  const WeakEntity<EditorState> weak = editor->downgrade();
  in_win([&](Window& w, App& app) {
    menu.update(app, [&](CompletionMenu& m, Context<CompletionMenu>& mcx) {
      // Calls handle_action directly because offer would run the queued pick at once, while the
      // editor still exists.
      EXPECT_TRUE(m.handle_action(actions::Enter(false, false), w, mcx));
    });
    // Released in the same window update as the key, so the pick cannot run in between.
    editor.reset();
  });
  cx.run_until_parked();
  frame();
  frame();
  // If anything still held the editor, the checks below would run against a living one and prove
  // nothing about a dropped one.
  ASSERT_FALSE(weak.upgrade().has_value());
  in_win([&](Window& w, App& app) {
    menu.update(app, [&](CompletionMenu& m, Context<CompletionMenu>& mcx) {
      // Showing, drawing and hiding must all cope with a dead editor; the draw gives an Empty
      // element even though there are items to show.
      m.show(3, k_items, w, mcx);
      EXPECT_EQ(m.render(w, mcx).element_type(), TypeId::of<Empty>());
      m.hide(mcx);
    });
  });
  cx.run_until_parked();
}

// A code-action source that records what it is asked to perform.
class RecordingSource : public fendrel_base::input::CodeActionProvider {
 public:
  // The list is shared with the fixture, which reads it after the source has been handed to the
  // editor.
  explicit RecordingSource(std::shared_ptr<std::vector<std::string>> performed) : m_performed(std::move(performed)) {}
  SharedString id() const override { return SharedString::from_static("recording"); }
  Task<base::Result<std::vector<fendrel_base::input::CodeAction>>> code_actions(Entity<EditorState>, ByteRange,
                                                                                Window&, App&) override {
    // Offers no actions itself; the tests hand their items to the menu directly.
    return Task<base::Result<std::vector<fendrel_base::input::CodeAction>>>::ready(
        std::vector<fendrel_base::input::CodeAction>{});
  }
  Task<base::Result<void>> perform_code_action(Entity<EditorState>, fendrel_base::input::CodeAction action, bool,
                                               Window&, App&) override {
    // Records the title and leaves the text alone, so a test sees which action was asked for and
    // how often.
    m_performed->push_back(action.title);
    return Task<base::Result<void>>::ready(base::Result<void>{});
  }

 private:
  std::shared_ptr<std::vector<std::string>> m_performed;
};

using code_action_menu::CodeActionMenu;
using fendrel_base::input::CodeActionItem;

// The default provider equals the id of RecordingSource, so an action made without a second
// argument finds its source.
CodeActionItem action(std::string title, const char* provider = "recording") {
  CodeActionItem made;
  made.action.title = std::move(title);
  made.provider_id = SharedString(std::string(provider));
  return made;
}

class CodeActionMenuTest : public MenuWindow {
 protected:
  CodeActionMenuTest() {
    cx.update([&](App& app) {
      editor.update(app, [&](EditorState& s, Context<EditorState>&) {
        // The menu finds the source among the editor's providers by id, so it has to be registered
        // there before a pick.
        s.extras().lsp.code_action_providers.push_back(std::make_shared<RecordingSource>(performed));
      });
    });
    show([this](Window&, App&) {
      Div root = div();
      root.style().size = {Length(relative(1)), Length(relative(1))};
      root = auto(std::move(root)).child(Input(TextInputState(editor)));
      root = auto(std::move(root)).child(AnyView(menu));
      return into_any_element(std::move(root));
    });
    in_win([&](Window& w, App& app) { TextInputState(editor).focus(w, app); });
    frame();
  }
  void open_menu(std::vector<CodeActionItem> items) {
    cx.update([&](App& app) {
      editor.update(app, [](EditorState& s, Context<EditorState>&) { s.extras().context_menu.code_actions_open = true; });
    });
    in_win([&](Window& w, App& app) {
      // Byte 4 is the start of "def" in "abc def".
      menu.update(app, [&](CodeActionMenu& m, Context<CodeActionMenu>& mcx) { m.show(4, std::move(items), w, mcx); });
    });
    frame();
  }
  bool offer(const Action& a) {
    const bool taken = in_win([&](Window& w, App& app) {
      return menu.update(app, [&](CodeActionMenu& m, Context<CodeActionMenu>& mcx) { return m.handle_action(a, w, mcx); });
    });
    cx.run_until_parked();
    frame();
    return taken;
  }
  bool is_open() {
    return cx.update([&](App& app) { return menu.read(app).is_open(); });
  }
  bool editor_flag() {
    return cx.update([&](App& app) { return editor.read(app).extras().context_menu.code_actions_open; });
  }

  std::shared_ptr<std::vector<std::string>> performed = std::make_shared<std::vector<std::string>>();
  Entity<EditorState> editor = make_state<EditorMode>("abc def");
  // Made from the editor, so it must stay declared after it.
  Entity<CodeActionMenu> menu = in_win([&](Window& w, App& app) { return CodeActionMenu::make(editor, w, app); });
};

TEST_F(CodeActionMenuTest, TheKeysWalkTheActionsAndEnterPerformsTheSecondWithItsSource) {
  EXPECT_FALSE(offer(actions::Enter(false, false))) << "closed: Enter is the editor's";
  open_menu({action("Quote"), action("Upper-case"), action("Sort")});
  const std::size_t caret = cx.update([&](App& app) { return editor.read(app).cursor(); });
  // Down, down and up take the selection from 0 to 1, 2 and back to 1, which is "Upper-case".
  EXPECT_TRUE(offer(actions::MoveDown()));
  EXPECT_TRUE(offer(actions::MoveDown()));
  EXPECT_TRUE(offer(actions::MoveUp()));
  EXPECT_EQ(cx.update([&](App& app) { return editor.read(app).cursor(); }), caret);
  EXPECT_FALSE(offer(actions::Enter(true, false)));
  EXPECT_TRUE(offer(actions::Enter(false, true)));
  // Comparing the whole list also shows that the refused secondary Enter performed nothing and
  // that the pick ran once.
  EXPECT_EQ(*performed, (std::vector<std::string>{"Upper-case"}));
  EXPECT_FALSE(is_open());
  EXPECT_FALSE(editor_flag());
}

TEST_F(CodeActionMenuTest, AnActionWhoseSourceIsGoneClosesTheMenuAndChangesNothing) {
  // No provider has this id, so the pick finds no source; the key is still taken and the menu
  // still closes.
  open_menu({action("Orphan", "removed-source")});
  EXPECT_TRUE(offer(actions::Enter(false, false)));
  EXPECT_TRUE(performed->empty());
  EXPECT_FALSE(is_open());
  EXPECT_EQ(cx.update([&](App& app) { return editor.read(app).text().to_string(); }), "abc def");
}

TEST_F(CodeActionMenuTest, EscapeClosesItAndClearsTheEditorsFlagAndAnEmptyListOnlyCloses) {
  open_menu({action("Quote")});
  EXPECT_TRUE(offer(actions::Escape()));
  EXPECT_FALSE(is_open());
  EXPECT_FALSE(editor_flag());
  EXPECT_TRUE(performed->empty());

  open_menu({});
  EXPECT_FALSE(is_open()) << "the first draw closes a menu with nothing to offer";
  EXPECT_TRUE(editor_flag()) << "quietly: only a hide clears the editor's flag";
}

TEST_F(CodeActionMenuTest, ADroppedEditorDrawsNothing) {
  open_menu({action("Quote")});
  const WeakEntity<EditorState> weak = editor.downgrade();
  // The editor here is not optional, so the view is first replaced by one without the input, and
  // the handle is then overwritten with a new editor's. The menu still refers to the old one.
  show([this](Window&, App&) { return into_any_element(div().child(AnyView(menu))); });
  editor = make_state<EditorMode>("x");
  cx.run_until_parked();
  frame();
  ASSERT_FALSE(weak.upgrade().has_value());
  const TypeId drawn = in_win([&](Window& w, App& app) {
    // Calls render by hand to look at the type of the element it returns.
    return menu.update(app, [&](CodeActionMenu& m, Context<CodeActionMenu>& mcx) { return m.render(w, mcx).element_type(); });
  });
  EXPECT_EQ(drawn, TypeId::of<Empty>());
}

}  // namespace
}  // namespace fendrel_component::input::completion_menu
