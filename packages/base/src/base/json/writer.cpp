// JSON writing: escaping, numbers and the compact and pretty layouts.
#include "base/json/writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/json/utf8.h"

namespace base::json {

namespace {

// 0: copy as is; 1: needs an escape; 2: non-ASCII lead byte to check.
constexpr std::array<unsigned char, 256> make_classes() {
  // Value-initialisation leaves every other byte at 0, so DEL (0x7F) is copied unescaped, as JSON
  // allows.
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 0x20; ++c)
    classes[c] = 1;
  classes['"'] = 1;
  classes['\\'] = 1;
  for (int c = 0x80; c < 0x100; ++c)
    classes[c] = 2;
  return classes;
}
constexpr std::array<unsigned char, 256> k_classes = make_classes();

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  constexpr char hex[] = "0123456789abcdef";
  char text[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
  out.append(text, 6);
}

}  // namespace

bool valid_utf8(std::string_view text) {
  auto* p = reinterpret_cast<const unsigned char*>(text.data());
  auto* end = p + text.size();
  while (p < end) {
    // Agents' lines are mostly ASCII: eight bytes at a time while no byte
    // has its high bit set.
    if (end - p >= 8) {
      std::uint64_t word;
      // The copy avoids an unaligned or aliasing read, and the mask test gives the same answer in
      // either byte order.
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    if (*p < 0x80) {
      ++p;
      continue;
    }
    std::size_t length = utf8::sequence(p, end);
    if (length == 0)
      return false;
    p += length;
  }
  return true;
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  auto* p = begin;
  auto* end = p + text.size();
  // Start of the bytes not yet copied. Valid stretches, ASCII or not, only move p and are appended
  // in one piece when a bad sequence or the end is reached.
  auto* run = p;
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    std::size_t bad = 0;
    std::size_t length = utf8::sequence(p, end, &bad);
    if (length != 0) {
      p += length;
      continue;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    out += k_replacement;
    // bad is at least 1, so the loop always advances. For E2 82 41 it is 2: one replacement is
    // written and the 'A' is kept.
    p += bad;
    run = p;
  }
  out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
  return out;
}

void append_escaped(std::string& out, std::string_view text) {
  out += '"';
  auto* p = reinterpret_cast<const unsigned char*>(text.data());
  auto* end = p + text.size();
  auto* run = p;
  while (p < end) {
    unsigned char cls = k_classes[*p];
    if (cls == 0) {
      ++p;
      continue;
    }
    if (cls == 2) {
      std::size_t bad = 0;
      std::size_t length = utf8::sequence(p, end, &bad);
      if (length != 0) {
        p += length;
        continue;
      }
      out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
      out += k_replacement;
      p += bad;
      run = p;
      continue;
    }
    // Flush the pending run before the escape so the output keeps its order; the run then restarts
    // after the escaped byte.
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    append_escape(out, *p);
    ++p;
    run = p;
  }
  out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
  out += '"';
}

void append_double(std::string& out, double value) {
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  (void)error;  // 32 bytes always hold the shortest form of a double
  std::string_view written(text, static_cast<std::size_t>(end - text));
  // 3.0 arrives here as "3" and gains ".0", while "0.1" and "1e+300" already carry a mark and stay
  // as they are.
  out += written;
  // Keep whole numbers recognisable as floating point, as "3.0".
  if (written.find_first_of(".e") == std::string_view::npos)
    out += ".0";
}

void Writer::newline_indent() {
  m_out += '\n';
  // Uses the depth as already updated: openers raise it before their members, and closers lower it
  // first so the bracket lines up with its opening line.
  m_out.append(2 * static_cast<std::size_t>(m_depth), ' ');
}

// Writes whatever separates a value from what precedes it. After a key that is nothing, since
// key() has already written the comma, indentation and colon.
void Writer::before_value() {
  if (m_after_key) {
    m_after_key = false;
    return;
  }
  if (m_need_comma)
    m_out += ',';
  // At depth 0 there is no line break, so pretty output does not start with an empty line.
  if (m_style == Style::Pretty && m_depth > 0)
    newline_indent();
}

void Writer::begin_object() {
  before_value();
  m_out += '{';
  ++m_depth;
  // One flag serves all levels: opening clears it for the first member, and closing sets it
  // because the finished container is itself a value in its parent. In [[1],2] the inner close is
  // what yields the comma before 2.
  m_need_comma = false;
}

void Writer::end_object() {
  --m_depth;
  // A container that got no member is still "{}" in the pretty form.
  if (m_style == Style::Pretty && m_need_comma)
    newline_indent();
  m_out += '}';
  m_need_comma = true;
}

void Writer::begin_array() {
  before_value();
  m_out += '[';
  ++m_depth;
  m_need_comma = false;
}

void Writer::end_array() {
  --m_depth;
  if (m_style == Style::Pretty && m_need_comma)
    newline_indent();
  m_out += ']';
  m_need_comma = true;
}

// m_need_comma may still be true from the previous member while the value is pending;
// before_value() returns early on m_after_key, so no second comma appears.
void Writer::key(std::string_view name) {
  if (m_need_comma)
    m_out += ',';
  if (m_style == Style::Pretty)
    newline_indent();
  append_escaped(m_out, name);
  m_out += m_style == Style::Pretty ? ": " : ":";
  m_after_key = true;
}

void Writer::null() {
  before_value();
  m_out += "null";
  m_need_comma = true;
}

void Writer::boolean(bool value) {
  before_value();
  m_out += value ? "true" : "false";
  m_need_comma = true;
}

void Writer::integer(std::uint64_t value) {
  before_value();
  // The longest values take 20 characters (20 digits unsigned, or a sign and 19 digits), so
  // to_chars cannot run out of room.
  char text[24];
  auto result = std::to_chars(text, text + sizeof text, value);
  m_out.append(text, result.ptr);
  m_need_comma = true;
}

void Writer::integer(std::int64_t value) {
  before_value();
  char text[24];
  auto result = std::to_chars(text, text + sizeof text, value);
  m_out.append(text, result.ptr);
  m_need_comma = true;
}

void Writer::number(double value) {
  // Tested before before_value(), because null() calls it too and a second call would add another
  // separator.
  if (!std::isfinite(value)) {
    null();
    return;
  }
  before_value();
  append_double(m_out, value);
  m_need_comma = true;
}

void Writer::string(std::string_view text) {
  before_value();
  append_escaped(m_out, text);
  m_need_comma = true;
}

bool Writer::path(const std::filesystem::path& value) {
  const std::string& text = value.native();
  if (!valid_utf8(text)) {
    fail("path contains invalid UTF-8 characters");
    // Keep the output well-formed for a caller that goes on; json::encode
    // discards it anyway.
    null();
    return false;
  }
  string(text);
  return true;
}

// The text goes in unchecked and keeps its own layout, even in the pretty style.
void Writer::raw(std::string_view json) {
  before_value();
  m_out += json;
  m_need_comma = true;
}

// Keeps the first message only. It must not be empty, since failed() is judged by whether m_error
// has text.
void Writer::fail(std::string message) {
  if (m_error.empty())
    m_error = std::move(message);
}

}  // namespace base::json
