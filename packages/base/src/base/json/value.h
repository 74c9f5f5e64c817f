// Generic JSON trees (nlohmann::ordered_json, members kept in their order)
// read and written with the same rules as records: our reader's limits and
// messages, our writer's escaping and number forms.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/json/codec.h"
#include "base/json/forward.h"

namespace base::json {

// Reads one value of any kind. A key repeated within one object keeps its last
// value, in the place of its first.
bool read_value(Reader& reader, Value& out);
void write_value(Writer& writer, const Value& value);

template <>
struct Codec<Value> {
  static void write(Writer& w, const Value& v) { write_value(w, v); }
  static bool read(Reader& r, Value& v) { return read_value(r, v); }
};

// One whole text into a tree.
Result<Value> parse(std::string_view text);

// Compact text of a tree (strings that are not UTF-8 are written lossily).
std::string dump(const Value& value, Style style = Style::Compact);

// Reads one value of T from a tree, with the same rules and messages as from
// text; a tree has no lines, so the message carries no position ("invalid
// type: integer `5`, expected a string").
template <class T>
Result<T> decode_value(const Value& value) {
  std::string text = dump(value);
  Reader reader(text);
  T out{};
  if (!json::read(reader, out) || !reader.finish())
    return failure(reader.error());
  return out;
}

}  // namespace base::json
