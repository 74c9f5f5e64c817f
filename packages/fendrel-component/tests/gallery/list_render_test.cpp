// The "list" view drawn headless against its reference: two lists of
// 10,000 rows, the searchable one with its query field; only the rows in
// view are built, each a list item of the 10,000 in its set.
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

TEST(ListView, MatchesItsReferenceAndBuildsOnlyTheRowsInView) {
  fendrel::testing::use_test_fonts();
  GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("list");
  ASSERT_NE(view, nullptr);
  ShellRunOptions options;
  options.a11y = true;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *view, options);
  ASSERT_TRUE(drawn) << drawn.error().message;
  fendrel::testing::expect_matches_reference(drawn->pixels,
                                             {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                             "gallery-list");
  ASSERT_TRUE(drawn->a11y);
  std::size_t rows = 0;
  std::size_t lists = 0;
  for (const auto& [id, node] : drawn->a11y->nodes) {
    if (node.role == fendrel::A11yRole::List)
      ++lists;
    if (node.role == fendrel::A11yRole::ListItem) {
      ++rows;
      EXPECT_EQ(node.size_of_set, std::optional<std::size_t>(10000));
    }
  }
  EXPECT_EQ(lists, 2u);
  EXPECT_GT(rows, 20u);
  EXPECT_LT(rows, 100u) << "only the rows in view";
}

}  // namespace
}  // namespace fendrel_component::gallery
