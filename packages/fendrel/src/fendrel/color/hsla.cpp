// Colour conversions, blending and the colour text parser.
#include "fendrel/color/hsla.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "base/json/reader.h"
#include "base/saturate.h"
#include "base/text.h"

namespace fendrel {

// 0..1 with NaN kept: a NaN fails both comparisons and passes through.
static float clamp_unit(float value) {
  if (value < 0.0f)
    return 0.0f;
  if (value > 1.0f)
    return 1.0f;
  return value;
}

// Which byte positions of the digits start a character: a continuation byte
// of a UTF-8 sequence never does.
static bool is_char_boundary(std::string_view text, std::size_t at) {
  if (at == 0 || at >= text.size())
    return true;
  return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// An unsigned base-16 number of one or two characters; the two-character
// form may be "+" and one digit. A lone sign fails like any other non-digit.
static std::optional<unsigned> parse_component(std::string_view digits) {
  if (digits.size() > 1 && digits.front() == '+')
    digits.remove_prefix(1);
  unsigned value = 0;
  for (char c : digits) {
    int digit = base::json::hex_value(c);
    if (digit < 0)
      return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

static base::Result<Rgba> parse_hex(std::string_view text) {
  auto general = [&] {
    return base::failure(
        fmt::format("invalid RGBA hex color: '{}'. Expected #rgb, #rgba, #rrggbb, or #rrggbbaa", text));
  };
  std::string_view trimmed = base::unicode::trim(text);
  if (trimmed.empty() || trimmed.front() != '#')
    return general();
  std::string_view digits = trimmed.substr(1);
  std::size_t count = digits.size();
  if (count != 3 && count != 4 && count != 6 && count != 8)
    return general();

  bool short_form = count <= 4;
  std::size_t width = short_form ? 1 : 2;
  static constexpr const char* short_names[] = {"r component of #rgb/#rgba", "g component of #rgb/#rgba",
                                                "b component of #rgb/#rgba", "a component of #rgba"};
  static constexpr const char* long_names[] = {"r component of #rrggbb/#rrggbbaa", "g component of #rrggbb/#rrggbbaa",
                                               "b component of #rrggbb/#rrggbbaa", "a component of #rrggbbaa"};
  float channels[4] = {0, 0, 0, 1};
  for (std::size_t index = 0; index < count / width; ++index) {
    std::size_t start = index * width;
    if (!is_char_boundary(digits, start) || !is_char_boundary(digits, start + width)) {
      const char* name = short_form ? short_names[index] : long_names[index];
      return base::failure(fmt::format("invalid unicode characters in color: {} for value: '{}'", name, text));
    }
    std::optional<unsigned> value = parse_component(digits.substr(start, width));
    if (!value)
      return base::failure("invalid digit found in string");
    unsigned component = short_form ? *value * 17 : *value;
    channels[index] = static_cast<float>(component) / 255.0f;
  }
  return Rgba{channels[0], channels[1], channels[2], channels[3]};
}

Rgba rgba_from_hsla(const Hsla& color) {
  float c = (1.0f - std::fabs(2.0f * color.l - 1.0f)) * color.s;
  float m = color.l - c / 2.0f;
  float hx = color.h * 6.0f;
  // fmod keeps the sign of the dividend, so a negative hue gives a negative
  // remainder here and lands in the last sector below.
  float x = c * (1.0f - std::fabs(std::fmod(hx, 2.0f) - 1.0f));
  float r = 0;
  float g = 0;
  float b = 0;
  switch (base::saturate_cast<std::int32_t>(std::floor(hx))) {
    case 0:
    case 6:  // a hue of exactly one turn
      r = c;
      g = x;
      break;
    case 1:
      r = x;
      g = c;
      break;
    case 2:
      g = c;
      b = x;
      break;
    case 3:
      g = x;
      b = c;
      break;
    case 4:
      r = x;
      b = c;
      break;
    default:  // 5, and hues below 0 or above 7/6 of a turn
      r = c;
      b = x;
      break;
  }
  return {clamp_unit(r + m), clamp_unit(g + m), clamp_unit(b + m), color.a};
}

Hsla hsla_from_rgba(const Rgba& color) {
  // fmax and fmin ignore a NaN operand when the other is a number.
  float max = std::fmax(std::fmax(color.r, color.g), color.b);
  float min = std::fmin(std::fmin(color.r, color.g), color.b);
  float delta = max - min;
  float l = (min + max) * 0.5f;
  float s = 0;
  if (l != 0.0f && l != 1.0f)
    s = l < 0.5f ? delta / (2.0f * l) : delta / (2.0f - 2.0f * l);
  float h = 0;
  if (delta != 0.0f) {
    if (max == color.r) {
      float sector = std::fmod((color.g - color.b) / delta, 6.0f);
      if (sector < 0.0f)
        sector += 6.0f;
      h = sector / 6.0f;
    } else if (max == color.g) {
      h = ((color.b - color.r) / delta + 2.0f) / 6.0f;
    } else {
      h = ((color.r - color.g) / delta + 4.0f) / 6.0f;
    }
  }
  return {h, s, l, color.a};
}

Rgba Hsla::to_rgba() const { return rgba_from_hsla(*this); }

Hsla Rgba::to_hsla() const { return hsla_from_rgba(*this); }

Hsla Hsla::blend(const Hsla& other) const {
  if (other.a >= 1.0f)
    return other;
  if (other.a <= 0.0f)
    return *this;
  Rgba base = rgba_from_hsla(*this);
  Rgba over = rgba_from_hsla(other);
  float keep = 1.0f - other.a;
  Rgba mixed{over.r * other.a + base.r * keep, over.g * other.a + base.g * keep, over.b * other.a + base.b * keep,
             a};
  Hsla result = hsla_from_rgba(mixed);
  result.a = a;
  return result;
}

base::Result<Rgba> Rgba::try_from(std::string_view text) { return parse_hex(text); }

}  // namespace fendrel
