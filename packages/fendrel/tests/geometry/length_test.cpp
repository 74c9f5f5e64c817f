// Style lengths: resolution to pixels, equality by unit and number, and the
// accessors that refuse the wrong variant.
#include "fendrel/geometry/length.h"

#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "fendrel/geometry/edges.h"
#include "fendrel/geometry/size.h"

#include "fendrel/testing/expect_fatal.h"

namespace fendrel {
namespace {

// Checks the three nested length types: an absolute length is pixels or rems, a definite length is
// absolute or a fraction, and a length is definite or auto. Values widen implicitly from the inner
// types to the outer ones, and accessors narrow them back. Resolution to pixels takes a rem size
// and, for definite lengths, also a reference that fractions are measured against. The last test
// covers the optional slots in which refinements store such lengths.
TEST(Length, ResolvesToPixels) {
  const Pixels rem = px(16);
  EXPECT_EQ(AbsoluteLength(px(10)).to_pixels(rem), px(10));
  EXPECT_EQ(rems(2).to_pixels(rem), px(32));
  // The reference of 1000 px plays no part for rems: 0.5 × 16 gives 8.
  EXPECT_EQ(DefiniteLength(rems(0.5f)).to_pixels(px(1000), rem), px(8));
  // A fraction uses the reference and ignores the rem size: 0.25 × 200 gives 50.
  EXPECT_EQ(relative(0.25f).to_pixels(px(200), rem), px(50));
  EXPECT_EQ(relative(1.618034f).to_pixels(px(10), rem), px(16.18034f)) << "a line height relative to the font size";
}

// Lengths are compared unresolved, so no rem size or reference is involved and equal numbers in
// different units stay unequal.
TEST(Length, EqualityNeedsTheSameUnit) {
  struct Case {
    Length a;
    Length b;
    bool equal;
    const char* why;
  };
  const Case cases[] = {
      {px(14), rems(14), false, "14 px is not 14 rem"},
      {relative(1.5f), px(1.5f), false, "a fraction is not a pixel length"},
      {px(0), px(-0.0f), true, "ordinary float equality: 0 equals -0"},
      {rems(1), rems(1), true, "same unit, same number"},
      {Length(), auto_length(), true, "the default length is auto"},
      {auto_length(), px(0), false, "auto is no length"},
      {DefiniteLength(), px(0), true, "the default definite length is 0 px"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.a == c.b, c.equal);
  }
}

// Narrowing to a variant that is not held ends in a fatal error with a fixed message, so callers
// must check the kind first. For auto, as_definite is the gentle way: it returns an empty
// optional.
TEST(Length, AskingForTheWrongVariantIsFatal) {
  EXPECT_FATAL(relative(0.5f).absolute(), "DefiniteLength::absolute called on a fraction");
  EXPECT_FATAL(DefiniteLength(px(1)).fraction(), "DefiniteLength::fraction called on an absolute length");
  EXPECT_FATAL(auto_length().definite(), "Length::definite called on auto");
  EXPECT_EQ(Length(rems(3)).definite().absolute(), rems(3));
  EXPECT_EQ(auto_length().as_definite(), std::nullopt);
}

// Widening a length into the wider types and narrowing it back keeps its
// unit and number exactly; a fraction never passes for pixels or rems.
TEST(Length, WideningKeepsUnitAndNumber) {
  // One definite length with the facts expected of it. The rems flag is read just for absolute
  // lengths, because the loop leaves fractions early.
  struct LengthWidening {
    DefiniteLength definite;
    bool fraction;
    bool rems;
    float resolved;  // at reference 200 px and rem size 16 px
    const char* why;
  };
  // The zero rows show that the kind is kept apart from the number: a zero fraction does not
  // collapse into 0 px, nor do zero rems.
  const LengthWidening cases[] = {
      {DefiniteLength(px(12.5f)), false, false, 12.5f, "pixels"},
      {DefiniteLength(rems(1.5f)), false, true, 24, "rems"},
      {relative(0.25f), true, false, 50, "a fraction"},
      {DefiniteLength(px(-3)), false, false, -3, "negative pixels"},
      {relative(0), true, false, 0, "a zero fraction is still a fraction"},
      {DefiniteLength(rems(0)), false, true, 0, "zero rems are still rems"},
  };
  for (const LengthWidening& c : cases) {
    SCOPED_TRACE(c.why);
    // The implicit conversion is part of what is tested: it must yield a definite length that
    // narrows back to the same value.
    const Length length = c.definite;
    EXPECT_TRUE(length.is_definite());
    EXPECT_EQ(length.kind(), Length::Kind::Definite);
    EXPECT_EQ(length.definite(), c.definite);
    EXPECT_EQ(length.as_definite(), c.definite);
    EXPECT_NE(length, auto_length());
    EXPECT_EQ(c.definite.is_fraction(), c.fraction);
    EXPECT_EQ(c.definite.is_absolute(), !c.fraction);
    EXPECT_EQ(c.definite.kind(), c.fraction ? DefiniteLength::Kind::Fraction : DefiniteLength::Kind::Absolute);
    EXPECT_EQ(c.definite.to_pixels(px(200), px(16)), px(c.resolved));
    // A fraction has to stop here, since calling absolute() on it is fatal.
    if (c.fraction)
      continue;
    const AbsoluteLength absolute = c.definite.absolute();
    EXPECT_EQ(absolute.is_rems(), c.rems);
    EXPECT_EQ(absolute.is_pixels(), !c.rems);
    EXPECT_EQ(absolute.kind(), c.rems ? AbsoluteLength::Kind::Rems : AbsoluteLength::Kind::Pixels);
    // An absolute length needs the rem size alone, yet must resolve to the same number as its
    // definite form did above: 1.5 rem is 24 px both times.
    EXPECT_EQ(absolute.to_pixels(px(16)), px(c.resolved));
    EXPECT_EQ(DefiniteLength(absolute), c.definite);
    // Widening straight from absolute to Length must equal widening in two steps through
    // DefiniteLength.
    EXPECT_EQ(Length(absolute), length);
  }
  EXPECT_TRUE(auto_length().is_auto());
  EXPECT_EQ(auto_length().kind(), Length::Kind::Auto);
  EXPECT_EQ(AbsoluteLength().amount(), 0.0f);
  EXPECT_TRUE(AbsoluteLength().is_pixels());
}

// The per-component slots of length refinements keep absence inside the
// length itself; they must behave exactly as std::optional does, and no
// length a style can hold (auto, zeros, NaN) may read as absent.
TEST(Length, OptionalSlotsActLikeStdOptional) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Length lengths[] = {
      auto_length(), Length(), px(0), px(-0.0f), px(nan), rems(0), relative(0), relative(1), px(-12.5f), rems(3),
  };
  for (const Length& length : lengths) {
    // Each length is put in both kinds of optional, with std::optional as the model for the
    // comparisons that follow.
    CompactOptional<Length> slot = length;
    const std::optional<Length> reference = length;
    EXPECT_TRUE(slot.has_value());
    EXPECT_TRUE(static_cast<bool>(slot));
    EXPECT_NE(slot, std::nullopt);
    // The expected value is computed, not written as true, because length == length is false for
    // the NaN entry.
    EXPECT_EQ(*slot == length, length == length) << "a NaN stays unequal, like std::optional";
    EXPECT_EQ(slot == reference, reference == reference);
    EXPECT_EQ(static_cast<std::optional<Length>>(slot).has_value(), true);
    // Compares the kind and not the value, as an equality check would fail for NaN even when the
    // slot returned the right length.
    EXPECT_EQ(slot.value().is_auto(), length.is_auto());
    // The fallback of 99 px is not auto, so the auto entries would show it if a filled slot
    // wrongly used its fallback.
    EXPECT_EQ(slot.value_or(px(99)).is_auto(), length.is_auto());
    // Clearing and then filling again shows that an absent slot can be reused, whichever length it
    // held before.
    slot.reset();
    EXPECT_FALSE(slot.has_value());
    EXPECT_EQ(slot, std::nullopt);
    EXPECT_NE(slot, reference);
    slot.emplace(length);
    EXPECT_TRUE(slot.has_value());
  }

