// The keymap's indexes and versions, and matching by precedence.
#include "fendrel/keymap/keymap.h"

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/test_actions.h"

namespace fendrel {
namespace {

using testing::action_names;
using testing::Confirm;
using testing::context_stack;
using testing::keystrokes;
using testing::NewThread;
using testing::Save;
using testing::SaveAll;

// Copies the span into a vector because std::span has no operator==, so EXPECT_EQ could not
// compare it with an expected list.
std::vector<BindingIndex> indices(std::span<const BindingIndex> span) { return {span.begin(), span.end()}; }

TEST(KeymapTest, IndexesBindingsByKind) {
  Keymap keymap;
  // Positions follow the order of the list: NoAction is 0, NewThread is 1 and Unbind is 2. The
  // checks below depend on these numbers.
  keymap.add_bindings({KeyBinding("ctrl-x", NoAction()), KeyBinding("ctrl-n", NewThread()),
                       KeyBinding("ctrl-y", Unbind(SharedString("tavrolith::NewThread")))});
  EXPECT_EQ(keymap.version(), 1u);
  // NoAction and Unbind are both listed as disabling and get no entry in indices_by_action, which
  // is why that map holds NewThread alone.
  EXPECT_EQ(indices(keymap.disabling_indices()), (std::vector<BindingIndex>{0, 2}));
  EXPECT_EQ(keymap.indices_by_action().size(), 1u);
  EXPECT_EQ(keymap.indices_by_action().at(TypeId::of<NewThread>()), (std::vector<BindingIndex>{1}));

  // An empty batch adds no binding but still counts as a change: the version goes from 1 to 2
  // while the size stays at 3.
  keymap.add_bindings({});
  EXPECT_EQ(keymap.bindings().size(), 3u);
  EXPECT_EQ(keymap.version(), 2u);

  std::vector<KeyBinding> saves;
  for (const char* key : {"a", "b", "c", "d"})
    saves.emplace_back(key, Save());
  keymap.add_bindings(std::move(saves));
  // Positions run on across batches. Three bindings are already present, so the four new ones take
  // 3 to 6, listed in ascending order under the one action type.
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
  // After clear() the next binding is at position 0 again, not 5. An index kept from before the
  // clear would now name a different binding or none.
  EXPECT_EQ(keymap.indices_by_action().at(TypeId::of<NewThread>()), (std::vector<BindingIndex>{0}));
  // The version does not restart with the positions: add, clear and add count one each. A reader
  // that remembers a version can therefore still tell that the keymap changed.
  EXPECT_EQ(keymap.version(), 3u);
}

// Each case binds its list in order (index = position) and types its input
// within its context stack.
struct PrecedenceCase {
  const char* why;
  std::vector<KeyBinding> bindings;
  // Outermost context first, innermost last. The depth of a match is counted from the outer end.
  std::vector<std::string_view> stack;
  const char* typed;
  // Action names with the highest precedence first, so the order is checked as well as the
  // membership.
  std::vector<std::string> selected;
  // True when a longer binding could still complete if more keystrokes follow.
  bool pending;
};

// Gives each case a keymap of its own, so that positions start at 0 and no binding leaks from one
// case into the next. The trace puts the case's reason into a failure message, since the checks
// share the same lines.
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

// Builds a binding that removes one action, given by name, from its keystrokes. Without a context
// it has no predicate and so ranks with the innermost context.
KeyBinding unbind(const char* keys, const char* name, std::optional<std::string_view> context = std::nullopt) {
  return KeyBinding(keys, Unbind(SharedString(name)), context);
}

// With the stack Workspace, Editor, the predicate "Editor" holds at depth 2 and "Workspace" at
// depth 1, so Save comes first in the first case although SaveAll was bound later. Position
// decides only between equal depths. A binding without predicate takes the depth of the whole
// stack, 2 here and 0 on an empty stack, where it still matches.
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
       {KeyBinding("ctrl-d", Save()), KeyBinding("ctrl-shift-s", SaveAll()), KeyBinding("", NewThread())},
       {},
       "ctrl-s",
       {},
       false},
  });
}

// A NoAction sets a rank limit for what comes after it in precedence order; a missing rank counts
// as 0 and so hides everything below. In the rank 2 case the NoAction is latest at depth 2 and is
// met first: ranks 7 and 2 are dropped, ranks 1 and 0 stay. With two NoActions of ranks 2 and 3
// the limit is 2, so rank 1 survives and rank 2 does not.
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

// An Unbind acts on its named action only, on its own keystrokes only, and only on bindings that
// rank below it. In the last case the NoAction is met first and sets the limit to 1. The Unbind
// has rank 3 and is itself hidden, so Save, whose rank 0 is under the limit, stays selected.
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

