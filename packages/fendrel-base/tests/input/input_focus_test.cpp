// The input's focus and blur in all three modes, in a focused input view:
// the code editor that keeps everything while its menu is open and drops
// its hover, ghost text and request otherwise, the undo step that blur
// closes, the number clamp of single-line inputs with its change event
// before the blur, the caret that only keys of its own window hold solid,
// and the redraw on modifier changes. Then the plain data of context menus.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/element/element.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/native_menu.h"
#include "input_view_harness.h"

namespace fendrel_base::input {
namespace {

using fendrel::App;
using fendrel::Window;
using input_testing::InputViewHarness;
using Kind = InputEvent::Kind;

// Keeps only the kind of each recorded event, in order, so one vector comparison checks which
// events came, how many and in what order.
template <class M>
std::vector<Kind> foc_kinds(const InputViewHarness<M>& h) {
  std::vector<Kind> kinds;
  for (const InputEvent& event : h.events)
    kinds.push_back(event.kind);
  return kinds;
}

// The harness's window made active: only then does it report focus changes,
// so the input hears of the focus it was given and starts its caret. The
// events so far are dropped.
template <class M>
void foc_activate(InputViewHarness<M>& h) {
  // The clear has to come last. The focus event that activation causes is recorded only once the
  // frame is drawn and the pending work has run; cleared earlier, it would show up in the kinds a
  // test expects.
  fendrel::testing::test_window(h.cx, h.window()).simulate_active_status_change(true);
  h.frame();
  h.cx.run_until_parked();
  h.events.clear();
}

// Focus leaves the input for nothing in its window.
template <class M>
void foc_blur(InputViewHarness<M>& h) {
  // Unlike activation, this leaves the recorded events alone, so the blur event can be checked
  // after the call.
  fendrel::testing::in_window(h.cx, h.window(), [](Window& w, App&) { w.blur(); });
  h.frame();
  h.cx.run_until_parked();
}

// The input's own `focus`, as its owners call it.
template <class M>
void foc_focus(InputViewHarness<M>& h) {
  fendrel::testing::in_window(h.cx, h.window(), [&](Window& w, App& app) {
    // The call goes through an entity update because `focus` changes the input's state. It takes
    // the window and the outer app, so the update's own context goes unused.
    app.update_entity(*h.input, [&](InputBaseState<M>& s, fendrel::Context<InputBaseState<M>>&) { s.focus(w, app); });
  });
  h.frame();
  h.cx.run_until_parked();
}

// A copy of the blink cursor's state at one moment, which a test can hold against a later one. The
// tests read epoch 0 as a stopped caret and any other epoch as a running one. `paused` is the
// solid hold after a key, and `shows` also flips with each blink.
struct FocCaret {
  std::uint64_t epoch = 0;
  bool paused = false;
  bool shows = false;
};

// Reads the cursor anew on each call. A result kept in a variable goes stale as soon as the clock
// moves or a key arrives.
template <class M>
FocCaret foc_caret(InputViewHarness<M>& h) {
  const fendrel::Entity<BlinkCursor> blink = h.state().blink_cursor();
  return h.cx.with_app([&](App& app) {
    const BlinkCursor& cursor = app.read_entity(blink);
    return FocCaret{cursor.epoch(), cursor.paused(), cursor.shows_caret()};
  });
}

// Moves the test clock and then runs what has come due. Without the second step a timer could
// expire while the code waiting on it had not yet resumed.
template <class M>
void foc_wait(InputViewHarness<M>& h, fendrel::Duration d) {
  h.cx.advance_clock(d);
  h.cx.run_until_parked();
}

// A request that marks `done` one second after it starts, unless it is
// dropped (and so cancelled) first.
fendrel::Task<void> foc_request(fendrel::AsyncApp async, std::shared_ptr<bool> done) {
  // The flag is set only after the wait. Destroying the suspended coroutine skips the assignment,
  // which is how the tests tell a dropped request from a finished one. The shared pointer is a
  // by-value parameter, so the flag lives as long as the coroutine.
  co_await async.background_executor().timer(std::chrono::seconds(1));
  *done = true;
}

// Puts the request in the editor's own `menu_task` slot, so its life depends on what the editor
// does with that slot. The spawned lambda is no coroutine itself: it hands `done` by value to one,
// which therefore does not depend on the lambda's capture.
void foc_start_request(InputBaseState<EditorMode>& s, fendrel::Context<InputBaseState<EditorMode>>& cx,
                       const std::shared_ptr<bool>& done) {
  s.extras().menu_task = cx.spawn([done](fendrel::WeakEntity<InputBaseState<EditorMode>>, fendrel::AsyncApp& async) {
    return foc_request(async, done);
  });
}

// ---------------------------------------------------------------------------
// The code editor

TEST(InputFocus, ACodeEditorWithItsMenuOpenKeepsBlinkingAndItsRequest) {
  // Each menu flag is set alone, so either one must be enough to hold off the blur handling.
  for (const bool completion : {true, false}) {
    SCOPED_TRACE(completion ? "completion menu" : "code-action menu");
    InputViewHarness<EditorMode> h;
    foc_activate(h);
    h.set_text("let x");
    auto done = std::make_shared<bool>(false);
    h.run([&](InputBaseState<EditorMode>& s, Window&, auto& cx) {
      if (completion)
        s.extras().context_menu.completion_open = true;
      else
        s.extras().context_menu.code_actions_open = true;
      // Ghost text and a running request are the two things an ordinary blur would drop, so both
      // must be there for their survival to mean anything.
      s.extras().inline_completion.text = "ghost";
      foc_start_request(s, cx, done);
    });
    // Drops whatever the set-up told, so that the emptiness checked next speaks of the blur alone.
    h.events.clear();

    foc_blur(h);
    EXPECT_TRUE(h.events.empty()) << "no blur is told";
    // The epoch is checked and not `shows`, because a running caret is also hidden during half of
    // its blink cycle.
    EXPECT_NE(foc_caret(h).epoch, 0u) << "the caret keeps blinking";
    EXPECT_TRUE(h.state().extras().inline_completion.is_shown());
    // Exactly the request's own length: it was started with no clock movement since, so one second
    // brings its timer due.
    foc_wait(h, std::chrono::seconds(1));
    EXPECT_TRUE(*done) << "the request ran to its end";

    // With the menu closed the next blur is a blur.
    h.run([](InputBaseState<EditorMode>& s, Window&, auto&) { s.extras().context_menu = {}; });
    // The window's focus did leave the input above, even though the input told no blur. It must
    // hold the focus again before it can lose it a second time.
    foc_focus(h);
    // Only the kinds told by the second blur are compared below.
    h.events.clear();
    foc_blur(h);
    EXPECT_EQ(foc_kinds(h), std::vector<Kind>{Kind::Blurred});
    EXPECT_EQ(foc_caret(h).epoch, 0u);
    EXPECT_FALSE(foc_caret(h).shows);
  }
}

TEST(InputFocus, BlurringACodeEditorDropsItsHoverGhostTextAndRequestButKeepsTheText) {
  InputViewHarness<EditorMode> h;
  foc_activate(h);
  h.set_text("fn main");
  auto done = std::make_shared<bool>(false);
  h.run([&](InputBaseState<EditorMode>& s, Window&, auto& cx) {
    // Everything a blur should drop is put in place by hand, with no language server. The range 3
    // to 7 covers "main" in "fn main", and the link list holds one default link, so the definition
    // has something to show.
    s.extras().hover_popover = HoverPopoverState{};
    s.extras().hover_definition.range = {3, 7};
    s.extras().hover_definition.links = std::make_shared<const std::vector<LocationLink>>(1);
    // A selection that is not empty, here "fn", so that a blur collapsing it to a caret would be
    // noticed.
    s.set_selected_range({0, 2}, cx);
    s.extras().inline_completion.text = "()";
    foc_start_request(s, cx, done);
  });
  // A copy, since the comparison after the blur needs the value from before it.
  const Selections before = h.state().selections();
  h.events.clear();

  foc_blur(h);
  const EditorExtras& extras = h.state().extras();
  EXPECT_FALSE(extras.hover_popover.has_value());
  EXPECT_FALSE(extras.hover_definition.is_shown());
  EXPECT_FALSE(extras.inline_completion.is_shown());
  // An emptied slot reads as ready, but so would a finished task. The flag checked at the end,
  // after more than the request's length has passed, settles which of the two it was.
  EXPECT_TRUE(extras.menu_task.is_ready()) << "the request is dropped";
  EXPECT_TRUE(extras.lsp.hover_task.is_ready());
  EXPECT_EQ(h.text(), "fn main");
  EXPECT_EQ(h.state().selections(), before);
  EXPECT_EQ(foc_kinds(h), std::vector<Kind>{Kind::Blurred});
  // Twice the second the request needs, so it would have finished by now had it still been alive.
  foc_wait(h, std::chrono::seconds(2));
  EXPECT_FALSE(*done) << "a dropped request never finishes";
}

// ---------------------------------------------------------------------------
// Every mode

template <class M>
class InputFocusModes : public ::testing::Test {};
using FocModes = ::testing::Types<InputMode, TextareaMode, EditorMode>;
// Each typed test below runs once per mode, with `TypeParam` as the mode. Where the modes differ,
// the expectation is computed from that type.
TYPED_TEST_SUITE(InputFocusModes, FocModes);

// Types three letters with and without a blur after the second, then undoes once. Typed on, the
// one step holds all of "abc" and the undo leaves nothing; with the blur between, only "c" goes
// and "ab" stays.
TYPED_TEST(InputFocusModes, TypingAfterABlurIsAnUndoStepOfItsOwn) {
  // Unbroken typing is one step, so the blur between is what splits it.
  for (const bool blurred : {false, true}) {
    SCOPED_TRACE(blurred ? "blurred between" : "typed on");
    InputViewHarness<TypeParam> h;
    foc_activate(h);
    // The space separates two keystrokes and is not typed, so the text becomes "ab".
    h.keys("a b");
    if (blurred) {
      foc_blur(h);
      // The focus must come back, or the next key and the undo would not reach the input.
      foc_focus(h);
    }
    h.keys("c");
    ASSERT_EQ(h.text(), "abc");
    h.keys("ctrl-z");
    EXPECT_EQ(h.text(), blurred ? "ab" : "");
  }
}

// Follows one input through activation, blur, a stray key and a new focus. The activation is
// spelled out here instead of using `foc_activate`, because that helper would drop the very focus
// event to be checked.
TYPED_TEST(InputFocusModes, FocusStartsTheCaretAndBlurStopsItKeepingTheSelection) {
  InputViewHarness<TypeParam> h;
  EXPECT_FALSE(foc_caret(h).shows) << "an inactive window tells no focus";
  fendrel::testing::test_window(h.cx, h.window()).simulate_active_status_change(true);
  h.frame();
  h.cx.run_until_parked();
  EXPECT_EQ(foc_kinds(h), std::vector<Kind>{Kind::Focused}) << "the focus the harness gave";
  EXPECT_TRUE(foc_caret(h).shows);
  h.set_text("one two");
  // Selects "two", a range that is neither empty nor at the start, so a selection reset by the
  // blur or by the later focus would differ from it.
  h.run([](auto& s, Window&, auto& cx) { s.set_selected_range({4, 7}, cx); });
  const Selections before = h.state().selections();

  foc_blur(h);
  EXPECT_EQ(foc_kinds(h), std::vector<Kind>{Kind::Blurred});
  EXPECT_FALSE(foc_caret(h).shows);
  EXPECT_EQ(h.state().selections(), before);

  // A keystroke while blurred cannot wake a stopped caret.
  h.keys("f9");
  // Epoch 0 shows that no blinking was started at all, which a merely hidden caret would not
  // prove.
  EXPECT_EQ(foc_caret(h).epoch, 0u);
  EXPECT_FALSE(foc_caret(h).shows);

  h.events.clear();
  foc_focus(h);
  EXPECT_EQ(foc_kinds(h), std::vector<Kind>{Kind::Focused});
  EXPECT_TRUE(foc_caret(h).shows);
  EXPECT_EQ(h.state().selections(), before);
  // The focus and the focus event that follows it made one blink step: the
  // caret stays shown for a whole interval.
  foc_wait(h, std::chrono::milliseconds(499));
  // The blink interval is 500 ms, so at 499 the first flip is not yet due and one millisecond
  // later it is. Checking both sides catches a flip that comes too early as well as one that comes
  // late.
  EXPECT_TRUE(foc_caret(h).shows);
  foc_wait(h, std::chrono::milliseconds(1));
  EXPECT_FALSE(foc_caret(h).shows);
}

// Keys count for this input's caret only when they reach this input's window
// while it holds the focus there; every key counts, modifiers or not.
TYPED_TEST(InputFocusModes, OnlyKeysInItsOwnWindowHoldTheCaretSolid) {
  InputViewHarness<TypeParam> h;
  foc_activate(h);
  // A second window with a blank view gives the keys somewhere to go that has nothing to do with
  // the input.
  const fendrel::AnyWindowHandle other =
      fendrel::testing::open_view<fendrel::testing::Blank>(h.cx, [](auto&) { return fendrel::testing::Blank{}; });
  static_cast<void>(fendrel::testing::draw_frame(h.cx, other));
  // The caret must start unpaused, or a pause seen later could not be put down to a key.
  ASSERT_FALSE(foc_caret(h).paused);

  for (const char* keys : {"a", "f9", "ctrl-shift-x", "escape"}) {
    SCOPED_TRACE(keys);
    fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(h.cx, other), keys);
    h.cx.run_until_parked();
    EXPECT_FALSE(foc_caret(h).paused) << "a key in another window";
  }
  // Function keys insert no text, so the pause comes from the keystroke itself and not from an
  // edit.
  for (const char* keys : {"f9", "ctrl-shift-f9"}) {
    SCOPED_TRACE(keys);
    h.keys(keys);
    EXPECT_TRUE(foc_caret(h).paused) << "a key in the input's window";
    // Long enough for the pause to run out, which also lets the next key start from an unpaused
    // caret.
    foc_wait(h, std::chrono::milliseconds(300));
    EXPECT_FALSE(foc_caret(h).paused) << "blinking again after the pause";
  }
}

// An inactive window has no focus path, so leaving it blurs the input and
// coming back focuses it again: the caret stops and restarts with them.
TYPED_TEST(InputFocusModes, LeavingTheWindowBlursAndComingBackRestartsTheCaret) {
  InputViewHarness<TypeParam> h;
  foc_activate(h);
  // Only the window's active state changes here; no test code touches the focus. The input must
  // learn of the loss, and later of the return, from the window.
  fendrel::testing::test_window(h.cx, h.window()).simulate_active_status_change(false);
  h.frame();
  h.cx.run_until_parked();
  EXPECT_EQ(foc_kinds(h), std::vector<Kind>{Kind::Blurred});
  EXPECT_FALSE(foc_caret(h).shows);
  fendrel::testing::test_window(h.cx, h.window()).simulate_active_status_change(true);
  h.frame();
  h.cx.run_until_parked();
  // The events were not cleared in between, so this checks the order of the two as well. The extra
  // parentheses keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(foc_kinds(h), (std::vector<Kind>{Kind::Blurred, Kind::Focused}));
  EXPECT_TRUE(foc_caret(h).shows);
  EXPECT_NE(foc_caret(h).epoch, 0u);
  // Both activation and the focus event could start the caret. Were each to schedule its own flip,
  // the blinking would not keep to the single 500 ms interval checked here.
  foc_wait(h, std::chrono::milliseconds(499));
  EXPECT_TRUE(foc_caret(h).shows) << "one blink step for the activation and its focus";
  foc_wait(h, std::chrono::milliseconds(1));
  EXPECT_FALSE(foc_caret(h).shows);
}

// The restart on activation is for the input holding the focus: with focus
// elsewhere, the window coming back leaves its caret stopped.
TYPED_TEST(InputFocusModes, ActivatingTheWindowWhileAnotherElementHasFocusLeavesTheCaretAlone) {
  InputViewHarness<TypeParam> h;
  foc_activate(h);
  ASSERT_TRUE(foc_caret(h).shows);
  // A fresh handle is enough to take the focus away; no second input is needed.
  const fendrel::FocusHandle other = h.cx.update([](App& app) { return fendrel::FocusHandle(app.focus_handles()); });
  fendrel::testing::in_window(h.cx, h.window(), [&](Window& w, App&) { w.focus(other); });
  h.frame();
  h.cx.run_until_parked();
  // Taken after the focus has moved, so it records the stopped state that the window's round trip
  // must leave as it is.
  const FocCaret before = foc_caret(h);
  EXPECT_FALSE(before.shows) << "the input lost the focus";
  for (const bool active : {false, true}) {
    fendrel::testing::test_window(h.cx, h.window()).simulate_active_status_change(active);
    h.frame();
    h.cx.run_until_parked();
  }
  EXPECT_FALSE(foc_caret(h).shows);
  // The epoch is compared too, because a caret that had been restarted might just happen to be
  // hidden at this moment.
  EXPECT_EQ(foc_caret(h).epoch, before.epoch);
  // Four blink intervals, time enough for a scheduled flip to show itself.
  foc_wait(h, std::chrono::seconds(2));
  EXPECT_FALSE(foc_caret(h).shows) << "and no blink was scheduled";
}

// Alt changes the multi-line modes' cursor shape; control, which every
// shortcut holds, changes nothing drawn and redraws nothing.
TYPED_TEST(InputFocusModes, AnAltChangeRedrawsTheMultiLineModesOnly) {
  InputViewHarness<TypeParam> h;
  foc_activate(h);
  // Draws once more so that the view starts clean and a dirty mark can only come from the modifier
  // events below.
  h.frame();
  const fendrel::EntityId id = h.input->entity_id();
  // Sends one modifier change and asks at once whether the input's view is marked dirty. No frame
  // is requested in between, since drawing would clear the mark.
  auto dirty_after = [&](fendrel::Modifiers modifiers) {
    fendrel::testing::test_window(h.cx, h.window())
        .simulate_input(fendrel::PlatformInput(fendrel::ModifiersChangedEvent{modifiers, {}}));
    return fendrel::testing::in_window(
        h.cx, h.window(), [&](Window& window, App&) { return window.invalidator().is_view_dirty(id); });
  };
  // Control goes first and stays held in the second event, so the two differ by alt alone. As this
  // one leaves the view clean, the next result belongs to alt.
  EXPECT_FALSE(dirty_after(fendrel::Modifiers{.control = true})) << "control alone";
  // True for the two multi-line modes and false for `InputMode`. The parentheses protect the comma
  // in the template arguments from the macro.
  EXPECT_EQ(dirty_after(fendrel::Modifiers{.control = true, .alt = true}), (!std::is_same_v<TypeParam, InputMode>));
}

// ---------------------------------------------------------------------------
// The number clamp of single-line inputs

struct FocClampCase {
  const char* name;
  MaskPattern mask;
  // Without a value, this side has no limit.
  std::optional<double> minimum;
  std::optional<double> maximum;
  std::string text;
  std::string after;  // the same as `text` when nothing changes
};

// Runs each case in a fresh input: set the mask and bounds, set the text, blur, then compare text
// and events. A value already on its bound, such as "3" with a maximum of 3, must stay untouched
// and tell no change.
TEST(InputNumberClamp, BlurHoldsANumberToItsBoundsWithTheChangeBeforeTheBlur) {
  const MaskPattern number = MaskPattern::number(std::nullopt, std::nullopt);
  // With a separator, the grouping is ignored for the comparison and put back in the result:
  // "12,345" counts as 12345, exceeds 10000 and becomes "10,000".
  const MaskPattern grouped = MaskPattern::number(U',', std::nullopt);
  const std::optional<double> none;
  // With crossed bounds, minimum 5 and maximum 1, only one bound is applied, the minimum first: 0
  // is below 5 and becomes "5", which is not then lowered to 1, while 7 passes the minimum,
  // exceeds 1 and becomes "1". Text that is no number, such as "-", "nan" or nothing, stays as
  // typed. The 400 nines exceed the range of a double and must still count as above 100.
  const FocClampCase cases[] = {
      {"below the minimum", number, 0.0, none, "-5", "0"},
      {"above the maximum", number, 0.0, 10.0, "12.5", "10"},
      {"a fractional bound", number, none, 2.5, "7", "2.5"},
      {"on the upper bound", number, 0.0, 3.0, "3", "3"},
      {"on the lower bound", number, 0.0, 3.0, "0", "0"},
      {"within the bounds", number, 0.0, 3.0, "1.5", "1.5"},
      {"a lone sign", number, 0.0, 3.0, "-", "-"},
      {"empty", number, 1.0, 3.0, "", ""},
      {"not a number", number, 0.0, 3.0, "nan", "nan"},
      {"a minimum above the maximum", number, 5.0, 1.0, "0", "5"},
      {"above both when crossed", number, 5.0, 1.0, "7", "1"},
      {"a plus sign", number, 10.0, none, "+5", "10"},
      {"a large bound has no exponent", number, 1e21, none, "1", "1000000000000000000000"},
      {"a small bound has no exponent", number, -0.001, none, "-1", "-0.001"},
      {"shortest digits", number, 0.1, none, "0", "0.1"},
      {"grouped digits", grouped, none, 10000.0, "12,345", "10,000"},
      {"grouped within", grouped, none, 100000.0, "12,345", "12,345"},
      {"more digits than a double holds", number, none, 100.0, std::string(400, '9'), "100"},
      {"no bounds", number, none, none, "-5", "-5"},
      {"not a number input", MaskPattern::none(), 0.0, none, "-5", "-5"},
  };
  for (const FocClampCase& c : cases) {
    SCOPED_TRACE(c.name);
    InputViewHarness<InputMode> h;
    foc_activate(h);
    h.run([&](InputBaseState<InputMode>& s, Window&, auto&) {
      s.set_mask_pattern(c.mask);
      s.set_minimum(c.minimum);
      s.set_maximum(c.maximum);
    });
    // The text goes in outside its bounds and stays so until the blur, which is the point where
    // the clamp acts.
    h.set_text(c.text);
    foc_blur(h);
    EXPECT_EQ(h.text(), c.after);
    // A change is expected only where the text really differs, and then ahead of the blur, so a
    // listener to the blur already finds the final value.
    const std::vector<Kind> told =
        c.after != c.text ? std::vector<Kind>{Kind::Changed, Kind::Blurred} : std::vector<Kind>{Kind::Blurred};
    EXPECT_EQ(foc_kinds(h), told);
  }
}

TEST(InputNumberClamp, TheClampIsOneUndoStep) {
  InputViewHarness<InputMode> h;
  foc_activate(h);
  h.run([](InputBaseState<InputMode>& s, Window&, auto&) {
    s.set_mask_pattern(MaskPattern::number(std::nullopt, std::nullopt));
    s.set_minimum(0.0);
  });
  // Two keystrokes, a minus and a five, typed and not set so that they form an undo step.
  h.keys("- 5");
  ASSERT_EQ(h.text(), "-5");
  foc_blur(h);
  ASSERT_EQ(h.text(), "0");
  // Undo and redo are keystrokes, so they need the focus back first.
  foc_focus(h);
  // One undo takes back just the clamp, from "0" to "-5". The value may stand below its minimum
  // again while the input has the focus, and the redo returns to "0".
  h.keys("ctrl-z");
  EXPECT_EQ(h.text(), "-5") << "the typing is a step of its own";
  h.keys("ctrl-y");
  EXPECT_EQ(h.text(), "0");
}

TEST(InputNumberClamp, ARefusedValueOrALockedInputKeepsItsTextAndStillBlurs) {
  // The first two make the input refuse the clamped value "0", and the last two stop it from
  // changing at all. In each case the clamp must give way without swallowing the blur event.
  enum class Lock { Validation, Pattern, ReadOnly, Disabled };
  for (const Lock lock : {Lock::Validation, Lock::Pattern, Lock::ReadOnly, Lock::Disabled}) {
    SCOPED_TRACE(static_cast<int>(lock));
    InputViewHarness<InputMode> h;
    foc_activate(h);
    h.run([&](InputBaseState<InputMode>& s, Window&, auto&) {
      s.set_mask_pattern(MaskPattern::number(std::nullopt, std::nullopt));
      s.set_minimum(0.0);
    });
    // Set first: a locked input takes no text.
    h.set_text("-5");
    h.run([&](InputBaseState<InputMode>& s, Window&, auto& cx) {
      // The validator rejects just "0", the value the clamp would write. The pattern asks for a
      // leading minus, which "-5" has and "0" lacks. The assertion on the pattern leaves only this
      // lambda when it fails, not the whole test.
      switch (lock) {
        case Lock::Validation: s.set_validate([](std::string_view value, App&) { return value != "0"; }); break;
        case Lock::Pattern: ASSERT_TRUE(s.set_pattern("^-")); break;
        case Lock::ReadOnly: s.set_readonly(true, cx); break;
        case Lock::Disabled: s.set_disabled(true, cx); break;
      }
    });
    // Clears what the set-up may have told, so a change event below could only come from the
    // clamp.
    h.events.clear();
    foc_blur(h);
    EXPECT_EQ(h.text(), "-5");
    EXPECT_EQ(foc_kinds(h), std::vector<Kind>{Kind::Blurred});
  }
}

// The same mask, minimum and text that a single-line input turns into "0" on blur. Here the text
// stays and no change is told.
TEST(InputNumberClamp, MultiLineModesNeverClamp) {
  InputViewHarness<TextareaMode> h;
  foc_activate(h);
  h.run([](InputBaseState<TextareaMode>& s, Window&, auto&) {
    s.set_mask_pattern(MaskPattern::number(std::nullopt, std::nullopt));
    s.set_minimum(0.0);
  });
  h.set_text("-5");
  foc_blur(h);
  EXPECT_EQ(h.text(), "-5");
  EXPECT_EQ(foc_kinds(h), std::vector<Kind>{Kind::Blurred});
}

}  // namespace
}  // namespace fendrel_base::input

