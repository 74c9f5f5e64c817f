// The pull reader: tokens, strings, numbers, containers and error positions.
#include "base/json/reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "base/json/utf8.h"
#include "base/json/writer.h"

namespace base::json {

// Reads JSON text on demand, one value at a time, without building a tree. Callers look ahead with
// peek, take a scalar with a read method, or open a container and loop on next_key or
// next_element, which also consume the closing bracket. The reader's position, depth and
// first-item flag carry the state between calls. Errors go through fail, which keeps the first one
// and returns false, so a false from the loop methods means either the end or a failure. Calling
// finish after the outermost value checks that nothing but whitespace follows.
int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

namespace {

// 1 for bytes that end the fast scan inside a string.
constexpr std::array<unsigned char, 256> make_string_stops() {
  std::array<unsigned char, 256> stops{};
  for (int c = 0; c < 0x20; ++c)
    stops[c] = 1;
  stops['"'] = 1;
  stops['\\'] = 1;
  for (int c = 0x80; c < 0x100; ++c)
    stops[c] = 1;
  return stops;
}
constexpr std::array<unsigned char, 256> k_string_stops = make_string_stops();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Writes UTF-8, choosing one to four bytes by the size of the code point. For 0x20AC the third
// branch gives E2, 82, AC. Surrogates are not checked here; parse_string has rejected or combined
// them before it calls.
void append_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string describe(const Number& number) {
  switch (number.kind) {
    case Number::Kind::Unsigned:
      return fmt::format("integer `{}`", number.u);
    case Number::Kind::Signed:
      return fmt::format("integer `{}`", number.i);
    case Number::Kind::Float: {
      std::string text = "floating point `";
      append_double(text, number.d);
      text += '`';
      return text;
    }
  }
  // Control arriving here is undefined behaviour, so a kind added to Number needs its own case
  // above.
  __builtin_unreachable();
}

std::string describe_string(std::string_view text) {
  std::string out = "string ";
  append_escaped(out, text);
  return out;
}

// Builds the tail of an error message from a list of names. With a, b and c it appends "one of
// `a`, `b`, `c`"; with none, the array is not read.
void append_expected_names(std::string& out, const std::string_view* names, std::size_t count) {
  if (count == 0) {
    out += "there are no variants";
    return;
  }
  if (count == 1) {
    out += fmt::format("`{}`", names[0]);
    return;
  }
  if (count == 2) {
    out += fmt::format("`{}` or `{}`", names[0], names[1]);
    return;
  }
  out += "one of ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0)
      out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
}

void Reader::skip_whitespace() {
  while (m_position < m_text.size()) {
    char c = m_text[m_position];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r')
      return;
    ++m_position;
  }
}

// Judges by the first byte alone and consumes the whitespace before it, but not the token. Text
// such as `nope` is thus reported as Null, and the mismatch comes to light in parse_literal.
Token Reader::peek() {
  skip_whitespace();
  if (m_position >= m_text.size())
    return Token::End;
  switch (m_text[m_position]) {
    case 'n': return Token::Null;
    case 't':
    case 'f': return Token::Boolean;
    case '"': return Token::String;
    case '[': return Token::Array;
    case '{': return Token::Object;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      return Token::Number;
    default:
      return Token::Invalid;
  }
}

// Only the first failure is stored, with the position at that moment, so callers that scan with a
// local index set m_position before calling. Later calls while unwinding leave it untouched. The
// constant false lets callers write `return fail(...)`.
bool Reader::fail(std::string message) {
  if (!m_failed) {
    m_failed = true;
    m_error = std::move(message);
    m_error_position = m_position;
  }
  return false;
}

bool Reader::unexpected_eof_or(std::string_view message) {
  if (m_position >= m_text.size())
    return fail("EOF while parsing a value");
  return fail(std::string(message));
}

std::string Reader::error_message() const {
  std::size_t position = std::min(m_error_position, m_text.size());
  std::string_view before = m_text.substr(0, position);
  std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  std::size_t last_newline = before.rfind('\n');
  std::size_t column = last_newline == std::string_view::npos ? position : position - last_newline - 1;
  return fmt::format("{} at line {} column {}", m_error, line, column);
}

// Goes back to a marked place. Depth and the first-item flag must return together with the
// position, or the next container call would expect the wrong separator or miscount nesting. A
// failure already recorded stays recorded.
void Reader::reset(Mark mark) {
  m_position = mark.position;
  m_depth = mark.depth;
  m_first = mark.first;
}

// Advances byte by byte so that a mismatch is reported at the differing byte: `trux` fails at
// offset 3 of the word. What follows a complete word is left to the next call.
bool Reader::parse_literal(std::string_view word) {
  for (char expected : word) {
    if (m_position >= m_text.size())
      return fail("EOF while parsing a value");
    if (m_text[m_position] != expected)
      return fail("expected ident");
    ++m_position;
  }
  return true;
}

bool Reader::read_null() {
  if (peek() != Token::Null)
    return fail_invalid_type("unit");
  return parse_literal("null");
}

bool Reader::read_boolean(bool& out) {
  skip_whitespace();
  if (m_position < m_text.size() && m_text[m_position] == 't') {
    out = true;
    return parse_literal("true");
  }
  if (m_position < m_text.size() && m_text[m_position] == 'f') {
    out = false;
    return parse_literal("false");
  }
  return fail_invalid_type("a boolean");
}

// The nearest finite double of a number whose digits run from `first` to
// `last` and that does not fit a double: beyond the largest, or nearer to 0
// than the smallest. Its order of magnitude tells which.
static double nearest_out_of_range(const char* first, const char* last) {
  const bool negative = first < last && *first == '-';
  const char* p = negative ? first + 1 : first;
  // The place of the first significant digit, counted from the point.
  std::int64_t place = 0;
  // Zeros before the first significant digit must not count towards the magnitude. 123.4 gives
  // place 3, and 0.001 gives place -2, since each zero straight after the point lowers it by one.
  bool seen = false;
  for (; p < last && *p != '.' && *p != 'e' && *p != 'E'; ++p) {
    if (*p != '0')
      seen = true;
    if (seen)
      ++place;
  }
  if (p < last && *p == '.') {
    for (++p; p < last && *p != 'e' && *p != 'E'; ++p) {
      if (seen)
        continue;
      if (*p != '0')
        seen = true;
      else
        --place;
    }
  }
  std::int64_t exponent = 0;
  if (p < last) {
    ++p;
    const bool down = p < last && *p == '-';
    if (p < last && (*p == '-' || *p == '+'))
      ++p;
    // Saturated well past any double's range.
    for (; p < last; ++p)
      exponent = std::min<std::int64_t>(exponent * 10 + (*p - '0'), 1'000'000);
    if (down)
      exponent = -exponent;
  }
  // The value lies between 10^(place+exponent-1) and 10^(place+exponent), and the number is
  // already known not to fit. 1e400 gives 1 + 400 = 401 and so the largest double; 1e-400 gives
  // -399 and so zero.
  const double magnitude = place + exponent > 0 ? std::numeric_limits<double>::max() : 0.0;
  return negative ? -magnitude : magnitude;
}

// Checks the JSON grammar by hand first, then converts the span found. The order matters because
// from_chars accepts forms that JSON forbids, such as leading zeros.
bool Reader::read_number(Number& out, OutOfRange out_of_range) {
  skip_whitespace();
  std::size_t start = m_position;
  std::size_t p = m_position;
  std::size_t size = m_text.size();
  bool negative = false;
  if (p < size && m_text[p] == '-') {
    negative = true;
    ++p;
  }
  if (p >= size) {
    m_position = p;
    return fail("EOF while parsing a value");
  }
  if (!is_digit(m_text[p])) {
    m_position = p;
    return fail("invalid number");
  }
  // A leading zero ends the whole part. For `01` the number is 0 and the `1` stays in the text,
  // where the next structural check rejects it.
  if (m_text[p] == '0') {
    ++p;
  } else {
    while (p < size && is_digit(m_text[p]))
      ++p;
  }
  bool integral = true;
  if (p < size && m_text[p] == '.') {
    integral = false;
    ++p;
    if (p >= size || !is_digit(m_text[p])) {
      m_position = p;
      return p >= size ? fail("EOF while parsing a value") : fail("invalid number");
    }
    while (p < size && is_digit(m_text[p]))
      ++p;
  }
  if (p < size && (m_text[p] == 'e' || m_text[p] == 'E')) {
    integral = false;
    ++p;
    if (p < size && (m_text[p] == '+' || m_text[p] == '-'))
      ++p;
    if (p >= size || !is_digit(m_text[p])) {
      m_position = p;
      return p >= size ? fail("EOF while parsing a value") : fail("invalid number");
    }
    while (p < size && is_digit(m_text[p]))
      ++p;
  }
  const char* first = m_text.data() + start;
  const char* last = m_text.data() + p;
  // Moved before the conversion, so a range error is reported at the end of the number.
  m_position = p;
  if (integral) {
    if (!negative) {
      // Both the error code and the end pointer are checked, so a partial conversion does not
      // count. 18446744073709551615 still fits as Unsigned; one more overflows and falls through
      // to the floating point conversion.
      auto result = std::from_chars(first, last, out.u);
      if (result.ec == std::errc() && result.ptr == last) {
        out.kind = Number::Kind::Unsigned;
        return true;
      }
    } else {
      auto result = std::from_chars(first, last, out.i);
      if (result.ec == std::errc() && result.ptr == last) {
        out.kind = Number::Kind::Signed;
        return true;
      }
    }
    // A whole number beyond 64 bits is read as floating point.
  }
  auto result = std::from_chars(first, last, out.d);
  if (result.ec == std::errc::result_out_of_range && result.ptr == last && out_of_range == OutOfRange::Nearest)
    out.d = nearest_out_of_range(first, last);
  else if (result.ec != std::errc() || result.ptr != last)
    return fail("number out of range");
  out.kind = Number::Kind::Float;
  return true;
}

// Without escapes the result is a view straight into the input; with escapes it is a view of
// m_scratch, which the next escaped string overwrites. A caller that keeps the text across further
// reads must copy it.
bool Reader::parse_string(std::string_view& out) {
  // The reader stands on the opening quotation mark.
  ++m_position;
  const char* data = m_text.data();
  std::size_t size = m_text.size();
  std::size_t start = m_position;
  std::size_t p = m_position;
  bool escaped = false;
  for (;;) {
    // The cast matters where char is signed: a byte from 0x80 up would otherwise become a negative
    // index.
    while (p < size && !k_string_stops[static_cast<unsigned char>(data[p])])
      ++p;
    if (p >= size) {
      m_position = p;
      return fail("EOF while parsing a string");
    }
    auto c = static_cast<unsigned char>(data[p]);
    if (c == '"') {
      if (!escaped) {
        out = m_text.substr(start, p - start);
      } else {
        m_scratch.append(data + start, p - start);
        out = m_scratch;
      }
      m_position = p + 1;
      return true;
    }
    if (c >= 0x80) {
      auto* at = reinterpret_cast<const unsigned char*>(data + p);
      // A valid multibyte sequence is stepped over whole and stays part of the current run; a
      // length of 0 marks an invalid one.
      std::size_t length = utf8::sequence(at, reinterpret_cast<const unsigned char*>(data + size));
      if (length == 0) {
        m_position = p + 1;
        return fail("invalid unicode code point");
      }
      p += length;
      continue;
    }
    if (c < 0x20) {
      m_position = p + 1;
      return fail("control character (\\u0000-\\u001F) found while parsing a string");
    }
    // A backslash: from here on the text is assembled in scratch space.
    if (!escaped) {
      escaped = true;
      m_scratch.clear();
    }
    // Copies the plain run since `start` before decoding the escape. After the escape `start`
    // moves behind it, so each run is copied once: `ab\ncd` appends ab, the newline, then cd at
    // the closing quotation mark.
    m_scratch.append(data + start, p - start);
    ++p;
    if (p >= size) {
      m_position = p;
      return fail("EOF while parsing a string");
    }
    char e = data[p++];
    switch (e) {
      case '"': m_scratch += '"'; break;
      case '\\': m_scratch += '\\'; break;
      case '/': m_scratch += '/'; break;
      case 'b': m_scratch += '\b'; break;
      case 'f': m_scratch += '\f'; break;
      case 'n': m_scratch += '\n'; break;
      case 'r': m_scratch += '\r'; break;
      case 't': m_scratch += '\t'; break;
      case 'u': {
        // Needs four bytes in the text and moves `p` past them only on success. On a bad digit the
        // error position is just behind that digit.
        auto read_hex = [&](std::uint32_t& value) -> bool {
          if (p + 4 > size) {
            m_position = size;
            return fail("EOF while parsing a string");
          }
          value = 0;
          for (int i = 0; i < 4; ++i) {
            int digit = hex_value(data[p + static_cast<std::size_t>(i)]);
            if (digit < 0) {
              m_position = p + static_cast<std::size_t>(i) + 1;
              return fail("invalid escape");
            }
            value = value * 16 + static_cast<std::uint32_t>(digit);
          }
          p += 4;
          return true;
        };
        std::uint32_t cp = 0;
        if (!read_hex(cp))
          return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
          m_position = p;
          return fail("lone trailing surrogate in hex escape");
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (p + 2 > size || data[p] != '\\' || data[p + 1] != 'u') {
            m_position = p;
            // Text that ends where the second escape could still follow counts as cut short, not
            // as a lone surrogate.
            bool cut = p >= size || (data[p] == '\\' && p + 1 >= size);
            return cut ? fail("EOF while parsing a string") : fail("lone leading surrogate in hex escape");
          }
          p += 2;
          std::uint32_t low = 0;
          if (!read_hex(low))
            return false;
          if (low < 0xDC00 || low > 0xDFFF) {
            m_position = p;
            return fail("lone leading surrogate in hex escape");
          }
          // Each half carries ten bits above 0x10000. For D83D and DE00 this is 0x10000 + (0x3D <<
          // 10) + 0x200 = 0x1F600.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_code_point(m_scratch, cp);
        break;
      }
      default:
        m_position = p;
        return fail("invalid escape");
    }
    start = p;
  }
}

bool Reader::read_string(std::string_view& out) {
  if (peek() != Token::String)
    return fail_invalid_type("a string");
  return parse_string(out);
}

bool Reader::read_string(std::string& out) {
  std::string_view view;
  if (!read_string(view))
    return false;
  // Copies, so the result outlives both the scratch buffer and the input text.
  out.assign(view);
  return true;
}

// Expects the reader to stand on the opening bracket, which the callers have checked with peek.
// The depth taken here is given back by next_key or next_element at the closing bracket, so a
// container has to be read to its end for the count to balance.
bool Reader::open_container() {
  if (m_depth >= k_max_depth)
    return fail("recursion limit exceeded");
  ++m_depth;
  ++m_position;
  m_first = true;
  return true;
}

bool Reader::begin_object() {
  if (peek() != Token::Object)
    return fail_invalid_type("a map");
  return open_container();
}

bool Reader::begin_array() {
  if (peek() != Token::Array)
    return fail_invalid_type("a sequence");
  return open_container();
}

// Returns true with the reader behind the colon, ready for the value, which the caller must
// consume before the next call. After an escaped key the view points into m_scratch, so use or
// copy it before reading a value.
bool Reader::next_key(std::string_view& key) {
  if (m_failed)
    return false;
  skip_whitespace();
  if (m_position >= m_text.size())
    return fail("EOF while parsing an object");
  char c = m_text[m_position];
  if (m_first) {
    // One flag serves all nesting levels: it is cleared before any inner container can open, and
    // the inner one clears it again before closing. The outer container therefore resumes
    // expecting a comma or its end.
    m_first = false;
    if (c == '}') {
      ++m_position;
      --m_depth;
      return false;
    }
  } else {
    if (c == '}') {
      ++m_position;
      --m_depth;
      return false;
    }
    if (c != ',')
      return fail("expected `,` or `}`");
    ++m_position;
    skip_whitespace();
    if (m_position >= m_text.size())
      return fail("EOF while parsing a value");
    c = m_text[m_position];
    // Checked apart from the key test below so that `{"a":1,}` gets its own message.
    if (c == '}')
      return fail("trailing comma");
  }
  if (c != '"')
    return fail("key must be a string");
  if (!parse_string(key))
    return false;
  skip_whitespace();
  if (m_position >= m_text.size())
    return fail("EOF while parsing an object");
  if (m_text[m_position] != ':')
    return fail("expected `:`");
  ++m_position;
  return true;
}

bool Reader::next_element() {
  if (m_failed)
    return false;
  skip_whitespace();
  if (m_position >= m_text.size())
    return fail("EOF while parsing a list");
  char c = m_text[m_position];
  if (m_first) {
    m_first = false;
    if (c == ']') {
      ++m_position;
      --m_depth;
      return false;
    }
    // The element itself is not examined. For `[,` this returns true, and reading the value then
    // fails.
    return true;
  }
  if (c == ']') {
    ++m_position;
    --m_depth;
    return false;
  }
  if (c != ',')
    return fail("expected `,` or `]`");
  ++m_position;
  skip_whitespace();
  if (m_position >= m_text.size())
    return fail("EOF while parsing a value");
  if (m_text[m_position] == ']')
    return fail("trailing comma");
  return true;
}

// Validates while skipping, so malformed text inside an ignored value still fails. It calls itself
// for nested values, and open_container bounds that recursion through k_max_depth.
bool Reader::skip_value() {
  switch (peek()) {
    case Token::Null:
      return parse_literal("null");
    case Token::Boolean: {
      bool ignored;
      return read_boolean(ignored);
    }
    case Token::Number: {
      // Whatever it is, it is passed over.
      Number ignored;
      return read_number(ignored, OutOfRange::Nearest);
    }
    case Token::String: {
      std::string_view ignored;
      return parse_string(ignored);
    }
    case Token::Array:
      if (!open_container())
        return false;
      while (next_element()) {
        if (!skip_value())
          return false;
      }
      // The loop ends both at the closing bracket and on an error; the flag tells them apart.
      return !m_failed;
    case Token::Object: {
      if (!open_container())
        return false;
      std::string_view key;
      while (next_key(key)) {
        if (!skip_value())
          return false;
      }
      return !m_failed;
    }
    case Token::End:
      return fail("EOF while parsing a value");
    case Token::Invalid:
      return fail("expected value");
  }
  __builtin_unreachable();
}

bool Reader::skip_member() { return m_pass_over_unknown ? skip_value_unnested() : skip_value(); }

// Does the work of skip_value with an explicit stack in place of recursion, so deep nesting costs
// heap bits and not call frames. It bypasses open_container and its k_max_depth check; the limit
// here is k_max_skipped_depth, counted from the skipped value.
bool Reader::skip_value_unnested() {
  // Which containers are open inside the skipped value: true for an object.
  std::vector<bool> open;
  for (;;) {
    switch (peek()) {
      case Token::Null:
        if (!parse_literal("null"))
          return false;
        break;
      case Token::Boolean: {
        bool ignored;
        if (!read_boolean(ignored))
          return false;
        break;
      }
      case Token::Number: {
        Number ignored;
        if (!read_number(ignored, OutOfRange::Nearest))
          return false;
        break;
      }
      case Token::String: {
        std::string_view ignored;
        if (!parse_string(ignored))
          return false;
        break;
      }
      case Token::Array:
      case Token::Object:
        if (open.size() >= k_max_skipped_depth)
          return fail("recursion limit exceeded");
        // The position has not moved since the switch, so this second peek sees the same bracket.
        open.push_back(peek() == Token::Object);
        // The closing bracket takes the count back off.
        ++m_depth;
        ++m_position;
        m_first = true;
        break;
      case Token::End:
        return fail("EOF while parsing a value");
      case Token::Invalid:
        return fail("expected value");
    }
    // On to the next value inside, closing what has ended.
    for (;;) {
      if (open.empty())
        return !m_failed;
      std::string_view key;
      // The top of the stack picks the matching call, which checks separators and lowers m_depth
      // at a closing bracket.
      const bool more = open.back() ? next_key(key) : next_element();
      if (m_failed)
        return false;
      if (more)
        break;
      open.pop_back();
    }
  }
}

bool Reader::finish() {
  if (m_failed)
    return false;
  skip_whitespace();
  if (m_position < m_text.size())
    return fail("trailing characters");
  return true;
}

// Reads the offending scalar so that the message can quote it, which also puts the error position
// behind it. If that scalar is itself malformed, its own error is kept. Containers are only named
// and not consumed, so there the position stays on the bracket.
bool Reader::fail_invalid_type(std::string_view expected) {
  std::string found;
  switch (peek()) {
    case Token::Null:
      if (!parse_literal("null"))
        return false;
      found = "null";
      break;
    case Token::Boolean: {
      // Indexing is in range because peek has just skipped whitespace and seen a `t` or an `f`
      // here.
      bool value = m_text[m_position] == 't';
      if (!parse_literal(value ? "true" : "false"))
        return false;
      found = value ? "boolean `true`" : "boolean `false`";
      break;
    }
    case Token::Number: {
      Number number;
      if (!read_number(number))
        return false;
      found = describe(number);
      break;
    }
    case Token::String: {
      std::string_view text;
      if (!parse_string(text))
        return false;
      found = describe_string(text);
      break;
    }
    case Token::Array:
      found = "sequence";
      break;
    case Token::Object:
      found = "map";
      break;
    case Token::End:
      return fail("EOF while parsing a value");
    case Token::Invalid:
      return fail("expected value");
  }
  return fail(fmt::format("invalid type: {}, expected {}", found, expected));
}

// Unlike fail_invalid_type this reads nothing: the caller has already consumed the value and
// supplies its description, so the error position is wherever the reader now stands.
bool Reader::fail_invalid_value(std::string_view found, std::string_view expected) {
  return fail(fmt::format("invalid value: {}, expected {}", found, expected));
}

bool Reader::fail_invalid_length(std::size_t count, std::string_view expected) {
  return fail(fmt::format("invalid length {}, expected {}", count, expected));
}

bool Reader::fail_missing_field(std::string_view name) {
  return fail(fmt::format("missing field `{}`", name));
}

bool Reader::fail_duplicate_field(std::string_view name) {
  return fail(fmt::format("duplicate field `{}`", name));
}

}  // namespace base::json
