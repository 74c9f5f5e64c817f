// The SVG renderer: sizes, the 8192-pixel cap and its warnings, masks,
// colour conversion, and documents that must not reach outside themselves.
#include "fendrel/svg_renderer/svg_renderer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fendrel/app/asset_source.h"
#include "fendrel/util/log.h"
#include "support/captured_log.h"

namespace fendrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Width and height carry no unit, so they count as pixels. The body goes in as raw markup, and
// only the default namespace is declared, so a body that needs xlink:href has to build its own
// root element.
Bytes document(int width, int height, const std::string& body = "") {
  return bytes_of("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                  std::to_string(height) + "\">" + body + "</svg>");
}

using test::CapturedLog;

// An asset source over a map of paths to documents.
class MapAssetSource final : public AssetSource {
 public:
  explicit MapAssetSource(std::map<std::string, Bytes> assets) : m_assets(std::move(assets)) {}
  // An unknown path is a success that holds nothing, not an error. The renderer passes that
  // difference on, and the test of missing assets depends on it.
  base::Result<std::optional<Bytes>> load(std::string_view path) const override {
    auto found = m_assets.find(std::string(path));
    if (found == m_assets.end())
      return std::nullopt;
    // Returns a copy, so the map keeps its document and the same path can be loaded again.
    return found->second;
  }
  base::Result<std::vector<std::string>> list(std::string_view) const override { return std::vector<std::string>{}; }

 private:
  std::map<std::string, Bytes> m_assets;
};

Size<DevicePixels> device(int width, int height) { return {DevicePixels(width), DevicePixels(height)}; }

