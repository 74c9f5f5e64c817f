/*
 * Checks the text system's caches and pools against a test platform that counts the calls it gets.
 * A typical test asks for something, asks again, and compares platform->calls() to see which
 * answers came from a cache. Font ids, metrics, raster bounds and character widths are covered
 * this way, while line wrappers and font run lists are followed by address back into their pools.
 * The counts rest on GoogleTest building a new fixture object for every test.
 */
#include "fendrel/text_system/text_system.h"

#include <cmath>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"
#include "fendrel/text_system/line_wrapper.h"
#include "support/text_system_fixture.h"

namespace fendrel {
namespace {

using testing::font;

class TextSystemTest : public ::testing::Test, protected testing::TextSystemFixture {};

TEST_F(TextSystemTest, UnknownFamilyResolvesToTheFirstFallbackThatExistsAndItsFailureIsCached) {
  platform->mark_unavailable("No Such Family");
  // With .VelmarMono gone as well, .VelmarSans is next in the fallback order.
  platform->mark_unavailable(".VelmarMono");
  FontId expected = *text_system->font_id(font(".VelmarSans"));

  EXPECT_EQ(text_system->resolve_font(font("No Such Family")), expected);
  std::size_t asked = platform->calls().font_id;
  EXPECT_EQ(text_system->resolve_font(font("No Such Family")), expected);
  EXPECT_EQ(platform->calls().font_id, asked) << "failures and successes are both answered from the cache";

  // font_id reports the missing family as an error, where resolve_font puts a fallback in its
  // place.
  auto failure = text_system->font_id(font("No Such Family"));
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error().message, "no font family named \"No Such Family\"");
  EXPECT_EQ(text_system->get_font_for_id(expected), font(".VelmarSans"))
      << "the id names the fallback font, not the request that fell back to it";
}

TEST_F(TextSystemTest, NoResolvableFallbackStopsWithTheFamiliesInStackOrder) {
  platform->mark_unavailable("Wanted");
  for (const char* family : TextSystem::k_fallback_families)
    platform->mark_unavailable(family);
  // The expected text spells the families out, so a change to k_fallback_families or its order has
  // to be made here too.
  EXPECT_FATAL(text_system->resolve_font(font("Wanted")),
               "failed to resolve font 'Wanted' or any of the fallbacks: .VelmarMono, .VelmarSans, Helvetica, "
               "Segoe UI, Ubuntu, Adwaita Sans, Cantarell, Noto Sans, DejaVu Sans, Arial");
}

TEST_F(TextSystemTest, AddingFontsForgetsResolutionsAndRaisesTheGenerationOnce) {
  ASSERT_TRUE(text_system->font_id(font("Test Sans")));
  ASSERT_TRUE(text_system->font_id(font("Test Sans")));
  EXPECT_EQ(platform->calls().font_id, 1u);

  ASSERT_TRUE(text_system->add_fonts({std::vector<std::uint8_t>{1, 2, 3}}));
  EXPECT_EQ(text_system->font_generation()->load(), 1u);
  EXPECT_EQ(text_system->missing_glyph_reporter().generation->load(), 1u);
  ASSERT_TRUE(text_system->font_id(font("Test Sans")));
  EXPECT_EQ(platform->calls().font_id, 2u) << "asked of the platform again after fonts were added";

  platform->fail_add_fonts("not a font file");
  auto failed = text_system->add_fonts({std::vector<std::uint8_t>{4}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "not a font file");
  // Still 1: a failed addition does not raise the generation.
  EXPECT_EQ(text_system->font_generation()->load(), 1u);
  ASSERT_TRUE(text_system->font_id(font("Test Sans")));
  EXPECT_EQ(platform->calls().font_id, 2u) << "a failed addition leaves the cache alone";
}

TEST_F(TextSystemTest, FontKeysCompareWeightsAndListContents) {
  Font regular = font("Test Sans", 400);
  Font bold = font("Test Sans", 700);
  EXPECT_NE(*text_system->font_id(regular), *text_system->font_id(bold));
  EXPECT_EQ(platform->calls().font_id, 2u);

  Font first = regular;
  first.features = FontFeatures{{"calt", 0}};
  Font second = regular;
  second.features = FontFeatures{{"calt", 0}};
  // The lists must be equal in content but separate in storage; if they shared it, a key that
  // compared list identity would pass too.
  ASSERT_FALSE(first.features.shares_list_with(second.features));
  EXPECT_EQ(*text_system->font_id(first), *text_system->font_id(second));
  EXPECT_EQ(platform->calls().font_id, 3u) << "equal feature lists make one key";
}

TEST_F(TextSystemTest, MetricsScaleFontUnitsToTheSizeAndAreAskedOnce) {
  FontMetrics metrics;
  metrics.units_per_em = 2048;
  metrics.cap_height = 1434;
  metrics.bounding_box = {{-256, -512}, {2048, 1024}};
  // Set before the first question about metrics, because the answer is kept for the font.
  platform->set_metrics(metrics);
  FontId id = *text_system->font_id(font("Test Sans"));

  EXPECT_EQ(text_system->units_per_em(id), 2048u);
  // 1434 units * 16 px / 2048 units per em = 11.203125 px. The box scales the same way: -256 units
  // become -2 px and 1024 become 8 px.
  EXPECT_FLOAT_EQ(text_system->cap_height(id, px(16)).value(), 11.203125f);
  Bounds<Pixels> box = text_system->bounding_box(id, px(16));
  EXPECT_EQ(box, (Bounds<Pixels>{{px(-2), px(-4)}, {px(16), px(8)}}));
  // units_per_em, cap_height and bounding_box share one platform answer.
  EXPECT_EQ(platform->calls().font_metrics, 1u);
}

TEST_F(TextSystemTest, AdvanceScalesAndFailsForAMissingGlyph) {
  FontId id = *text_system->font_id(font("Test Sans"));
  auto advance = text_system->advance(id, px(16), U'a');
  ASSERT_TRUE(advance);
  EXPECT_FLOAT_EQ(advance->width.value(), 10);

  platform->remove_glyph(U'é');
  auto missing = text_system->advance(id, px(16), U'é');
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "glyph not found for character 'é'");
}

TEST_F(TextSystemTest, AllFontNamesAreSortedWithoutDuplicates) {
  ASSERT_TRUE(text_system->font_id(font("b")));
  ASSERT_TRUE(text_system->font_id(font("a")));
  ASSERT_TRUE(text_system->font_id(font("b", 700)));
  // The second b differs only in weight, so its family name is listed once.
  EXPECT_EQ(text_system->all_font_names(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(TextSystemTest, RasterBoundsAreCachedPerParams) {
  RenderGlyphParams params{*text_system->font_id(font("Test Sans")), GlyphId{'a'}, px(16), {0, 0}, 1, false, false, 0};
  auto first = text_system->raster_bounds(params);
  ASSERT_TRUE(first);
  EXPECT_EQ(*text_system->raster_bounds(params), *first);
  EXPECT_EQ(platform->calls().glyph_raster_bounds, 1u);

  // Each copy changes one field, which makes a new key: one call for the original and two for
  // these.
  RenderGlyphParams shifted = params;
  shifted.subpixel_variant.x = 2;
  RenderGlyphParams dilated = params;
  dilated.dilation = 1;
  ASSERT_TRUE(text_system->raster_bounds(shifted));
  ASSERT_TRUE(text_system->raster_bounds(dilated));
  EXPECT_EQ(platform->calls().glyph_raster_bounds, 3u);
}

TEST_F(TextSystemTest, LineWrappersGoBackToTheirPoolAndKeepTheirWidths) {
  LineWrapper* lent = nullptr;
  {
    // Leaving this block destroys the handle, which hands the wrapper back to its pool. The raw
    // pointer serves only to compare addresses.
    LineWrapperHandle wrapper = text_system->line_wrapper(font("Test Sans"), px(16));
    lent = &*wrapper;
    EXPECT_FLOAT_EQ(wrapper->width_for_char(U'x').value(), 10);
    EXPECT_FLOAT_EQ(wrapper->width_for_char(U'ж').value(), 10);
  }
  std::size_t measured = platform->calls().layout_line;
  LineWrapperHandle again = text_system->line_wrapper(font("Test Sans"), px(16));
  EXPECT_EQ(&*again, lent) << "the wrapper returned last is lent first";
  again->width_for_char(U'x');
  again->width_for_char(U'ж');
  EXPECT_EQ(platform->calls().layout_line, measured) << "each character is measured once per wrapper";

  LineWrapperHandle other_size = text_system->line_wrapper(font("Test Sans"), px(20));
  EXPECT_NE(&*other_size, lent);
}

TEST_F(TextSystemTest, AWrapperOfNanSizeFindsItsWayBackToThePool) {
  // NaN compares unequal to itself, so a pool looked up by plain == on the size would not be found
  // again when the wrapper comes back.
  const Pixels nan = px(std::nanf(""));
  LineWrapper* lent = nullptr;
  {
    LineWrapperHandle wrapper = text_system->line_wrapper(font("Test Sans"), nan);
    lent = &*wrapper;
  }
  LineWrapperHandle again = text_system->line_wrapper(font("Test Sans"), nan);
  EXPECT_EQ(&*again, lent);
}

TEST_F(TextSystemTest, TheMissingGlyphChannelClosesWithTheTextSystem) {
  MissingGlyphReporter reporter = text_system->missing_glyph_reporter();
  EXPECT_TRUE(reporter.queue->try_send({0, MissingGlyph{SharedString("x"), false}}));
  EXPECT_EQ(reporter.queue->size(), 1u);
  // The reporter keeps the queue usable after the text system is gone, so a late sender gets false
  // from try_send.
  text_system.reset();
  EXPECT_EQ(reporter.queue->size(), 0u) << "what was queued is discarded";
  EXPECT_FALSE(reporter.queue->try_send({0, MissingGlyph{SharedString("y"), false}}));
}

TEST_F(TextSystemTest, FontRunListsAreReusedEmpty) {
  std::vector<FontRun> runs = text_system->take_font_runs();
  runs.push_back({3, FontId{1}});
  // Moving a vector passes its buffer on, so the address taken here identifies the list when it
  // comes out of the pool again.
  const FontRun* storage = runs.data();
  text_system->return_font_runs(std::move(runs));
  std::vector<FontRun> again = text_system->take_font_runs();
  EXPECT_TRUE(again.empty());
  // data() of a vector without capacity is unspecified, so a list with no storage is compared as
  // nullptr and fails.
  EXPECT_EQ(again.capacity() > 0 ? again.data() : nullptr, storage);
}

}  // namespace
}  // namespace fendrel
