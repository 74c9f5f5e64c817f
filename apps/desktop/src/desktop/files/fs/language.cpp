// The name and extension tables of the file languages.
#include "desktop/files/fs/language.h"

#include <string>
#include <utility>

#include "base/json/writer.h"

namespace desktop::files::fs {

namespace {

using Row = std::pair<std::string_view, std::string_view>;

// Keys must be lower case, as they are compared byte for byte with a lower-cased name. The
// extension step could not place these names: ".bashrc" has its only dot at the front, "makefile"
// has none, and "txt" from "cmakelists.txt" is no key below.
constexpr Row k_names[] = {
    {".zshrc", "bash"},        {".bashrc", "bash"},   {".profile", "bash"},    {".zprofile", "bash"},
    {".bash_profile", "bash"}, {"gemfile", "ruby"},   {"rakefile", "ruby"},    {"makefile", "make"},
    {"gnumakefile", "make"},   {"cmakelists.txt", "cmake"},
};

// Keys carry no dot and are lower case. Only the text after the last dot is looked up, so a key
// such as "d.ts" could never match.
constexpr Row k_extensions[] = {
    {"c", "c"},           {"h", "c"},
    {"cc", "cpp"},        {"hh", "cpp"},          {"cpp", "cpp"},     {"cxx", "cpp"},
    {"hpp", "cpp"},       {"hxx", "cpp"},         {"rs", "rust"},     {"js", "javascript"},
    {"jsx", "javascript"}, {"mjs", "javascript"}, {"cjs", "javascript"}, {"ts", "typescript"},
    {"mts", "typescript"}, {"cts", "typescript"}, {"tsx", "tsx"},     {"py", "python"},
    {"pyi", "python"},    {"pyw", "python"},      {"md", "markdown"}, {"markdown", "markdown"},
    {"go", "go"},         {"sh", "bash"},         {"zsh", "bash"},    {"bash", "bash"},
    {"cs", "csharp"},     {"csx", "csharp"},      {"kt", "kotlin"},   {"kts", "kotlin"},
    {"rb", "ruby"},       {"rake", "ruby"},       {"ex", "elixir"},   {"exs", "elixir"},
    {"sc", "scala"},      {"scala", "scala"},     {"mk", "make"},     {"css", "css"},
    {"htm", "html"},      {"html", "html"},       {"yml", "yaml"},    {"yaml", "yaml"},
    {"php", "php"},       {"lua", "lua"},         {"sql", "sql"},     {"gql", "graphql"},
    {"graphql", "graphql"}, {"zig", "zig"},       {"ejs", "ejs"},     {"erb", "erb"},
    {"json", "json"},     {"jsonc", "json"},      {"toml", "toml"},   {"java", "java"},
    {"diff", "diff"},     {"patch", "diff"},      {"swift", "swift"}, {"proto", "proto"},
    {"astro", "astro"},   {"cmake", "cmake"},     {"svelte", "svelte"},
};

// Bytes outside A to Z, those of multi-byte UTF-8 characters included, pass through unchanged
// whatever the locale.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A linear scan in which the first equal key wins. The result views the table's literal, not
// `key`, so a temporary key is fine. An empty result means no match, so no row may have an empty
// language.
template <std::size_t N>
std::string_view look_up(const Row (&table)[N], std::string_view key) {
  for (const auto& [name, language] : table)
    if (name == key) return language;
  return {};
}

}  // namespace

// The view returned refers to a string literal and stays valid after `path` is gone.
std::string_view language_for_path(const std::filesystem::path& path) {
  constexpr std::string_view plain = "plaintext";
  // The last component must be an ordinary name: not empty (a path ending
  // in "/"), not "." or "..", not the root.
  std::string_view text = path.native();
  // Trailing separators and "." components are not part of the name.
  for (;;) {
    while (text.size() > 1 && text.ends_with('/')) text.remove_suffix(1);
    // Goes round again because a cut can expose another separator: "src/main.rs/./" becomes
    // "src/main.rs/.", then "src/main.rs".
    if (text.size() > 2 && text.ends_with("/.")) {
      text.remove_suffix(2);
      continue;
    }
    break;
  }
  const auto slash = text.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return plain;

  if (base::json::valid_utf8(name)) {
    const std::string_view found = look_up(k_names, ascii_lower(name));
    if (!found.empty()) return found;
  }
  // The last dot decides, so "app.test.ts" gives "ts". A leading dot starts no extension: ".json"
  // is plaintext.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return plain;
  const std::string_view extension = name.substr(dot + 1);
  // "notes." ends in its dot and leaves an empty extension.
  if (extension.empty() || !base::json::valid_utf8(extension)) return plain;
  const std::string_view found = look_up(k_extensions, ascii_lower(extension));
  return found.empty() ? plain : found;
}

}  // namespace desktop::files::fs
