// Loading and frosting a background picture, and the window's side of it:
// starting a load, applying its result, installing a wallpaper and frosting
// it again when the glass blur changes.
#include "desktop/shell/background/wallpaper.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/bounded_file.h"
#include "base/json/writer.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/look.h"
#include "desktop/shell/settings_page/rows.h"
#include "fendrel/app/async_context.h"
#include "fendrel/color/hsla.h"
#include "fendrel/image/image.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/components/rim.h"
#include "tavrolith_ui/soft/glass.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wmissing-declarations"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STBIR_DEFAULT_FILTER_UPSAMPLE STBIR_FILTER_TRIANGLE
#define STBIR_DEFAULT_FILTER_DOWNSAMPLE STBIR_FILTER_TRIANGLE
#include <stb/stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace desktop::shell::background {

using tavrolith_ui::theme::Backdrop;

namespace {

// The taps of one output pixel along one axis: `count` consecutive input
// pixels from `first`, their weights from `offset` in the kernel's list.
struct WallpaperTaps {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::size_t offset = 0;
};

// Weights in fixed point: each output pixel's sum to 1 << 14.
constexpr int k_wallpaper_weight_bits = 14;
// The passes' intermediate rows keep 6 bits below the 8-bit value.
constexpr int k_wallpaper_between_bits = 6;

struct WallpaperKernel {
  std::vector<WallpaperTaps> taps;
  std::vector<std::int32_t> weights;
};

// The triangle filter from `in` pixels to `out` along one axis: one input
// pixel wide when enlarging, stretched to the output pixel's footprint when
// shrinking; taps beyond the edge count as the edge pixel.
WallpaperKernel wallpaper_kernel(std::uint32_t in, std::uint32_t out) {
  WallpaperKernel kernel;
  kernel.taps.reserve(out);
  const double scale = static_cast<double>(out) / static_cast<double>(in);
  const double squeeze = std::min(scale, 1.0);
  const double radius = 1.0 / squeeze;
  const std::int64_t last = static_cast<std::int64_t>(in) - 1;
  std::vector<double> raw;
  for (std::uint32_t j = 0; j < out; ++j) {
    const double centre = (static_cast<double>(j) + 0.5) / scale;
    const auto lo = static_cast<std::int64_t>(std::ceil(centre - radius - 0.5));
    const auto hi = static_cast<std::int64_t>(std::floor(centre + radius - 0.5));
    const std::int64_t first = std::clamp<std::int64_t>(lo, 0, last);
    raw.assign(static_cast<std::size_t>(std::clamp<std::int64_t>(hi, 0, last) - first + 1), 0.0);
    double sum = 0;
    for (std::int64_t i = lo; i <= hi; ++i) {
      const double w = std::max(0.0, 1.0 - std::abs(static_cast<double>(i) + 0.5 - centre) * squeeze);
      raw[static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, last) - first)] += w;
      sum += w;
    }
    // Zero taps at either end cost a multiply each and add nothing.
    std::size_t begin = 0;
    std::size_t end = raw.size();
    while (end - begin > 1 && raw[begin] <= 0)
      ++begin;
    while (end - begin > 1 && raw[end - 1] <= 0)
      --end;
    const WallpaperTaps taps{static_cast<std::uint32_t>(first + static_cast<std::int64_t>(begin)),
                             static_cast<std::uint32_t>(end - begin), kernel.weights.size()};
    std::int32_t total = 0;
    std::size_t heaviest = kernel.weights.size();
    for (std::size_t t = begin; t < end; ++t) {
      const auto w = static_cast<std::int32_t>(std::lround(raw[t] / sum * (1 << k_wallpaper_weight_bits)));
      if (heaviest == kernel.weights.size() || w > kernel.weights[heaviest])
        heaviest = kernel.weights.size();
      kernel.weights.push_back(w);
      total += w;
    }
    // Rounding may miss the exact sum by a little: the heaviest tap takes it.
    kernel.weights[heaviest] += (1 << k_wallpaper_weight_bits) - total;
    kernel.taps.push_back(taps);
  }
  return kernel;
}

