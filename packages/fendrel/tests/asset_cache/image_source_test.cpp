// Image sources from text and paths, resources as cache keys, the texts of
// image errors, a file refused past its resource's limit, and decoding
// fetched bytes by their content.
#include "fendrel/asset_cache/image_source.h"

#include "image/test_pictures.h"
#include "support/executors.h"

#include "fendrel/app/asset_source.h"
#include "fendrel/app/http_client.h"
#include "fendrel/svg_renderer/svg_renderer.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/util/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fendrel {
namespace {

// Text that does not parse as an absolute address is no error but the name of an embedded asset. A
// malformed address therefore shows up later, as an asset that is not found.
TEST(ImageSourceFromText, AbsoluteUrlsAreUrisAndEverythingElseIsAnEmbeddedAsset) {
  struct Case {
    const char* text;
    Resource::Kind kind;
    const char* why;
  };
  const Case cases[] = {
      {"https://example.com/a.png", Resource::Kind::Uri, "scheme and host"},
      {"HTTP://Example.com:8080/a.png?x#y", Resource::Kind::Uri, "scheme case, port, query"},
      {"data:image/png;base64,AAAA", Resource::Kind::Uri, "a scheme without a host"},
      {"file:///tmp/a.png", Resource::Kind::Uri, "a file URL"},
      {"icons/close.svg", Resource::Kind::Embedded, "a relative asset path"},
      {"/usr/share/pixmaps/a.png", Resource::Kind::Embedded, "an absolute file path as text"},
      {"https://", Resource::Kind::Embedded, "a scheme that needs a host, without one"},
      {"https://a.b:99999/x", Resource::Kind::Embedded, "a port past 65535"},
      {"1http://a.b", Resource::Kind::Embedded, "a scheme must start with a letter"},
      {"", Resource::Kind::Embedded, "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ImageSource source(c.text);
    // Ends the test on a source without a resource, since the lines below dereference the pointer.
    ASSERT_NE(source.resource(), nullptr);
    EXPECT_EQ(source.resource()->kind(), c.kind);
    EXPECT_EQ(source.resource()->text().view(), c.text) << "the text is kept as given";
  }
}

// Here the argument's type decides the kind: an absolute path given as plain text would become an
// embedded asset instead.
TEST(ImageSourceFromPath, AFileSystemPathIsAPathResource) {
  const ImageSource source(std::filesystem::path("/tmp/a.png"));
  ASSERT_NE(source.resource(), nullptr);
  EXPECT_EQ(source.resource()->kind(), Resource::Kind::Path);
  EXPECT_EQ(source.resource()->file_path(), "/tmp/a.png");
}

// Both resources hold the text "a/b.png", so a difference in equality or hash can only come from
// the kind. Equal resources must hash alike, or a cache would miss entries it already holds.
TEST(Resource, TheKindIsPartOfEqualityAndHash) {
  const Resource embedded = Resource::embedded(SharedString("a/b.png"));
  const Resource path = Resource::path("a/b.png");
  EXPECT_NE(embedded, path);
  EXPECT_NE(embedded.hash(), path.hash());
  EXPECT_EQ(path, Resource::path("a/b.png"));
  EXPECT_EQ(path.hash(), Resource::path("a/b.png").hash());
  EXPECT_EQ(embedded.hash(), Resource::embedded(SharedString("a/b.png")).hash());
  // Quotes within the text are escaped with a backslash, so the end of the quoted part stays
  // clear.
  EXPECT_EQ(Resource::uri(SharedString("https://x/\"q\"")).debug_text(), R"(Uri("https://x/\"q\""))");
  EXPECT_EQ(path.debug_text(), R"(Path("a/b.png"))");
  EXPECT_EQ(embedded.debug_text(), R"(Embedded("a/b.png"))");
}

TEST(ImageCacheError, DebugTexts) {
  struct Case {
    ImageCacheError error;
    const char* text;
  };
  // The asset message and the strings of a bad status are quoted and escaped; the other kinds put
  // their message between the parentheses as it is.
  const Case cases[] = {
      {ImageCacheError::other("decoding image: broken"), "Other(decoding image: broken)"},
      {ImageCacheError::io("open: No such file or directory"), "Io(open: No such file or directory)"},
      {ImageCacheError::asset("Embedded resource not found: a.png"),
       R"(Asset("Embedded resource not found: a.png"))"},
      {ImageCacheError::image("GIF header unreadable"), "Image(GIF header unreadable)"},
      {ImageCacheError::svg_parse("not SVG"), "SvgParse(not SVG)"},
      {ImageCacheError::bad_status(SharedString("https://a.b/c.png"), 404, "Not \"Found\""),
       R"(BadStatus { uri: "https://a.b/c.png", status: 404, body: "Not \"Found\"" })"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.error.debug_text(), c.text);
}

// The function keeps a server's answer short enough for one line of an error message, and valid as
// UTF-8.
TEST(BadStatusBody, FirstLineWithoutTrailingSpaceAndBadBytesReplaced) {
  struct Case {
    std::string body;
    std::string text;
    const char* why;
  };
  // In the last case the single byte FF becomes the three bytes EF BF BD, the UTF-8 form of
  // U+FFFD, so the result can be longer than the body.
  const Case cases[] = {
      {"Not Found\r\nmore", "Not Found", "CRLF ends the first line"},
      {"Gone\nmore", "Gone", "LF ends it too"},
      {"  ", "", "white space only"},
      {"no break  \t", "no break", "trailing white space removed"},
      {"  lead", "  lead", "leading white space kept"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte", "invalid UTF-8 becomes U+FFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(bad_status_body(c.body), c.text);
  }
}

// Answers every request with one response, recording the requests.
class AnsweringHttpClient final : public HttpClient {
 public:
  explicit AnsweringHttpClient(HttpResponse response) : m_response(std::move(response)) {}
  std::optional<std::string> user_agent() const override { return std::nullopt; }
  std::optional<std::string> proxy() const override { return std::nullopt; }
  // Returns a task that is already finished, so a load using this client never waits on a network.
  // The stored response stays in place and answers later requests as well.
  Task<base::Result<HttpResponse>> send(HttpRequest request) override {
    requests.push_back(std::move(request));
    return Task<base::Result<HttpResponse>>::ready(m_response);
  }
  // Public, so that a test can check after the load what was asked for.
  std::vector<HttpRequest> requests;

 private:
  HttpResponse m_response;
};

TEST(LoadImageResource, AddressesAreFetchedWithAGetThatFollowsRedirects) {
  test::TestExecutors executors;
  const test::Bytes png = test::encode_png(2, 1, test::k_two_pixels);
  // `expected` holds the size as "2x1" for a load that succeeds, and the error's debug text for
  // one that fails.
  struct Case {
    std::uint16_t status;
    std::string body;
    std::string expected;
    const char* why;
  };
  // Following redirects is the client's work, requested by a flag. A 302 that still comes back is
  // therefore a failure like any other status outside the 200s.
  const Case cases[] = {
      {200, std::string(png.begin(), png.end()), "2x1", "a success is the image's bytes"},
      {404, "Not Found\r\nmore", R"(BadStatus { uri: "https://a.b/c.png", status: 404, body: "Not Found" })",
       "the first line of the body"},
      {302, "  ", R"(BadStatus { uri: "https://a.b/c.png", status: 302, body: "" })", "outside 200 to 299"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new client for each case, so its list holds the requests of that load alone.
    auto client = std::make_shared<AnsweringHttpClient>(HttpResponse{c.status, {}, c.body});
    // `finish` drives the task to its result on the test's executor, with no application or cache
    // involved.
    ImageResult result = test::finish(
        executors.foreground,
        load_image_resource(Resource::uri(SharedString("https://a.b/c.png")), client,
                            std::make_shared<EmptyAssetSource>(), SvgRenderer(std::make_shared<EmptyAssetSource>())));
    // Must hold before the first request is read below; it also shows that one load sends one
    // request.
    ASSERT_EQ(client->requests.size(), 1u);
    EXPECT_EQ(client->requests[0].method, "GET");
    EXPECT_EQ(client->requests[0].url, "https://a.b/c.png");
    EXPECT_TRUE(client->requests[0].follow_redirects);
    EXPECT_TRUE(client->requests[0].body.empty());
    // Nothing separate says whether a case should succeed: a wrong outcome fails because a size
    // never equals an error text.
    if (result) {
      EXPECT_EQ(std::to_string((*result)->size(0).width.value()) + "x" +
                    std::to_string((*result)->size(0).height.value()),
                c.expected);
    } else {
      EXPECT_EQ(result.error().debug_text(), c.expected);
    }
  }
}

TEST(LoadImageResource, AFileOverItsResourcesLimitIsRefusedUnread) {
  test::TestExecutors executors;
  const test::Bytes png = test::encode_png(2, 1, test::k_two_pixels);
  // `mkdtemp` writes the final name into this buffer, so it must be a writable array and not a
  // pointer to a literal. The path below is built only after the call.
  char pattern[] = "/tmp/fendrel-limit-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path file = std::filesystem::path(pattern) / "a.png";
  {
    // The inner block closes the stream, so the whole file has been written out before the first
    // load looks at its size.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  struct Case {
    std::uint64_t limit;
    bool loads;
  };
  // A limit of 0 means that the resource sets none. The other two cases fix the boundary: a file
  // exactly as large as its limit loads, and one byte less of limit refuses it.
  const Case cases[] = {{0, true}, {png.size(), true}, {png.size() - 1, false}};
  for (const Case& c : cases) {
    ImageResult result =
        test::finish(executors.foreground,
                     load_image_resource(Resource::path(file, c.limit), std::make_shared<AnsweringHttpClient>(HttpResponse{}),
                                         std::make_shared<EmptyAssetSource>(),
                                         SvgRenderer(std::make_shared<EmptyAssetSource>())));
    EXPECT_EQ(result.has_value(), c.loads) << c.limit;
    if (!result) {
      // Looks for part of the message only, since the rest may depend on the limit.
      EXPECT_NE(result.error().debug_text().find("larger than"), std::string::npos) << result.error().debug_text();
    }
  }
  // A limited file is another cache entry than the same file read whole.
  EXPECT_NE(Resource::path(file, 10), Resource::path(file));
  // The hash has to take in the limit too, matching the equality checked above.
  EXPECT_NE(Resource::path(file, 10).hash(), Resource::path(file).hash());
  // By now `pattern` holds the name of the folder that was created, not the template.
  std::filesystem::remove_all(pattern);
}

// Decoding by content: the resource only names the bytes in messages.
class DecodeImageBytes : public ::testing::Test {
 protected:
  ImageResult decode(const test::Bytes& bytes) { return decode_image_bytes(bytes, m_resource, m_renderer); }

  // Named .gif although several tests pass other formats, so a decoder chosen by extension would
  // fail them. The name also appears in the messages checked below.
  Resource m_resource = Resource::path("/pictures/a.gif");
  SvgRenderer m_renderer{std::make_shared<EmptyAssetSource>()};
};

// The bytes are in the order blue, green, red, alpha, so an opaque red pixel reads 0, 0, 255, 255.
TEST_F(DecodeImageBytes, APngNamedGifDecodesAsPngWithStraightBgra) {
  ImageResult image = decode(test::encode_png(2, 1, test::k_two_pixels));
  ASSERT_TRUE(image) << image.error().debug_text();
  ASSERT_EQ((*image)->frame_count(), 1u);
  EXPECT_EQ((*image)->scale_factor(), 1.0f);
  const std::vector<std::uint8_t> bytes((*image)->as_bytes(0).begin(), (*image)->as_bytes(0).end());
  // The second pixel is green at alpha 128 and keeps its full 255. With premultiplied colour the
  // green would be about 128.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 255, 0, 128}));
}

// 24 by 16 becomes 48 by 32 device pixels, and the scale factor of 2 lets the picture still be
// laid out at its own size.
TEST_F(DecodeImageBytes, SvgIsDrawnAtTwiceItsSizeWithScaleFactorTwo) {
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="16"><rect width="24" height="16"/></svg>)";
  ImageResult image = decode(test::Bytes(svg.begin(), svg.end()));
  ASSERT_TRUE(image) << image.error().debug_text();
  EXPECT_EQ((*image)->scale_factor(), 2.0f);
  EXPECT_EQ((*image)->size(0).width.value(), 48);
  EXPECT_EQ((*image)->size(0).height.value(), 32);
  // A drawing is a single still frame, so there is no time to wait before a next one.
  EXPECT_EQ((*image)->delay(0), Duration::zero());
}

TEST_F(DecodeImageBytes, AnimationsKeepTheirFramesAndDelays) {
  // Delays are given in hundredths of a second. All three differ, so a delay attached to the wrong
  // frame would show: the middle one is 7, which makes 70 ms, between 50 and 90.
  const test::Bytes gif = test::encode_gif(
      1, 1, {{.indices = {1}, .delay_cs = 5}, {.indices = {2}, .delay_cs = 7}, {.indices = {3}, .delay_cs = 9}});
  ImageResult image = decode(gif);
  ASSERT_TRUE(image) << image.error().debug_text();
  ASSERT_EQ((*image)->frame_count(), 3u);
  EXPECT_EQ((*image)->delay(1), std::chrono::milliseconds(70));

  const test::Bytes red = {255, 0, 0, 255};
  const test::Bytes blue = {0, 0, 255, 255};
  ImageResult webp = decode(test::encode_animated_webp(1, 1, {red, blue}, 40));
  ASSERT_TRUE(webp) << webp.error().debug_text();
  EXPECT_EQ((*webp)->frame_count(), 2u);
  // The same format without animation gives one frame, so the frame count comes from the content
  // and not from the file type.
  ImageResult still = decode(test::encode_webp(1, 1, red));
  ASSERT_TRUE(still) << still.error().debug_text();
  EXPECT_EQ((*still)->frame_count(), 1u);
}

TEST_F(DecodeImageBytes, ABrokenGifFrameIsSkippedWithOneDebugLineAndNoFrameIsAnError) {
  auto logs = std::make_shared<testing::CapturedLogs>();
  // The sink is shared by the whole process, so the previous one is kept to be put back.
  std::shared_ptr<LogSink> previous = set_log_sink(logs);
  // The middle frame has no colours at all: it fails alone.
  ImageResult some = decode(test::encode_gif(
      1, 1,
      {{.indices = {1}, .local_palette = true}, {.indices = {2}}, {.indices = {3}, .local_palette = true}},
      false));
  // Put back before the second decode, so its messages stay out of the captured lines, and before
  // the assertions, which may leave the test early.
  set_log_sink(previous);
  // Its only frame is corrupt, so nothing is left to show and the decode as a whole fails.
  ImageResult none = decode(test::encode_gif(1, 1, {{.indices = {1}, .corrupt_data = true}}));

  ASSERT_TRUE(some) << some.error().debug_text();
  // Three frames less the skipped one.
  EXPECT_EQ((*some)->frame_count(), 2u);
  const std::vector<std::string> lines = logs->messages(LogLevel::Debug, "fendrel::elements::img");
  ASSERT_EQ(lines.size(), 1u);
  // Compares the beginning only, because the decoder's own reason follows it.
  EXPECT_TRUE(lines[0].starts_with(R"(Skipping GIF frame in Path("/pictures/a.gif") due to decode error: )"))
      << lines[0];
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().debug_text(),
            R"(Other(GIF could not be decoded: all frames failed (Path("/pictures/a.gif"))))");
}

TEST_F(DecodeImageBytes, FailuresByKind) {
  // The length is given because the text begins with zero bytes, where a plain C string would end.
  // The literal is split after `\x1c` because the `f` that follows is a hex digit and would be
  // read as part of the escape.
  const std::string avif_header("\0\0\0\x1c" "ftypavif\0\0\0\0", 16);
  // A RIFF container that says WEBP, holding no bitstream a decoder reads.
  const test::Bytes webp_header{'R', 'I', 'F', 'F', 12, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' ', 0, 0, 0, 0};
  test::Bytes cut_webp = test::encode_webp(2, 1, test::k_two_pixels);
  // Cuts the end only, so the header still reads and the failure comes later, while decoding the
  // pixels.
  cut_webp.resize(cut_webp.size() - 4);
  struct Case {
    test::Bytes bytes;
    ImageCacheError::Kind kind;
    const char* why;
  };
  // The kind tells how far decoding got. Bytes without a known signature are tried as SVG and fail
  // there. For GIF and WebP, an unreadable header is an Image error and a later failure is Other.
  // A broken PNG is Other even when cut right after its signature.
  const Case cases[] = {
      {test::encode_tga(2, 1, test::k_two_pixels), ImageCacheError::Kind::SvgParse,
       "no signature, and not SVG either"},
      {test::Bytes(avif_header.begin(), avif_header.end()), ImageCacheError::Kind::Other, "AVIF has no decoder"},
      {test::Bytes{'G', 'I', 'F', '8', '9', 'a'}, ImageCacheError::Kind::Image, "a GIF header cut short"},
      {test::Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0}, ImageCacheError::Kind::Other,
       "a broken PNG"},
      {webp_header, ImageCacheError::Kind::Image, "a WebP header that no decoder can be made for"},
      {cut_webp, ImageCacheError::Kind::Other, "a WebP whose header reads, cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ImageResult result = decode(c.bytes);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), c.kind) << result.error().debug_text();
  }
}

}  // namespace
}  // namespace fendrel
