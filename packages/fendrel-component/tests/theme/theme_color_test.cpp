// Token equality: colours by their bits, the angle and stop positions as
// floats, so that reconciling a theme sees exactly the changes that matter.
#include "fendrel_component/theme/theme_color.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string_view>

#include <gtest/gtest.h>

namespace fendrel_component::theme {
namespace {

using fendrel::Hsla;

// The hue here is +0.0. The equality cases rely on that: the colour with a hue of -0.0 differs
// from this one in the sign bit alone.
constexpr Hsla k_token_white{0, 0, 1, 1};

// Builds a gradient from white at from_position to opaque black at 1, with white as the flat
// colour. Only the angle and the first position vary between calls, so when two of these tokens
// differ, one of those two numbers is the cause.
ThemeToken token_gradient(float angle, float from_position = 0) {
  const fendrel::Background paint = fendrel::linear_gradient(angle, {k_token_white, from_position}, {Hsla{0, 0, 0, 1}, 1});
  return {paint, k_token_white};
}

TEST(ThemeToken, TheSolidFormHoldsOnlyItsColour) {
  const ThemeToken token = ThemeToken::solid(k_token_white);
  EXPECT_EQ(token.paint.tag, fendrel::BackgroundTag::Solid);
  EXPECT_EQ(token.paint.color_space, fendrel::ColorSpace::Srgb);
  EXPECT_EQ(token.paint.solid, k_token_white);
  // The bits are compared because -0.0 == 0.0 as floats. A solid token must hold +0.0 in the angle
  // it does not use.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(token.paint.gradient_angle_or_pattern_height), 0u);
  // The unused stops must be blank as well; leftovers in them would make two solid tokens of one
  // colour differ in their bits.
  for (const fendrel::LinearColorStop& stop : token.paint.colors) {
    EXPECT_EQ(stop.color, Hsla::transparent_black());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(stop.percentage), 0u);
  }
  EXPECT_EQ(token.paint.pad, 0u);
  EXPECT_EQ(token.color, k_token_white);
}

TEST(ThemeToken, Equality) {
  // The same NaN is used in two roles. As a colour component it is compared by its bits and equals
  // itself; as an angle or a stop position it is compared as a float and equals nothing.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    ThemeToken a;
    ThemeToken b;
    bool equal;
  };
  const Case cases[] = {
      {"the same solid colour", ThemeToken::solid(k_token_white), ThemeToken::solid(Hsla{0, 0, 1, 1}), true},
      {"a hue of -0.0 is another colour", ThemeToken::solid(k_token_white), ThemeToken::solid(Hsla{-0.0f, 0, 1, 1}), false},
      {"the same NaN colour equals itself", ThemeToken::solid(Hsla{nan, 0, 1, 1}), ThemeToken::solid(Hsla{nan, 0, 1, 1}),
       true},
      {"gradients at the same angle", token_gradient(90), token_gradient(90), true},
      {"an angle of -0.0 equals 0.0", token_gradient(0), token_gradient(-0.0f), true},
      {"a position of -0.0 equals 0.0", token_gradient(90, 0), token_gradient(90, -0.0f), true},
      {"a NaN angle equals nothing, not even the same bits", token_gradient(nan), token_gradient(nan), false},
      {"a NaN position equals nothing", token_gradient(90, nan), token_gradient(90, nan), false},
      {"a gradient is not the solid token of its first stop", token_gradient(90), ThemeToken::solid(k_token_white), false},
  };
  for (const Case& c : cases) {
    // Each pair is compared in both orders, so an operator that looks at only one side for a
    // special value is caught.
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(c.b == c.a, c.equal) << c.what;
  }
  // The gradient and the solid token share their flat colour.
  EXPECT_EQ(token_gradient(90).color, ThemeToken::solid(k_token_white).color);
}

// ---------------------------------------------------------------------------
// Reconciling the colour set and the token set after an edit

struct ReconcileSets {
  // The two sets pair up by index: colors.at(i) belongs to tokens.at(i), and the flat colour of
  // that token has to match it once reconcile has run. Copying the whole struct gives the snapshot
  // that an edit is measured against.
  ThemeColor colors;
  ThemeTokens tokens;
};

// Gives each field its own index as hue, so entry 7 starts as Hsla{7, 0.5, 0.5, 1}. The hues are
// labels rather than real angles: a value written to the wrong entry shows up as a mismatch.
ReconcileSets reconcile_start() {
  ReconcileSets sets{};
  for (std::size_t i = 0; i < k_theme_color_fields; ++i)
    sets.colors.at(i) = Hsla{static_cast<float>(i), 0.5f, 0.5f, 1};
  // Has to follow the loop, since the tokens are built from the colours as they stand at this
  // point.
  sets.tokens = ThemeTokens::from(sets.colors);
  // One token starts as a gradient whose flat colour is its colour.
  sets.tokens.background = {fendrel::linear_gradient(90, {sets.colors.background, 0}, {Hsla{0, 0, 0, 1}, 1}),
                            sets.colors.background};
  return sets;
}