// The column pass's block: a multiple of every vector length.
constexpr std::size_t k_wallpaper_block = 64;

void wallpaper_block_first(std::int32_t* __restrict sum, const std::uint8_t* __restrict line, std::int32_t w) {
  for (std::size_t k = 0; k < k_wallpaper_block; ++k)
    sum[k] = w * line[k];
}

void wallpaper_block_add(std::int32_t* __restrict sum, const std::uint8_t* __restrict line, std::int32_t w) {
  for (std::size_t k = 0; k < k_wallpaper_block; ++k)
    sum[k] += w * line[k];
}

void wallpaper_block_narrow(std::uint16_t* __restrict out, const std::int32_t* __restrict sum) {
  constexpr int shift = k_wallpaper_weight_bits - k_wallpaper_between_bits;
  for (std::size_t k = 0; k < k_wallpaper_block; ++k)
    out[k] = static_cast<std::uint16_t>((sum[k] + (1 << (shift - 1))) >> shift);
}

// Weights that are multiples of 1 << 6 sum to at most 1 << 8 once shifted,
// so 255 times their sum fits 16 bits.
constexpr int k_wallpaper_coarse_bits = k_wallpaper_weight_bits - 8;

void wallpaper_block_first16(std::uint16_t* __restrict sum, const std::uint8_t* __restrict line, std::int32_t w) {
  const auto w16 = static_cast<std::uint16_t>(w);
  for (std::size_t k = 0; k < k_wallpaper_block; ++k)
    sum[k] = static_cast<std::uint16_t>(w16 * line[k]);
}

void wallpaper_block_add16(std::uint16_t* __restrict sum, const std::uint8_t* __restrict line, std::int32_t w) {
  const auto w16 = static_cast<std::uint16_t>(w);
  for (std::size_t k = 0; k < k_wallpaper_block; ++k)
    sum[k] = static_cast<std::uint16_t>(sum[k] + w16 * line[k]);
}

void wallpaper_block_narrow16(std::uint16_t* __restrict out, const std::uint16_t* __restrict sum) {
  constexpr int shift = 8 - k_wallpaper_between_bits;
  for (std::size_t k = 0; k < k_wallpaper_block; ++k)
    out[k] = static_cast<std::uint16_t>((sum[k] + (1 << (shift - 1))) >> shift);
}

// Four 32-bit lanes: one pixel's channels.
using WallpaperLanes = std::int32_t __attribute__((vector_size(16)));

