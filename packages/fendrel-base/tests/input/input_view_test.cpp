// The input's commands and its view: the kinds and their names, the default
// keys, which actions each mode and flag answers and which go on to the
// elements around, the window subscriptions and the cursor shape.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "fendrel/action/action_registry.h"
#include "fendrel/keymap/context_predicate.h"
#include "fendrel/keymap/keymap.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/input/base/input_base.h"
#include "input_view_harness.h"

namespace fendrel_base::input {
namespace {

using namespace fendrel;
using input_testing::InputViewHarness;

// The registered names of the input's own kinds, in step with the kinds the harness records except
// for its four selection moves, which are registered under "ui::" instead. A new input kind needs
// a line here and new counts in the test below.
const std::vector<std::string> k_input_names = {
    "input::Backspace", "input::Delete", "input::DeleteToPreviousWordStart", "input::DeleteToNextWordEnd",
    "input::DeleteToBeginningOfLine", "input::DeleteToEndOfLine", "input::Enter", "input::IndentInline",
    "input::OutdentInline", "input::Indent", "input::Outdent", "input::MoveLeft", "input::MoveRight",
    "input::MoveUp", "input::MoveDown", "input::MoveHome", "input::MoveEnd", "input::MovePageUp",
    "input::MovePageDown", "input::MoveToStart", "input::MoveToEnd", "input::MoveToPreviousWord",
    "input::MoveToNextWord", "input::MoveToStartOfLine", "input::MoveToEndOfLine", "input::SelectToStart",
    "input::SelectToEnd", "input::SelectToStartOfLine", "input::SelectToEndOfLine",
    "input::SelectToPreviousWordStart", "input::SelectToNextWordEnd", "input::AddCursorAbove",
    "input::AddCursorBelow", "input::SelectAll", "input::Copy", "input::Cut", "input::Paste", "input::Undo",
    "input::Redo", "input::Escape", "input::Search", "input::Replace", "input::ShowCharacterPalette",
    "input::ToggleCodeActions", "input::GoToDefinition", "input::ActivateToken",
};

// The check runs both ways: the registry must hold 46 names with the input prefix, and each listed
// name must be found there. An unlisted kind shows up in the count and a lost one in the lookup.
TEST(InputActions, EveryKindBuildsFromAnyValueButEnterFromNone) {
  ASSERT_EQ(k_input_names.size(), 46u);
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    fendrel_base::init(app);
    std::size_t registered = 0;
    // Counting by prefix leaves out the other actions that the same init call registers, such as
    // "ui::SelectUp".
    for (const auto& name : app.action_registry().name_list())
      registered += std::string_view(name).starts_with("input::") ? 1 : 0;
    EXPECT_EQ(registered, 46u) << "each input kind once";
    // Null, an empty object, a number and an object with fields named like Enter's flags. The last
    // one shows that even fitting fields do not make Enter buildable, while the other kinds accept
    // a value of any shape.
    std::vector<base::json::Value> values;
    for (const char* text : {"null", "{}", "7", R"({"secondary":true,"shift":true})"})
      values.push_back(*base::json::parse(text));
    for (const std::string& name : k_input_names) {
      SCOPED_TRACE(name);
      for (const base::json::Value& value : values) {
        auto found = app.action_registry().builders_by_name().find(name);
        // The iterator is dereferenced next, so a missing name has to stop here. Inside a lambda
        // an ASSERT leaves only the lambda, which here also skips the remaining names.
        ASSERT_NE(found, app.action_registry().builders_by_name().end());
        base::Result<BoxedAction> built = found->second.build(value);
        if (name == "input::Enter") {
          ASSERT_FALSE(built);
          EXPECT_EQ(built.error().message, "input::Enter cannot be built from JSON");
        } else {
          ASSERT_TRUE(built);
          EXPECT_EQ((*built)->name(), name);
        }
      }
    }
  });
}

