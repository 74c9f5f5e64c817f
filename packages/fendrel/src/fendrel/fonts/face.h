// One loaded font face: its bytes, a FreeType face for rasterising and a
// HarfBuzz font for shaping and metrics.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "base/result.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/platform/font.h"
#include "fendrel/scene/render_glyph_params.h"
#include "fendrel/style/font_properties.h"

namespace fendrel::fonts {

struct HbBlobDeleter {
  void operator()(hb_blob_t* blob) const { hb_blob_destroy(blob); }
};
struct HbFaceDeleter {
  void operator()(hb_face_t* face) const { hb_face_destroy(face); }
};
struct HbFontDeleter {
  void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
struct HbBufferDeleter {
  void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};
struct FtFaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

using HbBlob = std::unique_ptr<hb_blob_t, HbBlobDeleter>;
using HbFace = std::unique_ptr<hb_face_t, HbFaceDeleter>;
using HbFont = std::unique_ptr<hb_font_t, HbFontDeleter>;
using HbBuffer = std::unique_ptr<hb_buffer_t, HbBufferDeleter>;
using FtFace = std::unique_ptr<std::remove_pointer_t<FT_Face>, FtFaceDeleter>;

// The text of a FreeType error code.
std::string freetype_error(FT_Error error);

// A glyph rendered for the atlas: where it lies relative to the pen, and its
// pixels (one coverage byte each, or blue, green, red, alpha with straight
// alpha for colour glyphs), row by row. Plain value.
struct RenderedGlyph {
  Bounds<DevicePixels> bounds;
  std::vector<std::uint8_t> bytes;
};

// What a face is drawn with beyond its own outlines, for a request it has no
// face of its own for: a bold request of a family without a bold face is
// drawn with its strokes thickened, an italic one without an italic face is
// sheared to lean right, so that emphasis still shows. Plain value.
struct Synthesis {
  bool bold = false;
  bool slant = false;

  // For a request of `weight` and `style` resolved to a face of
  // `face_weight` that is (or is not) `face_italic`: bold from 600 up when
  // the face is lighter than 600, slant when the face is upright. Colour
  // faces are bitmaps and get neither.
  static Synthesis for_request(float weight, FontStyle style, float face_weight, bool face_italic, bool face_color);
  // How much wider an emboldened glyph is drawn, and so how much further its
  // advance goes, in pixels at `pixels_per_em`.
  static float bold_strength(float pixels_per_em) { return pixels_per_em / 24; }

  friend bool operator==(const Synthesis&, const Synthesis&) = default;
};

// Threading: thread-safe. Shaping and metrics go through the immutable
// HarfBuzz font; rasterising goes through FreeType under the face's own lock.
// Must be destroyed before the FreeType library that made it.
class Face {
 public:
  // `blob` holds the file; `index` picks the face of a collection. The
  // caller serialises calls on `library`.
  static base::Result<std::unique_ptr<Face>> load(FT_Library library, HbBlob blob, unsigned index);

  hb_font_t* hb_font() const { return m_hb_font.get(); }
  const FontMetrics& metrics() const { return m_metrics; }
  // A face of colour bitmaps (emoji).
  bool is_color() const { return m_is_color; }
  std::string family_name() const;
  // The weight class its OS/2 table gives (700 or 400 by its style flags
  // without one), and whether it is an italic or oblique face.
  float weight() const { return m_weight; }
  bool is_italic() const { return m_is_italic; }

  std::optional<GlyphId> glyph_for_char(char32_t character) const;
  bool has_glyph(char32_t character) const {
    if (character < 128)
      return m_ascii_glyphs[character] != 0;
    return glyph_for_char(character).has_value();
  }
  base::Result<Size<float>> advance(GlyphId glyph) const;
  base::Result<Bounds<float>> typographic_bounds(GlyphId glyph) const;

  // The glyph at `params.font_size` × `params.scale_factor` pixels per em,
  // moved right by a quarter pixel per horizontal subpixel variant, with the
  // outline changes `synthesis` asks for; colour glyphs are their nearest
  // bitmap strike scaled to the size.
  base::Result<RenderedGlyph> render(const RenderGlyphParams& params, Synthesis synthesis = {}) const;

 private:
  Face() = default;
  base::Result<RenderedGlyph> render_outline(const RenderGlyphParams& params, Synthesis synthesis) const;
  base::Result<RenderedGlyph> render_color(const RenderGlyphParams& params) const;

  HbBlob m_blob;
  HbFace m_hb_face;
  HbFont m_hb_font;
  FtFace m_ft_face;
  mutable std::mutex m_ft_mutex;
  FontMetrics m_metrics;
  bool m_is_color = false;
  bool m_is_italic = false;
  float m_weight = 400;
  unsigned m_glyph_count = 0;
  // Glyph ids of the ASCII characters (0: none), looked up once.
  std::array<std::uint32_t, 128> m_ascii_glyphs{};
};

}  // namespace fendrel::fonts
