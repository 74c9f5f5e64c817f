// The line and block characters that the terminal draws from the cell's
// geometry instead of a font: the scan lines of the line-drawing set, the
// light and heavy box lines and the block elements. Drawn this way they join
// their neighbours without gaps whatever the font, and draw where no face
// holds them.
#pragma once

#include <vector>

namespace desktop::terminal::box_drawing {

// One rectangle of a character, in pixels from the cell's top left corner,
// with the alpha of the shades.
struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  float alpha = 1;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Whether `character` is drawn from the cell's geometry.
bool drawn(char32_t character);

// The rectangles of `character` in a cell of `width` × `height` pixels;
// empty for a character that is not drawn from the geometry.
std::vector<Rect> rects(char32_t character, float width, float height);

}  // namespace desktop::terminal::box_drawing
