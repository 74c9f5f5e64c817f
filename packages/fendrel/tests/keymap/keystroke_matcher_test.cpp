// Keystroke matching: pending sequences, replays and the binding a shortcut
// label shows.
#include "fendrel/keymap/keystroke_matcher.h"

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"
#include "support/test_actions.h"

namespace fendrel {
namespace {

using testing::action_names;
using testing::context_stack;
using testing::keystroke;
using testing::keystrokes;
using testing::NewThread;
using testing::Save;
using testing::SaveAll;

using Names = std::vector<std::string>;

// "ctrl-c: editor::Save" per replay.
std::vector<std::string> replay_texts(const std::vector<Replay>& replays) {
  std::vector<std::string> texts;
  for (const Replay& replay : replays) {
    // A replay without bindings gives just "ctrl-k:", with no space at the end, because each name
    // brings its own leading space.
    std::string text = replay.keystroke.unparse() + ":";
    for (const std::string& name : action_names(replay.bindings))
      text += " " + name;
    texts.push_back(text);
  }
  return texts;
}

// Turns keystrokes, such as a result's pending ones, into text that can be compared and read in a
// failure message.
std::vector<std::string> matched_texts(const std::vector<Keystroke>& typed) {
  std::vector<std::string> texts;
  for (const Keystroke& keystroke : typed)
    texts.push_back(keystroke.unparse());
  return texts;
}

class KeystrokeMatcherTest : public ::testing::Test {
 protected:
  // The mutable borrow is a temporary that ends with the statement. If it were held longer, the
  // matcher's next read of the keymap would be fatal.
  void bind(std::vector<KeyBinding> bindings) { m_keymap.borrow_mut()->add_bindings(std::move(bindings)); }
  // Each call builds a new matcher, so the tests carry a sequence forward by passing the last
  // result's pending keystrokes to the next dispatch_key.
  KeystrokeMatcher matcher() const { return KeystrokeMatcher(m_keymap); }

