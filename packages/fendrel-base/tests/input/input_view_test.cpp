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
#include "input_view_harness.h"

namespace fendrel_base::input {
namespace {

using namespace fendrel;
using input_testing::InputViewHarness;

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

TEST(InputActions, EveryKindBuildsFromAnyValueButEnterFromNone) {
  ASSERT_EQ(k_input_names.size(), 46u);
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    fendrel_base::init(app);
    std::size_t registered = 0;
    for (const auto& name : app.action_registry().name_list())
      registered += std::string_view(name).starts_with("input::") ? 1 : 0;
    EXPECT_EQ(registered, 46u) << "each input kind once";
    std::vector<base::json::Value> values;
    for (const char* text : {"null", "{}", "7", R"({"secondary":true,"shift":true})"})
      values.push_back(*base::json::parse(text));
    for (const std::string& name : k_input_names) {
      SCOPED_TRACE(name);
      for (const base::json::Value& value : values) {
        auto found = app.action_registry().builders_by_name().find(name);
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

TEST(InputActions, EnterComparesAndClonesByItsFlags) {
  const Enter secondary(true, false);
  EXPECT_TRUE(secondary.partial_eq(Enter(true, false)));
  EXPECT_FALSE(secondary.partial_eq(Enter()));
  EXPECT_FALSE(secondary.partial_eq(Enter(false, true)));
  const BoxedAction clone = Enter(false, true).boxed_clone();
  const Enter* copy = action_cast<Enter>(*clone);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->shift);
  EXPECT_FALSE(copy->secondary);
  EXPECT_TRUE(Backspace().partial_eq(Backspace()));
  EXPECT_FALSE(Backspace().partial_eq(Delete()));
  EXPECT_FALSE(Copy().partial_eq(Cut()));
}

TEST(InputKeys, TheInputsBindingsAreInTheirContextEachKeystrokeOnce) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    fendrel_base::init(app);
    const auto keymap = app.keymap()->borrow();
    const KeyBindingContextPredicate input = *KeyBindingContextPredicate::parse("Input");
    std::set<std::string> seen;
    std::size_t count = 0;
    for (const KeyBinding& binding : keymap->bindings()) {
      if (!binding.context_predicate() || !(*binding.context_predicate() == input))
        continue;
      ++count;
      ASSERT_EQ(binding.keystrokes().size(), 1u);
      EXPECT_TRUE(seen.insert(binding.keystrokes()[0].inner().unparse()).second)
          << binding.keystrokes()[0].inner().unparse() << " is bound twice";
    }
    EXPECT_EQ(count, 49u);
  });
}


// What became of one key in an input: its action reached the outer element
// (passed) or stayed in the input.
struct KeyCase {
  const char* keys;
  const char* action;
  bool passed;
};

template <class M>
void expect_keys(const char* what, const std::vector<KeyCase>& cases, bool readonly = false, bool disabled = false) {
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(what) + ": " + c.keys);
    InputViewHarness<M> h;
    h.set_text(std::is_same_v<M, InputMode> ? "ab cd" : "ab cd\nef gh\nij");
    h.run([&](auto& s, Window&, auto& cx) {
      CursorSelection caret;
      caret.start = caret.end = 4;
      s.set_selections(Selections({caret}));
      s.set_readonly(readonly, cx);
      s.set_disabled(disabled, cx);
    });
    h.passed.clear();
    h.keys(c.keys);
    const bool passed = std::ranges::find(h.passed, std::string(c.action)) != h.passed.end();
    EXPECT_EQ(passed, c.passed) << c.action;
  }
}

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

TEST(InputView, ReadOnlyAndDisabledInputsPassTheEditingKeysOn) {
  const std::vector<KeyCase> cases = {
      {"backspace", "input::Backspace", true}, {"enter", "input::Enter", true}, {"escape", "input::Escape", true},
      {"ctrl-v", "input::Paste", true},        {"ctrl-x", "input::Cut", true},  {"ctrl-z", "input::Undo", true},
      {"ctrl-y", "input::Redo", true},         {"tab", "input::IndentInline", true},
      {"left", "input::MoveLeft", false},      {"ctrl-c", "input::Copy", false},
      {"ctrl-a", "input::SelectAll", false},   {"shift-home", "input::SelectToStartOfLine", false},
  };
  expect_keys<TextareaMode>("read-only", cases, true, false);
  expect_keys<TextareaMode>("disabled", cases, false, true);
}

TEST(InputView, NoInputAnswersTheLineStartAndEndMoves) {
  InputViewHarness<EditorMode> h;
  h.set_text("ab\ncd");
  for (int which = 0; which < 2; ++which) {
    BoxedAction action = which == 0 ? MoveToStartOfLine().boxed_clone() : MoveToEndOfLine().boxed_clone();
    const std::string name(action->name());
    fendrel::testing::in_window(h.cx, h.window(),
                                [&](Window& window, App& app) { window.dispatch_action(std::move(action), app); });
    EXPECT_NE(std::ranges::find(h.passed, name), h.passed.end()) << name;
  }
  EXPECT_EQ(h.state().selections().primary().head(), 5u);
}


// The input's element in a window of its own.
struct SecondWindowRoot {
  std::optional<Entity<InputBaseState<TextareaMode>>> input;
  Div render(Window&, Context<SecondWindowRoot>&) {
    Div root = div();
    if (input)
      root = std::move(root).child(*input);
    return root;
  }
};

TEST(InputView, DrawnInAnotherWindowItRenewsItsSubscriptionsOnce) {
  InputViewHarness<TextareaMode> h;
  EXPECT_EQ(h.state().window_subscription_count(), 1u) << "made with the input; its own window renews nothing";
  h.frame();
  EXPECT_EQ(h.state().window_subscription_count(), 1u);

  const AnyWindowHandle second = fendrel::testing::open_view<SecondWindowRoot>(
      h.cx, [&](Context<SecondWindowRoot>&) { return SecondWindowRoot{h.input}; });
  static_cast<void>(fendrel::testing::draw_frame(h.cx, second));
  EXPECT_EQ(h.state().window_subscription_count(), 2u);
  EXPECT_EQ(h.state().window_handle(), second);
  static_cast<void>(fendrel::testing::draw_frame(h.cx, second, true));
  EXPECT_EQ(h.state().window_subscription_count(), 2u) << "not again in the same window";
}

TEST(InputView, AModifierChangeRedrawsTextAreasThatAreNotDisabled) {
  struct Case {
    bool disabled;
    bool redraws;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.disabled ? "disabled" : "enabled");
    InputViewHarness<TextareaMode> h;
    h.run([&](auto& s, Window&, auto& cx) { s.set_disabled(c.disabled, cx); });
    h.frame();
    fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(h.cx, h.window()), "alt");
    const EntityId id = h.input->entity_id();
    const bool dirty = fendrel::testing::in_window(
        h.cx, h.window(), [&](Window& window, App&) { return window.invalidator().is_view_dirty(id); });
    EXPECT_EQ(dirty, c.redraws);
  }
}

}  // namespace
}  // namespace fendrel_base::input
