// Number and path readers shared by every record.
#include "engine/json/codec.h"

#include <charconv>

namespace engine::json {

bool read_u64(Reader& r, std::uint64_t& v, std::uint64_t max, std::string_view expected) {
  if (r.peek() != Token::Number)
    return r.fail_invalid_type(expected);
  Number number;
  if (!r.read_number(number))
    return false;
  switch (number.kind) {
    case Number::Kind::Unsigned:
      // The caller's limit narrows the range: the 32-bit codec passes UINT32_MAX, so 4294967295 is
      // read and 4294967296 fails. `v` is written only on success.
      if (number.u > max)
        return r.fail_invalid_value(describe(number), expected);
      v = number.u;
      return true;
    case Number::Kind::Signed:
      return r.fail_invalid_value(describe(number), expected);
    case Number::Kind::Float:
      return r.fail(fmt::format("invalid type: {}, expected {}", describe(number), expected));
  }
  // Each kind returns above. A new Number::Kind needs its own case in all three readers, since
  // reaching this point is undefined behaviour.
  __builtin_unreachable();
}

bool read_i64(Reader& r, std::int64_t& v) {
  if (r.peek() != Token::Number)
    return r.fail_invalid_type("i64");
  Number number;
  if (!r.read_number(number))
    return false;
  switch (number.kind) {
    case Number::Kind::Unsigned:
      // Must come before the cast: 9223372036854775807 still fits, while one more would turn
      // negative.
      if (number.u > static_cast<std::uint64_t>(INT64_MAX))
        return r.fail_invalid_value(describe(number), "i64");
      v = static_cast<std::int64_t>(number.u);
      return true;
    case Number::Kind::Signed:
      v = number.i;
      return true;
    case Number::Kind::Float:
      return r.fail(fmt::format("invalid type: {}, expected i64", describe(number)));
  }
  __builtin_unreachable();
}

bool read_f64(Reader& r, double& v) {
  if (r.peek() != Token::Number)
    return r.fail_invalid_type("f64");
  Number number;
  if (!r.read_number(number))
    return false;
  switch (number.kind) {
    case Number::Kind::Unsigned:
      // Whole numbers are accepted as doubles, but above 2^53 they may be rounded:
      // 9007199254740993 becomes 9007199254740992.
      v = static_cast<double>(number.u);
      return true;
    case Number::Kind::Signed:
      v = static_cast<double>(number.i);
      return true;
    case Number::Kind::Float:
      v = number.d;
      return true;
  }
  __builtin_unreachable();
}

bool parse_u64_key(Reader& r, std::string_view key, std::uint64_t& out) {
  // Signs, spaces and the empty key are refused here. Leading zeros pass, so "07" and "7" are the
  // same key and the map reader keeps the later value.
  bool digits = !key.empty() && key.find_first_not_of("0123456789") == std::string_view::npos;
  if (digits) {
    auto result = std::from_chars(key.data(), key.data() + key.size(), out);
    // A key of digits can still be too large: 18446744073709551616 makes from_chars report out of
    // range and ends in the same failure as a key with letters.
    if (result.ec == std::errc() && result.ptr == key.data() + key.size())
      return true;
  }
  return r.fail_invalid_value(describe_string(key), "a decimal whole number");
}

bool Codec<std::filesystem::path>::read(Reader& r, std::filesystem::path& v) {
  if (r.peek() != Token::String)
    return r.fail_invalid_type("path string");
  std::string_view text;
  if (!r.read_string(text))
    return false;
  // The path makes its own copy of the characters, so it doesn't depend on how long the reader's
  // view stays valid.
  v = std::filesystem::path(text);
  return true;
}

}  // namespace engine::json