// Each case takes a snapshot, edits a copy, reconciles it and looks at the background entry. A
// changed colour wins over its token unless the token already carries that colour. If only the
// token changed, its flat colour goes into the colour set and its paint stays.
TEST(ThemeTokensReconcile, TheCasesOfAnEdit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Hsla red{0, 1, 0.5f, 1};
  const ThemeToken gradient_red{fendrel::linear_gradient(45, {red, 0}, {Hsla{0, 0, 1, 1}, 1}), red};
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*edit)(ReconcileSets&);
    // What background's colour and token must be afterwards, given the
    // sets after the edit.
    Hsla (*colour)(const ReconcileSets& before, const ReconcileSets& edited);
    ThemeToken (*token)(const ReconcileSets& before, const ReconcileSets& edited);
  };
  // Statics, because the captureless lambdas below can reach these values but not the locals they
  // are copied from.
  static const Hsla k_red = red;
  static const ThemeToken k_gradient_red = gradient_red;
  static const float k_nan = nan;
  const Case cases[] = {
      {"an edit that changes nothing", [](ReconcileSets&) {},
       [](const ReconcileSets& b, const ReconcileSets&) { return b.colors.background; },
       [](const ReconcileSets& b, const ReconcileSets&) { return b.tokens.background; }},
      {"only the colour: the gradient gives way to the solid new colour",
       [](ReconcileSets& s) { s.colors.background = k_red; },
       [](const ReconcileSets&, const ReconcileSets&) { return k_red; },
       [](const ReconcileSets&, const ReconcileSets&) { return ThemeToken::solid(k_red); }},
      {"the colour and a gradient of that colour: the gradient stays",
       [](ReconcileSets& s) {
         // Both sides move to the same red, so nothing is left to settle and the 45 degree
         // gradient must survive.
         s.colors.background = k_red;
         s.tokens.background = k_gradient_red;
       },
       [](const ReconcileSets&, const ReconcileSets&) { return k_red; },
       [](const ReconcileSets&, const ReconcileSets&) { return k_gradient_red; }},
      {"the colour and a token of another colour: the colour wins",
       [](ReconcileSets& s) {
         // The two sides disagree here: hue 0.3 in the colour set against the flat red of hue 0 in
         // the token. The colour set wins and the gradient is dropped for a solid token.
         s.colors.background = Hsla{0.3f, 1, 0.5f, 1};
         s.tokens.background = k_gradient_red;
       },
       [](const ReconcileSets&, const ReconcileSets&) { return Hsla{0.3f, 1, 0.5f, 1}; },
       [](const ReconcileSets&, const ReconcileSets&) { return ThemeToken::solid(Hsla{0.3f, 1, 0.5f, 1}); }},
      {"only the paint: the unchanged colour stays, the paint too",
       [](ReconcileSets& s) { s.tokens.background.paint.gradient_angle_or_pattern_height = 10; },
       [](const ReconcileSets& b, const ReconcileSets&) { return b.colors.background; },
       [](const ReconcileSets&, const ReconcileSets& e) { return e.tokens.background; }},
      {"only the token's colour: the colour set follows",
       [](ReconcileSets& s) { s.tokens.background.color = k_red; },
       [](const ReconcileSets&, const ReconcileSets&) { return k_red; },
       [](const ReconcileSets&, const ReconcileSets& e) { return e.tokens.background; }},
      {"+0.0 to -0.0 is a change",
       [](ReconcileSets& s) { s.colors.background.s = 0.5f, s.colors.background.h = -0.0f; },
       [](const ReconcileSets&, const ReconcileSets& e) { return e.colors.background; },
       [](const ReconcileSets&, const ReconcileSets& e) { return ThemeToken::solid(e.colors.background); }},
      {"a NaN with the same bits is no change",
       [](ReconcileSets& s) {
         // Set before the copies: see below.
         (void)s;
       },
       [](const ReconcileSets& b, const ReconcileSets&) { return b.colors.background; },
       [](const ReconcileSets& b, const ReconcileSets&) { return b.tokens.background; }},
      {"a token with a NaN angle copies its colour in every call",
       [](ReconcileSets& s) { s.tokens.background.color = k_red; },
       [](const ReconcileSets&, const ReconcileSets&) { return k_red; },
       [](const ReconcileSets&, const ReconcileSets& e) { return e.tokens.background; }},
      {"a NaN stop position never equals its copy",
       [](ReconcileSets& s) { s.tokens.background.paint.colors[1].percentage = k_nan; },
       [](const ReconcileSets& b, const ReconcileSets&) { return b.colors.background; },
       [](const ReconcileSets&, const ReconcileSets& e) { return e.tokens.background; }},
  };
  for (const Case& c : cases) {
    ReconcileSets before = reconcile_start();
    // The background starts at +0.0 hue; the NaN case starts with a NaN hue
    // in both sets.
    before.colors.background.h = 0.0f;
    // Changing the hue in the colour set alone would leave the sets in disagreement before the
    // edit has begun, so the token's flat colour and its first stop follow.
    before.tokens.background.color = before.colors.background;
    before.tokens.background.paint.colors[0].color = before.colors.background;
    // The label also selects the setup. "NaN with" occurs in one label only, and rewording that
    // label would silently drop its NaN.
    if (std::string_view(c.what).find("NaN with") != std::string_view::npos) {
      before.colors.background.l = nan;
      before.tokens.background.color = before.colors.background;
    }
    // The NaN angle goes in before the copy is made, so both snapshot and edited set hold it and
    // the token is unequal to its own copy even without an edit.
    if (std::string_view(c.what).find("NaN angle") != std::string_view::npos)
      before.tokens.background.paint.gradient_angle_or_pattern_height = nan;
    ReconcileSets edited = before;
    c.edit(edited);
    // The call below writes to both sets, so the expectations need a copy of the edited state
    // taken before it.
    const ReconcileSets after_edit = edited;
    // Called on the tokens, but the colour set is an output too: it receives the token's flat
    // colour when only the token has changed.
    edited.tokens.reconcile(edited.colors, before.colors, before.tokens);
    EXPECT_EQ(edited.colors.background, c.colour(before, after_edit)) << c.what;
    const ThemeToken want = c.token(before, after_edit);
    using PaintBits = std::array<std::uint32_t, 18>;
    // Paints with a NaN angle or position are unequal even to themselves, so they are compared as
    // 18 words of 32 bits. The cast compiles only while a paint is 72 bytes long and trivially
    // copyable.
    EXPECT_EQ(std::bit_cast<PaintBits>(edited.tokens.background.paint), std::bit_cast<PaintBits>(want.paint))
        << c.what;
    EXPECT_EQ(edited.tokens.background.color, want.color) << c.what;
    // No other entry is touched, and the two sets agree.
    for (std::size_t i = 0; i < k_theme_color_fields; ++i) {
      // Background is the one entry the edits touch, and it was checked above.
      if (i == static_cast<std::size_t>(ThemeColorField::background))
        continue;
      EXPECT_EQ(edited.colors.at(i), before.colors.at(i)) << c.what << " " << i;
      EXPECT_EQ(edited.tokens.at(i), before.tokens.at(i)) << c.what << " " << i;
    }
    EXPECT_EQ(edited.tokens.background.color, edited.colors.background) << c.what;
  }
}