// Enter takes its flags in the order secondary, shift. Equality needs the same kind and the same
// flags, so two kinds that carry no data, such as Copy and Cut, still differ.
TEST(InputActions, EnterComparesAndClonesByItsFlags) {
  const Enter secondary(true, false);
  EXPECT_TRUE(secondary.partial_eq(Enter(true, false)));
  EXPECT_FALSE(secondary.partial_eq(Enter()));
  EXPECT_FALSE(secondary.partial_eq(Enter(false, true)));
  // The two flags have opposite values, so a clone that dropped or swapped them would fail one of
  // the checks below.
  const BoxedAction clone = Enter(false, true).boxed_clone();
  // The cast goes by the action's concrete type and gives null for another kind, hence the
  // assertion before the flags are read.
  const Enter* copy = action_cast<Enter>(*clone);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->shift);
  EXPECT_FALSE(copy->secondary);
  EXPECT_TRUE(Backspace().partial_eq(Backspace()));
  EXPECT_FALSE(Backspace().partial_eq(Delete()));
  EXPECT_FALSE(Copy().partial_eq(Cut()));
}

// Walks the whole keymap after init and looks only at bindings whose context is exactly "Input".
// The total is fixed, so adding or removing a default key for the input means changing the count
// at the end.
TEST(InputKeys, TheInputsBindingsAreInTheirContextEachKeystrokeOnce) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    fendrel_base::init(app);
    const auto keymap = app.keymap()->borrow();
    const KeyBindingContextPredicate input = *KeyBindingContextPredicate::parse("Input");
    std::set<std::string> seen;
    std::size_t count = 0;
    // A binding without a context has an empty optional, so that is tested before the predicate is
    // compared. A binding with a longer predicate that merely mentions "Input" is not equal to it
    // and is skipped too.
    for (const KeyBinding& binding : keymap->bindings()) {
      if (!binding.context_predicate() || !(*binding.context_predicate() == input))
        continue;
      ++count;
      // With exactly one keystroke per binding, the first keystroke stands for the whole binding,
      // and comparing it is enough to find duplicates.
      ASSERT_EQ(binding.keystrokes().size(), 1u);
      // Keystrokes are compared in their unparsed text form; insert reports false when that text
      // is already in the set.
      EXPECT_TRUE(seen.insert(binding.keystrokes()[0].inner().unparse()).second)
          << binding.keystrokes()[0].inner().unparse() << " is bound twice";
    }
    EXPECT_EQ(count, 49u);
  });
}


// What became of one key in an input: its action reached the outer element
// (passed) or stayed in the input.
struct KeyCase {
  // Written as the harness's keys() takes them, for example "shift-alt-up".
  const char* keys;
  // Must be the exact registered name, since it is compared with the recorded strings. In a case
  // that expects false, a misspelt name would never be found and the case could not fail.
  const char* action;
  bool passed;
};

// Presses each key in an input of mode M and checks whether the named action was recorded by the
// outer element. Only that action is looked for, so others that the same key may cause do not
// matter.
template <class M>
void expect_keys(const char* what, const std::vector<KeyCase>& cases, bool readonly = false, bool disabled = false) {
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(what) + ": " + c.keys);
    // A new harness for each case, so that an edit, a cut or a moved selection from one key cannot
    // change what the next key does.
    InputViewHarness<M> h;
    // The single-line mode gets text without a line break. In both texts offset 4 lies between "c"
    // and "d" of the first line, leaving text on either side of the caret.
    h.set_text(std::is_same_v<M, InputMode> ? "ab cd" : "ab cd\nef gh\nij");
    h.run([&](auto& s, Window&, auto& cx) {
      CursorSelection caret;
      caret.start = caret.end = 4;
      s.set_selections(Selections({caret}));
      // The flags are set after the text is in place. run() then draws a frame, so the key is
      // dispatched to listeners that were drawn with these flags.
      s.set_readonly(readonly, cx);
      s.set_disabled(disabled, cx);
    });
    // Drops anything recorded during the setup, so what is found below comes from the key alone.
    h.passed.clear();
    h.keys(c.keys);
    const bool passed = std::ranges::find(h.passed, std::string(c.action)) != h.passed.end();
    EXPECT_EQ(passed, c.passed) << c.action;
  }
}

