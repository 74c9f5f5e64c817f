// Draws the built-in background gallery: twenty "ascii" pictures (a
// character ramp over soft colour fields) at 2560 × 1440, four "painted"
// ones (overlapping soft strokes) at their own sizes, and a 256 × 144
// thumbnail of each, as baseline JPEG files. Everything comes from fixed
// seeds, so every build writes the same bytes.
//
//   gen-pictures <output folder>
//
// writes <folder>/<name>.jpg and <folder>/thumbs/<name>.jpg.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  Canvas(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) {}
  std::uint8_t* at(int x, int y) {
    return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  }
};

// A small deterministic generator (splitmix64).
struct Seeded {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  float unit() { return static_cast<float>(next() >> 40) / static_cast<float>(1ull << 24); }
};

struct Rgb {
  float r, g, b;
};

Rgb from_hsl(float h, float s, float l) {
  auto channel = [&](float n) {
    const float k = std::fmod(n + h * 12.0f, 12.0f);
    const float a = s * std::min(l, 1.0f - l);
    return l - a * std::max(-1.0f, std::min({k - 3.0f, 9.0f - k, 1.0f}));
  };
  return {channel(0), channel(8), channel(4)};
}

Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

std::uint8_t byte_of(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// 5 × 7 glyphs of the character ramp, lightest first; each row's five low
// bits, leftmost pixel highest.
constexpr std::array<std::array<std::uint8_t, 7>, 9> k_ramp{{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x0c},  // .
    {0x00, 0x0c, 0x0c, 0x00, 0x0c, 0x0c, 0x00},  // :
    {0x00, 0x00, 0x00, 0x1f, 0x00, 0x00, 0x00},  // -
    {0x00, 0x00, 0x1f, 0x00, 0x1f, 0x00, 0x00},  // =
    {0x00, 0x04, 0x04, 0x1f, 0x04, 0x04, 0x00},  // +
    {0x00, 0x15, 0x0e, 0x1f, 0x0e, 0x15, 0x00},  // *
    {0x0a, 0x0a, 0x1f, 0x0a, 0x1f, 0x0a, 0x0a},  // #
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},  // %
    {0x0e, 0x11, 0x17, 0x15, 0x17, 0x10, 0x0e},  // @
}};

Canvas ascii_picture(int index) {
  Seeded random{0x7a5c0000ull + static_cast<std::uint64_t>(index) * 7919};
  Canvas canvas(2560, 1440);
  const float hue = random.unit();
  const float spread = 0.08f + random.unit() * 0.3f;
  const bool light = index % 4 == 3;
  const Rgb top = from_hsl(hue, 0.45f, light ? 0.82f : 0.12f);
  const Rgb bottom = from_hsl(std::fmod(hue + spread, 1.0f), 0.55f, light ? 0.66f : 0.26f);
  const Rgb ink = from_hsl(std::fmod(hue + spread * 0.5f, 1.0f), 0.7f, light ? 0.35f : 0.72f);
  std::array<float, 6> wave{};
  for (float& w : wave)
    w = random.unit();
  auto field = [&](float x, float y) {
    const float u = x / 2560.0f;
    const float v = y / 1440.0f;
    const float f = std::sin((u * (2 + wave[0] * 3) + wave[1]) * 6.2832f) +
                    std::sin((v * (1.5f + wave[2] * 2) + u * wave[3] * 2) * 6.2832f) +
                    std::sin(((u + v) * (1 + wave[4] * 2) + wave[5]) * 6.2832f);
    return (f + 3.0f) / 6.0f;
  };
  // The colour field: a vertical blend shaded by the same waves.
  for (int y = 0; y < canvas.height; ++y) {
    const float t = static_cast<float>(y) / static_cast<float>(canvas.height - 1);
    for (int x = 0; x < canvas.width; x += 8) {
      const float shade = 0.85f + 0.3f * field(static_cast<float>(x), static_cast<float>(y));
      const Rgb base = mix(top, bottom, t);
      const Rgb c{base.r * shade, base.g * shade, base.b * shade};
      for (int dx = 0; dx < 8 && x + dx < canvas.width; ++dx) {
        std::uint8_t* p = canvas.at(x + dx, y);
        p[0] = byte_of(c.r);
        p[1] = byte_of(c.g);
        p[2] = byte_of(c.b);
      }
    }
  }
  // The characters: a cell of 20 × 32 pixels, glyph pixels 3 × 3.
  constexpr int k_cell_w = 20;
  constexpr int k_cell_h = 32;
  for (int cy = 0; cy * k_cell_h < canvas.height; ++cy) {
    for (int cx = 0; cx * k_cell_w < canvas.width; ++cx) {
      const float v = field(static_cast<float>(cx * k_cell_w + 10), static_cast<float>(cy * k_cell_h + 16));
      const int level = static_cast<int>(v * 10.0f) - 1;
      if (level < 0)
        continue;
      const auto& glyph = k_ramp[static_cast<std::size_t>(std::min(level, 8))];
      const float strength = 0.25f + 0.5f * v;
      for (int gy = 0; gy < 7; ++gy) {
        for (int gx = 0; gx < 5; ++gx) {
          if (!(glyph[static_cast<std::size_t>(gy)] & (0x10 >> gx)))
            continue;
          for (int py = 0; py < 3; ++py) {
            for (int px = 0; px < 3; ++px) {
              const int x = cx * k_cell_w + 3 + gx * 3 + px;
              const int y = cy * k_cell_h + 5 + gy * 3 + py;
              if (x >= canvas.width || y >= canvas.height)
                continue;
              std::uint8_t* p = canvas.at(x, y);
              p[0] = byte_of(static_cast<float>(p[0]) / 255.0f + (ink.r - static_cast<float>(p[0]) / 255.0f) * strength);
              p[1] = byte_of(static_cast<float>(p[1]) / 255.0f + (ink.g - static_cast<float>(p[1]) / 255.0f) * strength);
              p[2] = byte_of(static_cast<float>(p[2]) / 255.0f + (ink.b - static_cast<float>(p[2]) / 255.0f) * strength);
            }
          }
        }
      }
    }
  }
  return canvas;
}

