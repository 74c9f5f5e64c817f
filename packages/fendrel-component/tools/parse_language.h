// The gallery's parse check: parses one file with a catalogue language's
// grammar, as the highlighter would, and prints what the tree holds.
#pragma once

#include <ostream>
#include <string_view>

namespace fendrel_component::tools {

// Resolves `language` through the language registry, parses the file at
// `path` and writes four lines to `out` ("language: rust", "root:
// source_file", "nodes: 812", "errors: no"), returning 0. An unknown
// language, a language without a grammar or a file that cannot be read is
// one line on `err` and 1.
int parse_language_main(std::string_view language, std::string_view path, std::ostream& out, std::ostream& err);

}  // namespace fendrel_component::tools