// The same key can be answered in one mode and passed on in another: "up" is passed on by the
// single-line input and kept by the text area, and "ctrl-." is kept only by the code editor. The
// last three single-line cases are the counterpart, keys that this mode does answer.
TEST(InputView, ASingleLineInputPassesOnTheMultiLineKeys) {
  expect_keys<InputMode>("single-line", {
                                            {"up", "input::MoveUp", true},
                                            {"down", "input::MoveDown", true},
                                            {"pageup", "input::MovePageUp", true},
                                            {"pagedown", "input::MovePageDown", true},
                                            {"shift-up", "ui::SelectUp", true},
                                            {"shift-down", "ui::SelectDown", true},
                                            {"shift-alt-up", "input::AddCursorAbove", true},
                                            {"shift-alt-down", "input::AddCursorBelow", true},
                                            {"tab", "input::IndentInline", true},
                                            {"shift-tab", "input::OutdentInline", true},
                                            {"ctrl-]", "input::Indent", true},
                                            {"ctrl-[", "input::Outdent", true},
                                            {"ctrl-.", "input::ToggleCodeActions", true},
                                            {"left", "input::MoveLeft", false},
                                            {"shift-right", "ui::SelectRight", false},
                                            {"ctrl-a", "input::SelectAll", false},
                                        });
  expect_keys<TextareaMode>("text area", {
                                             {"ctrl-.", "input::ToggleCodeActions", true},
                                             {"up", "input::MoveUp", false},
                                             {"home", "input::MoveHome", false},
                                             {"shift-down", "ui::SelectDown", false},
                                         });
  expect_keys<EditorMode>("code editor", {
                                             {"ctrl-.", "input::ToggleCodeActions", false},
                                             {"ctrl-f", "input::Search", false},
                                         });
}

// One table serves both flags, so read-only and disabled inputs must behave alike here. Keys that
// would change the text go on to the outer element, and so does escape, while moving, selecting
// and copying stay with the input.
TEST(InputView, ReadOnlyAndDisabledInputsPassTheEditingKeysOn) {
  const std::vector<KeyCase> cases = {
      {"backspace", "input::Backspace", true}, {"enter", "input::Enter", true}, {"escape", "input::Escape", true},
      {"ctrl-v", "input::Paste", true},        {"ctrl-x", "input::Cut", true},  {"ctrl-z", "input::Undo", true},
      {"ctrl-y", "input::Redo", true},         {"tab", "input::IndentInline", true},
      {"left", "input::MoveLeft", false},      {"ctrl-c", "input::Copy", false},
      {"ctrl-a", "input::SelectAll", false},   {"shift-home", "input::SelectToStartOfLine", false},
  };
  // The two trailing arguments are readonly and disabled, in that order; each call sets just one,
  // so each flag has to be enough by itself.
  expect_keys<TextareaMode>("read-only", cases, true, false);
  expect_keys<TextareaMode>("disabled", cases, false, true);
}

// The actions are dispatched directly instead of through keys, so the result does not depend on a
// binding. Each one has to turn up in the outer element's record.
TEST(InputView, NoInputAnswersTheLineStartAndEndMoves) {
  InputViewHarness<EditorMode> h;
  h.set_text("ab\ncd");
  for (int which = 0; which < 2; ++which) {
    BoxedAction action = which == 0 ? MoveToStartOfLine().boxed_clone() : MoveToEndOfLine().boxed_clone();
    // The name is copied out first because the action is moved into the dispatch below.
    const std::string name(action->name());
    fendrel::testing::in_window(h.cx, h.window(),
                                [&](Window& window, App& app) { window.dispatch_action(std::move(action), app); });
    EXPECT_NE(std::ranges::find(h.passed, name), h.passed.end()) << name;
  }
  // The text is five bytes long and set_text left the caret at its end. A move to the start of the
  // line would have put it at 3, just after the line break.
  EXPECT_EQ(h.state().selections().primary().head(), 5u);
}


// The input's element in a window of its own.
struct SecondWindowRoot {
  // The same entity that the harness draws in its own window, not a copy, so the input's state is
  // shared by both windows.
  std::optional<Entity<InputBaseState<TextareaMode>>> input;
  Div render(Window&, Context<SecondWindowRoot>&) {
    Div root = div();
    if (input)
      root = auto(std::move(root)).child(*input);
    return root;
  }
};

