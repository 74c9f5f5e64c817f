// The input's command keys typed through the window's keymap into a focused
// input view on the test platform: cut, copy and paste (also a paste whose
// clipboard answers late, after the input changed or with an error), Escape
// in each mode, find and replace where the input is not searchable, select
// all over several cursors and the activation of the token under the
// cursor.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/platform/clipboard.h"
#include "fendrel/platform/image.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/input/base/state.h"
#include "input_harness.h"
#include "input_view_harness.h"

namespace fendrel_base::input {
namespace {

using fendrel::App;
using fendrel::ClipboardItem;
using fendrel::ClipboardReadError;
using fendrel::ClipboardReadResult;
using fendrel::LogLevel;
using fendrel::SharedString;
using fendrel::Window;
using input_testing::cursor_selection;
using input_testing::InputViewHarness;

using IcmRanges = std::vector<std::pair<std::size_t, std::size_t>>;

// Puts the cursors in the order given, without sorting them here: some tests rely on the first
// entry being the primary cursor. The offsets are for the text already set, so set_text comes
// before this call. The notify is separate because set_selections is not given the context.
template <class M>
void icm_select(InputViewHarness<M>& h, std::vector<CursorSelection> list) {
  h.run([&](auto& s, Window&, auto& cx) {
    s.set_selections(Selections(std::move(list)));
    cx.notify();
  });
}

template <class M>
IcmRanges icm_ranges(InputViewHarness<M>& h) {
  IcmRanges ranges;
  for (const CursorSelection& s : h.state().selections())
    ranges.emplace_back(s.start, s.end);
  return ranges;
}

// An empty item writes nothing and leaves the clipboard as it was; it does not clear it.
template <class M>
void icm_set_clipboard(InputViewHarness<M>& h, std::optional<ClipboardItem> item) {
  h.cx.with_app([&](App& app) {
    if (item)
      app.platform()->write_to_clipboard(std::move(*item));
  });
}

// The clipboard's text as another program reads it now (reads not held).
template <class M>
std::optional<std::string> icm_clipboard_text(InputViewHarness<M>& h) {
  std::optional<ClipboardItem> item = h.cx.platform()->read_from_clipboard();
  return item ? item->text() : std::nullopt;
}

// Only warnings logged under "input" are returned, so a test that expects none says nothing about
// other levels or targets.
template <class M>
std::vector<std::string> icm_warnings(InputViewHarness<M>& h) {
  return h.cx.logs().messages(LogLevel::Warn, "input");
}

// ---------------------------------------------------------------------------
// Cut and copy

TEST(InputCommands, CopyAndCutWriteTheNonEmptySelectionsInTextOrderAndCutIsOneStep) {
  for (const char* key : {"ctrl-c", "ctrl-x"}) {
    SCOPED_TRACE(key);
    InputViewHarness<TextareaMode> h;
    h.set_text("ab\ncd\nef");
    // "cd" is first in the list, "ab" comes first in the text; the caret
    // adds no empty line.
    icm_select(h, {cursor_selection(3, 5, 1), cursor_selection(7, 7, 2), cursor_selection(0, 2, 3)});
    h.keys(key);
    // Text order puts "ab" before "cd", joined by one line feed, though the list had them the
    // other way round. A line for the caret at 7 would show as a second line feed at the end.
    EXPECT_EQ(icm_clipboard_text(h), std::optional<std::string>("ab\ncd"));
    EXPECT_TRUE(h.passed.empty());
    if (std::string_view(key) == "ctrl-c") {
      EXPECT_EQ(h.text(), "ab\ncd\nef");
      continue;
    }
    EXPECT_EQ(h.text(), "\n\nef");
    h.keys("ctrl-z");
    EXPECT_EQ(h.text(), "ab\ncd\nef") << "one undo brings both selections back";
    h.keys("ctrl-y");
    EXPECT_EQ(h.text(), "\n\nef");
  }
}

TEST(InputCommands, NothingToCopyOrAMaskedInputWritesNothingAndKeepsTheKey) {
  struct Case {
    const char* what;
    const char* key;
    bool masked;
    std::vector<CursorSelection> selections;
  };
  // Carets leave nothing to copy. In the masked cases the whole text is selected, so only the mask
  // can hold the copy back.
  const std::vector<Case> cases = {
      {"copy, carets only", "ctrl-c", false, {cursor_selection(1, 1, 1), cursor_selection(3, 3, 2)}},
      {"cut, carets only", "ctrl-x", false, {cursor_selection(1, 1, 1), cursor_selection(3, 3, 2)}},
      {"copy, masked", "ctrl-c", true, {cursor_selection(0, 4, 1)}},
      {"cut, masked", "ctrl-x", true, {cursor_selection(0, 4, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputViewHarness<InputMode> h;
    h.set_text("abcd");
    h.run([&](auto& s, Window&, auto&) { s.set_masked(c.masked); });
    icm_select(h, c.selections);
    // A known text put there first makes an unwanted write visible, even a write of empty text.
    icm_set_clipboard(h, ClipboardItem::new_string("kept"));
    h.keys(c.key);
    EXPECT_EQ(icm_clipboard_text(h), std::optional<std::string>("kept"));
    EXPECT_EQ(h.text(), "abcd");
    EXPECT_TRUE(h.passed.empty()) << "the input keeps the key";
    // A cut that removed nothing must not leave a step that the next undo would be spent on.
    EXPECT_TRUE(h.state().history().undo_stack().empty());
  }
}

// ---------------------------------------------------------------------------
// Paste

template <class M>
std::string icm_paste(const char* text, std::string clip, std::vector<CursorSelection> selections) {
  // Each call gets its own input, with the text set before the selections that point into it.
  // Reads are not held here, so the paste is finished by the time the text is returned.
  InputViewHarness<M> h;
  h.set_text(text);
  icm_select(h, std::move(selections));
  icm_set_clipboard(h, ClipboardItem::new_string(std::move(clip)));
  h.keys("ctrl-v");
  EXPECT_TRUE(h.passed.empty());
  return h.text();
}

TEST(InputCommands, PasteJoinsLinesInASingleLineInputAndDealsThemOutToMatchingCursors) {
  // A single-line input drops the line break and puts nothing in its place, not even a space.
  EXPECT_EQ(icm_paste<InputMode>("", "a\nb", {cursor_selection(0, 0)}), "ab");
  EXPECT_EQ(icm_paste<InputMode>("12", "a\r\nb", {cursor_selection(1, 1)}), "1ab2") << "no CR either";
  for (const bool editor : {false, true}) {
    SCOPED_TRACE(editor ? "code editor" : "text area");
    auto paste = [&](const char* text, const char* clip, std::vector<CursorSelection> selections) {
      return editor ? icm_paste<EditorMode>(text, clip, std::move(selections))
                    : icm_paste<TextareaMode>(text, clip, std::move(selections));
    };
    // Two lines meet two cursors, so each cursor gets one line. The first line goes to the cursor
    // at 0, although the one at 2 comes first in the list.
    EXPECT_EQ(paste("12", "x\ny", {cursor_selection(2, 2, 1), cursor_selection(0, 0, 2)}), "x12y")
        << "one line each, in text order";
    EXPECT_EQ(paste("123", "x\ny", {cursor_selection(0, 0, 1), cursor_selection(1, 1, 2), cursor_selection(3, 3, 3)}),
              "x\ny1x\ny23x\ny")
        << "three cursors: the whole text at each";
    // The selections 0..2 and 1..3 become 0..3, so the count compared with the two lines is one,
    // not two.
    EXPECT_EQ(paste("abc", "x\ny", {cursor_selection(0, 2, 1), cursor_selection(1, 3, 2)}), "x\ny")
        << "overlapping selections merge first: one cursor takes the whole text";
    // The clipboard counts as the lines "x" and "", which matches two cursors: "a" becomes "x" and
    // "b" becomes empty.
    EXPECT_EQ(paste("a-b", "x\n", {cursor_selection(0, 1, 1), cursor_selection(2, 3, 2)}), "x-")
        << "a trailing line feed is an empty last line";
    EXPECT_EQ(paste("12", "x\ny", {cursor_selection(1, 1)}), "1x\ny2");
  }
}

// A clipboard with nothing to paste, and an input that takes no paste.
TEST(InputCommands, NoTextOrADisabledInputPastesNothing) {
  InputViewHarness<TextareaMode> h;
  h.set_text("abc");
  h.keys("ctrl-v");
  EXPECT_EQ(h.text(), "abc") << "an empty clipboard";
  ClipboardItem image;
  image.entries.emplace_back(fendrel::Image(fendrel::ImageFormat::Png, {1, 2, 3}));
  icm_set_clipboard(h, image);
  h.keys("ctrl-v");
  EXPECT_EQ(h.text(), "abc") << "an image only";
  icm_set_clipboard(h, ClipboardItem::new_string(""));
  h.keys("ctrl-v");
  EXPECT_EQ(h.text(), "abc") << "empty text";
  // None of the three pastes may leave a step behind. The input still keeps the key, unlike the
  // disabled and read-only input below.
  EXPECT_TRUE(h.state().history().undo_stack().empty());
  EXPECT_TRUE(h.passed.empty());

  icm_set_clipboard(h, ClipboardItem::new_string("P"));
  // A held read stays waiting until it is answered, so even a read whose result would be thrown
  // away shows up in the count below.
  h.cx.platform()->hold_clipboard_reads(true);
  for (const bool disabled : {true, false}) {
    SCOPED_TRACE(disabled ? "disabled" : "read-only");
    h.run([&](auto& s, Window&, auto& cx) {
      // One flag is on and the other off in each round, so each is shown to refuse the paste
      // alone.
      s.set_disabled(disabled, cx);
      s.set_readonly(!disabled, cx);
    });
    h.passed.clear();
    h.keys("ctrl-v");
    EXPECT_EQ(h.passed, std::vector<std::string>{"input::Paste"});
    // Calling paste directly goes around the keymap, so the refusal has to be in the method too
    // and not only in the key handling.
    h.run([](auto& s, Window& w, auto& cx) { s.paste(w, cx); });
    EXPECT_EQ(h.cx.platform()->waiting_clipboard_reads(), 0u) << "the clipboard is not even read";
    EXPECT_EQ(h.text(), "abc");
  }
}

// The clipboard answers only later. Whatever the user did meanwhile wins:
// the late item lands only on the input as it was when the paste was asked.
TEST(InputCommands, AHeldPasteLandsOnlyOnAnUnchangedFocusedInput) {
  struct Case {
    const char* what;
    void (*meanwhile)(InputViewHarness<TextareaMode>&);
    const char* text;
  };
  // The cursor is at the end after set_text, so an accepted paste gives "abcP". After typing, the
  // late item is dropped and the text is "abcz", not "abczP".
  const std::vector<Case> cases = {
      {"nothing", [](InputViewHarness<TextareaMode>&) {}, "abcP"},
      {"typing", [](InputViewHarness<TextareaMode>& h) { h.keys("z"); }, "abcz"},
      {"moving", [](InputViewHarness<TextareaMode>& h) { h.keys("left"); }, "abc"},
      {"a focus change", [](InputViewHarness<TextareaMode>& h) { h.run([](auto&, Window& w, auto&) { w.blur(); }); },
       "abc"},
      {"made read-only", [](InputViewHarness<TextareaMode>& h) {
         h.run([](auto& s, Window&, auto& cx) { s.set_readonly(true, cx); });
       },
       "abc"},
      {"an edit by the program, cursors put back",
       [](InputViewHarness<TextareaMode>& h) {
         h.run([](auto& s, Window& w, auto& cx) {
           // Replacing "a" by "a" and restoring the cursors leaves text and selections equal to
           // what they were. Comparing those two would not notice the edit, so the paste has to
           // tell by something that changes with the edit itself.
           const Selections before = s.selections();
           s.replace_text_in_ranges({{{0, 1}, "a"}}, w, cx);
           s.set_selections(before);
         });
       },
       "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputViewHarness<TextareaMode> h;
    h.set_text("abc");
    // The clipboard holds another text than the answer given later, so the result shows that the
    // answer is what gets pasted.
    icm_set_clipboard(h, ClipboardItem::new_string("ignored"));
    h.cx.platform()->hold_clipboard_reads(true);
    h.keys("ctrl-v");
    ASSERT_EQ(h.cx.platform()->waiting_clipboard_reads(), 1u);
    EXPECT_EQ(h.text(), "abc");
    c.meanwhile(h);
    ASSERT_TRUE(h.cx.platform()->answer_clipboard_read(ClipboardReadResult(ClipboardItem::new_string("P"))));
    h.cx.run_until_parked();
    h.frame();
    EXPECT_EQ(h.text(), c.text);
    EXPECT_TRUE(icm_warnings(h).empty()) << "a dropped paste says nothing";
  }
}

TEST(InputCommands, AHeldReadThatFailsLogsItsErrorAndChangesNothing) {
  struct Case {
    ClipboardReadResult answer;
    // No value means the read must pass without a warning. An answer without an item is a success
    // with nothing in it, not an error.
    std::optional<std::string> warning;
  };
  const std::vector<Case> cases = {
      {std::unexpected(ClipboardReadError::unavailable()),
       "failed to read the clipboard for paste: the clipboard is unavailable"},
      {std::unexpected(ClipboardReadError::unsupported()),
       "failed to read the clipboard for paste: the clipboard contents are unsupported"},
      {std::unexpected(ClipboardReadError::access_denied("portal refused")),
       "failed to read the clipboard for paste: clipboard access was denied: portal refused"},
      {ClipboardReadResult(std::nullopt), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning.value_or("no item"));
    InputViewHarness<InputMode> h;
    h.set_text("abc");
    h.cx.platform()->hold_clipboard_reads(true);
    h.keys("ctrl-v");
    ASSERT_TRUE(h.cx.platform()->answer_clipboard_read(c.answer));
    h.cx.run_until_parked();
    h.frame();
    EXPECT_EQ(h.text(), "abc");
    EXPECT_EQ(icm_warnings(h), c.warning ? std::vector<std::string>{*c.warning} : std::vector<std::string>{});
    EXPECT_TRUE(h.events.empty());
  }
}

TEST(InputCommands, AHeldPasteForAReleasedInputIsDropped) {
  InputViewHarness<TextareaMode> h;
  h.cx.platform()->hold_clipboard_reads(true);
  h.keys("ctrl-v");
  // The paste is still waiting when its input goes away, so whatever runs on the answer must cope
  // with finding no input. There is no text left to compare; what can be seen is that the answer
  // goes through without a warning.
  h.release_input();
  ASSERT_TRUE(h.cx.platform()->answer_clipboard_read(ClipboardReadResult(ClipboardItem::new_string("P"))));
  h.cx.run_until_parked();
  h.frame();
  EXPECT_TRUE(icm_warnings(h).empty());
}

// ---------------------------------------------------------------------------
// Escape

TEST(InputCommands, EscapeKeepsTheFirstOfSeveralCursorsThenClearsThenGoesOn) {
  InputViewHarness<TextareaMode> h;
  h.set_text("ab\ncd");
  // Clearing is on from the start, so the first press shows that reducing the cursors comes before
  // clearing.
  h.run([](auto& s, Window&, auto&) { s.set_clear_on_escape(true); });
  icm_select(h, {cursor_selection(4, 5, 7), cursor_selection(0, 0, 8), cursor_selection(1, 2, 9)});
  h.keys("escape");
  EXPECT_EQ(icm_ranges(h), (IcmRanges{{4, 5}})) << "the first in the list, its selection kept";
  EXPECT_EQ(h.text(), "ab\ncd") << "not cleared while there were several cursors";
  EXPECT_TRUE(h.passed.empty());
  h.keys("escape");
  EXPECT_EQ(h.text(), "");
  EXPECT_EQ(icm_ranges(h), (IcmRanges{{0, 0}}));
  EXPECT_TRUE(h.passed.empty());
  h.keys("ctrl-z");
  EXPECT_EQ(h.text(), "ab\ncd") << "the clearing is one undo step";

  // With clearing off and a single cursor, Escape has nothing to do here and is passed on. The
  // list of passed actions was empty until now, so exactly one entry is expected below.
  h.run([](auto& s, Window&, auto&) { s.set_clear_on_escape(false); });
  icm_select(h, {cursor_selection(1, 4)});
  h.keys("escape");
  EXPECT_EQ(icm_ranges(h), (IcmRanges{{1, 4}})) << "Escape never collapses a selection";
  EXPECT_EQ(h.passed, std::vector<std::string>{"input::Escape"});
}

TEST(InputCommands, EscapeEndsACompositionAndGoesOnOrClears) {
  for (const bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "clear on escape" : "plain");
    InputViewHarness<InputMode> h;
    h.set_text("ab");
    h.run([&](auto& s, Window& w, auto& cx) {
      s.set_clear_on_escape(clear);
      // Without a range the marked text goes in at the cursor, here the end, giving "abk" with "k"
      // marked.
      s.replace_and_mark_text_in_range(std::nullopt, "k", std::nullopt, w, cx);
    });
    ASSERT_TRUE(h.state().marked_range());
    h.keys("escape");
    EXPECT_FALSE(h.state().marked_range());
    // Ending the composition keeps its text. With clearing on, the one press both ends the
    // composition and empties the input, and in that case the key is kept.
    EXPECT_EQ(h.text(), clear ? "" : "abk");
    EXPECT_EQ(h.passed, clear ? std::vector<std::string>{} : std::vector<std::string>{"input::Escape"});
  }
}

TEST(InputCommands, EscapeInACodeEditorClosesItsMenusAndTakesTheInlineCompletionFirst) {
  InputViewHarness<EditorMode> h;
  h.set_text("abc");
  h.run([](auto& s, Window&, auto&) {
    s.set_clear_on_escape(true);
    // The state is set directly, with the menu and the completion both open, so one press has to
    // deal with both before clearing gets its turn.
    s.extras().context_menu.completion_open = true;
    s.extras().inline_completion.text = "def";
  });
  h.keys("escape");
  EXPECT_FALSE(h.state().extras().context_menu.is_open());
  EXPECT_FALSE(h.state().extras().inline_completion.is_shown());
  EXPECT_EQ(h.text(), "abc") << "the inline completion took the key";
  EXPECT_TRUE(h.passed.empty());
  h.keys("escape");
  EXPECT_EQ(h.text(), "");
}

// ---------------------------------------------------------------------------
// Find, select all, tokens

TEST(InputCommands, SearchAndReplaceGoOnWhenTheInputIsNotSearchable) {
  InputViewHarness<TextareaMode> h;
  h.set_text("abc");
  // Both keys are typed in turn, and the passed actions keep that order. The zero count shows that
  // no search was opened on the way.
  h.keys("ctrl-f ctrl-h");
  EXPECT_EQ(h.passed, (std::vector<std::string>{"input::Search", "input::Replace"}));
  EXPECT_EQ(h.state().search_open_count(), 0u);
  h.passed.clear();
  // The same key on the same input is kept after this, so being searchable is what decides.
  h.run([](auto& s, Window&, auto& cx) { s.set_searchable(true, cx); });
  h.keys("ctrl-f");
  EXPECT_TRUE(h.passed.empty());
  EXPECT_EQ(h.state().search_open_count(), 1u);
}

TEST(InputCommands, SelectAllLeavesTheFirstCursorOverTheWholeText) {
  InputViewHarness<TextareaMode> h;
  h.keys("ctrl-a");
  EXPECT_EQ(icm_ranges(h), (IcmRanges{{0, 0}})) << "an empty input";
  h.set_text("ab\ncd");
  // The first entry is a reversed caret at 4 with id 5, the second a selection before it in the
  // text. The cursor left over takes id and direction from the first in the list, not from the
  // first in the text.
  icm_select(h, {cursor_selection(4, 4, 5, true), cursor_selection(1, 2, 6)});
  h.keys("ctrl-a");
  ASSERT_EQ(icm_ranges(h), (IcmRanges{{0, 5}}));
  EXPECT_TRUE(h.state().selections().primary().reversed) << "the direction stays";
  EXPECT_EQ(h.state().selections().primary().id, 5u);
  h.keys("x");
  EXPECT_EQ(h.text(), "x");
}

TEST(InputCommands, ActivateTokenReachesTheHandlerOnlyWhenTheCursorSelectsExactlyAToken) {
  InputViewHarness<TextareaMode> h;
  h.set_text("a @tok b");
  // Shared between the test and the handler, which the input keeps, so the list lives as long as
  // either needs it.
  auto clicks = std::make_shared<std::vector<InlineTokenClickEvent>>();
  h.run([&](auto& s, Window&, auto& cx) {
    // The token covers 2..6, the four bytes of "@tok". The content carries the text again, equal
    // to the one set above.
    s.install_tokens(
        InputContent{SharedString("a @tok b"), {{InlineToken(std::string("file:@tok"), "@tok"), {2, 6}}}}, cx);
    InlineTokenPresentation presentation;
    presentation.on_click = std::make_shared<const InlineTokenPresentation::OnClick>(
        [clicks](const InlineTokenClickEvent& event, Window&, App&) { clicks->push_back(event); });
    s.install_token_presentation(std::move(presentation), cx);
  });
  auto activate = [&] {
    fendrel::testing::in_window(h.cx, h.window(), [](Window& window, App& app) {
      window.dispatch_action(ActivateToken().boxed_clone(), app);
    });
    h.cx.run_until_parked();
    h.frame();
  };
  // A caret at the token's start, then one byte too many after it, then two too many before it:
  // touching or containing the token is not enough.
  for (const CursorSelection& s : {cursor_selection(2, 2), cursor_selection(2, 7), cursor_selection(0, 6)}) {
    icm_select(h, {s});
    activate();
  }
  EXPECT_TRUE(clicks->empty()) << "a caret or a wider selection activates nothing";
  // A reversed selection counts too: the range has to match, not the direction.
  icm_select(h, {cursor_selection(2, 6, 0, true)});
  activate();
  ASSERT_EQ(clicks->size(), 1u);
  EXPECT_EQ((*clicks)[0].range, (fendrel::ByteRange{2, 6}));
  EXPECT_GT((*clicks)[0].bounds.size.width, fendrel::px(0));
  EXPECT_GT((*clicks)[0].bounds.size.height, fendrel::px(0));
  EXPECT_TRUE(std::holds_alternative<TokenActionTrigger>((*clicks)[0].trigger));
  EXPECT_TRUE(h.passed.empty());

  // The selection still matches the token exactly, so the count staying at 1 is due to the mask
  // alone.
  h.run([](auto& s, Window&, auto&) { s.set_masked(true); });
  activate();
  EXPECT_EQ(clicks->size(), 1u) << "a masked input activates nothing";
}

}  // namespace
}  // namespace fendrel_base::input
