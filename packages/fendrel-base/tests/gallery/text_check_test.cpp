// The text check over every view of the base gallery, at rest, at 100 % and
// 150 % (the markdown fixture in its light and dark colours too): no glyph
// cut by the clip of its box and no text drawn over another element's text.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/test_fonts.h"
#include "gallery_text_check.h"
#include "gallery_views.h"

namespace fendrel_base::gallery {
namespace {

class BaseGalleryText : public ::testing::TestWithParam<std::string> {};

TEST_P(BaseGalleryText, ShowsWholeGlyphsAndNoTextOverText) {
  fendrel::testing::use_test_fonts();
  std::vector<TextCheckLook> looks{{"light", {}}};
  if (GetParam() == "markdown-fixture")
    looks.push_back({"dark", {}});
  // The shell reads its input while it runs: both outlive every run.
  GalleryInput light;
  GalleryInput dark;
  dark.dark = true;
  const auto make = [&](const TextCheckLook& look) -> base::Result<GalleryShell> {
    return base_gallery_shell(look.name == "dark" ? dark : light);
  };
  const base::Result<TextCheckOutcome> outcome = gallery_text_faults_in_every_look(make, GetParam(), looks);
  ASSERT_TRUE(outcome) << outcome.error().message;
  for (const std::string& fault : outcome->faults)
    ADD_FAILURE() << fault;
  RecordProperty("views_checked", outcome->checked);
}

std::string text_check_test_name(const ::testing::TestParamInfo<std::string>& info) {
  return text_check_case_name(info.param);
}

std::vector<std::string> text_check_view_names() {
  const GalleryInput input;
  return gallery_view_names(base_gallery_shell(input));
}

INSTANTIATE_TEST_SUITE_P(EveryView, BaseGalleryText, ::testing::ValuesIn(text_check_view_names()), text_check_test_name);

}  // namespace
}  // namespace fendrel_base::gallery
