// Debugging texts of pixel units and geometry records, compact and alternate.
#include "fendrel/geometry/debug_text.h"

#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace fendrel {
namespace {

// Compares the debugging text of units and geometry records with literal strings. The compact form
// puts a record on one line, and the alternate form spreads nested records over indented lines.
// Both are reached through debug_text and through fmt format strings, so the two routes have to
// agree.
TEST(DebugText, CompactForms) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The uint8_t row guards against printing small integers as characters: 3 must read as the
  // digit, not as a control code.
  const Case cases[] = {
      {debug_text(px(1.5f)), "1.5px"},
      {debug_text(px(12)), "12px"},
      {debug_text(px(-3)), "-3px"},
      {debug_text(px(0.1f)), "0.1px"},  // the shortest text that reads back, not 0.100000001
      {debug_text(DevicePixels(800)), "800 px (device)"},
      {debug_text(ScaledPixels(2.5f)), "2.5 px (scaled)"},
      {debug_text(Size<DevicePixels>{DevicePixels(800), DevicePixels(600)}),
       "Size { 800 px (device) \u00d7 600 px (device) }"},
      {debug_text(Size<Pixels>{px(10), px(20)}), "Size { 10px \u00d7 20px }"},
      {debug_text(Point<Pixels>{px(1), px(2)}), "Point { x: 1px, y: 2px }"},
      {debug_text(Point<std::uint8_t>{3, 4}), "Point { x: 3, y: 4 }"},
      {debug_text(Bounds<Pixels>{{px(1), px(2)}, {px(10), px(20)}}),
       "Bounds { origin: Point { x: 1px, y: 2px }, size: Size { 10px \u00d7 20px } }"},
      {debug_text(Edges<float>{1, 2, 3, 4}), "Edges { top: 1, right: 2, bottom: 3, left: 4 }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.text, c.expected);
  }
}

// In the alternate form a point breaks into one line per field with a trailing comma, but a size
// stays on one line even when nested.
TEST(DebugText, AlternateFormIndentsNestedRecords) {
  Bounds<Pixels> bounds{{px(1), px(2)}, {px(10), px(20)}};
  const std::string expected =
      "Bounds {\n"
      "    origin: Point {\n"
      "        x: 1px,\n"
      "        y: 2px,\n"
      "    },\n"
      "    size: Size { 10px \u00d7 20px },\n"
      "}";
  EXPECT_EQ(debug_text(bounds, DebugForm::Alternate), expected);
  // The # flag in a format string selects the same layout as DebugForm::Alternate.
  EXPECT_EQ(fmt::format("{:#}", bounds), expected);
  EXPECT_EQ(fmt::format("{} and {}", px(2), Point<Pixels>{px(1), px(2)}), "2px and Point { x: 1px, y: 2px }");
}

}  // namespace
}  // namespace fendrel
