// Work groups of a turn: the items of a group, the groups of a turn, the
// summary line, the counts of tool steps, the latest line of a reasoning
// text, and agent text made safe for a one-line row.
#include <array>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/work/work.h"
#include "a11y_probe.h"
#include "fendrel/scene/scene.h"
#include "fendrel/testing/test_window.h"
#include "fendrel_component/init.h"
#include "panel_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using testing::PanelHarness;
using Cx = fendrel::Context<Ai>;

// Opens a panel for each test and edits its first thread directly, so a test can lay out messages
// and activities without running an agent.
struct WorkPanel : ::testing::Test {
  PanelHarness h;
  void SetUp() override { h.open(); }

  // Appends one reasoning block. Times are in seconds, and an end of 0 marks a block that is still
  // open.
  void add_reasoning(std::int64_t time, std::int64_t ended) {
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      Message message;
      message.role = Role::Reasoning;
      message.body = fendrel::SharedString("thinking");
      message.time = time;
      message.ended = ended;
      ai.threads[0].messages.mut().push_back(std::move(message));
    });
  }
  // Appends one tool step. Ids need only be unique within a turn, which is why the turn is stored
  // beside the id and both are needed to find a step.
  void add_activity(std::uint64_t turn, std::string id, protocol::ActivityKind kind) {
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      ActivityEntry entry;
      entry.turn = turn;
      entry.item.id = std::move(id);
      entry.item.kind = kind;
      ai.threads[0].activities.mut().push_back(std::move(entry));
    });
  }
  template <class F>
  decltype(auto) with_thread(F&& f) {
    // The spelled-out return type keeps a reference as a reference; a lambda without it would
    // return a copy. The callback gets the thread by reference and should not keep pointers into
    // it past the call.
    return h.read([&](const Ai& ai, const fendrel::App&) -> decltype(auto) { return f(ai.threads[0]); });
  }
};

TEST_F(WorkPanel, ItemsSkipWhatIsNotLoadedAndGroupsFollowTheirTurn) {
  add_reasoning(10, 10);  // row 5 once history_start is 5
  add_reasoning(20, 0);   // row 6
  add_activity(1, "a", protocol::ActivityKind::Command);
  add_activity(2, "a", protocol::ActivityKind::File);
  add_activity(1, "b", protocol::ActivityKind::Tool);
  // Messages before this row are not loaded, so a row is 5 plus its place in the list: the two
  // blocks become rows 5 and 6.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].history_start = 5; });
  with_thread([](const Thread& thread) {
    // Row 4 lies before the loaded part and row 7 past its end, and no activity is called gone, so
    // all three are skipped. The remaining entries keep the order given here, with row 6 ahead of
    // row 5.
    const std::vector<work::Entry> entries{work::MessageRef{4}, work::MessageRef{6}, work::ActivityRun{1, {"b", "a", "gone"}},
                                           work::MessageRef{7}, work::MessageRef{5}};
    const std::vector<work::Item> found = work::items(thread, entries);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(std::get<work::MessageItem>(found[0]).row, 6u);
    EXPECT_EQ(std::get<work::MessageItem>(found[0]).message, &(*thread.messages)[1]) << "borrowed, not copied";
    // The run names b before a, but its items follow the activity list: index 0, then 2. Index 1
    // is also called a but belongs to turn 2.
    EXPECT_EQ(std::get<work::ActivityItem>(found[1]).index, 0u) << "the run's entries in list order";
    EXPECT_EQ(std::get<work::ActivityItem>(found[2]).index, 2u);
    EXPECT_EQ(std::get<work::MessageItem>(found[3]).row, 5u);
    // Turn 1 owns the first and last rows, with a row of no turn and one of turn 2 between them.
    // The result keeps them as two separate groups.
    const std::vector<work::Row> rows{
        {1, {work::ActivityRun{1, {"a"}}}}, {std::nullopt, {}}, {2, {work::ActivityRun{2, {"a"}}}}, {1, {work::MessageRef{5}}}};
    const auto groups = work::turn_groups(thread, rows, 1);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(std::get<work::ActivityItem>(groups[0][0]).index, 0u);
    EXPECT_EQ(std::get<work::MessageItem>(groups[1][0]).row, 5u);
  });
}

