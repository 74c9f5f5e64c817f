// The rich-text utilities: data URLs read as browsers read them, the image
// source a document image gets (never the network, never a FIFO or a
// device), clipping per-range attributes to a window, and syntax runs as
// inline highlights.
#include "fendrel_base/text/utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/asset_cache/image_source.h"
#include "fendrel_base/text/document.h"

namespace fendrel_base::text {
namespace {

using fendrel::ByteRange;
using fendrel::ImageFormat;

std::vector<std::uint8_t> utils_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Each call makes a separate node, so two calls with the same URL share nothing; a test of sharing
// has to copy one node instead.
ImageNode utils_image_at(std::string url) {
  ImageNode image;
  image.url = fendrel::SharedString(url);
  image.alt = fendrel::SharedString("alt");
  return image;
}

TEST(DataUrlTest, ImageTypesAndBodies) {
  struct Case {
    const char* url;
    // An empty format marks a URL that must give no image; the body of such a row is never
    // compared.
    std::optional<ImageFormat> format;
    std::string body;
  };
  // The type matches in any letter case, and parameters before the comma are skipped. Spaces
  // inside base64 are dropped and padding may be missing, so "aGVs bG8" still gives "hello". A
  // body without base64 is percent-decoded: %3Csvg%2F%3E becomes "<svg/>". A lone "a" carries 6
  // bits, too few for one byte, so that row has no image.
  const Case cases[] = {
      {"data:image/png;base64,aGVsbG8=", ImageFormat::Png, "hello"},
      {"data:IMAGE/PNG;BASE64,aGVsbG8=", ImageFormat::Png, "hello"},
      {"DATA:image/png;base64,aGVs bG8", ImageFormat::Png, "hello"},
      {"data:image/jpg;base64,aGk=", ImageFormat::Jpeg, "hi"},
      {"data:image/jpeg;base64,aGk=", ImageFormat::Jpeg, "hi"},
      {"data:image/tif;base64,aGk=", ImageFormat::Tiff, "hi"},
      {"data:image/svg+xml,%3Csvg%2F%3E", ImageFormat::Svg, "<svg/>"},
      {"data:image/gif;charset=utf-8;base64,aGk=#part", ImageFormat::Gif, "hi"},
      {"data:image/webp ; base64,aGk=", ImageFormat::Webp, "hi"},
      {"  data:image/bmp;base64,aGk=\n", ImageFormat::Bmp, "hi"},
      {"data:image/x-portable-anymap;base64,aGk=", ImageFormat::Pnm, "hi"},
      {"data:image/ico;base64,aGk=", ImageFormat::Ico, "hi"},
      // Not an image type, not a data URL, or a body that does not decode.
      {"data:image/x-icon;base64,aGk=", std::nullopt, ""},
      {"data:text/plain;base64,aGk=", std::nullopt, ""},
      {"data:,hi", std::nullopt, ""},
      {"data:image/png;base64,a", std::nullopt, ""},
      {"data:image/png;base64,aG!k", std::nullopt, ""},
      {"data:image/png;base64,aGk==x", std::nullopt, ""},
      {"data:image/png;base64", std::nullopt, ""},
      {"https://example.com/a.png", std::nullopt, ""},
      {"image/png;base64,aGk=", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const std::optional<fendrel::Image> image = image_from_data_url(c.url);
    // This has to be an ASSERT: it leaves the test on a mismatch, before c.format is dereferenced
    // for a row that expects nothing.
    ASSERT_EQ(image.has_value(), c.format.has_value()) << c.url;
    if (!image)
      continue;
    EXPECT_EQ(image->format(), *c.format) << c.url;
    // The bytes are the decoded body as it stands. "hello" passes as a PNG, so the format comes
    // from the declared type and not from the content.
    EXPECT_EQ(image->bytes(), utils_bytes(c.body)) << c.url;
  }
}

TEST(DataUrlTest, MimeTypesDefaultAndBase64IsForgiving) {
  struct Case {
    const char* url;
    std::optional<std::string> mime;
    std::string body;
  };
  // The type comes back in lower case without its parameters, and falls back to text/plain when it
  // is absent or has no slash. "aGk" without padding holds 18 bits, which make the two bytes of
  // "hi" with 2 bits left over. Padding may only end the body: a character after it, or padding in
  // front, rejects the whole URL, as does a missing comma.
  const Case cases[] = {
      {"data:,a%20b", "text/plain", "a b"},
      {"data:;base64,aGk=", "text/plain", "hi"},
      {"data:nonsense,x", "text/plain", "x"},
      {"data:Text/HTML;charset=x,<b>", "text/html", "<b>"},
      {"data:;base64,aGk", "text/plain", "hi"},
      {"data:;base64,aG\tk\n=", "text/plain", "hi"},
      {"data:;base64,aGk=a", std::nullopt, ""},
      {"data:;base64,=aGk", std::nullopt, ""},
      {"data:no-comma", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const std::optional<DataUrl> url = process_data_url(c.url);
    ASSERT_EQ(url.has_value(), c.mime.has_value()) << c.url;
    if (!url)
      continue;
    EXPECT_EQ(url->mime_type, *c.mime) << c.url;
    EXPECT_EQ(url->body, utils_bytes(c.body)) << c.url;
  }
}

TEST(ImageSourceTest, ADataUrlDecodesOnceAndIsShared) {
  const ImageNode image = utils_image_at("data:image/png;base64,aGVsbG8=");
  const std::optional<fendrel::ImageSource> first = image.source();
  ASSERT_TRUE(first && first->image());
  // Holding the pointer keeps this picture alive for the whole test, so no later picture can take
  // its address and the pointer comparisons below stay meaningful.
  const std::shared_ptr<const fendrel::Image> held = *first->image();
  EXPECT_EQ(held->format(), ImageFormat::Png);
  EXPECT_EQ(held->bytes(), utils_bytes("hello"));
  // A copy of the node shares the cell: the same picture, not decoded again.
  const ImageNode copy = image;
  const std::optional<fendrel::ImageSource> second = copy.source();
  ASSERT_TRUE(second && second->image());
  EXPECT_EQ(second->image()->get(), held.get());
  // Another node with the same body gets an equal id.
  const std::optional<fendrel::ImageSource> other = utils_image_at("data:image/png;base64,aGVs bG8=").source();
  ASSERT_TRUE(other && other->image());
  EXPECT_NE(other->image()->get(), held.get());
  // The other URL has an extra space, so its text differs while the decoded bytes agree; the id
  // therefore cannot depend on how the URL is spelled.
  EXPECT_EQ((*other->image())->id(), held->id());

  const ImageNode broken = utils_image_at("data:image/png;base64,a");
  EXPECT_FALSE(broken.source());
  // A failed decode fills the cell too. get() then points at a stored null picture, which is
  // different from get() itself being null.
  ASSERT_TRUE(broken.image->get());
  EXPECT_EQ(*broken.image->get(), nullptr);
  EXPECT_FALSE(broken.source());
}

class ImageAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tavrolith-image-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    file = dir / "picture.png";
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // test starts. Its content need not be a picture, because the tests check only the address.
    std::ofstream(file) << "not really a png";
    fifo = dir / "pipe";
    // Opening a FIFO for reading normally blocks until a writer comes, so code that opened this
    // one to inspect it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
  std::filesystem::path file;
  std::filesystem::path fifo;
};

TEST_F(ImageAddressTest, OnlyRegularLocalFilesReachTheLoader) {
  struct Case {
    std::string url;
    std::optional<std::string> loads;
  };
  // The scheme matches in any letter case and %2E decodes to a dot, so "picture%2Epng" finds
  // picture.png. An empty host and localhost both mean this machine; another host is refused even
  // though the path exists here. The devices and the directory exist as well, but are not regular
  // files.
  const Case cases[] = {
      {file.string(), file.string()},
      {"file://" + file.string(), file.string()},
      {"file://localhost" + file.string(), file.string()},
      {"FILE://" + (dir / "picture%2Epng").string(), file.string()},
      {fifo.string(), std::nullopt},
      {"file://" + fifo.string(), std::nullopt},
      {"/dev/null", std::nullopt},
      {"file:///dev/zero", std::nullopt},
      {dir.string(), std::nullopt},
      {(dir / "missing.png").string(), std::nullopt},
      {"file://otherhost" + file.string(), std::nullopt},
      {"https://example.com/a.png", std::nullopt},
      {"http://127.0.0.1:8080/a.png", std::nullopt},
      {"ftp://host/a.png", std::nullopt},
      {"//example.com/a.png", std::nullopt},
      {"custom+scheme:thing", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<fendrel::ImageSource> source = utils_image_at(c.url).source();
    ASSERT_EQ(source.has_value(), c.loads.has_value()) << c.url;
    if (!source)
      continue;
    // A local file arrives as a resource holding its path, where a data URL arrives as a finished
    // image.
    ASSERT_TRUE(source->resource()) << c.url;
    EXPECT_EQ(source->resource()->kind(), fendrel::Resource::Kind::Path) << c.url;
    EXPECT_EQ(source->resource()->file_path(), std::filesystem::path(*c.loads)) << c.url;
  }
}

TEST_F(ImageAddressTest, AddressKinds) {
  struct Case {
    std::string url;
    ImageAddressKind kind;
    std::string path;
  };
  // The fixture creates none of these paths, so the kind does not depend on a file being there.
  // Only file URLs are decoded and lose their query and fragment: "/x/a%20b.png?q#f" becomes "/x/a
  // b.png". A file URL without a path counts as Remote, and the path stays empty for every kind
  // but Local.
  const Case cases[] = {
      {"data:image/png,x", ImageAddressKind::Data, ""},
      {"images/a.png", ImageAddressKind::Local, "images/a.png"},
      {"a b.png", ImageAddressKind::Local, "a b.png"},
      {"file:///x/a%20b.png?q#f", ImageAddressKind::Local, "/x/a b.png"},
      {"file:/x/a.png", ImageAddressKind::Local, "/x/a.png"},
      {"file://", ImageAddressKind::Remote, ""},
      {"mailto:a@b", ImageAddressKind::Remote, ""},
      {"HTTPS://example.com", ImageAddressKind::Remote, ""},
  };
  for (const Case& c : cases) {
    const ImageAddress address = classify_image_address(c.url);
    EXPECT_EQ(address.kind, c.kind) << c.url;
    EXPECT_EQ(address.path, c.path) << c.url;
  }
}

TEST(SliceRangesTest, ClipsToTheWindowAndShifts) {
  // Traced for the window 10 to 20: {5, 12} is cut to {10, 12} and shifted to {0, 2}, and {12, 30}
  // is cut to {12, 20} and gives {2, 10}. Entries 5 and 6 only touch an edge, 7 is empty and 8 is
  // reversed, so all four drop out.
  const std::vector<std::pair<ByteRange, int>> entries = {
      {{5, 12}, 1}, {{12, 30}, 2}, {{15, 18}, 3}, {{0, 25}, 4},
      {{0, 10}, 5}, {{20, 25}, 6}, {{12, 12}, 7}, {{14, 11}, 8},
  };
  const std::vector<std::pair<ByteRange, int>> expected = {
      {{0, 2}, 1}, {{2, 10}, 2}, {{5, 8}, 3}, {{0, 10}, 4}};
  EXPECT_EQ(slice_ranges(entries, 10, 20), expected);
  // A reversed window yields nothing, even though several entries span these offsets.
  EXPECT_TRUE(slice_ranges(entries, 20, 10).empty());

  std::vector<HighlightEntry> highlights = {{{3, 9}, InlineHighlight{{}, 0.5f, fendrel::SharedString("mono")}}};
  const std::vector<HighlightEntry> line = cell_line_highlights(highlights, 5, 20);
  ASSERT_EQ(line.size(), 1u);
  // {3, 9} loses its first two bytes to the window's start at 5, leaving {5, 9}, which shifts to
  // {0, 4}.
  EXPECT_EQ(line[0].first, (ByteRange{0, 4}));
  EXPECT_EQ(line[0].second, highlights[0].second);
}

TEST(CodeHighlightsTest, KeepsRangesAndOrder) {
  EXPECT_TRUE(code_highlights({}).empty());
  fendrel::HighlightStyle red;
  red.color = fendrel::Hsla{0, 1, 0.5f, 1};
  fendrel::HighlightStyle bold;
  bold.font_weight = fendrel::FontWeight::bold();
  // The later range is given first on purpose: the result must keep the order it was handed and
  // not sort by position.
  const std::vector<HighlightEntry> out = code_highlights({{{4, 9}, red}, {{0, 3}, bold}});
  const std::vector<HighlightEntry> expected = {{{4, 9}, InlineHighlight{red, {}, {}}},
                                                {{0, 3}, InlineHighlight{bold, {}, {}}}};
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace fendrel_base::text
