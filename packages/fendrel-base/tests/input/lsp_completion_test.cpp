// The code editor's completion, ghost-text suggestion and code actions in
// a focused editor view on the virtual clock, with sources that record what
// they are asked and answer after a pause: when a typed change asks, which
// answers reach the menus, what a chosen item writes, how the start of the
// word being completed is kept and dropped, and that an editor without
// sources starts nothing but the code-action request that ctrl-. always
// makes.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/input/base/state.h"
#include "input_view_harness.h"

namespace fendrel_base::input {
namespace {

using namespace std::chrono_literals;
using fendrel::App;
using fendrel::ByteRange;
using fendrel::Window;
using input_testing::InputViewHarness;
using Editor = InputBaseState<EditorMode>;
using EditorCx = fendrel::Context<Editor>;

// Held by every answer still on its way; its use count tells how many
// requests are running (a dropped request destroys its copy).
using LctPending = std::shared_ptr<int>;

// Runs as a foreground task that waits on the virtual clock and then hands back `reply`. Dropping
// the returned task before `after` has passed destroys the closure: `pending` loses a use and
// `delivered` is not raised. The two counters therefore tell requests still running from answers
// that came through.
template <class T>
fendrel::Task<base::Result<T>> lct_answer(App& app, fendrel::Duration after, base::Result<T> reply,
                                          LctPending pending, std::shared_ptr<int> delivered) {
  // The timer is made at the call and not inside the coroutine, so the pause runs from the moment
  // of the request.
  return app.foreground_executor().spawn(
      [timer = app.background_executor().timer(after), reply = std::move(reply), pending = std::move(pending),
       delivered = std::move(delivered)]() mutable -> fendrel::Task<base::Result<T>> {
        co_await std::move(timer);
        // Counts answers that ran to their end, failures included, whether or not the editor then
        // uses them.
        ++*delivered;
        co_return std::move(reply);
      });
}

// A completion source: every word character (and a deletion) continues a
// completion; it answers `items` (or fails) after `answer_after`, and
// suggests `ghost` after `debounce`.
class LctCompletion final : public CompletionProvider {
 public:
  // One record serves both kinds of request; a ghost-text request leaves `trigger` empty.
  struct Asked {
    std::string text;
    std::size_t offset = 0;
    // Kept optional so that an empty query, as after deleting the whole word, can be told from no
    // trigger text at all.
    std::optional<std::string> trigger;
  };

  fendrel::Task<base::Result<CompletionResponse>> completions(const Rope& text, std::size_t offset,
                                                              CompletionContext context, Window&,
                                                              App& app) override {
    // Checked in the source itself, so each test that asks for completions also checks the kind of
    // trigger.
    EXPECT_EQ(context.trigger_kind, CompletionTriggerKind::TriggerCharacter);
    asked.push_back({text.to_string(), offset, context.trigger_character});
    // The reply is settled at the time of the request. Changing `items`, `as_list` or `fail` later
    // affects the next request and not one already on its way.
    base::Result<CompletionResponse> reply = base::failure("the server went away");
    if (!fail)
      reply = as_list ? CompletionResponse(CompletionList{true, items}) : CompletionResponse(items);
    // Passing `pending` on by value is what raises its use count while the answer is under way.
    return lct_answer(app, answer_after, std::move(reply), pending, delivered);
  }
  // Asked for once the debounce has passed and answered `answer_after` later, so with the defaults
  // ghost text shows 350ms after the last key. An empty `ghost` gives a successful answer with no
  // items, which is a different case from `fail`.
  fendrel::Task<base::Result<InlineCompletionResponse>> inline_completion(const Rope& text, std::size_t offset,
                                                                          InlineCompletionContext context, Window&,
                                                                          App& app) override {
    EXPECT_EQ(context.trigger_kind, InlineCompletionTriggerKind::Automatic);
    EXPECT_FALSE(context.selected_completion_info.has_value());
    inline_asked.push_back({text.to_string(), offset, std::nullopt});
    base::Result<InlineCompletionResponse> reply = base::failure("no suggestion today");
    if (!fail)
      reply = InlineCompletionResponse(InlineCompletionList{ghost});
    return lct_answer(app, answer_after, std::move(reply), pending, delivered);
  }
  fendrel::Duration inline_completion_debounce() const override { return debounce; }
  // An empty text, which is what a deletion gives, has nothing to refuse and so counts as a
  // trigger. One other character, such as the dot, is enough for a no; the tests type "." when
  // they want the ghost-text pause without a completion request.
  bool is_completion_trigger(std::size_t, std::string_view text, App&) override {
    for (const char c : text)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
        return false;
    return true;
  }

  std::vector<Asked> asked;
  std::vector<Asked> inline_asked;
  std::vector<CompletionItem> items = {lct_item("alpha"), lct_item("alphabet")};
  std::vector<InlineCompletionItem> ghost;
  bool as_list = false;
  bool fail = false;
  fendrel::Duration answer_after = 50ms;
  fendrel::Duration debounce = 300ms;
  // The source keeps one use for itself, so a use count of 1 means that nothing is running.
  LctPending pending = std::make_shared<int>(0);
  // Shared by completion and ghost-text answers; a test that reads it must know which of the two
  // can have arrived.
  std::shared_ptr<int> delivered = std::make_shared<int>(0);