// Scales opaque 4-byte pixels with the triangle filter in fixed point. Each
// output row is first mixed from its input rows down the columns (the same
// weight across a whole row, which the compiler turns into vector code),
// then scaled along the row; red and blue trade places on the way out when
// asked. Shrinking, the costly pass thus runs on the fewer output rows.
Pixels wallpaper_scale_opaque(const Pixels& from, std::uint32_t width, std::uint32_t height, bool swap_red_blue) {
  const WallpaperKernel across = wallpaper_kernel(from.width, width);
  const WallpaperKernel down = wallpaper_kernel(from.height, height);
  const std::size_t in_row = std::size_t{from.width} * 4;
  const std::size_t out_row = std::size_t{width} * 4;
  Pixels to{width, height, std::vector<std::uint8_t>(out_row * height)};
  std::vector<std::int32_t> sums(in_row);
  std::vector<std::uint16_t> mixed(in_row);
  const std::size_t red = swap_red_blue ? 2 : 0;
  const std::size_t blue = swap_red_blue ? 0 : 2;
  constexpr int down_shift = k_wallpaper_weight_bits - k_wallpaper_between_bits;
  constexpr std::int32_t down_half = 1 << (down_shift - 1);
  constexpr int across_shift = k_wallpaper_weight_bits + k_wallpaper_between_bits;
  constexpr std::int32_t across_half = 1 << (across_shift - 1);
  // Halving and quartering give weights of eight bits or fewer: their sums
  // fit 16-bit lanes, twice as many to a vector and exactly as precise.
  const bool coarse = std::ranges::all_of(
      down.weights, [](std::int32_t w) { return w % (1 << k_wallpaper_coarse_bits) == 0; });
  for (std::uint32_t y = 0; y < height; ++y) {
    const WallpaperTaps& rows = down.taps[y];
    const std::int32_t* row_weights = down.weights.data() + rows.offset;
    const std::uint8_t* first = from.rgba.data() + std::size_t{rows.first} * in_row;
    std::int32_t* sum = sums.data();
    std::uint16_t* column = mixed.data();
    // In blocks that stay in the first-level cache, each of a fixed length
    // so that the loops become vector code; the rest one by one.
    std::size_t x = 0;
    if (coarse) {
      std::array<std::uint16_t, k_wallpaper_block> block{};
      for (; x + k_wallpaper_block <= in_row; x += k_wallpaper_block) {
        wallpaper_block_first16(block.data(), first + x, row_weights[0] >> k_wallpaper_coarse_bits);
        for (std::uint32_t t = 1; t < rows.count; ++t)
          wallpaper_block_add16(block.data(), first + t * in_row + x, row_weights[t] >> k_wallpaper_coarse_bits);
        wallpaper_block_narrow16(column + x, block.data());
      }
    }
    for (; x + k_wallpaper_block <= in_row; x += k_wallpaper_block) {
      wallpaper_block_first(sum + x, first + x, row_weights[0]);
      for (std::uint32_t t = 1; t < rows.count; ++t)
        wallpaper_block_add(sum + x, first + t * in_row + x, row_weights[t]);
      wallpaper_block_narrow(column + x, sum + x);
    }
    for (; x < in_row; ++x) {
      std::int32_t total = 0;
      for (std::uint32_t t = 0; t < rows.count; ++t)
        total += row_weights[t] * first[t * in_row + x];
      column[x] = static_cast<std::uint16_t>((total + down_half) >> down_shift);
    }
    std::uint8_t* out = to.rgba.data() + std::size_t{y} * out_row;
    for (const WallpaperTaps& taps : across.taps) {
      const std::uint16_t* p = column + std::size_t{taps.first} * 4;
      const std::int32_t* w = across.weights.data() + taps.offset;
      // The four channels of a pixel in one vector register.
      WallpaperLanes c{0, 0, 0, 0};
      for (std::uint32_t t = 0; t < taps.count; ++t, p += 4)
        c += w[t] * WallpaperLanes{p[0], p[1], p[2], p[3]};
      c = (c + across_half) >> across_shift;
      out[red] = static_cast<std::uint8_t>(std::min(c[0], 255));
      out[1] = static_cast<std::uint8_t>(std::min(c[1], 255));
      out[blue] = static_cast<std::uint8_t>(std::min(c[2], 255));
      out[3] = static_cast<std::uint8_t>(std::min(c[3], 255));
      out += 4;
    }
  }
  return to;
}

// Whether no pixel lets anything through.
bool wallpaper_opaque(const Pixels& picture) {
  // Whole pixels at a time, in fixed-length blocks that become vector code.
  const std::size_t count = picture.rgba.size() / 4;
  std::array<std::uint32_t, k_wallpaper_block> words{};
  std::uint32_t all = 0xFFFFFFFFu;
  std::size_t i = 0;
  for (; i + k_wallpaper_block <= count; i += k_wallpaper_block) {
    std::memcpy(words.data(), picture.rgba.data() + i * 4, sizeof(words));
    for (const std::uint32_t word : words)
      all &= word;
  }
  std::uint8_t alpha = 255;
  for (std::size_t a = i * 4 + 3; a < picture.rgba.size(); a += 4)
    alpha &= picture.rgba[a];
  std::array<std::uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &all, 4);
  return (alpha & bytes[3]) == 255;
}

