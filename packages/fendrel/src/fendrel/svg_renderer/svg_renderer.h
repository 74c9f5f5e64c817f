// SVG documents turned into pixels: coverage masks that the window tints,
// full-colour images, and documents parsed once and drawn at chosen sizes.
//
// Documents are parsed from memory with no base file, so references to
// other files and to the network are never loaded. Text in a document is
// laid out with the renderer's own fonts (`SvgTextFonts`): the system's, the
// two font files of the asset source, and generic families that fall back
// on those two where the system lacks the usual names.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"
#include "fendrel/image/image.h"
#include "fendrel/shared_string/shared_string.h"

namespace fendrel {

class AssetSource;

// The fonts a renderer's SVG text is laid out with. Made by the fonts back
// end (the core links no font library), once per renderer, when the first
// document with text is drawn by it or a copy of it.
// Threading: thread-safe; `enter` and `leave` pair up on one thread.
class SvgTextFonts {
 public:
  virtual ~SvgTextFonts();
  // Until `leave`, text drawn on the calling thread takes these fonts.
  virtual void enter() const = 0;
  // Gives the calling thread back the fonts it had before `enter`.
  virtual void leave() const = 0;
};

// Makes a renderer's fonts, reading its own font files from `assets`.
using SvgTextFontsMaker = std::shared_ptr<const SvgTextFonts> (*)(const std::shared_ptr<const AssetSource>& assets);

// The maker of every renderer that names none; the fonts back end installs
// its own when the text system starts. Without one, SVG text takes the SVG
// library's own choice among the system's fonts.
void set_svg_text_fonts_maker(SvgTextFontsMaker maker);

// True when the character has the Unicode property Emoji_Presentation: it
// is drawn as a colour emoji unless a text selector follows it.
bool is_emoji_presentation(char32_t character);

// A renderer's write-once fonts, shared by its copies and its documents.
struct SvgFontCell;

// An SVG asset and the mask size wanted, in device pixels. Plain value.
struct SvgMaskParams {
  SharedString path;
  Size<DevicePixels> size;
};

// One byte of coverage (alpha) per pixel, rows top to bottom. The height
// follows the document's aspect ratio. Plain value.
struct AlphaMask {
  Size<DevicePixels> size;
  std::vector<std::uint8_t> bytes;
};

// How big a document is rasterised. Plain value.
struct SvgSize {
  enum class Kind : std::uint8_t { FitWidth, Exact, Scale };

  // The width given; the height from the document's aspect ratio.
  static SvgSize fit_width(Size<DevicePixels> size) { return {Kind::FitWidth, size, 0.0f}; }
  // Both sides given.
  static SvgSize exact(Size<DevicePixels> size) { return {Kind::Exact, size, 0.0f}; }
  // The document's own size times `factor`.
  static SvgSize scale(float factor) { return {Kind::Scale, {}, factor}; }

