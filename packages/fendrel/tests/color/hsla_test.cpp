// Colour text parsing with every message, the HSLA/RGBA conversions,
// blending and bitwise equality.
#include "fendrel/color/hsla.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace fendrel {
namespace {

// Its negation, used in the equality test, differs in the sign bit alone.
constexpr float k_not_a_number = std::numeric_limits<float>::quiet_NaN();

// The tolerance is far below one byte step (1/255 is about 0.0039), so a channel that is off by
// one step still fails. A NaN fails here whatever is expected, which is why the NaN cases check
// with isnan instead.
void expect_near(const Rgba& actual, const Rgba& expected) {
  EXPECT_NEAR(actual.r, expected.r, 1e-6f);
  EXPECT_NEAR(actual.g, expected.g, 1e-6f);
  EXPECT_NEAR(actual.b, expected.b, 1e-6f);
  EXPECT_NEAR(actual.a, expected.a, 1e-6f);
}

void expect_near(const Hsla& actual, const Hsla& expected) {
  EXPECT_NEAR(actual.h, expected.h, 1e-6f);
  EXPECT_NEAR(actual.s, expected.s, 1e-6f);
  EXPECT_NEAR(actual.l, expected.l, 1e-6f);
  EXPECT_NEAR(actual.a, expected.a, 1e-6f);
}

// The parser's result is compared without a tolerance, so these divisions have to give the same
// floats as the parser's own.
Rgba bytes(unsigned r, unsigned g, unsigned b, unsigned a) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
          static_cast<float>(a) / 255.0f};
}

