// The HTML minifier between the reader's two parses: it writes a parsed
// document back out without the whitespace HTML does not show (indentation
// and line breaks between blocks, runs of spaces in text), without comments
// and doctypes, and without the tags HTML lets a writer leave out, so that
// the second parse holds no layout whitespace.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "fendrel_base/text/format/gumbo_dom.h"

namespace fendrel_base::text::format::html5minify {

// Tab, line feed, form feed, carriage return and space; not vertical tab,
// and no non-ASCII character.
constexpr bool is_ascii_whitespace(char32_t c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Elements that stand as blocks, so whitespace next to them does not show
// (exact lower-case names).
bool is_block_element_name(std::string_view name);
// Elements written without an end tag.
bool is_self_closing(std::string_view name);
// Elements whose end tag the minifier always leaves out (p has its own rule).
bool optional_end_tag(std::string_view name);

// The character reference that stands for a reserved byte in text and in
// double-quoted values ("&", "<", ">"), or nothing for any other byte.
std::optional<std::string_view> reserved_entity(char byte);
// The same for single-quoted values, which also replace "'".
std::optional<std::string_view> reserved_entity_with_apos(char byte);

// Where a node stands: its parent, the parent's own place (none for the
// document's children) and its index among the parent's children, which
// gives its left and right siblings, with the nearest element among each
// (`npos` when there is none), found once per parent.
struct Context {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  HtmlNode parent;
  const Context* parent_context = nullptr;
  std::size_t index = 0;
  std::size_t previous_element = npos;
  std::size_t next_element = npos;

  bool has_left_siblings() const { return index > 0; }
  bool has_right_siblings() const { return index + 1 < parent.child_count(); }

  // Whether a text node here loses its leading whitespace: after a block
  // sibling, or first inside a block, looking outwards through inline
  // parents.
  bool trim_left() const;
};

// The writer: one growing buffer and whether the last text written ended in
// whitespace that stands for the whitespace at the start of the next text.
//
// Plain value; one walk at a time.
class Minifier {
 public:
  // Writes `node` and everything below it. The reader calls it once, on the
  // document node, without a context.
  void minify_node(const Context* context, HtmlNode node);
  void minify_children(const Context* context, HtmlNode node);

  void write_start_tag(HtmlNode element);
  void write_end_tag(HtmlNode element);
  void write_qualified_name(std::string_view prefix, std::string_view local_name);

  // Nothing when `text` is empty or all ASCII whitespace; otherwise whether
  // it does not begin with whitespace.
  static std::optional<bool> is_whitespace(HtmlNode text);

  const std::string& output() const { return m_out; }
  std::string take() { return std::move(m_out); }

 private:
  enum class Entities : bool { Plain, WithApos };

  void write(std::string_view bytes, Entities entities);
  void write_attribute_value(std::string_view value, char quote, Entities entities);
  void minify_text(const Context* context, HtmlNode node);
  void minify_element(const Context* context, HtmlNode node);

  std::string m_out;
  bool m_preceding_whitespace = false;
};

// The whole document minified.
std::string minify(const HtmlDocument& document);

}  // namespace fendrel_base::text::format::html5minify
