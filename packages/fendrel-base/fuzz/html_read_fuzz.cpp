// Any bytes read as HTML by the rich-text reader: the scan that keeps deep
// and misread input from the parser, gumbo's parse, the minifier and the
// second parse of its output, and the walk of the tree into blocks. Gumbo
// ends the program on input that fails one of its own checks, so an input
// that reaches such a check is a finding here.
#include <cstdint>
#include <string_view>

#include "fendrel_base/text/format/html.h"
#include "fuzz/fuzz_target.h"

FUZZ_TARGET(html_read) {
  const std::string_view text = base::fuzz::text(input);
  base::Result<fendrel_base::text::ParsedDocument> read = fendrel_base::text::format::html::parse(text);
  if (!read)
    return;
  // One block holds the whole document, and the source is kept whole.
  FUZZ_CHECK(read->blocks && read->blocks->size() == 1);
  FUZZ_CHECK(read->source.view() == text);
}