// An input is made with one window subscription, and drawing it in a different window adds one
// more. The steps are ordered to tell the causes apart: redrawn at home, drawn elsewhere, then
// redrawn elsewhere.
TEST(InputView, DrawnInAnotherWindowItRenewsItsSubscriptionsOnce) {
  InputViewHarness<TextareaMode> h;
  EXPECT_EQ(h.state().window_subscription_count(), 1u) << "made with the input; its own window renews nothing";
  h.frame();
  EXPECT_EQ(h.state().window_subscription_count(), 1u);

  const AnyWindowHandle second = fendrel::testing::open_view<SecondWindowRoot>(
      h.cx, [&](Context<SecondWindowRoot>&) { return SecondWindowRoot{h.input}; });
  static_cast<void>(fendrel::testing::draw_frame(h.cx, second));
  EXPECT_EQ(h.state().window_subscription_count(), 2u);
  // The input now names the second window as its own, which is why the next drawing there has
  // nothing to renew.
  EXPECT_EQ(h.state().window_handle(), second);
  static_cast<void>(fendrel::testing::draw_frame(h.cx, second, true));
  EXPECT_EQ(h.state().window_subscription_count(), 2u) << "not again in the same window";
}

// Sends a modifier change and then asks whether the input's view was marked dirty, without drawing
// in between, since a drawn frame could use up the mark that is being tested.
TEST(InputView, AModifierChangeRedrawsTextAreasThatAreNotDisabled) {
  struct Case {
    bool disabled;
    bool redraws;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.disabled ? "disabled" : "enabled");
    InputViewHarness<TextareaMode> h;
    h.run([&](auto& s, Window&, auto& cx) { s.set_disabled(c.disabled, cx); });
    // Draws everything outstanding first, so that a dirty view found below can be put down to the
    // modifier event.
    h.frame();
    // Alt held: a release would be drawn before it is dispatched.
    fendrel::testing::test_window(h.cx, h.window())
        .simulate_input(fendrel::PlatformInput(fendrel::ModifiersChangedEvent{fendrel::Modifiers{.alt = true}, {}}));
    const EntityId id = h.input->entity_id();
    // Dirtiness is kept per view, so the question is asked with the input's entity id and not for
    // the window as a whole.
    const bool dirty = fendrel::testing::in_window(
        h.cx, h.window(), [&](Window& window, App&) { return window.invalidator().is_view_dirty(id); });
    EXPECT_EQ(dirty, c.redraws);
  }
}


// The frame around an input: the disabled style over the focused one over
// the frame's own, a text input's role unless told otherwise.
TEST(InputBaseFrame, StylesLayerAndTheRoleDefaultsToATextInput) {
  // Only the harness's window and app are used here; the frames under test are built and rendered
  // by hand, apart from its input.
  InputViewHarness<InputMode> h;
  // One colour per layer, so a result tells where it came from: red is the frame's own, green the
  // focused layer and blue the disabled layer.
  const Hsla red = fendrel::testing::rgb(0, 1, 0.5f);
  const Hsla green = fendrel::testing::rgb(0.33f, 1, 0.5f);
  const Hsla blue = fendrel::testing::rgb(0.66f, 1, 0.5f);
  // The disabled layer sets a border but no background, and neither layer sets an opacity. These
  // gaps are needed to show that an unset value falls through to the layer below instead of
  // clearing it.
  auto framed = [&](bool focused, bool disabled) {
    return InputBase(div().id(ElementId("frame")))
        .background(Fill(red))
        .border_color(red)
        .opacity(0.5f)
        .focused(focused)
        .disabled(disabled)
        .styles([&](InputStyles styles) {
          styles.focused.background = Fill(green);
          styles.focused.border_color = green;
          styles.disabled.border_color = blue;
          return styles;
        });
  };
  struct Case {
    bool focused, disabled;
    Hsla background, border;
  };
  // When disabled only, the border is blue and the background falls back to red. When focused and
  // disabled, the border is still blue, but the background comes from the focused layer and is
  // green.
  for (const Case& c : {Case{false, false, red, red}, Case{true, false, green, green}, Case{false, true, red, blue},
                        Case{true, true, green, blue}}) {
    // The trace shows the two flags as digits: "10" is focused and enabled, "01" is disabled
    // without focus.
    SCOPED_TRACE(std::to_string(c.focused) + std::to_string(c.disabled));
    fendrel::testing::in_window(h.cx, h.window(), [&](Window& window, App& app) {
      Stateful<Div> made = framed(c.focused, c.disabled).render(window, app);
      const StyleRefinement& style = made.style();
      // Both optionals are dereferenced next, so an unset one ends this case's lambda; the loop
      // still goes on to the other cases.
      ASSERT_TRUE(style.background && style.border_color);
      EXPECT_EQ(*style.background, Fill(c.background));
      EXPECT_EQ(*style.border_color, c.border);
      EXPECT_EQ(style.opacity, std::optional<float>(0.5f)) << "the frame's own where no layer sets it";
      EXPECT_EQ(made.interactivity().role, std::optional<A11yRole>(A11yRole::TextInput));
    });
  }
  fendrel::testing::in_window(h.cx, h.window(), [&](Window& window, App& app) {
    // Neither colours nor layers are given, so a background found here could only have been added
    // by the frame itself.
    Stateful<Div> plain = InputBase(div().id(ElementId("plain"))).child(div()).render(window, app);
    EXPECT_EQ(plain.interactivity().role, std::optional<A11yRole>(A11yRole::TextInput));
    EXPECT_FALSE(plain.style().background) << "no style of its own";
    Stateful<Div> kept = InputBase(div().id(ElementId("kept"))).role(RoleSetting::keep()).render(window, app);
    EXPECT_FALSE(kept.interactivity().role) << "a container without a role of its own gets no node";
    Stateful<Div> named =
        InputBase(div().id(ElementId("named"))).role(RoleSetting::named(A11yRole::Group)).render(window, app);
    EXPECT_EQ(named.interactivity().role, std::optional<A11yRole>(A11yRole::Group));
  });
}