Canvas painted_picture(int index, int width, int height) {
  Seeded random{0x9a1e7000ull + static_cast<std::uint64_t>(index) * 104729};
  Canvas canvas(width, height);
  const float hue = random.unit();
  const Rgb sky = from_hsl(hue, 0.35f, 0.55f);
  const Rgb ground = from_hsl(std::fmod(hue + 0.5f, 1.0f), 0.4f, 0.3f);
  struct Stroke {
    float x, y, rx, ry;
    Rgb colour;
  };
  std::vector<Stroke> strokes;
  for (int i = 0; i < 14; ++i) {
    strokes.push_back(Stroke{random.unit() * static_cast<float>(width), random.unit() * static_cast<float>(height),
                             (0.08f + random.unit() * 0.25f) * static_cast<float>(width),
                             (0.04f + random.unit() * 0.12f) * static_cast<float>(height),
                             from_hsl(std::fmod(hue + random.unit() * 0.4f, 1.0f), 0.5f + random.unit() * 0.3f,
                                      0.3f + random.unit() * 0.5f)});
  }
  for (int y = 0; y < height; ++y) {
    const float t = static_cast<float>(y) / static_cast<float>(height - 1);
    for (int x = 0; x < width; ++x) {
      Rgb c = mix(sky, ground, t);
      for (const Stroke& s : strokes) {
        const float dx = (static_cast<float>(x) - s.x) / s.rx;
        const float dy = (static_cast<float>(y) - s.y) / s.ry;
        const float d = dx * dx + dy * dy;
        if (d < 4.0f)
          c = mix(c, s.colour, 0.6f * std::exp(-d));
      }
      std::uint8_t* p = canvas.at(x, y);
      p[0] = byte_of(c.r);
      p[1] = byte_of(c.g);
      p[2] = byte_of(c.b);
    }
  }
  return canvas;
}

// An area-averaged copy at `width` × `height`.
Canvas shrink(Canvas& from, int width, int height) {
  Canvas to(width, height);
  for (int y = 0; y < height; ++y) {
    const int y0 = y * from.height / height;
    const int y1 = std::max(y0 + 1, (y + 1) * from.height / height);
    for (int x = 0; x < width; ++x) {
      const int x0 = x * from.width / width;
      const int x1 = std::max(x0 + 1, (x + 1) * from.width / width);
      std::array<std::uint32_t, 3> sum{};
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 3; ++c)
            sum[static_cast<std::size_t>(c)] += from.at(sx, sy)[c];
      const auto n = static_cast<std::uint32_t>((y1 - y0) * (x1 - x0));
      for (int c = 0; c < 3; ++c)
        to.at(x, y)[c] = static_cast<std::uint8_t>((sum[static_cast<std::size_t>(c)] + n / 2) / n);
    }
  }
  return to;
}

bool write_jpeg(const std::filesystem::path& path, Canvas& canvas, int quality) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "gen-pictures: cannot write %s\n", path.c_str());
    return false;
  }
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(canvas.width);
  info.image_height = static_cast<JDIMENSION>(canvas.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = canvas.at(0, static_cast<int>(info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen-pictures <output folder>\n");
    return 2;
  }
  const std::filesystem::path out(argv[1]);
  std::error_code made;
  std::filesystem::create_directories(out / "thumbs", made);
  if (made) {
    std::fprintf(stderr, "gen-pictures: %s: %s\n", (out / "thumbs").c_str(), made.message().c_str());
    return 1;
  }
  bool ok = true;
  for (int i = 1; i <= 20; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "ascii-%02d.jpg", i);
    Canvas picture = ascii_picture(i);
    Canvas thumb = shrink(picture, 256, 144);
    ok = write_jpeg(out / name, picture, 72) && write_jpeg(out / "thumbs" / name, thumb, 85) && ok;
  }
  constexpr std::array<std::array<int, 2>, 4> k_painted{{{1061, 597}, {1254, 705}, {942, 530}, {1050, 591}}};
  for (int i = 1; i <= 4; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "painted-%02d.jpg", i);
    const auto& size = k_painted[static_cast<std::size_t>(i - 1)];
    Canvas picture = painted_picture(i, size[0], size[1]);
    Canvas thumb = shrink(picture, 256, 144);
    ok = write_jpeg(out / name, picture, 85) && write_jpeg(out / "thumbs" / name, thumb, 85) && ok;
  }
  return ok ? 0 : 1;
}
