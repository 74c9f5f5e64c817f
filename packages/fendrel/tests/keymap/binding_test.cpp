// Key bindings: making them from texts, copies, and unbinding.
#include "fendrel/keymap/binding.h"

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"
#include "support/test_actions.h"

namespace fendrel {
namespace {

using testing::Save;
using testing::SaveAll;

// Checks how key bindings are made from text, what a copy shares with its original, and when one
// binding cancels another. Bindings come about in two ways: the constructor, which treats bad text
// as fatal, and `load`, which hands back an error. This helper writes a binding's keystrokes back
// as text, in order, so that the tests can compare them with plain strings.
std::vector<std::string> keystroke_texts(const KeyBinding& binding) {
  std::vector<std::string> texts;
  for (const KeybindingKeystroke& keystroke : binding.keystrokes())
    texts.push_back(keystroke.inner().unparse());
  return texts;
}

TEST(KeyBindingTest, SplitsKeystrokeTextsAtWhiteSpace) {
  struct Case {
    const char* text;
    std::vector<std::string> keystrokes;
  };
  const Case cases[] = {
      {"ctrl-k  ctrl-c", {"ctrl-k", "ctrl-c"}},
      {"  ctrl-s \t", {"ctrl-s"}},
      {"", {}},
      {"   ", {}},
      {"a\u3000b\nc", {"a", "b", "c"}},
      {"ctrl-shift-tab", {"ctrl-shift-tab"}},
  };
  // Each text goes through both the constructor and `load`, which must split it alike. Empty or
  // blank text is no error and yields a binding without keystrokes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    KeyBinding made(c.text, Save());
    EXPECT_EQ(keystroke_texts(made), c.keystrokes);
    auto loaded = KeyBinding::load(c.text, std::make_unique<Save>(), nullptr, UseKeyEquivalents::No,
                                   DummyKeyboardMapper());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(keystroke_texts(*loaded), c.keystrokes);
    // Nothing was given for either, so a loaded binding has no rank and no predicate.
    EXPECT_FALSE(loaded->rank());
    EXPECT_FALSE(loaded->context_predicate());
  }
}

TEST(KeyBindingTest, LoadReportsTheFirstBadKeystroke) {
  // Two of the three keystrokes are bad, and the error has to name the earlier one.
  auto loaded = KeyBinding::load("ctrl-k ctrl-a-b ctrl-x-y", std::make_unique<Save>(), nullptr, UseKeyEquivalents::No,
                                 DummyKeyboardMapper());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().keystroke, "ctrl-a-b");
}

TEST(KeyBindingTest, ProgramTextsThatDoNotParseAreFatal) {
  // The message quotes the whole text and then the keystroke at fault. A bad context has a message
  // of its own.
  EXPECT_FATAL(KeyBinding("ctrl-k ctrl-a-b", Save()),
               "invalid key binding \"ctrl-k ctrl-a-b\": InvalidKeystrokeError { keystroke: \"ctrl-a-b\" }");
  EXPECT_FATAL(KeyBinding("ctrl-s", Save(), "Editor &&"),
               "invalid key binding context \"Editor &&\": unexpected end");
}

TEST(KeyBindingTest, ContextTextBecomesASharedPredicate) {
  KeyBinding binding("ctrl-s", Save(), "Editor && mode == full");
  ASSERT_TRUE(binding.context_predicate());
  // Compares the predicates themselves, not the pointers. The added parentheses only spell out the
  // grouping the parser makes anyway.
  EXPECT_EQ(*binding.context_predicate(), *KeyBindingContextPredicate::parse("Editor && (mode == full)"));
}

TEST(KeyBindingTest, CopiesCloneTheActionAndShareThePredicate) {
  KeyBinding original = KeyBinding("ctrl-k ctrl-u", Unbind(SharedString("editor::Save")), "Editor").with_rank(4);
  KeyBinding copy = original;
  EXPECT_TRUE(std::ranges::equal(copy.keystrokes(), original.keystrokes()));
  EXPECT_TRUE(copy.action().partial_eq(original.action()));
  // Different addresses show that the action was cloned, while the line above shows that the
  // clones are equal.
  EXPECT_NE(&copy.action(), &original.action());
  EXPECT_EQ(copy.rank(), 4u);
  EXPECT_EQ(copy.context_predicate().get(), original.context_predicate().get());
  // The two owners are the original and the copy. This also needs the accessor to return a
  // reference, as a returned copy would count as a third.
  EXPECT_EQ(original.context_predicate().use_count(), 2);
}

TEST(KeyBindingTest, BindingIsUnbound) {
  struct Case {
    KeyBinding unbinder;
    KeyBinding binding;
    bool unbound;
    const char* why;
  };
  // The first row matches, and each later row changes one thing about it. Only the differing
  // contexts still leave the binding unbound.
  const Case cases[] = {
      {KeyBinding("ctrl-s", Unbind(SharedString("editor::Save"))), KeyBinding("ctrl-s", Save()), true, "same keys"},
      {KeyBinding("ctrl-s", Unbind(SharedString("editor::Save")), "Other"), KeyBinding("ctrl-s", Save(), "Editor"),
       true, "contexts are not compared"},
      {KeyBinding("ctrl-s", NoAction()), KeyBinding("ctrl-s", Save()), false, "not an Unbind"},
      {KeyBinding("ctrl-s ctrl-s", Unbind(SharedString("editor::Save"))), KeyBinding("ctrl-s", Save()), false,
       "keystroke counts differ"},
      {KeyBinding("ctrl-d", Unbind(SharedString("editor::Save"))), KeyBinding("ctrl-s", Save()), false,
       "keystrokes differ"},
      {KeyBinding("ctrl-s", Unbind(SharedString("editor::save"))), KeyBinding("ctrl-s", Save()), false,
       "names differ in case"},
      {KeyBinding("ctrl-s", Unbind(SharedString("editor::Save"))), KeyBinding("ctrl-s", SaveAll()), false,
       "another action"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(binding_is_unbound(c.unbinder, c.binding), c.unbound);
  }
}

}  // namespace
}  // namespace fendrel
