// Draws the built-in background gallery: twenty "ascii" pictures (a
// character ramp over soft colour fields) at 2560 × 1440, four "painted"
// ones (overlapping soft strokes) at their own sizes, and a 256 × 144
// thumbnail of each, as baseline JPEG files. It also draws the first-run
// setup's two horizon pictures (a planet's curved edge under a dark or a
// light sky, its crest at 72.2 % of the height) and its calm video: a short
// loop of Motion-JPEG frames in an MP4 container written here, so that no
// video library is needed. Everything comes from fixed seeds, so every
// build writes the same bytes.
//
//   gen-pictures <output folder>
//
// writes <folder>/<name>.jpg, <folder>/thumbs/<name>.jpg,
// <folder>/setup/horizon-dark.jpg, <folder>/setup/horizon-light.jpg and
// <folder>/setup/welcome.mp4.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Rows run top to bottom with three bytes a pixel and no padding between rows, which lets
// jpeg_bytes hand a row to the encoder directly. The vector starts zeroed, so a new canvas is
// black.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  Canvas(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) {}
  // Points at the red byte of a pixel, with green and blue after it; x and y must lie inside the
  // picture. In a canvas 256 wide, at(2, 1) is byte (256 + 2) * 3 = 774.
  std::uint8_t* at(int x, int y) {
    return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  }
};

// A small deterministic generator (splitmix64).
struct Seeded {
  // The seed is the whole state, and each draw advances it. Adding or moving a draw in a picture
  // function therefore changes what the later draws there return.
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Keeps the top 24 bits, as many as a float holds exactly, so the result is at least 0 and below
  // 1.
  float unit() { return static_cast<float>(next() >> 40) / static_cast<float>(1ull << 24); }
};

struct Rgb {
  float r, g, b;
};

// The hue is in turns, not degrees, so callers wrap it with fmod(…, 1). Each channel reads the
// same twelve-step curve at its own offset: for h = 0, s = 1, l = 0.5, offset 0 gives 1 while
// offsets 8 and 4 give 0, which is pure red.
Rgb from_hsl(float h, float s, float l) {
  auto channel = [&](float n) {
    const float k = std::fmod(n + h * 12.0f, 12.0f);
    const float a = s * std::min(l, 1.0f - l);
    return l - a * std::max(-1.0f, std::min({k - 3.0f, 9.0f - k, 1.0f}));
  };
  return {channel(0), channel(8), channel(4)};
}

// A t of 0 gives a and 1 gives b; t is not clamped here.
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Clamping matters because shading can push a channel above 1, which would not fit a byte. Adding
// 0.5 rounds to the nearest value: 0.5 becomes 128, and 1 stays 255.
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

