// The reply texts of a panel over the fake engine in a test window: one
// cached rich-text state per reply that a stream grows by appends, the
// halving of a full cache, file links found once a reply has ended, and
// the status and metrics lines of a thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/messages/messages.h"
#include "files/files_support.h"
#include "panel_fixture.h"
#include "support/temp_folder.h"

namespace desktop::ai {
namespace {

using fendrel_base::text::state::TextViewState;
using testing::PanelHarness;

// A fixed present handed to status_line, so that the elapsed times in the expected texts are
// exact.
constexpr std::int64_t k_now = 1768478400;

// Every reply here is drawn under thread 7, so its position alone tells the cache entries apart.
// The project folder holds src/a.rs, the file that the link tests mention.
class ReplyStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files::test::make_tree(m_folder.path(), {"src/a.rs"});
    harness.open(m_folder.path());
  }

  // The reply's state after drawing `text`.
  fendrel::Entity<TextViewState> draw(std::uint64_t position, std::string text, bool streaming, bool link = true) {
    // A draw passes the whole text so far, not just the new piece; the panel works out what was
    // added. Only the view of the returned pair matters to these tests.
    return harness.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
      return ai.markdown_state(7, position, fendrel::SharedString(std::move(text)), streaming, link, cx).first;
    });
  }
  std::string shown(const fendrel::Entity<TextViewState>& view) {
    return harness.read([&](const Ai&, const fendrel::App& app) { return view.read(app).text(); });
  }
  template <class F>
  auto view_value(const fendrel::Entity<TextViewState>& view, F&& f) {
    // The plain auto return type drops references, so callers get a value of their own and nothing
    // that points into the view.
    return harness.read([&](const Ai&, const fendrel::App& app) { return f(view.read(app)); });
  }
  std::size_t cached() {
    return harness.read([](const Ai& ai, const fendrel::App&) { return ai.parsed->replies.size(); });
  }

  // Declared before the harness and so destroyed after it: the folder object must outlive the
  // panel that was opened on it.
  engine::test::TempFolder m_folder;
  PanelHarness harness;
};

// The reply grows from 5 bytes in steps of 7, so that cuts fall within lines, code fences and
// table rows. Every step must reuse the same view.
TEST_F(ReplyStateTest, StreamedChunksGrowOneStateByAppends) {
  const std::string reply =
      "First line\nsecond line\n\n```bash\nls -la\n```\nA table:\n\n| a | b |\n|---|---|\n| 1 | 2 |\nend of reply";
  fendrel::Entity<TextViewState> first = draw(3, reply.substr(0, 5), true);
  // Taken after the first draw as a baseline. If a later chunk set the whole text anew, this
  // number would move on.
  const std::uint64_t replaced = view_value(first, [](const TextViewState& v) { return v.last_replace_generation(); });
  // A second converter runs beside the panel and is fed only the new bytes, while draw gets the
  // full prefix. In the first step draw gets bytes 0 to 11 and the converter bytes 5 to 11.
  messages::BreakConverter expected;
  expected.extend(reply.substr(0, 5));
  for (std::size_t at = 5; at < reply.size(); at += 7) {
    const std::size_t end = std::min(reply.size(), at + 7);
    const fendrel::Entity<TextViewState> view = draw(3, reply.substr(0, end), true);
    ASSERT_EQ(view.entity_id(), first.entity_id()) << "a chunk made a new state";
    expected.extend(std::string_view(reply).substr(at, end - at));
    // The view holds exactly the settled part of the conversion.
    ASSERT_EQ(shown(view), expected.output()) << "after " << end << " bytes";
  }
  EXPECT_EQ(view_value(first, [](const TextViewState& v) { return v.last_replace_generation(); }), replaced)
      << "a chunk replaced the whole text instead of appending";
  EXPECT_EQ(cached(), 1u);
  // The end of the stream gives what a one-shot parse of the reply gives.
  const fendrel::Entity<TextViewState> ended = draw(3, reply, false);
  EXPECT_EQ(shown(ended), messages::hard_breaks(reply));
  harness.cx.run_until_parked();
  // A fresh view made from the finished text is the yardstick. Both views are left to settle
  // first, since their rendered texts are compared, not just their sources.
  const fendrel::Entity<TextViewState> once = harness.update([&](Ai&, fendrel::Window&, Ai::Cx& cx) {
    return TextViewState::create(cx.app(), false, messages::hard_breaks(reply));
  });
  harness.cx.run_until_parked();
  EXPECT_EQ(view_value(ended, [](const TextViewState& v) { return std::string(v.rendered_text().rendered_index().text.view()); }),
            view_value(once, [](const TextViewState& v) { return std::string(v.rendered_text().rendered_index().text.view()); }));
  // A chunk touches only its own reply's entry.
  draw(4, "other", true);
  EXPECT_EQ(shown(ended), messages::hard_breaks(reply));
}