// Red and blue traded in every pixel.
void wallpaper_swap_red_blue(std::vector<std::uint8_t>& pixels) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
    std::swap(pixels[i], pixels[i + 2]);
}

// Scales straight 4-byte pixels with the linear (triangle) filter, edges
// clamped. Opaque pictures (every photograph) take the fixed-point path; a
// picture that lets light through is weighted by its alpha, as the image
// library does, so that clear pixels lend no colour.
Pixels wallpaper_resize(const Pixels& from, std::uint32_t width, std::uint32_t height, bool swap_red_blue) {
  if (from.width == width && from.height == height) {
    Pixels same = from;
    if (swap_red_blue)
      wallpaper_swap_red_blue(same.rgba);
    return same;
  }
  if (wallpaper_opaque(from))
    return wallpaper_scale_opaque(from, width, height, swap_red_blue);
  Pixels to{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  std::optional<Pixels> swapped;
  if (swap_red_blue) {
    swapped = from;
    wallpaper_swap_red_blue(swapped->rgba);
  }
  stbir_resize_uint8_generic((swapped ? *swapped : from).rgba.data(), static_cast<int>(from.width), static_cast<int>(from.height), 0,
                             to.rgba.data(), static_cast<int>(width), static_cast<int>(height), 0, 4, 3, 0,
                             STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
  return to;
}

// The source of 4-byte pixels, in the renderer's order when `bgra`.
base::Result<Source> wallpaper_source(Pixels picture, bool bgra) {
  if (picture.width == 0 || picture.height == 0 ||
      picture.rgba.size() != std::size_t{picture.width} * picture.height * 4)
    return base::failure("the picture has no pixels");
  const auto [fw, fh] = fit_within(picture.width, picture.height, k_full_side, false);
  Source source;
  // A picture that keeps its size is kept itself, not a copy.
  if (fw == picture.width && fh == picture.height) {
    source.full = std::move(picture);
    if (bgra)
      wallpaper_swap_red_blue(source.full.rgba);
  } else {
    source.full = wallpaper_resize(picture, fw, fh, bgra);
  }
  const auto [sw, sh] = fit_within(fw, fh, k_small_side, true);
  source.small = wallpaper_resize(source.full, sw, sh, false);
  return source;
}

// The decoder's format for an extension, for bytes no signature names.
std::optional<fendrel::ImageDecoderFormat> wallpaper_format_of_name(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  using F = fendrel::ImageDecoderFormat;
  static constexpr std::array<std::pair<std::string_view, F>, 9> k_names{{
      {".png", F::Png},
      {".jpg", F::Jpeg},
      {".jpeg", F::Jpeg},
      {".gif", F::Gif},
      {".webp", F::Webp},
      {".bmp", F::Bmp},
      {".tif", F::Tiff},
      {".tiff", F::Tiff},
      {".tga", F::Tga},
  }};
  for (const auto& [name, format] : k_names)
    if (ext == name)
      return format;
  return std::nullopt;
}

// The colour as HSLA with alpha 1.
fendrel::Hsla wallpaper_hsla(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return fendrel::hsla_from_rgba(fendrel::Rgba{static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
                                               static_cast<float>(blue) / 255.0f, 1.0f});
}

// Division by a box's width as a multiply and a shift: exact for every sum
// of at most 256 times the width, since the reciprocal's error times such a
// sum stays below 2^32.
struct WallpaperDivide {
  std::uint64_t reciprocal;
  std::uint32_t half;
  explicit WallpaperDivide(std::uint32_t width)
      : reciprocal(((std::uint64_t{1} << 32) + width - 1) / width), half(width / 2) {}
  std::uint8_t operator()(std::uint32_t sum) const {
    return static_cast<std::uint8_t>((std::uint64_t{sum + half} * reciprocal) >> 32);
  }
};

// One box pass of radius `r` along each row, clamped at the edges, from
// `in` into `out`.
void wallpaper_box_across(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, std::uint32_t width,
                          std::uint32_t height, std::uint32_t r) {
  const WallpaperDivide divide(2 * r + 1);
  const std::int64_t last = static_cast<std::int64_t>(width) - 1;
  const std::size_t row = std::size_t{width} * 4;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* line = in.data() + y * row;
    std::uint8_t* to = out.data() + y * row;
    auto at = [&](std::int64_t x) { return line + static_cast<std::size_t>(std::clamp<std::int64_t>(x, 0, last)) * 4; };
    std::array<std::uint32_t, 4> sum{};
    for (std::int64_t i = -static_cast<std::int64_t>(r); i <= static_cast<std::int64_t>(r); ++i)
      for (std::size_t c = 0; c < 4; ++c)
        sum[c] += at(i)[c];
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* enter = at(static_cast<std::int64_t>(x) + r + 1);
      const std::uint8_t* leave = at(static_cast<std::int64_t>(x) - r);
      for (std::size_t c = 0; c < 4; ++c) {
        to[x * 4 + c] = divide(sum[c]);
        sum[c] = sum[c] + enter[c] - leave[c];
      }
    }
  }
}

