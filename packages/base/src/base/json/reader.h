// A pull reader over one JSON text, for decoding records straight from the
// text with no tree in between.
//
// Positions: the reader stands at a byte offset; the first error it meets is
// kept together with that offset and reported as "<message> at line L column
// C", where C counts the bytes consumed on line L (0 before the first).
//
// Nesting: at most 127 arrays and objects may be open at once (the top value
// being the first); opening a 128th fails with "recursion limit exceeded".
// The same limit applies to values that are only skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base::json {

inline constexpr unsigned k_max_depth = 127;
// How deep an unknown member's value may nest when it is passed over.
inline constexpr std::size_t k_max_skipped_depth = std::size_t(1) << 20;

enum class Token { Null, Boolean, Number, String, Array, Object, End, Invalid };

// What `read_number` makes of a number past a double's range (1e400,
// 1e-400, a whole number of 400 digits): an error ("number out of range"),
// or the nearest finite double, ±0 or ±the largest.
enum class OutOfRange { Fail, Nearest };

struct Number {
  enum class Kind { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0;
};

// Thread-compatible; views it hands out stay valid until the next read.
class Reader {
 public:
  explicit Reader(std::string_view text) : m_text(text) {}
  // The reader keeps a view: a temporary string would dangle.
  explicit Reader(std::string&&) = delete;

  // Skips white space and tells what kind of value comes next (End at the end
  // of the text, Invalid for a byte that starts no value). Consumes nothing
  // else.
  Token peek();

  bool read_null();
  bool read_boolean(bool& out);
  bool read_number(Number& out, OutOfRange out_of_range = OutOfRange::Fail);
  // The string's text, unescaped. The view points into the input when the
  // string has no escapes and into scratch space otherwise.
  bool read_string(std::string_view& out);
  bool read_string(std::string& out);

  // Containers. After begin_object, each next_key either yields a member name
  // (the reader then stands at its value, which the caller must read or skip)
  // or returns false: at the closing brace, which it consumes, or on error
  // (see failed()). Arrays work the same with next_element.
  bool begin_object();
  bool next_key(std::string_view& key);
  bool begin_array();
  bool next_element();

  // Reads and checks one value of any kind, keeping nothing.
  bool skip_value();
  // The value of a member that no field of the record names. Counted
  // against the nesting limit like any value, unless the reader passes
  // unknown members over (below).
  bool skip_member();
  // Whether the values of unknown members are passed over without the
  // nesting count. The skipper then keeps its own stack, off the call stack
  // and bounded by `k_max_skipped_depth`.
  void pass_over_unknown_members(bool on) { m_pass_over_unknown = on; }

  // After the top value: only white space may follow.
  bool finish();

  // Saved positions, for reading an object twice (a tag that comes last).
  struct Mark {
    std::size_t position;
    unsigned depth;
    bool first;
  };
  Mark mark() const { return {m_position, m_depth, m_first}; }
  void reset(Mark mark);

  // Error reporting. Each returns false so that callers can `return r.fail(...)`.
  bool fail(std::string message);
  // "invalid type: <what comes next>, expected <expected>". Consumes a scalar.
  bool fail_invalid_type(std::string_view expected);
  bool fail_invalid_value(std::string_view found, std::string_view expected);
  bool fail_invalid_length(std::size_t count, std::string_view expected);
  bool fail_missing_field(std::string_view name);
  bool fail_duplicate_field(std::string_view name);
  // "unknown variant `x`, expected one of `a`, `b`" (or "`a` or `b`", ...).
  template <class Names>
  bool fail_unknown_variant(std::string_view found, const Names& names);

  // Set while the members of a tagged record are read after its tag: the
  // desktop holds those members as a parsed tree, and a few readers (the
  // enumerations) accept other forms from such a tree than from text.
  bool held() const { return m_held; }
  void set_held(bool held) { m_held = held; }

  bool failed() const { return m_failed; }
  // The first error with its position, ready for the user.
  std::string error_message() const;
  // The first error without its position, for readers of a tree that has none.
  const std::string& error() const { return m_error; }
  std::size_t position() const { return m_position; }
  std::size_t error_position() const { return m_error_position; }

 private:
  void skip_whitespace();
  bool parse_string(std::string_view& out);
  bool parse_literal(std::string_view word);
  bool unexpected_eof_or(std::string_view message);
  bool open_container();
  bool skip_value_unnested();

  std::string_view m_text;
  std::size_t m_position = 0;
  unsigned m_depth = 0;
  bool m_first = false;
  bool m_pass_over_unknown = false;
  bool m_failed = false;
  bool m_held = false;
  std::size_t m_error_position = 0;
  std::string m_error;
  std::string m_scratch;
};

// The value of a hexadecimal digit of either case, or -1 (for \\u escapes).
int hex_value(char c);

// "integer `5`", "floating point `1.5`", "string \"x\"": how errors name a value.
std::string describe(const Number& number);
std::string describe_string(std::string_view text);

// The accepted-names part of an unknown-variant message.
void append_expected_names(std::string& out, const std::string_view* names, std::size_t count);

template <class Names>
bool Reader::fail_unknown_variant(std::string_view found, const Names& names) {
  std::string message = "unknown variant `";
  message += found;
  message += "`, expected ";
  append_expected_names(message, std::data(names), std::size(names));
  return fail(std::move(message));
}

}  // namespace base::json
