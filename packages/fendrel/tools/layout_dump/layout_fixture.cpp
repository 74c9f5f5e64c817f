// Reading layout fixtures and building their trees.
#include "layout_dump/layout_fixture.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/bounded_file.h"
#include "base/json/value.h"

namespace fendrel::layout_fixture {

namespace {

using Value = base::json::Value;

// Collects the first error with the path of the value it concerns.
//
// Threading: single-sequence.
class Reader {
 public:
  bool failed() const { return m_error.has_value(); }
  // Dereferences the stored error, so call it only after failed() has returned true.
  const std::string& error() const { return *m_error; }
  // Later errors are ignored. Callers may therefore go on reading the rest of a value after a
  // failure and still report the place that went wrong first.
  void fail(const std::string& path, const std::string& message) {
    if (!m_error)
      m_error = fmt::format("{}: {}", path, message);
  }

  // Like the other readers of this class, returns nullopt only after recording an error. A caller
  // that gets nothing can just skip its assignment, and the failure still reaches parse_fixture.
  std::optional<float> number(const Value& value, const std::string& path) {
    if (!value.is_number()) {
      fail(path, "expected a number");
      return std::nullopt;
    }
    return value.get<float>();
  }

  std::optional<std::string> string(const Value& value, const std::string& path) {
    if (!value.is_string()) {
      fail(path, "expected a string");
      return std::nullopt;
    }
    return value.get<std::string>();
  }