// One box pass of radius `r` down the columns, a whole row at a time so
// that memory is read in order, clamped at the edges.
void wallpaper_box_down(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, std::uint32_t width,
                        std::uint32_t height, std::uint32_t r) {
  const WallpaperDivide divide(2 * r + 1);
  const std::int64_t last = static_cast<std::int64_t>(height) - 1;
  const std::size_t row = std::size_t{width} * 4;
  auto line = [&](std::int64_t y) {
    return in.data() + static_cast<std::size_t>(std::clamp<std::int64_t>(y, 0, last)) * row;
  };
  std::vector<std::uint32_t> sum(row, 0);
  for (std::int64_t i = -static_cast<std::int64_t>(r); i <= static_cast<std::int64_t>(r); ++i) {
    const std::uint8_t* l = line(i);
    for (std::size_t x = 0; x < row; ++x)
      sum[x] += l[x];
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* to = out.data() + y * row;
    const std::uint8_t* enter = line(static_cast<std::int64_t>(y) + r + 1);
    const std::uint8_t* leave = line(static_cast<std::int64_t>(y) - r);
    for (std::size_t x = 0; x < row; ++x) {
      to[x] = divide(sum[x]);
      sum[x] = sum[x] + enter[x] - leave[x];
    }
  }
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t side,
                                                   bool enlarge) {
  const std::uint32_t longer = std::max(width, height);
  if (longer == 0 || (!enlarge && longer <= side))
    return {width, height};
  const double scale = static_cast<double>(side) / static_cast<double>(longer);
  auto scaled = [&](std::uint32_t v) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(static_cast<double>(v) * scale)));
  };
  return {scaled(width), scaled(height)};
}

base::Result<Source> make_source(Pixels picture) { return wallpaper_source(std::move(picture), false); }

Pixels scale(const Pixels& from, std::uint32_t width, std::uint32_t height) {
  return wallpaper_resize(from, width, height, false);
}

