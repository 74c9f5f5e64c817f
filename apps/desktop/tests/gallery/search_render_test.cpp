// The gallery's palette and past-chats views drawn headless against their
// references, light and dark: the palette with threads, message matches
// with their snippets, saved-message matches from the conversations file,
// actions, files and the fallback; the "#" issue picker; the empty thread's
// past-chats card, and the same card while the chosen chats are copied, its
// badge turning the 16 px spinner; and the outside-sessions dialog.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "fendrel/testing/test_fonts.h"
#include "view_pictures.h"

namespace desktop::gallery {
namespace {

TEST(SearchViews, EachMatchesItsReferenceLightAndDark) {
  fendrel::testing::use_test_fonts();
  struct Case {
    std::string_view view;
    std::string name;
    std::vector<std::string_view> arguments;
  };
  const std::vector<Case> cases = {
      {"palette", "palette", {"--query", "parser"}},
      {"palette", "palette-issues", {"--query", "#"}},
      {"past-chats", "past-chats-card", {}},
      {"past-chats", "past-chats-copying", {"--copying"}},
      {"past-chats", "past-chats-dialog", {"--dialog"}},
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
