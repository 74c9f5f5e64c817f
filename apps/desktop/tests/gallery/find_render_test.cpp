// The gallery's find, diagram and link-chip views drawn headless against
// their references, light and dark: the found words of the current match
// with the bar's count, a flowchart drawn by the real helper in each
// mode's colours, a diagram the renderer cannot draw with its reason over
// its code, and a reply's link chips.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "fendrel/testing/test_fonts.h"
#include "view_pictures.h"

namespace desktop::gallery {
namespace {

TEST(FindViews, EachMatchesItsReferenceLightAndDark) {
  fendrel::testing::use_test_fonts();
  const std::string pie = std::string(TAVROLITH_DIAGRAM_FIXTURES) + "/pie.mmd";
  struct Case {
    std::string_view view;
    std::string name;
    std::vector<std::string_view> arguments;
  };
  const std::vector<Case> cases = {
      {"find", "find", {"--query", "parser"}},
      {"diagram", "diagram-flowchart", {}},
      {"diagram", "diagram-failed", {"--source", pie}},
      {"link-chips", "link-chips", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> light = c.arguments;
    std::vector<std::string_view> dark = c.arguments;
    dark.push_back("--dark");
    expect_view_matches(c.view, light, c.name + "-light");
    expect_view_matches(c.view, dark, c.name + "-dark");
  }
}

}  // namespace
}  // namespace desktop::gallery