// The harness collects input events through a subscription. The number of events is read once
// inside the update and the list again after it, which separates when events are sent from when
// they arrive.
TEST(InputBaseFrame, TwoEditsInOneUpdateArriveAsTwoChangesAfterIt) {
  InputViewHarness<TextareaMode> h;
  std::size_t seen_inside = 0;
  h.run([&](auto& s, Window& w, auto& cx) {
    s.replace_text_in_ranges({{{0, 0}, "a"}}, w, cx);
    // The range counts in the text as the first edit left it: "a" is already there, so offset 1 is
    // its end.
    s.replace_text_in_ranges({{{1, 1}, "b"}}, w, cx);
    seen_inside = h.events.size();
  });
  EXPECT_EQ(seen_inside, 0u) << "nothing reaches a subscriber inside the update";
  EXPECT_EQ(h.events, (std::vector<InputEvent>{InputEvent::changed(), InputEvent::changed()}));
  EXPECT_EQ(h.text(), "ab");
}


// Counts what the view's language refresh asks of a highlighter.
struct RefreshLog {
  // Raised by the factory in the test, not by the highlighter itself.
  int made = 0;
  // Counts whole updates only; update_batch leaves it alone.
  int updates = 0;
  // Counts reads over the whole text; the variant for a single edit is not counted.
  int fold_reads = 0;
};

// A highlighter that finds no styles and no folds. What matters is which calls reach it, and those
// it writes to a log shared with the test.
class RefreshHighlighter final : public InputHighlighter {
 public:
  explicit RefreshHighlighter(std::shared_ptr<RefreshLog> log) : m_log(std::move(log)) {}
  SharedString language() const override { return SharedString("test"); }
  void update(std::optional<InputEdit>, const Rope&, bool, Window&, Context<InputBaseState<EditorMode>>&) override {
    ++m_log->updates;
  }
  void update_batch(std::span<const HighlighterEdit>, const Rope&, bool, Window&,
                    Context<InputBaseState<EditorMode>>&) override {}
  std::vector<HighlightedRange> styles(ByteRange, const HighlightStyleResolver&) override { return {}; }
  std::vector<FoldRange> fold_ranges(const Rope&) override {
    ++m_log->fold_reads;
    return {};
  }
  std::vector<FoldRange> fold_ranges_for_edit(std::size_t, std::size_t, const Rope&) override { return {}; }

 private:
  // Shared ownership lets the counts survive the highlighter, which the view drops when the text
  // is replaced, and lets successive highlighters add to one log.
  std::shared_ptr<RefreshLog> m_log;
};