Backdrop backdrop(std::span<const std::uint8_t> pixels, std::size_t stride) {
  struct Keyed {
    std::uint32_t key;
    std::array<std::uint8_t, 3> rgb;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(pixels.size() / stride);
  for (std::size_t i = 0; i + 2 < pixels.size(); i += stride) {
    const std::uint8_t r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
    keyed.push_back({2126u * r + 7152u * g + 722u * b, {r, g, b}});
  }
  if (keyed.empty())
    return Backdrop{fendrel::Hsla::black(), fendrel::Hsla::black()};
  const float last = static_cast<float>(keyed.size() - 1);
  const auto light = static_cast<std::size_t>(last * 0.98f);
  const auto dark = static_cast<std::size_t>(last * 0.02f);
  // Only two places of the sorted order are read: each is put where a full
  // sort would put it (equal keys may come in any order), the dark one
  // among the pixels below the light one.
  const auto by_key = [](const Keyed& a, const Keyed& b) { return a.key < b.key; };
  const auto at_light = keyed.begin() + static_cast<std::ptrdiff_t>(light);
  std::nth_element(keyed.begin(), at_light, keyed.end(), by_key);
  if (dark < light)
    std::nth_element(keyed.begin(), keyed.begin() + static_cast<std::ptrdiff_t>(dark), at_light, by_key);
  Backdrop out;
  out.light = wallpaper_hsla(keyed[light].rgb[0], keyed[light].rgb[1], keyed[light].rgb[2]);
  out.dark = wallpaper_hsla(keyed[dark].rgb[0], keyed[dark].rgb[1], keyed[dark].rgb[2]);
  return out;
}

void box_blur(Pixels& picture, float sigma) {
  if (!(sigma > 0) || picture.width == 0 || picture.height == 0)
    return;
  // The widths of three boxes whose succession approximates the Gaussian.
  constexpr int k_passes = 3;
  const float ideal = std::sqrt(12.0f * sigma * sigma / k_passes + 1.0f);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0)
    --lower;
  const int upper = lower + 2;
  const float m_ideal = (12.0f * sigma * sigma - static_cast<float>(k_passes * lower * lower) -
                         static_cast<float>(4 * k_passes * lower) - static_cast<float>(3 * k_passes)) /
                        (static_cast<float>(-4 * lower) - 4.0f);
  const int m = static_cast<int>(std::lround(m_ideal));
  std::vector<std::uint8_t> scratch(picture.rgba.size());
  for (int pass = 0; pass < k_passes; ++pass) {
    const int width = pass < m ? lower : upper;
    const auto r = static_cast<std::uint32_t>(std::max(0, (width - 1) / 2));
    if (r == 0)
      continue;
    wallpaper_box_across(picture.rgba, scratch, picture.width, picture.height, r);
    wallpaper_box_down(scratch, picture.rgba, picture.width, picture.height, r);
  }
}

Frosted frost(const std::shared_ptr<const Source>& source, std::uint8_t blur) {
  Pixels blurred = source->small;
  if (blur > 0)
    box_blur(blurred, static_cast<float>(blur) * 10.0f / 100.0f);
  Frosted out;
  out.backdrop = backdrop(blurred.rgba, 4);
  const Pixels& shown = blur > 0 ? blurred : source->full;
  fendrel::ImageFrame frame;
  frame.width = shown.width;
  frame.height = shown.height;
  frame.pixels = blur > 0 ? std::move(blurred.rgba) : shown.rgba;
  for (std::size_t i = 0; i + 3 < frame.pixels.size(); i += 4)
    std::swap(frame.pixels[i], frame.pixels[i + 2]);
  std::vector<fendrel::ImageFrame> frames;
  frames.push_back(std::move(frame));
  out.image = std::make_shared<const fendrel::RenderImage>(std::move(frames), 1.0f);
  return out;
}

std::variant<Wallpaper, std::string> load(const std::filesystem::path& path, std::uint8_t blur) {
  const std::string failed(k_load_failed);
  // Regular files only and a bounded size, both known before reading: a
  // FIFO, a device or a folder would block the worker or read without end.
  base::Result<std::vector<std::uint8_t>> bytes = base::read_whole_file_bytes(path, k_max_file_bytes);
  if (!bytes)
    return failed;
  std::optional<fendrel::ImageDecoderFormat> format = fendrel::guess_image_format(*bytes);
  if (!format)
    format = wallpaper_format_of_name(path);
  if (!format)
    return failed;
  base::Result<std::vector<fendrel::ImageFrame>> frames = fendrel::decode_static_image(*bytes, *format);
  if (!frames || frames->empty())
    return failed;
  fendrel::ImageFrame& frame = frames->front();
  // The decoder gives the renderer's byte order; the first scaling turns
  // it into RGBA on the way.
  base::Result<Source> source = wallpaper_source(Pixels{frame.width, frame.height, std::move(frame.pixels)}, true);
  if (!source)
    return failed;
  auto shared = std::make_shared<const Source>(std::move(*source));
  Frosted frosted = frost(shared, blur);
  return Wallpaper{std::move(frosted.image), frosted.backdrop, std::nullopt, std::move(shared), false};
}

