// The math syntax extension of the markdown adapter. Inline math between
// runs of one or two dollars becomes an inline code node that carries the
// extension; a line opening with "$$" (and no other dollar) starts a block
// that becomes a code block carrying it, up to a line of at least as many
// dollars.
#include <cstdint>
#include <string>

#include "fendrel_base/text/format/cmark_internal.h"

namespace fendrel_base::text::format::cmark {

static constexpr std::intptr_t k_math_closed = 1 << 20;

// A failed search for a closing run of n dollars from some offset of one
// block's inline text also fails from every later offset of it; remembering
// that keeps a text of many lone dollars linear. Only touched while the
// parse holds the lock of cmark's inline stage.
struct CmarkMathMemo {
  std::uint64_t parse = 0;
  cmark_node* block = nullptr;
  int failed_from[3] = {-1, -1, -1};
};
static CmarkMathMemo g_cmark_math_memo;
static std::uint64_t g_cmark_parse_count = 0;

static cmark_node* cmark_math_text(cmark_inline_parser* inline_parser, int start, int length) {
  cmark_node* text = cmark_node_new(CMARK_NODE_TEXT);
  cmark_node_set_literal(text, std::string(static_cast<std::size_t>(length), '$').c_str());
  cmark_inline_parser_set_offset(inline_parser, start + length);
  return text;
}

static cmark_node* cmark_math_match_inline(cmark_syntax_extension* extension, cmark_parser*, cmark_node* parent,
                                           unsigned char character, cmark_inline_parser* inline_parser) {
  if (character != '$')
    return nullptr;
  int start = cmark_inline_parser_get_offset(inline_parser);
  int run = 0;
  while (cmark_inline_parser_peek_at(inline_parser, start + run) == '$')
    ++run;
  if (run > 2)
    return cmark_math_text(inline_parser, start, run);

  CmarkMathMemo& memo = g_cmark_math_memo;
  if (memo.parse != g_cmark_parse_count || memo.block != parent) {
    memo = CmarkMathMemo{g_cmark_parse_count, parent, {-1, -1, -1}};
  }
  if (memo.failed_from[run] >= 0 && start >= memo.failed_from[run])
    return cmark_math_text(inline_parser, start, run);

  int at = start + run;
  int close = -1;
  for (;;) {
    unsigned char c = cmark_inline_parser_peek_at(inline_parser, at);
    if (c == 0)
      break;
    if (c != '$') {
      ++at;
      continue;
    }
    int length = 0;
    while (cmark_inline_parser_peek_at(inline_parser, at + length) == '$')
      ++length;
    if (length == run) {
      close = at;
      break;
    }
    at += length;
  }
  if (close < 0) {
    memo.failed_from[run] = start;
    return cmark_math_text(inline_parser, start, run);
  }

  std::string content;
  for (int i = start + run; i < close; ++i) {
    char c = static_cast<char>(cmark_inline_parser_peek_at(inline_parser, i));
    if (c == '\r' && cmark_inline_parser_peek_at(inline_parser, i + 1) == '\n')
      continue;
    content.push_back(cmark_adapter_is_line_end(c) ? ' ' : c);
  }
  // As in code spans: one space on each side is padding, unless the math
  // is all spaces.
  if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' &&
      content.find_first_not_of(' ') != std::string::npos)
    content = content.substr(1, content.size() - 2);

  cmark_node* node = cmark_node_new(CMARK_NODE_CODE);
  cmark_node_set_literal(node, content.c_str());
  cmark_node_set_syntax_extension(node, extension);
  cmark_inline_parser_set_offset(inline_parser, close + run);
  return node;
}

static int cmark_math_fence(unsigned char const* input, int len, int at) {
  int run = 0;
  while (at + run < len && input[at + run] == '$')
    ++run;
  return run;
}

static cmark_node* cmark_math_open_block(cmark_syntax_extension* extension, int indented, cmark_parser* parser,
                                         cmark_node* parent, unsigned char* input, int len) {
  if (indented)
    return nullptr;
  int first = cmark_parser_get_first_nonspace(parser);
  int run = cmark_math_fence(input, len, first);
  if (run < 2)
    return nullptr;
  for (int i = first + run; i < len; ++i) {
    if (input[i] == '$')
      return nullptr;
  }
  cmark_node* node = cmark_parser_add_child(parser, parent, CMARK_NODE_CODE_BLOCK, first + 1);
  cmark_node_set_syntax_extension(node, extension);
  cmark_node_set_user_data(node, reinterpret_cast<void*>(static_cast<std::intptr_t>(run)));
  cmark_parser_advance_offset(parser, reinterpret_cast<char const*>(input), len - cmark_parser_get_offset(parser), 0);
  return node;
}

static int cmark_math_match_block(cmark_syntax_extension*, cmark_parser* parser, unsigned char* input, int len,
                                  cmark_node* container) {
  auto data = reinterpret_cast<std::intptr_t>(cmark_node_get_user_data(container));
  if ((data & k_math_closed) != 0)
    return 0;
  if (cmark_parser_get_indent(parser) < 4) {
    int first = cmark_parser_get_first_nonspace(parser);
    int run = cmark_math_fence(input, len, first);
    bool rest_blank = true;
    for (int i = first + run; i < len; ++i)
      rest_blank = rest_blank && cmark_adapter_is_white(static_cast<char>(input[i]));
    if (run >= (data & 0xFFFF) && rest_blank) {
      cmark_node_set_user_data(container, reinterpret_cast<void*>(data | k_math_closed));
      cmark_parser_advance_offset(parser, reinterpret_cast<char const*>(input), len - cmark_parser_get_offset(parser),
                                  0);
    }
  }
  return 1;
}

static char const* cmark_math_type_string(cmark_syntax_extension*, cmark_node* node) {
  return cmark_node_get_type(node) == CMARK_NODE_CODE ? "inline_math" : "math";
}

cmark_syntax_extension* cmark_math_new() {
  cmark_syntax_extension* math = cmark_syntax_extension_new("math");
  cmark_syntax_extension_set_match_inline_func(math, cmark_math_match_inline);
  cmark_syntax_extension_set_open_block_func(math, cmark_math_open_block);
  cmark_syntax_extension_set_match_block_func(math, cmark_math_match_block);
  cmark_syntax_extension_set_get_type_string_func(math, cmark_math_type_string);
  cmark_mem* mem = cmark_get_default_mem_allocator();
  cmark_llist* special = cmark_llist_append(mem, nullptr, reinterpret_cast<void*>(static_cast<std::intptr_t>('$')));
  cmark_syntax_extension_set_special_inline_chars(math, special);
  return math;
}

void cmark_math_next_parse() { ++g_cmark_parse_count; }

}  // namespace fendrel_base::text::format::cmark