// Two replacements in one update must cost one refresh, put off until the next frame. The test
// looks at the state between the edit and the frame, then after one frame, then after another.
TEST(InputView, ReplacedTextRefreshesTheEditorsLanguageOnceAtTheNextFrame) {
  InputViewHarness<EditorMode> h;
  auto log = std::make_shared<RefreshLog>();
  h.run([&](auto& s, Window&, auto&) {
    // Set inside run(), which draws a frame afterwards. That frame may already use the factory, so
    // the log is emptied before the part that counts.
    s.layout_mode().code_editor()->highlighter_factory =
        std::make_shared<const HighlighterFactory>([log](SharedString) -> std::unique_ptr<InputHighlighter> {
          ++log->made;
          return std::make_unique<RefreshHighlighter>(log);
        });
  });
  *log = {};
  // Goes to the window directly because run() would draw a frame at the end, and the pending
  // refresh checked below would already be done.
  fendrel::testing::in_window(h.cx, h.window(), [&](Window& window, App& app) {
    app.update_entity(*h.input, [&](auto& s, auto& cx) {
      s.replace_all("fn a() {}", window, cx);
      s.replace_all("fn b() {\n}", window, cx);
    });
  });
  // Either flag will do: the test asks that some refresh is waiting, not which kind. After the
  // frame both must be down.
  EXPECT_TRUE(h.state().language_refresh_pending() || h.state().needs_full_refresh());
  EXPECT_EQ(*h.state().layout_mode().code_editor()->highlighter->borrow(), nullptr)
      << "the replacement emptied the slot";
  // The frame's work is measured against this snapshot, so calls made during the replacement
  // itself are not counted as the frame's.
  const RefreshLog before = *log;
  h.frame();
  EXPECT_EQ(log->made, before.made + 1) << "one highlighter for the new text";
  EXPECT_EQ(log->updates, before.updates + 1) << "fed once with the whole text";
  EXPECT_EQ(log->fold_reads, before.fold_reads + 1) << "the fold candidates read once";
  EXPECT_FALSE(h.state().language_refresh_pending() || h.state().needs_full_refresh());
  h.frame();
  EXPECT_EQ(log->made, before.made + 1);
  EXPECT_EQ(log->fold_reads, before.fold_reads + 1) << "a later frame refreshes nothing";
}

TEST(InputView, TheCursorIsAnIBeamACrosshairWithAltInTheMultiLineModesAndNoneWhenDisabled) {
  // Calls the input's render directly and reads the cursor from the element's style. An empty
  // result means the input sets no cursor at all. The harness type is left open so that every mode
  // can be passed in.
  auto cursor_of = [](auto& h) {
    std::optional<CursorStyle> cursor;
    h.run([&](auto& s, Window& w, auto& cx) { cursor = s.render(w, cx).style().mouse_cursor; });
    return cursor;
  };
  // Sends the modifier state as an event, as a window would receive it, so the input has to learn
  // of alt through its own handling.
  auto hold_alt = [](auto& h, bool alt) {
    Modifiers modifiers;
    modifiers.alt = alt;
    fendrel::testing::test_window(h.cx, h.window()).simulate_input(ModifiersChangedEvent{modifiers, {}});
    h.cx.run_until_parked();
  };
  InputViewHarness<InputMode> single;
  EXPECT_EQ(cursor_of(single), std::optional(CursorStyle::IBeam));
  hold_alt(single, true);
  EXPECT_EQ(cursor_of(single), std::optional(CursorStyle::IBeam)) << "a single-line input ignores alt";

  InputViewHarness<TextareaMode> area;
  EXPECT_EQ(cursor_of(area), std::optional(CursorStyle::IBeam));
  hold_alt(area, true);
  EXPECT_EQ(cursor_of(area), std::optional(CursorStyle::Crosshair));
  // Alt is released before the input is disabled, so the missing cursor at the end is due to the
  // disabled flag alone.
  hold_alt(area, false);
  EXPECT_EQ(cursor_of(area), std::optional(CursorStyle::IBeam));
  area.run([](auto& s, Window&, auto& cx) { s.set_disabled(true, cx); });
  EXPECT_EQ(cursor_of(area), std::nullopt) << "a disabled input leaves the cursor to its ancestors";
}