// An ended reply is drawn again whenever the panel is. With equal text the view's generation must
// stand still, and the one link job from the first draw must not be joined by a second.
TEST_F(ReplyStateTest, SameTextTwiceChangesNothing) {
  const fendrel::Entity<TextViewState> view = draw(1, "a\nb", false);
  const std::uint64_t generation = view_value(view, [](const TextViewState& v) { return v.generation(); });
  draw(1, "a\nb", false);
  EXPECT_EQ(view_value(view, [](const TextViewState& v) { return v.generation(); }), generation);
  EXPECT_EQ(harness.read([](const Ai& ai, const fendrel::App&) { return ai.link_jobs.size(); }), 1u);
}

TEST_F(ReplyStateTest, EndedReplyLinksProjectFilesOnce) {
  const fendrel::Entity<TextViewState> streaming = draw(2, "Look at `src/a.rs:3`", true);
  harness.cx.run_until_parked();
  EXPECT_EQ(shown(streaming), "Look at `src/a.rs:3`") << "a streaming reply is never scanned";
  // The text is the same as before; only the end of streaming has changed, and that alone must
  // start the search for files.
  const fendrel::Entity<TextViewState> ended = draw(2, "Look at `src/a.rs:3`", false);
  harness.cx.run_until_parked();
  EXPECT_NE(shown(ended).find("](src/a.rs:3)"), std::string::npos) << shown(ended);
  // Drawing it again keeps the linked view.
  draw(2, "Look at `src/a.rs:3`", false);
  // The view's text now holds link markup while the caller still passes the raw reply. Comparing
  // those two directly would see a change and wipe out the links, which this redraw rules out.
  harness.cx.run_until_parked();
  EXPECT_NE(shown(ended).find("](src/a.rs:3)"), std::string::npos);
  // Replies shown without links never get them.
  const fendrel::Entity<TextViewState> plain = draw(5, "See `src/a.rs`", false, false);
  harness.cx.run_until_parked();
  EXPECT_EQ(shown(plain), "See `src/a.rs`");
}

// Nothing runs between the two draws, so the job for the shorter text is still open when the text
// changes. Its result must be dropped, or it would put back the old text without "again".
TEST_F(ReplyStateTest, StaleLinkJobLeavesTheViewAlone) {
  draw(2, "Look at `src/a.rs`", false);
  // The text changes before the job's result comes back.
  const fendrel::Entity<TextViewState> view = draw(2, "Look at `src/a.rs` again", true);
  harness.cx.run_until_parked();
  EXPECT_EQ(shown(view), "Look at `src/a.rs` again");
}

