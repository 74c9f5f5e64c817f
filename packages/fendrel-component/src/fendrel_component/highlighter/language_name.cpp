// Lower-casing and the editor aliases of language names.
#include "fendrel_component/highlighter/language_name.h"

#include <string>
#include <utility>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/saturate.h"

namespace fendrel_component::highlighter {

namespace {

// The editor aliases, applied after lower-casing. "pyi" is known here only:
// the catalogue's own aliases lack it.
constexpr std::pair<std::string_view, std::string_view> k_language_name_aliases[] = {
    {"sh", "bash"},
    {"cs", "csharp"},
    {"ex", "elixir"},
    {"js", "javascript"},
    {"kt", "kotlin"},
    {"kts", "kotlin"},
    {"ktm", "kotlin"},
    {"md", "markdown"},
    {"mdx", "markdown"},
    {"py", "python"},
    {"pyi", "python"},
    {"rb", "ruby"},
    {"rs", "rust"},
    {"ts", "typescript"},
    {"c++", "cpp"},
    {"yml", "yaml"},
    {"scss", "css"},
    {"php3", "php"},
    {"php4", "php"},
    {"php5", "php"},
    {"phtml", "php"},
    {"plain", "text"},
    {"plaintext", "text"},
    {"jsonc", "json"},
    {"makefile", "make"},
    {"protobuf", "proto"},
    {"markdown-inline", "markdown_inline"},
};

}  // namespace

// Lower-cases first and compares afterwards, since the alias table holds lower-case keys: "YML"
// becomes "yml", which the table turns into "yaml", while "Zig" becomes "zig", matches no alias
// and is returned as that.
fendrel::SharedString language_name(std::string_view name) {
  // ICU takes a 32-bit length, so a longer name is cut at the largest such value instead of
  // wrapping to a negative one.
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), base::saturate_cast<std::int32_t>(name.size())));
  // The root locale keeps the result independent of the user's settings; under Turkish rules "INI"
  // would get dotless letters.
  text.toLower(icu::Locale::getRoot());
  std::string lower;
  text.toUTF8String(lower);
  for (const auto& [alias, canonical] : k_language_name_aliases) {
    if (alias == lower)
      return fendrel::SharedString::from_static(canonical);
  }
  // The text is a local string here, so from_static, which the table's literals allow, would leave
  // a dangling name.
  return fendrel::SharedString(lower);
}

}  // namespace fendrel_component::highlighter
