// Input masks: the written pattern syntax, formatting, unformatting,
// validation and placeholders of pattern and number masks, and the mapping
// of full-width number characters to ASCII.
#include "fendrel_base/input/base/mask_pattern.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel_base::input {
namespace {

using fendrel::SharedString;

struct MaskCase {
  std::string_view text;
  std::string_view expected;
};

struct ValidCase {
  std::string_view text;
  bool valid;
};

// Two letters, a hyphen, four digits: the pattern of a plate number.
MaskPattern plate_mask() { return MaskPattern::pattern(SharedString("aa-9999")); }

MaskPattern grouped_number(std::optional<std::size_t> fraction) { return MaskPattern::number(U',', fraction); }

std::size_t count_scalars_of(std::string_view text) {
  std::size_t count = 0;
  for (char byte : text)
    count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

TEST(MaskPatternTest, WrittenSyntaxGivesTokens) {
  using T = MaskToken;
  struct Case {
    std::string_view written;
    std::vector<MaskToken> tokens;
  } cases[] = {
      {"aa-9999", {T::letter(), T::letter(), T::literal(U'-'), T::digit(), T::digit(), T::digit(), T::digit()}},
      {"*?A", {T::letter_or_digit(), T::any(), T::literal(U'A')}},
      // An escape makes a class character literal, and escapes a backslash.
      {"\\9\\a\\*\\?\\\\x", {T::literal(U'9'), T::literal(U'a'), T::literal(U'*'), T::literal(U'?'),
                             T::literal(U'\\'), T::literal(U'x')}},
      {"\\é", {T::literal(U'é')}},
      // A backslash at the end escapes nothing and stands for itself.
      {"9\\", {T::digit(), T::literal(U'\\')}},
      {"\\", {T::literal(U'\\')}},
      {"é漢😀", {T::literal(U'é'), T::literal(U'漢'), T::literal(U'😀')}},
      // A byte that is not UTF-8 is one replacement character.
      {"9\xff", {T::digit(), T::literal(U'\uFFFD')}},
      {"", {}},
  };
  for (const Case& c : cases) {
    MaskPattern mask = MaskPattern::pattern(SharedString(c.written));
    ASSERT_NE(mask.as_pattern(), nullptr) << c.written;
    EXPECT_EQ(mask.as_pattern()->tokens, c.tokens) << c.written;
    EXPECT_EQ(mask.as_pattern()->pattern.view(), c.written);
  }
}

TEST(MaskPatternTest, TokensAcceptTheirClasses) {
  struct Case {
    MaskToken token;
    std::u32string_view accepted;
    std::u32string_view refused;
  } cases[] = {
      {MaskToken::digit(), U"09", U"a/:\uFF10"},
      {MaskToken::letter(), U"azAZ", U"0@[`{é"},
      {MaskToken::letter_or_digit(), U"0a9Z", U"-_ é"},
      {MaskToken::any(), U"0a é\uFFFD😀", U""},
      {MaskToken::literal(U'é'), U"é", U"eÉ"},
  };
  for (const Case& c : cases) {
    for (char32_t accepted : c.accepted)
      EXPECT_TRUE(c.token.accepts(accepted)) << static_cast<std::uint32_t>(accepted);
    for (char32_t refused : c.refused)
      EXPECT_FALSE(c.token.accepts(refused)) << static_cast<std::uint32_t>(refused);
  }
  EXPECT_FALSE(MaskToken::literal(U'-').is_placeholder());
  EXPECT_TRUE(MaskToken::any().is_placeholder());
  // Values that are not scalar values cannot be written as UTF-8.
  EXPECT_EQ(MaskToken::literal(0xD800), MaskToken::literal(U'\uFFFD'));
  EXPECT_EQ(MaskToken::literal(0x110000), MaskToken::literal(U'\uFFFD'));
  EXPECT_EQ(MaskToken::literal(0x110000).kind(), MaskToken::Kind::Literal);
}

TEST(MaskPatternTest, PatternMasksUpToTheFirstRefusedCharacter) {
  MaskCase cases[] = {
      {"ab1234", "ab-1234"},
      {"ab-1234", "ab-1234"},
      {"ab", "ab"},  // literals after the last typed character are not written
      {"ab-", "ab-"},
      {"ab-1", "ab-1"},  // a typed literal is taken over once
      {"ab1", "ab-1"},
      {"a1", "a"},                // the second letter refuses the digit
      {"ab12345z", "ab-1234"},    // past the last token
      {"1ab", ""},
      {"", ""},
  };
  MaskPattern mask = plate_mask();
  for (const MaskCase& c : cases)
    EXPECT_EQ(mask.mask(c.text).view(), c.expected) << c.text;
}

TEST(MaskPatternTest, PatternUnmasksPlaceholderPositions) {
  MaskCase cases[] = {
      {"ab-1234", "ab1234"},
      {"ab-12", "ab12"},
      {"ab-12345", "ab1234"},  // nothing past the last token
      {"ab", "ab"},
      {"", ""},
  };
  MaskPattern mask = plate_mask();
  for (const MaskCase& c : cases)
    EXPECT_EQ(mask.unmask(c.text), c.expected) << c.text;
  // Round trip: what the mask wrote unmasks to what was typed.
  EXPECT_EQ(mask.unmask(mask.mask("xy9876")), "xy9876");
}

TEST(MaskPatternTest, PatternValidityPassesOverRefusingTokens) {
  ValidCase cases[] = {
      {"ab1234", true},
      {"ab-1234", true},
      {"ab12", true},
      {"a1", true},  // valid although its masked form is "a"
      {"", true},
      {"ab12345z", false},  // two characters left over
      {"ab-1234-", false},
      {"-", true},
      {"--", false},
      {"é", false},
  };
  MaskPattern mask = plate_mask();
  for (const ValidCase& c : cases)
    EXPECT_EQ(mask.is_valid(c.text), c.valid) << c.text;
}

TEST(MaskPatternTest, AnyTokensTakeEveryCharacterOnce) {
  MaskPattern mask = MaskPattern::pattern(SharedString("???"));
  ValidCase cases[] = {
      {"é", true},
      {"é漢😀", true},
      {"é漢😀x", false},  // one more character than tokens
      {"\u0301\u0301\u0301", true},  // combining marks are characters of their own
  };
  for (const ValidCase& c : cases)
    EXPECT_EQ(mask.is_valid(c.text), c.valid) << c.text;
  EXPECT_EQ(mask.mask("é漢😀x").view(), "é漢😀");
  EXPECT_EQ(mask.unmask("é漢😀x"), "é漢😀");
  // A broken byte is one character and is written as U+FFFD, so the masked
  // text stays UTF-8.
  EXPECT_EQ(mask.mask("a\xffz").view(), "a\uFFFDz");
  EXPECT_EQ(mask.unmask("\xe2\x82"), "\uFFFD\uFFFD");
}

TEST(MaskPatternTest, PlaceholderFollowsTheTokensOnly) {
  MaskPattern mask = plate_mask();
  EXPECT_EQ(mask.placeholder(), "__-____");
  EXPECT_EQ(MaskPattern::pattern(SharedString("(999) é\\9")).placeholder(), "(___) é9");
  EXPECT_EQ(MaskPattern::pattern(SharedString("")).placeholder(), "");
  EXPECT_EQ(MaskPattern().placeholder(), std::nullopt);
  EXPECT_EQ(grouped_number(2).placeholder(), std::nullopt);
}

TEST(MaskPatternTest, NoMaskAndEmptyPatternPassTextThrough) {
  MaskPattern none;
  MaskPattern empty = MaskPattern::pattern(SharedString(""));
  for (std::string_view text : {"", "ab-1234", "x\xff"}) {
    EXPECT_EQ(none.mask(text).view(), text);
    EXPECT_EQ(none.unmask(text), text);
    EXPECT_TRUE(none.is_valid(text));
    EXPECT_EQ(empty.mask(text).view(), text);
    EXPECT_EQ(empty.unmask(text), "");  // nothing stands at a placeholder
    EXPECT_TRUE(empty.is_valid(text));
  }
}

TEST(MaskPatternTest, NumberMaskGroupsAndCuts) {
  struct Case {
    MaskPattern mask;
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {grouped_number(2), "1234567.891", "1,234,567.89"},
      {grouped_number(2), "-1234", "-1,234"},
      {grouped_number(2), "12-34", "-1,234"},  // the last sign becomes the sign
      {grouped_number(2), "1,2,3", "123"},
      {grouped_number(2), ".5", ".5"},
      {grouped_number(2), "1.2.3", "1.2"},
      {grouped_number(2), "12.", "12."},  // the mark stays while decimals are typed
      {grouped_number(2), "-", "-"},       // a lone sign
      {grouped_number(2), "+", "+"},
      {grouped_number(2), "", ""},
      {grouped_number(2), "123", "123"},
      {grouped_number(2), "1234", "1,234"},
      {grouped_number(2), "+-1234", "-+1,234"},  // no validation: another sign groups like a digit
      {grouped_number(0), "12.5", "12"},
      {grouped_number(0), "1234.", "1,234"},
      {grouped_number(std::nullopt), "1234567.891234", "1,234,567.891234"},
      {grouped_number(std::nullopt), "-0.5", "-0.5"},
      // Without a separator the number is not touched.
      {MaskPattern::number(std::nullopt, 2), "1234567.891", "1234567.891"},
      // A full stop as separator: every mark goes before the split.
      {MaskPattern::number(U'.', 2), "1.234.5", "12.345"},
      // A separator of several bytes.
      {MaskPattern::number(U'\u2009', std::nullopt), "-1234567.5", "-1\u2009234\u2009567.5"},
      {MaskPattern::number(U'\u2009', std::nullopt), "12\u20093456", "123\u2009456"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.mask.mask(c.text).view(), c.expected) << c.text;
}

TEST(MaskPatternTest, NumberUnmaskDropsSeparatorsAndTrailingZeros) {
  struct Case {
    MaskPattern mask;
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {grouped_number(2), "1,234.50", "1234.5"},
      {grouped_number(2), "12.00", "12."},
      {grouped_number(2), "1,000", "1000"},  // zeros stay without a mark
      {grouped_number(2), "1000", "1000"},
      {grouped_number(2), "10.0", "10."},
      {grouped_number(2), "-1,234", "-1234"},
      {grouped_number(2), "", ""},
      {MaskPattern::number(std::nullopt, 2), "1,000.50", "1,000.50"},
      {MaskPattern::number(U'\u2009', std::nullopt), "1\u2009000.0", "1000."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.mask.unmask(c.text), c.expected) << c.text;
}

TEST(MaskPatternTest, NumberValidity) {
  struct Case {
    MaskPattern mask;
    std::string_view text;
    bool valid;
  } cases[] = {
      {grouped_number(2), "", true},
      {grouped_number(2), "-", true},
      {grouped_number(2), "+1,234.567", true},  // the fraction limit is not checked
      {grouped_number(2), ".5", true},
      {grouped_number(2), "1.2,3", true},
      {grouped_number(2), "1.2.3", false},
      {grouped_number(2), "1-2", false},
      {grouped_number(2), "+-1", false},
      {grouped_number(2), "--", false},
      {grouped_number(2), "1.-2", false},
      {grouped_number(2), "12a", false},
      {grouped_number(2), "1 234", false},
      {grouped_number(2), "\uFF11", false},  // full-width digits are normalised first
      {grouped_number(2), "\u22121", false},
      {MaskPattern::number(std::nullopt, std::nullopt), "-1234.5", true},
      {MaskPattern::number(std::nullopt, std::nullopt), "1,234", false},
      {MaskPattern::number(U'\u2009', std::nullopt), "1\u2009234", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.mask.is_valid(c.text), c.valid) << c.text;
}

TEST(MaskPatternTest, NormalizeMapsFullWidthNumberCharacters) {
  MaskCase cases[] = {
      {"\uFF10\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16\uFF17\uFF18\uFF19", "0123456789"},
      {"\uFF0B\uFF11\uFF0C\uFF12\uFF13\uFF14\uFF0E\uFF15", "+1,234.5"},
      {"\uFF0D3", "-3"},
      {"\u22125", "-5"},  // the minus sign
      {"1\u30025", "1.5"},  // the ideographic full stop
      {"a\uFF11b", "a1b"},
      // Neighbours of the mapped characters, and other digits, are left.
      {"\uFF0A\uFF0F\uFF1A\u2211\u2213\u3001\u0661\u00B2", "\uFF0A\uFF0F\uFF1A\u2211\u2213\u3001\u0661\u00B2"},
      // Broken UTF-8 is left byte for byte; a cut sequence maps nothing.
      {"\xff\uFF11\xef\xbc", "\xff" "1\xef\xbc"},
      {"\xef\xbc", "\xef\xbc"},
      {"", ""},
  };
  for (const MaskCase& c : cases) {
    std::string normalized = normalize_number_input(std::string(c.text));
    EXPECT_EQ(normalized, c.expected) << c.text;
    EXPECT_EQ(count_scalars_of(normalized), count_scalars_of(c.text)) << c.text;
  }
  // What the number input does with typed full-width text.
  std::string typed = normalize_number_input("\u2212\uFF11\uFF12\uFF13\uFF14\u3002\uFF15");
  EXPECT_EQ(grouped_number(2).mask(typed).view(), "-1,234.5");
}

TEST(MaskPatternTest, NormalizeHandsBackTheSameBuffer) {
  // Long enough to live on the heap, so the buffer's address shows a copy.
  for (std::string_view text : {"12345678901234567890123456789012345678901234567890",
                                "漢字のテキスト漢字のテキスト漢字のテキスト漢字のテキスト"}) {
    std::string given(text);
    const char* buffer = given.data();
    std::string normalized = normalize_number_input(std::move(given));
    EXPECT_EQ(normalized, text);
    EXPECT_EQ(normalized.data(), buffer) << text;
  }
  // Mapping rewrites in place as well: every mapped character shrinks.
  std::string given = "\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16\uFF17\uFF18\uFF19\uFF10\uFF11\uFF12";
  const char* buffer = given.data();
  std::string normalized = normalize_number_input(std::move(given));
  EXPECT_EQ(normalized, "123456789012");
  EXPECT_EQ(normalized.data(), buffer);
}

}  // namespace
}  // namespace fendrel_base::input
