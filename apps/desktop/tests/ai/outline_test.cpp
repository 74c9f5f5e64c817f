// The prompts outline: the titles and details of prompts, the rail's
// marks, the prompt in view, showing the outline and a row's jump. Where the
// outline's two tellings differ, the case says which one the table follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/ai/ai.h"
#include "desktop/ai/outline/outline.h"
#include "panel_fixture.h"

namespace desktop::ai {
namespace {

// Checks how a prompt is titled, which rail mark is lit, which prompt counts as in view, and what
// showing the outline or jumping to a row does to the transcript list. The title and mark tests
// call free functions with tables of cases. The others run on a panel fixture that fills thread 0
// with prompts and replies, then writes row heights, viewport and scroll position straight into
// the list's shared state, so the expected numbers follow from simple arithmetic. Filling must
// come first, since the later steps read that thread's timeline.
Message outline_message(std::string text, std::size_t attachments = 0) {
  Message m;
  m.body = fendrel::SharedString(std::move(text));
  m.attachments.resize(attachments);
  return m;
}

TEST(PromptTitle, TitlesAndDetails) {
  struct Case {
    const char* why;
    Message message;
    std::string title;
    std::optional<std::string> detail;
  };
  // The pair sits on either side of the limit: at 32 characters the title stands alone, at 33 the
  // text is repeated as its own detail.
  const std::string thirty_two(32, 'a');
  const std::string thirty_three(33, 'a');
  // 279 letters, 4 spaces and 20 letters make 303 characters. A cut at 280 falls just after the
  // first space, and dropping that space leaves 279 letters before the ellipsis. The title itself
  // stays uncut.
  std::string long_text = std::string(279, 'w') + "    " + std::string(20, 'x');
  // Twelve accented letters of two UTF-8 bytes add 24 bytes to the 20 plain ones. Counting bytes
  // would give 44, pass the limit of 32 and wrongly produce a detail.
  std::string accents;
  for (int i = 0; i < 12; ++i)
    accents += "\u00e9";
  std::vector<Case> cases = {
      {"20 characters need no detail", outline_message(std::string(20, 'a')), std::string(20, 'a'), std::nullopt},
      {"32 characters need none", outline_message(thirty_two), thirty_two, std::nullopt},
      {"33 characters are their own detail", outline_message(thirty_three), thirty_three, thirty_three},
      // 52.211 removes the spaces before the ellipsis; 52.122 cuts at 280
      // and would keep one: the table follows 52.211.
      {"past 280 the detail is cut, trailing spaces dropped", outline_message(long_text), long_text,
       std::string(279, 'w') + "…"},
      {"blank first lines give the first non-blank one, trimmed",
       outline_message("\n   \n  Fix the build  \nand the tests please, all of them"), "Fix the build",
       "Fix the build and the tests please, all of them"},
      {"white space only is a Message", outline_message(" \n\t "), "Message", std::nullopt},
      {"one attachment", outline_message("", 1), "1 attachment", std::nullopt},
      {"three attachments", outline_message("", 3), "3 attachments", std::nullopt},
      {"characters, not bytes, count: 32 of them in 44 bytes", outline_message(std::string(20, 'a') + accents),
       std::string(20, 'a') + accents, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const outline::PromptTitle title = outline::prompt_title(c.message);
    EXPECT_EQ(std::string(title.title.view()), c.title);
    // Must stop the test on a mismatch, because the check below dereferences the detail whenever
    // the case expects one.
    ASSERT_EQ(title.detail.has_value(), c.detail.has_value());
    if (c.detail) {
      EXPECT_EQ(std::string(title.detail->view()), *c.detail);
    }
  }
}

TEST(OutlineRail, TheHighlightMovesProportionally) {
  struct Case {
    std::size_t count, active, mark;
  };
  // With up to 24 prompts the mark equals the prompt's index, as in 2 of 3 or 23 of 24. Above that
  // the marks still run from 0 to 23, so the last of 30 and the last of 1000 both light mark 23.
  const Case cases[] = {{3, 0, 0}, {3, 2, 2}, {100, 50, 12}, {30, 0, 0}, {30, 29, 23}, {24, 23, 23}, {1000, 999, 23}};
  for (const Case& c : cases)
    EXPECT_EQ(outline::highlighted_mark(c.count, c.active), c.mark) << c.count << " " << c.active;
}

// A panel whose current thread holds `prompts` prompts, each answered, and
// whose timeline was brought in step; its transcript list laid out in a
// viewport of 300 px with rows of 40.
struct OutlinePanel : ::testing::Test {
  testing::PanelHarness h;

  void SetUp() override { h.open(); }
  // Appends without clearing, so a second call adds to the first. Prompt i of a first call lands
  // on row 2i and its reply on row 2i + 1.
  void fill(std::size_t prompts) {
    h.update([&](Ai& ai, fendrel::Window&, fendrel::Context<Ai>&) {
      Thread& t = ai.threads[0];
      std::vector<Message>& messages = t.messages.mut();
      for (std::size_t i = 0; i < prompts; ++i) {
        messages.push_back(outline_message("prompt " + std::to_string(i)));
        Message reply = outline_message("reply");
        // The role is what sets a reply apart; messages left with the default role count as
        // prompts.
        reply.role = Role::Assistant;
        reply.provider_id = std::to_string(i + 1) + ":r";
        messages.push_back(reply);
      }
      // Has to run before the sizes are written: the list takes its length from the messages here,
      // and the vector below is sized by that length.
      ai.sync_timeline(t);
      fendrel::ListState list = t.timeline.list();
      auto inner = list.inner()->borrow_mut();
      std::vector<fendrel::ListItem> measured(inner->len(),
                                              fendrel::ListItem::measured_at({fendrel::px(400), fendrel::px(40)}, std::nullopt));
      inner->items = fendrel::ListItems::from_items(std::move(measured));
      inner->last_bounds = fendrel::Bounds<fendrel::Pixels>{{fendrel::px(0), fendrel::px(0)}, {fendrel::px(400), fendrel::px(300)}};
    });
  }
  // Sets the scroll state by hand and returns the index among the prompts, not the row. Without
  // `follow` the list is paused, so the position alone decides.
  std::size_t active(std::optional<fendrel::ListOffset> top, bool follow = false) {
    return h.update([&](Ai& ai, fendrel::Window&, fendrel::Context<Ai>&) {
      fendrel::ListState list = ai.threads[0].timeline.list();
      {
        // The inner block ends this mutable borrow before outline_active runs, whose answer
        // depends on the same state.
        auto inner = list.inner()->borrow_mut();
        inner->scroll_top = top;
        inner->follow = follow ? fendrel::EndFollowing::Following : fendrel::EndFollowing::Paused;
      }
      return ai.outline_active(*ai.threads[0].timeline.prompts());
    });
  }
};

TEST_F(OutlinePanel, TheActivePromptIsTheLastOneInTheUpperThird) {
  fill(10);  // prompts on rows 0, 2, 4 …; a row is 40 high, a third is 100
  struct Case {
    const char* why;
    std::optional<fendrel::ListOffset> top;
    bool follow;
    std::size_t active;
  };
  // A row's y is its distance from the top item times 40, less the offset. Scrolled by 60, prompt
  // 2 on row 4 is at 160 - 60 = 100, just on the line; by 59 it is at 101, which leaves prompt 1.
  // From item 7, prompt 4 on row 8 is at 40 and prompt 5 on row 10 at 120, so 4 wins. Following
  // ignores the position and gives 9.
  const Case cases[] = {
      {"following the end, the last prompt", fendrel::ListOffset{0, fendrel::px(0)}, true, 9},
      {"at the top: prompt 1's row at 80 is within the third", fendrel::ListOffset{0, fendrel::px(0)}, false, 1},
      {"a row exactly at one third counts", fendrel::ListOffset{0, fendrel::px(60)}, false, 2},
      {"past it, it does not", fendrel::ListOffset{0, fendrel::px(59)}, false, 1},
      {"from the top item's own prompt on", fendrel::ListOffset{7, fendrel::px(0)}, false, 4},
      {"no stored position is the top", std::nullopt, false, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(active(c.top, c.follow), c.active) << c.why;
}

TEST_F(OutlinePanel, ShowingTwiceScrollsTheListOnce) {
  fill(4);
  h.update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
    ai.show_outline(true, cx);
    EXPECT_TRUE(ai.outline_open);
    EXPECT_TRUE(ai.outline_rows.has_pending_scroll()) << "the active prompt is brought into view";
    // Drops the first request, so that the check after the second call can only see a new one.
    // Showing an outline that is already open must not ask for a scroll again.
    ai.outline_rows.state()->borrow_mut()->pending_scroll.reset();
    ai.show_outline(true, cx);
    EXPECT_FALSE(ai.outline_rows.has_pending_scroll());
    ai.show_outline(false, cx);
    EXPECT_FALSE(ai.outline_open);
  });
}

// The jump: the prompt's row at the top; following stops only for a row
// before the end (52.122 says so too); a pending anchor moves onto the row
// (52.211 only); the open outline closes.
TEST_F(OutlinePanel, ARowJumpPutsThePromptAtTheTop) {
  // Eight messages on rows 0 to 7, so 8 is the position just past the last row, the end that
  // larger rows are clamped to.
  fill(4);
  struct Case {
    const char* why;
    std::size_t row;
    bool following_after;
    std::optional<std::size_t> anchor_after;
  };
  const Case cases[] = {
      {"a prompt's row", 4, false, 4},
      {"the end itself keeps following", 8, true, std::nullopt},
      {"a row past the end is clamped", 50, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    h.update([&](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
      fendrel::ListState list = ai.threads[0].timeline.list();
      // The cases share one list, so following, the anchor and the open outline are set anew
      // before each jump.
      list.follow_end();
      // Item 1 is no case's target, so an anchor left where it was cannot pass for one moved to
      // row 4 or removed at the end.
      list.inner()->borrow_mut()->pending_anchor = fendrel::PendingAnchor{1, fendrel::px(5)};
      ai.outline_open = true;
      ai.outline_jump(c.row, cx);
      EXPECT_FALSE(ai.outline_open);
      EXPECT_EQ(list.scroll_position(), (fendrel::ListOffset{std::min<std::size_t>(c.row, 8), fendrel::px(0)}));
      EXPECT_EQ(list.is_following_end(), c.following_after);
      // Copies the anchor out, so the borrow ends with this statement.
      const std::optional<fendrel::PendingAnchor> anchor = list.inner()->borrow()->pending_anchor;
      // A failure here leaves only the lambda; the loop still goes on to the next case.
      ASSERT_EQ(anchor.has_value(), c.anchor_after.has_value());
      if (anchor) {
        EXPECT_EQ(anchor->item_ix, *c.anchor_after);
      }
    });
  }
}

TEST_F(OutlinePanel, FewerThanThreePromptsShowNoOutline) {
  fill(2);
  h.update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) { EXPECT_FALSE(ai.outline(cx).has_value()); });
  // Adds one prompt to the two already there, which makes three, the smallest number that gives an
  // outline.
  fill(1);
  h.update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>& cx) {
    EXPECT_TRUE(ai.outline(cx).has_value());
    // A row that is not a message draws nothing rather than failing.
    fendrel::AnyElement empty = ai.outline_row(0, 1, false, cx);
    // The thread holds six messages on rows 0 to 5, so row 999 has nothing behind it and the call
    // must still return an element.
    fendrel::AnyElement beyond = ai.outline_row(0, 999, false, cx);
  });
}

}  // namespace
}  // namespace desktop::ai
