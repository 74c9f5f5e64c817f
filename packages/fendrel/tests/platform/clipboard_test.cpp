// Tests of fendrel/platform/clipboard.h: the text of clipboard items and the
// messages of read errors.
#include "fendrel/platform/clipboard.h"

#include <gtest/gtest.h>

namespace fendrel {
namespace {

// Checks what clipboard items give as text, how read errors are worded, and how images are
// identified. The text cases build items from strings, paths and images in differing order, since
// the result depends on the kinds present: paths count only when the strings give no text, and
// images add nothing.
TEST(ClipboardItemTest, TextPrefersTextEntriesThenPaths) {
  Image image(ImageFormat::Png, {1, 2, 3});
  ExternalPaths two_paths{{"/tmp/a.txt", "/tmp/b.txt"}};
  struct Case {
    ClipboardItem item;
    std::optional<std::string> text;
    const char* why;
  };
  const Case cases[] = {
      {{{ClipboardString{"a", {}}, ClipboardString{"b", "meta"}}}, "ab", "text entries run together"},
      {{{image}}, std::nullopt, "an image gives no text"},
      {{{two_paths}}, "/tmp/a.txt/tmp/b.txt", "paths run together when there is no text"},
      {{{two_paths, ClipboardString{"t", {}}, image}}, "t", "text entries win over paths"},
      {{{ClipboardString{"", {}}, two_paths}}, "/tmp/a.txt/tmp/b.txt", "empty text falls back to paths"},
      {{}, std::nullopt, "an empty item"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.item.text(), c.text);
  }
  auto item = ClipboardItem::new_string("hello");
  ASSERT_EQ(item.entries.size(), 1u);
  // A plain string item carries no metadata, which is nullopt and not an empty string.
  EXPECT_EQ(std::get<ClipboardString>(item.entries[0]), (ClipboardString{"hello", std::nullopt}));
}

TEST(ClipboardReadErrorTest, Messages) {
  EXPECT_EQ(ClipboardReadError::unavailable().message(), "the clipboard is unavailable");
  EXPECT_EQ(ClipboardReadError::access_denied("portal refused").message(),
            "clipboard access was denied: portal refused");
  EXPECT_EQ(ClipboardReadError::unsupported().message(), "the clipboard contents are unsupported");
}

TEST(ImageTest, IdFollowsTheBytes) {
  // The id leaves the format out, so the PNG and the GIF with equal bytes share one. The extra
  // zero byte in the third image must change it, so trailing zeros count.
  Image a(ImageFormat::Png, {1, 2, 3});
  Image b(ImageFormat::Gif, {1, 2, 3});
  Image c(ImageFormat::Png, {1, 2, 3, 0});
  EXPECT_EQ(a.id(), b.id()) << "equal bytes give equal ids";
  EXPECT_NE(a.id(), c.id());
  // The short spellings jpg and tif are accepted as well as the registered names.
  EXPECT_EQ(image_format_from_mime_type("image/jpg"), ImageFormat::Jpeg);
  EXPECT_EQ(image_format_from_mime_type("image/tif"), ImageFormat::Tiff);
  EXPECT_EQ(image_format_from_mime_type("image/svg+xml"), ImageFormat::Svg);
  EXPECT_EQ(image_format_from_mime_type("IMAGE/PNG"), std::nullopt) << "MIME types compare byte for byte";
}

}  // namespace
}  // namespace fendrel
