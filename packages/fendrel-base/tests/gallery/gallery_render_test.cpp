// Pixel tests of the gallery's views: each drawn by a window of the
// application over a headless GPU window, with the tree's own fonts, matches
// its reference picture at the scales of 1 and 2.
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "gallery_headless.h"

namespace fendrel_base::gallery {
namespace {

struct RenderCase {
  const char* view;
  float scale;
  const char* reference;
};

const RenderCase k_cases[] = {
    {"controls", 1, "gallery-controls"},
    {"controls", 2, "gallery-controls@2x"},
    {"motion", 1, "gallery-motion"},
    {"motion", 2, "gallery-motion@2x"},
};

class GalleryRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(GalleryRender, MatchesReference) {
  const RenderCase& param = GetParam();
  fendrel::testing::use_test_fonts();
  const GalleryView* view = find_gallery_view(param.view);
  ASSERT_NE(view, nullptr);
  HeadlessRunOptions options;
  options.scale = param.scale;
  base::Result<HeadlessRunResult> drawn = run_gallery_headless(*view, options);
  ASSERT_TRUE(drawn) << drawn.error().message;
  EXPECT_EQ(drawn->pixels.width(), static_cast<std::int32_t>(view->size.width.value() * param.scale));
  fendrel::testing::expect_matches_reference(drawn->pixels, {FENDREL_BASE_REFERENCES, FENDREL_BASE_RENDER_OUTPUT},
                                             param.reference);
}

INSTANTIATE_TEST_SUITE_P(GalleryViews, GalleryRender, ::testing::ValuesIn(k_cases),
                         [](const ::testing::TestParamInfo<RenderCase>& info) {
                           std::string name = info.param.reference;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

TEST(GalleryRender, EveryViewHasAReference) {
  for (const GalleryView& view : gallery_views()) {
    bool covered = false;
    for (const RenderCase& c : k_cases)
      covered = covered || std::string_view(c.view) == view.name;
    EXPECT_TRUE(covered) << view.name;
  }
}

}  // namespace
}  // namespace fendrel_base::gallery