  // Static, because the initialiser of `items` and the tests both build items without needing a
  // source.
  static CompletionItem lct_item(std::string label) {
    CompletionItem item;
    item.label = std::move(label);
    return item;
  }
};

// A code-action source named `name` that answers `titles` (or fails) after
// `answer_after`, and records the actions it is asked to carry out.
class LctActions final : public CodeActionProvider {
 public:
  LctActions(std::string name, std::vector<std::string> titles) : m_name(std::move(name)), titles(std::move(titles)) {}

  fendrel::SharedString id() const override { return fendrel::SharedString(m_name); }
  // Records the range even when the answer will fail, so `ranges` counts requests and not
  // successes.
  fendrel::Task<base::Result<std::vector<CodeAction>>> code_actions(fendrel::Entity<Editor>, ByteRange range,
                                                                    Window&, App& app) override {
    ranges.push_back(range);
    base::Result<std::vector<CodeAction>> reply = base::failure("cannot tell");
    if (!fail) {
      std::vector<CodeAction> actions;
      for (const std::string& title : titles) {
        CodeAction action;
        action.title = title;
        actions.push_back(std::move(action));
      }
      // With no titles this is a successful empty list, not a failure.
      reply = std::move(actions);
    }
    return lct_answer(app, answer_after, std::move(reply), pending, delivered);
  }
  fendrel::Task<base::Result<void>> perform_code_action(fendrel::Entity<Editor>, CodeAction action,
                                                        bool push_to_history, Window&, App&) override {
    // Recorded before the failing answer, so the tests can see that the action arrived although
    // its result is an error.
    performed.push_back(std::move(action));
    pushed.push_back(push_to_history);
    return fendrel::Task<base::Result<void>>::ready(base::failure("carried out, then complained"));
  }

 private:
  std::string m_name;

 public:
  std::vector<std::string> titles;
  bool fail = false;
  fendrel::Duration answer_after = 50ms;
  std::vector<ByteRange> ranges;
  std::vector<CodeAction> performed;
  // Runs parallel to `performed`: entry i is the history flag that came with action i.
  std::vector<bool> pushed;
  LctPending pending = std::make_shared<int>(0);
  std::shared_ptr<int> delivered = std::make_shared<int>(0);
};

// A focused code editor with a completion source installed. In an active
// window the editor hears of losing focus (and drops its requests); in an
// inactive one focus can leave it unheard, so that only the answers' own
// focus check stands between them and the menus.
struct LctEditor {
  // The members have their initialisers, so the harness and the source exist before this body
  // runs.
  explicit LctEditor(bool active = true) {
    if (active) {
      // Activation comes first, followed by a frame and the queued work, so the window already
      // counts as active when a test types its first key.
      fendrel::testing::test_window(h.cx, h.window()).simulate_active_status_change(true);
      h.frame();
      h.cx.run_until_parked();
    }
    h.run([&](Editor& s, Window&, EditorCx&) { s.extras().lsp.completion_provider = source; });
  }

  // The order matters: the clock releases the timers that are due, the queued tasks then run and
  // change the editor, and the frame comes last and draws the result.
  void wait(fendrel::Duration d) {
    h.cx.advance_clock(d);
    h.cx.run_until_parked();
    h.frame();
  }
  // Does not advance the clock, so an answer still on its way stays undelivered until the next
  // wait().
  void blur() {
    fendrel::testing::in_window(h.cx, h.window(), [](Window& w, App&) { w.blur(); });
    h.frame();
    h.cx.run_until_parked();
  }
  void refocus() {
    fendrel::testing::in_window(h.cx, h.window(), [&](Window& w, App& app) {
      app.update_entity(*h.input, [&](Editor& s, EditorCx&) { s.focus(w, app); });
    });
    h.cx.run_until_parked();
    h.frame();
  }
  // A reference into the live state. A value that is to be compared across a step, such as
  // `revision`, has to be copied first.
  const ContextMenuContent& menu() { return h.state().extras().context_menu; }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const CompletionItem& item : menu().items)
      out.push_back(item.label);
    return out;
  }
  std::optional<std::string> ghost() { return h.state().extras().inline_completion.text; }
  std::size_t caret() { return h.state().selections().primary().head(); }
  // Puts the caret at `offset`, as a program would (no menu or ghost is
  // touched).
  void caret_at(std::size_t offset) {
    h.run([&](Editor& s, Window&, EditorCx&) {
      CursorSelection caret;
      // Start and end at the same offset make an empty selection, which is a caret. It replaces
      // whatever selections there were.
      caret.start = caret.end = offset;
      s.set_selections(Selections({caret}));
    });
  }
  // A menu host that takes every key and counts what it was given.
  std::shared_ptr<std::vector<std::pair<InputOverlayKind, std::string>>> install_menu_host(bool takes = true) {
    // The handler and the test share this log, so the test reads keys routed after the handler was
    // installed.
    auto routed = std::make_shared<std::vector<std::pair<InputOverlayKind, std::string>>>();
    h.run([&](Editor& s, Window&, EditorCx&) {
      // Replaces any handler set before; a log returned by an earlier call then stops growing.
      s.extras().menu_action_handler = std::make_shared<const MenuActionHandler>(
          [routed, takes](InputOverlayKind kind, const fendrel::Action& action, Window&, App&) {
            routed->emplace_back(kind, std::string(action.name()));
            // The answer decides who gets the key: true leaves it with the menu, false hands it
            // back to the editor.
            return takes;
          });
    });
    return routed;
  }

