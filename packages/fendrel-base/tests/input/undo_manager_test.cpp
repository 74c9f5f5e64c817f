// The undo history driven the way an input drives it: a plain string stands
// for the text, every edit is applied to it and recorded, and each scenario
// checks the steps it leaves and that undoing all of them gives back the
// first text and redoing all of them the last. Then the two caps, no-op
// edits, transactions, the selection and pair records, suspension and
// clearing, and moved change texts.
#include "fendrel_base/input/base/undo_manager.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_base/input/base/inline_token.h"

namespace fendrel_base::input {
namespace {

// Drives the history through Input, which keeps a string and an UndoManager in step: edit changes
// the string and records the matching Change, and undo and redo write the returned Replay back
// into it. The grouping table turns the steps left on the stack into text with describe, compares
// them, then walks the history to both ends. Other tests call UndoManager directly, with offsets
// that need no real text behind them. Offsets count from zero in the text as it stands at that
// moment; in the start text index 10 holds 'a'.
constexpr std::string_view k_start_text = "0123456789abcdefghijklmnopqrst";

// History never looks inside a token delta; one that took out a token
// stands for any.
std::shared_ptr<const TokenDelta> some_token_delta() {
  auto delta = std::make_shared<TokenDelta>();
  delta->removed.push_back({InlineToken("file:a", "@a"), {0, 2}});
  return delta;
}

// Both ranges begin at `at`, but the old one is measured in the text before the change and the new
// one in the text after it: replace(3, "ab", "xyz") gives 3..5 and 3..6. Nothing is applied to a
// text here.
Change replace(std::size_t at, std::string old_text, std::string new_text) {
  const std::size_t old_end = at + old_text.size();
  const std::size_t new_end = at + new_text.size();
  return Change({at, old_end}, std::move(old_text), {at, new_end}, std::move(new_text));
}

CursorSelection caret(std::size_t at, std::size_t id = 0) {
  CursorSelection selection;
  selection.start = at;
  selection.end = at;
  selection.id = id;
  return selection;
}

AutoClosedPairs one_pair(ByteRange open, ByteRange close) {
  AutoClosedPairs pairs;
  pairs.push({open, close});
  return pairs;
}

// An input reduced to its text and its history.
struct Input {
  std::string text{k_start_text};
  UndoManager history;

  // One edit call over `ranges` (descending positions, each in the text of
  // its moment), each replaced by `inserted`; two or more ranges are
  // collected in one transaction of `kind`, as the typed-text path does.
  void edit(std::vector<std::pair<std::size_t, std::size_t>> ranges, const std::string& inserted, EditKind kind) {
    // A lone range is recorded without a transaction and so forms a batch of one. Several ranges
    // must share a transaction, because the size of the batch decides which step it may join.
    const bool grouped = ranges.size() > 1;
    if (grouped)
      history.begin_transaction(kind);
    // Descending order keeps the ranges still to come valid, since an edit at 20 does not move
    // position 10. The earlier result does move: after "x" at 20 and then at 10, the first x
    // stands at 21, so those carets continue at 22 and 11.
    for (auto [start, end] : ranges) {
      // The replaced text has to be read before the string changes, or undo would put back the
      // wrong text.
      Change change = replace(start, text.substr(start, end - start), inserted);
      text.replace(start, end - start, inserted);
      history.record_transaction(std::move(change), kind);
    }
    if (grouped)
      history.commit_transaction();
  }
  void type(std::size_t at, const std::string& letters) {
    // Each letter is a separate edit at the next position, so any joining into one step is the
    // work of the history and not of this helper.
    for (char letter : letters)
      edit({{at, at}}, std::string(1, letter), EditKind::Typing), ++at;
  }
  // `at` is the caret, and the character before it goes, so it must be at least 1.
  void backspace(std::size_t at) { edit({{at - 1, at}}, "", EditKind::DeleteBackward); }
  void delete_forward(std::size_t at) { edit({{at, at + 1}}, "", EditKind::DeleteForward); }