  // A slot starts out absent, unlike a default DefiniteLength, which is 0 px and counts as
  // present.
  CompactOptional<DefiniteLength> absent;
  EXPECT_FALSE(absent.has_value());
  EXPECT_EQ(absent, std::optional<DefiniteLength>());
  EXPECT_EQ(absent.value_or(relative(0.5f)), relative(0.5f));
  // Reading an absent slot with value() throws the same exception type as std::optional. The cast
  // discards the result.
  EXPECT_THROW(static_cast<void>(absent.value()), std::bad_optional_access);
  EXPECT_FALSE(static_cast<std::optional<DefiniteLength>>(absent).has_value());
  absent = std::optional<DefiniteLength>(rems(2));
  EXPECT_EQ(absent, DefiniteLength(rems(2)));
  absent = std::nullopt;
  EXPECT_FALSE(absent);
  EXPECT_TRUE(CompactOptional<DefiniteLength>(DefiniteLength()).has_value()) << "the default 0 px is a length";
  EXPECT_TRUE(CompactOptional<AbsoluteLength>(AbsoluteLength()).has_value());
  // A filled slot compares by unit as well as number, so 14 px differs from 14 rem here too.
  EXPECT_NE(CompactOptional<AbsoluteLength>(px(14)), rems(14));

  // The refinements read and write their sides as optionals.
  EdgesRefinement<Length> margin;
  margin.left = px(4);
  // Auto in a slot means that the side is set to auto, whereas right, never assigned, is absent
  // and leaves its side alone.
  margin.top = auto_length();
  EXPECT_TRUE(margin.top.has_value());
  EXPECT_FALSE(margin.right.has_value());
  EXPECT_EQ(*margin.left, Length(px(4)));
  const std::optional<Length> left = margin.left;
  EXPECT_EQ(left, Length(px(4)));
  EdgesRefinement<AbsoluteLength> widths{.top = rems(1)};
  margin.bottom = widths.top;
  // Absence must survive the widening from AbsoluteLength to Length. If it turned into a default
  // length, the refinement would overwrite a side that nobody set.
  margin.right = widths.right;
  EXPECT_EQ(margin.bottom, Length(rems(1))) << "a slot widens like std::optional";
  EXPECT_FALSE(margin.right.has_value());
  SizeRefinement<DefiniteLength> gap{.height = relative(0.5f)};
  EXPECT_EQ(gap.height->fraction(), 0.5f);
  EXPECT_EQ(gap.width, std::nullopt);
}

}  // namespace
}  // namespace fendrel
