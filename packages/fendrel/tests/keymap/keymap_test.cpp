// The keymap's indexes and versions, and matching by precedence.
#include "fendrel/keymap/keymap.h"

#include <gtest/gtest.h>

#include "support/test_actions.h"

namespace fendrel {
namespace {

using testing::action_names;
using testing::Confirm;
using testing::keystrokes;
using testing::NewThread;
using testing::Save;
using testing::SaveAll;

std::vector<BindingIndex> indices(std::span<const BindingIndex> span) { return {span.begin(), span.end()}; }

TEST(KeymapTest, IndexesBindingsByKind) {
  Keymap keymap;
  keymap.add_bindings({KeyBinding("ctrl-x", NoAction()), KeyBinding("ctrl-n", NewThread()),
                       KeyBinding("ctrl-y", Unbind(SharedString("tavrolith::NewThread")))});
  EXPECT_EQ(keymap.version(), 1u);
  EXPECT_EQ(indices(keymap.disabling_indices()), (std::vector<BindingIndex>{0, 2}));
  EXPECT_EQ(keymap.indices_by_action().size(), 1u);
  EXPECT_EQ(keymap.indices_by_action().at(TypeId::of<NewThread>()), (std::vector<BindingIndex>{1}));

  keymap.add_bindings({});
  EXPECT_EQ(keymap.bindings().size(), 3u);
  EXPECT_EQ(keymap.version(), 2u);

  std::vector<KeyBinding> saves;
  for (const char* key : {"a", "b", "c", "d"})
    saves.emplace_back(key, Save());
  keymap.add_bindings(std::move(saves));
  EXPECT_EQ(keymap.indices_by_action().at(TypeId::of<Save>()), (std::vector<BindingIndex>{3, 4, 5, 6}));
}

TEST(KeymapTest, ClearingStartsPositionsAgain) {
  Keymap keymap;
  std::vector<KeyBinding> five;
  for (const char* key : {"a", "b", "c", "d", "e"})
    five.emplace_back(key, Save());
  keymap.add_bindings(std::move(five));
  keymap.clear();
  EXPECT_TRUE(keymap.bindings().empty());
  EXPECT_TRUE(keymap.indices_by_action().empty());
  keymap.add_bindings({KeyBinding("ctrl-n", NewThread())});
  EXPECT_EQ(keymap.indices_by_action().at(TypeId::of<NewThread>()), (std::vector<BindingIndex>{0}));
  EXPECT_EQ(keymap.version(), 3u);
}

// Each case binds its list in order (index = position) and types its input
// within its context stack.
struct PrecedenceCase {
  const char* why;
  std::vector<KeyBinding> bindings;
  std::vector<std::string_view> stack;
  const char* typed;
  std::vector<std::string> selected;
  bool pending;
};

void run(const std::vector<PrecedenceCase>& cases) {
  for (const PrecedenceCase& c : cases) {
    SCOPED_TRACE(c.why);
    Keymap keymap;
    keymap.add_bindings(c.bindings);
    std::vector<KeyContext> stack;
    for (std::string_view text : c.stack)
      stack.push_back(KeyContext::parse(text));
    auto typed = keystrokes(c.typed);
    auto [selected, pending] = keymap.bindings_for_input(typed, stack);
    EXPECT_EQ(action_names(selected), c.selected);
    EXPECT_EQ(pending, c.pending);
  }
}

KeyBinding unbind(const char* keys, const char* name, std::optional<std::string_view> context = std::nullopt) {
  return KeyBinding(keys, Unbind(SharedString(name)), context);
}

TEST(KeymapTest, DeeperContextsWinThenLaterBindings) {
  run({
      {"deeper before later",
       {KeyBinding("ctrl-s", Save(), "Editor"), KeyBinding("ctrl-s", SaveAll(), "Workspace")},
       {"Workspace", "Editor"},
       "ctrl-s",
       {"editor::Save", "workspace::SaveAll"},
       false},
      {"later first among equals",
       {KeyBinding("ctrl-s", Save()), KeyBinding("ctrl-s", SaveAll())},
       {"Workspace", "Editor"},
       "ctrl-s",
       {"workspace::SaveAll", "editor::Save"},
       false},
      {"no predicate ranks with the innermost",
       {KeyBinding("ctrl-s", Save()), KeyBinding("ctrl-s", SaveAll(), "Workspace")},
       {"Workspace", "Editor"},
       "ctrl-s",
       {"editor::Save", "workspace::SaveAll"},
       false},
      {"a predicate that holds nowhere disables",
       {KeyBinding("ctrl-s", Save(), "Terminal")},
       {"Workspace", "Editor"},
       "ctrl-s",
       {},
       false},
      {"no predicate on an empty stack",
       {KeyBinding("ctrl-s", Save()), KeyBinding("ctrl-s", SaveAll(), "Workspace")},
       {},
       "ctrl-s",
       {"editor::Save"},
       false},
      {"other keystrokes do not match",
       {KeyBinding("ctrl-d", Save()), KeyBinding("ctrl-shift-s", SaveAll())},
       {},
       "ctrl-s",
       {},
       false},
  });
}

TEST(KeymapTest, NoActionHidesWhatRanksBelowIt) {
  run({
      {"no rank hides everything below",
       {KeyBinding("ctrl-s", SaveAll(), "Workspace"), KeyBinding("ctrl-s", Save(), "Editor"),
        KeyBinding("ctrl-s", NoAction(), "Editor")},
       {"Workspace", "Editor"},
       "ctrl-s",
       {},
       false},
      {"below the binding it does not hide it",
       {KeyBinding("ctrl-s", NoAction(), "Workspace"), KeyBinding("ctrl-s", Save(), "Editor")},
       {"Workspace", "Editor"},
       "ctrl-s",
       {"editor::Save"},
       false},
      {"an earlier one at equal depth is below",
       {KeyBinding("ctrl-s", NoAction(), "Editor"), KeyBinding("ctrl-s", Save(), "Editor")},
       {"Workspace", "Editor"},
       "ctrl-s",
       {"editor::Save"},
       false},
      {"rank 2 hides ranks 2 and up only",
       {KeyBinding("ctrl-s", Save()).with_rank(0), KeyBinding("ctrl-s", SaveAll()).with_rank(1),
        KeyBinding("ctrl-s", NewThread()).with_rank(2), KeyBinding("ctrl-s", Confirm()).with_rank(7),
        KeyBinding("ctrl-s", NoAction(), "Editor").with_rank(2)},
       {"Workspace", "Editor"},
       "ctrl-s",
       {"workspace::SaveAll", "editor::Save"},
       false},
      {"the smaller of two limits",
       {KeyBinding("ctrl-s", SaveAll()).with_rank(2), KeyBinding("ctrl-s", Save()).with_rank(1),
        KeyBinding("ctrl-s", NoAction()).with_rank(3), KeyBinding("ctrl-s", NoAction()).with_rank(2)},
       {"Editor"},
       "ctrl-s",
       {"editor::Save"},
       false},
  });
}

TEST(KeymapTest, UnbindRemovesItsActionBelowIt) {
  run({
      {"above the binding",
       {KeyBinding("ctrl-s", Save(), "Workspace"), KeyBinding("ctrl-s", SaveAll(), "Workspace"),
        unbind("ctrl-s", "editor::Save", "Editor")},
       {"Workspace", "Editor"},
       "ctrl-s",
       {"workspace::SaveAll"},
       false},
      {"below the binding",
       {unbind("ctrl-s", "editor::Save", "Workspace"), KeyBinding("ctrl-s", Save(), "Editor")},
       {"Workspace", "Editor"},
       "ctrl-s",
       {"editor::Save"},
       false},
      {"other keystrokes",
       {KeyBinding("ctrl-s", Save()), unbind("ctrl-d", "editor::Save")},
       {"Editor"},
       "ctrl-s",
       {"editor::Save"},
       false},
      {"hidden by a NoAction above it, it removes nothing",
       {KeyBinding("ctrl-s", Save()).with_rank(0), unbind("ctrl-s", "editor::Save").with_rank(3),
        KeyBinding("ctrl-s", NoAction(), "Editor").with_rank(1)},
       {"Editor"},
       "ctrl-s",
       {"editor::Save"},
       false},
  });
}

TEST(KeymapTest, LongerBindingsWait) {
  run({
      {"a prefix waits",
       {KeyBinding("ctrl-k ctrl-c", Save())},
       {},
       "ctrl-k",
       {},
       true},
      {"an earlier longer binding is hidden by a later complete one",
       {KeyBinding("ctrl-k ctrl-c", Save()), KeyBinding("ctrl-k", SaveAll())},
       {},
       "ctrl-k",
       {"workspace::SaveAll"},
       false},
      {"a later longer binding waits past a complete one",
       {KeyBinding("ctrl-k", SaveAll()), KeyBinding("ctrl-k ctrl-c", Save())},
       {},
       "ctrl-k",
       {"workspace::SaveAll"},
       true},
      {"a later NoAction on the sequence stops the wait",
       {KeyBinding("ctrl-k ctrl-c", Save()), KeyBinding("ctrl-k ctrl-c", NoAction())},
       {},
       "ctrl-k",
       {},
       false},
      {"a later binding of the sequence waits again",
       {KeyBinding("ctrl-k ctrl-c", NoAction()), KeyBinding("ctrl-k ctrl-c", Save())},
       {},
       "ctrl-k",
       {},
       true},
      {"a longer binding whose context holds nowhere does not wait",
       {KeyBinding("ctrl-k ctrl-c", Save(), "Terminal")},
       {"Editor"},
       "ctrl-k",
       {},
       false},
      {"the whole sequence completes",
       {KeyBinding("ctrl-k", SaveAll()), KeyBinding("ctrl-k ctrl-c", Save())},
       {},
       "ctrl-k ctrl-c",
       {"editor::Save"},
       false},
  });
}

TEST(KeymapTest, TypedCharactersMatchBindingsForThem) {
  // A shifted key that types "?" reaches a binding written for "?".
  Keymap keymap;
  keymap.add_bindings({KeyBinding("?", Save()), KeyBinding("shift-/", SaveAll())});
  Keystroke typed = testing::keystroke("shift-/");
  typed.key_char = "?";
  auto [selected, pending] = keymap.bindings_for_input(std::span<const Keystroke>(&typed, 1), {});
  EXPECT_EQ(action_names(selected), (std::vector<std::string>{"workspace::SaveAll", "editor::Save"}));
  EXPECT_FALSE(pending);
}

}  // namespace
}  // namespace fendrel