  // Declared before the source, so it is destroyed after it; the editor holds its own share of the
  // source in the meantime.
  InputViewHarness<EditorMode> h;
  std::shared_ptr<LctCompletion> source = std::make_shared<LctCompletion>();
};

// ---------------------------------------------------------------------------
// Completion

TEST(LspCompletion, ATriggerAsksForTheWordSoFarAndOpensTheMenuWithTheAnswer) {
  LctEditor e;
  // Four bytes, so the word begins at offset 4. Setting the text asks for nothing: the two
  // requests counted below come from the two keys.
  e.h.set_text("let ");
  e.h.keys("a l");
  ASSERT_EQ(e.source->asked.size(), 2u);
  EXPECT_EQ(e.source->asked[1].text, "let al");
  EXPECT_EQ(e.source->asked[1].offset, 6u);
  EXPECT_EQ(e.source->asked[1].trigger, "al") << "the trigger text is the whole query";
  EXPECT_EQ(e.menu().trigger_offset, 4u) << "the word's start stays fixed while it grows";
  EXPECT_EQ(e.menu().query, "al");
  // The word's start and query are kept as soon as the key is typed, while the menu itself waits
  // for the answer.
  EXPECT_FALSE(e.menu().completion_open);
  const std::uint64_t before = e.menu().revision;
  e.wait(50ms);
  EXPECT_TRUE(e.menu().completion_open);
  EXPECT_EQ(e.labels(), (std::vector<std::string>{"alpha", "alphabet"}));
  EXPECT_GT(e.menu().revision, before);
  EXPECT_EQ(*e.source->delivered, 1) << "two quick triggers: the first request was cancelled";

  // The list form gives its items the same way.
  e.source->as_list = true;
  // Set before the key, since the source builds its reply when it is asked.
  e.source->items = {LctCompletion::lct_item("alps")};
  e.h.keys("p");
  e.wait(50ms);
  EXPECT_EQ(e.labels(), (std::vector<std::string>{"alps"}));
  EXPECT_EQ(e.menu().query, "alp");
}

// Typing at two cursors asks as typing at one does, for the primary
// cursor's word, and the answer opens the menu.
TEST(LspCompletion, TypingAtSeveralCursorsAsksForCompletions) {
  LctEditor e;
  e.h.set_text("x\ny");
  // Two carets, after x at 1 and after y at 3. The second is given an id of its own. Typing "a" at
  // both gives "xa\nya", which moves the primary caret to 2, and the single request reports that
  // offset and the text with both copies in it.
  e.h.run([&](Editor& s, Window&, EditorCx&) {
    CursorSelection first;
    first.start = first.end = 1;
    CursorSelection second;
    second.id = 1;
    second.start = second.end = 3;
    s.set_selections(Selections({first, second}));
  });
  e.h.keys("a");
  EXPECT_EQ(e.h.text(), "xa\nya");
  ASSERT_EQ(e.source->asked.size(), 1u);
  EXPECT_EQ(e.source->asked[0].text, "xa\nya");
  EXPECT_EQ(e.source->asked[0].offset, 2u) << "at the primary cursor, after its copy";
  e.wait(50ms);
  EXPECT_TRUE(e.menu().completion_open);
  EXPECT_EQ(e.labels(), (std::vector<std::string>{"alpha", "alphabet"}));
}

TEST(LspCompletion, ANonTriggerKeyClosesTheMenuAndEndsTheWord) {
  LctEditor e;
  e.h.keys("f o");
  e.wait(50ms);
  ASSERT_TRUE(e.menu().completion_open);
  const std::uint64_t before = e.menu().revision;
  // The dot is not a word character. The text is now "fo.", three bytes long, so the next word can
  // start at 3 at the earliest.
  e.h.keys(".");
  EXPECT_FALSE(e.menu().completion_open);
  EXPECT_GT(e.menu().revision, before) << "closing counts as a change";
  EXPECT_EQ(e.source->asked.size(), 2u) << "no request for a key that is no trigger";
  EXPECT_FALSE(e.menu().trigger_offset.has_value());
  e.h.keys("b");
  ASSERT_EQ(e.source->asked.size(), 3u);
  EXPECT_EQ(e.menu().trigger_offset, 3u) << "the next word starts after the dot, not at the old word";
  EXPECT_EQ(e.source->asked[2].trigger, "b");
}