TEST_F(WorkPanel, SummariesAndCounts) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, std::int64_t>> reasoning;
    std::vector<protocol::ActivityKind> kinds;
    const char* summary;
  };
  using K = protocol::ActivityKind;
  // Ended blocks add up, each counting at least one second: 100 to 100 gives 1, 200 to 205 gives
  // 5, together 6s. A clock gone back also gives 1s, and an open block gives no duration. From an
  // hour on the seconds are dropped: 3700 is 1h 1m 40s, shown as 1h 1m. Kinds appear in the order
  // they are first met, so tool, file, tool reads as two tool calls and then one file action.
  const Case cases[] = {
      {"two blocks and three commands", {{100, 100}, {200, 205}}, {K::Command, K::Command, K::Command},
       "Thought for 6s · 3 commands"},
      {"an open block", {{100, 0}}, {}, "Thought"},
      {"activities only", {}, {K::Tool, K::File, K::Tool}, "2 tool calls, 1 file action"},
      {"an hour", {{0, 3'700}}, {}, "Thought for 1h 1m"},
      {"minutes", {{0, 75}}, {K::Mcp, K::Subagent, K::Test, K::Skill},
       "Thought for 1m 15s · 1 MCP call, 1 subagent, 1 test command, 1 skill"},
      {"a clock gone back", {{100, 50}}, {}, "Thought for 1s"},
      {"nothing", {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The panel is shared by all cases, so both lists are emptied first; otherwise the references
    // from 0 on would find the messages of an earlier case.
    h.update([](Ai& ai, fendrel::Window&, Cx&) {
      ai.threads[0].messages.mut().clear();
      ai.threads[0].activities.mut().clear();
    });
    std::vector<work::Entry> entries;
    for (std::size_t i = 0; i < c.reasoning.size(); ++i) {
      add_reasoning(c.reasoning[i].first, c.reasoning[i].second);
      entries.push_back(work::MessageRef{i});
    }
    work::ActivityRun run{1, {}};
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
      add_activity(1, "a" + std::to_string(i), c.kinds[i]);
      run.ids.push_back("a" + std::to_string(i));
    }
    // Added even when it has no ids, so a case without activities also checks that an empty run
    // adds nothing to the line.
    entries.push_back(run);
    with_thread([&](const Thread& thread) {
      const std::vector<work::Item> found = work::items(thread, entries);
      EXPECT_EQ(work::summary(found), c.summary);
    });
  }
}

// A window that draws the work steps of one group of the panel's first
// thread, as the transcript's work row does.
struct WorkStepsProbe {
  fendrel::Entity<Ai> panel;
  std::vector<work::Entry> entries;
  fendrel::Div render(fendrel::Window&, fendrel::Context<WorkStepsProbe>& cx) {
    fendrel::Div column = fendrel::div();
    column.style().display = fendrel::Display::Flex;
    column.style().flex_direction = fendrel::FlexDirection::Column;
    panel.update(cx.app(), [&](Ai& ai, Cx& acx) {
      // Looked up anew at each draw, because the items point into the thread's messages and must
      // not outlive a change to them.
      const std::vector<work::Item> found = work::items(ai.threads[0], entries);
      for (std::size_t i = 0; i < found.size(); ++i)
        column.push_child(ai.work_step(ai.threads[0], 1, 2, i, found[i], acx));
    });
    return column;
  }
};

TEST_F(WorkPanel, StepRowsOpenTheirStepAndShowAgentTextAsText) {
  // The palette is a global of the app and is set before the window opens, since drawing the steps
  // needs it. The colours looked up later come from the same theme, so they can be matched
  // exactly.
  h.cx.update([](fendrel::App& app) {
    fendrel_component::init(app);
    app.set_global(tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true));
  });
  // The first block ends in a marked-up heading, whose marks must vanish from the row; the second
  // holds only white space.
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    Message thought;
    thought.role = Role::Reasoning;
    thought.body = fendrel::SharedString("First\n## **Check** the `parser`");
    thought.time = 10;
    Message blank;
    blank.role = Role::Reasoning;
    blank.body = fendrel::SharedString("\n  \n");
    ai.threads[0].messages.mut() = {thought, blank};
  });
  add_activity(1, "c1", protocol::ActivityKind::Command);
  add_activity(1, "f1", protocol::ActivityKind::File);
  // The helper fills in only turn, id and kind, so the titles, states and the diff are added here
  // by position: 0 is the command, 1 the file.
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    std::vector<ActivityEntry>& entries = ai.threads[0].activities.mut();
    entries[0].item.title = "npm\ntest \x1b[31mred\x1b[0m";
    entries[0].item.state = protocol::ActivityState::Failed;
    entries[1].item.title = std::string(100 * 1024, 'x');
    // One line of each sort: two file headers, a hunk header, a removed, an added and a context
    // line. The glyph counts at the end of this test depend on this exact text.
    entries[1].item.input = "--- a\n+++ b\n@@ -1 +1 @@\n-old\n+new\n same";
    entries[1].item.state = protocol::ActivityState::Waiting;
  });
  const fendrel::AnyWindowHandle probe_window = h.cx.update([&](fendrel::App& app) {
    fendrel::WindowOptions options;
    options.window_bounds = fendrel::WindowBounds::windowed({{}, {fendrel::px(600), fendrel::px(400)}});
    base::Result<fendrel::AnyWindowHandle> opened = app.open_window(std::move(options), [&](fendrel::Window&, fendrel::App& app) {
      return fendrel::AnyView(app.new_entity<WorkStepsProbe>([&](fendrel::Context<WorkStepsProbe>&) {
        return WorkStepsProbe{*h.panel, {work::MessageRef{0}, work::ActivityRun{1, {"c1", "f1"}}, work::MessageRef{1}}};
      }));
    });
    // An expectation rather than an assertion, because an assertion returns without a value and
    // this lambda has to return the window handle.
    EXPECT_TRUE(opened.has_value());
    return *opened;
  });
  testing::A11yProbe tree(h.cx, probe_window);
  const std::string shown = tree.texts();
  EXPECT_NE(shown.find("Thinking · Check the parser"), std::string::npos) << shown;
  // With no line to quote, the row repeats the plain word in its place.
  EXPECT_NE(shown.find("Thinking · Thinking"), std::string::npos) << "no meaningful line: " << shown;
  // The newline in the title became a space, and each escape byte became the visible symbol
  // U+241B, so the colour codes show as plain text and colour nothing.
  const std::string command = "Command · npm test \xE2\x90\x9B[31mred\xE2\x90\x9B[0m · Failed";
  EXPECT_NE(shown.find(command), std::string::npos) << "escapes drawn as text: " << shown;
  EXPECT_EQ(shown.find('\x1b'), std::string::npos);
  // The 100 KiB title is cut to the limit and marked with an ellipsis, and the state still follows
  // it.
  const std::string file = "File · " + std::string(work::k_title_limit, 'x') + "… · Waiting for approval";
  EXPECT_NE(shown.find(file), std::string::npos) << "a 100 KB title is cut";

  h.reset_counts();
  ASSERT_TRUE(tree.press("Thinking · Check the parser"));
  ASSERT_TRUE(tree.press(command));
  h.thread([](const Thread& thread, const fendrel::App&) {
    // An open message is remembered by its row, an open activity by turn and id joined with a
    // colon, as the id alone can occur in several turns.
    EXPECT_EQ(thread.open_messages, (std::set<std::uint64_t>{0}));
    EXPECT_EQ(thread.open_activities, (std::set<std::string>{"1:c1"}));
  });
  h.read([](const Ai& ai, const fendrel::App&) {
    // The 1 and 2 are the numbers the probe passed to work_step when drawing, handed back when a
    // step is pressed.
    EXPECT_EQ(ai.details, (DetailsTarget{0, DetailsTarget::Work{1, 2}})) << "the step opens in the details panel";
  });

  // The pointer resting on a step: on the file step, after the hover card's
  // wait, its card draws the diff's lines by kind (added in the terminal
  // green, removed in its red, the hunk header in its cyan); the command
  // step has no diff and opens none.
  const std::array<fendrel::Hsla, 16> colours =
      tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true).terminal_colors();
  fendrel::testing::TestWindow& probe = fendrel::testing::test_window(h.cx, probe_window);
  // Counts the glyphs of exactly this colour in both sprite lists, since text may be drawn through
  // either. Before any frame has been drawn the count is 0.
  const auto inked = [&](fendrel::Hsla colour) {
    const fendrel::Scene* scene = probe.last_drawn_scene();
    std::size_t glyphs = 0;
    if (scene != nullptr) {
      for (const fendrel::MonochromeSprite& sprite : scene->monochrome_sprites())
        glyphs += sprite.color == colour;
      for (const fendrel::SubpixelSprite& sprite : scene->subpixel_sprites())
        glyphs += sprite.color == colour;
    }
    return glyphs;
  };
  // Moves the pointer to the middle of the labelled row and then runs frames. A failed assertion
  // leaves only this lambda, not the test.
  const auto rest_on = [&](const std::string& label) {
    const auto node = tree.find(label);
    ASSERT_TRUE(node && node->second.bounds) << label;
    const fendrel::A11yRect& r = *node->second.bounds;
    probe.simulate_input(fendrel::MouseMoveEvent{
        {fendrel::px(static_cast<float>((r.x0 + r.x1) / 2)), fendrel::px(static_cast<float>((r.y0 + r.y1) / 2))},
        std::nullopt,
        {}});
    // Forty steps of 16 ms advance the test clock by 640 ms, drawing a frame after each, so both
    // the hover wait and the drawing of the card take place without real waiting.
    for (int i = 0; i < 40; ++i) {
      h.cx.advance_clock(std::chrono::milliseconds(16));
      probe.simulate_request_frame({.must_present = false, .must_render = true});
      h.cx.run_until_parked();
    }
  };
  const fendrel::Hsla muted =
      tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true).muted;
  // Order of the four counts: added, removed, hunk header, muted.
  const auto kinds = [&] {
    return std::array{inked(colours[2]), inked(colours[1]), inked(colours[6]), inked(muted)};
  };
  // The rows may already use these colours, so the checks below compare the increase over this
  // count and not the totals.
  const std::array<std::size_t, 4> before = kinds();
  rest_on(command);
  EXPECT_EQ(kinds(), before) << "no card over the command step";
  rest_on(file);
  const std::array<std::size_t, 4> after = kinds();
  // Spaces draw no glyph. The hunk header has 11 characters, 3 of them spaces, which leaves 8. The
  // muted lines are the two file headers and the context line, with 4 glyphs each, together 12.
  EXPECT_EQ(after[0] - before[0], 4u) << "\"+new\" in green";
  EXPECT_EQ(after[1] - before[1], 4u) << "\"-old\" in red";
  EXPECT_EQ(after[2] - before[2], 8u) << "the hunk header's glyphs in cyan";
  EXPECT_EQ(after[3] - before[3], 12u) << "the file headers and the context line muted";
}

