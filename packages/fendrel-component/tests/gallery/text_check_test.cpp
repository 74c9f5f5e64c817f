// The text check over every view of the component gallery, at rest, in the
// light and the dark theme, at 100 % and 150 %: no glyph cut by the clip of
// its box and no text drawn over another element's text.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/test_fonts.h"
#include "gallery_text_check.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using fendrel_base::gallery::apply_gallery_arguments;
using fendrel_base::gallery::gallery_text_faults_in_every_look;
using fendrel_base::gallery::gallery_view_names;
using fendrel_base::gallery::text_check_case_name;
using fendrel_base::gallery::TextCheckLook;
using fendrel_base::gallery::TextCheckOutcome;

class ComponentGalleryText : public ::testing::TestWithParam<std::string> {};

TEST_P(ComponentGalleryText, ShowsWholeGlyphsAndNoTextOverText) {
  fendrel::testing::use_test_fonts();
  const std::vector<TextCheckLook> looks{{"light", {"--theme", "light"}}, {"dark", {"--theme", "dark"}}};
  const auto make = [](const TextCheckLook& look) -> base::Result<GalleryShell> {
    GalleryShell shell = component_gallery_shell();
    TRY(apply_gallery_arguments(shell, look.arguments));
    return shell;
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

INSTANTIATE_TEST_SUITE_P(EveryView, ComponentGalleryText, ::testing::ValuesIn(gallery_view_names(component_gallery_shell())),
                         text_check_test_name);

}  // namespace
}  // namespace fendrel_component::gallery
