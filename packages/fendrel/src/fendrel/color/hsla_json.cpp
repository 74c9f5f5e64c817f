// The JSON form of a colour: "#rrggbbaa" written, the four text forms read.
#include "fendrel/color/hsla_json.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/saturate.h"

namespace base::json {

// Nearest integer, halves away from zero, clamped to a byte (NaN gives 0).
static std::uint8_t to_byte(float channel) {
  return base::saturate_cast<std::uint8_t>(std::round(channel * 255.0f));
}

void Codec<fendrel::Hsla>::write(Writer& writer, const fendrel::Hsla& color) {
  fendrel::Rgba rgba = fendrel::rgba_from_hsla(color);
  writer.string(fmt::format("#{:02x}{:02x}{:02x}{:02x}", to_byte(rgba.r), to_byte(rgba.g), to_byte(rgba.b),
                            to_byte(rgba.a)));
}

bool Codec<fendrel::Hsla>::read(Reader& reader, fendrel::Hsla& color) {
  if (reader.peek() != Token::String)
    return reader.fail_invalid_type("a string in the format #rrggbb or #rrggbbaa");
  std::string_view text;
  if (!reader.read_string(text))
    return false;
  base::Result<fendrel::Rgba> rgba = fendrel::Rgba::try_from(text);
  if (!rgba)
    return reader.fail(std::move(rgba.error().message));
  color = fendrel::hsla_from_rgba(*rgba);
  return true;
}

}  // namespace base::json