// Paints the whole background first and then blends the characters into it, since the character
// step reads back the pixels beneath it. One wave field drives the shading, the choice of
// character and its strength, so all three follow the same shapes.
Canvas ascii_picture(int index) {
  Seeded random{0x7a5c0000ull + static_cast<std::uint64_t>(index) * 7919};
  Canvas canvas(2560, 1440);
  const float hue = random.unit();
  const float spread = 0.08f + random.unit() * 0.3f;
  // Over the indices 1 to 20 that main passes, this makes 3, 7, 11, 15 and 19 light.
  const bool light = index % 4 == 3;
  const Rgb top = from_hsl(hue, 0.45f, light ? 0.82f : 0.12f);
  const Rgb bottom = from_hsl(std::fmod(hue + spread, 1.0f), 0.55f, light ? 0.66f : 0.26f);
  const Rgb ink = from_hsl(std::fmod(hue + spread * 0.5f, 1.0f), 0.7f, light ? 0.35f : 0.72f);
  std::array<float, 6> wave{};
  for (float& w : wave)
    w = random.unit();
  // Sums three sine waves, each within -1 to 1, and maps the total from -3..3 to 0..1. The
  // divisors repeat the canvas size, so they must change along with it. The random values set
  // frequency, slant and phase: wave[0], for example, gives between 2 and 5 periods across the
  // width.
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
    // Dividing by height - 1 lets the last row reach exactly 1, the full bottom colour.
    const float t = static_cast<float>(y) / static_cast<float>(canvas.height - 1);
    // The field changes slowly, so it is worked out once for eight neighbouring pixels, 320 times
    // a row instead of 2560. The bound in the inner loop covers a width that is not a multiple of
    // eight.
    for (int x = 0; x < canvas.width; x += 8) {
      // The shade runs from 0.85 to 1.15, so the waves both darken and brighten the blend.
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
  // 1440 / 32 gives 45 rows of cells and 2560 / 20 gives 128 columns, both without remainder.
  // Testing the cell's origin would also draw a partial last cell, whose outer pixels the bounds
  // check below drops.
  for (int cy = 0; cy * k_cell_h < canvas.height; ++cy) {
    for (int cx = 0; cx * k_cell_w < canvas.width; ++cx) {
      // Samples the field at the middle of the cell, 10 and 16 being half its width and height.
      const float v = field(static_cast<float>(cx * k_cell_w + 10), static_cast<float>(cy * k_cell_h + 16));
      // Values below 0.1 give -1 and leave the cell blank. 0.55 gives level 4, the plus sign, and
      // a full 1.0 gives 9, which is held to 8, the last glyph.
      const int level = static_cast<int>(v * 10.0f) - 1;
      if (level < 0)
        continue;
      const auto& glyph = k_ramp[static_cast<std::size_t>(std::min(level, 8))];
      const float strength = 0.25f + 0.5f * v;
      for (int gy = 0; gy < 7; ++gy) {
        for (int gx = 0; gx < 5; ++gx) {
          // The mask starts at bit 4, the leftmost column, and moves right with gx: a row of 0x18
          // sets columns 0 and 1.
          if (!(glyph[static_cast<std::size_t>(gy)] & (0x10 >> gx)))
            continue;
          for (int py = 0; py < 3; ++py) {
            for (int px = 0; px < 3; ++px) {
              // The glyph covers 15 × 21 pixels of the cell, so these offsets leave 3 pixels on
              // the left and 2 on the right, 5 above and 6 below.
              const int x = cx * k_cell_w + 3 + gx * 3 + px;
              const int y = cy * k_cell_h + 5 + gy * 3 + py;
              if (x >= canvas.width || y >= canvas.height)
                continue;
              std::uint8_t* p = canvas.at(x, y);
              // Moves the pixel already there towards the ink by `strength`, as mix does, so the
              // background shows through even the strongest character, where strength is 0.75.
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

// Blends from the sky colour down to a ground of the opposite hue, then lays fourteen soft
// ellipses over each pixel. The height must be above 1, as the blend divides by height - 1.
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
      // Strokes are applied in list order, so a later one covers those before it.
      for (const Stroke& s : strokes) {
        const float dx = (static_cast<float>(x) - s.x) / s.rx;
        const float dy = (static_cast<float>(y) - s.y) / s.ry;
        const float d = dx * dx + dy * dy;
        // d is the squared distance in units of the stroke's radii, so the cut falls at twice the
        // radii. The weight is 0.6 at the centre and only about 0.011 at the cut, so skipping the
        // rest saves the exponential with hardly a visible edge.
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
    // Each target row averages the source rows y0 up to but not including y1: from 1440 to 144,
    // row 1 covers 10 to 19. The maximum keeps at least one source row when the target is the
    // larger, so the count divided by below is not zero.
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
      // Adding half the count before dividing rounds the average to the nearest value instead of
      // down.
      const auto n = static_cast<std::uint32_t>((y1 - y0) * (x1 - x0));
      for (int c = 0; c < 3; ++c)
        to.at(x, y)[c] = static_cast<std::uint8_t>((sum[static_cast<std::size_t>(c)] + n / 2) / n);
    }
  }
  return to;
}


}  // namespace

// The horizon: a planet whose edge is a circle far wider than the picture,
// its crest at 72.2 % of the height, a thin bright rim along the edge and
// a faint glow above it; a few stars in the dark sky.
Canvas horizon_picture(bool light) {
  constexpr int k_width = 2560;
  constexpr int k_height = 1440;
  Canvas canvas(k_width, k_height);
  const float crest = 0.722f * static_cast<float>(k_height);
  const float radius = 3.2f * static_cast<float>(k_width);
  const float cx = static_cast<float>(k_width) / 2.0f;
  // The centre lies one radius below the crest, so the circle's top touches the crest at the
  // middle column: 1039.68 + 8192 = 9231.68, far below the picture.
  const float cy = crest + radius;
  const float sky = light ? 246.0f / 255.0f : 6.0f / 255.0f;
  const float ground = light ? 252.0f / 255.0f : 4.0f / 255.0f;
  const float rim = light ? 0.70f : 0.92f;
  for (int y = 0; y < k_height; ++y) {
    for (int x = 0; x < k_width; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx;
      const float dy = static_cast<float>(y) + 0.5f - cy;
      // The signed distance to the planet's edge in pixels: negative on the planet, positive in
      // the sky.
      const float d = std::sqrt(dx * dx + dy * dy) - radius;
      float v = d < 0 ? ground : sky;
      // The rim fades both ways from the edge; the glow only outwards.
      const float edge = std::exp(-std::fabs(d) / 2.5f);
      // Starts at 0.35 just outside the edge and fades over some 90 pixels; on the planet's side a
      // weaker one starts at 0.12 and fades over some 40.
      const float glow = d > 0 ? 0.35f * std::exp(-d / 90.0f) : 0.12f * std::exp(d / 40.0f);
      // At the edge the two add up to more than 1, and the cap stops the colour from overshooting
      // the rim. In the light picture the rim, 0.70, is darker than both sky and ground, so this
      // step is negative and draws a dark line.
      const float towards = (rim - v) * std::min(1.0f, edge + glow);
      v += towards;
      std::uint8_t* px = canvas.at(x, y);
      px[0] = px[1] = px[2] = byte_of(v);
    }
  }
  // Stars overwrite finished pixels, so they come after the sky. Their lowest row is 92 % of the
  // crest's height, about 956, which is above the planet at every column because its edge only
  // drops away from the middle.
  if (!light) {
    Seeded seeded{0x5eed5e70ull};
    for (int i = 0; i < 260; ++i) {
      // The margin of 2 keeps x + 1 inside the row for the dimmer second pixel of bright stars.
      const int x = static_cast<int>(seeded.unit() * static_cast<float>(k_width - 2));
      const int y = static_cast<int>(seeded.unit() * crest * 0.92f);
      // The product of two draws leans towards small values, so most stars are faint; brightness
      // runs from 0.25 to just under 0.85.
      const float brightness = 0.25f + 0.6f * seeded.unit() * seeded.unit();
      std::uint8_t* px = canvas.at(x, y);
      px[0] = px[1] = px[2] = byte_of(brightness);
      if (brightness > 0.6f) {
        std::uint8_t* next = canvas.at(x + 1, y);
        next[0] = next[1] = next[2] = byte_of(brightness * 0.6f);
      }
    }
  }
  return canvas;
}

// One frame of the calm loop: slow soft colour fields drifting in a loop of
// `count` frames, so that the last frame leads back into the first.
Canvas calm_frame(int index, int count) {
  constexpr int k_width = 640;
  constexpr int k_height = 360;
  Canvas canvas(k_width, k_height);
  // Frame `count` would equal frame 0, so the last frame stops one step short and the loop has no
  // doubled frame. This holds because the waves below use the phase with a factor of 1 or -1; a
  // fractional factor would make the loop jump.
  const float phase = 6.2831853f * static_cast<float>(index) / static_cast<float>(count);
  const Rgb deep = from_hsl(0.62f, 0.35f, 0.10f);
  const Rgb warm = from_hsl(0.08f, 0.45f, 0.42f);
  const Rgb cool = from_hsl(0.55f, 0.40f, 0.38f);
  for (int y = 0; y < k_height; ++y) {
    for (int x = 0; x < k_width; ++x) {
      const float u = static_cast<float>(x) / k_width;
      const float v = static_cast<float>(y) / k_height;
      const float a = 0.5f + 0.5f * std::sin(u * 3.1f + phase + std::cos(v * 2.3f - phase));
      const float b = 0.5f + 0.5f * std::cos(v * 2.7f - phase + std::sin(u * 1.9f + phase));
      const Rgb c = mix(mix(deep, warm, a * 0.55f), cool, b * 0.45f);
      std::uint8_t* px = canvas.at(x, y);
      px[0] = byte_of(c.r);
      px[1] = byte_of(c.g);
      px[2] = byte_of(c.b);
    }
  }
  return canvas;
}

// Compresses a canvas in memory, so that write_jpeg can store the result as a file and calm_mp4
// can use it as a video sample. With the library's standard error handler a fatal error ends the
// program, so there is no failure result to check.
std::vector<std::uint8_t> jpeg_bytes(Canvas& canvas, int quality) {
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The handler must be in place before the compressor is created, since creating it can already
  // report errors.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // With a null buffer the library allocates the memory and grows it as needed. Pointer and size
  // can be relied on only after jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(canvas.width);
  info.image_height = static_cast<JDIMENSION>(canvas.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; the quality comes after,
  // or the defaults would replace it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // The library advances next_scanline with each row written, which is what ends the loop.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = canvas.at(0, static_cast<int>(info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  // The output buffer belongs to the caller and is not released by jpeg_destroy_compress.
  std::free(buffer);
  return bytes;
}

// The boxes of an MP4 file, built inside out: each box is its size, its
// four-letter type and its body.
struct Box {
  std::vector<std::uint8_t> bytes;

  // Reserves four bytes for the size, which done() fills in once the body is known. The type must
  // be exactly four characters, hence the trailing space in "url ".
  explicit Box(std::string_view type) {
    u32(0);
    bytes.insert(bytes.end(), type.begin(), type.end());
  }
  Box& u8(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // MP4 numbers are big-endian, so the high byte goes first; u32 builds on this.
  Box& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v >> 8)).u8(static_cast<std::uint8_t>(v)); }
  Box& u32(std::uint32_t v) {
    return u16(static_cast<std::uint16_t>(v >> 16)).u16(static_cast<std::uint16_t>(v));
  }
  Box& zeros(std::size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  Box& text(std::string_view t) {
    bytes.insert(bytes.end(), t.begin(), t.end());
    return *this;
  }
  // Copies the child's bytes as they are now, so the child must be closed first, or its size stays
  // 0 inside the parent.
  Box& add(const Box& child) {
    bytes.insert(bytes.end(), child.bytes.begin(), child.bytes.end());
    return *this;
  }
  // A full box's version and flags.
  Box& full(std::uint32_t flags = 0) { return u32(flags); }
  // The identity matrix of the movie and track headers.
  Box& matrix() {
    // The ones are fixed-point: 16.16 for the first two on the diagonal, but 2.30 for the last.
    return u32(0x00010000).u32(0).u32(0).u32(0).u32(0x00010000).u32(0).u32(0).u32(0).u32(0x40000000);
  }
  // Writes the whole length, header included, over the reserved bytes. The ftyp box below has 8
  // header bytes and 20 of body, so it begins 0, 0, 0, 28.
  std::vector<std::uint8_t> done() {
    const std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
    bytes[0] = static_cast<std::uint8_t>(size >> 24);
    bytes[1] = static_cast<std::uint8_t>(size >> 16);
    bytes[2] = static_cast<std::uint8_t>(size >> 8);
    bytes[3] = static_cast<std::uint8_t>(size);
    return bytes;
  }
  Box& close() {
    done();
    return *this;
  }
};

// One video track of `frames` Motion-JPEG samples at `fps`, 640 × 360.
std::vector<std::uint8_t> calm_mp4(const std::vector<std::vector<std::uint8_t>>& frames, std::uint32_t fps) {
  // These must match the size calm_frame draws, as the headers state it separately from the JPEG
  // data.
  constexpr std::uint32_t k_width = 640;
  constexpr std::uint32_t k_height = 360;
  const std::uint32_t count = static_cast<std::uint32_t>(frames.size());
  // The time scale is fps and each sample lasts one unit, so 32 frames at 8 a second make 4
  // seconds.
  const std::uint32_t duration = count;  // in 1/fps units
  Box ftyp("ftyp");
  ftyp.text("isom").u32(0x200).text("isom").text("iso2").text("mp41").close();

  // The header boxes first: their size decides where the samples start.
  auto build_moov = [&](std::uint32_t first_sample) {
    Box mvhd("mvhd");
    mvhd.full().u32(0).u32(0).u32(fps).u32(duration).u32(0x00010000).u16(0x0100).zeros(10).matrix().zeros(24).u32(2).close();
    Box tkhd("tkhd");
    // Flags 3 mark the track as enabled and used in the movie. The track's width and height are
    // 16.16 fixed-point, hence the shifts.
    tkhd.full(3).u32(0).u32(0).u32(1).u32(0).u32(duration).zeros(8).u16(0).u16(0).u16(0).u16(0).matrix()
        .u32(k_width << 16).u32(k_height << 16).close();
    Box mdhd("mdhd");
    mdhd.full().u32(0).u32(0).u32(fps).u32(duration).u16(0x55c4).u16(0).close();
    Box hdlr("hdlr");
    hdlr.full().u32(0).text("vide").zeros(12).text("Calm").u8(0).close();
    Box vmhd("vmhd");
    vmhd.full(1).zeros(8).close();
    Box url("url ");
    // Flag 1 says the media data is in this same file, so no location follows.
    url.full(1).close();
    Box dref("dref");
    dref.full().u32(1).add(url).close();
    Box dinf("dinf");
    dinf.add(dref).close();
    Box entry("jpeg");
    entry.zeros(6).u16(1).zeros(16).u16(static_cast<std::uint16_t>(k_width)).u16(static_cast<std::uint16_t>(k_height))
        .u32(0x00480000).u32(0x00480000).u32(0).u16(1).u8(0).zeros(31).u16(24).u16(0xffff).close();
    Box stsd("stsd");
    stsd.full().u32(1).add(entry).close();
    Box stts("stts");
    stts.full().u32(1).u32(count).u32(1).close();
    Box stsc("stsc");
    // One run of chunks, starting at chunk 1, with every frame in that single chunk; stco
    // therefore needs just one offset.
    stsc.full().u32(1).u32(1).u32(count).u32(1).close();
    Box stsz("stsz");
    // A common size of 0 announces a table with one size per frame. Players find a frame by adding
    // up the sizes before it, so the order must match the order in mdat.
    stsz.full().u32(0).u32(count);
    for (const std::vector<std::uint8_t>& frame : frames)
      stsz.u32(static_cast<std::uint32_t>(frame.size()));
    stsz.close();
    Box stco("stco");
    stco.full().u32(1).u32(first_sample).close();
    Box stbl("stbl");
    stbl.add(stsd).add(stts).add(stsc).add(stsz).add(stco).close();
    Box minf("minf");
    minf.add(vmhd).add(dinf).add(stbl).close();
    Box mdia("mdia");
    mdia.add(mdhd).add(hdlr).add(minf).close();
    Box trak("trak");
    trak.add(tkhd).add(mdia).close();
    Box moov("moov");
    moov.add(mvhd).add(trak).close();
    return moov;
  };
  // The offset has a fixed width, so a trial build with 0 is as long as the final one and gives
  // the size needed to compute it.
  const std::size_t moov_size = build_moov(0).bytes.size();
  // Counted from the start of the file, with 8 for mdat's own header. With 32 frames the moov box
  // takes 687 bytes, so the samples start at 28 + 687 + 8 = 723.
  const std::uint32_t first_sample = static_cast<std::uint32_t>(ftyp.bytes.size() + moov_size + 8);
  Box moov = build_moov(first_sample);
  Box mdat("mdat");
  for (const std::vector<std::uint8_t>& frame : frames)
    mdat.bytes.insert(mdat.bytes.end(), frame.begin(), frame.end());
  mdat.close();
  // The boxes must be joined in this order, as the offset above counts on ftyp and moov coming
  // before mdat.
  std::vector<std::uint8_t> file = ftyp.bytes;
  file.insert(file.end(), moov.bytes.begin(), moov.bytes.end());
  file.insert(file.end(), mdat.bytes.begin(), mdat.bytes.end());
  return file;
}

bool write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "gen-pictures: cannot write %s\n", path.c_str());
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The close comes first in the condition so that it also happens after a short write. Its result
  // counts because buffered bytes may reach the disk only then.
  return std::fclose(file) == 0 && written;
}

bool write_jpeg(const std::filesystem::path& path, Canvas& canvas, int quality) {
  return write_bytes(path, jpeg_bytes(canvas, quality));
}

// Returns 2 for wrong usage and 1 when a folder or a file could not be written. A failed file does
// not stop the run; the remaining pictures are still attempted.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen-pictures <output folder>\n");
    return 2;
  }
  const std::filesystem::path out(argv[1]);
  std::error_code made;
  // This also creates the output folder itself, as the parent of thumbs.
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
    // `ok` stands last so that an earlier failure does not skip these writes; in front, it would.
    // If the picture itself fails, its thumbnail is not tried.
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
  std::filesystem::create_directories(out / "setup", made);
  if (made) {
    std::fprintf(stderr, "gen-pictures: %s: %s\n", (out / "setup").c_str(), made.message().c_str());
    return 1;
  }
  for (const bool light : {false, true}) {
    Canvas picture = horizon_picture(light);
    ok = write_jpeg(out / "setup" / (light ? "horizon-light.jpg" : "horizon-dark.jpg"), picture, 82) && ok;
  }
  // Four seconds at eight frames a second.
  constexpr int k_frames = 32;
  // All frames are compressed before the file is built, because the header lists their sizes ahead
  // of the data.
  std::vector<std::vector<std::uint8_t>> frames;
  for (int i = 0; i < k_frames; ++i) {
    Canvas frame = calm_frame(i, k_frames);
    frames.push_back(jpeg_bytes(frame, 70));
  }
  ok = write_bytes(out / "setup" / "welcome.mp4", calm_mp4(frames, 8)) && ok;
  return ok ? 0 : 1;
}
