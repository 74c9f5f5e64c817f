// Pixel tests of the demo views: each view is rendered, laid out, prepainted
// and painted by a window over a headless GPU window, and the frame read back
// matches its reference picture.
#include <string>

#include <gtest/gtest.h>

#include "demo_views.h"
#include "fendrel/testing/test_fonts.h"
#include "support/reference_picture.h"

namespace fendrel {
namespace {

struct ViewCase {
  const char* view;
  float scale;
  const char* reference;
};

class DemoViewRender : public ::testing::TestWithParam<ViewCase> {};

TEST_P(DemoViewRender, MatchesReference) {
  const ViewCase& param = GetParam();
  // Text is drawn with the tree's own fonts, never the machine's.
  testing::use_test_fonts();
  const demo::DemoView* view = demo::find_demo_view(param.view);
  ASSERT_NE(view, nullptr);
  base::Result<headless::Pixmap> pixels = demo::draw_demo_view_headless(*view, param.scale);
  ASSERT_TRUE(pixels) << pixels.error().message;
  EXPECT_EQ(pixels->width(), static_cast<std::int32_t>(view->size.width.value() * param.scale));
  testing::expect_matches_reference(*pixels, param.reference);
}

const ViewCase k_view_cases[] = {
    {"cards", 1, "view-cards"},
    {"cards", 2, "view-cards@2x"},
    {"scroll", 1, "view-scroll"},
    {"counter", 1, "view-counter"},
    {"interactive", 1, "view-interactive"},
    {"text", 1, "view-text"},
    {"text", 2, "view-text@2x"},
    {"pictures", 1, "view-pictures"},
    {"pictures", 2, "view-pictures@2x"},
    {"long-list", 1, "view-long-list"},
    {"uniform-list", 1, "view-uniform-list"},
    {"motion", 1, "view-motion"},
};

INSTANTIATE_TEST_SUITE_P(DemoViews, DemoViewRender, ::testing::ValuesIn(k_view_cases),
                         [](const ::testing::TestParamInfo<ViewCase>& info) {
                           std::string name = info.param.reference;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

TEST(DemoViewRender, EveryViewIsCovered) {
  for (const demo::DemoView& view : demo::demo_views()) {
    bool covered = false;
    for (const ViewCase& c : k_view_cases)
      covered = covered || std::string_view(c.view) == view.name;
    EXPECT_TRUE(covered) << view.name;
  }
}

}  // namespace
}  // namespace fendrel