TEST_F(ReplyStateTest, FullCacheDropsTheOlderHalf) {
  // Fills the cache exactly to its limit with positions 0 to k_limit - 1, oldest first, without
  // yet pushing anything out.
  for (std::uint64_t position = 0; position < ParsedReplies::k_limit; ++position)
    draw(position, "reply " + std::to_string(position), true);
  // Reply 0 is used again, so it is among the newest.
  draw(0, "reply 0", true);
  ASSERT_EQ(cached(), ParsedReplies::k_limit);
  // Position 1000 has to be a key not yet cached, since only a new entry sets off the halving. The
  // size checked below already counts it.
  draw(1000, "new", true);
  // After the extra use of reply 0, reply 1 is the oldest and has to go, while 0 and the last one
  // filled in stay. The lambda returns an int, so only EXPECT checks fit: a failed ASSERT returns
  // void.
  harness.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_EQ(ai.parsed->replies.size(), ParsedReplies::k_limit / 2);
    EXPECT_TRUE(ai.parsed->replies.contains({7, 0}));
    EXPECT_FALSE(ai.parsed->replies.contains({7, 1}));
    EXPECT_TRUE(ai.parsed->replies.contains({7, ParsedReplies::k_limit - 1}));
    EXPECT_TRUE(ai.parsed->replies.contains({7, 1000}));
    return 0;
  });
  // All entries belong to thread 7, so forgetting that thread must leave the cache empty.
  harness.update([](Ai& ai, fendrel::Window&, Ai::Cx&) { ai.parsed->forget_thread(7); });
  EXPECT_EQ(cached(), 0u);
}

TEST_F(ReplyStateTest, BadRepliesRenderWithoutFailing) {
  // Ill-formed bytes ending in a cut-off two-byte letter, one line without a break, 2,000 code
  // blocks and a diagram block that is never closed.
  const std::string cases[] = {
      std::string("not \xff\xfe utf-8 \xc3"),
      std::string(256 * 1024, 'x'),
      [] {
        std::string blocks;
        for (int i = 0; i < 2000; ++i)
          blocks += "```\ncode " + std::to_string(i) + "\n```\n";
        return blocks;
      }(),
      "```mermaid\n" + std::string(1000, '\n'),
  };
  // Each case gets a position of its own, so that none of them continues the view of the one
  // before.
  std::uint64_t position = 10;
  for (const std::string& text : cases) {
    // Long texts stream in prefixes that grow by 4,096 bytes: the 256 KiB line takes 63 streamed
    // draws before the final one. Texts no longer than 4,096 bytes skip the loop and are drawn
    // once.
    for (std::size_t at = 4096; at < text.size(); at += 4096)
      draw(position, text.substr(0, at), true);
    const fendrel::Entity<TextViewState> view = draw(position, text, false);
    harness.cx.run_until_parked();
    EXPECT_EQ(shown(view), messages::hard_breaks(text));
    ++position;
  }
}

// Drawn once, as a reply that arrives whole (a thread read back from
// history) is: a reply of 10 MB (2 MB under the sanitizers, which make the
// parse some twenty times slower), a line of 1 MB and 10,000 code blocks.
TEST_F(ReplyStateTest, HugeRepliesDrawnWholeShowAllTheirText) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t k_big = 2u << 20;
#else
  constexpr std::size_t k_big = 10u << 20;
#endif
  const std::string cases[] = {
      [] {
        std::string big;
        big.reserve(k_big);
        // Stops at the first line that reaches k_big, so the text runs over it by less than one
        // line.
        for (int i = 0; big.size() < k_big; ++i)
          big += "Line " + std::to_string(i) + " of a long reply with `code` and **bold** words.\n";
        return big;
      }(),
      std::string(1u << 20, 'y'),
      [] {
        std::string blocks;
        for (int i = 0; i < 10000; ++i)
          blocks += "```\ncode " + std::to_string(i) + "\n```\n";
        return blocks;
      }(),
  };
  std::uint64_t position = 20;
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.size());
    // Links are turned off, so no file search can alter the text that is compared below.
    const fendrel::Entity<TextViewState> view = draw(position, text, false, false);
    harness.cx.run_until_parked();
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on a failure, megabytes
    // of them. The trace above gives the size to tell the cases apart.
    EXPECT_TRUE(shown(view) == messages::hard_breaks(text));
    ++position;
  }
}