// Runs three rounds with a ring token that is unequal to its snapshot. In each round the first
// call has a changed colour to settle, and the second has no edit at all; both must end with
// colour and token in agreement.
TEST(ThemeTokensReconcile, TheNaNAngleTokenCopiesItsColourOnEveryCallWithoutLooping) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ReconcileSets sets = reconcile_start();
  sets.tokens.ring.paint = fendrel::linear_gradient(nan, {sets.colors.ring, nan}, {sets.colors.ring, 1});
  // This hue and the lightness of -0.0 below put special values in the colours themselves. Colours
  // compare by bits, so these two pairs count as unchanged through all the rounds.
  sets.colors.window_border.h = nan;
  sets.tokens.window_border = ThemeToken::solid(sets.colors.window_border);
  sets.colors.caret.l = -0.0f;
  sets.tokens.caret = ThemeToken::solid(sets.colors.caret);
  for (int call = 0; call < 3; ++call) {
    const ReconcileSets before = sets;
    // Another colour slipped into the colour set between calls.
    const Hsla slipped{1, 1, 1, 1 - 0.25f * static_cast<float>(call)};
    // The alpha is 1, 0.75 and 0.5 in calls 0, 1 and 2, so the colour differs from the snapshot
    // every time.
    sets.colors.ring = slipped;
    sets.tokens.reconcile(sets.colors, before.colors, before.tokens);
    // The colour changed, so it wins over the NaN token.
    EXPECT_EQ(sets.tokens.ring, ThemeToken::solid(slipped));
    // The first call left a solid token without a NaN, so the NaN angle is put back. This call and
    // the next round then start again from a token that does not equal its copy.
    sets.tokens.ring.paint.gradient_angle_or_pattern_height = nan;
    const ReconcileSets again = sets;
    sets.tokens.reconcile(sets.colors, again.colors, again.tokens);
    EXPECT_EQ(sets.colors.ring, sets.tokens.ring.color);
    // Passes with a NaN hue on both sides because colours are equal when their bits are.
    EXPECT_EQ(sets.colors.window_border, sets.tokens.window_border.color);
    EXPECT_EQ(sets.colors.caret, sets.tokens.caret.color);
  }
}