  // A number is pixels; a string is "auto", "<n>px", "<n>rem" or "<n>%".
  std::optional<Length> length(const Value& value, const std::string& path) {
    if (value.is_number())
      return Length(Pixels(value.get<float>()));
    if (!value.is_string()) {
      fail(path, "expected a length (a number, \"auto\", \"<n>px\", \"<n>rem\" or \"<n>%\")");
      return std::nullopt;
    }
    std::string text = value.get<std::string>();
    if (text == "auto")
      return Length::automatic();
    // The digits are copied because strtof needs a terminated string and a view into the text
    // would run on into the unit. The number must use up the whole copy, so "1x2px" is refused,
    // and the message quotes the full text with its unit.
    auto parse_amount = [&](std::string_view digits) -> std::optional<float> {
      std::string copy(digits);
      char* end = nullptr;
      float amount = std::strtof(copy.c_str(), &end);
      if (copy.empty() || end != copy.c_str() + copy.size()) {
        fail(path, fmt::format("'{}' is not a length", text));
        return std::nullopt;
      }
      return amount;
    };
    // The text must be longer than the suffix, so a bare "px" or "%" does not match and ends at
    // the error below.
    auto ends_with = [&](std::string_view suffix) {
      return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (ends_with("rem")) {
      auto amount = parse_amount(std::string_view(text).substr(0, text.size() - 3));
      return amount ? std::optional(Length(rems(*amount))) : std::nullopt;
    }
    if (ends_with("px")) {
      auto amount = parse_amount(std::string_view(text).substr(0, text.size() - 2));
      return amount ? std::optional(Length(Pixels(*amount))) : std::nullopt;
    }
    if (ends_with("%")) {
      auto amount = parse_amount(std::string_view(text).substr(0, text.size() - 1));
      // Fractions are stored with 1 as the whole, so "50%" becomes 0.5.
      return amount ? std::optional(Length(relative(*amount / 100.0f))) : std::nullopt;
    }
    // A string without a unit also ends here: "12" is refused, while the JSON number 12 is read as
    // pixels.
    fail(path, fmt::format("'{}' is not a length", text));
    return std::nullopt;
  }

  // Narrows length() by refusing "auto"; absolute() narrows this in turn by refusing percentages.
  // Each step adds its own error and passes an earlier failure through.
  std::optional<DefiniteLength> definite(const Value& value, const std::string& path) {
    auto result = length(value, path);
    if (!result)
      return std::nullopt;
    if (result->is_auto()) {
      fail(path, "auto is not allowed here");
      return std::nullopt;
    }
    return result->definite();
  }

  std::optional<AbsoluteLength> absolute(const Value& value, const std::string& path) {
    auto result = definite(value, path);
    if (!result)
      return std::nullopt;
    if (result->is_fraction()) {
      fail(path, "a percentage is not allowed here");
      return std::nullopt;
    }
    return result->absolute();
  }

  // One value for all sides, [vertical, horizontal] or [top, right, bottom,
  // left].
  template <class T, class F>
  std::optional<Edges<T>> edges(const Value& value, const std::string& path, F read_one) {
    // A value that is not an array goes to read_one, which applies the field's own rules. That is
    // how "auto" is accepted for a margin but refused for padding.
    if (!value.is_array()) {
      auto one = read_one(value, path);
      return one ? std::optional(Edges<T>::all(*one)) : std::nullopt;
    }
    std::vector<T> sides;
    for (std::size_t i = 0; i < value.size(); ++i) {
      // The index is added to the path, so a bad third side of a root padding is reported at
      // root.style.padding[2].
      auto one = read_one(value[i], fmt::format("{}[{}]", path, i));
      if (!one)
        return std::nullopt;
      sides.push_back(*one);
    }
    // The pair is repeated for the opposite sides: [4, 8] gives top 4, right 8, bottom 4, left 8.
    if (sides.size() == 2)
      return Edges<T>{sides[0], sides[1], sides[0], sides[1]};
    if (sides.size() == 4)
      return Edges<T>{sides[0], sides[1], sides[2], sides[3]};
    // Arrays of other lengths fail here, including an empty one and one with a single element.
    fail(path, "expected one value, two or four");
    return std::nullopt;
  }

  template <class E, std::size_t N>
  std::optional<E> choice(const Value& value, const std::string& path,
                          const std::pair<std::string_view, E> (&names)[N]) {
    // A value that is not a string is reported by string() itself; the error below is for a string
    // that matches no name. Names are compared exactly, including case.
    auto text = string(value, path);
    if (!text)
      return std::nullopt;
    for (const auto& [name, option] : names)
      if (name == *text)
        return option;
    fail(path, fmt::format("unknown value '{}'", *text));
    return std::nullopt;
  }

 private:
  // Empty as long as reading has succeeded. The loops over keys test it through failed() and stop
  // at the first error.
  std::optional<std::string> m_error;
};

constexpr std::pair<std::string_view, Display> display_names[] = {
    {"block", Display::Block}, {"flex", Display::Flex}, {"grid", Display::Grid}, {"none", Display::None}};
constexpr std::pair<std::string_view, Overflow> overflow_names[] = {{"visible", Overflow::Visible},
                                                                    {"clip", Overflow::Clip},
                                                                    {"hidden", Overflow::Hidden},
                                                                    {"scroll", Overflow::Scroll}};
constexpr std::pair<std::string_view, Position> position_names[] = {{"relative", Position::Relative},
                                                                    {"absolute", Position::Absolute}};
// Serves both align_items and align_self, so a name added here becomes valid for both. The next
// table is shared in the same way by align_content and justify_content.
constexpr std::pair<std::string_view, AlignItems> align_items_names[] = {
    {"start", AlignItems::Start},      {"end", AlignItems::End},       {"flex-start", AlignItems::FlexStart},
    {"flex-end", AlignItems::FlexEnd}, {"center", AlignItems::Center}, {"baseline", AlignItems::Baseline},
    {"stretch", AlignItems::Stretch}};
constexpr std::pair<std::string_view, AlignContent> align_content_names[] = {
    {"start", AlignContent::Start},
    {"end", AlignContent::End},
    {"flex-start", AlignContent::FlexStart},
    {"flex-end", AlignContent::FlexEnd},
    {"center", AlignContent::Center},
    {"stretch", AlignContent::Stretch},
    {"space-between", AlignContent::SpaceBetween},
    {"space-evenly", AlignContent::SpaceEvenly},
    {"space-around", AlignContent::SpaceAround}};
constexpr std::pair<std::string_view, FlexDirection> direction_names[] = {
    {"row", FlexDirection::Row},
    {"column", FlexDirection::Column},
    {"row-reverse", FlexDirection::RowReverse},
    {"column-reverse", FlexDirection::ColumnReverse}};
constexpr std::pair<std::string_view, FlexWrap> wrap_names[] = {
    {"nowrap", FlexWrap::NoWrap}, {"wrap", FlexWrap::Wrap}, {"wrap-reverse", FlexWrap::WrapReverse}};
constexpr std::pair<std::string_view, GridTrackKind> track_names[] = {
    {"share", GridTrackKind::Share},
    {"share-at-least-min-content", GridTrackKind::ShareAtLeastMinContent},
    {"up-to-max-content", GridTrackKind::UpToMaxContent}};

std::optional<GridPlacement> read_placement(Reader& reader, const Value& value, const std::string& path) {
  if (value.is_number_integer()) {
    auto line = value.get<std::int64_t>();
    if (line < 1 || line > 0xffff) {
      reader.fail(path, "a grid line is a number from 1 to 65535");
      return std::nullopt;
    }
    return GridPlacement::line(static_cast<std::uint16_t>(line));
  }
  auto text = reader.string(value, path);
  if (!text)
    return std::nullopt;
  if (*text == "auto")
    return GridPlacement::automatic();
  if (text->rfind("span ", 0) == 0) {
    // Skips the five characters of "span ". Text without a number, as in "span two", gives 0,
    // fails the range test and falls through to the error below.
    int span = std::atoi(text->c_str() + 5);
    if (span >= 1 && span <= 0xffff)
      return GridPlacement::span(static_cast<std::uint16_t>(span));
  }
  reader.fail(path, fmt::format("'{}' is not a grid placement (a line number, \"span <n>\" or \"auto\")", *text));
  return std::nullopt;
}

std::optional<GridRange> read_range(Reader& reader, const Value& value, const std::string& path) {
  if (!value.is_array() || value.size() != 2) {
    reader.fail(path, "expected [start, end]");
    return std::nullopt;
  }
  // Both ends are read before either is tested. If both are bad, the reader keeps the error of the
  // start.
  auto start = read_placement(reader, value[0], path + "[0]");
  auto end = read_placement(reader, value[1], path + "[1]");
  if (!start || !end)
    return std::nullopt;
  return GridRange{*start, *end};
}

// Changes only the fields whose keys are present, so the rest keep the defaults of the Style
// passed in. After an error the style may be partly filled, and parse_fixture then discards the
// whole fixture.
void read_style(Reader& reader, const Value& value, const std::string& path, Style& style) {
  if (!value.is_object()) {
    reader.fail(path, "expected an object");
    return;
  }
  // These wrappers turn member functions into callables that edges() can apply to each side.
  auto length = [&](const Value& v, const std::string& p) { return reader.length(v, p); };
  auto definite = [&](const Value& v, const std::string& p) { return reader.definite(v, p); };
  auto absolute = [&](const Value& v, const std::string& p) { return reader.absolute(v, p); };
  for (auto it = value.begin(); it != value.end() && !reader.failed(); ++it) {
    const std::string& key = it.key();
    const Value& v = it.value();
    std::string at = path + "." + key;
    // An empty optional means the reader has already recorded an error, so the field is left alone
    // and the loop ends at its next test.
    auto set = [](auto& field, auto optional) {
      if (optional)
        field = *optional;
    };
    if (key == "display") {
      set(style.display, reader.choice(v, at, display_names));
    } else if (key == "position") {
      set(style.position, reader.choice(v, at, position_names));
    } else if (key == "overflow") {
      // A pair sets x and y separately. An array of another length goes on to choice(), which
      // reports that a string was expected.
      if (v.is_array() && v.size() == 2) {
        set(style.overflow.x, reader.choice(v[0], at + "[0]", overflow_names));
        set(style.overflow.y, reader.choice(v[1], at + "[1]", overflow_names));
      } else if (auto both = reader.choice(v, at, overflow_names)) {
        style.overflow = {*both, *both};
      }
    } else if (key == "scrollbar_width") {
      set(style.scrollbar_width, reader.absolute(v, at));
    } else if (key == "inset") {
      set(style.inset, reader.edges<Length>(v, at, length));
    } else if (key == "margin") {
      set(style.margin, reader.edges<Length>(v, at, length));
    } else if (key == "padding") {
      set(style.padding, reader.edges<DefiniteLength>(v, at, definite));
    } else if (key == "border_widths") {
      set(style.border_widths, reader.edges<AbsoluteLength>(v, at, absolute));
    } else if (key == "width") {
      set(style.size.width, reader.length(v, at));
    } else if (key == "height") {
      set(style.size.height, reader.length(v, at));
    } else if (key == "min_width") {
      set(style.min_size.width, reader.length(v, at));
    } else if (key == "min_height") {
      set(style.min_size.height, reader.length(v, at));
    } else if (key == "max_width") {
      set(style.max_size.width, reader.length(v, at));
    } else if (key == "max_height") {
      set(style.max_size.height, reader.length(v, at));
    } else if (key == "aspect_ratio") {
      if (auto ratio = reader.number(v, at))
        style.aspect_ratio = *ratio;
    } else if (key == "align_items") {
      if (auto align = reader.choice(v, at, align_items_names))
        style.align_items = *align;
    } else if (key == "align_self") {
      if (auto align = reader.choice(v, at, align_items_names))
        style.align_self = *align;
    } else if (key == "align_content") {
      if (auto align = reader.choice(v, at, align_content_names))
        style.align_content = *align;
    } else if (key == "justify_content") {
      if (auto align = reader.choice(v, at, align_content_names))
        style.justify_content = *align;
    } else if (key == "column_gap") {
      set(style.gap.width, reader.definite(v, at));
    } else if (key == "row_gap") {
      set(style.gap.height, reader.definite(v, at));
    } else if (key == "gap") {
      // Writes the same two fields as column_gap and row_gap, so if a style has both forms, the
      // key iterated last wins.
      if (auto both = reader.definite(v, at))
        style.gap = {*both, *both};
    } else if (key == "flex_direction") {
      set(style.flex_direction, reader.choice(v, at, direction_names));
    } else if (key == "flex_wrap") {
      set(style.flex_wrap, reader.choice(v, at, wrap_names));
    } else if (key == "flex_basis") {
      set(style.flex_basis, reader.length(v, at));
    } else if (key == "flex_grow") {
      set(style.flex_grow, reader.number(v, at));
    } else if (key == "flex_shrink") {
      set(style.flex_shrink, reader.number(v, at));
    } else if (key == "grid_cols" || key == "grid_rows") {
      // The order of the tests matters: the size is checked before v[0] is touched, and the type
      // before it is read as an integer. The range keeps the 16-bit cast below from wrapping; a
      // count of 0 is accepted.
      if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || v[0].get<std::int64_t>() < 0 ||
          v[0].get<std::int64_t>() > 0xffff) {
        reader.fail(at, "expected [count, kind]");
        continue;
      }
      auto kind = reader.choice(v[1], at + "[1]", track_names);
      if (!kind)
        continue;
      GridTemplate grid_template{static_cast<std::uint16_t>(v[0].get<std::int64_t>()), *kind};
      (key == "grid_cols" ? style.grid_cols : style.grid_rows) = grid_template;
    } else if (key == "grid_row" || key == "grid_column") {
      auto range = read_range(reader, v, at);
      if (!range)
        continue;
      // Both keys share one optional location. Starting from the stored value keeps the other
      // axis: after grid_row is read, grid_column fills in the column and leaves the row as it
      // was.
      GridLocation location = style.grid_location.value_or(GridLocation{});
      (key == "grid_row" ? location.row : location.column) = *range;
      style.grid_location = location;
    } else {
      // An unknown key is an error rather than being skipped, so a misspelled property cannot pass
      // as its default value.
      reader.fail(at, "unknown style key");
    }
  }
}

void read_node(Reader& reader, const Value& value, const std::string& path, FixtureNode& node, int& counter,
               int depth) {
  // Bounds the recursion, so a deeply nested input gives an error instead of exhausting the stack.
  // The root has depth 0, so 101 levels are accepted.
  if (depth > 100) {
    reader.fail(path, "the tree is nested too deeply");
    return;
  }
  if (!value.is_object()) {
    reader.fail(path, "expected a node object");
    return;
  }
  // Counts nodes in document order, parents before children, and also those with an id of their
  // own. If the root has a child "a" followed by an unnamed one, the unnamed child is n3, not n2.
  ++counter;
  node.id = fmt::format("n{}", counter);
  for (auto it = value.begin(); it != value.end() && !reader.failed(); ++it) {
    const std::string& key = it.key();
    const Value& v = it.value();
    std::string at = path + "." + key;
    if (key == "id") {
      if (auto id = reader.string(v, at))
        node.id = *id;
    } else if (key == "style") {
      read_style(reader, v, at, node.style);
    } else if (key == "words") {
      // The tests for presence come first, because a constant JSON object must not be indexed with
      // a missing key.
      if (!v.is_object() || !v.contains("widths") || !v.contains("height") || !v["widths"].is_array()) {
        reader.fail(at, "expected {\"widths\": [...], \"height\": <n>}");
        continue;
      }
      Words words;
      // A width that is not a number is left out of the list, but its error is recorded, so the
      // shortened list is not returned to the caller.
      for (std::size_t i = 0; i < v["widths"].size(); ++i)
        if (auto width = reader.number(v["widths"][i], fmt::format("{}.widths[{}]", at, i)))
          words.widths.push_back(*width);
      if (auto height = reader.number(v["height"], at + ".height"))
        words.line_height = *height;
      node.words = std::move(words);
    } else if (key == "children") {
      if (!v.is_array()) {
        reader.fail(at, "expected an array");
        continue;
      }
      // Sized before descending, so each call fills its own element in place and the references
      // passed down are not invalidated by a growing vector.
      node.children.resize(v.size());
      for (std::size_t i = 0; i < v.size() && !reader.failed(); ++i)
        read_node(reader, v[i], fmt::format("{}[{}]", at, i), node.children[i], counter, depth + 1);
    } else {
      reader.fail(at, "unknown node key");
    }
  }
  // Checked after the loop, because the two keys can come in either order. An empty children array
  // next to words is accepted.
  if (node.words && !node.children.empty())
    reader.fail(path, "a node with words cannot have children");
}

}  // namespace

// Returns either a complete fixture or one error. Faults in the top-level shape return at once;
// those found while reading keys are collected in the reader and turned into a failure at the end.
base::Result<Fixture> parse_fixture(std::string_view json) {
  base::Result<Value> parsed = base::json::parse(json);
  if (!parsed)
    return base::failure(fmt::format("malformed fixture JSON: {}", parsed.error().message));
  const Value& top = *parsed;
  Reader reader;
  Fixture fixture;
  if (!top.is_object())
    return base::failure("fixture: expected an object at the top");
  // The root is the one required key. Without the others, the fixture keeps its defaults, such as
  // an 800 by 600 viewport and a scale factor of 1.
  if (!top.contains("root"))
    return base::failure("fixture: missing \"root\"");
  // Shared by the whole tree through read_node, which keeps the generated ids from repeating
  // between subtrees.
  int counter = 0;
  for (auto it = top.begin(); it != top.end() && !reader.failed(); ++it) {
    const std::string& key = it.key();
    const Value& v = it.value();
    if (key == "description") {
      if (auto text = reader.string(v, key))
        fixture.description = *text;
    } else if (key == "viewport") {
      if (!v.is_array() || v.size() != 2) {
        reader.fail(key, "expected [width, height]");
        continue;
      }
      auto width = reader.number(v[0], "viewport[0]");
      auto height = reader.number(v[1], "viewport[1]");
      if (width && height)
        fixture.viewport = {*width, *height};
    } else if (key == "scale_factor") {
      if (auto scale = reader.number(v, key))
        fixture.scale_factor = *scale;
    } else if (key == "rem_size") {
      if (auto rem = reader.number(v, key))
        fixture.rem_size = *rem;
    } else if (key == "root") {
      read_node(reader, v, "root", fixture.root, counter, 0);
    } else if (key == "expected") {
      if (!v.is_array()) {
        reader.fail(key, "expected an array of boxes");
        continue;
      }
      for (std::size_t i = 0; i < v.size() && !reader.failed(); ++i) {
        std::string at = fmt::format("expected[{}]", i);
        const Value& row = v[i];
        // Checks the row's length and the type of its id before either is used. The coordinates
        // are checked one by one below, so that an error can name the exact element.
        if (!row.is_array() || (row.size() != 5 && row.size() != 2) || !row[0].is_string()) {
          reader.fail(at, "expected [id, x, y, width, height] or [id, null]");
          continue;
        }
        ExpectedBox box{row[0].get<std::string>(), std::nullopt};
        // The four numbers follow the id, hence k + 1: ["n2", 0, 10, 100, 20] is a box at (0, 10)
        // that is 100 wide and 20 high. A row of two must hold null and leaves the bounds empty.
        if (row.size() == 5) {
          float numbers[4] = {};
          for (std::size_t k = 0; k < 4; ++k)
            if (auto n = reader.number(row[k + 1], fmt::format("{}[{}]", at, k + 1)))
              numbers[k] = *n;
          box.bounds = Bounds<float>{{numbers[0], numbers[1]}, {numbers[2], numbers[3]}};
        } else if (!row[1].is_null()) {
          reader.fail(at, "expected null for a box that is not laid out");
        }
        fixture.expected.push_back(std::move(box));
      }
    } else {
      reader.fail(key, "unknown fixture key");
    }
  }
  // The one place where a recorded error becomes the result. Whatever was read up to then is
  // dropped.
  if (reader.failed())
    return base::failure(fmt::format("fixture: {}", reader.error()));
  return fixture;
}

base::Result<Fixture> read_fixture_file(const std::string& path) {
  // Fixture pages are small; a path that names a FIFO or a device fails
  // rather than stalling or filling the dump.
  constexpr std::uint64_t k_max_fixture_bytes = 64 * 1024 * 1024;
  base::Result<std::string> text = base::read_whole_file(path, k_max_fixture_bytes);
  if (!text)
    return base::failure(fmt::format("cannot open fixture '{}': {}", path, text.error().message));
  base::Result<Fixture> fixture = parse_fixture(*text);
  // The path goes in front of the parser's message, giving for instance "a.json: fixture:
  // root.style.colour: unknown style key".
  if (!fixture)
    return base::failure(fmt::format("{}: {}", path, fixture.error().message));
  return fixture;
}

// Worked example: words of 30, 50 and 20 have the sum 100 and the widest 50. An available width of
// 60 gives 60, 40 gives 50 because a word cannot be broken, and 500 gives 100 because the content
// needs no more.
Size<Pixels> measure_words(const Words& words, Size<std::optional<Pixels>> known, Size<AvailableSpace> available) {
  float sum = 0;
  float widest = 0;
  for (float width : words.widths) {
    sum += width;
    widest = std::max(widest, width);
  }
  float width;
  // A known width is taken as it is, even if it is narrower than the widest word; that word then
  // overflows its line.
  if (known.width)
    width = known.width->value();
  else if (available.width.is_definite())
    width = std::min(sum, std::max(widest, available.width.amount().value()));
  else if (available.width.kind() == AvailableSpace::Kind::MinContent)
    width = widest;
  else
    width = sum;
  // Greedy line breaking at the chosen width; a word wider than the line
  // gets a line of its own.
  int lines = 0;
  float line = 0;
  for (float word : words.widths) {
    // The first word opens a line, so without words there are 0 lines and the height is 0. Testing
    // line > 0 keeps zero-width words from taking up a line before a wide one. The small tolerance
    // absorbs float rounding, so words that just fill the width stay together: 30 and 50 share a
    // line at width 80.
    if (lines == 0 || (line > 0 && line + word > width + 0.001f)) {
      ++lines;
      line = word;
    } else {
      line += word;
    }
  }
  // A known height replaces the count of lines. Otherwise the three words above at width 60 take
  // three lines, since 30 + 50 and 50 + 20 are both too wide; with a line height of 16 that gives
  // 48.
  float height = known.height ? known.height->value() : static_cast<float>(lines) * words.line_height;
  return {Pixels(width), Pixels(height)};
}

LayoutId build(TamselLayoutEngine& engine, const FixtureNode& node, Pixels rem_size, float scale_factor,
               std::vector<std::pair<std::string, LayoutId>>& ids) {
  // Takes this node's place in the list before its children add theirs, which gives document order
  // although the engine gets the children first. For a root r with children a and b, the list is
  // r, a, b and the requests are a, b, r. An index is kept because the list can reallocate during
  // the recursion, which would leave a reference dangling.
  std::size_t slot = ids.size();
  ids.emplace_back(node.id, LayoutId());
  LayoutId id;
  if (node.words) {
    // The measure function captures its own copy of the words, so it does not depend on the
    // fixture node still existing when the engine calls it.
    Words words = *node.words;
    id = engine.request_measured_layout(node.style, rem_size, scale_factor,
                                        [words](Size<std::optional<Pixels>> known, Size<AvailableSpace> available,
                                                Window&, App&) { return measure_words(words, known, available); });
  } else {
    // The parent's request takes the ids of its children, so each child has to be built first.
    // Their order here is their order in the fixture.
    std::vector<LayoutId> children;
    for (const FixtureNode& child : node.children)
      children.push_back(build(engine, child, rem_size, scale_factor, ids));
    id = engine.request_layout(node.style, rem_size, scale_factor, children);
  }
  // Replaces the placeholder id stored on entry, now that the engine has returned the real one.
  ids[slot].second = id;
  return id;
}

}  // namespace fendrel::layout_fixture