// A longer binding keeps the input pending unless something later overrules it. Position matters
// here: a complete binding at position 1 silences a longer one at position 0, but not the other
// way round. A NoAction on the longer sequence cancels the wait for that sequence alone, and only
// if its own context holds.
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
      {"another sequence still waits past a hidden one",
       {KeyBinding("ctrl-k ctrl-d", Save()), KeyBinding("ctrl-k ctrl-c", Save()),
        KeyBinding("ctrl-k ctrl-c", NoAction())},
       {},
       "ctrl-k",
       {},
       true},
      {"a NoAction whose context holds nowhere hides nothing",
       {KeyBinding("ctrl-k ctrl-c", Save()), KeyBinding("ctrl-k ctrl-c", NoAction(), "Terminal")},
       {"Editor"},
       "ctrl-k",
       {},
       true},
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
  // Both bindings match the one typed keystroke, "shift-/" by key and modifier and "?" by the
  // character typed. They have equal depth, so the later one, SaveAll, is expected first.
  keymap.add_bindings({KeyBinding("?", Save()), KeyBinding("shift-/", SaveAll())});
  Keystroke typed = testing::keystroke("shift-/");
  typed.key_char = "?";
  auto [selected, pending] = keymap.bindings_for_input(std::span<const Keystroke>(&typed, 1), {});
  EXPECT_EQ(action_names(selected), (std::vector<std::string>{"workspace::SaveAll", "editor::Save"}));
  EXPECT_FALSE(pending);
}

// The matching rules written out plainly, visiting every binding: the
// keymap's index and its early answer on pending input must agree with it.
std::pair<std::vector<std::string>, bool> reference_match(const Keymap& keymap, std::span<const Keystroke> typed,
                                                          std::span<const KeyContext> stack) {
  // The depth is the number of outer contexts in the prefix where the predicate holds, from 0 up
  // to the size of the stack.
  struct Candidate {
    std::size_t depth;
    BindingIndex index;
  };
  std::vector<Candidate> complete;
  std::vector<BindingIndex> longer;
  auto bindings = keymap.bindings();
  // Counts down without wrapping the unsigned index: the test reads the value before the
  // decrement, so the body sees size - 1 down to 0, and an empty keymap skips the loop. Going from
  // latest to earliest gives both lists descending positions, which the sort and the reverse walk
  // below rely on.
  for (BindingIndex index = bindings.size(); index-- > 0;) {
    const KeyBinding& binding = bindings[index];
    auto keys = binding.keystrokes();
    // A binding shorter than the input cannot match it. The check also keeps keys[i] in range in
    // the loop below.
    if (keys.size() < typed.size())
      continue;
    bool matches = true;
    for (std::size_t i = 0; i < typed.size(); ++i)
      matches = matches && Keystroke::should_match(typed[i], keys[i]);
    if (!matches)
      continue;
    std::optional<std::size_t> depth;
    const auto& predicate = binding.context_predicate();
    // Tries the whole stack first and then ever shorter prefixes, down to the empty one, and stops
    // at the first success, so the depth found is the deepest. A binding without predicate
    // succeeds at once, at stack.size().
    for (std::size_t d = stack.size() + 1; d-- > 0 && !depth;) {
      if (!predicate ? d == stack.size() : predicate->eval_inner(stack.first(d), stack))
        depth = d;
    }
    if (!depth)
      continue;
    if (keys.size() == typed.size())
      complete.push_back({*depth, index});
    else
      longer.push_back(index);
  }
  // The sort must be stable: candidates arrive latest first, and bindings of equal depth have to
  // keep that order.
  std::ranges::stable_sort(complete, [](const Candidate& a, const Candidate& b) { return a.depth > b.depth; });
  std::vector<std::string> selected;
  std::optional<std::uint32_t> limit;
  std::vector<BindingIndex> unbinders;
  std::optional<BindingIndex> first;
  // Walks from highest to lowest precedence, so limit and unbinders hold only what ranks above the
  // current candidate. That is how a disabling binding leaves those above it alone.
  for (const Candidate& candidate : complete) {
    const KeyBinding& binding = bindings[candidate.index];
    std::uint32_t rank = binding.rank().value_or(0);
    if (action_cast<NoAction>(binding.action())) {
      // Only ever lowers the limit: after a NoAction of rank 2, one of rank 3 leaves it at 2.
      // Testing for NoAction before the limit does no harm, since a hidden one has a rank at or
      // over the limit.
      limit = std::min(limit.value_or(rank), rank);
    } else if (limit && rank >= *limit) {
    } else if (action_cast<Unbind>(binding.action())) {
      // Reached only by an Unbind that is not hidden itself, so one under a NoAction's limit
      // removes nothing.
      unbinders.push_back(candidate.index);
    } else if (std::ranges::none_of(unbinders,
                                    [&](BindingIndex u) { return binding_is_unbound(bindings[u], binding); })) {
      selected.emplace_back(binding.action().name());
      // Keeps the position of the first selected binding, the one with the highest precedence.
      // Later assignments write the same value back.
      first = first.value_or(candidate.index);
    }
  }
  std::vector<std::vector<std::string>> waiting;
  // Reversed, the list runs from earliest to latest, so a later binding of a sequence can overrule
  // what an earlier one did.
  for (auto index = longer.rbegin(); index != longer.rend(); ++index) {
    // A longer binding placed before the winning complete one does not wait. With nothing selected
    // there is no such bound, and each longer binding counts.
    if (first && *index < *first)
      continue;
    std::vector<std::string> sequence;
    for (const KeybindingKeystroke& keystroke : bindings[*index].keystrokes())
      sequence.push_back(keystroke.inner().unparse());
    // Dropping the sequence before perhaps adding it again leaves it in the list at most once and
    // lets its last binding decide. A Save followed by a NoAction ends up absent; a NoAction
    // followed by a Save ends up waiting.
    std::erase(waiting, sequence);
    if (!is_disabling_action(bindings[*index].action()))
      waiting.push_back(sequence);
  }
  return {selected, !waiting.empty()};
}

