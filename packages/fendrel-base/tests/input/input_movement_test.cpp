// The moving and selecting keys of every input, typed through the window's
// keymap into a focused input view on the test platform: selections that
// collapse or grow, CR LF and tokens taken in one step, Home merging
// carets, the first row, a column kept through a short line, pages, word
// moves in a password field and columns of added carets. Also what the
// vertical keys do in a single-line input, the ends of the text, the undo
// step every move starts and the code editor's menus.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "input_harness.h"
#include "input_view_harness.h"

namespace fendrel_base::input {
namespace {

using fendrel::Context;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;
using fendrel::SharedString;
using fendrel::Size;
using fendrel::Window;
using input_testing::cursor_selection;

using ImvCarets = std::vector<std::pair<std::size_t, std::size_t>>;

// One focused input of mode `M` rendered as its view in a test window,
// the keys typed through the window's keymap and each followed by frames.
template <class M>
class ImvHarness {
 public:
  using State = InputBaseState<M>;

  explicit ImvHarness(Size<Pixels> size = {px(400), px(200)}) : m_view(size) {}

  // Whether the input kept the key: false when its action went on to the
  // element around the input.
  bool key(std::string_view keystroke) {
    m_view.passed.clear();
    m_view.keys(keystroke);
    m_view.frame();
    return m_view.passed.empty();
  }
  void keys(std::string_view keystrokes) {
    m_view.keys(keystrokes);
    m_view.frame();
  }
  template <class F>
  void run(F&& f) {
    m_view.run(std::forward<F>(f));
  }
  void set_text(std::string_view text) { m_view.set_text(text); }
  // The cursors set as the program sets them, then the frame that scrolls
  // to them and the one that lays out the lines they scrolled to.
  void select(std::vector<CursorSelection> list) {
    m_view.run([&](State& s, Window&, Context<State>&) { s.set_selections(Selections(std::move(list))); });
    m_view.frame();
  }
  const State& state() { return m_view.state(); }
  ImvCarets carets() {
    ImvCarets out;
    for (const CursorSelection& s : state().selections())
      out.emplace_back(s.start, s.end);
    return out;
  }
  Pixels line_height() { return state().last_layout()->line_height; }
  const std::vector<std::string>& passed() { return m_view.passed; }

