// The catalogue's rows, aliases and query texts, and the configuration records built from them.
#include "fendrel_component/highlighter/languages.h"

#include <string>
#include <utility>

#include <tavrolith_tree_sitter_grammars.h>

#include "fendrel_component/highlighter/query_files/embedded_files.h"

namespace fendrel_component::highlighter {

namespace {

using std::string_view_literals::operator""sv;

// The languages that the injection queries of "javascript" and
// "typescript" name.
constexpr std::string_view k_script_injections[] = {"jsdoc"sv, "json"sv, "css"sv,        "html"sv, "sql"sv,
                                                    "typescript"sv, "javascript"sv, "tsx"sv, "yaml"sv, "graphql"sv};
// These lists name catalogue rows by their canonical names. They need static storage, because the
// rows keep spans over them and config() wraps each name with from_static.
constexpr std::string_view k_astro_injections[] = {"html"sv, "css"sv, "javascript"sv, "typescript"sv};
constexpr std::string_view k_html_injections[] = {"javascript"sv, "css"sv};
constexpr std::string_view k_markdown_injections[] = {"markdown_inline"sv, "html"sv, "toml"sv, "yaml"sv};
constexpr std::string_view k_php_injections[] = {"php"sv,  "html"sv,  "css"sv,     "javascript"sv,
                                                 "json"sv, "jsdoc"sv, "graphql"sv};
constexpr std::string_view k_rust_injections[] = {"rust"sv};
constexpr std::string_view k_svelte_injections[] = {"svelte"sv, "html"sv, "css"sv, "typescript"sv};

// One catalogue row: the query folders name the queries/<folder>/ whose
// file of that kind the row uses ("" for none), so rows that share a text
// share one file.
struct LanguagesRow {
  std::string_view name;
  // The grammar's function, not its result: nothing is called until config() asks for the grammar.
  // Null marks a row without one.
  const TSLanguage* (*entry)();
  // A folder need not carry the row's own name: "ejs" and "erb" both use "embedded_template", and
  // "typescript" takes its injections from "javascript" but its locals from its own folder.
  std::string_view highlights;
  std::string_view injections;
  std::string_view locals;
  // Written by hand and not derived from the injection query: "lua" and "zig" have such a query
  // and an empty list.
  std::span<const std::string_view> injection_languages;
};

// In the order of Language's values.
const LanguagesRow k_languages_rows[] = {
    {"json", tree_sitter_json, "json", "", "", {}},
    {"text", nullptr, "", "", "", {}},
    {"astro", nullptr, "astro", "astro", "", k_astro_injections},
    {"bash", tree_sitter_bash, "bash", "", "", {}},
    {"c", tree_sitter_c, "c", "", "", {}},
    {"cmake", nullptr, "", "", "", {}},
    {"csharp", tree_sitter_c_sharp, "", "", "", {}},
    {"cpp", tree_sitter_cpp, "cpp", "", "", {}},
    {"css", tree_sitter_css, "css", "", "", {}},
    {"diff", nullptr, "diff", "", "", {}},
    {"ejs", tree_sitter_embedded_template, "embedded_template", "embedded_template", "", {}},
    {"elixir", tree_sitter_elixir, "elixir", "elixir", "", {}},
    {"erb", tree_sitter_embedded_template, "embedded_template", "embedded_template", "", {}},
    {"go", tree_sitter_go, "go", "", "", {}},
    {"graphql", nullptr, "", "", "", {}},
    {"html", tree_sitter_html, "html", "html", "", k_html_injections},
    {"java", tree_sitter_java, "java", "", "", {}},
    {"javascript", tree_sitter_javascript, "javascript", "javascript", "javascript", k_script_injections},
    {"jsdoc", tree_sitter_jsdoc, "jsdoc", "", "", {}},
    {"kotlin", tree_sitter_kotlin, "kotlin", "", "", {}},
    {"lua", tree_sitter_lua, "lua", "lua", "lua", {}},
    {"make", tree_sitter_make, "make", "", "", {}},
    {"markdown", tree_sitter_markdown, "markdown", "markdown", "", k_markdown_injections},
    {"markdown_inline", tree_sitter_markdown_inline, "markdown_inline", "", "", {}},
    {"php", tree_sitter_php, "php", "php", "", k_php_injections},
    {"proto", nullptr, "", "", "", {}},
    {"python", tree_sitter_python, "python", "", "", {}},
    {"ruby", tree_sitter_ruby, "ruby", "", "ruby", {}},
    {"rust", tree_sitter_rust, "rust", "rust", "", k_rust_injections},
    {"scala", tree_sitter_scala, "scala", "", "scala", {}},
    {"sql", tree_sitter_sql, "sql", "", "", {}},
    {"svelte", tree_sitter_svelte, "svelte", "svelte", "svelte", k_svelte_injections},
    {"swift", tree_sitter_swift, "", "", "", {}},
    {"toml", tree_sitter_toml, "toml", "", "", {}},
    {"tsx", tree_sitter_tsx, "tsx", "", "typescript", {}},
    {"typescript", tree_sitter_typescript, "typescript", "javascript", "typescript", k_script_injections},
    {"yaml", tree_sitter_yaml, "yaml", "", "", {}},
    {"zig", tree_sitter_zig, "zig", "zig", "", {}},
};
// Checks the number of rows only, not their order. Rows are found by using a Language value as the
// index, so two swapped rows would still compile and give each language the other's name and
// grammar. A new language needs its enumerator, its row at the same position and a higher k_count.
static_assert(std::size(k_languages_rows) == Language::k_count);

// The aliases that from_name accepts besides the canonical names.
constexpr std::pair<std::string_view, Language::Value> k_languages_aliases[] = {
    {"jsonc", Language::Json},
    {"plain", Language::Text},
    {"plaintext", Language::Text},
    {"sh", Language::Bash},
    {"cs", Language::Csharp},
    {"c++", Language::Cpp},
    {"scss", Language::Css},
    {"ex", Language::Elixir},
    {"js", Language::Javascript},
    {"kt", Language::Kotlin},
    {"kts", Language::Kotlin},
    {"ktm", Language::Kotlin},
    {"makefile", Language::Make},
    {"md", Language::Markdown},
    {"mdx", Language::Markdown},
    {"markdown-inline", Language::MarkdownInline},
    {"php3", Language::Php},
    {"php4", Language::Php},
    {"php5", Language::Php},
    {"phtml", Language::Php},
    {"protobuf", Language::Proto},
    {"py", Language::Python},
    {"rb", Language::Ruby},
    {"rs", Language::Rust},
    {"ts", Language::Typescript},
    {"yml", Language::Yaml},
};

// The text of queries/<folder>/<kind>.scm, built into the program; empty
// for no folder.
fendrel::SharedString languages_query(std::string_view folder, std::string_view kind) {
  if (folder.empty())
    return {};
  // The path is the key of the embedded file and must match it exactly: "embedded_template" with
  // "highlights" gives
  // "src/fendrel_component/highlighter/queries/embedded_template/highlights.scm".
  std::string path = "src/fendrel_component/highlighter/queries/";
  path.append(folder).append("/").append(kind).append(".scm");
  const auto bytes = query_files::embedded_file(path);
  // A file that is not embedded gives the same empty text as no folder, so a misspelt folder in a
  // row raises no error here.
  if (!bytes)
    return {};
  // The text refers to the embedded bytes without copying them, and its length comes from their
  // size, so no closing zero is needed.
  return fendrel::SharedString::from_static(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace

namespace registry {

// Unlike config(), which refers to static texts, this accepts views of any lifetime and therefore
// copies them.
LanguageConfig LanguageConfig::create(std::string_view name, Grammar grammar,
                                      std::vector<fendrel::SharedString> injection_languages,
                                      std::string_view highlights, std::string_view injections,
                                      std::string_view locals) {
  LanguageConfig config;
  config.name = fendrel::SharedString(name);
  // Moving a Grammar takes a second reference; the parameter gives its own back when it is
  // destroyed, so the record ends up with exactly one.
  config.language.emplace(std::move(grammar));
  config.injection_languages = std::move(injection_languages);
  config.highlights = fendrel::SharedString(highlights);
  config.injections = fendrel::SharedString(injections);
  config.locals = fendrel::SharedString(locals);
  return config;
}

}  // namespace registry

const std::array<Language, Language::k_count>& Language::all() {
  // Computed at compile time, so callers on any thread share one constant array with no
  // initialisation at run time.
  static constexpr std::array<Language, k_count> k_all = [] {
    std::array<Language, k_count> all{};
    // Position and value are the same number, as with Bash at 3. This relies on the enumerators
    // running from 0 without gaps.
    for (std::size_t i = 0; i < k_count; ++i)
      all[i].value = static_cast<Value>(i);
    return all;
  }();
  return k_all;
}

// Canonical names are tried before aliases, so a row's name would win over an equal alias. "yml"
// matches no row and reaches Yaml through the alias table; "YML" matches neither.
std::optional<Language> Language::from_name(std::string_view name) {
  for (std::size_t i = 0; i < k_count; ++i) {
    // The row's index becomes the Language value, the reverse of the lookup in name().
    if (k_languages_rows[i].name == name)
      return Language{static_cast<Value>(i)};
  }
  for (const auto& [alias, value] : k_languages_aliases) {
    if (alias == name)
      return Language{value};
  }
  return std::nullopt;
}

// The index is not checked, so the value must be one of the enumerators.
std::string_view Language::name() const { return k_languages_rows[value].name; }

// Hands out the function pointer without calling it.
const TSLanguage* (*Language::entry_point() const)() { return k_languages_rows[value].entry; }

// Nothing is cached: each call asks the entry point for the grammar and looks the query files up
// again.
registry::LanguageConfig Language::config() const {
  const LanguagesRow& row = k_languages_rows[value];
  registry::LanguageConfig config;
  config.name = fendrel::SharedString::from_static(row.name);
  // A row without an entry point leaves the optional empty, because a Grammar must never hold
  // null.
  if (row.entry)
    config.language.emplace(row.entry());
  for (std::string_view injected : row.injection_languages)
    config.injection_languages.push_back(fendrel::SharedString::from_static(injected));
  // The queries are looked up whether or not there is a grammar: "diff" names a highlights folder
  // although its record has no language.
  config.highlights = languages_query(row.highlights, "highlights");
  config.injections = languages_query(row.injections, "injections");
  config.locals = languages_query(row.locals, "locals");
  return config;
}

}  // namespace fendrel_component::highlighter