TEST(KeymapTest, AgreesWithThePlainRulesOnRandomKeymaps) {
  const char* keys[] = {"a", "ctrl-a", "b", "ctrl-k a", "ctrl-k b", "ctrl-k", "shift-/", "?"};
  const char* contexts[] = {"A", "B", "C", "A > B", "!C", "B || C", "mode == x", "A && !B"};
  // A fixed seed makes each run build the same keymaps, so a failing round can be repeated.
  std::uint64_t state = 7;
  auto next = [&](std::uint64_t bound) {
    // A linear congruential step that relies on unsigned overflow wrapping modulo 2^64. The low
    // bits of such a sequence repeat after short periods, so the result is taken from the high
    // ones.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  // The repeated A lets one predicate hold at two depths, which tests that the deepest is chosen.
  auto stack = context_stack({"A", "B mode=x", "A"});
  for (int round = 0; round < 60; ++round) {
    std::vector<KeyBinding> bindings;
    // Twelve bindings drawn from eight key strings must share some of them, so bindings compete in
    // every round.
    for (int i = 0; i < 12; ++i) {
      const char* key = keys[next(std::size(keys))];
      std::optional<std::string_view> context;
      // About two in three bindings get a predicate, and below about one in four gets a rank from
      // 0 to 2.
      if (next(3) != 0)
        context = contexts[next(std::size(contexts))];
      std::optional<std::uint32_t> rank;
      if (next(4) == 0)
        rank = static_cast<std::uint32_t>(next(3));
      switch (next(6)) {
        case 0: bindings.push_back(KeyBinding(key, NoAction(), context).with_rank(rank)); break;
        case 1:
          bindings.push_back(KeyBinding(key, Unbind(SharedString("editor::Save")), context).with_rank(rank));
          break;
        case 2: bindings.push_back(KeyBinding(key, SaveAll(), context).with_rank(rank)); break;
        // Draws 3, 4 and 5 land here, so about half of the bindings are Save. That gives the
        // Unbind of editor::Save something to remove.
        default: bindings.push_back(KeyBinding(key, Save(), context).with_rank(rank)); break;
      }
    }
    Keymap keymap;
    keymap.add_bindings(std::move(bindings));
    for (const char* input : {"a", "ctrl-a", "ctrl-k", "ctrl-k a", "ctrl-k b", "b"}) {
      SCOPED_TRACE(fmt::format("round {}, typed {}", round, input));
      auto typed = keystrokes(input);
      auto [selected, pending] = keymap.bindings_for_input(typed, stack);
      auto [expected, expected_pending] = reference_match(keymap, typed, stack);
      EXPECT_EQ(action_names(selected), expected);
      EXPECT_EQ(pending, expected_pending);
    }
    // This keystroke can match both "shift-/" and "?" from the key list. Neither begins a longer
    // entry there, so only the selected actions are compared.
    Keystroke question = testing::keystroke("shift-/");
    question.key_char = "?";
    std::span<const Keystroke> typed(&question, 1);
    EXPECT_EQ(action_names(keymap.bindings_for_input(typed, stack).first), reference_match(keymap, typed, stack).first);
  }
}

}  // namespace
}  // namespace fendrel
