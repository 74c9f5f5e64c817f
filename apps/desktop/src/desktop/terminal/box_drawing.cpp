#include "desktop/terminal/box_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace desktop::terminal::box_drawing {

namespace {

// The arms of U+2500 … U+254F and U+2574 … U+257F, up, right, down and left:
// 0 none, 1 light, 2 heavy; "-" for the dashed lines, drawn apart.
constexpr std::array<std::string_view, 0x50> k_lines = {
    "0101", "0202", "1010", "2020", "-",    "-",    "-",    "-",    "-",    "-",    "-",    "-",    "0110", "0210",
    "0120", "0220", "0011", "0012", "0021", "0022", "1100", "1200", "2100", "2200", "1001", "1002", "2001", "2002",
    "1110", "1210", "2110", "1120", "2120", "2210", "1220", "2220", "1011", "1012", "2011", "1021", "2021", "2012",
    "1022", "2022", "0111", "0112", "0211", "0212", "0121", "0122", "0221", "0222", "1101", "1102", "1201", "1202",
    "2101", "2102", "2201", "2202", "1111", "1112", "1211", "1212", "2111", "1121", "2121", "2112", "2211", "1122",
    "1221", "2212", "1222", "2122", "2221", "2222", "-",    "-",    "-",    "-",
};
constexpr std::array<std::string_view, 12> k_half_lines = {
    "0001", "1000", "0100", "0010", "0002", "2000", "0200", "0020", "0201", "1020", "0102", "2010",
};

struct Dash {
  char32_t character;
  bool vertical;
  bool heavy;
  int count;
};
constexpr std::array<Dash, 12> k_dashes = {{
    {U'\u2504', false, false, 3},
    {U'\u2505', false, true, 3},
    {U'\u2506', true, false, 3},
    {U'\u2507', true, true, 3},
    {U'\u2508', false, false, 4},
    {U'\u2509', false, true, 4},
    {U'\u250A', true, false, 4},
    {U'\u250B', true, true, 4},
    {U'\u254C', false, false, 2},
    {U'\u254D', false, true, 2},
    {U'\u254E', true, false, 2},
    {U'\u254F', true, true, 2},
}};

// Line widths in whole pixels, from the cell's height: 1 and 2 pixels in a
// cell of 17, thicker as the text grows.
float light_width(float height) { return std::max(1.0f, std::round(height / 17.0f)); }
float heavy_width(float height) { return 2 * light_width(height); }

float arm_width(char arm, float height) {
  return arm == '2' ? heavy_width(height) : arm == '1' ? light_width(height) : 0;
}

// The band of a line `thickness` wide centred in `extent`, on whole pixels.
float centred(float extent, float thickness) { return std::floor((extent - thickness) / 2); }

void lines(std::string_view arms, float w, float h, std::vector<Rect>& out) {
  const float up = arm_width(arms[0], h);
  const float right = arm_width(arms[1], h);
  const float down = arm_width(arms[2], h);
  const float left = arm_width(arms[3], h);
  // The vertical arms meet the horizontal ones at the middle, each reaching
  // across the widest line it meets so that corners close.
  const float vertical = std::max(up, down);
  const float horizontal = std::max(left, right);
  if (left > 0) {
    const float reach = vertical > 0 ? centred(w, vertical) + vertical : centred(w, left) + left;
    out.push_back({0, centred(h, left), reach, left});
  }
  if (right > 0) {
    const float from = vertical > 0 ? centred(w, vertical) : centred(w, right);
    out.push_back({from, centred(h, right), w - from, right});
  }
  if (up > 0) {
    const float reach = horizontal > 0 ? centred(h, horizontal) + horizontal : centred(h, up) + up;
    out.push_back({centred(w, up), 0, up, reach});
  }
  if (down > 0) {
    const float from = horizontal > 0 ? centred(h, horizontal) : centred(h, down);
    out.push_back({centred(w, down), from, down, h - from});
  }
}

void dashes(const Dash& dash, float w, float h, std::vector<Rect>& out) {
  const float thickness = dash.heavy ? heavy_width(h) : light_width(h);
  const float length = dash.vertical ? h : w;
  const float step = length / static_cast<float>(dash.count);
  for (int i = 0; i < dash.count; ++i) {
    // Each dash fills the middle half of its step, so that dashes keep
    // their spacing across neighbouring cells.
    const float from = std::round(static_cast<float>(i) * step + step / 4);
    const float to = std::round(static_cast<float>(i) * step + 3 * step / 4);
    if (dash.vertical)
      out.push_back({centred(w, thickness), from, thickness, std::max(1.0f, to - from)});
    else
      out.push_back({from, centred(h, thickness), std::max(1.0f, to - from), thickness});
  }
}

// The block elements, in eighths of the cell.
void blocks(char32_t c, float w, float h, std::vector<Rect>& out) {
  auto x = [&](int eighths) { return std::round(w * static_cast<float>(eighths) / 8); };
  auto y = [&](int eighths) { return std::round(h * static_cast<float>(eighths) / 8); };
  auto box = [&](float left, float top, float right, float bottom, float alpha = 1) {
    out.push_back({left, top, right - left, bottom - top, alpha});
  };
  const float half_w = x(4);
  const float half_h = y(4);
  if (c == U'\u2580') {
    box(0, 0, w, half_h);
  } else if (c >= U'\u2581' && c <= U'\u2588') {
    box(0, y(8 - static_cast<int>(c - U'\u2580')), w, h);  // lower eighths up to the full block
  } else if (c >= U'\u2589' && c <= U'\u258F') {
    box(0, 0, x(8 - static_cast<int>(c - U'\u2588')), h);  // left seven eighths down to one
  } else if (c == U'\u2590') {
    box(half_w, 0, w, h);
  } else if (c >= U'\u2591' && c <= U'\u2593') {
    box(0, 0, w, h, 0.25f * static_cast<float>(c - U'\u2590'));  // the three shades
  } else if (c == U'\u2594') {
    box(0, 0, w, y(1));
  } else if (c == U'\u2595') {
    box(x(7), 0, w, h);
  } else {
    // The quadrants: upper left, upper right, lower left, lower right.
    static constexpr std::array<std::string_view, 10> k_quadrants = {
        "0010", "0001", "1000", "1011", "1001", "1110", "1101", "0100", "0110", "0111",
    };
    const std::string_view q = k_quadrants[c - U'\u2596'];
    if (q[0] == '1')
      box(0, 0, half_w, half_h);
    if (q[1] == '1')
      box(half_w, 0, w, half_h);
    if (q[2] == '1')
      box(0, half_h, half_w, h);
    if (q[3] == '1')
      box(half_w, half_h, w, h);
  }
}

}  // namespace