TEST_F(ReplyStateTest, StatusAndMetricsLines) {
  struct Case {
    const char* status;
    bool busy;
    bool stopping;
    std::int64_t started;
    std::optional<engine::protocol::TurnStatus> outcome;
    messages::StatusLine expect;
  };
  using engine::protocol::TurnStatus;
  // The time shows only for a busy turn that has a start and is not stopping: 65 s reads 1:05,
  // 3,723 s reads 1:02:03, and a start in the future reads 0:00. An empty status reads "Working"
  // whatever the run state.
  const Case cases[] = {
      {"", true, false, k_now - 65, std::nullopt, {"Working · 1:05", RunState::Working}},
      {"Thinking", true, false, k_now - 3723, std::nullopt, {"Thinking · 1:02:03", RunState::Working}},
      {"", true, false, 0, std::nullopt, {"Working", RunState::Working}},
      {"", true, false, k_now + 30, std::nullopt, {"Working · 0:00", RunState::Working}},
      {"Responding", true, true, k_now - 65, std::nullopt, {"Responding", RunState::Stopping}},
      {"", false, false, k_now - 65, std::nullopt, {"Working", RunState::Idle}},
      {"Done", false, false, 0, TurnStatus::Completed, {"Done", RunState::Completed}},
      {"", false, false, 0, TurnStatus::Failed, {"Working", RunState::Failed}},
      {"", false, false, 0, TurnStatus::Interrupted, {"Working", RunState::Stopped}},
  };
  for (const Case& c : cases) {
    // All five fields are set for every case, so nothing carries over from the case before on the
    // shared thread.
    harness.update([&](Ai& ai, fendrel::Window&, Ai::Cx&) {
      Thread& thread = ai.threads[0];
      thread.status = c.status;
      thread.busy = c.busy;
      thread.stopping = c.stopping;
      thread.turn_started = c.started;
      thread.last_outcome = c.outcome;
      EXPECT_EQ(messages::status_line(thread, k_now), c.expect) << c.status << " " << c.started;
    });
  }

  harness.update([&](Ai& ai, fendrel::Window&, Ai::Cx&) {
    Thread& thread = ai.threads[0];
    std::vector<Message>& loaded = thread.messages.mut();
    // The last two numbers are start and end times: the prompt's 100 and the first reply's 112
    // give 12s. The "3" before the colon in "3:m1" finds the usage stored for turn 3, while "x"
    // names no turn.
    loaded = {Message{Role::User, fendrel::SharedString("do it"), std::nullopt, {}, 100, 0},
              Message{Role::Assistant, fendrel::SharedString("done"), std::string("3:m1"), {}, 101, 112},
              Message{Role::Assistant, fendrel::SharedString("?"), std::string("x:m2"), {}, 101, 90}};
    engine::usage::TokenTotals totals;
    totals.input = 1234;
    totals.output = 56;
    totals.scope = "Last turn";
    thread.turn_tokens[3] = totals;
    EXPECT_EQ(messages::turn_metrics(thread, 1, loaded[1]),
              (messages::TurnMetrics{"12s · 1,234 in · 56 out", std::string("Last turn")}));
    // An end before the prompt gives no duration, and no turn no usage.
    EXPECT_EQ(messages::turn_metrics(thread, 2, loaded[2]), std::nullopt);
    // Without the prompt loaded only the usage is known.
    thread.history_start = 5;
    // Indexes count from the start of the whole thread. With history_start at 5, index 5 is the
    // first loaded message, so no prompt lies before it to measure from.
    EXPECT_EQ(messages::turn_metrics(thread, 5, loaded[1]),
              (messages::TurnMetrics{"1,234 in · 56 out", std::string("Last turn")}));
  });
}

}  // namespace
}  // namespace desktop::ai