  void apply(const Replay& replay, bool undoing) {
    for (const Change& change : replay.changes) {
      // Undo finds the inserted text at new_range and puts old_text there; redo does the reverse.
      // The changes are played in the order the Replay lists them, because each range is valid
      // only once the ones before it have been applied.
      const ByteRange range = undoing ? change.new_range : change.old_range;
      text.replace(range.start, range.end - range.start, undoing ? change.old_text : change.new_text);
    }
  }
  // Returns false and leaves the text alone when the history has nothing to give back, which is
  // how the tests detect the end of the stack.
  bool undo() {
    std::optional<Replay> replay = history.undo();
    if (replay)
      apply(*replay, true);
    return replay.has_value();
  }
  bool redo() {
    std::optional<Replay> replay = history.redo();
    if (replay)
      apply(*replay, false);
    return replay.has_value();
  }
};

const char* kind_name(EditKind kind) {
  switch (kind) {
    case EditKind::Typing: return "Typing";
    case EditKind::DeleteBackward: return "DeleteBackward";
    case EditKind::DeleteForward: return "DeleteForward";
    case EditKind::Other: return "Other";
  }
  return "?";
}

// "<kind> batch <last_batch_len> merged <merged_count>:" and each change as
// " old.start..old.end 'old' -> new.start..new.end 'new'".
std::string describe(const UndoTransaction& step) {
  std::string out = std::string(kind_name(step.kind)) + " batch " + std::to_string(step.last_batch_len) + " merged " +
                    std::to_string(step.merged_count) + ":";
  // Changes appear in the order they were recorded, so a case also pins down that order and
  // whether neighbouring changes were fused into one.
  for (const Change& change : step.changes)
    out += " " + std::to_string(change.old_range.start) + ".." + std::to_string(change.old_range.end) + " '" +
           change.old_text + "' -> " + std::to_string(change.new_range.start) + ".." +
           std::to_string(change.new_range.end) + " '" + change.new_text + "'";
  return out;
}

std::vector<std::string> describe(const UndoManager& history) {
  std::vector<std::string> out;
  for (const UndoTransaction& step : history.undo_stack())
    out.push_back(describe(step));
  return out;
}

// The steps are listed oldest first, and their number is also how many undos and redos the round
// trip expects to succeed.
struct GroupingCase {
  const char* name;
  std::function<void(Input&)> script;
  std::vector<std::string> steps;
};

TEST(UndoGrouping, StepsAndRoundTrip) {
  const std::vector<GroupingCase> cases = {
      {"typed letters coalesce into one change and count each letter",
       [](Input& in) { in.type(10, "abc"); },
       {"Typing batch 1 merged 3: 10..10 '' -> 10..13 'abc'"}},
      {"Backspaces each ending where the last began form one step",
       [](Input& in) {
         // Typing leaves the caret at 13, and the deletions then take c, b and a. The text is back
         // at its start, yet two steps remain because typing and deleting do not mix. Typed
         // letters fuse into one change, while the deletions stay three changes within one step.
         in.type(10, "abc");
         in.backspace(13), in.backspace(12), in.backspace(11);
       },
       {"Typing batch 1 merged 3: 10..10 '' -> 10..13 'abc'",
        "DeleteBackward batch 1 merged 3: 12..13 'c' -> 12..12 '' 11..12 'b' -> 11..11 '' 10..11 'a' -> 10..10 ''"}},
      {"forward deletions at one place form one step",
       [](Input& in) { in.delete_forward(10), in.delete_forward(10), in.delete_forward(10); },
       {"DeleteForward batch 1 merged 3: 10..11 'a' -> 10..10 '' 10..11 'b' -> 10..10 '' 10..11 'c' -> 10..10 ''"}},
      {"deletions that do not continue each other stand alone",
       [](Input& in) {
         // The first deletion begins at 19 and the second ends at 10, so they do not touch.
         in.backspace(20), in.backspace(10);
         // With '5' gone, index 6 holds '7'. The second deletion starts at 6 instead of 5, so it
         // does not continue the first.
         in.delete_forward(5), in.delete_forward(6);
       },
       {"DeleteBackward batch 1 merged 1: 19..20 'j' -> 19..19 ''",
        "DeleteBackward batch 1 merged 1: 9..10 '9' -> 9..9 ''", "DeleteForward batch 1 merged 1: 5..6 '5' -> 5..5 ''",
        "DeleteForward batch 1 merged 1: 6..7 '7' -> 6..6 ''"}},
      {"two cursors typing: the earlier change shifted by the later one continues",
       [](Input& in) {
         in.edit({{20, 20}, {10, 10}}, "x", EditKind::Typing);
         // The x recorded at 20..21 was pushed on by the x at 10 and now ends at 22, where the
         // first y goes; the other x ends at 11. Both cursors continue, so the step counts four
         // edits while its last batch stays at two.
         in.edit({{22, 22}, {11, 11}}, "y", EditKind::Typing);
       },
       {"Typing batch 2 merged 4: 20..20 '' -> 20..21 'x' 10..10 '' -> 10..11 'x' 22..22 '' -> 22..23 'y' "
        "11..11 '' -> 11..12 'y'"}},
      {"two cursors whose second does not continue start a new step",
       [](Input& in) {
         in.edit({{20, 20}, {10, 10}}, "x", EditKind::Typing);
         // Position 22 continues the first cursor, but 12 misses the second, which ended at 11.
         // One miss sends the whole batch to a new step; it is not split between the two.
         in.edit({{22, 22}, {12, 12}}, "y", EditKind::Typing);
       },
       {"Typing batch 2 merged 2: 20..20 '' -> 20..21 'x' 10..10 '' -> 10..11 'x'",
        "Typing batch 2 merged 2: 22..22 '' -> 22..23 'y' 12..12 '' -> 12..13 'y'"}},
      {"three cursors never join a step whose last batch had two",
       [](Input& in) {
         in.edit({{20, 20}, {10, 10}}, "x", EditKind::Typing);
         // Positions 22 and 11 would continue the two earlier cursors, so the extra one at 26 is
         // what keeps this batch apart.
         in.edit({{26, 26}, {22, 22}, {11, 11}}, "y", EditKind::Typing);
       },
       {"Typing batch 2 merged 2: 20..20 '' -> 20..21 'x' 10..10 '' -> 10..11 'x'",
        "Typing batch 3 merged 3: 26..26 '' -> 26..27 'y' 22..22 '' -> 22..23 'y' 11..11 '' -> 11..12 'y'"}},
      {"moving away and back between letters gives two steps",
       [](Input& in) {
         in.type(10, "a");
         // Stands for the caret leaving and coming back. Position 11 directly follows the 'a', so
         // without the block both letters would form one step.
         in.history.set_merge_blocked(true);
         in.type(11, "b");
       },
       {"Typing batch 1 merged 1: 10..10 '' -> 10..11 'a'", "Typing batch 1 merged 1: 11..11 '' -> 11..12 'b'"}},
      {"a letter, Enter and a letter give three steps",
       [](Input& in) {
         in.type(10, "a");
         // The line break is recorded as Other, which neither joins the typing before it nor lets
         // the letter after it join.
         in.edit({{11, 11}}, "\n", EditKind::Other);
         in.type(12, "b");
       },
       {"Typing batch 1 merged 1: 10..10 '' -> 10..11 'a'", "Other batch 1 merged 1: 11..11 '' -> 11..12 '\n'",
        "Typing batch 1 merged 1: 12..12 '' -> 12..13 'b'"}},
      {"a paste stands alone and the next letter starts another step",
       [](Input& in) {
         in.type(10, "a");
         // The paste covers 11..14, so the next letter goes in at 14, directly after it, and still
         // starts a step.
         in.edit({{11, 11}}, "xyz", EditKind::Other);
         in.type(14, "b");
       },
       {"Typing batch 1 merged 1: 10..10 '' -> 10..11 'a'", "Other batch 1 merged 1: 11..11 '' -> 11..14 'xyz'",
        "Typing batch 1 merged 1: 14..14 '' -> 14..15 'b'"}},
      {"Backspace over a selection is its own step between backspaces",
       [](Input& in) {
         in.backspace(20);
         // With 'j' gone, 15..19 covers "fghi". The Backspace after it ends at 15, exactly where
         // this deletion began, so it is the kind of the edit and not its place that separates the
         // steps.
         in.edit({{15, 19}}, "", EditKind::Other);
         in.backspace(15);
       },
       {"DeleteBackward batch 1 merged 1: 19..20 'j' -> 19..19 ''",
        "Other batch 1 merged 1: 15..19 'fghi' -> 15..15 ''", "DeleteBackward batch 1 merged 1: 14..15 'e' -> 14..14 ''"}},
      {"replacing text by the same text is not recorded and the next letter starts another step",
       [](Input& in) {
         in.type(10, "a");
         // Index 3 already holds '3'. Nothing is recorded, but merging is blocked all the same, so
         // the 'b' at 11 does not join the 'a' that ends there.
         in.edit({{3, 4}}, "3", EditKind::Other);
         in.type(11, "b");
       },
       {"Typing batch 1 merged 1: 10..10 '' -> 10..11 'a'", "Typing batch 1 merged 1: 11..11 '' -> 11..12 'b'"}},
      {"Backspaces of two cursors, one at the start of the text, are a step each",
       [](Input& in) {
         // The empty range at 0 deletes nothing and is dropped, which leaves one change in each
         // transaction and hence a batch of one. The next deletion, 8..9, ends where 9..10 began,
         // yet the steps stay separate.
         in.edit({{9, 10}, {0, 0}}, "", EditKind::DeleteBackward);
         in.edit({{8, 9}, {0, 0}}, "", EditKind::DeleteBackward);
         in.edit({{7, 8}, {0, 0}}, "", EditKind::DeleteBackward);
       },
       {"DeleteBackward batch 1 merged 1: 9..10 '9' -> 9..9 ''", "DeleteBackward batch 1 merged 1: 8..9 '8' -> 8..8 ''",
        "DeleteBackward batch 1 merged 1: 7..8 '7' -> 7..7 ''"}},
      {"a change with a token delta never merges",
       [](Input& in) {
         in.type(10, "a");
         Change tokened = replace(11, "", "b");
         tokened.token_delta = some_token_delta();
         // The change is recorded by hand because edit attaches no token delta, so the string must
         // be updated by hand too; otherwise undoing 11..12 would take out a letter of the start
         // text.
         in.text.insert(11, "b");
         in.history.record_transaction(std::move(tokened), EditKind::Typing);
       },
       {"Typing batch 1 merged 1: 10..10 '' -> 10..11 'a'", "Typing batch 1 merged 1: 11..11 '' -> 11..12 'b'"}},
      {"a typed line break does not join the typing before it",
       [](Input& in) {
         in.type(10, "a");
         // The kind is Typing and the position continues the 'a', so the line break in the text is
         // what keeps the two apart.
         in.edit({{11, 11}}, "\r", EditKind::Typing);
       },
       {"Typing batch 1 merged 1: 10..10 '' -> 10..11 'a'", "Typing batch 1 merged 1: 11..11 '' -> 11..12 '\r'"}},
      {"typing after a typed line break does not join it",
       [](Input& in) {
         in.edit({{10, 10}}, "\r", EditKind::Typing);
         in.type(11, "b");
       },
       {"Typing batch 1 merged 1: 10..10 '' -> 10..11 '\r'", "Typing batch 1 merged 1: 11..11 '' -> 11..12 'b'"}},
  };
  for (const GroupingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Input input;
    c.script(input);
    EXPECT_EQ(describe(input.history), c.steps);
    // Kept before the first undo, as the redo half has to arrive at this same text.
    const std::string edited = input.text;
    for (std::size_t i = 0; i < c.steps.size(); ++i)
      EXPECT_TRUE(input.undo());
    // One undo more than the expected steps must fail, which shows that no further step is hidden
    // in the history.
    EXPECT_FALSE(input.undo());
    EXPECT_EQ(input.text, k_start_text);
    for (std::size_t i = 0; i < c.steps.size(); ++i)
      EXPECT_TRUE(input.redo());
    EXPECT_FALSE(input.redo());
    EXPECT_EQ(input.text, edited);
  }
}

// Batches whose positions would continue the top step still start a new
// one when their cursor count differs from that of the step's last batch.
TEST(UndoGrouping, ABatchJoinsOnlyAStepWithTheSameCursorCount) {
  UndoManager history;
  history.push_batch({replace(20, "k", ""), replace(10, "a", "")}, EditKind::DeleteForward);
  // Once 'k' at 20 and 'a' at 10 are gone, the place of the first cursor has moved to 19 while the
  // second is still at 10. Both deletions therefore continue, and the step count below stays at
  // one.
  history.push_batch({replace(19, "l", ""), replace(10, "b", "")}, EditKind::DeleteForward);
  ASSERT_EQ(history.undo_stack().size(), 1u);
  // Each of these starts where the counterpart among the step's last three
  // changes started, once moved by the deletions after it.
  history.push_batch({replace(8, "x", ""), replace(18, "y", ""), replace(10, "z", "")}, EditKind::DeleteForward);
  ASSERT_EQ(history.undo_stack().size(), 2u);
  EXPECT_EQ(history.undo_stack().back().last_batch_len, 3u);
  // An empty batch adds no step.
  history.push_batch({}, EditKind::DeleteForward);
  EXPECT_EQ(history.undo_stack().size(), 2u);
}

// Pushing an Other step blocks the next merge; pushing any other kind, or
// merging, clears the block.
TEST(UndoGrouping, MergeBlockedFollowsThePushedKind) {
  UndoManager history;
  history.record_transaction(replace(0, "", "\n"), EditKind::Other);
  EXPECT_TRUE(history.merge_blocked());
  // The letter follows the line break directly but may not merge with it. Pushing it as a step of
  // its own lifts the block, so the 'b' after it merges and two steps remain.
  history.record_transaction(replace(1, "", "a"), EditKind::Typing);
  EXPECT_FALSE(history.merge_blocked());
  history.record_transaction(replace(2, "", "b"), EditKind::Typing);
  EXPECT_FALSE(history.merge_blocked());
  EXPECT_EQ(history.undo_stack().size(), 2u);
}

TEST(UndoGrouping, AStepTakesAThousandTypedLetters) {
  Input input;
  // The letters fuse into a single change, so the limit is on merged_count and not on the number
  // of changes.
  input.type(0, std::string(1000, 'a'));
  ASSERT_EQ(input.history.undo_stack().size(), 1u);
  EXPECT_EQ(input.history.undo_stack().back().merged_count, 1000u);
  EXPECT_EQ(input.history.undo_stack().back().changes.size(), 1u);
  // This letter continues at the right place with the right kind; the full step alone forces a new
  // one.
  input.type(1000, "b");
  EXPECT_EQ(describe(input.history).back(), "Typing batch 1 merged 1: 1000..1000 '' -> 1000..1001 'b'");
}

TEST(UndoGrouping, TheOldestOfAThousandStepsGoesWithoutMovingTheOthers) {
  UndoManager history;
  // The kind Other keeps these adjacent insertions from merging, so each makes a step and the
  // stack is filled exactly to its cap.
  for (std::size_t i = 0; i < UndoManager::k_max_steps; ++i)
    history.record_transaction(replace(i, "", "x"), EditKind::Other);
  ASSERT_EQ(history.undo_stack().size(), 1000u);
  // The address is compared after the oldest step has gone. A container that moves its elements up
  // when the front is removed, as a vector does, would fail here.
  const UndoTransaction* second = &history.undo_stack()[1];
  history.record_transaction(replace(1000, "", "y"), EditKind::Other);
  ASSERT_EQ(history.undo_stack().size(), 1000u);
  EXPECT_EQ(&history.undo_stack().front(), second);
  EXPECT_EQ(history.undo_stack().front().changes.front().old_range.start, 1u);
  EXPECT_EQ(history.undo_stack().back().changes.front().new_text, "y");
}

TEST(UndoHistory, EditsDiscardRedoButNoOpsKeepIt) {
  Input input;
  input.type(10, "a");
  EXPECT_FALSE(input.history.redo().has_value());
  ASSERT_TRUE(input.undo());
  ASSERT_EQ(input.history.redo_stack().size(), 1u);

  // The text is the same before and after, so the call reports false and the redo stack survives.
  // It still blocks merging, as the next check shows.
  EXPECT_FALSE(input.history.record_transaction(replace(3, "3", "3"), EditKind::Other));
  EXPECT_TRUE(input.history.merge_blocked());
  ASSERT_TRUE(input.redo());
  EXPECT_EQ(input.text, "0123456789aabcdefghijklmnopqrst");

  ASSERT_TRUE(input.undo());
  // A real edit makes the undone step impossible to replay at its old offsets, so it empties the
  // redo stack.
  input.type(0, "z");
  EXPECT_TRUE(input.history.redo_stack().empty());
  EXPECT_FALSE(input.redo());
}

struct TransactionCase {
  const char* name;
  std::vector<Change> changes;
  bool recorded;
};

TEST(UndoTransactions, ChangesThatChainBackRecordNothing) {
  // A transaction counts as nothing when each change rewrites the result of the one before and the
  // last text equals the first: "3" to "x" to "xy" to "3". In the fourth case the first old text
  // and the last new text are also equal, but the changes lie at 3 and 8, so it is recorded.
  const std::vector<TransactionCase> cases = {
      {"a composition that ends with the letter it replaced",
       {replace(3, "3", "x"), replace(3, "x", "xy"), replace(3, "xy", "3")},
       false},
      {"text inserted and removed again", {replace(5, "", "ab"), replace(5, "ab", "")}, false},
      {"a composition that ends elsewhere", {replace(3, "3", "x"), replace(3, "x", "y")}, true},
      {"changes that do not rewrite each other", {replace(3, "3", "x"), replace(8, "x", "3")}, true},
      {"an empty transaction", {}, false},
  };
  for (const TransactionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Input input;
    // Typing and undoing a letter leaves one step to redo and none to undo. The counts below then
    // show whether the commit pushed a step and whether it discarded the redo step.
    input.type(20, "q");
    ASSERT_TRUE(input.undo());
    input.history.begin_transaction(EditKind::Other);
    for (const Change& change : c.changes)
      input.history.record_transaction(change, EditKind::Typing);
    input.history.commit_transaction();
    EXPECT_EQ(input.history.undo_stack().size(), c.recorded ? 1u : 0u);
    EXPECT_EQ(input.history.redo_stack().size(), c.recorded ? 0u : 1u);
    EXPECT_FALSE(input.history.pending().has_value());
  }
}

TEST(UndoTransactions, NestingSelectionsAndUndoWhileOpen) {
  UndoManager history;
  // The outermost level sets the kind of the step; the Other of the nested level and of the
  // records inside it does not show in the result.
  history.begin_transaction(EditKind::Typing);
  history.begin_transaction(EditKind::Other);
  history.record_transaction(replace(20, "", "x"), EditKind::Other);
  history.record_selections({caret(20, 1)}, {caret(21, 1)});
  history.record_transaction(replace(10, "", "x"), EditKind::Other);
  // The second record keeps the earlier selections before the step, so the caret at 99 is dropped,
  // while its selections after the step replace the earlier ones.
  history.record_selections({caret(99)}, {caret(11, 1), caret(22, 2)});
  history.record_auto_closed_pairs(one_pair({1, 2}, {2, 3}), AutoClosedPairs());
  // Closes the inner level only. The changes stay pending and nothing reaches the undo stack yet.
  history.commit_transaction();
  EXPECT_EQ(history.depth(), 1u);
  EXPECT_TRUE(history.undo_stack().empty());

  // Undo closes the open level, pushes the step in the outermost kind and
  // gives back what stood before it.
  std::optional<Replay> replay = history.undo();
  ASSERT_TRUE(replay.has_value());
  EXPECT_EQ(history.depth(), 0u);
  ASSERT_EQ(replay->changes.size(), 2u);
  // Undo lists the newest change first. The insertion at 10 was made after the one at 20 and has
  // to go first, or the x to be removed would not be at 20..21.
  EXPECT_EQ(replay->changes[0].old_range.start, 10u);
  EXPECT_EQ(replay->changes[1].old_range.start, 20u);
  EXPECT_EQ(replay->selections, std::vector{caret(20, 1)});
  EXPECT_EQ(replay->auto_closed_pairs, one_pair({1, 2}, {2, 3}));
  ASSERT_EQ(history.redo_stack().size(), 1u);
  EXPECT_EQ(history.redo_stack().back().kind, EditKind::Typing);

  replay = history.redo();
  ASSERT_TRUE(replay.has_value());
  // Redo uses the recorded order again, so 20 comes before 10.
  EXPECT_EQ(replay->changes[0].old_range.start, 20u);
  EXPECT_EQ(replay->selections, (std::vector{caret(11, 1), caret(22, 2)}));
  EXPECT_EQ(replay->auto_closed_pairs, AutoClosedPairs());
}

TEST(UndoTransactions, RecordsFoldIntoTheTopStepOutsideATransaction) {
  UndoManager history;
  // There is no step yet for this record to fold into, so it is dropped; the step pushed below
  // does not pick it up.
  history.record_selections({caret(1)}, {caret(2)});
  history.record_auto_closed_pairs_after(one_pair({0, 1}, {1, 2}));
  history.record_transaction(replace(0, "", "("), EditKind::Typing);
  history.record_selections({caret(0)}, {caret(1)});
  // Folding follows the same rule as inside a transaction: the first selections before the step
  // stay and the last ones after it win.
  history.record_selections({caret(5)}, {caret(1, 7)});
  history.record_auto_closed_pairs_after(one_pair({0, 1}, {1, 2}));
  const UndoTransaction& top = history.undo_stack().back();
  EXPECT_EQ(top.selections_before, std::vector{caret(0)});
  EXPECT_EQ(top.selections_after, std::vector{caret(1, 7)});
  // Only the pairs after the step were given, and the side before it stays unset instead of
  // becoming an empty set.
  EXPECT_FALSE(top.auto_closed_before.has_value());
  EXPECT_EQ(top.auto_closed_after, one_pair({0, 1}, {1, 2}));
}

TEST(UndoHistory, SuspendedRecordsNothingAndClearKeepsSuspension) {
  UndoManager history;
  history.record_transaction(replace(0, "", "a"), EditKind::Typing);
  history.set_suspended(true);
  // While suspended the history refuses the change and ignores the selections and pairs, so the
  // step recorded earlier must come out untouched.
  EXPECT_FALSE(history.record_transaction(replace(1, "", "b"), EditKind::Typing));
  history.record_selections({caret(0)}, {caret(9)});
  history.record_auto_closed_pairs_after(one_pair({0, 1}, {1, 2}));
  ASSERT_EQ(describe(history), std::vector<std::string>{"Typing batch 1 merged 1: 0..0 '' -> 0..1 'a'"});
  EXPECT_FALSE(history.undo_stack().back().selections_after.has_value());
  EXPECT_FALSE(history.undo_stack().back().auto_closed_after.has_value());

  // Gives clear an open transaction, a merge block and a kind hint to remove besides the recorded
  // step. Suspension is the one setting here that survives it.
  history.begin_transaction(EditKind::Other);
  history.set_merge_blocked(true);
  history.set_kind_hint(EditKind::DeleteForward);
  history.clear();
  EXPECT_TRUE(history.suspended());
  EXPECT_TRUE(history.undo_stack().empty());
  EXPECT_FALSE(history.pending().has_value());
  EXPECT_EQ(history.depth(), 0u);
  EXPECT_FALSE(history.merge_blocked());
  EXPECT_FALSE(history.kind_hint().has_value());
  EXPECT_FALSE(history.undo().has_value());

  history.set_kind_hint(EditKind::Other);
  // Taking the hint also resets it, so it serves a single edit.
  EXPECT_EQ(history.take_kind_hint(), EditKind::Other);
  EXPECT_FALSE(history.kind_hint().has_value());
}

TEST(UndoHistory, APastedTextIsMovedInNotCopied) {
  UndoManager history;
  // At 65536 bytes the text is too long for a string's inline buffer, so a move keeps the address
  // of its bytes and a copy does not. A short text could change address even when moved.
  std::string pasted(1 << 16, 'p');
  const char* bytes = pasted.data();
  history.record_transaction(Change({4, 4}, {}, {4, 4 + pasted.size()}, std::move(pasted)), EditKind::Other);
  EXPECT_EQ(history.undo_stack().back().changes.front().new_text.data(), bytes);
}

struct ShiftCase {
  std::ptrdiff_t amount;
  ByteRange old_range;
  ByteRange new_range;
};

TEST(ChangeShifted, MovesEveryOffsetAndStopsAtZero) {
  Change change = replace(3, "ab", "xyz");
  change.token_delta = some_token_delta();
  // Each offset stops at zero by itself, so a range can shrink: moving 3..5 and 3..6 by -5 gives
  // 0..0 and 0..1. The texts keep their full length regardless.
  const std::vector<ShiftCase> cases = {
      {0, {3, 5}, {3, 6}},
      {4, {7, 9}, {7, 10}},
      {-3, {0, 2}, {0, 3}},
      {-5, {0, 0}, {0, 1}},
      {-100, {0, 0}, {0, 0}},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.amount);
    const Change moved = change.shifted(c.amount);
    EXPECT_EQ(moved.old_range, c.old_range);
    EXPECT_EQ(moved.new_range, c.new_range);
    EXPECT_EQ(moved.old_text, "ab");
    EXPECT_EQ(moved.new_text, "xyz");
    EXPECT_EQ(moved.token_delta, change.token_delta);
  }
  // Plain addition would wrap round to 3, so the result stops at the largest offset instead.
  EXPECT_EQ(shift_offset(SIZE_MAX - 1, 5), SIZE_MAX);
  // The most negative amount has no positive counterpart in its own type, so it is a case of its
  // own for code that subtracts the magnitude.
  EXPECT_EQ(shift_offset(7, PTRDIFF_MIN), 0u);
}

}  // namespace
}  // namespace fendrel_base::input