// set_text leaves the caret after "c", so a working backspace gives "ab". run() draws after
// changing the flag, and the second key press therefore meets listeners from a frame in which the
// input is editable again.
TEST(InputView, ClearingReadOnlyLetsBackspaceWorkFromTheNextFrame) {
  InputViewHarness<TextareaMode> h;
  h.set_text("abc");
  h.run([](auto& s, Window&, auto& cx) { s.set_readonly(true, cx); });
  h.keys("backspace");
  EXPECT_EQ(h.text(), "abc");
  h.run([](auto& s, Window&, auto& cx) { s.set_readonly(false, cx); });
  h.keys("backspace");
  EXPECT_EQ(h.text(), "ab");
}

TEST(InputView, UnboundKeysAndActionsForAReleasedInputDoNothing) {
  InputViewHarness<TextareaMode> h;
  h.set_text("abc");
  // Two separate keystrokes, divided by the space. Neither may change the text or send an action
  // to the outer element.
  h.keys("ctrl-alt-shift-f7 f13");
  EXPECT_EQ(h.text(), "abc");
  EXPECT_TRUE(h.passed.empty());
  // The last frame's listeners outlive the input: they answer nothing.
  h.release_input();
  // No frame is drawn between the release and these dispatches, so they reach listeners whose
  // input is gone. There is nothing left to compare; the test holds if the dispatches and the
  // following frame run through.
  fendrel::testing::in_window(h.cx, h.window(), [&](Window& window, App& app) {
    window.dispatch_action(Backspace().boxed_clone(), app);
    window.dispatch_action(MoveLeft().boxed_clone(), app);
  });
  h.cx.run_until_parked();
  h.frame();
}


// The window root binds "ctrl-c" too (to copy the window's text selection);
// in a focused input the input's binding lies deeper and copies its own
// selections, in text order, one line apart.
TEST(InputView, CtrlCInAFocusedInputCopiesItsSelections) {
  InputViewHarness<TextareaMode> h;
  h.set_text("alpha beta\ngamma");
  h.run([](auto& s, Window&, auto&) {
    // Covers "gamma", bytes 11 to 16 after the line break, and is handed over before the selection
    // of "alpha" at 0 to 5. Text copied in the order given would read "gamma" first.
    CursorSelection second;
    second.start = 11;
    second.end = 16;
    second.id = 2;
    CursorSelection first;
    first.start = 0;
    first.end = 5;
    first.id = 1;
    s.set_selections(Selections({second, first}));
  });
  h.keys("ctrl-c");
  const std::optional<ClipboardItem> copied =
      h.cx.with_app([](App& app) { return app.platform()->read_from_clipboard(); });
  ASSERT_TRUE(copied && copied->text());
  EXPECT_EQ(*copied->text(), "alpha\ngamma");
  EXPECT_TRUE(h.passed.empty()) << "the input kept the key";

  h.run([](auto& s, Window&, auto&) { s.set_masked(true); });
  // Replaces the earlier copy with a marker, so that anything the masked input wrote to the
  // clipboard would be noticed.
  h.cx.with_app([](App& app) { app.platform()->write_to_clipboard(ClipboardItem::new_string("kept")); });
  h.keys("ctrl-c");
  EXPECT_EQ(h.cx.with_app([](App& app) { return app.platform()->read_from_clipboard()->text(); }),
            std::optional<std::string>("kept"))
      << "a masked input copies nothing";
}


// "input::GoToDefinition" has no key: a text area passes it on, a code
// editor answers it even without a language server.
TEST(InputView, OnlyTheCodeEditorAnswersGoToDefinition) {
  // Clears the record, dispatches the action straight to the window and reports whether it came
  // through to the outer element.
  auto passes = [](auto& h) {
    h.passed.clear();
    fendrel::testing::in_window(h.cx, h.window(), [](Window& window, App& app) {
      window.dispatch_action(GoToDefinition().boxed_clone(), app);
    });
    return std::ranges::find(h.passed, std::string("input::GoToDefinition")) != h.passed.end();
  };
  InputViewHarness<TextareaMode> area;
  EXPECT_TRUE(passes(area));
  InputViewHarness<EditorMode> editor;
  EXPECT_FALSE(passes(editor));
}

}  // namespace
}  // namespace fendrel_base::input
