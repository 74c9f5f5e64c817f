/*
 * Checks how text is shortened with an affix at its start, middle or end, on one line or over a
 * clamped number of lines, and how the text runs follow. A result pairs the text with runs whose
 * lengths count bytes, read through lengths(). Letters and the ellipsis measure 10 px unless a
 * test sets another width, so a 45 px line holds three letters and the affix. The tests share the
 * fixture's wrapper, except where a changed glyph width needs one that has measured nothing yet.
 */
#include "fendrel/text_system/truncation.h"

#include <gtest/gtest.h>

#include "fendrel/text_system/line_wrapper.h"
#include "support/text_system_fixture.h"

namespace fendrel {
namespace {

using testing::run;

// One character of 10 px but 3 bytes in UTF-8, which is why the affix adds 3 to a run's length.
constexpr std::string_view k_ellipsis = "…";

class TruncationTest : public ::testing::Test, protected testing::TextSystemFixture {
 protected:
  // Borrowed from the base class's text system, which is constructed before this member and
  // destroyed after it.
  LineWrapperHandle wrapper = text_system->line_wrapper(testing::font("Test Sans"), px(16));

  static std::vector<std::size_t> lengths(const TruncatedLine& line) {
    std::vector<std::size_t> result;
    for (const TextRun& r : line.runs())
      result.push_back(r.len);
    return result;
  }
};

TEST_F(TruncationTest, LinesThatFitComeBackWithTheCallersRuns) {
  std::vector<TextRun> runs{run(3)};
  for (TruncateSide side : {TruncateSide::Start, TruncateSide::End, TruncateSide::Middle}) {
    TruncatedLine line = wrapper->truncate_line(SharedString("abc"), px(100), k_ellipsis, runs, side);
    EXPECT_EQ(line.text, "abc");
    EXPECT_FALSE(line.is_cut());
    // The same address, not a copy: an uncut result points into the caller's runs, so they have to
    // outlive it.
    EXPECT_EQ(line.runs().data(), runs.data());
  }
}

TEST_F(TruncationTest, CutsOnlyOnceTheWholePixelsExceedTheWidth) {
  std::vector<TextRun> runs{run(11)};
  struct Case {
    float last_width;
    TruncateSide side;
    const char* expected;
  };
  // At 100.9 px Middle cuts: of the 90 px beside the affix, six letters fill the 60 of the head,
  // and aab takes 20.9 of the tail's 30. At 101 px End keeps eight letters, as nine and the affix
  // would fill the 100 px exactly.
  const Case cases[] = {
      {0.9f, TruncateSide::End, "aaaaaaaaaab"},   // 100.9 floors to 100
      {0.9f, TruncateSide::Start, "aaaaaaaaaab"},
      {0.9f, TruncateSide::Middle, "aaaaaa…aab"},  // the middle compares the width itself
      {1, TruncateSide::End, "aaaaaaaa…"},
      {1, TruncateSide::Start, "…aaaaaaaab"},
  };
  float weight = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Set before the new wrapper measures b, as a wrapper keeps the widths it has measured.
    platform->set_glyph_width(U'b', c.last_width);
    // A wrapper of its own font, so that no width measured before is reused.
    weight += 10;
    LineWrapperHandle fresh = text_system->line_wrapper(testing::font("Other", weight), px(16));
    TruncatedLine line = fresh->truncate_line(SharedString("aaaaaaaaaab"), px(100), k_ellipsis, runs, c.side);
    EXPECT_EQ(line.text, c.expected);
  }
}

TEST_F(TruncationTest, EndTrimsTrailingSpacesAndPunctuation) {
  std::vector<TextRun> runs{run(14)};
  // Eight characters and the affix come to 90 px, but the kept "abcdef, " then loses its space and
  // comma, which leaves a run of 6 + 3 bytes.
  TruncatedLine line = wrapper->truncate_line(SharedString("abcdef, ghijkl"), px(95), k_ellipsis, runs, TruncateSide::End);
  EXPECT_EQ(line.text, "abcdef…");
  EXPECT_EQ(lengths(line), (std::vector<std::size_t>{9}));
}

TEST_F(TruncationTest, AnAffixWiderThanTheRoomStandsAlone) {
  std::vector<TextRun> runs{run(2, Hsla::black()), run(4, Hsla::white())};
  for (TruncateSide side : {TruncateSide::End, TruncateSide::Start, TruncateSide::Middle}) {
    TruncatedLine line = wrapper->truncate_line(SharedString("abcdef"), px(10), k_ellipsis, runs, side);
    EXPECT_EQ(line.text, "…") << static_cast<int>(side);
    ASSERT_EQ(line.runs().size(), 1u);
    EXPECT_EQ(line.runs()[0].len, 3u);
    // The affix takes the style of the text it replaced next to it.
    EXPECT_EQ(line.runs()[0].color, side == TruncateSide::Start ? Hsla::white() : Hsla::black());
  }
}

TEST_F(TruncationTest, MiddleKeepsTwoThirdsFromTheStart) {
  std::vector<TextRun> runs{run(10, Hsla::black()), run(10, Hsla::white())};
  TruncatedLine line =
      wrapper->truncate_line(SharedString("abcdefghijklmnopqrst"), px(100), k_ellipsis, runs, TruncateSide::Middle);
  // 100 less the affix leaves 90: 60 for the head and 30 for the tail.
  EXPECT_EQ(line.text, "abcdef…rst");
  // The affix joins the run in which the head ends, 6 + 3 bytes; the white run shrinks from 10 to
  // the 3 of the tail.
  EXPECT_EQ(lengths(line), (std::vector<std::size_t>{9, 3}));
}

TEST_F(TruncationTest, RunsFollowTheKeptText) {
  std::vector<TextRun> runs{run(5, Hsla::black()), run(6, Hsla::white())};
  struct Case {
    float width;
    TruncateSide side;
    const char* text;
    std::vector<std::size_t> lengths;
  };
  // The lengths add up to the bytes of the cut text, as 5 + 3 for "abcde…", and a run with nothing
  // left is dropped.
  const Case cases[] = {
      {45, TruncateSide::End, "abc…", {6}},         // the head ends inside the first run
      {65, TruncateSide::End, "abcde…", {5, 3}},    // the head ends with the first run
      {45, TruncateSide::Start, "…ijk", {6}},       // the tail begins inside the second run
      {75, TruncateSide::Start, "…fghijk", {3, 6}}, // the tail begins with the second run: the first keeps the affix
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TruncatedLine line = wrapper->truncate_line(SharedString("abcdefghijk"), px(c.width), k_ellipsis, runs, c.side);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(lengths(line), c.lengths);
  }
}

TEST_F(TruncationTest, WrappedLinesCutOnTheLastPermittedLine) {
  std::vector<TextRun> runs{run(9)};
  struct Case {
    const char* text;
    std::size_t clamp;
    TruncateSide side;
    float width;
    const char* expected;
  };
  // Spaces alone beyond the last permitted line cause no cut, as the second row shows. The Start
  // row keeps 50 px, more than one line of 30, so the width of both lines counts.
  const Case cases[] = {
      {"ab\ncd\nef", 2, TruncateSide::End, 100, "ab\ncd…"},
      {"ab\ncd\n  ", 2, TruncateSide::End, 100, "ab\ncd\n  "},
      {"abcd efgh ijkl", 2, TruncateSide::End, 50, "abcd efgh…"},
      {"abcdefghijklmnopqrst", 3, TruncateSide::Middle, 100, "abcdef…rst"},
      {"abcdefghijk", 2, TruncateSide::Start, 30, "…hijk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TruncatedLine line = wrapper->truncate_wrapped_line(SharedString(c.text), c.clamp, k_ellipsis, px(c.width), runs, c.side);
    EXPECT_EQ(line.text, c.expected);
  }
  for (TruncateSide side : {TruncateSide::End, TruncateSide::Start, TruncateSide::Middle}) {
    TruncatedLine one = wrapper->truncate_wrapped_line(SharedString("abcdefghijk"), 1, k_ellipsis, px(45), runs, side);
    TruncatedLine line = wrapper->truncate_line(SharedString("abcdefghijk"), px(45), k_ellipsis, runs, side);
    EXPECT_EQ(one.text, line.text) << "a clamp of 1 is one line";
  }
  TruncatedLine zero = wrapper->truncate_wrapped_line(SharedString("abc"), 0, k_ellipsis, px(45), runs, TruncateSide::Start);
  EXPECT_EQ(zero.text, "…") << "a clamp of 0 leaves no room but for the affix";
}

}  // namespace
}  // namespace fendrel
