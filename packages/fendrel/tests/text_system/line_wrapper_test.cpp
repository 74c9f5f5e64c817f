/*
 * Checks where a line wrapper breaks text and inline objects, and which characters count as part
 * of a word. The wrapping tests borrow a wrapper from the fixture's text system and either collect
 * the boundaries through wrap() or read the lazy sequence step by step. A boundary holds the byte
 * where the next line starts and that line's indent in spaces. Characters measure 10 px here, so a
 * width of 25 holds two of them.
 */
#include "fendrel/text_system/line_wrapper.h"

#include <string>

#include <gtest/gtest.h>

#include "support/text_system_fixture.h"

namespace fendrel {
namespace {

class LineWrapperTest : public ::testing::Test, protected testing::TextSystemFixture {
 protected:
  std::vector<Boundary> wrap(std::vector<WrapFragment> fragments, float width) {
    LineWrapperHandle wrapper = text_system->line_wrapper(testing::font("Test Mono"), px(16));
    return wrapper->wrap_line(fragments, px(width)).collect();
  }
  std::vector<Boundary> wrap(std::string_view text, float width) { return wrap({WrapFragment::from_text(text)}, width); }
};

TEST_F(LineWrapperTest, BoundariesOfText) {
  struct Case {
    std::string text;
    float width;
    std::vector<Boundary> expected;
    const char* why;
  };
  // In "hello world" at 85 px the r would reach 90, so the break falls back to the w at byte 6. In
  // "    abc def" at 95 px the e would reach 100, and the break at byte 8 takes the 4 leading
  // spaces along as indent. An ideograph is 3 bytes, so two of them end at 6.
  const Case cases[] = {
      {"", 10, {}, "nothing to wrap"},
      {"hello world", 110, {}, "the line fits"},
      {"hello world", 85, {{6, 0}}, "the second word begins the second line; the space ends the first"},
      {"    abc def", 95, {{8, 4}}, "leading spaces indent the continuation"},
      {std::string(300, ' ') + "ab", 3005, {{300, 256}}, "the indent stops at 256"},
      {"     ", 25, {{2, 0}, {4, 0}}, "spaces only: no indent until a non-space is seen"},
      {"abcdefgh", 25, {{2, 0}, {4, 0}, {6, 0}}, "a long word breaks before each overflowing character"},
      {"foo/bar", 45, {{3, 0}}, "a slash may start a line"},
      {"ab)cd", 45, {{4, 0}}, "a closing bracket stays with its word"},
      {"一二三四", 25, {{6, 0}}, "every ideograph after the first is a candidate"},
      {"ab\ncd", 35, {{4, 0}}, "a line feed takes a byte but no width"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(wrap(c.text, c.width), c.expected);
  }
}

TEST_F(LineWrapperTest, InlineObjectsBreakOnlyAfterASpace) {
  EXPECT_EQ(wrap({WrapFragment::from_text("ab"), WrapFragment::inline_object(px(10), 3), WrapFragment::from_text("cd")}, 35),
            (std::vector<Boundary>{{5, 0}}))
      << "directly after a word it is no candidate";
  EXPECT_EQ(wrap({WrapFragment::from_text("a "), WrapFragment::inline_object(px(10), 1), WrapFragment::from_text("b")}, 25),
            (std::vector<Boundary>{{2, 0}}));
  // Here the c overflows, and the break goes back to the b at byte 3, not to the c at 4.
  EXPECT_EQ(wrap({WrapFragment::from_text("a "), WrapFragment::inline_object(px(10), 1), WrapFragment::from_text("bc")}, 25),
            (std::vector<Boundary>{{2, 0}, {3, 0}}))
      << "the object leaves the previous character a space, so the b after it is a candidate too";
}

TEST_F(LineWrapperTest, SequenceIsLazyAndEnds) {
  LineWrapperHandle wrapper = text_system->line_wrapper(testing::font("Test Mono"), px(16));
  WrapFragment fragment = WrapFragment::from_text("abcdefgh");
  WrapLineSequence boundaries = wrapper->wrap_line({&fragment, 1}, px(25));
  // The c brings the width to 30 px, over 25, which settles this boundary without a look at d.
  EXPECT_EQ(boundaries.next(), (Boundary{2, 0}));
  EXPECT_EQ(platform->calls().layout_line, 4u)
      << "only a, b, c and the space that measures the indent were measured so far";
  EXPECT_EQ(boundaries.collect().size(), 2u);
  EXPECT_EQ(boundaries.next(), std::nullopt);
}

TEST(LineWrapperWordChars, Classes) {
  // The wrapping cases agree with this split: ')' keeps to its word, while '/' and ideographs may
  // start a line.
  for (char32_t c : {U'a', U'Z', U'7', U'é', U'ж', U'\u0301', U'!', U')', U'.', U'\u00A0', U'\u2026', U'\u2019'})
    EXPECT_TRUE(LineWrapper::is_word_char(c)) << static_cast<std::uint32_t>(c);
  for (char32_t c : {U' ', U'\t', U'&', U'(', U'[', U'{', U'*', U'+', U'/', U'\\', U'<', U'>', U'?', U'`', U'|',
                     U'\u00AB', U'\u201C', U'一', U'😀'})
    EXPECT_FALSE(LineWrapper::is_word_char(c)) << static_cast<std::uint32_t>(c);
}

}  // namespace
}  // namespace fendrel
