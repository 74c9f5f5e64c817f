// The gallery's "attachments" and "mentions" views drawn headless against
// their references, dark and light: the chips row with two image tiles, the
// image viewer over it, and the mention picker with its rows.
#include <string>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "fendrel/testing/test_fonts.h"
#include "view_pictures.h"

namespace desktop::gallery {
namespace {

TEST(AttachmentsView, TilesViewerAndPickerMatchTheirReferencesDarkAndLight) {
  fendrel::testing::use_test_fonts();
  for (const bool light : {false, true}) {
    const std::string mode = light ? "-light" : "-dark";
    if (light) {
      expect_view_matches("attachments", {"--light"}, "attachments-tiles" + mode);
      expect_view_matches("attachments", {"--viewer", "--light"}, "attachments-viewer" + mode);
      expect_view_matches("mentions", {"--light"}, "mentions-picker" + mode);
    } else {
      expect_view_matches("attachments", {}, "attachments-tiles" + mode);
      expect_view_matches("attachments", {"--viewer"}, "attachments-viewer" + mode);
      expect_view_matches("mentions", {}, "mentions-picker" + mode);
    }
  }
}

}  // namespace
}  // namespace desktop::gallery
