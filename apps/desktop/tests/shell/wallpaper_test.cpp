// Loading and frosting background pictures over real files made in the
// test: the formats and orientations, the kept and frosted sizes, the
// colours taken for the theme, the extension rule, and bad input of every
// kind ending in the one failure message.
#include "desktop/shell/background/wallpaper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "background_pictures.h"
#include "desktop_testing/temp_state.h"

#include <stb/stb_image_resize.h>

namespace desktop::shell::background {
namespace {

namespace pics = background_test;
using pics::Bytes;

struct WallpaperFiles : ::testing::Test {
  desktop::testing::TempState state;
  std::filesystem::path dir() const { return state.root(); }
};

const Source& wallpaper_source(const std::variant<Wallpaper, std::string>& loaded) {
  return *std::get<Wallpaper>(loaded).source;
}

// The nearest of the four quadrant colours to the RGBA pixel at (x, y).
char wallpaper_quadrant_at(const Pixels& p, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* px = p.rgba.data() + (std::size_t{y} * p.width + x) * 4;
  constexpr std::array<std::pair<char, std::array<int, 3>>, 4> k_colours{
      {{'R', {255, 0, 0}}, {'G', {0, 255, 0}}, {'B', {0, 0, 255}}, {'W', {255, 255, 255}}}};
  char best = '?';
  int best_d = 1 << 30;
  for (const auto& [name, c] : k_colours) {
    const int d = std::abs(px[0] - c[0]) + std::abs(px[1] - c[1]) + std::abs(px[2] - c[2]);
    if (d < best_d) {
      best_d = d;
      best = name;
    }
  }
  return best;
}

TEST_F(WallpaperFiles, EveryFormatLoadsAndEveryOrientationTurnsThePictureUpright) {
  // Stored 32 × 16: red and green on top, blue and white below. The corners
  // shown after each EXIF orientation: top left, top right.
  const Bytes stored = pics::quadrants(32, 16);
  struct Case {
    std::string name;
    Bytes bytes;
    std::uint32_t width, height;
    char top_left, top_right;
  };
  std::vector<Case> cases = {
      {"plain.png", pics::png(32, 16, stored), 32, 16, 'R', 'G'},
      {"plain.webp", pics::webp(32, 16, stored), 32, 16, 'R', 'G'},
      {"plain.bmp", pics::bmp(32, 16, stored), 32, 16, 'R', 'G'},
      // Named for another format: the bytes decide.
      {"photo.PNG", pics::jpeg(32, 16, stored), 32, 16, 'R', 'G'},
  };
  constexpr std::array<std::array<char, 2>, 8> k_corners{
      {{'R', 'G'}, {'G', 'R'}, {'W', 'B'}, {'B', 'W'}, {'R', 'B'}, {'B', 'R'}, {'W', 'G'}, {'G', 'W'}}};
  for (std::uint16_t o = 1; o <= 8; ++o) {
    const bool turned = o >= 5;
    cases.push_back({"turned-" + std::to_string(o) + ".jpg", pics::jpeg(32, 16, stored, o), turned ? 16u : 32u,
                     turned ? 32u : 16u, k_corners[o - 1][0], k_corners[o - 1][1]});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = pics::write(dir() / c.name, c.bytes);
    const auto loaded = load(path, 25);
    ASSERT_TRUE(std::holds_alternative<Wallpaper>(loaded)) << std::get<std::string>(loaded);
    const Wallpaper& w = std::get<Wallpaper>(loaded);
    EXPECT_FALSE(w.video);
    EXPECT_FALSE(w.busy);
    const Pixels& full = w.source->full;
    ASSERT_EQ(full.width, c.width);
    ASSERT_EQ(full.height, c.height);
    EXPECT_EQ(wallpaper_quadrant_at(full, 1, 1), c.top_left);
    EXPECT_EQ(wallpaper_quadrant_at(full, full.width - 2, 1), c.top_right);
  }
  // An animated GIF gives its first frame (red, not the blue second one).
  const auto animated = load(pics::write(dir() / "moving.gif", pics::gif(8, 8, 2)), 0);
  ASSERT_TRUE(std::holds_alternative<Wallpaper>(animated));
  const Pixels& first = wallpaper_source(animated).full;
  EXPECT_EQ(wallpaper_quadrant_at(first, 4, 4), 'R');
}

TEST_F(WallpaperFiles, TheKeptPictureIsCappedAndTheFrostedCopyAlwaysHas640OnItsLongerSide) {
  struct Case {
    std::uint32_t width, height, full_w, full_h, small_w, small_h;
  };
  for (const Case& c : {Case{1000, 500, 1000, 500, 640, 320}, Case{5120, 2880, 2560, 1440, 640, 360},
                        Case{100, 100, 100, 100, 640, 640}, Case{16384, 1, 2560, 1, 640, 1}, Case{1, 1, 1, 1, 640, 640}}) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    base::Result<Source> source = make_source(Pixels{c.width, c.height, pics::flat(c.width, c.height, {40, 80, 120})});
    ASSERT_TRUE(source);
    EXPECT_EQ(source->full.width, c.full_w);
    EXPECT_EQ(source->full.height, c.full_h);
    EXPECT_EQ(source->small.width, c.small_w);
    EXPECT_EQ(source->small.height, c.small_h);
  }
  // Blur 0 shows the sharp full picture; any other blur the frosted copy,
  // in the renderer's byte order.
  auto source = std::make_shared<const Source>(*make_source(Pixels{1000, 500, pics::flat(1000, 500, {200, 100, 50})}));
  const Frosted sharp = frost(source, 0);
  EXPECT_EQ(sharp.image->size(0).width.value(), 1000);
  const Frosted soft = frost(source, 25);
  EXPECT_EQ(soft.image->size(0).width.value(), 640);
  EXPECT_EQ(soft.image->size(0).height.value(), 320);
  const std::span<const std::uint8_t> bgra = soft.image->as_bytes(0);
  EXPECT_EQ(bgra[0], 50);
  EXPECT_EQ(bgra[2], 200);
  EXPECT_EQ(soft.image->frame_count(), 1u);
  EXPECT_NE(sharp.image->id(), soft.image->id());
  // An empty picture is refused.
  EXPECT_FALSE(make_source(Pixels{0, 0, {}}));
}

// Sharp edges and fine detail, so that a misplaced tap or weight shows:
// channel values from a fixed-seed generator over a few steps of colour.
Pixels wallpaper_detail(std::uint32_t width, std::uint32_t height, std::uint8_t alpha_of_odd = 255) {
  Pixels p{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
    const std::size_t x = (i / 4) % width;
    const std::size_t y = (i / 4) / width;
    seed = seed * 1664525u + 1013904223u;
    p.rgba[i] = static_cast<std::uint8_t>(x * 255 / std::max<std::size_t>(1, width - 1));
    p.rgba[i + 1] = static_cast<std::uint8_t>((seed >> 24) & 0xF0);
    p.rgba[i + 2] = ((x / 3 + y / 2) % 2) != 0 ? 250 : 5;
    p.rgba[i + 3] = ((x + y) % 2) != 0 ? alpha_of_odd : 255;
  }
  return p;
}

// The image library's own triangle scaling of the same pixels.
Pixels wallpaper_library_scale(const Pixels& from, std::uint32_t width, std::uint32_t height) {
  Pixels to{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  stbir_resize_uint8_generic(from.rgba.data(), static_cast<int>(from.width), static_cast<int>(from.height), 0,
                             to.rgba.data(), static_cast<int>(width), static_cast<int>(height), 0, 4, 3, 0,
                             STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
  return to;
}

TEST(WallpaperScale, EveryRatioMatchesTheImageLibrarysTriangleFilter) {
  struct Case {
    std::uint32_t width, height, to_w, to_h;
    std::uint8_t alpha;
  };
  const std::vector<Case> cases = {
      {512, 288, 256, 144, 255},   // exactly halved, as 5120 to 2560
      {384, 240, 256, 160, 255},   // by two thirds, as 3840 to 2560
      {640, 360, 160, 90, 255},    // quartered, as 2560 to 640
      {1000, 7, 640, 4, 255},      // a short strip, rows rounded
      {37, 23, 640, 398, 255},     // enlarged, as the 640 copy of a small picture
      {300, 1, 640, 2, 255},       // one row, enlarged
      {2, 2, 1, 1, 255},           // to one pixel
      {333, 211, 101, 64, 255},    // no simple ratio either way
      {200, 120, 100, 60, 128},    // translucent: weighted by alpha
      {200, 120, 100, 60, 0},      // half clear
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " to " << c.to_w << "x" << c.to_h << " alpha "
                                      << int{c.alpha});
    const Pixels from = wallpaper_detail(c.width, c.height, c.alpha);
    const Pixels ours = scale(from, c.to_w, c.to_h);
    const Pixels library = wallpaper_library_scale(from, c.to_w, c.to_h);
    ASSERT_EQ(ours.width, c.to_w);
    ASSERT_EQ(ours.height, c.to_h);
    ASSERT_EQ(ours.rgba.size(), library.rgba.size());
    int worst = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < ours.rgba.size(); ++i) {
      const int d = std::abs(int{ours.rgba[i]} - int{library.rgba[i]});
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    EXPECT_LE(worst, 1) << "pixel " << at / 4 << " channel " << at % 4 << ": " << int{ours.rgba[at]} << " against "
                        << int{library.rgba[at]};
  }
  // The same size is the same picture.
  const Pixels same = wallpaper_detail(40, 30);
  EXPECT_EQ(scale(same, 40, 30).rgba, same.rgba);
}

TEST(WallpaperFrost, TheBlurSpreadsAnEdgeByItsStrengthAndKeepsAFlatPicture) {
  // A white column on black: the blur of 25 (σ 2.5) spreads it a few pixels,
  // the blur of 100 (σ 10) much further; a flat picture stays flat.
  auto spread = [](float sigma) {
    Pixels p{64, 1, pics::flat(64, 1, {0, 0, 0})};
    for (int c = 0; c < 3; ++c)
      p.rgba[32 * 4 + static_cast<std::size_t>(c)] = 255;
    box_blur(p, sigma);
    int lit = 0;
    for (std::uint32_t x = 0; x < 64; ++x)
      lit += p.rgba[x * 4] > 0 ? 1 : 0;
    return lit;
  };
  const int narrow = spread(2.5f);
  const int wide = spread(10.0f);
  EXPECT_GT(narrow, 3);
  EXPECT_LT(narrow, 16);
  EXPECT_GT(wide, narrow * 2);
  // Flat stays flat at every blur the slider gives and for the extreme
  // values: each box's average is exact, whatever its width.
  for (const std::uint8_t value : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{127}, std::uint8_t{254},
                                   std::uint8_t{255}}) {
    for (int blur = 1; blur <= 255; ++blur) {
      Pixels flat{24, 12, pics::flat(24, 12, {value, value, value})};
      const Bytes before = flat.rgba;
      box_blur(flat, static_cast<float>(blur) * 10.0f / 100.0f);
      ASSERT_EQ(flat.rgba, before) << "value " << int{value} << " blur " << blur;
    }
  }
  // A lit pixel spreads alike across and down a square picture (but for
  // the rounding between the two directions).
  Pixels dot{33, 33, pics::flat(33, 33, {0, 0, 0})};
  dot.rgba[(16 * 33 + 16) * 4] = 255;
  box_blur(dot, 2.5f);
  for (std::uint32_t d = 0; d <= 16; ++d)
    EXPECT_LE(std::abs(int{dot.rgba[(16 * 33 + 16 + d) * 4]} - int{dot.rgba[((16 + d) * 33 + 16) * 4]}), 1) << d;
  EXPECT_GT(dot.rgba[(16 * 33 + 18) * 4], 0);
}

TEST(WallpaperBackdrop, TheLightAndDarkColoursAreThePercentilesByLuminance) {
  using fendrel::Hsla;
  // One pixel: both colours are that pixel.
  const Bytes one = {255, 0, 0};
  const auto single = backdrop(one);
  EXPECT_EQ(single.light, (Hsla{0, 1, 0.5f, 1}));
  EXPECT_EQ(single.dark, single.light);
  // Pure white: l 1 and s 0 for both.
  Bytes white(3 * 50, 255);
  const auto flat = backdrop(white);
  EXPECT_EQ(flat.light, (Hsla{0, 0, 1, 1}));
  EXPECT_EQ(flat.dark, (Hsla{0, 0, 1, 1}));
  // 100 pixels of mid blue with 3 black ones: index trunc(102 × 0.02) = 2
  // is black; the light one at trunc(102 × 0.98) = 99 is the blue
  // (0, 0, 128): h 2/3, s 1, l 128 / 510.
  Bytes few;
  for (int i = 0; i < 3; ++i)
    few.insert(few.end(), {0, 0, 0});
  for (int i = 0; i < 100; ++i)
    few.insert(few.end(), {0, 0, 128});
  const auto dark = backdrop(few);
  EXPECT_EQ(dark.dark.l, 0.0f);
  EXPECT_FLOAT_EQ(dark.light.h, 4.0f / 6.0f);
  EXPECT_FLOAT_EQ(dark.light.s, 1.0f);
  EXPECT_FLOAT_EQ(dark.light.l, 128.0f / 255.0f * 0.5f);
  // Green (key 7152 × 255) outranks red: of 51 red pixels and 50 green
  // ones the light colour (index 98) is green, the dark one (index 2) red.
  Bytes mixed;
  for (int i = 0; i < 50; ++i)
    mixed.insert(mixed.end(), {0, 255, 0});
  for (int i = 0; i < 51; ++i)
    mixed.insert(mixed.end(), {255, 0, 0});
  EXPECT_FLOAT_EQ(backdrop(mixed).light.h, 2.0f / 6.0f);
  EXPECT_FLOAT_EQ(backdrop(mixed).dark.h, 0.0f);
}

TEST(WallpaperPaths, TheExtensionOfTheLastComponentDecidesWhatIsAVideo) {
  struct Case {
    const char* path;
    bool video;
  };
  for (const Case& c : {Case{"/a/clip.mp4", true}, Case{"/a/clip.MP4", true}, Case{"/a/clip.WebM", true},
                        Case{"/a/clip.MOV", true}, Case{"clip.m4v", true}, Case{"/a/b.mkv", true},
                        Case{"/a/b.wmv", true}, Case{"/a/b.avi", true}, Case{"/a/a.mp4.jpg", false},
                        Case{"/a/.mp4", false}, Case{"/a/..", false}, Case{"/a/mp4", false},
                        Case{"/videos.mp4/still.png", false}, Case{"/a/clip.mp4x", false},
                        Case{"/a/\xff\xfe.mp4", false}, Case{"", false}}) {
    EXPECT_EQ(is_video_path(c.path), c.video) << c.path;
  }
  EXPECT_TRUE(same_path("/a/b.jpg", "/a/b.jpg"));
  EXPECT_TRUE(same_path("/a//b.jpg", "/a/b.jpg"));
  EXPECT_FALSE(same_path("/a/b.jpg", "/a/c.jpg"));
}

TEST_F(WallpaperFiles, BadInputGivesTheOneMessageWithoutBlockingOrReadingWithoutEnd) {
  const Bytes good = pics::png(4, 4, pics::flat(4, 4, {1, 2, 3}));
  const Bytes whole_jpeg = pics::jpeg(16, 16, pics::flat(16, 16, {9, 9, 9}));
  // A PNG whose header claims 100,000 × 100,000: refused from its header.
  Bytes huge = good;
  huge[16] = 0x00, huge[17] = 0x01, huge[18] = 0x86, huge[19] = 0xa0;
  huge[20] = 0x00, huge[21] = 0x01, huge[22] = 0x86, huge[23] = 0xa0;
  ASSERT_EQ(::mkfifo((dir() / "pipe.png").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir() / "pipe.mp4.png").c_str(), 0600), 0);
  std::filesystem::create_directories(dir() / "folder.jpg");
  std::filesystem::create_symlink(dir() / "folder.jpg", dir() / "link-to-folder.jpg");
  std::filesystem::create_symlink(dir() / "pipe.png", dir() / "link-to-pipe.png");
  std::filesystem::create_symlink("/dev/zero", dir() / "zero.png");
  struct Case {
    std::string name;
    std::optional<Bytes> bytes;
  };
  // Over 200 MB: refused from its size before a byte is read.
  pics::write(dir() / "big.png", good);
  std::filesystem::resize_file(dir() / "big.png", k_max_file_bytes + 1);
  const std::vector<Case> cases = {
      {"big.png", std::nullopt},
      {"text.jpg", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
      {"empty.png", Bytes{}},
      {"cut.png", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
      {"cut.jpg", Bytes(whole_jpeg.begin(), whole_jpeg.begin() + 40)},
      {"huge.png", huge},
      {"missing.png", std::nullopt},
      {"pipe.png", std::nullopt},
      {"folder.jpg", std::nullopt},
      {"link-to-folder.jpg", std::nullopt},
      {"link-to-pipe.png", std::nullopt},
      {"zero.png", std::nullopt},
      {"\xff\xfe-not-utf8.png", Bytes{'x'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bytes)
      pics::write(dir() / c.name, *c.bytes);
    const auto loaded = load(dir() / c.name, 25);
    ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
    EXPECT_EQ(std::get<std::string>(loaded), k_load_failed);
  }
  // A 1 × 1 picture and a 16,384 × 1 one load.
  for (const auto& [w, h] : {std::pair<std::uint32_t, std::uint32_t>{1, 1}, {16384, 1}}) {
    const auto loaded = load(pics::write(dir() / "thin.png", pics::png(w, h, pics::flat(w, h, {5, 6, 7}))), 25);
    ASSERT_TRUE(std::holds_alternative<Wallpaper>(loaded)) << w;
  }
  // A wrong orientation tag (9) is taken as upright.
  const auto odd = load(pics::write(dir() / "odd.jpg", pics::jpeg(32, 16, pics::quadrants(32, 16), 9)), 0);
  ASSERT_TRUE(std::holds_alternative<Wallpaper>(odd));
  EXPECT_EQ(wallpaper_source(odd).full.width, 32u);
}

}  // namespace
}  // namespace desktop::shell::background
