// Numbers written on a command line or in a script: the whole text must be
// the number, and a number must be finite ("inf" and "nan" are refused).
#pragma once

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

namespace fendrel {

inline std::optional<float> parse_float(std::string_view text) {
  float value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace fendrel