TEST(WorkTextTest, DiffsAndTheirPreviewHead) {
  struct Case {
    const char* text;
    bool diff;
  };
  // One added or removed line is enough, even a bare sign, but the two file header lines alone do
  // not make a diff although they begin with the same signs.
  const Case cases[] = {
      {"--- a/x\n+++ b/x", false},
      {"+a", true},
      {"-", true},
      {"context\n-old", true},
      {"", false},
      {"plain\ntext", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(messages::has_diff(c.text), c.diff) << c.text;
  // Three signs in a row mark a file header, which must not be coloured as an added or removed
  // line.
  const std::pair<const char*, messages::DiffLine> kinds[] = {
      {"+added", messages::DiffLine::Added},   {"+", messages::DiffLine::Added},
      {"+++ b/x", messages::DiffLine::Other},  {"-removed", messages::DiffLine::Removed},
      {"--- a/x", messages::DiffLine::Other},  {"@@ -1,2 +1,3 @@", messages::DiffLine::Hunk},
      {" context", messages::DiffLine::Other}, {"", messages::DiffLine::Other},
  };
  for (const auto& [line, kind] : kinds)
    EXPECT_EQ(messages::diff_line_kind(line), kind) << line;
  // The card's last line counts what the preview leaves out.
  EXPECT_EQ(messages::preview_remainder(0), std::nullopt);
  // The preview holds 200 lines, so exactly 200 leave nothing over, 201 leave one and 5000 leave
  // 4800.
  EXPECT_EQ(messages::preview_remainder(200), std::nullopt);
  EXPECT_EQ(messages::preview_remainder(201), std::optional<std::string>("1 more lines in the details"));
  EXPECT_EQ(messages::preview_remainder(5000), std::optional<std::string>("4800 more lines in the details"));
  std::string long_diff;
  for (int i = 0; i < 250; ++i)
    long_diff += "+line " + std::to_string(i) + "\r\n";
  const messages::Preview preview = messages::preview_head(long_diff);
  // The count covers the whole text, not just the kept head, so the remainder can be worked out
  // from it.
  EXPECT_EQ(preview.lines, 250u);
  EXPECT_TRUE(preview.head.view().starts_with("+line 0\n+line 1\n"));
  EXPECT_TRUE(preview.head.view().ends_with("+line 199")) << "200 lines, no carriage returns";
}

TEST(WorkTextTest, LatestLines) {
  struct Case {
    const char* text;
    std::optional<std::string> line;
  };
  // The last line that still has text once its marks are removed wins, so blank lines at the end
  // are passed over. A hash sign without a space after it is no heading and stays. A line made
  // only of marks counts as empty.
  const Case cases[] = {
      {"First\n## **Next** `step`", "Next step"},
      {"a\n> quoted", "quoted"},
      {"a\n- item", "item"},
      {"a\n* starred", "starred"},
      {"a\n#tag", "#tag"},
      {"kept\r\n  \r\n\n", "kept"},
      {"\n \n\t\n", std::nullopt},
      {"", std::nullopt},
      {"**`**`**", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(work::latest_line(c.text), c.line) << c.text;
}

TEST(WorkTextTest, AgentTextIsDrawnAsTextOnOneLineAndCutOnACharacterBoundary) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string shown;
  };
  // Control characters turn into visible symbols; bytes that are not UTF-8, C1 controls and
  // direction overrides turn into U+FFFD; line breaks, tabs and line separators turn into spaces.
  // The limit counts characters, not bytes: five keep the whole first word although its accented
  // letter takes two bytes. Text of exactly the limit gets no ellipsis. Some literals are split
  // because a hex escape would otherwise swallow the digits after it.
  const Case cases[] = {
      {"run \x1b[31mred\x1b[0m", 200, "run \xE2\x90\x9B[31mred\xE2\x90\x9B[0m"},
      {"two\nlines\tand\rcr", 200, "two lines and cr"},
      {"bell\x07 del\x7F", 200, "bell\xE2\x90\x87 del\xE2\x90\xA1"},
      {"c1 \xC2\x9B" "31m", 200, "c1 \xEF\xBF\xBD" "31m"},
      {"bad \xFF\xC3", 200, "bad \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"h\xC3\xA9llo w\xC3\xB6rld", 5, "h\xC3\xA9llo…"},
      {"exact", 5, "exact"},
      {"rm \xE2\x80\xAE" "txt.exe", 200, "rm \xEF\xBF\xBD" "txt.exe"},  // a direction override
      {"a\xE2\x80\xA8" "b", 200, "a b"},                             // a line separator
  };
  for (const Case& c : cases)
    EXPECT_EQ(work::one_line(c.text, c.limit), c.shown) << c.text;
  const std::string huge(100 * 1024, 'x');
  // Called without a limit, it falls back to the title limit.
  const std::string cut = work::one_line(huge);
  EXPECT_EQ(cut, std::string(work::k_title_limit, 'x') + "…");
}

// Unlike a row title, where escapes are made visible, command output loses its terminal sequences
// altogether and keeps the text around them.
TEST(WorkTextTest, ACommandsOutputLeavesOutItsTerminalSequences) {
  struct Case {
    std::string output;
    std::string text;
  };
  // A title or link sequence ends at a bell or at an escape followed by a backslash, and the text
  // after it is kept. The carriage return after the erased line is no part of a sequence and
  // stays. A sequence cut off by the end of the output is dropped, and so is a lone escape there,
  // but an escape followed by a byte that starts no sequence is left in place.
  const Case cases[] = {
      {"\x1b[1;31mFAIL\x1b[0m 2 tests", "FAIL 2 tests"},
      {"50%\x1b[2K\r100%\x1b[?25h", "50%\r100%"},            // erase line, show cursor
      {"\x1b]0;title\x07" "done", "done"},                       // a window title ended by a bell
      {"\x1b]8;;https://x.invalid\x1b\\link\x1b]8;;\x1b\\", "link"},  // a link, ended by ST
      {"\x1bPq#0\x1b\\after", "after"},                       // a device control string
      {"\x1b(Bplain\x1b=", "plain"},                          // charset and keypad choices
      {"cut \x1b[3", "cut "},                                  // a sequence cut at the end
      {"lone \x1b", "lone "},
      {"\x1b\x01 stays", "\x1b\x01 stays"},                     // not a sequence: the escape stays
      {"h\xC3\xA9 \xE2\x9C\x93", "h\xC3\xA9 \xE2\x9C\x93"},          // text untouched
  };
  for (const Case& c : cases)
    EXPECT_EQ(work::terminal_text(c.output), c.text) << c.output;
}

}  // namespace
}  // namespace desktop::ai
