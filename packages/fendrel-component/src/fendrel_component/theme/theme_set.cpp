// Reading theme-set documents in one pass, straight from the text.
#include "fendrel_component/theme/theme_set.h"

#include <algorithm>
#include <bitset>
#include <cfloat>
#include <cmath>
#include <utility>

#include <fmt/format.h>

namespace fendrel_component::theme::schema {

namespace {

constexpr std::array<std::string_view, k_theme_color_count> k_theme_color_keys{
#define FENDREL_THEME_KEY(index, key, field) key,
#include "fendrel_component/theme/theme_keys.def"
};

// The keys sorted by their bytes, each with its field, for lookup by halves.
constexpr auto k_theme_colors_by_key = [] {
  std::array<std::pair<std::string_view, std::uint8_t>, k_theme_color_count> sorted{};
  for (std::size_t index = 0; index < k_theme_color_count; ++index)
    sorted[index] = {k_theme_color_keys[index], static_cast<std::uint8_t>(index)};
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}();

static_assert(std::adjacent_find(k_theme_colors_by_key.begin(), k_theme_colors_by_key.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }) ==
                  k_theme_colors_by_key.end(),
              "every colour key is written once");

}  // namespace

const std::array<std::string_view, k_theme_color_count> ThemeConfigColors::keys = k_theme_color_keys;

std::optional<std::size_t> ThemeConfigColors::index_of(std::string_view key) {
  auto found = std::lower_bound(k_theme_colors_by_key.begin(), k_theme_colors_by_key.end(), key,
                                [](const auto& entry, std::string_view wanted) { return entry.first < wanted; });
  if (found == k_theme_colors_by_key.end() || found->first != key)
    return std::nullopt;
  return found->second;
}

std::optional<std::string_view> ThemeConfigColors::text(std::size_t index) const {
  switch (index) {
#define FENDREL_THEME_KEY(index, key, field) \
  case index:                                \
    if (!field)                              \
      return std::nullopt;                   \
    return std::string_view(*field);
#include "fendrel_component/theme/theme_keys.def"
    default:
      return std::nullopt;
  }
}

void ThemeConfigColors::set(std::size_t index, std::optional<std::string_view> value) {
  switch (index) {
#define FENDREL_THEME_KEY(index, key, field) \
  case index:                                \
    if (value)                               \
      field.emplace(*value);                 \
    else                                     \
      field.reset();                         \
    return;
#include "fendrel_component/theme/theme_keys.def"
    default:
      return;
  }
}

base::Result<ThemeSet> ThemeSet::from_json(std::string_view text) {
  base::json::Reader reader(text);
  // Unknown members are passed over whatever their nesting; only what the
  // set's records read counts against the limit.
  reader.pass_over_unknown_members(true);
  ThemeSet set;
  if (!base::json::read(reader, set) || !reader.finish())
    return base::failure(reader.error_message());
  return set;
}

}  // namespace fendrel_component::theme::schema

namespace base::json {

namespace {

using fendrel_component::theme::schema::k_theme_color_count;
using fendrel_component::theme::schema::ThemeConfig;
using fendrel_component::theme::schema::ThemeConfigColors;
using fendrel_component::theme::schema::ThemeSet;

// The nearest 32-bit float of any double: beyond the largest float by half a
// step or more it is infinite, as the conversion of IEEE arithmetic rounds.
float schema_nearest_float(double value) {
  constexpr double k_rounds_to_infinity = 0x1.ffffffp127;
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
    float magnitude = std::fabs(value) >= k_rounds_to_infinity ? INFINITY : FLT_MAX;
    return std::signbit(value) ? -magnitude : magnitude;
  }
  return static_cast<float>(value);
}

// Optional 32-bit sizes: any JSON number, whole or not, negative ones too.
bool schema_read_value(Reader& reader, std::optional<float>& value) {
  Token token = reader.peek();
  if (token == Token::Null) {
    value.reset();
    return reader.read_null();
  }
  if (token != Token::Number)
    return reader.fail_invalid_type("f32");
  double number = 0;
  if (!read_f64(reader, number))
    return false;
  value = schema_nearest_float(number);
  return true;
}

// Optional radii: whole numbers from 0 without fraction or exponent. A
// negative one is an invalid value; a fractional one, or one beyond 64 bits,
// an invalid type ("floating point `6.5`").
bool schema_read_value(Reader& reader, std::optional<std::uint64_t>& value) {
  if (reader.peek() == Token::Null) {
    value.reset();
    return reader.read_null();
  }
  std::uint64_t number = 0;
  if (!read_u64(reader, number, UINT64_MAX, "usize"))
    return false;
  value = number;
  return true;
}

template <class M>
bool schema_read_value(Reader& reader, M& value) {
  return json::read(reader, value);
}

template <class T, std::size_t I>
bool schema_read_member(Reader& reader, void* record) {
  static constexpr auto member = std::get<I>(Record<T>::fields).member;
  return schema_read_value(reader, static_cast<T*>(record)->*member);
}

// The record's table as the generic member reader takes it. Nothing writes
// these records, so no writer is given.
template <class T>
constexpr auto schema_members = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<detail::MemberOps, sizeof...(I)>{
      detail::MemberOps{std::get<I>(Record<T>::fields).name, std::get<I>(Record<T>::fields).presence,
                        &schema_read_member<T, I>, nullptr}...};
}(std::make_index_sequence<detail::field_count<T>()>{});