TEST(LspCompletion, FailedEmptyAndUnfocusedAnswersLeaveTheMenuClosed) {
  struct Case {
    const char* name;
    // Runs between the request and its answer, which is due 50ms after the key.
    std::function<void(LctEditor&)> before_answer;
    bool fail = false;
    bool empty = false;
  };
  const std::vector<Case> cases = {
      {"an error counts as no items", [](LctEditor&) {}, true, false},
      {"no items", [](LctEditor&) {}, false, true},
      {"the editor lost focus meanwhile", [](LctEditor& e) { e.blur(); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows use the inactive window. For the last row this matters: the request may live on
    // after the blur, and the answer has to find out for itself that the focus is gone.
    LctEditor e(false);
    // Must be set before the key is typed, because the source picks its reply at the request.
    e.source->fail = c.fail;
    if (c.empty)
      e.source->items.clear();
    e.h.keys("x");
    c.before_answer(e);
    e.wait(50ms);
    EXPECT_FALSE(e.menu().completion_open);
    EXPECT_TRUE(e.menu().items.empty());
  }
}

TEST(LspCompletion, ChosenItemsWriteWhatTheirEditSaysAndNeverTriggerAgain) {
  struct Case {
    const char* name;
    CompletionItem item;
    std::string after;
  };
  CompletionItem replace_edit = LctCompletion::lct_item("ignored");
  // The word "cousin" covers columns 4 to 10 and the caret stands at 6. The first range stops at
  // the caret and the second covers the whole word. Using the first would leave "let counterusin =
  // 1", so the expected text shows that the second is used.
  replace_edit.text_edit = InsertReplaceEdit{"counter", {{0, 4}, {0, 6}}, {{0, 4}, {0, 10}}};
  CompletionItem plain_edit = LctCompletion::lct_item("ignored");
  // Lies wholly outside the menu's range, so the result shows that an item's own edit outranks the
  // offsets handed to insert_completion().
  plain_edit.text_edit = TextEdit{{{0, 0}, {0, 3}}, "const"};
  CompletionItem insert_text = LctCompletion::lct_item("ignored");
  // The snippet mark is there to show that it is written out as plain characters.
  insert_text.insert_text = "count_$1";
  const std::vector<Case> cases = {
      {"an insert-or-replace edit takes its replace range", replace_edit, "let counter = 1"},
      {"a plain edit takes its range", plain_edit, "const cousin = 1"},
      {"insert text over the menu's range, snippets literally", insert_text, "let count_$1 = 1"},
      {"the label when nothing else", LctCompletion::lct_item("coat"), "let coat = 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LctEditor e;
    e.h.set_text("let cousin = 1");
    e.caret_at(6);
    // Taken after the set-up, so that only requests caused by the insertion would change it.
    const std::size_t asked = e.source->asked.size();
    // 4 and 10 are the menu's fallback range, used by the last two rows, whose items carry no
    // edit.
    e.h.run([&](Editor& s, Window& w, EditorCx& cx) { s.insert_completion(c.item, 4, 10, w, cx); });
    EXPECT_EQ(e.h.text(), c.after);
    // Longer than the ghost-text pause of 300ms and the answer's 50ms together, so a late request
    // would show.
    e.wait(1s);
    EXPECT_EQ(e.source->asked.size(), asked) << "inserting asks for nothing, though it ends in word characters";
    EXPECT_TRUE(e.source->inline_asked.empty());
    EXPECT_FALSE(e.menu().trigger_offset.has_value()) << "a confirmed word is done with";
  }
}

TEST(LspCompletion, TheStartOfTheWordNeverReachesAcrossLinesOrPastTheCaret) {
  // Backspacing over the word's start: the caret is before it, so nothing
  // is asked and the start goes.
  {
    LctEditor e;
    // Two bytes, so the word starts at 2 and "ab" takes the caret to 4.
    e.h.set_text("x ");
    e.h.keys("a b");
    ASSERT_EQ(e.menu().trigger_offset, 2u);
    const std::size_t asked = e.source->asked.size();
    // From 4 to 3 to 2: the caret now stands on the word's start. Both deletions ask, the second
    // with an empty query.
    e.h.keys("backspace backspace");
    EXPECT_EQ(e.source->asked.size(), asked + 2) << "backspacing to the start still continues the word";
    EXPECT_EQ(e.source->asked.back().trigger, "");
    // Removes the space and puts the caret at 1, before the start at 2.
    e.h.keys("backspace");
    EXPECT_EQ(e.source->asked.size(), asked + 2) << "a caret before the start sends nothing";
    EXPECT_FALSE(e.menu().trigger_offset.has_value());
  }
  // A start left on an earlier line (the caret got there without a move
  // that ends the word) is not used: the new word starts at the caret, and
  // confirming it keeps the line above.
  {
    LctEditor e;
    // Eleven bytes with the line feed, so offset 11 is the start of the second line. The planted
    // start of 2 lies inside the first line; trusting it would make the query reach across the
    // line break.
    e.h.set_text("first line\n");
    e.h.run([](Editor& s, Window&, EditorCx&) { s.extras().context_menu.trigger_offset = 2; });
    e.h.keys("s e");
    EXPECT_EQ(e.menu().trigger_offset, 11u);
    EXPECT_EQ(e.source->asked.back().trigger, "se");
    e.wait(50ms);
    const std::size_t start = e.menu().trigger_offset.value_or(0);
    // Replaces bytes 11 to 13, the typed "se".
    e.h.run([&](Editor& s, Window& w, EditorCx& cx) {
      s.insert_completion(LctCompletion::lct_item("second"), start, s.text().len(), w, cx);
    });
    EXPECT_EQ(e.h.text(), "first line\nsecond");
  }
  // The menu's own fallback range, however stale, stops at the caret's line.
  {
    LctEditor e;
    e.h.set_text("first line\nse");
    e.h.run([&](Editor& s, Window& w, EditorCx& cx) {
      // Here the range is passed in directly, from 2 to 13. Only the part on the caret's line,
      // from 11 on, is replaced.
      s.insert_completion(LctCompletion::lct_item("second"), 2, s.text().len(), w, cx);
    });
    EXPECT_EQ(e.h.text(), "first line\nsecond");
  }
}

TEST(LspCompletion, TheWordEndsWhenTheMenuIsConfirmedOrCancelledTheCaretMovesOrFocusGoes) {
  struct Case {
    const char* name;
    std::function<void(LctEditor&)> act;
  };
  const std::vector<Case> cases = {
      {"Escape that the menu takes", [](LctEditor& e) { e.h.keys("escape"); }},
      {"Enter that the menu takes", [](LctEditor& e) { e.h.keys("enter"); }},
      {"a caret move", [](LctEditor& e) { e.h.keys("left"); }},
      {"blur once the menu is closed", [](LctEditor& e) {
         // Closing the menus this way leaves the word's start in place, so that the blur alone has
         // to clear it.
         e.h.run([](Editor& s, Window&, EditorCx&) { s.extras().hide_menus(); });
         e.blur();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LctEditor e;
    // The host takes the keys, which is needed for the last check below: Enter must not reach the
    // text as a line break.
    const auto routed = e.install_menu_host();
    e.h.keys("a b");
    e.wait(50ms);
    ASSERT_TRUE(e.menu().completion_open);
    c.act(e);
    EXPECT_FALSE(e.menu().trigger_offset.has_value());
    // Holds for the caret move as well, which both closes the menu and ends the word.
    EXPECT_FALSE(e.menu().completion_open);
    EXPECT_EQ(e.h.text(), "ab") << "the menu took the key; the text is as typed";
  }
}

TEST(LspCompletion, NavigationKeysGoToTheOpenMenu) {
  LctEditor e;
  const auto routed = e.install_menu_host();
  e.h.set_text("ab\ncd");
  e.h.keys("down");
  EXPECT_TRUE(routed->empty()) << "no menu open, nothing routed";
  e.h.keys("x");
  e.wait(50ms);
  ASSERT_TRUE(e.menu().completion_open);
  // Taken with the menu open, after "x" has been typed on the second line.
  const std::size_t caret = e.caret();
  e.h.keys("up down");
  ASSERT_EQ(routed->size(), 2u);
  // The kind tells the host which of the two menus the key is for.
  EXPECT_EQ((*routed)[0], std::make_pair(InputOverlayKind::Completion, std::string("input::MoveUp")));
  EXPECT_EQ(e.caret(), caret) << "the menu took the keys, the caret stays";
  EXPECT_TRUE(e.menu().completion_open) << "moving in the menu keeps it open";
  EXPECT_TRUE(e.menu().trigger_offset.has_value());

  // The code-action menu gets them when it alone is open; a host that
  // declines leaves the key to the editor.
  e.h.run([](Editor& s, Window&, EditorCx&) {
    // The flags are set by hand, so this part needs neither a source nor an answer.
    s.extras().context_menu.completion_open = false;
    s.extras().context_menu.code_actions_open = true;
  });
  bool taken = true;
  e.h.run([&](Editor& s, Window& w, EditorCx& cx) {
    // Called directly and not through a key, so that the returned value, whether the menu took the
    // action, can be checked.
    taken = s.handle_action_for_context_menu(std::make_unique<Escape>(), w, cx);
  });
  EXPECT_TRUE(taken);
  EXPECT_EQ(routed->back().first, InputOverlayKind::CodeActions);
  // An Escape that was taken also closes the code-action menu.
  EXPECT_FALSE(e.menu().is_open());
  // From here on the host declines, and keys go to a new log that this test does not read.
  e.install_menu_host(false);
  e.h.run([](Editor& s, Window&, EditorCx&) { s.extras().context_menu.code_actions_open = true; });
  e.h.run([&](Editor& s, Window& w, EditorCx& cx) {
    taken = s.handle_action_for_context_menu(std::make_unique<Enter>(), w, cx);
  });
  EXPECT_FALSE(taken);
  EXPECT_TRUE(e.menu().code_actions_open) << "a key the menu declined closes nothing";
}

// A read-only or disabled editor asks for no completion; the code-action
// request, which only lists what the sources offer, starts all the same.
TEST(LspCompletion, AReadOnlyOrDisabledEditorAsksForNoCompletionButForCodeActions) {
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "disabled" : "read-only");
    LctEditor e;
    e.h.set_text("ab");
    const auto actions = std::make_shared<LctActions>("fix", std::vector<std::string>{"Fix"});
    e.h.run([&](Editor& s, Window& w, EditorCx& cx) {
      if (disabled)
        s.set_disabled(true, cx);
      else
        s.set_readonly(true, cx);
      // Called directly as well as through the key below: a blocked key would give no request by
      // itself, so only this call shows that the entry point refuses.
      s.handle_completion_trigger({2, 2}, "c", w, cx);
      s.extras().lsp.code_action_providers.push_back(actions);
      s.handle_code_action_trigger(w, cx);
    });
    // Typing has to leave the text alone too, as the last check confirms.
    e.h.keys("c");
    // Long enough for the completion's answer, the ghost-text pause and its answer.
    e.wait(1s);
    EXPECT_TRUE(e.source->asked.empty());
    EXPECT_TRUE(e.source->inline_asked.empty());
    EXPECT_FALSE(e.menu().completion_open);
    EXPECT_EQ(actions->ranges.size(), 1u) << "the sources were asked";
    EXPECT_EQ(e.h.text(), "ab");
  }
}

// ---------------------------------------------------------------------------
// Inline completion

TEST(LspInlineCompletion, APauseAfterTypingShowsTheFirstSuggestionAndTabTakesItIn) {
  LctEditor e;
  // Without this the word characters would open the completion menu, and an open menu keeps ghost
  // text away.
  e.source->items.clear();
  // Only the text of each suggestion matters here; the other fields stay empty.
  e.source->ghost = {{"ch();\nnext", {}, {}, {}, {}}, {"other", {}, {}, {}, {}}, {"third", {}, {}, {}, {}}};
  e.h.set_text("fn ");
  e.h.keys("m a t");
  // Each key starts the pause anew, so the 300ms count from the "t". One millisecond is kept back
  // to check the edge from both sides.
  e.wait(299ms);
  EXPECT_TRUE(e.source->inline_asked.empty()) << "still inside the pause";
  e.wait(1ms);
  ASSERT_EQ(e.source->inline_asked.size(), 1u) << "three quick keys make one request";
  EXPECT_EQ(e.source->inline_asked[0].text, "fn mat");
  EXPECT_EQ(e.source->inline_asked[0].offset, 6u);
  e.wait(50ms);
  EXPECT_EQ(e.ghost(), "ch();\nnext") << "only the first suggestion";

  e.h.keys("tab");
  EXPECT_EQ(e.h.text(), "fn match();\nnext") << "taken in whole, line feed and all, with no indent";
  // The caret goes to the end of what was inserted, on the new line.
  EXPECT_EQ(e.caret(), e.h.text().size());
  EXPECT_FALSE(e.ghost().has_value());
  // Covers the pause and the answer; the inserted text ends in word characters, so it would have
  // asked had it counted as typing.
  e.wait(1s);
  EXPECT_EQ(e.source->inline_asked.size(), 1u) << "accepting asks for nothing new";
  e.h.keys("x");
  e.wait(300ms);
  EXPECT_EQ(e.source->inline_asked.size(), 2u) << "the next typed key does";

  // The request made for "x" is still on its way here. Clearing ends it, so that Tab below meets
  // no suggestion.
  e.h.run([](Editor& s, Window&, EditorCx& cx) { s.clear_inline_completion(cx); });
  e.h.set_text("a");
  e.h.keys("tab");
  EXPECT_EQ(e.h.text(), "a  ") << "Tab without a suggestion indents";
}

TEST(LspInlineCompletion, AMoveEscapeClickOrOpenMenuDuringThePauseAsksNothing) {
  struct Case {
    // Runs 100ms into the pause, before the source has been asked.
    const char* name;
    std::function<void(LctEditor&)> act;
  };
  const std::vector<Case> cases = {
      {"a caret move", [](LctEditor& e) { e.h.keys("left"); }},
      {"Escape", [](LctEditor& e) { e.h.keys("escape"); }},
      {"the clearing that a click does", [](LctEditor& e) {
         e.h.run([](Editor& s, Window&, EditorCx& cx) { s.clear_inline_completion(cx); });
       }},
      {"an open menu", [](LctEditor& e) {
         e.h.run([](Editor& s, Window&, EditorCx&) { s.extras().context_menu.code_actions_open = true; });
       }},
      {"focus lost", [](LctEditor& e) { e.blur(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LctEditor e;
    e.source->ghost = {{"ghost", {}, {}, {}, {}}};
    e.source->answer_after = 1000ms;
    e.h.set_text("ab");
    // A dot asks for no completion, so no menu opens and only the ghost-text pause is running.
    e.h.keys(".");
    e.wait(100ms);
    c.act(e);
    // Well past what is left of the pause plus the 1000ms answer, so a request that was merely
    // late would be seen.
    e.wait(5s);
    EXPECT_TRUE(e.source->inline_asked.empty());
    EXPECT_FALSE(e.ghost().has_value());
  }
}

TEST(LspInlineCompletion, AnswersThatNoLongerFitShowNothing) {
  struct Case {
    const char* name;
    std::function<void(LctEditor&)> while_asked;
    bool fail = false;
    bool empty = false;
  };
  const std::vector<Case> cases = {
      {"the caret moved", [](LctEditor& e) { e.caret_at(0); }},
      {"a menu opened", [](LctEditor& e) {
         e.h.run([](Editor& s, Window&, EditorCx&) { s.extras().context_menu.completion_open = true; });
       }},
      {"an error", [](LctEditor&) {}, true},
      {"no items", [](LctEditor&) {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LctEditor e;
    e.source->fail = c.fail;
    // The "no items" row keeps the list empty and so gets a successful answer that holds nothing.
    if (!c.empty)
      e.source->ghost = {{"ghost", {}, {}, {}, {}}};
    e.h.set_text("ab");
    e.h.keys(".");
    // Ends exactly with the pause: the source has been asked and its answer is 50ms away, which is
    // the gap that `while_asked` runs in.
    e.wait(300ms);
    ASSERT_EQ(e.source->inline_asked.size(), 1u);
    c.while_asked(e);
    e.wait(50ms);
    EXPECT_FALSE(e.ghost().has_value());
    EXPECT_EQ(e.h.text(), "ab.");
  }
}

TEST(LspInlineCompletion, TypingWithTheCompletionMenuOpenNeverShowsGhostText) {
  LctEditor e;
  e.source->ghost = {{"ghost", {}, {}, {}, {}}};
  e.h.keys("a");
  e.wait(50ms);
  ASSERT_TRUE(e.menu().completion_open);
  // Typed at 50ms, which starts the pause again. Its menu answer comes at 100ms and the pause ends
  // at 350ms, by which time the menu is open.
  e.h.keys("b");
  e.wait(50ms);  // the menu answer comes back first and opens the menu again
  ASSERT_TRUE(e.menu().completion_open);
  e.wait(1s);
  // The source is not even asked, so the check of the menu comes before the request and not only
  // when an answer arrives.
  EXPECT_EQ(e.source->inline_asked.size(), 0u) << "the pause ended with the menu open";
  EXPECT_FALSE(e.ghost().has_value());
}

TEST(LspInlineCompletion, BlurDropsTheSuggestionForGood) {
  LctEditor e;
  e.source->ghost = {{"ghost", {}, {}, {}, {}}};
  e.h.keys(".");
  // The 300ms pause and the 50ms answer together.
  e.wait(350ms);
  ASSERT_EQ(e.ghost(), "ghost");
  e.blur();
  EXPECT_FALSE(e.ghost().has_value());
  e.refocus();
  e.wait(1s);
  EXPECT_FALSE(e.ghost().has_value()) << "focus coming back brings nothing back";
}

// ---------------------------------------------------------------------------
// Code actions

struct LctActionsEditor : LctEditor {
  // The base part is built before `first` and `second` exist, so the action sources can only be
  // installed in this body.
  explicit LctActionsEditor(bool active = true) : LctEditor(active) {
    h.set_text("let value = 1;");
    h.run([&](Editor& s, Window&, EditorCx&) {
      CursorSelection selection;
      // Bytes 4 to 9 are the word "value", the range that the sources are expected to be asked
      // about.
      selection.start = 4;
      selection.end = 9;
      s.set_selections(Selections({selection}));
      s.extras().lsp.code_action_providers = {first, second};
    });
  }
  // Pairs each title with the id of its source, in the order of the menu's items.
  std::vector<std::pair<std::string, std::string>> shown() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const CodeActionItem& item : menu().code_actions.items)
      out.emplace_back(std::string(item.provider_id.view()), item.action.title);
    return out;
  }

  std::shared_ptr<LctActions> first = std::make_shared<LctActions>("first", std::vector<std::string>{"Inline", "Rename"});
  std::shared_ptr<LctActions> second = std::make_shared<LctActions>("second", std::vector<std::string>{"Extract"});
};

TEST(LspCodeActions, CtrlDotListsEverySourcesActionsInOrderForTheFirstSelection) {
  LctActionsEditor e;
  e.h.keys("ctrl-.");
  // Both sources are asked at once, before the clock moves; neither waits for the other's answer.
  EXPECT_EQ(e.first->ranges, (std::vector<ByteRange>{{4, 9}}));
  EXPECT_EQ(e.second->ranges, (std::vector<ByteRange>{{4, 9}}));
  e.wait(50ms);
  EXPECT_TRUE(e.menu().code_actions_open);
  using Shown = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(e.shown(), (Shown{{"first", "Inline"}, {"first", "Rename"}, {"second", "Extract"}}));

  // Twice quickly: the first request goes, one list shows, the menu stays.
  e.h.keys("ctrl-.");
  e.wait(10ms);
  e.h.keys("ctrl-.");
  e.wait(50ms);
  EXPECT_EQ(*e.first->delivered, 2) << "of three requests, the middle one was cancelled";
  EXPECT_EQ(e.shown().size(), 3u);
  EXPECT_TRUE(e.menu().code_actions_open);

  // A failing first source drops its own actions only.
  e.first->fail = true;
  e.h.keys("ctrl-.");
  e.wait(50ms);
  EXPECT_EQ(e.shown(), (Shown{{"second", "Extract"}}));
  // All failing close the menu.
  e.second->fail = true;
  // Copied before the step, since the menu has to report its closing as a change as well.
  const std::uint64_t before = e.menu().code_actions.revision;
  e.h.keys("ctrl-.");
  e.wait(50ms);
  EXPECT_FALSE(e.menu().code_actions_open);
  EXPECT_TRUE(e.shown().empty());
  EXPECT_GT(e.menu().code_actions.revision, before);
}

TEST(LspCodeActions, AnAnswerAfterBlurIsDroppedAndDroppingTheEditorCancelsEveryRequest) {
  {
    // In the inactive window the request can outlive the blur, so this tests the focus check made
    // when the answer arrives.
    LctActionsEditor e(false);
    e.h.keys("ctrl-.");
    e.blur();
    e.wait(50ms);
    EXPECT_FALSE(e.menu().code_actions_open);
    EXPECT_TRUE(e.shown().empty());
  }
  {
    LctActionsEditor e;
    e.source->ghost = {{"ghost", {}, {}, {}, {}}};
    // Keeps the completion menu shut, which would otherwise stop the ghost-text request.
    e.source->items.clear();
    e.h.keys("ctrl-.");
    // Replaces the selected word and asks for completions. That request takes the slot shared by
    // the menus from the code-action request before its 50ms are over, which is why `first` has
    // delivered nothing by the end.
    e.h.keys("x");
    // Brings the ghost-text request to its start, with its answer still 50ms away.
    e.wait(300ms);
    ASSERT_EQ(e.source->inline_asked.size(), 1u);
    EXPECT_GT(e.source->pending.use_count(), 1) << "the ghost-text request is on its way";
    // Now a ghost-text request and a code-action request run side by side: they are held in
    // different places, and dropping the editor has to end both.
    e.h.keys("ctrl-.");
    EXPECT_GT(e.first->pending.use_count(), 1);
    e.h.release_input();
    // The frame and the queued work let the release take effect before the counts are read.
    e.h.frame();
    e.h.cx.run_until_parked();
    // The one use left is the source's own.
    EXPECT_EQ(e.source->pending.use_count(), 1) << "every request went with the editor";
    EXPECT_EQ(e.first->pending.use_count(), 1);
    EXPECT_EQ(e.second->pending.use_count(), 1);
    // Past all the timers, to show that no answer turns up later.
    e.h.cx.advance_clock(5s);
    e.h.cx.run_until_parked();
    EXPECT_EQ(*e.first->delivered, 0);
  }
}

TEST(LspCodeActions, AChosenActionGoesWholeToTheSourceOfItsId) {
  LctActionsEditor e;
  CodeActionItem item;
  item.action.title = "Extract";
  item.action.kind = "refactor.extract";
  // The command's arguments and the data below are arbitrary values; they are there to show that
  // the action reaches its source unchanged, with no field lost.
  item.action.command = Command{"Extract", "extract", base::json::Value::array({1, "two"})};
  item.action.data = base::json::Value::object({{"token", 7}});
  item.provider_id = fendrel::SharedString("second");
  // The item is handed over directly, without an open menu. The source is found by `provider_id`
  // and not by the title.
  e.h.run([&](Editor& s, Window& w, EditorCx& cx) { s.perform_code_action(item, w, cx); });
  e.wait(1s);
  ASSERT_EQ(e.second->performed.size(), 1u);
  EXPECT_EQ(e.second->performed[0], item.action);
  // The editor asks for the change to go into the history.
  EXPECT_EQ(e.second->pushed, (std::vector<bool>{true}));
  EXPECT_TRUE(e.first->performed.empty());

  // The same item under an id that no source has. The sum stays at the one call made before.
  item.provider_id = fendrel::SharedString("gone");
  e.h.run([&](Editor& s, Window& w, EditorCx& cx) { s.perform_code_action(item, w, cx); });
  EXPECT_EQ(e.first->performed.size() + e.second->performed.size(), 1u) << "an unknown id reaches nobody";
}

// Ctrl-. asks even when no code-action source is installed: the answer of
// nobody closes the code-action menu, and the request takes the menus' one
// slot from a completion request still on its way.
TEST(LspCodeActions, CtrlDotWithoutSourcesClosesTheMenuAndCancelsAPendingCompletion) {
  LctEditor e;
  // Starts a completion request whose answer is due in 50ms.
  e.h.keys("a");
  ASSERT_EQ(e.source->asked.size(), 1u);
  EXPECT_GT(e.source->pending.use_count(), 1) << "the completion request is on its way";
  const std::uint64_t before = e.menu().code_actions.revision;
  e.h.keys("ctrl-.");
  // The clock is not moved: with nobody to wait for, the code-action request finishes at once.
  e.h.cx.run_until_parked();
  EXPECT_EQ(e.source->pending.use_count(), 1) << "the code-action request took its slot";
  // Exactly one more, so the empty answer changes the menu a single time.
  EXPECT_EQ(e.menu().code_actions.revision, before + 1) << "no items: the menu is closed, which counts";
  EXPECT_FALSE(e.menu().code_actions_open);
  EXPECT_TRUE(e.menu().code_actions.items.empty());
  // Past the 50ms at which the completion would have answered.
  e.wait(100ms);
  EXPECT_EQ(*e.source->delivered, 0);
  EXPECT_FALSE(e.menu().completion_open) << "the cancelled completion never answers";
}

// ---------------------------------------------------------------------------
// Without sources

// Code actions are the exception: ctrl-. asks whoever is installed, nobody
// included (above).
TEST(LspWithoutSources, EveryEntryPointReturnsAtOnceAndSpawnsNothing) {
  // The bare harness, without the completion source that LctEditor would install.
  InputViewHarness<EditorMode> h;
  h.set_text("let a");
  // These start at the opposite of what is expected, so the test also fails if the block below
  // does not run.
  std::size_t spawned = 1;
  bool accepted = true;
  bool definition = true;
  bool actions = true;
  h.run([&](Editor& s, Window& w, EditorCx& cx) {
    // Counted inside the block, right around the calls, so that work the harness itself starts is
    // left out.
    const std::size_t before = h.cx.dispatcher()->dispatch_count();
    // Offset 5 is the end of "let a", the place where a typed "a" would ask if there were a
    // source.
    s.handle_completion_trigger({5, 5}, "a", w, cx);
    s.schedule_inline_completion(w, cx);
    accepted = s.accept_inline_completion(w, cx);
    CodeActionItem item;
    item.provider_id = fendrel::SharedString("any");
    // No source has this id, nor is there any source at all, so the call must return without
    // starting a task.
    s.perform_code_action(item, w, cx);
    spawned = h.cx.dispatcher()->dispatch_count() - before;
    definition = s.can_go_to_definition();
    actions = s.can_show_code_actions();
  });
  EXPECT_EQ(spawned, 0u);
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(definition);
  EXPECT_FALSE(actions);
  // The same through the keys: two word characters that would trigger a request, then a Tab that
  // finds no suggestion to accept.
  h.keys("b c tab");
  EXPECT_FALSE(h.state().extras().menu_task.is_spawned());
  EXPECT_FALSE(h.state().extras().inline_completion.task.is_spawned());
  EXPECT_FALSE(h.state().extras().context_menu.is_open());
  // Without a source not even the start of the word is kept.
  EXPECT_FALSE(h.state().extras().context_menu.trigger_offset.has_value());
  EXPECT_EQ(h.text(), "let abc  ") << "Tab indents as ever";
}

}  // namespace
}  // namespace fendrel_base::input