 private:
  input_testing::InputViewHarness<M> m_view;
};

// One row of a key table: the text, the cursors before (the first is the
// primary), the keys pressed one after the other, and the cursors after.
struct ImvCase {
  const char* why;
  std::string text;
  std::vector<CursorSelection> from;
  std::string keys;
  ImvCarets after;
  // Whether the last selection after the keys is reversed (its head at its
  // start).
  bool reversed = false;
};

CursorSelection imv_caret(std::size_t at, std::size_t id = 0) { return cursor_selection(at, at, id); }

template <class M>
void imv_run_table(const std::vector<ImvCase>& cases) {
  ImvHarness<M> h;
  for (const ImvCase& c : cases) {
    SCOPED_TRACE(c.why);
    h.set_text(c.text);
    h.select(c.from);
    h.keys(c.keys);
    EXPECT_EQ(h.carets(), c.after);
    EXPECT_EQ(h.state().selections().primary().id, c.from.front().id) << "the primary stays first";
    EXPECT_EQ(h.state().selections().list().back().reversed, c.reversed);
  }
}

TEST(InputMovementKeys, TheTextAreasKeyTable) {
  imv_run_table<TextareaMode>({
      {"left collapses a selection to its start", "abcdefghij", {cursor_selection(3, 7)}, "left", {{3, 3}}},
      {"right collapses it to its end", "abcdefghij", {cursor_selection(3, 7, 0, true)}, "right", {{7, 7}}},
      {"shift-left moves the head and keeps the anchor", "abcdefghij", {cursor_selection(3, 7)}, "shift-left",
       {{3, 6}}},
      {"shift-left past the anchor turns the selection", "abcdefghij", {cursor_selection(3, 4)},
       "shift-left shift-left", {{2, 3}}, true},
      {"right over CR LF in one step", "ab\r\ncd", {imv_caret(2)}, "right", {{4, 4}}},
      {"left over CR LF in one step", "ab\r\ncd", {imv_caret(4)}, "left", {{2, 2}}},
      {"shift-right takes CR LF whole", "ab\r\ncd", {imv_caret(2)}, "shift-right", {{2, 4}}},
      {"home merges two carets of one line, the primary kept", "one\nhello world",
       {imv_caret(10, 1), imv_caret(6, 2)}, "home", {{4, 4}}},
      {"up on the first row stays on it", "abcdef\nxy", {imv_caret(3)}, "up", {{3, 3}}},
      {"up on the first row keeps the goal the moves began with", "abcdef\nxy", {imv_caret(3)}, "down up up",
       {{3, 3}}},
      {"shift-up on the first row selects to the start", "abcdef\nxy", {imv_caret(3)}, "shift-up", {{0, 3}}, true},
      {"shift-down on the last row selects to the end", "abcdef\nxy\nabc", {imv_caret(11)}, "shift-down",
       {{11, 13}}},
      {"down through a short line returns to the column", "abcdef\nxyz\nabcdef", {imv_caret(5)}, "down down",
       {{16, 16}}},
      {"the short line's end on the way", "abcdef\nxyz\nabcdef", {imv_caret(5)}, "down", {{10, 10}}},
      {"a move in between takes the new column", "abcdef\nxyz\nabcdef", {imv_caret(5)}, "down left down",
       {{13, 13}}},
      {"up from a selection leaves a caret a row above its start", "abcdef\nabcdef\nabcdef",
       {cursor_selection(9, 16)}, "up", {{2, 2}}},
      {"down from a selection leaves a caret a row below its end", "abcdef\nabcdef\nabcdef",
       {cursor_selection(2, 9, 0, true)}, "down", {{16, 16}}},
      {"ctrl-home leaves one caret at the start", "abc\ndef", {imv_caret(5, 3), imv_caret(1, 4)}, "ctrl-home",
       {{0, 0}}},
      {"ctrl-end leaves one caret at the end", "abc\ndef", {cursor_selection(1, 2, 5), imv_caret(5, 6)},
       "ctrl-end", {{7, 7}}},
      {"ctrl-shift-home selects to the start", "abc\ndef", {imv_caret(5)}, "ctrl-shift-home", {{0, 5}}, true},
      {"word moves from the head", "foo(bar)  baz", {imv_caret(0)}, "ctrl-right ctrl-right", {{4, 4}}},
      {"word moves back", "foo(bar)  baz", {imv_caret(13)}, "ctrl-left ctrl-left", {{7, 7}}},
      {"shift-alt-down twice: a column of three carets at the first one's place",
       "abcdef\nab\nabcdef\nabcdef", {imv_caret(4, 1)}, "shift-alt-down shift-alt-down",
       {{4, 4}, {9, 9}, {14, 14}}},
      {"shift-alt-up from the first row adds nothing", "abcdef\nab", {imv_caret(4, 1)}, "shift-alt-up",
       {{4, 4}}},
      {"shift-alt-down on the last row adds nothing", "abcdef\nab", {imv_caret(6)}, "right shift-alt-down",
       {{7, 7}}},
  });
}

TEST(InputMovementKeys, TheCodeEditorsAndTheSingleLineInputsTables) {
  // The code editor without wrapped rows moves like a text area.
  imv_run_table<EditorMode>({
      {"home merges two carets of one line", "one\nhello world", {imv_caret(6, 1), imv_caret(12, 2)}, "home",
       {{4, 4}}},
      {"up and down keep the column", "abcdef\nxyz\nabcdef", {imv_caret(5)}, "down down up", {{10, 10}}},
      {"end, then shift-home", "abc\ndefgh", {imv_caret(5)}, "end shift-home", {{4, 9}}, true},
  });
  // A single-line input: line keys take the whole text.
  imv_run_table<InputMode>({
      {"home: the start of the text", "one two", {imv_caret(5)}, "home", {{0, 0}}},
      {"end: its end", "one two", {imv_caret(2)}, "end", {{7, 7}}},
      {"shift-home from a caret", "one two", {imv_caret(5)}, "shift-home", {{0, 5}}, true},
      {"ctrl-end", "one two", {imv_caret(1, 2), imv_caret(3, 3)}, "ctrl-end", {{7, 7}}},
  });
}

TEST(InputMovementKeys, APasswordFieldsWordKeysGoToTheEnds) {
  ImvHarness<InputMode> h;
  h.set_text("secret words");
  h.run([](auto& s, Window&, auto&) { s.set_masked(true); });
  struct Case {
    std::size_t from;
    const char* keys;
    ImvCarets after;
  };
  for (const Case& c : {Case{8, "ctrl-left", {{0, 0}}}, Case{3, "ctrl-right", {{12, 12}}},
                        Case{12, "ctrl-shift-left", {{0, 12}}}, Case{0, "alt-shift-right", {{0, 12}}}}) {
    SCOPED_TRACE(c.keys);
    h.select({imv_caret(c.from)});
    h.keys(c.keys);
    EXPECT_EQ(h.carets(), c.after);
  }
}

TEST(InputMovementKeys, ATokenIsOneStep) {
  ImvHarness<TextareaMode> h;
  h.set_text("a @tok b");
  h.run([](auto& s, Window&, auto& cx) {
    s.install_tokens(
        InputContent{SharedString("a @tok b"), {{InlineToken(std::string("file:@tok"), "@tok"), {2, 6}}}}, cx);
  });
  ASSERT_NE(h.state().token_store(), nullptr);
  struct Case {
    std::size_t from;
    const char* keys;
    ImvCarets after;
  };
  for (const Case& c : {Case{2, "right", {{6, 6}}}, Case{6, "left", {{2, 2}}}, Case{2, "shift-right", {{2, 6}}},
                        Case{7, "shift-left shift-left", {{2, 7}}}, Case{8, "ctrl-left ctrl-left", {{2, 2}}}}) {
    SCOPED_TRACE(c.keys);
    h.select({imv_caret(c.from)});
    h.keys(c.keys);
    EXPECT_EQ(h.carets(), c.after);
  }
}

TEST(InputMovementKeys, PagesMoveByTheRowsTheInputShows) {
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += (i > 0 ? "\nline " : "line ") + std::to_string(10 + i);  // eight bytes a line
  const float lh = ImvHarness<EditorMode>().line_height().value();

  struct Case {
    float rows_high;
    CursorSelection from;
    const char* keys;
    ImvCarets after;
    const char* why;
  };
  const std::vector<Case> cases = {
      {10.5f, imv_caret(3), "pagedown", {{8 * 10 + 3, 8 * 10 + 3}}, "ten whole rows fit: down ten"},
      {10.5f, imv_caret(3), "pagedown pagedown pageup", {{8 * 10 + 3, 8 * 10 + 3}}, "and back up"},
      {10.5f, imv_caret(8 * 35 + 3), "pagedown", {{8 * 39 + 3, 8 * 39 + 3}}, "the last row holds the caret"},
      {4.0f, cursor_selection(8 * 20 + 1, 8 * 20 + 5, 0, true), "pageup", {{8 * 16 + 1, 8 * 16 + 1}},
       "a selection moves from its head"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ImvHarness<EditorMode> h({px(400), px(lh * c.rows_high)});
    h.set_text(text);
    h.select({c.from});
    h.keys(c.keys);
    EXPECT_EQ(h.carets(), c.after);
  }
}

TEST(InputMovementKeys, ASingleLineInputHandsTheVerticalKeysOn) {
  ImvHarness<InputMode> h;
  h.set_text("one two");
  h.select({cursor_selection(1, 3)});
  struct Passed {
    const char* key;
    const char* action;
  };
  for (const Passed& c : {Passed{"up", "input::MoveUp"}, Passed{"down", "input::MoveDown"},
                          Passed{"pageup", "input::MovePageUp"}, Passed{"pagedown", "input::MovePageDown"},
                          Passed{"shift-up", "ui::SelectUp"}, Passed{"shift-down", "ui::SelectDown"},
                          Passed{"shift-alt-up", "input::AddCursorAbove"},
                          Passed{"shift-alt-down", "input::AddCursorBelow"}}) {
    SCOPED_TRACE(c.key);
    EXPECT_FALSE(h.key(c.key));
    EXPECT_EQ(h.passed(), (std::vector<std::string>{c.action})) << "the element around the input has it";
    EXPECT_EQ(h.carets(), (ImvCarets{{1, 3}}));
  }
  // Even when the handler is called, it passes the key on.
  bool propagated = false;
  h.run([&](auto& s, Window& w, auto& cx) {
    for (int i = 0; i < 6; ++i) {
      cx.app().set_propagate_event(false);
      switch (i) {
        case 0: s.up(w, cx); break;
        case 1: s.down(w, cx); break;
        case 2: s.page_up(w, cx); break;
        case 3: s.page_down(w, cx); break;
        case 4: s.add_cursor_above(w, cx); break;
        default: s.add_cursor_below(w, cx); break;
      }
      propagated = cx.app().propagate_event();
      EXPECT_TRUE(propagated) << i;
    }
  });
  EXPECT_EQ(h.carets(), (ImvCarets{{1, 3}}));
  EXPECT_FALSE(h.state().history().merge_blocked());

  // The caret at an edge of the text hands left and right on too; the
  // others act there and keep the key.
  h.select({imv_caret(0)});
  EXPECT_FALSE(h.key("left"));
  EXPECT_EQ(h.passed(), (std::vector<std::string>{"input::MoveLeft"}));
  EXPECT_TRUE(h.key("home"));
  EXPECT_TRUE(h.key("ctrl-home"));
  EXPECT_TRUE(h.key("right"));
}

TEST(InputMovementKeys, EveryMoveStartsANewUndoStep) {
  ImvHarness<TextareaMode> h;
  h.set_text("abcdef\nabcdef\nabcdef");
  for (const char* key : {"left", "right", "up", "down", "pageup", "pagedown", "home", "end", "ctrl-home", "ctrl-end",
                          "ctrl-left", "ctrl-right", "shift-left", "shift-right", "shift-up", "shift-down",
                          "shift-home", "shift-end", "ctrl-shift-home", "ctrl-shift-end", "ctrl-shift-left",
                          "ctrl-shift-right", "shift-alt-up", "shift-alt-down"}) {
    SCOPED_TRACE(key);
    h.select({imv_caret(10)});
    h.run([](auto& s, Window&, auto&) { s.history().set_merge_blocked(false); });
    EXPECT_TRUE(h.key(key));
    EXPECT_TRUE(h.state().history().merge_blocked());
  }

  // Typing after a move is its own undo step.
  h.set_text("ab");
  h.run([](auto& s, Window&, auto&) { s.history().clear(); });
  h.select({imv_caret(2)});
  h.run([](auto& s, Window& w, auto& cx) { s.replace_text_in_range(std::nullopt, "c", w, cx); });
  h.keys("left right");
  h.run([](auto& s, Window& w, auto& cx) { s.replace_text_in_range(std::nullopt, "d", w, cx); });
  ASSERT_EQ(h.state().text().to_string(), "abcd");
  h.run([](auto& s, Window& w, auto& cx) { s.replay_history(true, w, cx); });
  EXPECT_EQ(h.state().text().to_string(), "abc");
}

TEST(InputMovementKeys, TheCodeEditorsMenusCloseOnMovesAndSelectionsDropTheGhostText) {
  ImvHarness<EditorMode> h;
  h.set_text("abcdef\nabcdef");
  auto open = [&] {
    h.run([](auto& s, Window&, auto&) {
      s.extras().context_menu.completion_open = true;
      s.extras().inline_completion.text = "ghost";
    });
  };
  struct Case {
    const char* key;
    bool menu_stays;
    bool ghost_stays;
    std::size_t caret;
  };
  // No menu answers up or down yet, so they move and close it like the
  // other moves; selections leave the menu open but drop the ghost text;
  // an added caret leaves both.
  const std::vector<Case> cases = {
      {"left", false, false, 2},
      {"up", false, false, 3},
      {"down", false, false, 10},
      {"ctrl-end", false, false, 13},
      {"pagedown", false, false, 10},
      {"shift-left", true, false, 2},
      {"shift-down", true, false, 10},
      {"shift-alt-down", true, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    h.select({imv_caret(3)});
    open();
    EXPECT_TRUE(h.key(c.key));
    EXPECT_EQ(h.state().extras().context_menu.completion_open, c.menu_stays);
    EXPECT_EQ(h.state().extras().inline_completion.is_shown(), c.ghost_stays);
    EXPECT_EQ(h.state().selections().primary().head(), c.caret);
  }
  // Until the menus exist, the hook takes nothing, open flags or not.
  h.run([](auto& s, Window&, auto&) { s.extras().context_menu.code_actions_open = true; });
  bool taken = true;
  h.run([&](auto& s, Window& w, auto& cx) {
    taken = s.handle_action_for_context_menu(std::make_unique<MoveDown>(), w, cx);
  });
  EXPECT_FALSE(taken);
}

TEST(InputMovementKeys, ReadOnlyAndDisabledInputsStillMoveAndSelect) {
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "disabled" : "read-only");
    ImvHarness<TextareaMode> h;
    h.set_text("abc\ndef");
    h.run([&](auto& s, Window&, auto& cx) {
      if (disabled)
        s.set_disabled(true, cx);
      else
        s.set_readonly(true, cx);
    });
    h.select({imv_caret(1)});
    h.keys("down right shift-alt-up shift-home");
    EXPECT_EQ(h.carets(), (ImvCarets{{4, 6}, {0, 2}}));
    EXPECT_EQ(h.state().text().to_string(), "abc\ndef");
  }
}

// Before the first paint there are no rows to move by: pages do nothing at
// all, vertical moves only collapse, added carets find no row.
TEST(InputMovementKeys, BeforeTheFirstPaint) {
  input_testing::InputHarness<TextareaMode> input;
  input.set_text("abc\ndef\nghi");
  input.select({cursor_selection(5, 6)});
  const int notified = input.notifications;
  input.run([](auto& s, Window& w, auto& cx) {
    s.page_down(w, cx);
    s.page_up(w, cx);
  });
  EXPECT_EQ(input.carets(), (ImvCarets{{5, 6}}));
  EXPECT_EQ(input.notifications, notified);
  EXPECT_FALSE(input.state().history().merge_blocked());
  input.run([](auto& s, Window& w, auto& cx) { s.up(w, cx); });
  EXPECT_EQ(input.carets(), (ImvCarets{{5, 5}}));
  input.run([](auto& s, Window& w, auto& cx) { s.add_cursor_below(w, cx); });
  EXPECT_EQ(input.carets(), (ImvCarets{{5, 5}}));
  input.run([](auto& s, Window& w, auto& cx) { s.move_to_end(w, cx); });
  EXPECT_EQ(input.carets(), (ImvCarets{{11, 11}}));
}

// A masked answer longer than its field: each character is drawn as a
// three-byte bullet, and the field scrolls by where the bullets lie, so the
// caret that the keys move stays in view.
TEST(InputMovementMasked, TheCaretOfAMaskedTextWiderThanItsFieldStaysInView) {
  ImvHarness<InputMode> h({px(120), px(60)});
  h.run([](auto& s, Window&, auto&) { s.set_masked(true); });
  h.set_text("correct horse battery staple, and more words");
  const std::size_t len = h.state().text().len();
  struct Case {
    const char* why;
    const char* keys;
    std::size_t caret;
  };
  const Case cases[] = {
      {"home", "home", 0},
      {"end", "end", len},
      {"back from the end", "left left left", len - 3},
      {"home again", "home", 0},
      {"one step right, then end and a step back", "right end left", len - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    h.keys(c.keys);
    ASSERT_EQ(h.carets(), (ImvCarets{{c.caret, c.caret}}));
    // Where the caret is drawn: after its character's bullet (the text is
    // ASCII, a character a byte).
    const LastLayout& last = *h.state().last_layout();
    const std::optional<Point<Pixels>> at = last.lines->front().position_for_index(c.caret * 3, last, false);
    ASSERT_TRUE(at);
    const Pixels x = h.state().last_bounds()->origin.x + last.text_left + at->x;
    const fendrel::Bounds<Pixels> field = h.state().input_bounds();
    EXPECT_GE(x.value(), field.origin.x.value()) << "the caret is left of the field";
    EXPECT_LE(x.value(), field.right().value()) << "the caret is right of the field";
  }
}

}  // namespace
}  // namespace fendrel_base::input
