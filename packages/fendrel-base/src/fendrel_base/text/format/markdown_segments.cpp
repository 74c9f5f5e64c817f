// TEMPORARY: no segments yet; the alignment replaces this file.
#include "fendrel_base/text/format/markdown_segments.h"

namespace fendrel_base::text::format::markdown {

std::vector<SourceSegment> aligned_source_segments(std::string_view, std::string_view, std::size_t, bool) {
  return {};
}

std::vector<SourceSegment> code_source_segments(std::string_view, std::string_view, std::optional<Span>,
                                                std::size_t) {
  return {};
}

InlineNode mapped_inline(std::string_view, std::string shown, cmark::Node const&, std::size_t) {
  return InlineNode(shown);
}

void shift_positions(cmark::Node&, cmark::Point) {}

std::size_t character_reference(std::string_view, std::size_t, std::string&) { return 0; }

}  // namespace fendrel_base::text::format::markdown