TEST(RgbaTryFrom, AcceptsTheFourHexForms) {
  struct Case {
    std::string text;
    Rgba expected;
    const char* why;
  };
  // A short digit counts 17 times its value, which doubles it: 8 becomes 136 = 0x88. The length
  // picks the form before any digit is read, so "#+f+f+f" has six characters after the # and is a
  // long form without alpha.
  const Case cases[] = {
      {"#FFF", {1, 1, 1, 1}, "upper case short form"},
      {"  #fff  ", {1, 1, 1, 1}, "spaces around"},
      {"\u00a0\t#fff\u3000\n", {1, 1, 1, 1}, "any Unicode white space around"},
      {"#fff8", bytes(255, 255, 255, 136), "short alpha times 17"},
      {"#ff0000", {1, 0, 0, 1}, "long form without alpha is opaque"},
      {"#12345678", bytes(0x12, 0x34, 0x56, 0x78), "long form with alpha"},
      {"#aBcDeF", bytes(0xAB, 0xCD, 0xEF, 255), "mixed case"},
      // A long-form pair may carry one "+": "+f" reads as 15, so this is a
      // dark grey, not white.
      {"#+f+f+f", bytes(15, 15, 15, 255), "a plus sign before a long-form digit"},
      {"#+f+f+f+f", bytes(15, 15, 15, 15), "and before the alpha pair"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    base::Result<Rgba> parsed = Rgba::try_from(c.text);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(*parsed, c.expected);
  }
}

TEST(RgbaTryFrom, RejectsWithTheExactMessages) {
  auto general = [](const std::string& value) {
    return "invalid RGBA hex color: '" + value + "'. Expected #rgb, #rgba, #rrggbb, or #rrggbbaa";
  };
  auto unicode = [](const std::string& component, const std::string& value) {
    return "invalid unicode characters in color: " + component + " for value: '" + value + "'";
  };
  const std::string digit = "invalid digit found in string";
  struct Case {
    std::string text;
    std::string message;
    const char* why;
  };
  // Lengths and cuts count bytes, and the accented letter c3 a9 takes two. "#\xc3\xa9" with 0000
  // is six bytes whose first pair is the whole letter, hence a bad digit; "#1\xc3\xa9" with 000 is
  // also six, but its first pair ends inside the letter, hence the unicode message. The literals
  // are split after a9 because a hex escape would otherwise swallow the hex digits that follow.
  const Case cases[] = {
      {"fff", general("fff"), "no #"},
      {"a#fff", general("a#fff"), "# not first"},
      {"#", general("#"), "a lone #"},
      {"#12345", general("#12345"), "five digits"},
      {"#1234567", general("#1234567"), "seven digits"},
      {"", general(""), "empty"},
      {"  fff ", general("  fff "), "the message quotes the input untrimmed"},
      {"#ggg", digit, "not a hex digit"},
      {"#+ff", digit, "a lone plus in the short form"},
      {"#-ff", digit, "a lone minus"},
      {"#-f-f-f", digit, "a minus before a long-form digit"},
      {"#ff++00", digit, "two plus signs"},
      {"#f f", digit, "a space inside"},
      {"#\xc3\xa9" "0000", digit, "a whole non-ASCII character is a bad digit"},
      {"#\xc3\xa9" "1", unicode("r component of #rgb/#rgba", "#\xc3\xa9" "1"), "short r cut"},
      {"#1\xc3\xa9", unicode("g component of #rgb/#rgba", "#1\xc3\xa9"), "short g cut"},
      {"#12\xc3\xa9", unicode("b component of #rgb/#rgba", "#12\xc3\xa9"), "short b cut"},
      {"#1\xc3\xa9" "000", unicode("r component of #rrggbb/#rrggbbaa", "#1\xc3\xa9" "000"), "long r cut"},
      {"#001\xc3\xa9" "0", unicode("g component of #rrggbb/#rrggbbaa", "#001\xc3\xa9" "0"), "long g cut"},
      {"#00001\xc3\xa9" "0", unicode("b component of #rrggbb/#rrggbbaa", "#00001\xc3\xa9" "0"), "long b cut"},
      {"#g\xc3\xa9", digit, "components are checked in order: r's bad digit comes first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    base::Result<Rgba> parsed = Rgba::try_from(c.text);
    // The assertion has to end the test here, since error() is read on the next line.
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, c.message);
  }
}

TEST(ColorConversion, HslaToRgbaBySector) {
  struct Case {
    Hsla color;
    Rgba expected;
    const char* why;
  };
  // Hue is a fraction of one turn, six sectors wide. Dark cyan: chroma is (1 - |2 * 0.25 - 1|) * 1
  // = 0.5 and hue 0.5 is 3 sectors, giving 0, 0.5, 0.5. Hue 1.2 is 7.2 sectors, and the remainder
  // 1.2 after dividing by 2 gives a blue of 1 - 0.2 = 0.8. Saturation 2 would give red 1.5 and the
  // others -0.5, so the clamp brings them to 1 and 0.
  const Case cases[] = {
      {{0, 1, 0.5f, 1}, {1, 0, 0, 1}, "red"},
      {{1, 1, 0.5f, 1}, {1, 0, 0, 1}, "a hue of exactly one turn is red"},
      {{1.0f / 3, 1, 0.5f, 0.25f}, {0, 1, 0, 0.25f}, "green; alpha copied"},
      {{2.0f / 3, 1, 0.5f, 1}, {0, 0, 1, 1}, "blue"},
      {{0.5f, 1, 0.25f, 1}, {0, 0.5f, 0.5f, 1}, "dark cyan"},
      {{0, 0, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}, "grey"},
      {{-0.1f, 1, 0.5f, 1}, {1, 0, 0, 1}, "a negative hue falls in the last sector"},
      {{1.2f, 1, 0.5f, 1}, {1, 0, 0.8f, 1}, "a hue above 7/6 also falls in the last sector"},
      {{0, 2, 0.5f, 3}, {1, 0, 0, 3}, "channels clamped, alpha not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    expect_near(rgba_from_hsla(c.color), c.expected);
  }
  // NaN never equals itself, so the shared table can't hold this case. Clamping must let the NaN
  // through and not turn it into 0 or 1.
  Rgba nan = rgba_from_hsla({0, 1, k_not_a_number, 1});
  EXPECT_TRUE(std::isnan(nan.r) && std::isnan(nan.g) && std::isnan(nan.b)) << "a NaN stays NaN";
}

TEST(ColorConversion, RgbaToHsla) {
  struct Case {
    Rgba color;
    Hsla expected;
    const char* why;
  };
  // Magenta: red and blue tie at 1, and taking red gives (0 - 1) / 1 = -1, plus 6 is 5, so the hue
  // is 5/6. Last row: largest 0.8, smallest 0.2, spread 0.6, so the hue is ((0.6 - 0.2) / 0.6 + 2)
  // / 6, about 0.444. For white the usual divisor 1 - |2l - 1| is 0, so saturation needs a case of
  // its own.
  const Case cases[] = {
      {{1, 0, 0, 1}, {0, 1, 0.5f, 1}, "red"},
      {{0, 1, 0, 0.5f}, {1.0f / 3, 1, 0.5f, 0.5f}, "green"},
      {{0, 0, 1, 1}, {2.0f / 3, 1, 0.5f, 1}, "blue"},
      {{1, 0, 1, 1}, {5.0f / 6, 1, 0.5f, 1}, "magenta: red wins the tie for largest, negative remainder + 6"},
      {{0, 0, 0, 1}, {0, 0, 0, 1}, "black"},
      {{1, 1, 1, 1}, {0, 0, 1, 1}, "white: saturation 0 at lightness exactly 1"},
      {{0.75f, 0.25f, 0.25f, 1}, {0, 0.5f, 0.5f, 1}, "lightness at the half"},
      {{0.2f, 0.8f, 0.6f, 1}, {(0.4f / 0.6f + 2) / 6, 0.6f, 0.5f, 1}, "green is largest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    expect_near(hsla_from_rgba(c.color), c.expected);
  }
  // Lightness depends on the largest and smallest channel alone, here (1 + 0) / 2, so it shows
  // that the NaN was passed over.
  EXPECT_FLOAT_EQ(hsla_from_rgba({1, k_not_a_number, 0, 1}).l, 0.5f) << "a NaN channel is ignored for max and min";
}

TEST(HslaBlend, Shortcuts) {
  const Hsla base{0.3f, 0.4f, 0.5f, 0.6f};
  // The hue of minus zero is a probe: a trip through RGBA would lose the sign, and the bitwise
  // comparison would then fail.
  const Hsla opaque{-0.0f, 0.2f, 0.7f, 1};
  EXPECT_EQ(base.blend(opaque), opaque) << "alpha 1 returns the other colour exactly, bits and all";
  // Alphas beyond the ends take the same shortcuts, and the 1.5 comes back unclamped.
  EXPECT_EQ(base.blend(opaque.with_alpha(1.5f)), opaque.with_alpha(1.5f));
  EXPECT_EQ(base.blend(opaque.with_alpha(0)), base) << "alpha 0 returns the base exactly";
  EXPECT_EQ(base.blend(opaque.with_alpha(-1)), base);

  // Both range checks are false for a NaN, so the mixing runs and spreads it into the colour,
  // while the alpha still comes from the base.
  Hsla through_nan = base.blend(opaque.with_alpha(k_not_a_number));
  EXPECT_TRUE(std::isnan(through_nan.l)) << "a NaN alpha takes neither shortcut";
  EXPECT_EQ(through_nan.a, base.a);
}

TEST(HslaBlend, MixesInRgbaAndKeepsTheBaseAlpha) {
  // Each channel is 0 * 0.5 + 1 * 0.5 = 0.5. Hue and saturation of a grey are 0.
  Hsla grey = Hsla::black().blend(Hsla::white().with_alpha(0.5f));
  expect_near(grey, {0, 0, 0.5f, 1});

  // Red and blue at one half each give 0.5, 0, 0.5. The base's alpha of 0.3 takes no part in the
  // weights and is carried over. The check is made in RGBA, where the halves can be read directly.
  Hsla purple = Hsla{0, 1, 0.5f, 0.3f}.blend(Hsla{2.0f / 3, 1, 0.5f, 0.5f});
  expect_near(rgba_from_hsla(purple), {0.5f, 0, 0.5f, 0.3f});
}

TEST(HslaEquality, IsBitwise) {
  // Comparing as floats would call these two equal and the two NaNs of the next line different, so
  // this pair of checks tells the two kinds of equality apart.
  EXPECT_NE((Hsla{-0.0f, 0, 0, 1}), (Hsla{0.0f, 0, 0, 1})) << "negative zero differs from zero";
  EXPECT_EQ((Hsla{k_not_a_number, 0, 0, 1}), (Hsla{k_not_a_number, 0, 0, 1})) << "a NaN equals the identical NaN";
  EXPECT_NE((Hsla{k_not_a_number, 0, 0, 1}), (Hsla{-k_not_a_number, 0, 0, 1})) << "NaNs with different bits differ";
  EXPECT_EQ(Hsla::white(), (Hsla{0, 0, 1, 1}));
}

}  // namespace
}  // namespace fendrel
