// Layout fixtures: a style tree in JSON (the form the fixture pages are
// generated from and `fendrel-layout-dump` reads), its text-like leaves of
// fixed-width words, and the boxes a browser computed for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"
#include "fendrel/style/style.h"
#include "fendrel/tamsel/tamsel_layout_engine.h"

namespace fendrel::layout_fixture {

// A leaf that lays out like a line-wrapped run of unbreakable words of fixed
// widths and one line height: min-content is the widest word, max-content
// their sum. Plain value.
struct Words {
  std::vector<float> widths;
  float line_height = 0;
};

// One box of the style tree. Plain value.
struct FixtureNode {
  std::string id;
  Style style;
  std::optional<Words> words;
  std::vector<FixtureNode> children;
};

// A box as the browser reported it: absolute, in logical pixels, unrounded.
// Absent for boxes that are not laid out (display none, or below one).
struct ExpectedBox {
  std::string id;
  std::optional<Bounds<float>> bounds;
};

// Plain value.
struct Fixture {
  std::string description;
  Size<float> viewport{800, 600};
  float scale_factor = 1;
  float rem_size = 16;
  FixtureNode root;
  std::vector<ExpectedBox> expected;
};

// Reads a fixture; malformed JSON or an unknown style key or value is an
// error naming the place.
base::Result<Fixture> parse_fixture(std::string_view json);
base::Result<Fixture> read_fixture_file(const std::string& path);

// The content size of a run of words for the measure function's inputs:
// the known width if any, else fit-content in definite space, the widest
// word for min-content and the sum for max-content; lines broken greedily.
Size<Pixels> measure_words(const Words& words, Size<std::optional<Pixels>> known, Size<AvailableSpace> available);

// Requests the nodes of `node`'s subtree (children first) and returns the
// root's id; `ids` receives every node's fixture id with its LayoutId, in
// document order.
LayoutId build(TamselLayoutEngine& engine, const FixtureNode& node, Pixels rem_size, float scale_factor,
               std::vector<std::pair<std::string, LayoutId>>& ids);

}  // namespace fendrel::layout_fixture