TEST(SvgRenderer, MaskSizesFollowTheDocument) {
  const SvgRenderer renderer(std::make_shared<EmptyAssetSource>());
  struct Case {
    const char* why;
    Bytes svg;
    Size<DevicePixels> request;
    Size<DevicePixels> expected;
  };
  // The first case scales by the smaller ratio of the two sides: 32 / 24 = 1.33 against 32 / 12 =
  // 2.67, so the mask is 32 wide and 12 × 1.33 = 16 high.
  const std::vector<Case> cases = {
      {"24 × 12 into 32 × 32 keeps the aspect ratio", document(24, 12), device(32, 32), device(32, 16)},
      {"a width of 15.9 pixels truncates to 15", document(10, 10), device(15, 15), device(15, 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The result has two layers: the outer one tells of a failure, the inner one of an asset that
    // was not found. Here the bytes are handed in, so the empty asset source does not matter.
    auto mask = renderer.render_alpha_mask(SvgMaskParams{SharedString("icon.svg"), c.request}, c.svg);
    ASSERT_TRUE(mask.has_value()) << mask.error().message;
    ASSERT_TRUE(mask->has_value());
    EXPECT_EQ((*mask)->size, c.expected);
    // One byte of alpha per pixel with no padding between rows: 32 × 16 gives 512 bytes.
    EXPECT_EQ((*mask)->bytes.size(),
              static_cast<std::size_t>(c.expected.width.value()) * static_cast<std::size_t>(c.expected.height.value()));
  }
}

TEST(SvgRenderer, MaskIsTheAlphaOfTheDrawing) {
  const SvgRenderer renderer(std::make_shared<EmptyAssetSource>());
  // The left half filled in a colour at half opacity, the right half empty.
  const Bytes svg = document(4, 2, R"(<rect width="2" height="2" fill="#3366cc" fill-opacity="0.5"/>)");
  auto mask = renderer.render_alpha_mask(SvgMaskParams{SharedString("half.svg"), device(4, 2)}, svg);
  ASSERT_TRUE(mask.has_value() && mask->has_value());
  // Half of 255 is 127.5, which comes out as 128. Each row of four holds two covered pixels and
  // two empty ones, and the fill colour leaves no trace in the mask.
  EXPECT_EQ((*mask)->bytes, (Bytes{128, 128, 0, 0, 128, 128, 0, 0}));
}

TEST(SvgRenderer, MasksComeFromTheAssetSourceWhenNoBytesAreGiven) {
  const SvgRenderer renderer(std::make_shared<MapAssetSource>(std::map<std::string, Bytes>{{"icons/a.svg", document(8, 8)}}));
  // Without the bytes argument the renderer looks the path up in its asset source.
  auto found = renderer.render_alpha_mask(SvgMaskParams{SharedString("icons/a.svg"), device(8, 8)});
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->has_value());
  // A missing asset must give a successful, empty result, so a caller can tell it from a document
  // that failed to render.
  auto missing = renderer.render_alpha_mask(SvgMaskParams{SharedString("icons/missing.svg"), device(8, 8)});
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->has_value());
}

TEST(SvgRenderer, BadSizesFail) {
  const SvgRenderer renderer(std::make_shared<EmptyAssetSource>());
  const Bytes svg = document(24, 12);
  struct Case {
    const char* why;
    Size<DevicePixels> size;
    std::string message;
  };
  // A zero side and a negative side are told apart by their messages, and zero is tried on each
  // axis because one good side must not hide the other.
  const std::vector<Case> cases = {
      {"zero width", device(0, 10), "can't render at a zero size"},
      {"zero height", device(10, 0), "can't render at a zero size"},
      {"negative width", device(-5, 10), "SVG has an invalid size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto mask = renderer.render_alpha_mask(SvgMaskParams{SharedString("x.svg"), c.size}, svg);
    ASSERT_FALSE(mask.has_value());
    EXPECT_EQ(mask.error().message, c.message);
  }
  auto parsed = renderer.parse(svg);
  ASSERT_TRUE(parsed.has_value());
  // The document itself is good, so the failure can only come from the scale: 24 × -1 is a
  // negative width, which gives the same message as a negative request.
  auto negative_scale = renderer.render_parsed(*parsed, SvgSize::scale(-1.0f));
  ASSERT_FALSE(negative_scale.has_value());
  EXPECT_EQ(negative_scale.error().message, "SVG has an invalid size");
  // A tag that is never closed fails while parsing, before any size is asked for.
  EXPECT_FALSE(renderer.parse(bytes_of("<svg")).has_value());
}

TEST(SvgRenderer, OversizedRequestsAreCappedWithAWarning) {
  const SvgRenderer renderer(std::make_shared<EmptyAssetSource>());
  auto parsed = renderer.parse(document(24, 12));
  ASSERT_TRUE(parsed.has_value());
  auto sink = std::make_shared<CapturedLog>();
  // The sink is shared by the whole program, so the earlier one is kept and put back before the
  // first assertion. An ASSERT returns from the test at once and would otherwise leave the
  // capturing sink in place for later tests.
  auto previous = set_log_sink(sink);
  // The cap shrinks both sides by the same factor: 8192 / 10000 = 0.8192, and 5000 × 0.8192 =
  // 4096.
  auto pixmap = rasterize_tree(*parsed, SvgSize::exact(device(10000, 5000)));
  set_log_sink(previous);
  ASSERT_TRUE(pixmap.has_value()) << pixmap.error().message;
  EXPECT_EQ(pixmap->width, 8192u);
  EXPECT_EQ(pixmap->height, 4096u);
  // The whole list is compared, so exactly one warning is allowed. The height of 5000 is under the
  // cap and adds no line of its own.
  EXPECT_EQ(sink->lines,
            (std::vector<std::string>{
                "WARN fendrel::svg_renderer: Attempted to render pixmap where width (10000) > MAX_SIZE (8192)"}));
}

TEST(SvgRenderer, ImagesAreStraightBgraAtTheirScale) {
  const SvgRenderer renderer(std::make_shared<EmptyAssetSource>());
  const Bytes svg = document(100, 50, R"(<rect width="100" height="50" fill="#ff0000" fill-opacity="0.5"/>)");
  // A single frame is drawn at twice the requested scale: 1.0 gives a scale factor of 2, so 100 ×
  // 50 becomes 200 × 100 pixels.
  auto single = renderer.render_single_frame(svg, 1.0f);
  ASSERT_TRUE(single.has_value()) << single.error().message;
  EXPECT_EQ(single->scale_factor, 2.0f);
  ASSERT_EQ(single->frames.size(), 1u);
  const ImageFrame& frame = single->frames.front();
  EXPECT_EQ(frame.width, 200u);
  EXPECT_EQ(frame.height, 100u);
  EXPECT_EQ(frame.delay, (FrameDelay{0, 1}));
  // Half-transparent red: colour straight again after cairo's premultiplying.
  EXPECT_EQ(frame.pixels[0], 0);
  EXPECT_EQ(frame.pixels[1], 0);
  // The bytes run blue, green, red, alpha, so index 2 is red. Premultiplying stores red as about
  // 128, and dividing it by the alpha again may lose a step to rounding, hence 254 or more.
  EXPECT_GE(frame.pixels[2], 254);
  EXPECT_EQ(frame.pixels[3], 128);

  auto parsed = renderer.parse(svg);
  ASSERT_TRUE(parsed.has_value());
  // Only the width of the request counts: 50 / 100 halves the document, so the height is 25 and
  // the 1 given for it is ignored. Rendering a parsed tree this way reports a scale factor of 1,
  // not 2.
  auto fitted = renderer.render_parsed(*parsed, SvgSize::fit_width(device(50, 1)));
  ASSERT_TRUE(fitted.has_value());
  EXPECT_EQ(fitted->scale_factor, 1.0f);
  EXPECT_EQ(fitted->frames.front().width, 50u);
  EXPECT_EQ(fitted->frames.front().height, 25u);
}

// Documents come from users and the network: one that points at a file on
// this machine must not draw it.
TEST(SvgRenderer, ReferencesOutsideTheDocumentAreNotLoaded) {
  // The process id keeps test programs that run at the same time from sharing one file.
  const auto path = std::filesystem::temp_directory_path() / ("fendrel-svg-outside-" + std::to_string(::getpid()) + ".svg");
  {
    // The inner scope closes the stream, so the file is fully written before the renderer could
    // read it. Its rect has the default black, opaque fill and would show up clearly in a mask.
    std::ofstream out(path);
    out << R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>)";
  }
  const SvgRenderer renderer(std::make_shared<EmptyAssetSource>());
  // Both ways to name the file are tried, as a URL and as a bare path.
  for (const std::string& reference : {"file://" + path.string(), path.string()}) {
    SCOPED_TRACE(reference);
    const Bytes svg = document(4, 4, "<image width=\"4\" height=\"4\" href=\"" + reference + "\"/>");
    auto mask = renderer.render_alpha_mask(SvgMaskParams{SharedString("x.svg"), device(4, 4)}, svg);
    ASSERT_TRUE(mask.has_value()) << mask.error().message;
    ASSERT_TRUE(mask->has_value());
    // The document still renders and the image is merely left out: 4 × 4 = 16 pixels, each with an
    // alpha of zero.
    EXPECT_EQ((*mask)->bytes, Bytes(16, 0));
  }
  std::filesystem::remove(path);
}


// `head`, then `filler` repeated `count` times, then `tail`, gzip-compressed
// as it is streamed: a small file that stands for a large document.
Bytes gzip_of(const std::string& head, const std::string& filler, std::size_t count, const std::string& tail) {
  // Zeroed fields matter: null allocator pointers tell zlib to use its own.
  z_stream stream{};
  // Adding 16 to the window bits asks for a gzip header and trailer instead of the zlib ones.
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out;
  auto feed = [&](const std::string& text, int flush) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    // An output chunk that came back full may mean that more is waiting, so deflate runs again
    // until it leaves room. Stopping earlier would lose output, and at the end also the gzip
    // trailer.
    do {
      std::uint8_t chunk[65536];
      stream.next_out = chunk;
      stream.avail_out = sizeof chunk;
      deflate(&stream, flush);
      // Only the written part is kept: with 65000 bytes left of 65536, the first 536 are appended.
      out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    } while (stream.avail_out == 0);
  };
  feed(head, Z_NO_FLUSH);
  // The same filler is fed again and again, so the large document never exists in memory as a
  // whole.
  for (std::size_t i = 0; i < count; ++i)
    feed(filler, Z_NO_FLUSH);
  feed(tail, Z_FINISH);
  deflateEnd(&stream);
  return out;
}

TEST(SvgRenderer, CompressedDocumentsAreInflatedWithinTheDocumentBound) {
  const SvgRenderer renderer(std::make_shared<EmptyAssetSource>());
  const std::string head = R"(<svg xmlns="http://www.w3.org/2000/svg" width="6" height="4">)";
  auto small = renderer.render_single_frame(gzip_of(head, "<rect width='6' height='4'/>", 1, "</svg>"), 1.0f);
  ASSERT_TRUE(small.has_value()) << small.error().message;
  EXPECT_EQ(small->frames.front().width, 12u);

  // 80 MiB of comment inside about 80 KiB.
  const std::string comment_mib(1024 * 1024, ' ');
  // 80 MiB passes the bound of 64 MiB. The padding is a comment of spaces, so nothing but the size
  // can be the reason to refuse it.
  const Bytes bomb = gzip_of(head + "<!--", comment_mib, 80, "--></svg>");
  // The packed size is far below the bound, which shows that the limit is applied to the inflated
  // bytes.
  ASSERT_LT(bomb.size(), 200u * 1024);
  auto parsed = renderer.parse(bomb);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().message, "the SVG document is larger than 64 MiB");

  Bytes cut = gzip_of(head, "<rect width='6' height='4'/>", 1, "</svg>");
  // Half of the stream has no proper end. That must be reported as damage and not parsed as a
  // shorter document.
  cut.resize(cut.size() / 2);
  auto damaged = renderer.parse(cut);
  ASSERT_FALSE(damaged.has_value());
  EXPECT_EQ(damaged.error().message, "the compressed SVG is cut short");
}

