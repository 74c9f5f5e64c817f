// The HTML standard's named character references ("&amp;", "&NotEqualTilde;"),
// for mapping shown text back to its markdown source and for the parts of
// markdown that the parser does not decode itself.
#pragma once

#include <optional>
#include <string_view>

namespace fendrel_base::text::format::entities {

// What the reference "&" + `name` stands for, as UTF-8 (one or two
// characters), or nothing when `name` is not in the table. `name` carries its
// closing ";" ("amp;"); the legacy forms without it are not looked up.
//
// Threading: reads a constant table; runs on any thread.
std::optional<std::string_view> lookup(std::string_view name);

}  // namespace fendrel_base::text::format::entities