  CheckedCell<Keymap> m_keymap;
};

TEST_F(KeystrokeMatcherTest, EmptyKeymapReturnsOnlyTheContextStack) {
  auto stack = context_stack({"Workspace", "Editor"});
  KeymatchResult result = matcher().dispatch_key({}, keystroke("ctrl-s"), stack);
  EXPECT_TRUE(result.pending.empty());
  EXPECT_FALSE(result.pending_matched);
  EXPECT_TRUE(result.bindings.empty());
  EXPECT_TRUE(result.replays.empty());
  EXPECT_EQ(result.context_stack, stack);
}

TEST_F(KeystrokeMatcherTest, BoundFirstStrokeWaitsForTheSecond) {
  bind({KeyBinding("ctrl-k", Save()), KeyBinding("ctrl-k ctrl-c", SaveAll()), KeyBinding("x", NewThread())});
  auto stack = context_stack({"Editor"});

  // "ctrl-k" has a binding of its own but also begins a later, longer one, so nothing is
  // dispatched yet. pending_matched records that the keystrokes held so far already have a
  // binding.
  KeymatchResult first = matcher().dispatch_key({}, keystroke("ctrl-k"), stack);
  EXPECT_EQ(matched_texts(first.pending), (std::vector<std::string>{"ctrl-k"}));
  EXPECT_TRUE(first.pending_matched);
  EXPECT_TRUE(first.bindings.empty());
  EXPECT_TRUE(first.replays.empty());
  EXPECT_EQ(first.context_stack, stack);

  // This call and the one after the next checks both start from first.pending, trying two
  // continuations of the same state. The second stroke completes the sequence, so Save on "ctrl-k"
  // is dropped without a replay.
  KeymatchResult completed = matcher().dispatch_key(first.pending, keystroke("ctrl-c"), stack);
  EXPECT_TRUE(completed.pending.empty());
  EXPECT_EQ(action_names(completed.bindings), Names{"workspace::SaveAll"});
  EXPECT_TRUE(completed.replays.empty());

  KeymatchResult broken = matcher().dispatch_key(first.pending, keystroke("x"), stack);
  EXPECT_TRUE(broken.pending.empty());
  // "x" cannot continue the sequence, so the held "ctrl-k" is replayed with its own binding, and
  // "x" is then matched as a fresh input.
  EXPECT_EQ(replay_texts(broken.replays), (std::vector<std::string>{"ctrl-k: editor::Save"}));
  EXPECT_EQ(action_names(broken.bindings), Names{"tavrolith::NewThread"});
}

TEST_F(KeystrokeMatcherTest, UnboundFirstStrokeIsReplayedPlain) {
  bind({KeyBinding("ctrl-k ctrl-c", SaveAll())});
  KeymatchResult first = matcher().dispatch_key({}, keystroke("ctrl-k"), {});
  EXPECT_EQ(matched_texts(first.pending), (std::vector<std::string>{"ctrl-k"}));
  // The prefix is held only because of the longer binding. It has none of its own, which is why
  // its replay below carries no action.
  EXPECT_FALSE(first.pending_matched);

  KeymatchResult broken = matcher().dispatch_key(first.pending, keystroke("x"), {});
  EXPECT_EQ(replay_texts(broken.replays), (std::vector<std::string>{"ctrl-k:"}));
  EXPECT_TRUE(broken.bindings.empty());
  EXPECT_TRUE(broken.pending.empty());

  // The breaking keystroke may start a sequence of its own.
  KeymatchResult restarted = matcher().dispatch_key(first.pending, keystroke("ctrl-k"), {});
  EXPECT_EQ(replay_texts(restarted.replays), (std::vector<std::string>{"ctrl-k:"}));
  // "ctrl-k ctrl-k" matches nothing, so the first stroke is replayed and the second is held as a
  // new beginning.
  EXPECT_EQ(matched_texts(restarted.pending), (std::vector<std::string>{"ctrl-k"}));
}

TEST_F(KeystrokeMatcherTest, ThreeStrokesReplayTheBoundPrefix) {
  bind({KeyBinding("ctrl-k ctrl-c", Save()), KeyBinding("ctrl-k ctrl-c ctrl-d", SaveAll()),
        KeyBinding("x", NewThread())});
  KeymatchResult first = matcher().dispatch_key({}, keystroke("ctrl-k"), {});
  KeymatchResult second = matcher().dispatch_key(first.pending, keystroke("ctrl-c"), {});
  EXPECT_EQ(matched_texts(second.pending), (std::vector<std::string>{"ctrl-k", "ctrl-c"}));
  EXPECT_TRUE(second.pending_matched);

  KeymatchResult third = matcher().dispatch_key(second.pending, keystroke("x"), {});
  // The bound prefix "ctrl-k ctrl-c" gives a single replay, reported under its last keystroke.
  // "ctrl-k" gets no entry of its own, as it was consumed by that binding.
  EXPECT_EQ(replay_texts(third.replays), (std::vector<std::string>{"ctrl-c: editor::Save"}));
  EXPECT_EQ(action_names(third.bindings), Names{"tavrolith::NewThread"});
}

TEST_F(KeystrokeMatcherTest, FlushReplaysEveryKeystroke) {
  struct Case {
    const char* why;
    std::vector<KeyBinding> bindings;
    const char* typed;
    std::vector<std::string> replays;
  };
  // Flushing repeats one step until no keystroke is left: take the longest bound prefix as one
  // replay or, if there is none, the first keystroke plain. For "ctrl-k ctrl-c ctrl-k" the first
  // two strokes go to Save rather than "ctrl-k" to SaveAll, and the last stroke then matches
  // SaveAll alone.
  const Case cases[] = {
      {"a bound prefix and a bound key",
       {KeyBinding("ctrl-k ctrl-c", Save()), KeyBinding("x", NewThread())},
       "ctrl-k ctrl-c x",
       {"ctrl-c: editor::Save", "x: tavrolith::NewThread"}},
      {"nothing bound",
       {},
       "ctrl-k ctrl-c x",
       {"ctrl-k:", "ctrl-c:", "x:"}},
      {"the longest bound prefix wins",
       {KeyBinding("ctrl-k", SaveAll()), KeyBinding("ctrl-k ctrl-c", Save())},
       "ctrl-k ctrl-c ctrl-k",
       {"ctrl-c: editor::Save", "ctrl-k: workspace::SaveAll"}},
      {"a bound first stroke alone",
       {KeyBinding("ctrl-k", SaveAll()), KeyBinding("ctrl-k ctrl-c", Save())},
       "ctrl-k",
       {"ctrl-k: workspace::SaveAll"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The fixture's keymap is shared by the cases, so it is emptied first; bindings left over from
    // an earlier case would change the replays.
    m_keymap.borrow_mut()->clear();
    bind(c.bindings);
    EXPECT_EQ(replay_texts(matcher().flush_dispatch(keystrokes(c.typed), {})), c.replays);
  }
}

TEST_F(KeystrokeMatcherTest, ReplayPrefixTakesOneReplay) {
  bind({KeyBinding("ctrl-k ctrl-c", Save())});
  // Performs one such step and hands back the rest. The two-stroke binding consumes "ctrl-k
  // ctrl-c", and "x y" is left for the caller to continue with.
  auto [rest, replays] = matcher().replay_prefix(keystrokes("ctrl-k ctrl-c x y"), {});
  EXPECT_EQ(matched_texts(rest), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(replay_texts(replays), (std::vector<std::string>{"ctrl-c: editor::Save"}));
}

TEST_F(KeystrokeMatcherTest, BrokenInvariantsAreFatal) {
  EXPECT_FATAL(matcher().flush_dispatch({}, {}), "flush_dispatch needs at least one keystroke");
  EXPECT_FATAL(matcher().replay_prefix({}, {}), "replay_prefix needs at least one keystroke");
  // Held in a named variable so that the mutable borrow lasts to the end of the test and overlaps
  // the matcher's read of the keymap.
  auto changing = m_keymap.borrow_mut();
  EXPECT_FATAL(matcher().dispatch_key({}, keystroke("x"), {}), "already mutably borrowed");
}

TEST_F(KeystrokeMatcherTest, HighestPrecedenceBindingForAction) {
  auto stack = context_stack({"Workspace", "Editor"});
  struct Case {
    const char* why;
    std::vector<KeyBinding> bindings;
    // Empty when no binding for the action would be reached by typing its keystrokes.
    std::optional<std::string> keystrokes;  // of the binding found
  };
  // The search is for the latest Save binding whose keystrokes really lead to Save. In the
  // fallback case "ctrl-s" at position 1 is later than "ctrl-d", but typing it reaches SaveAll at
  // position 2, so "ctrl-d" is the answer. The NoAction bound to "Workspace" matches at depth 1,
  // below the Save without predicate at depth 2, and so hides nothing.
  const Case cases[] = {
      {"the action's binding", {KeyBinding("ctrl-s", Save(), "Editor")}, "ctrl-s"},
      {"the latest of several",
       {KeyBinding("ctrl-s", Save(), "Editor"), KeyBinding("ctrl-shift-s", Save(), "Editor")},
       "ctrl-shift-s"},
      {"reaching another action first",
       {KeyBinding("ctrl-s", Save(), "Editor"), KeyBinding("ctrl-s", SaveAll(), "Editor")},
       std::nullopt},
      {"falls back past a shadowed binding",
       {KeyBinding("ctrl-d", Save(), "Editor"), KeyBinding("ctrl-s", Save(), "Editor"),
        KeyBinding("ctrl-s", SaveAll(), "Editor")},
       "ctrl-d"},
      {"no binding", {KeyBinding("ctrl-s", SaveAll())}, std::nullopt},
      {"a NoAction without predicate after it",
       {KeyBinding("ctrl-s", Save(), "Editor"), KeyBinding("ctrl-s", NoAction())},
       std::nullopt},
      {"a NoAction before it",
       {KeyBinding("ctrl-s", NoAction()), KeyBinding("ctrl-s", Save(), "Editor")},
       "ctrl-s"},
      {"a NoAction with a covering predicate",
       {KeyBinding("ctrl-s", Save(), "Workspace > Editor"), KeyBinding("ctrl-s", NoAction(), "Editor")},
       std::nullopt},
      {"a NoAction with a predicate never hides one without",
       {KeyBinding("ctrl-s", Save()), KeyBinding("ctrl-s", NoAction(), "Workspace")},
       "ctrl-s"},
      {"an Unbind of the action",
       {KeyBinding("ctrl-s", Save(), "Editor"), KeyBinding("ctrl-s", Unbind(SharedString("editor::Save")))},
       std::nullopt},
      {"an Unbind of another action",
       {KeyBinding("ctrl-s", Save(), "Editor"), KeyBinding("ctrl-s", Unbind(SharedString("editor::Other")))},
       "ctrl-s"},
      {"not enabled in the stack", {KeyBinding("ctrl-s", Save(), "Terminal")}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_keymap.borrow_mut()->clear();
    bind(c.bindings);
    std::optional<KeyBinding> found = matcher().highest_precedence_binding_for_action(Save(), stack);
    // An assertion rather than an expectation, because the block below dereferences both
    // optionals. A mismatch ends the test, so later cases do not run.
    ASSERT_EQ(found.has_value(), c.keystrokes.has_value());
    if (found) {
      // Comparing the first keystroke is enough, as the bindings in these cases have just one.
      EXPECT_EQ(found->keystrokes().front().inner().unparse(), *c.keystrokes);
      EXPECT_TRUE(found->action().partial_eq(Save()));
    }
  }
}

}  // namespace
}  // namespace fendrel