bool drawn(char32_t c) {
  return (c >= U'\u23BA' && c <= U'\u23BD') || (c >= U'\u2500' && c <= U'\u254F') ||
         (c >= U'\u2574' && c <= U'\u259F');
}

std::vector<Rect> rects(char32_t c, float w, float h) {
  std::vector<Rect> out;
  if (!drawn(c) || !(w > 0) || !(h > 0))
    return out;
  if (c >= U'\u23BA' && c <= U'\u23BD') {
    // Scan lines 1, 3, 7 and 9 of nine, the fifth being the middle line of
    // U+2500.
    static constexpr std::array<int, 4> k_scan = {1, 3, 7, 9};
    const float thickness = light_width(h);
    const float top = std::round((h - thickness) * static_cast<float>(k_scan[c - U'\u23BA'] - 1) / 8);
    out.push_back({0, top, w, thickness});
  } else if (c >= U'\u2580') {
    blocks(c, w, h, out);
  } else if (c >= U'\u2574') {
    lines(k_half_lines[c - U'\u2574'], w, h, out);
  } else if (k_lines[c - U'\u2500'] == "-") {
    for (const Dash& dash : k_dashes)
      if (dash.character == c)
        dashes(dash, w, h, out);
  } else {
    lines(k_lines[c - U'\u2500'], w, h, out);
  }
  return out;
}

}  // namespace desktop::terminal::box_drawing
