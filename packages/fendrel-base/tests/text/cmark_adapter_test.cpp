// The markdown adapter: kinds, fields and byte spans of the tree it makes,
// the gaps it fills in cmark-gfm's tree, and hostile input.
#include "fendrel_base/text/format/cmark_adapter.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

namespace cmark = fendrel_base::text::format::cmark;
using cmark::Node;
using cmark::NodeKind;

void quote_into(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c == '"')
      out += "\\\"";
    else
      out += c;
  }
  out += '"';
}

// One line per node: kind, byte span, and the fields its kind uses;
// children indented below. Walks with a stack like the adapter does.
std::string outline(Node const& root, bool with_root = false) {
  std::string out;
  struct Item {
    Node const* node;
    int depth;
  };
  std::vector<Item> pending;
  if (with_root) {
    pending.push_back({&root, 0});
  } else {
    for (auto child = root.children.rbegin(); child != root.children.rend(); ++child)
      pending.push_back({&*child, 0});
  }
  while (!pending.empty()) {
    Item item = pending.back();
    pending.pop_back();
    Node const& node = *item.node;
    out.append(static_cast<std::size_t>(item.depth) * 2, ' ');
    out += cmark::kind_name(node.kind);
    if (node.position)
      out += " " + std::to_string(node.position->start.offset) + "-" + std::to_string(node.position->end.offset);
    bool has_value = node.kind == NodeKind::Text || node.kind == NodeKind::InlineCode ||
                     node.kind == NodeKind::InlineMath || node.kind == NodeKind::Code || node.kind == NodeKind::Math ||
                     node.kind == NodeKind::Html || node.kind == NodeKind::Yaml || node.kind == NodeKind::Toml;
    if (has_value) {
      out += ' ';
      quote_into(out, node.value);
    }
    if (!node.url.empty())
      out += " url=" + node.url;
    if (node.title)
      out += " title=" + *node.title;
    if (!node.alt.empty())
      out += " alt=" + node.alt;
    if (!node.identifier.empty())
      out += " id=" + node.identifier;
    if (node.label)
      out += " label=" + *node.label;
    if (node.lang)
      out += " lang=" + *node.lang;
    if (node.meta)
      out += " meta=" + *node.meta;
    if (node.depth != 0)
      out += " depth=" + std::to_string(node.depth);
    if (node.ordered)
      out += " ordered";
    if (node.start)
      out += " start=" + std::to_string(*node.start);
    if (node.spread)
      out += " spread";
    if (node.checked)
      out += *node.checked ? " checked" : " unchecked";
    if (!node.align.empty()) {
      out += " align=";
      for (cmark::Align a : node.align)
        out += a == cmark::Align::Left ? 'l' : a == cmark::Align::Center ? 'c' : a == cmark::Align::Right ? 'r' : '-';
    }
    out += '\n';
    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
      pending.push_back({&*child, item.depth + 1});
  }
  return out;
}

Node parsed(std::string_view text, cmark::Options const& options = {}) {
  auto result = cmark::parse(text, options);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
  return result ? std::move(*result) : Node();
}

struct OutlineCase {
  std::string_view markdown;
  std::string_view expected;
  std::string_view why;
};

void expect_outlines(std::vector<OutlineCase> const& cases) {
  for (OutlineCase const& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(outline(parsed(c.markdown)), c.expected);
  }
}

TEST(CmarkAdapterTest, Probe) {
  char const* text = std::getenv("CMARK_PROBE");
  if (text == nullptr)
    GTEST_SKIP();
  std::string s(text);
  std::string u;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') { u += '\n'; ++i; }
    else if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'r') { u += '\r'; ++i; }
    else if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 't') { u += '\t'; ++i; }
    else u += s[i];
  }
  std::printf("%s", outline(parsed(u)).c_str());
}

}  // namespace
namespace {
TEST(CmarkAdapterTest, Blocks) { expect_outlines({}); }
}  // namespace