// ---------------------------------------------------------------------------
// The plain data of context menus

namespace fendrel_base::native_menu {
namespace {

// The least an icon can be. The tests compare icons by pointer, so what it builds plays no part in
// them.
class FocIcon final : public NativeMenuIcon {
 public:
  fendrel::AnyElement build_element() const override { return fendrel::into_any_element(fendrel::div()); }
};

TEST(NativeMenuData, ANewMenuIsEmptyAndEntriesKeepTheirOrderAndFlags) {
  EXPECT_TRUE(NativeMenu{}.items.empty());
  const auto icon = std::make_shared<const FocIcon>();
  // After the label come the disabled flag, the checked flag, the icon and the action. The icon
  // and the action may both be null.
  NativeMenu nested = NativeMenu{}.menu_with("Inner", false, false, nullptr, input::Undo().boxed_clone());
  NativeMenu menu = NativeMenu{}
                        .menu_with("Copy", false, true, icon, input::Copy().boxed_clone())
                        .menu_with("Paste", true, false, nullptr, nullptr);
  // The separator and the submenu are appended straight to `items`, behind the entries built with
  // `menu_with`; the position checks below rely on that order.
  menu.items.emplace_back(NativeMenuItem::Separator{});
  menu.items.emplace_back(NativeMenuItem::Submenu{fendrel::SharedString("More"), true, std::move(nested)});

  // Asserted and not just expected, since the lines below index up to the fourth entry.
  ASSERT_EQ(menu.items.size(), 4u);
  const NativeMenuItem::Item* copy = menu.items[0].as_item();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->label, fendrel::SharedString("Copy"));
  EXPECT_EQ(copy->icon, icon);
  ASSERT_NE(copy->action, nullptr);
  EXPECT_EQ(copy->action->name(), "input::Copy");
  EXPECT_FALSE(copy->disabled);
  EXPECT_TRUE(copy->checked);
  const NativeMenuItem::Item* paste = menu.items[1].as_item();
  ASSERT_NE(paste, nullptr);
  EXPECT_TRUE(paste->disabled);
  // An entry given no action keeps a null one, so code that runs an entry has to check for it.
  EXPECT_EQ(paste->action, nullptr);
  EXPECT_TRUE(menu.items[2].is_separator());
  const NativeMenuItem::Submenu* more = menu.items[3].as_submenu();
  ASSERT_NE(more, nullptr);
  EXPECT_TRUE(more->disabled);
  ASSERT_EQ(more->menu.items.size(), 1u);
  EXPECT_EQ(more->menu.items[0].as_item()->label, fendrel::SharedString("Inner"));
}

TEST(NativeMenuData, ACopyOwnsClonesOfTheActionsAndSharesTheIcons) {
  const auto icon = std::make_shared<const FocIcon>();
  // The first argument of `Enter` is its `secondary` field. It is true here so that a clone built
  // with default fields could be told apart below.
  NativeMenu inner = NativeMenu{}.menu_with("Enter", false, false, nullptr, input::Enter(true, false).boxed_clone());
  NativeMenu menu = NativeMenu{}.menu_with("Cut", false, false, icon, input::Cut().boxed_clone());
  menu.items.emplace_back(NativeMenuItem::Submenu{fendrel::SharedString("Lines"), false, std::move(inner)});

  NativeMenu copy = menu;
  // The menus are equal although their actions are separate objects, so equality looks at the
  // actions' contents and not at their addresses.
  EXPECT_EQ(copy, menu);
  EXPECT_NE(copy.items[0].as_item()->action.get(), menu.items[0].as_item()->action.get()) << "its own action";
  EXPECT_EQ(copy.items[0].as_item()->icon, icon) << "one icon for both";
  // Reaches into the submenu, because the cloning has to go all the way down and not stop at the
  // top entries.
  const fendrel::Action* nested_copy = copy.items[1].as_submenu()->menu.items[0].as_item()->action.get();
  EXPECT_NE(nested_copy, menu.items[1].as_submenu()->menu.items[0].as_item()->action.get());
  // The cast gives a null pointer for an action of another type, hence the assertion before the
  // field is read.
  const auto* enter = fendrel::action_cast<input::Enter>(*nested_copy);
  ASSERT_NE(enter, nullptr);
  EXPECT_TRUE(enter->secondary) << "the clone keeps the action's fields";

  // The copy changes alone, and unequal fields make unequal menus.
  std::get<NativeMenuItem::Item>(copy.items[0].value).action = input::Copy().boxed_clone();
  // Replacing the copy's action must make the two differ while the source still holds its "Cut".
  EXPECT_NE(copy, menu);
  EXPECT_EQ(menu.items[0].as_item()->action->name(), "input::Cut");
  NativeMenu assigned;
  // Assignment to an existing menu is a separate operation from the copy construction above, so it
  // is checked on its own.
  assigned = menu;
  EXPECT_EQ(assigned, menu);
  // Builds a new menu on each call, so two results never share an action and can be equal only by
  // content.
  const auto enter_menu = [](bool secondary) {
    return NativeMenu{}.menu_with("Enter", false, false, nullptr, input::Enter(secondary, false).boxed_clone());
  };
  EXPECT_EQ(enter_menu(true), enter_menu(true));
  EXPECT_NE(enter_menu(true), enter_menu(false)) << "same kind, other fields";
}

}  // namespace
}  // namespace fendrel_base::native_menu
