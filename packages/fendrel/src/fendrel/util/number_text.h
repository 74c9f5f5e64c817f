// Numbers and sizes written on a command line or in a script: the whole text
// must be the number, and a number must be finite ("inf" and "nan" are
// refused).
#pragma once

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"

namespace fendrel {

inline std::optional<float> parse_float(std::string_view text) {
  float value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// "WxH" in logical pixels, each above 0 and at most 8192: no GPU framebuffer
// larger than that is made, at any scale.
inline std::optional<Size<Pixels>> parse_size(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos)
    return std::nullopt;
  const std::optional<float> width = parse_float(text.substr(0, x));
  const std::optional<float> height = parse_float(text.substr(x + 1));
  constexpr float k_largest = 8192;
  if (!width || !height || !(*width > 0) || !(*height > 0) || *width > k_largest || *height > k_largest)
    return std::nullopt;
  return Size<Pixels>{Pixels(*width), Pixels(*height)};
}

}  // namespace fendrel