// One record: an object by the table; or an array of the field values in
// declaration order, which may end early (the rest keep their defaults) but
// not run past the last field.
template <class T>
bool schema_read_record(Reader& reader, T& out) {
  T fresh{};
  const auto& members = schema_members<T>;
  Token token = reader.peek();
  if (token == Token::Object) {
    if (!reader.begin_object() || !detail::read_members(reader, &fresh, members, {}, detail::TagKey::None))
      return false;
  } else if (token == Token::Array) {
    if (!reader.begin_array())
      return false;
    std::size_t given = 0;
    for (;;) {
      if (!reader.next_element()) {
        if (reader.failed())
          return false;
        break;
      }
      if (given == members.size())
        return reader.fail("trailing characters");
      if (!members[given].read(reader, &fresh))
        return false;
      ++given;
    }
  } else {
    return reader.fail_invalid_type(fmt::format("struct {}", Record<T>::name));
  }
  out = std::move(fresh);
  return true;
}

// A colour value: a string, or null for absent.
bool schema_read_color_text(Reader& reader, ThemeConfigColors& colors, std::size_t index) {
  Token token = reader.peek();
  if (token == Token::Null)
    return reader.read_null();
  if (token != Token::String)
    return reader.fail_invalid_type("a string");
  std::string_view text;
  if (!reader.read_string(text))
    return false;
  colors.set(index, text);
  return true;
}

}  // namespace

bool Codec<fendrel::SharedString>::read(Reader& reader, fendrel::SharedString& text) {
  std::string_view view;
  if (!reader.read_string(view))
    return false;
  text = fendrel::SharedString(view);
  return true;
}

bool Codec<ThemeConfigColors>::read(Reader& reader, ThemeConfigColors& colors) {
  ThemeConfigColors fresh;
  Token token = reader.peek();
  if (token == Token::Array) {
    if (!reader.begin_array())
      return false;
    std::size_t given = 0;
    for (;;) {
      if (!reader.next_element()) {
        if (reader.failed())
          return false;
        break;
      }
      if (given == k_theme_color_count)
        return reader.fail("trailing characters");
      if (!schema_read_color_text(reader, fresh, given))
        return false;
      ++given;
    }
    if (given < k_theme_color_count)
      return reader.fail_invalid_length(given, "struct ThemeConfigColors with 140 elements");
    colors = std::move(fresh);
    return true;
  }
  if (token != Token::Object)
    return reader.fail_invalid_type("struct ThemeConfigColors");
  if (!reader.begin_object())
    return false;
  std::bitset<k_theme_color_count> seen;
  std::string_view key;
  while (reader.next_key(key)) {
    std::optional<std::size_t> index = ThemeConfigColors::index_of(key);
    if (!index) {
      if (!reader.skip_member())
        return false;
      continue;
    }
    if (seen[*index])
      return reader.fail_duplicate_field(key);
    seen.set(*index);
    if (!schema_read_color_text(reader, fresh, *index))
      return false;
  }
  if (reader.failed())
    return false;
  colors = std::move(fresh);
  return true;
}

bool Codec<ThemeConfig>::read(Reader& reader, ThemeConfig& config) { return schema_read_record(reader, config); }

bool Codec<ThemeSet>::read(Reader& reader, ThemeSet& set) { return schema_read_record(reader, set); }

}  // namespace base::json
