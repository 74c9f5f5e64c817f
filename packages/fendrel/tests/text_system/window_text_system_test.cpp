/*
 * Checks how a window's text system turns text and its runs into shaped and wrapped lines.
 * shape_line yields a single line, while shape_text splits at line feeds, wraps to a width and
 * holds the wrapped rows to a clamp. Long lines can be shaped ahead: long_line_shaping hands out a
 * job, the job runs on another thread, and adopt takes its layouts over for the next shape_text. A
 * recording sink replaces the log sink during each test, so that warnings can be checked.
 */
#include "fendrel/text_system/window_text_system.h"

#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "fendrel/util/log.h"
#include "style/test_colors.h"
#include "support/text_system_fixture.h"

namespace fendrel {
namespace {

using testing::run;

// Keeps log records in memory as "target: message". The mutex covers the appends in write(); the
// tests read records without it, so no other thread may be logging by then.
class RecordingSink final : public LogSink {
 public:
  void write(LogLevel, std::string_view target, std::string_view message) override {
    std::lock_guard lock(m_mutex);
    records.push_back(std::string(target) + ": " + std::string(message));
  }
  std::vector<std::string> records;

 private:
  std::mutex m_mutex;
};

class WindowTextSystemTest : public ::testing::Test, protected testing::TextSystemFixture {
 protected:
  // set_log_sink returns the sink it replaces, and TearDown puts that one back so that later tests
  // do not log into this fixture's sink.
  void SetUp() override { m_previous_sink = set_log_sink(sink); }
  void TearDown() override { set_log_sink(m_previous_sink); }

  static std::vector<std::size_t> run_lengths(const LineLayout& layout) {
    std::vector<std::size_t> lengths;
    // Counts glyphs, not bytes; the two agree here because the shaped text is ASCII with one glyph
    // for each letter.
    for (const ShapedRun& shaped : layout.runs)
      lengths.push_back(shaped.glyphs.size());
    return lengths;
  }

  WindowTextSystem window{text_system};
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();

