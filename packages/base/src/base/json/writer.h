// Writes JSON straight into a byte buffer, compact (the wire form) or pretty
// (two-space indentation, for state files), with the escaping the protocol fixes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace base::json {

enum class Style { Compact, Pretty };

// Appends to a caller-owned buffer. The writer does not check structure: the
// caller opens and closes containers and puts a key before each member value.
// A failed value (a path that is not UTF-8) marks the writer failed; the
// caller then discards what was written of the record (see json::encode).
//
// Thread-compatible: one writer per thread.
class Writer {
 public:
  explicit Writer(std::string& out, Style style = Style::Compact) : m_out(out), m_style(style) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();

  // Writes a member name; the next call writes its value.
  void key(std::string_view name);

  void null();
  void boolean(bool value);
  void integer(std::uint64_t value);
  void integer(std::int64_t value);
  // Shortest text that reads back to the same double; whole numbers keep a
  // ".0"; NaN and the infinities are written as null.
  void number(double value);
  // Text is expected to be UTF-8; invalid sequences are written as U+FFFD so
  // that the output stays valid UTF-8 whatever a caller passes.
  void string(std::string_view text);
  // Fails with "path contains invalid UTF-8 characters" when the path's bytes
  // are not UTF-8; nothing is written for it.
  bool path(const std::filesystem::path& value);
  // Appends already-encoded JSON as one value.
  void raw(std::string_view json);

  void fail(std::string message);
  bool failed() const { return !m_error.empty(); }
  const std::string& error() const { return m_error; }

  std::string& buffer() { return m_out; }
  Style style() const { return m_style; }

 private:
  void before_value();
  void newline_indent();

  std::string& m_out;
  Style m_style;
  bool m_need_comma = false;
  bool m_after_key = false;
  unsigned m_depth = 0;
  std::string m_error;
};

// Appends `text` as a JSON string (quotes included) to `out`, escaping only
// what JSON requires and replacing invalid UTF-8 with U+FFFD.
void append_escaped(std::string& out, std::string_view text);

// Shortest round-trip text of a finite double, e.g. "0.1", "3.0", "1e+300".
void append_double(std::string& out, double value);

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values
// above U+10FFFF).
bool valid_utf8(std::string_view text);

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

}  // namespace base::json
