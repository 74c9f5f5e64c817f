// Colour texts of theme documents: colours, gradients, backgrounds with an
// alpha limit and theme tokens, each with its value or its exact message,
// and hostile texts of any bytes.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "fendrel_component/theme/color.h"
#include "fendrel_component/theme/schema.h"

namespace fendrel_component::theme {
namespace {

using fendrel::Background;
using fendrel::BackgroundTag;
using fendrel::Hsla;
using fendrel::LinearColorStop;

// Looks the shade up directly, without the fallback to 500 that colour names have, so the number
// must be one the scale really contains.
Hsla shade(ColorScale VelmoraColors::*scale, std::size_t number) { return ((*DEFAULT_COLORS).*scale).at(number).hsla; }
// The default of 500 is the shade the parser chooses when a text names none, so red() stands for
// both "red" and a text with an unusable shade.
Hsla red(std::size_t number = 500) { return shade(&VelmoraColors::red, number); }
Hsla blue(std::size_t number = 500) { return shade(&VelmoraColors::blue, number); }
Hsla green() { return shade(&VelmoraColors::green, 500); }
constexpr Hsla k_text_black{0, 0, 0, 1};
constexpr Hsla k_text_white{0, 0, 1, 1};

// Checks the range as well as finiteness: each channel must lie in 0..1.
bool text_finite(const Hsla& c) {
  return std::isfinite(c.h) && std::isfinite(c.s) && std::isfinite(c.l) && std::isfinite(c.a) && c.h >= 0 &&
         c.h <= 1 && c.s >= 0 && c.s <= 1 && c.l >= 0 && c.l <= 1 && c.a >= 0 && c.a <= 1;
}

// A colour, or the message it fails with.
using ColorOutcome = std::variant<Hsla, std::string>;

void text_expect_outcome(std::string_view text, const base::Result<Hsla>& actual, const ColorOutcome& expected) {
  if (const auto* message = std::get_if<std::string>(&expected)) {
    // A fatal assertion leaves only this helper, not the calling test, so the remaining cases in
    // the caller's loop still run.
    ASSERT_FALSE(actual.has_value()) << "'" << text << "' parsed";
    EXPECT_EQ(actual.error().message, *message) << "'" << text << "'";
    return;
  }
  ASSERT_TRUE(actual.has_value()) << "'" << text << "': " << actual.error().message;
  const Hsla& color = std::get<Hsla>(expected);
  EXPECT_FLOAT_EQ(actual->h, color.h) << "'" << text << "'";
  EXPECT_FLOAT_EQ(actual->s, color.s) << "'" << text << "'";
  EXPECT_FLOAT_EQ(actual->l, color.l) << "'" << text << "'";
  EXPECT_FLOAT_EQ(actual->a, color.a) << "'" << text << "'";
}

TEST(ColorText, ColoursWithShadesAndOpacities) {
  struct Case {
    std::string text;
    ColorOutcome expected;
  };
  // Given whenever nothing stands before the first separator: "-500", "/50" and "-" fail like the
  // empty text.
  const std::string empty = "Empty color name";
  // Slate has a scale in the palette but no colour name, so "slate-500" is refused like a
  // misspelling. A leading space is not trimmed either, which makes " #fff" a name instead of a
  // hex colour.
  const std::string invalid = "Invalid color name";
  // Only opacities above 100 fail, infinity included. Negative ones become 0, and so does NaN,
  // while text that is no number at all is ignored and leaves the colour opaque.
  const std::string opacity = "Invalid color opacity";
  // The shade is lenient: anything unreadable, too large or not in the scale means 500, while
  // "+50" and "0050" both read as 50. The opacity is a percentage, so "/12.5" gives an alpha of
  // 0.125. In hex colours the fourth component is the alpha: 80 is 128 of 255.
  const Case cases[] = {
      {"red", red()},
      {"Red-100", red(100)},
      {"red-150", red()},
      {"red-abc", red()},
      {"red-", red()},
      {"red-500-600", red()},
      {"red--5", red()},
      {"red-+50", red(50)},
      {"red-0050", red(50)},
      {"red-99999999999999999999999", red()},
      {"blue-300/50", blue(300).with_alpha(0.5f)},
      {"red/50", red().with_alpha(0.5f)},
      {"red-500/100", red()},
      {"red-500/100.5", opacity},
      {"red-500/1e3", opacity},
      {"red-500/inf", opacity},
      {"red-500/-20", red().with_alpha(0)},
      {"red-500/-inf", red().with_alpha(0)},
      {"red-500/12.5", red().with_alpha(0.125f)},
      {"red-500/abc", red()},
      {"red-500/50%", red()},
      {"red-500/50/2", red()},
      {"red-500/", red()},
      {"red-500/nan", red().with_alpha(0)},
      {"red/-", red()},
      {"white-900", k_text_white},
      {"black/25", k_text_black.with_alpha(0.25f)},
      {"BLACK", k_text_black},
      {"White-50/10", k_text_white.with_alpha(0.1f)},
      {"", empty},
      {"-500", empty},
      {"/50", empty},
      {"-", empty},
      {"slate-500", invalid},
      {"transparent", invalid},
      {" red", invalid},
      {"red ", invalid},
      {" #fff", invalid},
      // The name is checked before the opacity.
      {"nope-500/200", invalid},
      {"#fff", k_text_white},
      {"#FFF", k_text_white},
      {"#fff ", k_text_white},
      {"#ff000080", Hsla{0, 1, 0.5f, 128.0f / 255.0f}},
      {"#000000", k_text_black},
      {"#fff0", k_text_white.with_alpha(0)},
      {"#ff", "invalid RGBA hex color: '#ff'. Expected #rgb, #rgba, #rrggbb, or #rrggbbaa"},
      {"#", "invalid RGBA hex color: '#'. Expected #rgb, #rgba, #rrggbb, or #rrggbbaa"},
      {"#ggg", "invalid digit found in string"},
  };
  for (const Case& c : cases)
    text_expect_outcome(c.text, try_parse_color(c.text), c.expected);
}

// A case with an expected gradient must parse to it; a case without one must fail with exactly the
// message. The two helpers below each fill one side and leave the other empty.
struct GradientCase {
  std::string text;
  std::optional<LinearGradient> expected;
  std::string message;
};

GradientCase text_gradient(std::string text, float angle, LinearColorStop from, LinearColorStop to) {
  return {std::move(text), LinearGradient{angle, from, to}, {}};
}
GradientCase text_refused(std::string text, std::string message) { return {std::move(text), std::nullopt, std::move(message)}; }

TEST(ColorText, LinearGradients) {
  // The number of arguments decides how they are read: two are both stops, three are an angle and
  // two stops. None, one or four end with this message.
  const std::string two_stops = "Expected linear-gradient with two color stops, e.g. linear-gradient(135deg, #000, #fff)";
  // Without an angle the direction is 180. Degrees are reduced to 0 up to but not including 360:
  // 450 gives 90, -90 gives 270 and 360 gives 0. Side words may come in either order or be
  // repeated, but opposite sides are refused. Stops default to positions 0 and 1 and are clamped,
  // so 150% gives 1 and -10% gives 0; NaN counts as 0.
  const GradientCase cases[] = {
      text_gradient("linear-gradient(red, blue)", 180, {red(), 0}, {blue(), 1}),
      text_gradient("LINEAR-GRADIENT(to Top Right, #000 10%, #fff 90%)", 45, {k_text_black, 0.1f}, {k_text_white, 0.9f}),
      text_gradient("  linear-gradient(135deg, red, blue)\u3000", 135, {red(), 0}, {blue(), 1}),
      text_gradient("linear-gradient(450deg, red, blue)", 90, {red(), 0}, {blue(), 1}),
      text_gradient("linear-gradient(-90deg, red, blue)", 270, {red(), 0}, {blue(), 1}),
      text_gradient("linear-gradient(360deg, red, blue)", 0, {red(), 0}, {blue(), 1}),
      text_gradient("linear-gradient(12.5 DEG, red, blue)", 12.5f, {red(), 0}, {blue(), 1}),
      text_gradient("linear-gradient(to top, red, blue)", 0, {red(), 0}, {blue(), 1}),
      text_gradient("linear-gradient(to right, red, blue)", 90, {red(), 0}, {blue(), 1}),
      text_gradient("linear-gradient(to bottom right, red, blue)", 135, {red(), 0}, {blue(), 1}),
      text_gradient("linear-gradient(to bottom, red, blue)", 180, {red(), 0}, {blue(), 1}),
      text_gradient("linear-gradient(to left bottom, red, blue)", 225, {red(), 0}, {blue(), 1}),
      text_gradient("linear-gradient(to left, red, blue)", 270, {red(), 0}, {blue(), 1}),
      text_gradient("linear-gradient(to top  left top, red, blue)", 315, {red(), 0}, {blue(), 1}),
      text_gradient("linear-gradient(red 150%, blue -10%)", 180, {red(), 1}, {blue(), 0}),
      text_gradient("linear-gradient(red nan%, blue inf%)", 180, {red(), 0}, {blue(), 1}),
      text_gradient("linear-gradient(red/50 25%, green)", 180, {red().with_alpha(0.5f), 0.25f}, {green(), 1}),
      text_refused("linear-gradient(45, red, blue)", "Unsupported linear-gradient angle: 45"),
      text_refused("linear-gradient(UP, red, blue)", "Unsupported linear-gradient angle: up"),
      text_refused("linear-gradient(deg, red, blue)", "cannot parse float from empty string"),
      text_refused("linear-gradient(xdeg, red, blue)", "invalid float literal"),
      text_refused("linear-gradient(infdeg, red, blue)", "Unsupported linear-gradient angle: infdeg"),
      text_refused("linear-gradient(to top bottom, red, blue)", "Unsupported linear-gradient direction: top bottom"),
      text_refused("linear-gradient(to Left RIGHT, red, blue)", "Unsupported linear-gradient direction: left right"),
      text_refused("linear-gradient(to middle, red, blue)", "Unsupported linear-gradient direction: middle"),
      text_refused("linear-gradient(red)", two_stops),
      text_refused("linear-gradient(0deg, red, green, blue)", two_stops),
      text_refused("linear-gradient()", two_stops),
      text_refused("linear-gradient(red, blue", "Unsupported background value"),
      text_refused("radial-gradient(red, blue)", "Unsupported background value"),
      text_refused("red", "Unsupported background value"),
      text_refused("", "Unsupported background value"),
      text_refused("linear-gradient(", "Unsupported background value"),
      // Commas inside parentheses do not split; the group then fails as a colour.
      text_refused("linear-gradient(90deg, f(a, b), blue)", "Invalid color name"),
      text_refused("linear-gradient(red, )", "Expected color in linear-gradient color stop"),
      text_refused("linear-gradient(10%, blue)", "Expected color in linear-gradient color stop"),
      text_refused("linear-gradient(red %, blue)", "cannot parse float from empty string"),
      text_refused("linear-gradient(red x%, blue)", "invalid float literal"),
      // The angle is read before the stops.
      text_refused("linear-gradient(45, nope, blue)", "Unsupported linear-gradient angle: 45"),
      text_refused("linear-gradient(nope, blue)", "Invalid color name"),
  };
  for (const GradientCase& c : cases) {
    SCOPED_TRACE(c.text);
    const base::Result<LinearGradient> parsed = parse_linear_gradient(c.text);
    // The refused cases end here, since there is no expected gradient to read further down.
    if (!c.expected) {
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error().message, c.message);
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    EXPECT_FLOAT_EQ(parsed->angle, c.expected->angle);
    // Colours are compared exactly, as both sides come from the same palette entry; the angle and
    // positions go through arithmetic and are compared with a tolerance.
    EXPECT_EQ(parsed->from.color, c.expected->from.color);
    EXPECT_FLOAT_EQ(parsed->from.percentage, c.expected->from.percentage);
    EXPECT_EQ(parsed->to.color, c.expected->to.color);
    EXPECT_FLOAT_EQ(parsed->to.percentage, c.expected->to.percentage);
  }
}

TEST(ColorText, BackgroundsLimitEveryAlpha) {
  const auto solid = [](Hsla c) { return fendrel::solid_background(c); };
  struct Case {
    const char* text;
    float limit;
    Background expected;
  };
  // The limit is a ceiling, not a factor: "red/10" under 0.2 keeps its 0.1 instead of dropping to
  // 0.02. Limits above 1 change nothing, negative ones make the colour transparent, and NaN counts
  // as no limit. In a gradient each stop is limited by itself, so blue at 0.5 drops to 0.2.
  const Case cases[] = {
      {"red", 0.2f, solid(red().with_alpha(0.2f))},
      {"red/10", 0.2f, solid(red().with_alpha(0.1f))},
      {"red", 1.0f, solid(red())},
      {"red", 5.0f, solid(red())},
      {"red", -1.0f, solid(red().with_alpha(0))},
      {"red", std::numeric_limits<float>::quiet_NaN(), solid(red())},
      {"linear-gradient(red, blue/50)", 0.2f,
       fendrel::linear_gradient(180, {red().with_alpha(0.2f), 0}, {blue().with_alpha(0.2f), 1})},
      {"linear-gradient(to right, red/10 20%, blue)", 0.5f,
       fendrel::linear_gradient(90, {red().with_alpha(0.1f), 0.2f}, {blue().with_alpha(0.5f), 1})},
  };
  for (const Case& c : cases) {
    const base::Result<Background> background = try_parse_background_clamped(c.text, c.limit);
    ASSERT_TRUE(background.has_value()) << c.text << ": " << background.error().message;
    EXPECT_EQ(*background, c.expected) << c.text << " limit " << c.limit;
    EXPECT_EQ(background->pad, 0u);
  }
  // A misspelt colour is neither colour nor gradient: the gradient's error.
  for (const char* text : {"rde", "", "slate-500"}) {
    const base::Result<Background> background = try_parse_background_clamped(text, 1);
    // The colour is tried first and its own error is dropped, so these texts report that they are
    // no background, not that the name is invalid.
    ASSERT_FALSE(background.has_value()) << text;
    EXPECT_EQ(background.error().message, "Unsupported background value") << text;
  }
  // A text that does have the form of a gradient keeps the gradient parser's detailed message.
  EXPECT_EQ(try_parse_background_clamped("linear-gradient(45, red, blue)", 1).error().message,
            "Unsupported linear-gradient angle: 45");
}

TEST(ColorText, ThemeTokensPaintAndColour) {
  const base::Result<ThemeToken> solid = try_parse_theme_token("blue-500");
  ASSERT_TRUE(solid.has_value());
  // For a plain colour the token holds it twice, as a solid paint and as the single colour.
  EXPECT_EQ(*solid, ThemeToken::solid(blue()));
  EXPECT_EQ(solid->paint.tag, BackgroundTag::Solid);

  const base::Result<ThemeToken> gradient = try_parse_theme_token("linear-gradient(90deg, red/50, blue)");
  ASSERT_TRUE(gradient.has_value());
  EXPECT_EQ(gradient->paint.tag, BackgroundTag::LinearGradient);
  // Where only one colour can be used, a gradient is represented by its first stop, with that
  // stop's alpha.
  EXPECT_EQ(gradient->color, red().with_alpha(0.5f));
  EXPECT_EQ(gradient->paint, fendrel::linear_gradient(90, {red().with_alpha(0.5f), 0}, {blue(), 1}));
  // No limit: the alphas stay as written.
  EXPECT_EQ(try_parse_theme_token("#ffffff80")->color.a, 128.0f / 255.0f);

  // Tokens fail with the same messages as backgrounds, as both fall back from colour to gradient.
  for (const auto& [text, message] : {std::pair{"rde", "Unsupported background value"},
                                      std::pair{"linear-gradient(red)", "Expected linear-gradient with two color "
                                                                        "stops, e.g. linear-gradient(135deg, #000, #fff)"},
                                      std::pair{"linear-gradient(red, nope)", "Invalid color name"}}) {
    const base::Result<ThemeToken> token = try_parse_theme_token(text);
    ASSERT_FALSE(token.has_value()) << text;
    EXPECT_EQ(token.error().message, message) << text;
  }
}

TEST(ColorText, Numbers) {
  // Values beyond the range of float are results, not errors: too large gives infinity with its
  // sign, too small gives 0. Callers that need a finite number have to check or clamp it
  // themselves.
  const std::pair<const char*, float> numbers[] = {
      {"0", 0},      {"+1.5", 1.5f}, {"-2", -2},     {".5", 0.5f},  {"5.", 5},     {"1e2", 100}, {"1E-2", 0.01f},
      {"1e400", std::numeric_limits<float>::infinity()}, {"-1e400", -std::numeric_limits<float>::infinity()},
      {"1e-400", 0}, {"0.000000000000000000000000000000000000000000000000001", 0},
      {"Infinity", std::numeric_limits<float>::infinity()}, {"-inf", -std::numeric_limits<float>::infinity()},
  };
  for (const auto& [text, value] : numbers) {
    const base::Result<float> parsed = parse_f32(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(*parsed, value) << text;
  }
  // NaN is unequal to itself, so it cannot be a row in the table above.
  EXPECT_TRUE(std::isnan(parse_f32("NaN").value()));
  EXPECT_EQ(parse_f32("").error().message, "cannot parse float from empty string");
  // The whole text must be a decimal number. Several of these, such as " 1", "0x10" and "nan(1)",
  // are accepted by the C library's strtof, so it could not stand in here without extra checks.
  for (const char* text : {"+", "-", "++1", "+-1", "1e", "e5", "1.2.3", " 1", "1 ", "0x10", "nan(1)", "1,5", "abc"})
    EXPECT_EQ(parse_f32(text).error().message, "invalid float literal") << text;
}

// Texts of any bytes: an error value or a colour within 0..1, never a crash
// (the sanitizers watch) and never a NaN.
TEST(ColorText, HostileTextsGiveAnErrorOrADrawableColour) {
  const std::string megabyte(1 << 20, 'r');
  // The parentheses never close, so the comma after them does not split and the list has one
  // argument. The depth of 100000 would also exhaust the stack of a parser that recursed for each
  // level.
  const std::string nested_open = "linear-gradient(" + std::string(100000, '(') + "red, blue)";
  // The mirror case: closing parentheses with no opening ones, where a nesting counter must cope
  // with going below its start.
  const std::string nested_close = "linear-gradient(" + std::string(100000, ')') + "red, blue)";
  std::string all_bytes;
  // The counter is an int because an unsigned char could never reach 256 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b)
    all_bytes.push_back(static_cast<char>(b));
  // Texts with a zero byte are built with an explicit length, since the constructor from a plain
  // literal stops at the first zero. The gradient's 27 counts that byte: 16 up to the parenthesis,
  // 3 for "red", 1 for the zero and 7 for the rest.
  const std::string texts[] = {
      megabyte,
      "red-" + megabyte,
      "red/" + std::string(1 << 20, '9'),
      "red-500/" + std::string(400, '0') + "1",
      "#" + megabyte,
      std::string("red\0", 4),
      std::string("\0red", 4),
      std::string("#fff\0", 5),
      std::string("linear-gradient(red\0, blue)", 27),
      all_bytes,
      "re\xff" "\xfe",
      "\xf0" "\x9f",
      "\xed\xa0\x80",  // a surrogate written as UTF-8
      "R\xc3",
      nested_open,
      nested_close,
      "linear-gradient(" + megabyte + ")",
      "linear-gradient(1e39deg, red, blue)",
      "linear-gradient(-1e39deg, red, blue)",
      "linear-gradient(nandeg, red, blue)",
      "linear-gradient(3.4e38deg, red, blue)",
      "linear-gradient(red 1e39%, blue -1e39%)",
      "linear-gradient(red/nan 5%, blue/inf)",
      "linear-gradient(to " + std::string(100000, ' ') + "top, red, blue)",
      "linear-gradient(" + std::string(100000, ',') + ")",
  };
  for (const std::string& text : texts) {
    // Cut to 40 characters so that a failure does not print a megabyte.
    SCOPED_TRACE(text.substr(0, 40));
    if (const base::Result<Hsla> color = try_parse_color(text)) {
      EXPECT_TRUE(text_finite(*color));
    } else {
      EXPECT_FALSE(color.error().message.empty());
    }
    // The NaN and infinite limits are combined with each text, because a bad limit could spoil an
    // otherwise good alpha.
    for (float limit : {1.0f, 0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
      // Either outcome is accepted here; only a background that was produced is examined.
      if (const base::Result<Background> background = try_parse_background_clamped(text, limit)) {
        // The solid colour and the stops are checked whatever the tag says, so the fields a
        // background does not use must hold valid values as well.
        EXPECT_TRUE(text_finite(background->solid));
        for (const LinearColorStop& stop : background->colors) {
          EXPECT_TRUE(text_finite(stop.color));
          EXPECT_TRUE(stop.percentage >= 0 && stop.percentage <= 1) << stop.percentage;
        }
        // Guards the reduction of the angle: 1e39 does not fit a float and becomes infinity, whose
        // remainder by 360 is NaN.
        EXPECT_TRUE(std::isfinite(background->gradient_angle_or_pattern_height));
      }
    }
    if (const base::Result<ThemeToken> token = try_parse_theme_token(text)) {
      EXPECT_TRUE(text_finite(token->color));
    }
  }
  // The nested groups read as one argument each, so the count is wrong.
  EXPECT_EQ(parse_linear_gradient(nested_open).error().message,
            "Expected linear-gradient with two color stops, e.g. linear-gradient(135deg, #000, #fff)");
  // The zero byte is part of the name, so these four bytes are not "red"; a parser working on C
  // strings would accept them.
  EXPECT_EQ(try_parse_color(std::string("red\0", 4)).error().message, "Invalid color name");
  EXPECT_EQ(try_parse_color("re\xff" "\xfe").error().message, "Invalid color name");
  // 3.4e38 lies just below the largest float, so it is still finite and is reduced like any other
  // angle.
  EXPECT_FLOAT_EQ(parse_linear_gradient("linear-gradient(3.4e38deg, red, blue)")->angle,
                  std::fmod(3.4e38f, 360.0f));
}

}  // namespace
}  // namespace fendrel_component::theme