 private:
  std::shared_ptr<LogSink> m_previous_sink;
};

using style_tests::k_red;

TEST_F(WindowTextSystemTest, FontAndDecorationRunsSplitOnWhatEachNeeds) {
  TextRun plain = run(2);
  TextRun highlighted = run(2);
  highlighted.background_color = k_red;
  TextRun other_font = run(2, Hsla::black(), "Test Serif");

  std::vector<TextRun> background_only{plain, highlighted};
  ShapedLine line = window.shape_line(SharedString("abcd"), px(16), background_only, std::nullopt);
  // Both runs share font and colour, so shape_line shapes them as one run of 4, though the
  // background still needs two decoration runs.
  EXPECT_EQ(run_lengths(*line.layout), (std::vector<std::size_t>{4})) << "a background alone does not split shaping";
  EXPECT_EQ(line.decoration_runs.size(), 2u);
  auto wrapped = window.shape_text(SharedString("abcd"), px(16), background_only, std::nullopt, std::nullopt);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(run_lengths(*(*wrapped)[0].layout->unwrapped_layout), (std::vector<std::size_t>{2, 2}))
      << "shape_text's font runs follow its decoration runs";
  EXPECT_EQ((*wrapped)[0].decoration_runs.size(), 2u);

  std::vector<TextRun> fonts_only{plain, other_font};
  ShapedLine mixed = window.shape_line(SharedString("abcd"), px(16), fonts_only, std::nullopt);
  EXPECT_EQ(run_lengths(*mixed.layout), (std::vector<std::size_t>{2, 2}));
  ASSERT_EQ(mixed.decoration_runs.size(), 1u);
  // The reverse case: a font change splits the shaping but leaves one decoration run across both.
  EXPECT_EQ(mixed.decoration_runs[0].len, 4u);

  // Its length of zero adds no glyph, yet its colour keeps the plain runs on either side from
  // being joined.
  TextRun red_empty = run(0, k_red);
  std::vector<TextRun> with_empty{plain, red_empty, run(2)};
  ShapedLine split = window.shape_line(SharedString("abcd"), px(16), with_empty, std::nullopt);
  EXPECT_EQ(run_lengths(*split.layout), (std::vector<std::size_t>{2, 0, 2})) << "an empty run of another colour";
  EXPECT_EQ(split.decoration_runs.size(), 3u);
}

TEST_F(WindowTextSystemTest, ShapeTextSplitsHardLines) {
  struct Case {
    const char* text;
    std::vector<const char*> lines;
  };
  // n line feeds give n + 1 lines, so a trailing one adds an empty line and empty text is still
  // one line. A carriage return stays in its line.
  const Case cases[] = {
      {"", {""}},
      {"a\n", {"a", ""}},
      {"a\n\nb", {"a", "", "b"}},
      {"\nx", {"", "x"}},
      {"a\r\nb", {"a\r", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SharedString text(c.text);
    std::vector<TextRun> runs{run(text.size())};
    auto lines = window.shape_text(text, px(16), runs, std::nullopt, std::nullopt);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ((*lines)[i].text, c.lines[i]);
      EXPECT_EQ((*lines)[i].len(), std::string_view(c.lines[i]).size());
    }
  }
  // The runs above cover the line feeds too, and such coverage brings no warning.
  EXPECT_TRUE(sink->records.empty());
}

TEST_F(WindowTextSystemTest, OneRunSpansLinesAndSkipsTheirNewlines) {
  // 3 + 1 + 3 bytes: the line feed is taken from the run between the lines and shows up in neither
  // of them.
  std::vector<TextRun> runs{run(7)};
  auto lines = window.shape_text(SharedString("abc\ndef"), px(16), runs, std::nullopt, std::nullopt);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 2u);
  for (const WrappedLine& line : *lines) {
    EXPECT_EQ(run_lengths(*line.layout->unwrapped_layout), (std::vector<std::size_t>{3}));
    ASSERT_EQ(line.decoration_runs.size(), 1u);
    EXPECT_EQ(line.decoration_runs[0].len, 3u);
  }
}

TEST_F(WindowTextSystemTest, LineClampCountsWrappedRowsNotHardLines) {
  std::vector<TextRun> runs{run(17)};
  struct Case {
    std::size_t clamp;
    std::vector<std::size_t> boundaries;
  };
  // Two glyphs fit into 25 px, so a line of 8 wants four rows, which is three boundaries. A hard
  // line still gets its first row once the clamp is used up, so a clamp of 3 gives 3 + 1 rows.
  const Case cases[] = {
      {3, {2, 0}},  // three rows used by the first line leave the second one row
      {1, {0, 0}},
      {9, {3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clamp);
    // A new one for each clamp, so that no layout kept from the case before can answer.
    WindowTextSystem fresh{text_system};
    auto lines = fresh.shape_text(SharedString("abcdefgh\nijklmnop"), px(16), runs, px(25), c.clamp);
    ASSERT_TRUE(lines);
    std::vector<std::size_t> boundaries;
    for (const WrappedLine& line : *lines)
      boundaries.push_back(line.layout->wrap_boundaries.size());
    EXPECT_EQ(boundaries, c.boundaries);
  }
}

TEST_F(WindowTextSystemTest, RunsThatStopShortAreReportedAndShapedAsFarAsTheyGo) {
  std::vector<TextRun> runs{run(2)};
  auto lines = window.shape_text(SharedString("abc"), px(16), runs, std::nullopt, std::nullopt);
  ASSERT_TRUE(lines);
  // The third byte stays in the line's text but gets no glyph.
  EXPECT_EQ(run_lengths(*(*lines)[0].layout->unwrapped_layout), (std::vector<std::size_t>{2}));
  EXPECT_EQ((*lines)[0].len(), 3u);
  EXPECT_EQ(sink->records,
            (std::vector<std::string>{"fendrel::text_system: `TextRun`s do not cover the entire to be shaped text"}));
}

// A job lists the long lines that laying the text out would shape, shapes
// them on its own thread, and the layout then takes its lines instead of
// shaping them again; fonts added meanwhile make its lines stale.
TEST_F(WindowTextSystemTest, LongLinesAreShapedByAJobOnAnotherThreadAndTheLayoutTakesThem) {
  const SharedString text(std::string("short\n") + std::string(200, 'a') + "\n" + std::string(300, 'b'));
  const std::vector<TextRun> runs{run(text.size())};
  EXPECT_EQ(window.long_line_shaping(SharedString("short"), px(16), runs, 100), nullptr) << "nothing long";

  std::shared_ptr<LineShapingJob> job = window.long_line_shaping(text, px(16), runs, 100);
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(job->lines().size(), 2u);
  EXPECT_EQ(job->lines()[0].text, std::string(200, 'a'));
  EXPECT_EQ(job->lines()[1].text, std::string(300, 'b'));
  EXPECT_EQ(job->lines()[1].runs.size(), 1u);
  EXPECT_EQ(job->lines()[1].runs[0].len, 300u) << "the runs cut to the line, its newline left out";

  const std::size_t before = platform->calls().layout_line;
  // Joined before the job is read and adopted, so the two threads do not touch it at the same
  // time.
  std::thread([&] { job->run(); }).join();
  EXPECT_EQ(platform->calls().layout_line, before + 2);
  window.adopt(*job);
  EXPECT_EQ(window.long_line_shaping(text, px(16), runs, 100), nullptr) << "both lines are at hand now";

  auto lines = window.shape_text(text, px(16), runs, px(500), std::nullopt);
  ASSERT_TRUE(lines);
  EXPECT_EQ(platform->calls().layout_line, before + 3) << "only the short line is shaped in the layout";
  ASSERT_EQ(lines->size(), 3u);
  // Compared as pointers: the result holds the very layouts the job made, not equal ones shaped
  // again.
  EXPECT_EQ((*lines)[1].layout->unwrapped_layout, job->lines()[0].layout);
  EXPECT_EQ((*lines)[2].layout->unwrapped_layout, job->lines()[1].layout);
  EXPECT_EQ((*lines)[2].layout->wrap_boundaries.size(), 5u) << "300 glyphs of 10 px in rows of 500 px";

  // The same lines once the fonts changed: the old job's layouts stay out.
  const SharedString other(std::string(150, 'c'));
  const std::vector<TextRun> other_runs{run(other.size())};
  std::shared_ptr<LineShapingJob> stale = window.long_line_shaping(other, px(16), other_runs, 100);
  ASSERT_NE(stale, nullptr);
  stale->run();
  ASSERT_TRUE(text_system->add_fonts({std::vector<std::uint8_t>{0}}));
  // The job was shaped before add_fonts, so its layout is not taken over and the line still asks
  // for shaping.
  window.adopt(*stale);
  EXPECT_NE(window.long_line_shaping(other, px(16), other_runs, 100), nullptr);
}

}  // namespace
}  // namespace fendrel