// Nothing edited, but a token with a NaN angle never equals its copy: its
// colour is written into the colour set, even where every byte of both sets
// matches the copies.
TEST(ThemeTokensReconcile, AnUneditedTokenWithANaNAngleStillCarriesItsColour) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ReconcileSets sets = reconcile_start();
  const Hsla drifted{0.25f, 1, 0.5f, 1};
  for (const ThemeColorField field : {ThemeColorField::accent_background, ThemeColorField::link,
                                      ThemeColorField::base_cyan_light}) {
    // Only the token gets the drifted colour. The colour set keeps the value from reconcile_start,
    // so the two disagree before the call.
    sets.tokens[field] = {fendrel::linear_gradient(nan, {drifted, 0}, {drifted, 1}), drifted};
  }
  // A NaN stop position without a NaN angle counts the same.
  sets.tokens.ring = {fendrel::linear_gradient(30, {drifted, nan}, {drifted, 1}), drifted};
  // Taken after the tokens were replaced, so the call below sees no edit. The NaN alone makes
  // these tokens look changed.
  const ReconcileSets before = sets;
  sets.tokens.reconcile(sets.colors, before.colors, before.tokens);
  for (std::size_t i = 0; i < k_theme_color_fields; ++i) {
    // Picks the four replaced entries by their flat colour. No starting colour can be mistaken for
    // it, as those have a saturation of 0.5 and this one has 1.
    const bool drifts = before.tokens.at(i).color == drifted;
    EXPECT_EQ(sets.colors.at(i), drifts ? drifted : before.colors.at(i)) << k_theme_color_keys[i].key;
  }
  EXPECT_EQ(sets.colors.ring, drifted);
}

// Checks only that each token ends on its colour, whatever the mix of edits, and not which side
// wins. The seed is fixed, so a failure comes back on the next run of the same build.
TEST(ThemeTokensReconcile, ManyRandomEditsKeepEveryTokenOnItsColour) {
  std::mt19937 random(81);
  const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), 0.5f, 1.0f};
  // About one draw in four is a special value; the others lie between -1 and 2, so they also fall
  // outside the range 0 to 1.
  auto value = [&] {
    return random() % 4 == 0 ? specials[random() % std::size(specials)]
                             : std::uniform_real_distribution<float>(-1, 2)(random);
  };
  auto colour = [&] { return Hsla{value(), value(), value(), value()}; };
  using ColourBits = std::array<std::uint32_t, 4>;
  ReconcileSets sets = reconcile_start();
  for (int edit = 0; edit < 1000; ++edit) {
    // The sets carry over from one edit to the next, so NaNs, infinities and negative zeros left
    // by earlier edits are part of later snapshots.
    const ReconcileSets before = sets;
    // One to four changes before a single reconcile. The same field can be drawn twice, so one
    // call may have to settle several changes to one entry.
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int change = 0; change < changes; ++change) {
      const std::size_t k = random() % k_theme_color_fields;
      switch (random() % 5) {
        case 0:
          sets.colors.at(k) = colour();
          break;
        case 1:
          sets.tokens.at(k).color = colour();
          break;
        case 2:
          sets.tokens.at(k).paint = fendrel::linear_gradient(value(), {colour(), value()}, {colour(), value()});
          break;
        case 3: {
          // One draw goes to both sides. Two calls of colour() would usually give two colours and
          // turn this agreeing edit into a conflict.
          const Hsla both = colour();
          sets.colors.at(k) = both;
          sets.tokens.at(k) = {fendrel::linear_gradient(value(), {both, 0}, {colour(), 1}), both};
          break;
        }
        default:
          sets.tokens.at(k) = ThemeToken::solid(colour());
          break;
      }
    }
    sets.tokens.reconcile(sets.colors, before.colors, before.tokens);
    // Compares bits, so that NaNs match and 0.0 differs from -0.0. The assertion stops at the
    // first mismatch, because later edits would build on a broken state.
    for (std::size_t i = 0; i < k_theme_color_fields; ++i)
      ASSERT_EQ(std::bit_cast<ColourBits>(sets.tokens.at(i).color), std::bit_cast<ColourBits>(sets.colors.at(i)))
          << "edit " << edit << " field " << k_theme_color_keys[i].key;
  }
}

}  // namespace
}  // namespace fendrel_component::theme