bool is_video_path(std::string_view path) {
  const std::filesystem::path name = std::filesystem::path(path).filename();
  const std::string text = name.string();
  if (text.empty() || text == "." || text == ".." || !base::json::valid_utf8(text))
    return false;
  const std::size_t dot = text.rfind('.');
  if (dot == std::string::npos || dot == 0)
    return false;
  std::string ext = text.substr(dot + 1);
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) {
    return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
  });
  static constexpr std::array<std::string_view, 7> k_videos{"mp4", "m4v", "mov", "webm", "mkv", "wmv", "avi"};
  return std::ranges::find(k_videos, ext) != k_videos.end();
}

bool same_path(std::string_view a, std::string_view b) {
  return a == b || std::filesystem::path(a) == std::filesystem::path(b);
}

}  // namespace desktop::shell::background

// ---- The window's side ------------------------------------------------------

namespace desktop::shell {

using fendrel::App;
using fendrel::Window;
namespace bg = background;

void Desktop::load_background(std::string path, Window& window, Cx& cx) {
  // 1.
  pending_background = path;
  cx.notify();
  // 2. A video goes to its player.
  if (bg::is_video_path(path)) {
    play_background(std::move(path), window, cx);
    return;
  }
  // 3. Loaded off the interface thread with the blur of now.
  const std::uint8_t blur = settings.glass.blur;
  cx.spawn_in(window,
              [path = std::move(path), blur](fendrel::WeakEntity<Desktop> weak,
                                             fendrel::AsyncWindowContext async) mutable -> fendrel::Task<void> {
                fendrel::Task<std::variant<bg::Wallpaper, std::string>> work =
                    async.app().background_executor().spawn_with_priority(
                        fendrel::Priority::Medium,
                        [path, blur]() -> fendrel::Task<std::variant<bg::Wallpaper, std::string>> {
                          co_return bg::load(path, blur);
                        });
                std::variant<bg::Wallpaper, std::string> result = co_await std::move(work);
                static_cast<void>(async.update([&](fendrel::AnyView&, Window& w, App& app) {
                  std::optional<fendrel::Entity<Desktop>> self = weak.upgrade();
                  if (!self)
                    return;
                  app.update_entity(*self, [&](Desktop& d, Cx& dcx) {
                    d.finish_background(path, std::move(result), w, dcx);
                  });
                }));
              })
      .detach();
}

void Desktop::finish_background(const std::string& path, std::variant<bg::Wallpaper, std::string> result,
                                Window& window, Cx& cx) {
  // 1. A newer load or a removal has made this one stale.
  if (!pending_background || !bg::same_path(*pending_background, path))
    return;
  // 2.
  if (std::string* message = std::get_if<std::string>(&result)) {
    pending_background.reset();
    background_error = std::move(*message);
    cx.notify();
    return;
  }
  // 3.
  show_wallpaper(path, std::move(std::get<bg::Wallpaper>(result)), window, cx);
  cx.notify();
}

void Desktop::apply_backdrop(Window&, Cx& cx) {
  App& app = cx.app();
  app.set_global(tavrolith_ui::soft::GlassImage{wallpaper ? wallpaper->image : nullptr});
  std::optional<tavrolith_ui::theme::Backdrop> colours;
  if (wallpaper)
    colours = wallpaper->backdrop;
  apply_look(settings, app, colours);
}

void Desktop::show_wallpaper(const std::string& path, bg::Wallpaper next, Window& window, Cx& cx) {
  App& app = cx.app();
  // 1. and 2. The old picture leaves the atlases at once.
  pending_background.reset();
  std::optional<bg::Wallpaper> old = std::exchange(wallpaper, std::move(next));
  if (old && old->image)
    app.drop_image(old->image, &window);
  old.reset();
  // 3.
  background_error.reset();
  // 4. The setup's calm video is the chosen background while this is it;
  // behind any step but the look step it stands still.
  const bool calm = setup && setup->welcome_video && bg::same_path(setup->welcome_video->string(), path);
  if (setup) {
    setup->calm_playing = calm;
    if (calm) {
      video_covered = video_covered_at(window.visibility());
      if (wallpaper && wallpaper->video)
        send_video(bg::Pause{video_pause()});
    }
  }
  // 5. Recorded unless it is the recorded one already, or the setup's calm
  // video, which the setup records when the user moves on.
  if ((settings.background && bg::same_path(settings.background->string(), path)) || calm) {
    apply_backdrop(window, cx);
  } else {
    settings.background = std::filesystem::path(path);
    apply_settings(window, cx);
  }
  // 6. The rims play their glint once for the new background.
  start_glint(window, app);
}

void Desktop::start_glint(Window& window, App& app) {
  if (app.reduced_motion() || settings_page::palette(app).rim <= 0)
    return;
  app.set_global(tavrolith_ui::components::Glint{app.background_executor().now()});
  window.refresh();
}

void Desktop::drop_wallpaper(Window& window, Cx& cx) {
  if (std::optional<bg::Wallpaper> gone = std::exchange(wallpaper, std::nullopt); gone && gone->image)
    cx.app().drop_image(gone->image, &window);
}

void Desktop::reblur(Window& window, Cx& cx) {
  ++reblur_calls;
  // 1.
  if (!wallpaper)
    return;
  // 2. A video blurs its own frames.
  if (wallpaper->video) {
    static_cast<void>(wallpaper->video->commands.send(bg::Blur{settings.glass.blur}));
    return;
  }
  // 3.
  if (!wallpaper->source || wallpaper->busy)
    return;
  // 4.
  wallpaper->busy = true;
  std::shared_ptr<const bg::Source> source = wallpaper->source;
  const std::uint8_t blur = settings.glass.blur;
  ++frosts_started;
  cx.spawn_in(window,
              [source, blur](fendrel::WeakEntity<Desktop> weak,
                             fendrel::AsyncWindowContext async) mutable -> fendrel::Task<void> {
                fendrel::Task<bg::Frosted> work = async.app().background_executor().spawn_with_priority(
                    fendrel::Priority::Medium,
                    [source, blur]() -> fendrel::Task<bg::Frosted> { co_return bg::frost(source, blur); });
                bg::Frosted frosted = co_await std::move(work);
                static_cast<void>(async.update([&](fendrel::AnyView&, Window& w, App& app) {
                  std::optional<fendrel::Entity<Desktop>> self = weak.upgrade();
                  if (!self)
                    return;
                  app.update_entity(*self, [&](Desktop& d, Cx& dcx) {
                    d.finish_frost(source, blur, std::move(frosted), w, dcx);
                  });
                }));
              })
      .detach();
}

void Desktop::finish_frost(const std::shared_ptr<const bg::Source>& source, std::uint8_t blur, bg::Frosted frosted,
                           Window& window, Cx& cx) {
  App& app = cx.app();
  // 5. Only for the very wallpaper the job was started for.
  if (!wallpaper || wallpaper->source != source) {
    app.drop_image(frosted.image, &window);
    return;
  }
  wallpaper->busy = false;
  std::shared_ptr<const fendrel::RenderImage> old = std::exchange(wallpaper->image, std::move(frosted.image));
  if (old)
    app.drop_image(std::move(old), &window);
  wallpaper->backdrop = frosted.backdrop;
  apply_backdrop(window, cx);
  if (settings.glass.blur != blur)
    reblur(window, cx);
  cx.notify();
}

}  // namespace desktop::shell
