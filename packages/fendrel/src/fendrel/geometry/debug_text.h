// Debugging texts of the pixel units and the geometry records, for logs,
// assertions and test failures: "12px", "800 px (device)",
// "Size { 10px × 20px }", "Point { x: 1px, y: 2px }" and the indented
// alternate form. Also fmt formatters: "{}" gives the compact form and "{:#}"
// the alternate one.
#pragma once

#include <algorithm>
#include <concepts>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/corners.h"
#include "fendrel/geometry/edges.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"

namespace fendrel {

enum class DebugForm {
  // One line: Point { x: 1px, y: 2px }.
  Compact,
  // One field per line, indented by four spaces per level, each followed by
  // a comma.
  Alternate,
};

// Appends debugging texts to one string, keeping the nesting depth of the
// alternate form. Thread-compatible; used on the stack.
class DebugWriter {
 public:
  DebugWriter(std::string& out, DebugForm form) : m_out(out), m_form(form) {}

  std::string& out() { return m_out; }

  // "Name {" and, per field, "name: " before the value; end_record closes.
  void begin_record(std::string_view name);
  void begin_field(std::string_view name);
  void end_field();
  void end_record();

 private:
  void newline();

  std::string& m_out;
  DebugForm m_form;
  int m_depth = 0;
  bool m_first_field = false;
};

// Leaf values. Floats print in their shortest form that reads back to the
// same float: 12px, 0.5px, -3px, 1.5 px (scaled).
void append_debug(DebugWriter& writer, Pixels value);
void append_debug(DebugWriter& writer, ScaledPixels value);
void append_debug(DebugWriter& writer, DevicePixels value);
void append_debug(DebugWriter& writer, float value);
void append_debug(DebugWriter& writer, double value);
// Integers of any width as numbers (bytes too).
template <std::integral T>
void append_debug(DebugWriter& writer, T value) {
  fmt::format_to(std::back_inserter(writer.out()), "{}", static_cast<std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>>(value));
}

template <class T>
void append_debug(DebugWriter& writer, const Point<T>& point) {
  writer.begin_record("Point");
  writer.begin_field("x");
  append_debug(writer, point.x);
  writer.end_field();
  writer.begin_field("y");
  append_debug(writer, point.y);
  writer.end_field();
  writer.end_record();
}

// The same in both forms: Size { 10px × 20px }.
template <class T>
void append_debug(DebugWriter& writer, const Size<T>& size) {
  writer.out() += "Size { ";
  DebugWriter compact(writer.out(), DebugForm::Compact);
  append_debug(compact, size.width);
  writer.out() += " \u00d7 ";
  append_debug(compact, size.height);
  writer.out() += " }";
}

template <class T>
void append_debug(DebugWriter& writer, const Bounds<T>& bounds) {
  writer.begin_record("Bounds");
  writer.begin_field("origin");
  append_debug(writer, bounds.origin);
  writer.end_field();
  writer.begin_field("size");
  append_debug(writer, bounds.size);
  writer.end_field();
  writer.end_record();
}

template <class T>
void append_debug(DebugWriter& writer, const Edges<T>& edges) {
  writer.begin_record("Edges");
  const std::pair<std::string_view, const T*> fields[] = {
      {"top", &edges.top}, {"right", &edges.right}, {"bottom", &edges.bottom}, {"left", &edges.left}};
  for (const auto& [name, value] : fields) {
    writer.begin_field(name);
    append_debug(writer, *value);
    writer.end_field();
  }
  writer.end_record();
}

template <class T>
void append_debug(DebugWriter& writer, const Corners<T>& corners) {
  writer.begin_record("Corners");
  const std::pair<std::string_view, const T*> fields[] = {{"top_left", &corners.top_left},
                                                          {"top_right", &corners.top_right},
                                                          {"bottom_right", &corners.bottom_right},
                                                          {"bottom_left", &corners.bottom_left}};
  for (const auto& [name, value] : fields) {
    writer.begin_field(name);
    append_debug(writer, *value);
    writer.end_field();
  }
  writer.end_record();
}

template <class T>
std::string debug_text(const T& value, DebugForm form = DebugForm::Compact) {
  std::string out;
  DebugWriter writer(out, form);
  append_debug(writer, value);
  return out;
}

// fmt's side: "{}" compact, "{:#}" alternate. Plain value (fmt makes one per
// format call).
struct DebugFormatter {
  DebugForm form = DebugForm::Compact;

  constexpr auto parse(fmt::format_parse_context& context) {
    auto it = context.begin();
    if (it != context.end() && *it == '#') {
      form = DebugForm::Alternate;
      ++it;
    }
    if (it != context.end() && *it != '}')
      throw fmt::format_error("invalid format for a geometry value: only {} and {:#}");
    return it;
  }

  template <class T, class Context>
  auto format(const T& value, Context& context) const {
    std::string text = debug_text(value, form);
    return std::copy(text.begin(), text.end(), context.out());
  }
};

}  // namespace fendrel

template <>
struct fmt::formatter<fendrel::Pixels> : fendrel::DebugFormatter {};
template <>
struct fmt::formatter<fendrel::ScaledPixels> : fendrel::DebugFormatter {};
template <>
struct fmt::formatter<fendrel::DevicePixels> : fendrel::DebugFormatter {};
template <class T>
struct fmt::formatter<fendrel::Point<T>> : fendrel::DebugFormatter {};
template <class T>
struct fmt::formatter<fendrel::Size<T>> : fendrel::DebugFormatter {};
template <class T>
struct fmt::formatter<fendrel::Bounds<T>> : fendrel::DebugFormatter {};
template <class T>
struct fmt::formatter<fendrel::Edges<T>> : fendrel::DebugFormatter {};
template <class T>
struct fmt::formatter<fendrel::Corners<T>> : fendrel::DebugFormatter {};