  Kind kind;
  Size<DevicePixels> size;
  float factor;
};

// The largest side of a rasterised pixmap, and the widest pixmap accepted.
inline constexpr float k_max_svg_side = 8192.0f;
inline constexpr std::uint32_t k_max_svg_width = 536870911;

// The largest document accepted, plain or once its gzip compression is
// undone: no real drawing comes near it, and librsvg holds several times a
// document's size while it parses.
inline constexpr std::uint64_t k_max_svg_document_bytes = 64 * 1024 * 1024;
// The most filter work a drawing may take, in primitive-pixels (a primitive
// of unit work over one raster pixel): one simple primitive over the largest
// raster, or a few over a quarter of it.
inline constexpr double k_max_svg_filter_work = 2.0 * 8192 * 8192;
// The most elements a drawing may draw, each copy a `use` draws counted: what
// librsvg itself loads at most, reached by no real drawing.
inline constexpr double k_max_svg_drawn_elements = 1'000'000;

// The largest font size, in pixels, that a document with text may reach.
// librsvg lays text out through Pango in 1/1024ths of a point in 32 bits, and
// past about two million pixels it aborts the whole program instead of
// failing the document.
inline constexpr double k_max_svg_font_size = 100000.0;

// An upper bound of the font size, in pixels, that any text of the document
// can reach, read from its text before librsvg is asked to parse it: the
// largest absolute size it declares (`font-size` attributes and properties,
// and the sizes of `font` shorthands) times every relative size above 1 it
// declares (em, ex, %, `larger`), however they nest. 0 when the document has
// no text element.
double estimate_largest_font_size(std::string_view text);

// A document's filter primitives (each a raster-sized surface while it is
// drawn) and their estimated work per raster pixel, counting each time a
// `use` may draw them again. Plain value.
struct SvgFilterCost {
  double primitives = 0;
  double work = 0;
};

// A rasterised document: width × height pixels of premultiplied blue,
// green, red, alpha, rows top to bottom. Plain value.
struct SvgPixmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

class ParsedSvg;
base::Result<SvgPixmap> rasterize_tree(const ParsedSvg& svg, SvgSize size);

// A parsed document and its size in user units. Single-sequence: one thread
// at a time may render it. Move-only.
class ParsedSvg {
 public:
  ParsedSvg(ParsedSvg&&) noexcept;
  ParsedSvg& operator=(ParsedSvg&&) noexcept;
  ~ParsedSvg();

  float width() const { return m_width; }
  float height() const { return m_height; }

 private:
  friend class SvgRenderer;
  friend base::Result<SvgPixmap> rasterize_tree(const ParsedSvg& svg, SvgSize size);
  struct Document;
  ParsedSvg(std::unique_ptr<Document> document, float width, float height);

  std::unique_ptr<Document> m_document;
  float m_width = 0;
  float m_height = 0;
};

// Draws `svg` at `size`, a side above 8192 pixels brought down to it with a
// warning and the aspect ratio kept. Fails, before any pixel memory is
// taken, with "SVG has an invalid size" for a side that comes out zero,
// negative, infinite or not a number; with "the SVG needs more than 512 MiB
// of memory to draw at W × H" when the raster and its filters' surfaces
// pass the decoding bound of pictures; and with "the SVG's filters need too
// much work to draw at W × H" past the filter work bound.
base::Result<SvgPixmap> rasterize_tree(const ParsedSvg& svg, SvgSize size);

// The application's SVG renderer: a cheap handle over its asset source;
// copies share it. Thread-safe: every operation may run on any thread.
class SvgRenderer {
 public:
  // `fonts` makes the fonts of the documents' text (null: the installed
  // maker); nothing is loaded before a document with text is drawn.
  explicit SvgRenderer(std::shared_ptr<const AssetSource> assets, SvgTextFontsMaker fonts = nullptr);

  // Parses a document (plain or gzip-compressed) from memory. A document
  // over 64 MiB, plain or decompressed, is refused ("the SVG document is
  // larger than 64 MiB") as soon as that is known.
  base::Result<ParsedSvg> parse(std::span<const std::uint8_t> bytes) const;

  // The coverage mask of the document, `bytes` if given, else the asset at
  // the params' path; none when the asset source has nothing there. Fails
  // with "can't render at a zero size" for a zero width or height.
  base::Result<std::optional<AlphaMask>> render_alpha_mask(
      const SvgMaskParams& params, std::optional<std::span<const std::uint8_t>> bytes = std::nullopt) const;

  // The document at twice `scale`, as one straight-alpha BGRA frame with
  // scale factor 2.
  base::Result<DecodedImage> render_single_frame(std::span<const std::uint8_t> bytes, float scale) const;

  // The document at `size` as one straight-alpha BGRA frame; a `Scale` size
  // is drawn at twice its factor with scale factor 2, others with 1.
  base::Result<DecodedImage> render_parsed(const ParsedSvg& svg, SvgSize size) const;

 private:
  std::shared_ptr<const AssetSource> m_assets;
  std::shared_ptr<SvgFontCell> m_fonts;
};

}  // namespace fendrel