// librsvg cannot be stopped once it draws, so documents whose filters would
// take minutes, or whose filter surfaces would pass the bound of pictures,
// are refused before drawing starts.
TEST(SvgRenderer, FilterHeavyDocumentsAreRefusedBeforeTheyAreDrawn) {
  const SvgRenderer renderer(std::make_shared<EmptyAssetSource>());
  // The rect fills the page, so the filter runs over every pixel. The frame is drawn at twice the
  // side: 4096 gives 8192 × 8192, and 1024 gives 2048 × 2048, as the messages say.
  auto filtered = [](int side, const std::string& primitives) {
    return document(side, side, "<filter id='f'>" + primitives +
                                    "</filter><rect width='100%' height='100%' filter='url(#f)'/>");
  };
  const std::string turbulence = "<feTurbulence baseFrequency='0.01' numOctaves='2'/>";
  struct Case {
    const char* why;
    Bytes svg;
    std::string error;  // empty: drawn
  };
  // At four bytes a pixel, one 8192 × 8192 surface takes 256 MiB, so a third would pass 512 MiB.
  // The other refusals are about work: a 60 × 60 kernel reads 3600 values for each of about 4.2
  // million pixels, and 40 uses repeat the filter of the rect 40 more times. The last case guards
  // against refusing ordinary filters.
  const Case cases[] = {
      {"four turbulences over 8192 × 8192", filtered(4096, turbulence + turbulence + turbulence + turbulence),
       "the SVG needs more than 512 MiB of memory to draw at 8192 × 8192"},
      {"a turbulence of a thousand octaves", filtered(1024, "<feTurbulence numOctaves = \"1000\"/>"),
       "the SVG's filters need too much work to draw at 2048 × 2048"},
      {"a wide convolution kernel", filtered(1024, "<feConvolveMatrix order='60' kernelMatrix='1'/>"),
       "the SVG's filters need too much work to draw at 2048 × 2048"},
      {"a filtered element drawn again by many uses",
       bytes_of("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='1024' "
                "height='1024'><filter id='f'>" + turbulence + "</filter><rect id='r' width='1024' height='1024' "
                "filter='url(#f)'/>" + [] { std::string uses; for (int i = 0; i < 40; ++i) uses += "<use xlink:href='#r'/>"; return uses; }() + "</svg>"),
       "the SVG's filters need too much work to draw at 2048 × 2048"},
      {"one blur at a modest size", filtered(64, "<feGaussianBlur stdDeviation='2'/>"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto started = std::chrono::steady_clock::now();
    auto image = renderer.render_single_frame(c.svg, 1.0f);
    if (c.error.empty()) {
      EXPECT_TRUE(image.has_value()) << image.error().message;
      continue;
    }
    // The streamed part is evaluated only when the assertion fails, which is just when there is an
    // image to read.
    ASSERT_FALSE(image.has_value()) << "drawn at " << image->frames.front().width;
    EXPECT_EQ(image.error().message, c.error);
    // A document that was drawn first and rejected afterwards could give the right message too, so
    // the time is checked as well.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "refused promptly";
  }
}

// A use draws a copy of its target, and a use of a group of uses draws each
// of them once per copy: a few hundred bytes can ask librsvg for billions of
// elements, or for a copy of an element inside itself. Such documents are
// refused when they are parsed, before librsvg draws anything; nested uses
// of an ordinary size still draw.
TEST(SvgRenderer, NestedUsesAreCountedCopyByCopy) {
  const SvgRenderer renderer(std::make_shared<EmptyAssetSource>());
  // `levels` groups, each drawing the one before `fan` times.
  auto laughs_body = [](int levels, int fan) {
    std::string body = "<defs><g id='l0'><rect width='2' height='2' fill='#00f'/></g>";
    // Each level multiplies the copies by `fan` while the text grows only by `fan` uses: three
    // levels of three draw 27 rects, ten levels of ten draw ten billion.
    for (int level = 1; level <= levels; ++level) {
      body += "<g id='l" + std::to_string(level) + "'>";
      for (int i = 0; i < fan; ++i)
        body += "<use xlink:href='#l" + std::to_string(level - 1) + "'/>";
      body += "</g>";
    }
    // The inner uses are written with xlink:href and this one with plain href, so both spellings
    // have to be followed.
    return body + "</defs><use href='#l" + std::to_string(levels) + "'/>";
  };
  const std::string svg_start =
      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='8' height='8'>";
  auto laughs = [&](int levels, int fan) { return bytes_of(svg_start + laughs_body(levels, fan) + "</svg>"); };
  struct Case {
    const char* why;
    Bytes svg;
    std::string error;  // empty: drawn
  };
  // Nine levels of ten make a billion copies, and the <g> in the comment and the '>' in quotes
  // must not upset the count. The loops are tried both directly and through a second use. A use
  // without a target draws nothing and is no error.
  const Case cases[] = {
      {"ten levels of ten uses", laughs(10, 10), "the SVG draws more than 1000000 elements"},
      {"a billion laughs behind a comment and a quoted '>'",
       bytes_of("<!-- <g> -->" + svg_start + "<desc class='a>b'/>" + laughs_body(9, 10) + "</svg>"),
       "the SVG draws more than 1000000 elements"},
      {"a use of its own group", document(8, 8, "<g id='s'><rect width='1' height='1'/><use href='#s'/></g>"),
       "the SVG has a use element that draws itself"},
      {"two uses of each other",
       document(8, 8, "<use id='a' href='#b'/><g><use id='b' x='1' href='#a'/></g>"),
       "the SVG has a use element that draws itself"},
      {"three levels of three uses", laughs(3, 3), ""},
      {"a use of a missing element", document(8, 8, "<use href='#nothing'/><rect width='2' height='2'/>"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The refusal has to come from parse itself, so the refused cases never reach a render call.
    auto parsed = renderer.parse(c.svg);
    if (c.error.empty()) {
      ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
      auto image = renderer.render_parsed(*parsed, SvgSize::scale(1.0f));
      ASSERT_TRUE(image.has_value()) << image.error().message;
      continue;
    }
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().message, c.error);
  }
  // The nested copies draw: the first pixel is the blue of the innermost rect.
  auto image = renderer.render_single_frame(laughs(3, 3), 1.0f);
  ASSERT_TRUE(image.has_value()) << image.error().message;
  const auto& pixels = image->frames.front().pixels;
  ASSERT_GE(pixels.size(), 4u);
  EXPECT_EQ(pixels[0], 255) << "blue";
  EXPECT_EQ(pixels[3], 255) << "opaque";
}

// librsvg aborts the program on text laid out past about two million pixels,
// so a document whose text could grow that large is refused before librsvg
// sees it; each case but the last two took the test program down before.
TEST(SvgRenderer, TextThatCouldOutgrowTheLayoutIsRefused) {
  const SvgRenderer renderer(std::make_shared<EmptyAssetSource>());
  struct Case {
    const char* why;
    std::string body;
    bool drawn;
  };
  // The inches come to 30000 × 96 = 2880000 pixels, and the nested sizes to 1000 × 1000 × 10 = ten
  // million times the starting size. The last case has an even larger size but no text, so size
  // alone is no reason to refuse.
  const Case cases[] = {
      {"a font shorthand in a style sheet",
       "<style>.t{font:101111111111111111111111111111111111px sans-serif}</style>"
       "<text x='0' y='10' class='t'>Hi <tspan font-weight='bold'>there</tspan></text>",
       false},
      {"two million pixels in an attribute", "<text x='0' y='10' font-size='2000000'>Hi</text>", false},
      {"a size in inches, in a style attribute", "<text y='10' style='fill:red; font-size : 30000in'>Hi</text>", false},
      {"relative sizes that multiply as they nest",
       "<g font-size='1000em'><g font-size='1000em'><text y='10' font-size='10em'>Hi</text></g></g>", false},
      {"ordinary text", "<text x='0' y='10' font-size='12' style='font: bold 1.5em sans-serif'>Hi</text>", true},
      {"a large size with no text to lay out", "<g font-size='1e30'><rect width='4' height='4'/></g>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto image = renderer.render_single_frame(document(40, 32, c.body), 1.0f);
    if (c.drawn) {
      EXPECT_TRUE(image.has_value()) << image.error().message;
      continue;
    }
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error().message, "the SVG's text may be larger than 100000 pixels");
  }
}

}  // namespace
}  // namespace fendrel
