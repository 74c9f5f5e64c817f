// TEMPORARY: a stand-in for the markdown reader, so that the text view's
// pipeline runs end to end before the reader exists. It knows only
// paragraphs: each run of lines that are not blank becomes one paragraph
// block whose text is those lines, leading white space trimmed, joined by
// line feeds. The real reader replaces this file whole; the view's tests
// use only texts that both read alike (blank-line separated paragraphs).
#include "fendrel_base/text/format/markdown.h"

#include <memory>
#include <string>
#include <vector>

namespace fendrel_base::text::format::markdown {

namespace {

bool markdown_stub_is_blank(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r')
      return false;
  return true;
}

std::string_view markdown_stub_trim(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
    line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.remove_suffix(1);
  return line;
}

}  // namespace

base::Result<ParsedDocument> parse(std::string_view text, NodeContext& context) {
  auto blocks = std::make_shared<std::vector<BlockNode>>();
  std::string joined;
  std::size_t start = 0;
  std::size_t end = 0;
  bool open = false;
  const auto close = [&] {
    if (!open)
      return;
    Paragraph paragraph(joined);
    paragraph.span = Span{context.source_offset + start, context.source_offset + end};
    blocks->emplace_back(std::move(paragraph));
    joined.clear();
    open = false;
  };
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t line_feed = text.find('\n', at);
    const std::size_t line_end = line_feed == std::string_view::npos ? text.size() : line_feed;
    const std::string_view line = text.substr(at, line_end - at);
    if (markdown_stub_is_blank(line)) {
      close();
    } else {
      if (!open) {
        open = true;
        start = at + line.find_first_not_of(" \t");
      } else {
        joined += '\n';
      }
      joined += markdown_stub_trim(line);
      end = at + line.find_last_not_of(" \t\r") + 1;
    }
    if (line_feed == std::string_view::npos)
      break;
    at = line_feed + 1;
  }
  close();
  return ParsedDocument{fendrel::SharedString(text), std::move(blocks)};
}

}  // namespace fendrel_base::text::format::markdown
