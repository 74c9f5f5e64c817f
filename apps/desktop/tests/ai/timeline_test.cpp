// The transcript's rows from a thread's records: merging work, folding
// finished turns, live rows, what is left out, the early return, the
// splice that keeps unchanged rows, re-measuring single rows, the records
// revision, the turn numbers of provider ids, and sizes of bad input that
// must stay cheap.
#include "desktop/ai/timeline/timeline.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace desktop::ai::timeline {
namespace {

// A small thread: its records and what `sync` reads of it.
struct TimelineThread {
  // The index of the first loaded message. Positions and message rows count from the start of the
  // whole thread, so with a start of 10 the first message in the vector is message 10.
  std::uint64_t start = 0;
  std::vector<Message> messages;
  std::vector<ActivityEntry> activities;
  std::vector<changes::ChangeEntry> changes;
  std::vector<handoff::Handoff> handoffs;
  std::optional<std::string> status;
  bool running = false;
  std::uint64_t running_turn = 0;
  std::uint64_t revision = 0;

  // Only the status is set under a condition, so a thread without one hands over the default and
  // gets no status row. Call this again after each change to the thread, as the syncs below do, to
  // pass on the current state.
  Records records() const {
    Records r;
    r.start = start;
    r.messages = messages;
    r.activities = activities;
    r.changes = changes;
    r.handoffs = handoffs;
    if (status)
      r.status = *status;
    r.running = running;
    r.running_turn = running_turn;
    r.revision = revision;
    return r;
  }
  // Leaves the provider id unset, so a prompt carries no turn number of its own. Like the other
  // builders it returns the thread, which lets a test write the records in the order they
  // happened.
  TimelineThread& user(std::int64_t time = 0) {
    Message m;
    m.role = Role::User;
    m.body = fendrel::SharedString("prompt");
    m.time = time;
    messages.push_back(m);
    return *this;
  }
  TimelineThread& reply(std::uint64_t turn, std::int64_t time = 0, std::int64_t ended = 0) {
    Message m;
    m.role = Role::Assistant;
    m.body = fendrel::SharedString("reply");
    // The number before the colon is what ties the message to its turn. The size is read before
    // the push, so the third message of a thread in turn 5 gets "5:m2".
    m.provider_id = std::to_string(turn) + ":m" + std::to_string(messages.size());
    m.time = time;
    m.ended = ended;
    messages.push_back(m);
    return *this;
  }
  TimelineThread& reasoning(std::uint64_t turn) {
    Message m;
    m.role = Role::Reasoning;
    m.provider_id = std::to_string(turn) + ":reasoning:r" + std::to_string(messages.size());
    messages.push_back(m);
    return *this;
  }
  // An activity shown before the next message.
  TimelineThread& step(std::uint64_t turn, std::string id) {
    ActivityEntry entry;
    entry.turn = turn;
    // The position is the index the next message will get: after one prompt with a start of 0 it
    // is 1, which puts the activity between message 0 and message 1. Calling step() before or
    // after reply() therefore decides where the row lands.
    entry.position = start + messages.size();
    entry.item.id = std::move(id);
    activities.push_back(entry);
    return *this;
  }
  // With files set to false the entry is recorded but has nothing in it, which is how the tests
  // get a change set that must not become a row.
  TimelineThread& change(std::uint64_t turn, bool files = true) {
    changes::ChangeEntry entry;
    entry.turn = turn;
    entry.position = start + messages.size();
    if (files)
      entry.changes.files.emplace_back();
    changes.push_back(entry);
    return *this;
  }
};

Row msg(std::uint64_t index) { return Row::message(index); }
// The fields of Row::Work are filled by position: steps, turn, live. Live is false unless asked
// for, as it is expected only on the last work row of a running turn.
Row work(std::uint64_t turn, std::vector<Step> steps, bool live = false) {
  return Row{Row::Work{std::move(steps), turn, live}};
}
Step acts(std::uint64_t turn, std::vector<std::string> ids) { return Activities{std::move(ids), turn}; }
Step thought(std::uint64_t index) { return Reasoning{index}; }
Row summary(std::uint64_t turn, std::optional<std::int64_t> duration) { return Row{Row::TurnSummary{duration, turn}}; }
Row status_row() { return Row{Row::Status{}}; }

using fendrel::ListItem;

std::vector<ListItem> timeline_items(const Timeline& t) { return t.list().items().items(); }

TEST(Timeline, RecordsBecomeRows) {
  using Folded = std::vector<std::optional<std::uint64_t>>;
  struct Case {
    const char* why;
    TimelineThread thread;
    // What one sync must give. The folded list runs parallel to the rows and holds the turn whose
    // summary hides a row, or nothing for a row that stays visible. The prompts are row indexes of
    // user messages, not message indexes.
    std::vector<Row> rows;
    Folded folded;
    std::vector<std::size_t> prompts;
  };
  std::vector<Case> cases;
  cases.push_back({"an empty thread has no rows", {}, {}, {}, {}});
  {
    TimelineThread t;
    t.status = "Thinking";
    cases.push_back({"a status alone is one row", t, {status_row()}, {std::nullopt}, {}});
  }
  {
    TimelineThread t;
    // The activities a and b share position 1, the reasoning is message 1, and c comes after it at
    // position 2. All belong to turn 5, so they become one work row whose three steps keep that
    // order.
    t.user().step(5, "a").step(5, "b").reasoning(5).step(5, "c").reply(5);
    cases.push_back({"work of one turn merges; two rows make no summary",
                     t,
                     {msg(0), work(5, {acts(5, {"a", "b"}), thought(1), acts(5, {"c"})}), msg(2)},
                     {std::nullopt, std::nullopt, std::nullopt},
                     {0}});
  }
  {
    TimelineThread t;
    // The turn runs from the prompt at 100 to the end of the last reply at 160, so the summary
    // says 60. Turn 3 has four rows, and the three before the last reply are folded.
    t.user(100).step(3, "a").reply(3, 130).step(3, "b").reply(3, 150, 160);
    cases.push_back({"a finished turn folds all but its reply under a summary",
                     t,
                     {msg(0), summary(3, 60), work(3, {acts(3, {"a"})}), msg(1), work(3, {acts(3, {"b"})}), msg(2)},
                     {std::nullopt, std::nullopt, 3, 3, 3, std::nullopt},
                     {0}});
  }
  {
    TimelineThread t;
    t.user(100).step(3, "a").reply(3, 130).step(3, "b").reply(3, 150);
    cases.push_back({"an unended reply counts from its own time",
                     t,
                     {msg(0), summary(3, 50), work(3, {acts(3, {"a"})}), msg(1), work(3, {acts(3, {"b"})}), msg(2)},
                     {std::nullopt, std::nullopt, 3, 3, 3, std::nullopt},
                     {0}});
  }
  {
    TimelineThread t;
    // The last reply at 150 lies before the prompt at 200, which would give -50. The summary then
    // carries no duration, but the turn is folded all the same.
    t.user(200).step(3, "a").reply(3, 130).step(3, "b").reply(3, 150);
    cases.push_back({"a prompt after the reply gives no duration",
                     t,
                     {msg(0), summary(3, std::nullopt), work(3, {acts(3, {"a"})}), msg(1), work(3, {acts(3, {"b"})}),
                      msg(2)},
                     {std::nullopt, std::nullopt, 3, 3, 3, std::nullopt},
                     {0}});
  }
  {
    TimelineThread t;
    t.user(100).step(3, "a").reply(3, 130).step(3, "b").reply(3, 150);
    t.running = true;
    t.running_turn = 3;
    cases.push_back({"the running turn neither folds nor is live when work is not last",
                     t,
                     {msg(0), work(3, {acts(3, {"a"})}), msg(1), work(3, {acts(3, {"b"})}), msg(2)},
                     Folded(5),
                     {0}});
  }
  {
    TimelineThread t;
    // Activity b comes after the reply, so its work row ends the list and is live. The row with a
    // belongs to the same running turn but is not last, so it stays plain.
    t.user().step(4, "a").reply(4).step(4, "b");
    t.running = true;
    t.running_turn = 4;
    cases.push_back({"the last work row of the running turn is live",
                     t,
                     {msg(0), work(4, {acts(4, {"a"})}), msg(1), work(4, {acts(4, {"b"})}, true)},
                     Folded(4),
                     {0}});
  }
  {
    TimelineThread t;
    // All three records share position 1. The change row carries the turn number 4, not the
    // entry's index in the list, and no summary is made for this turn.
    t.user().step(4, "a").change(4, false).change(4).reply(4);
    cases.push_back({"an empty change set yields no row; a change splits the work",
                     t,
                     {msg(0), work(4, {acts(4, {"a"})}), Row{Row::Changes{4}}, msg(1)},
                     Folded(4),
                     {0}});
  }
  {
    TimelineThread t;
    t.start = 10;
    t.handoffs.push_back({});
    t.handoffs.back().position = 3;
    t.user();
    t.handoffs.push_back({});
    // Position 11 is the index of the second loaded message, so this hand-off is shown between
    // messages 10 and 11. The row holds its index in the hand-off list, 1, although the entry at
    // index 0 has no row.
    t.handoffs.back().position = 11;
    t.step(7, "a");
    // Replaces the position 11 that step() gave with one from before the loaded messages. The
    // activity then comes first, which moves the prompt to row 1.
    t.activities.back().position = 2;
    t.reply(7);
    cases.push_back({"a hand-off before the first loaded message is left out; activities never are",
                     t,
                     {work(7, {acts(7, {"a"})}), msg(10), Row{Row::Handoff{1}}, msg(11)},
                     Folded(4),
                     {1}});
  }
  {
    TimelineThread t;
    t.user();
    // Both activities join one work row of turn 6, but they remain two steps, since each step
    // keeps its own turn, 0 and 6.
    t.step(0, "x");
    t.step(6, "y");
    t.reply(6);
    cases.push_back({"work of turn 0 takes the next turn's number",
                     t,
                     {msg(0), work(6, {acts(0, {"x"}), acts(6, {"y"})}), msg(1)},
                     Folded(3),
                     {0}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new timeline for each case, so the rows come from a full build and not from a splice
    // against the rows of the case before.
    Timeline timeline = Timeline::make();
    timeline.sync(c.thread.records());
    EXPECT_EQ(timeline.rows(), c.rows);
    EXPECT_EQ(timeline.folded(), c.folded);
    EXPECT_EQ(*timeline.prompts(), c.prompts);
    // The list draws by row index, so its length has to match the rows after every sync.
    EXPECT_EQ(timeline.list().len(), c.rows.size());
  }
}

// States what holds before the first sync: no rows, the view at the very start, and following
// already on, so that the first rows to arrive are followed without any scrolling.
TEST(Timeline, ANewTimelineFollowsItsEndFromNoRows) {
  Timeline timeline = Timeline::make();
  EXPECT_EQ(timeline.list().len(), 0u);
  EXPECT_TRUE(timeline.following());
  EXPECT_EQ(timeline.list().scroll_position(), (fendrel::ListOffset{0, fendrel::Pixels(0)}));
  EXPECT_EQ(timeline.list().inner()->borrow()->gravity, fendrel::ListGravity::Top);
  EXPECT_FLOAT_EQ(timeline.list().inner()->borrow()->overdraw.value(), 320.0f);
}

// Rows that did not change keep their measured items; the equal second
// sync returns before touching anything; a status-only change splices
// nothing and measures the status row again.
TEST(Timeline, SyncSplicesOnlyTheChangedMiddle) {
  TimelineThread t;
  t.user().step(1, "a").reply(1).user();
  t.status = "Working";
  Timeline timeline = Timeline::make();
  timeline.sync(t.records());
  // Two prompts, the work row, the reply and the status. Turn 1 has just two rows, so there is no
  // summary, and the status row is the last, at index 4.
  ASSERT_EQ(timeline.rows().size(), 5u);
  // This handle shares its state with the timeline's own list: the items written through it below
  // are the ones the timeline splices later.
  fendrel::ListState list = timeline.list();
  list.apply_uniform_item_height(fendrel::px(30));
  {
    // As a frame would leave them: all measured.
    auto inner = list.inner()->borrow_mut();
    std::vector<ListItem> measured(inner->len(), ListItem::measured_at({fendrel::px(100), fendrel::px(30)}, std::nullopt));
    inner->items = fendrel::ListItems::from_items(std::move(measured));
  }
  // Kept to compare the pointer, not the contents. The prompts are the same after a status change,
  // so only a new object tells a rebuild from an early return.
  const auto prompts_before = timeline.prompts();

  timeline.sync(t.records());
  EXPECT_EQ(timeline.prompts(), prompts_before) << "the equal second sync returns early";
  for (const ListItem& item : timeline_items(timeline))
    EXPECT_TRUE(item.measured);

  t.status = "Reading files";
  timeline.sync(t.records());
  EXPECT_NE(timeline.prompts(), prompts_before) << "a status change rebuilds";
  std::vector<ListItem> items = timeline_items(timeline);
  ASSERT_EQ(items.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(items[i].measured) << i;
  EXPECT_FALSE(items[4].measured) << "the status row is measured again";
  EXPECT_FLOAT_EQ(items[4].height(), 30.0f) << "keeping its size as the estimate";

  // One appended reply: the rows before it keep their items.
  t.status.reset();
  // The status row leaves and a reply arrives, so the count stays at five and only index 4 is
  // replaced.
  t.reply(2);
  timeline.sync(t.records());
  items = timeline_items(timeline);
  ASSERT_EQ(timeline.rows().size(), 5u);
  EXPECT_EQ(timeline.rows().back(), msg(3));
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(items[i].measured) << i;
  EXPECT_FALSE(items[4].measured);
  // The replaced row starts from the default estimate and not from the 30 of the status row,
  // because it is a different row and not the same one measured again.
  EXPECT_FLOAT_EQ(items[4].height(), Timeline::k_estimate);
}

// Records added one at a time come out as one build of them all would,
// whether they fold into the last row, open a turn's summary or change it.
TEST(Timeline, RecordsAddedOneByOneGiveTheRowsOfOneBuild) {
  // Mixes the cases that change earlier rows: a second reply that folds turn 1, a repeated
  // activity id, a change set, and work of turn 0 after the last reply. Turn 1 runs from 10 to 30.
  TimelineThread whole;
  whole.user(10).step(1, "a").step(1, "b").reasoning(1).reply(1, 20).step(1, "c").reply(1, 25, 30);
  whole.user(40).step(2, "d").step(2, "d").change(2).reply(2, 50).step(0, "e").user(60);
  Timeline stepped = Timeline::make();
  TimelineThread growing;
  // Interleave the lists as they would grow: each message, then the
  // records shown before the next one.
  std::size_t activity = 0, change = 0;
  // Runs one step past the last message so that records placed after it would be added as well. At
  // each position the activities and changes go in before the message, because a position names
  // the message they stand in front of.
  for (std::size_t m = 0; m <= whole.messages.size(); ++m) {
    while (activity < whole.activities.size() && whole.activities[activity].position == m) {
      growing.activities.push_back(whole.activities[activity++]);
      // A sync follows every single record, 14 in all, so each splice starts from the rows that
      // the one before left. An error in any of them would carry through to the final comparison.
      stepped.sync(growing.records());
    }
    while (change < whole.changes.size() && whole.changes[change].position == m) {
      growing.changes.push_back(whole.changes[change++]);
      stepped.sync(growing.records());
    }
    if (m < whole.messages.size()) {
      growing.messages.push_back(whole.messages[m]);
      stepped.sync(growing.records());
    }
  }
  Timeline built = Timeline::make();
  built.sync(whole.records());
  EXPECT_EQ(stepped.rows(), built.rows());
  EXPECT_EQ(stepped.folded(), built.folded());
  EXPECT_EQ(*stepped.prompts(), *built.prompts());
  EXPECT_EQ(stepped.list().len(), built.rows().size());
}

// A cut followed in the same update by as many new records (a rewind and
// resend) keeps the counts: the revision makes the rows follow, and the
// view stays inside them.
TEST(Timeline, ARaisedRevisionRebuildsEqualCounts) {
  TimelineThread t;
  t.user().step(1, "a").reply(1).user().step(2, "b").reply(2);
  Timeline timeline = Timeline::make();
  timeline.sync(t.records());
  const std::vector<Row> before = timeline.rows();
  ASSERT_EQ(before.size(), 6u);
  fendrel::ListState list = timeline.list();
  // Puts the view on the last of six rows. The rebuild leaves five, so index 5 is then no longer a
  // row, only the end of the list.
  list.jump_to_item(5);
  // The second turn was cut and sent again: the same counts, other records.
  TimelineThread resent = t;
  // The activity moves into turn 1 in front of its reply and joins the work row there. That
  // removes the second work row, so six rows become five while the counts of messages and
  // activities stay equal.
  resent.activities[1].turn = 1;
  resent.activities[1].position = 1;
  resent.activities[1].item.id = "z";
  resent.messages[3].provider_id = "3:m";
  timeline.sync(resent.records());
  EXPECT_EQ(timeline.rows(), before) << "equal counts alone return early";
  // Anyone who replaces records without changing their number has to raise this, since the counts
  // are otherwise all that tells the sync that something changed.
  resent.revision = 1;
  timeline.sync(resent.records());
  Timeline fresh = Timeline::make();
  fresh.sync(resent.records());
  EXPECT_EQ(timeline.rows(), fresh.rows());
  EXPECT_EQ(timeline.rows().size(), 5u);
  EXPECT_LE(timeline.list().scroll_position().item_ix, timeline.list().len()) << "the view stays inside the rows";
}

TEST(Timeline, InvalidatingMeasuresOneRowAgainWithoutAnchoring) {
  TimelineThread t;
  t.user().step(2, "a").reasoning(2).step(2, "b").reply(2);
  Timeline timeline = Timeline::make();
  timeline.sync(t.records());
  // The rows are the prompt, one work row with a, the reasoning and b, and the reply. Message 1 is
  // the reasoning, so it has no row of its own and is found through row 1.
  ASSERT_EQ(timeline.rows().size(), 3u);
  struct Case {
    const char* why;
    std::function<void(Timeline&)> act;
    std::optional<std::size_t> remeasured;
  };
  const Case cases[] = {
      {"a message row", [](Timeline& tl) { tl.invalidate(msg(2)); }, 2},
      {"a reasoning message lives in its work row", [](Timeline& tl) { tl.invalidate(msg(1)); }, 1},
      {"an activity of its turn", [](Timeline& tl) { tl.invalidate_activity(2, "b"); }, 1},
      {"an activity of another turn", [](Timeline& tl) { tl.invalidate_activity(3, "b"); }, std::nullopt},
      {"an unknown activity", [](Timeline& tl) { tl.invalidate_activity(2, ""); }, std::nullopt},
      {"a message not loaded", [](Timeline& tl) { tl.invalidate(msg(99)); }, std::nullopt},
      {"a row no one shows", [](Timeline& tl) { tl.invalidate(status_row()); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fendrel::ListState list = timeline.list();
    {
      // Every case works on the same timeline, so all rows are marked as measured again and the
      // scroll position and anchor are set back; otherwise a row left unmeasured by one case would
      // count against the next.
      auto inner = list.inner()->borrow_mut();
      std::vector<ListItem> measured(3, ListItem::measured_at({fendrel::px(10), fendrel::px(40)}, std::nullopt));
      inner->items = fendrel::ListItems::from_items(std::move(measured));
      inner->scroll_top = fendrel::ListOffset{1, fendrel::px(7)};
      inner->pending_anchor.reset();
    }
    c.act(timeline);
    const std::vector<ListItem> items = timeline_items(timeline);
    for (std::size_t i = 0; i < items.size(); ++i)
      EXPECT_EQ(items[i].measured, c.remeasured != i) << i;
    // An anchor would move the view once the row has its new height. Measuring a row again must
    // leave the scroll position at row 1, offset 7.
    EXPECT_FALSE(list.inner()->borrow()->pending_anchor.has_value());
    EXPECT_EQ(list.scroll_position(), (fendrel::ListOffset{1, fendrel::px(7)}));
  }
}

TEST(Timeline, ScrollingToTheBottomFollowsTheEndAndDropsTheAnchor) {
  TimelineThread t;
  t.user().reply(1).user();
  Timeline timeline = Timeline::make();
  timeline.sync(t.records());
  fendrel::ListState list = timeline.list();
  list.jump_to_item(1);
  // Planted by hand to show that it is dropped. An anchor left pending could pull the view back to
  // row 1 after the jump to the end.
  list.inner()->borrow_mut()->pending_anchor = fendrel::PendingAnchor{1, fendrel::px(3)};
  ASSERT_FALSE(timeline.following());
  timeline.scroll_to_bottom();
  EXPECT_TRUE(timeline.following());
  // The end is written as the index just past the last row, 3 for three rows, with no offset.
  EXPECT_EQ(list.scroll_position(), (fendrel::ListOffset{3, fendrel::px(0)}));
  EXPECT_FALSE(list.inner()->borrow()->pending_anchor.has_value());
}

TEST(Timeline, ProviderIdsGiveTurnNumbers) {
  struct Case {
    std::optional<std::string> id;
    std::optional<std::uint64_t> turn;
  };
  // The turn is the number before the first colon. One leading plus is accepted, a minus is not,
  // and the text before the colon must hold digits only. The largest 64-bit value passes and one
  // more gives nothing, so an overflow cannot wrap round to a small turn.
  const Case cases[] = {
      {"12:abc", 12},
      {"+7:x", 7},
      {"12:reasoning:r", 12},
      {"18446744073709551615:x", 18446744073709551615ull},
      {"18446744073709551616:x", std::nullopt},
      {"99999999999999999999999:x", std::nullopt},
      {":x", std::nullopt},
      {"-3:x", std::nullopt},
      {"+:x", std::nullopt},
      {"-:x", std::nullopt},
      {"++1:x", std::nullopt},
      {"1a:x", std::nullopt},
      {"12", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Message message;
    message.provider_id = c.id;
    EXPECT_EQ(message_turn(message), c.turn) << c.id.value_or("(none)");
  }
}

// Out-of-order positions, empty and repeated ids: rows as the rules give
// them, and re-measuring a repeated id takes its newest row.
TEST(Timeline, BadRecordsGiveTheRulesAnswer) {
  TimelineThread t;
  t.user().user().user();
  ActivityEntry late;
  late.turn = 1;
  late.position = 2;
  late.item.id = "";
  // The copies share the turn and the empty id, so only the position sets them apart. In the list
  // this one comes second, yet its position 0 puts its row first.
  ActivityEntry early = late;
  early.position = 0;
  ActivityEntry again = late;
  again.position = 2;
  t.activities = {late, early, again};
  Timeline timeline = Timeline::make();
  timeline.sync(t.records());
  // The two activities at position 2 stay two entries in one step, since equal ids are not merged.
  // The one at position 0 has its own row, because messages 0 and 1 lie between.
  EXPECT_EQ(timeline.rows(), (std::vector<Row>{work(1, {acts(1, {""})}), msg(0), msg(1), work(1, {acts(1, {"", ""})}),
                                               msg(2)}));
  // The id appears in row 0 and in row 3, and the later row is the one meant.
  timeline.invalidate_activity(1, "");
  const std::vector<ListItem> items = timeline_items(timeline);
  EXPECT_FALSE(items[3].measured);
}

// 100,000 records and 10,000 prompts: one sync builds them, and the syncs
// after one more record or none stay within the rows they touch (checked
// through what they leave measured, not through time).
TEST(Timeline, ALongThreadSyncsOnlyWhatChanged) {
  TimelineThread t;
  // Each turn adds a prompt, eight activities and a reply, ten records in all. The activities
  // merge into one work row, so a turn has three rows and 10,000 turns have 30,000, with no
  // summaries.
  for (std::uint64_t turn = 1; turn <= 10'000; ++turn) {
    t.user(static_cast<std::int64_t>(turn));
    for (int k = 0; k < 8; ++k)
      t.step(turn, "s" + std::to_string(k));
    t.reply(turn, static_cast<std::int64_t>(turn) + 1);
  }
  Timeline timeline = Timeline::make();
  timeline.sync(t.records());
  EXPECT_EQ(timeline.prompts()->size(), 10'000u);
  ASSERT_EQ(timeline.rows().size(), 30'000u);
  fendrel::ListState list = timeline.list();
  {
    auto inner = list.inner()->borrow_mut();
    std::vector<ListItem> measured(30'000, ListItem::measured_at({fendrel::px(10), fendrel::px(40)}, std::nullopt));
    inner->items = fendrel::ListItems::from_items(std::move(measured));
  }
  // Lands after the last reply, so it opens a new work row instead of joining the one before the
  // reply. The list grows by exactly one row.
  t.step(10'000, "late");
  timeline.sync(t.records());
  ASSERT_EQ(timeline.rows().size(), 30'001u);
  const fendrel::ListItemSummary items = list.items().summary();
  // The summary gives the count for the whole list, so one comparison shows that none of the
  // 30,000 earlier rows lost its measured size.
  EXPECT_EQ(items.measured_count, 30'000u) << "only the new row waits to be measured";
  EXPECT_EQ(timeline.rows().back(), work(10'000, {acts(10'000, {"late"})}));
  EXPECT_EQ(timeline.prompts()->size(), 10'000u);
}

}  // namespace
}  // namespace desktop::ai::timeline
