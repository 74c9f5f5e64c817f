// What a frame painted that a check of its text reads: each glyph with the
// clip it was painted under and the element that painted it, and the opaque
// boxes painted between glyphs. Kept only while a window is asked to record
// them (tests and gallery checks): the program itself records nothing.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"

namespace fendrel {

// What an element lets the text it paints do that a check would otherwise
// call a fault. Bit set: a marquee's text runs past its clip on purpose, a
// cross-fade draws two texts in one place.
enum class TextAllowance : std::uint8_t {
  None = 0,
  // Glyphs may be cut by the clip in force.
  Clip = 1,
  // Glyphs may lie over other elements' glyphs.
  Overlap = 2,
};

constexpr TextAllowance operator|(TextAllowance a, TextAllowance b) {
  return static_cast<TextAllowance>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool allows(TextAllowance set, TextAllowance one) {
  return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(one)) != 0;
}

// One glyph as painted, in device pixels. Plain value.
struct PaintedGlyph {
  // The glyph's raster (its ink, to the pixel).
  Bounds<ScaledPixels> bounds;
  // The clip in force.
  Bounds<ScaledPixels> mask;
  // The edges of the innermost scrolling viewports' clip: a line cut there
  // is a line scrolled half out of view, not a line cut by its own box.
  Bounds<ScaledPixels> scroll_mask;
  bool scrolled = false;
  // The painting element (its dispatch node plus one; 0 for none).
  std::uint32_t owner = 0;
  // Its place among the frame's painted records.
  std::uint32_t sequence = 0;
  TextAllowance allowance = TextAllowance::None;
};

// An opaque box painted (its visible part), which hides what was painted
// under it. Plain value.
struct PaintedCover {
  Bounds<ScaledPixels> bounds;
  std::uint32_t sequence = 0;
};

// A frame's records. Plain value.
struct TextRecord {
  std::vector<PaintedGlyph> glyphs;
  // The icons painted (monochrome pictures), kept as glyphs are but apart
  // from them: the text check reads only glyphs, a test that finds a control
  // by its icon reads these.
  std::vector<PaintedGlyph> icons;
  std::vector<PaintedCover> covers;
  // Each owner's innermost element ids, for the check's messages.
  std::unordered_map<std::uint32_t, std::string> owner_names;
  std::uint32_t next_sequence = 0;

  void clear() {
    glyphs.clear();
    icons.clear();
    covers.clear();
    owner_names.clear();
    next_sequence = 0;
  }
};

}  // namespace fendrel
