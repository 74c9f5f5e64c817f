// The language catalogue and the registry over it: the 38 rows with their
// grammars, ABIs and sample files, every query text compiled against its
// grammar alone and joined as the highlighter joins them, the two alias
// tables, the registry's resolution, registration and error messages, and
// bad names and bad files that must give answers, never a crash.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_component/highlighter/language_name.h"
#include "fendrel_component/highlighter/languages.h"
#include "fendrel_component/highlighter/registry.h"

namespace fendrel_component::highlighter {
namespace {

namespace fs = std::filesystem;

// The languages the program has no grammar for, and the plain text.
const std::set<std::string_view> k_languages_without_grammar = {"text", "astro", "cmake", "diff", "graphql", "proto"};

// The sample file of each language with a grammar, in tests/fixtures/languages.
std::string languages_fixture(std::string_view name) {
  // The folder comes from a path the build defines as a macro, so the lookup does not depend on
  // the directory the tests are started from.
  const fs::path folder = fs::path(FENDREL_COMPONENT_FIXTURES) / "languages";
  for (const auto& entry : fs::directory_iterator(folder)) {
    // The stem drops the last extension, so any file type can serve as a sample as long as its
    // stem is the language's exact name. Directory order is unspecified, so two files with one
    // stem would make the choice arbitrary.
    if (entry.path().stem() == name)
      return entry.path().string();
  }
  // An empty path means no sample was found; the parsing test turns it into a failed assertion.
  return {};
}

std::string languages_read(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk, so reported positions match the file. A file
  // that cannot be opened reads as an empty string, which the sample test then catches by its line
  // count.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The first node of `node`'s tree that is an error or a missing node, as
// "kind at row:column", or empty.
std::string languages_first_error(TSNode node) {
  // A missing node is a zero-width token the parser inserted to recover, so it counts as a failure
  // even though no text is marked as wrong.
  if (ts_node_is_error(node) || ts_node_is_missing(node)) {
    const TSPoint at = ts_node_start_point(node);
    // Tree-sitter counts rows and columns from zero, and columns in bytes. Row 0, column 4 is
    // printed as 1:5, as an editor would show it.
    return std::string(ts_node_type(node)) + " at " + std::to_string(at.row + 1) + ":" + std::to_string(at.column + 1);
  }
  // The flag covers the whole subtree, so clean branches are left at once and the recursion
  // follows just the branches that hold an error.
  if (!ts_node_has_error(node))
    return {};
  const std::uint32_t count = ts_node_child_count(node);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Children are visited in order and the first finding ends the walk, so the report names the
    // earliest error in the text.
    std::string found = languages_first_error(ts_node_child(node, i));
    if (!found.empty())
      return found;
  }
  // Reached when the node reports an error but no child yields one. A non-empty answer matters
  // here, because the caller reads an empty string as success.
  return "an error below " + std::string(ts_node_type(node));
}

// Owns one compiled query and frees it on scope exit, including when a failed ASSERT leaves the
// test early. It is filled through a reference and not copied, so the pointer keeps a single
// owner.
struct LanguagesQuery {
  TSQuery* query = nullptr;
  std::string error;
  ~LanguagesQuery() {
    if (query)
      ts_query_delete(query);
  }
};

// Compiles `text` for `grammar`; on failure the error names its kind and offset.
void languages_compile(const TSLanguage* grammar, std::string_view text, LanguagesQuery& out) {
  std::uint32_t offset = 0;
  TSQueryError error = TSQueryErrorNone;
  // The pointer is overwritten without freeing an earlier one, so `out` must be a fresh object for
  // every compilation. On failure the call returns null and sets the offset and the error kind.
  out.query = ts_query_new(grammar, text.data(), static_cast<std::uint32_t>(text.size()), &offset, &error);
  if (!out.query) {
    // The search for the line's start begins one byte before the error, so a newline at the error
    // itself is not taken for it. With "(a)\n(b" and offset 4 it finds the newline at 3, and the
    // excerpt starts at 4 with "(b".
    const std::size_t line_start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const std::size_t from = line_start == std::string_view::npos ? 0 : line_start + 1;
    // The excerpt is cut at 80 bytes or at the end of the text, not at the line's end, so it may
    // show some of the following lines.
    out.error = "error " + std::to_string(error) + " at byte " + std::to_string(offset) + ": " +
                std::string(text.substr(from, std::min<std::size_t>(80, text.size() - from)));
  }
}

// The capture names a highlight query may use: the highlight theme's keys.
const std::set<std::string_view> k_languages_highlight_keys = {
    "attribute",      "boolean",
    "comment",        "comment.doc",
    "constant",       "constructor",
    "embedded",       "emphasis",
    "emphasis.strong", "enum",
    "function",       "hint",
    "keyword",        "label",
    "link_text",      "link_uri",
    "number",         "operator",
    "predictive",     "preproc",
    "primary",        "property",
    "punctuation",    "punctuation.bracket",
    "punctuation.delimiter", "punctuation.list_marker",
    "punctuation.special", "string",
    "string.escape",  "string.regex",
    "string.special", "string.special.symbol",
    "tag",            "tag.doctype",
    "text.code.span", "text.literal",
    "title",          "type",
    "variable",       "variable.special",
    "variant",
};

// Pins the first two rows and the last, then checks in the loop that the remaining rows are
// consistent with their index, name, config and registry entry.
TEST(LanguageCatalogue, ThirtyEightRowsInTableOrderWithTheirGrammars) {
  const auto& all = Language::all();
  ASSERT_EQ(all.size(), 38u);
  EXPECT_EQ(all[0].name(), "json");
  EXPECT_EQ(all[1].name(), "text");
  EXPECT_EQ(all[37].name(), "zig");
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Language language = all[i];
    SCOPED_TRACE(std::string(language.name()));
    // The enum value doubles as the row index, so a row added to the table without a matching enum
    // entry at the same place fails here.
    EXPECT_EQ(static_cast<std::size_t>(language.value), i);
    EXPECT_TRUE(names.insert(language.name()).second) << "a name given twice";
    EXPECT_EQ(Language::from_name(language.name()), language);
    const registry::LanguageConfig config = language.config();
    EXPECT_EQ(config.name.view(), language.name());
    // The config and the registry must both agree with the list at the top of the file; a language
    // that gains a grammar has to leave that list and get a sample file.
    const bool expected = !k_languages_without_grammar.contains(language.name());
    EXPECT_EQ(config.language.has_value(), expected);
    EXPECT_EQ(LanguageRegistry::singleton().has_parser(language.name()), expected);
    if (config.language) {
      // The same range the registry enforces when it hands out a parser, so no catalogue grammar
      // can be refused for its ABI.
      const std::uint32_t abi = config.language->abi_version();
      EXPECT_GE(abi, 13u);
      EXPECT_LE(abi, 15u);
    }
  }
}

// Every grammar parses its sample of ordinary code without an error node.
TEST(LanguageCatalogue, EveryGrammarParsesItsSampleWithoutAnError) {
  for (const Language language : Language::all()) {
    SCOPED_TRACE(std::string(language.name()));
    base::Result<ParserAndGrammar> made = LanguageRegistry::singleton().parser(language.name());
    // For a language without a grammar the error is the expected answer, and the sample lookup is
    // skipped because no file is required for it.
    if (k_languages_without_grammar.contains(language.name())) {
      EXPECT_FALSE(made.has_value());
      continue;
    }
    ASSERT_TRUE(made.has_value()) << made.error().message;
    const std::string path = languages_fixture(language.name());
    ASSERT_FALSE(path.empty()) << "no sample in tests/fixtures/languages";
    const std::string text = languages_read(path);
    // Twenty newlines at least, so that an empty, unreadable or trivial sample cannot pass as a
    // clean parse.
    EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 20) << path;
    // The registry returns the parser with no language set, so this has to come before the parse.
    ASSERT_TRUE(ts_parser_set_language(made->parser.get(), made->grammar.get()));
    // The null argument is the old tree: the sample is parsed from scratch, not incrementally.
    TSTree* tree = ts_parser_parse_string(made->parser.get(), nullptr, text.data(), static_cast<std::uint32_t>(text.size()));
    ASSERT_NE(tree, nullptr);
    // Comparing with an empty string, instead of testing a flag, puts the kind and position of the
    // first error into the failure message. EXPECT lets the test go on to delete the tree.
    EXPECT_EQ(languages_first_error(ts_tree_root_node(tree)), "") << path;
    ts_tree_delete(tree);
  }
}

// Each query compiles against its grammar alone and joined in the
// highlighter's order (injections, locals, highlights), and a highlight
// query captures only the theme's names or names starting with "_".
TEST(LanguageCatalogue, EveryQueryCompilesAloneAndJoined) {
  for (const Language language : Language::all()) {
    const registry::LanguageConfig config = language.config();
    SCOPED_TRACE(std::string(language.name()));
    // Without a grammar there is nothing to compile a query against.
    if (!config.language) {
      continue;
    }
    const std::pair<std::string_view, std::string_view> texts[] = {
        {"highlights", config.highlights}, {"injections", config.injections}, {"locals", config.locals}};
    for (const auto& [kind, text] : texts) {
      if (text.empty())
        continue;
      LanguagesQuery query;
      languages_compile(config.language->get(), text, query);
      ASSERT_NE(query.query, nullptr) << kind << ": " << query.error;
      // The svelte locals text is one comment line and defines no pattern.
      const bool comment_only = language.value == Language::Svelte && kind == "locals";
      // Compares two booleans, so it checks both ways: the one comment-only text must give zero
      // patterns, and every other non-empty text must give at least one.
      EXPECT_EQ(ts_query_pattern_count(query.query) == 0, comment_only) << kind;
      if (kind != "highlights")
        continue;
      // Tree-sitter keeps one entry per distinct capture name, so a name used in many patterns is
      // checked once.
      for (std::uint32_t i = 0; i < ts_query_capture_count(query.query); ++i) {
        std::uint32_t length = 0;
        // The name is read with its length, and the pointer belongs to the query, so the view must
        // not outlive it.
        const char* text_of_name = ts_query_capture_name_for_id(query.query, i, &length);
        const std::string_view name(text_of_name, length);
        EXPECT_TRUE(k_languages_highlight_keys.contains(name) || name.starts_with("_")) << "capture @" << name;
      }
    }
    // The texts are joined with nothing between them. A text that ended in a comment without a
    // newline would swallow the first line of the next one, a fault that compiling each text alone
    // cannot show.
    const std::string joined = config.injections.str() + config.locals.str() + config.highlights.str();
    // Some rows have a grammar but no query text at all, csharp and swift among them.
    if (joined.empty())
      continue;
    LanguagesQuery query;
    languages_compile(config.language->get(), joined, query);
    EXPECT_NE(query.query, nullptr) << "joined: " << query.error;
  }
}

// The texts shared between rows are one text, and rows the catalogue gives
// no query keep theirs empty.
TEST(LanguageCatalogue, SharedAndEmptyQueryTexts) {
  // The lookup is dereferenced unchecked, so names passed to this helper must be in the catalogue.
  const auto config = [](std::string_view name) { return Language::from_name(name)->config(); };
  const registry::LanguageConfig ejs = config("ejs");
  registry::LanguageConfig erb = config("erb");
  // Equality of configs includes the name, so the two rows differ until the name is copied over.
  EXPECT_NE(ejs, erb);
  erb.name = ejs.name;
  EXPECT_EQ(ejs, erb) << "ejs and erb differ only in their name";
  // Compares addresses, not contents: two equal copies of the text would fail. Content equality
  // would not prove that the rows share it.
  EXPECT_EQ(config("typescript").injections.data(), config("javascript").injections.data());
  EXPECT_EQ(config("tsx").locals.data(), config("typescript").locals.data());
  EXPECT_FALSE(config("typescript").locals.empty());
  // csharp and swift have a grammar but no queries; the other four have neither.
  for (std::string_view name : {"csharp", "swift", "cmake", "graphql", "proto", "text"}) {
    const registry::LanguageConfig row = config(name);
    EXPECT_TRUE(row.highlights.empty() && row.injections.empty() && row.locals.empty()) << name;
  }
  const registry::LanguageConfig text = config("text");
  EXPECT_FALSE(text.language.has_value());
  EXPECT_TRUE(text.injection_languages.empty());
  const registry::LanguageConfig svelte = config("svelte");
  EXPECT_FALSE(svelte.locals.empty());
  EXPECT_EQ(config("typescript").injection_languages, config("javascript").injection_languages);
  EXPECT_EQ(config("javascript").injection_languages.size(), 10u);
  // Two calls give equal, independent records.
  registry::LanguageConfig first = config("rust");
  // Taken before `first` is changed, so the last check would fail if both records shared one
  // mutable text.
  const registry::LanguageConfig second = config("rust");
  EXPECT_EQ(first, second);
  first.highlights = fendrel::SharedString("changed");
  EXPECT_NE(first.highlights, second.highlights);
}

// The lookup neither folds case nor trims, so "JS" and "rust " find nothing while "js" and "rust"
// do. "pyi" is missing on purpose from this table: it belongs to the editor's aliases, tested
// next.
TEST(LanguageCatalogue, FromNameIsExactWithTheCatalogueAliases) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"jsonc", "json"},       {"plain", "text"},   {"plaintext", "text"}, {"sh", "bash"},
      {"cs", "csharp"},        {"c++", "cpp"},      {"scss", "css"},       {"ex", "elixir"},
      {"js", "javascript"},    {"kt", "kotlin"},    {"kts", "kotlin"},     {"ktm", "kotlin"},
      {"makefile", "make"},    {"md", "markdown"},  {"mdx", "markdown"},   {"markdown-inline", "markdown_inline"},
      {"markdown_inline", "markdown_inline"},       {"php3", "php"},       {"php4", "php"},
      {"php5", "php"},         {"phtml", "php"},    {"protobuf", "proto"}, {"py", "python"},
      {"rb", "ruby"},          {"rs", "rust"},      {"ts", "typescript"},  {"yml", "yaml"},
      {"JS", std::nullopt},    {"Go", std::nullopt}, {"pyi", std::nullopt}, {"", std::nullopt},
      {" rust", std::nullopt}, {"rust ", std::nullopt}, {"Makefile", std::nullopt}, {"c#", std::nullopt},
  };
  for (const auto& [name, expected] : cases) {
    const std::optional<Language> found = Language::from_name(name);
    // Maps the found language to its name inside an optional, so a miss compares equal to nullopt
    // and is never dereferenced.
    EXPECT_EQ(found ? std::optional(found->name()) : std::nullopt, expected) << '"' << name << '"';
  }
}

// Lower-casing comes first, so "YML" becomes "yml" and then "yaml". A name without an alias passes
// through in lower case. The folding is Unicode-aware: a final sigma gets its own form, and "İ"
// grows from two bytes to three.
TEST(LanguageCatalogue, LanguageNameLowerCasesThenMapsTheEditorAliases) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"JS", "javascript"}, {"Go", "go"},           {"pyi", "python"},   {"PY", "python"},
      {"py", "python"},     {"", ""},               {"Makefile", "make"}, {"markdown-inline", "markdown_inline"},
      {"C++", "cpp"},       {"YML", "yaml"},        {"Plaintext", "text"}, {"jsonc", "json"},
      {"protobuf", "proto"}, {"PHTML", "php"},      {"kts", "kotlin"},   {"MDX", "markdown"},
      {"Unknown", "unknown"}, {"RUST", "rust"},     {"Straße", "straße"}, {"ΣΊΣΥΦΟΣ", "σίσυφος"},
      {"İ", "i̇"},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(language_name(name).view(), expected) << '"' << name << '"';
}

// The registry is one object for the whole process, shared with the tests that register languages.
// The checks here hold in either order, since those tests restore "typescript" and use no name
// that is expected to be unknown here.
TEST(LanguageRegistry, AFreshRegistryResolvesNamesAndAliases) {
  LanguageRegistry& registry = LanguageRegistry::singleton();
  EXPECT_EQ(&registry, &LanguageRegistry::singleton());
  for (const Language language : Language::all()) {
    const auto config = registry.language(language.name());
    ASSERT_TRUE(config.has_value()) << language.name();
    EXPECT_EQ(config->name.view(), language.name());
  }
  for (std::string_view alias : {"md", "js", "markdown-inline", "rs", "yml", "plaintext", "sh"})
    EXPECT_EQ(registry.language(alias)->name, Language::from_name(alias)->config().name) << alias;
  // Registry lookup is exact like the catalogue's; the lower-casing and the "pyi" alias belong to
  // editing_language_name.
  for (std::string_view unknown : {"JS", "Rust", "pyi", "", "markdown inline"})
    EXPECT_FALSE(registry.language(unknown).has_value()) << unknown;
  EXPECT_FALSE(registry.has_parser("text"));
  EXPECT_TRUE(registry.has_parser("rs"));
  EXPECT_TRUE(registry.has_parser("md"));
}

// Two messages tell a known language without a grammar from an unknown name. The text quotes the
// name as asked for, so "plain" is not reported as "text". Control characters are escaped, and an
// invalid byte such as 0xff becomes the replacement character.
TEST(LanguageRegistry, ParserErrorsNameTheRequestEscaped) {
  LanguageRegistry& registry = LanguageRegistry::singleton();
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"text", "language \"text\" has no grammar"},
      {"plain", "language \"plain\" has no grammar"},
      {"astro", "language \"astro\" has no grammar"},
      {"graphql", "language \"graphql\" has no grammar"},
      {"nothing-registers-this", "language \"nothing-registers-this\" is not registered"},
      {"", "language \"\" is not registered"},
      {"a\"b\\c\n\x01", "language \"a\\\"b\\\\c\\n\\u0001\" is not registered"},
      {"\xff", "language \"\xef\xbf\xbd\" is not registered"},
  };
  for (const auto& [name, message] : cases) {
    const base::Result<ParserAndGrammar> made = registry.parser(name);
    ASSERT_FALSE(made.has_value()) << name;
    EXPECT_EQ(made.error().message, message);
  }
  // A new parser each time, with no language set.
  base::Result<ParserAndGrammar> first = registry.parser("rust");
  base::Result<ParserAndGrammar> second = registry.parser("rs");
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_NE(first->parser.get(), second->parser.get());
  EXPECT_EQ(ts_parser_language(first->parser.get()), nullptr);
  // The alias resolves to the same grammar; what is made anew for each call is the parser.
  EXPECT_EQ(first->grammar, second->grammar);
}

// A grammar whose ABI the runtime does not accept is refused by name and
// ABI, never handed to a parser.
TEST(LanguageRegistry, AGrammarOfAnAbiOutsideThirteenToFifteenIsRefused) {
  LanguageRegistry& registry = LanguageRegistry::singleton();
  // The values just outside the accepted range on either side.
  for (const std::uint32_t abi : {12u, 16u}) {
    // The ABI is the grammar record's first field; the rest stays unread.
    alignas(8) static std::array<unsigned char, 4096> fake_storage[2];
    // One static buffer per ABI: the registry keeps the pointer after the test ends, so the
    // storage must live as long as the process and must not be reused for the second value.
    auto& storage = fake_storage[abi == 12u ? 0 : 1];
    storage.fill(0);
    std::memcpy(storage.data(), &abi, sizeof abi);
    const auto* fake = reinterpret_cast<const TSLanguage*>(storage.data());
    // Confirms that the runtime reads the ABI from where the bytes were written, before anything
    // is concluded from the registry's answer.
    ASSERT_EQ(ts_language_abi_version(fake), abi);
    const std::string name = "abi-" + std::to_string(abi);
    registry.register_language(name, registry::LanguageConfig::create(name, registry::Grammar(fake), {}, "", "", ""));
    // has_parser reports that a grammar is registered without judging its ABI; the refusal comes
    // from parser().
    EXPECT_TRUE(registry.has_parser(name));
    const base::Result<ParserAndGrammar> made = registry.parser(name);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().message,
              "language \"" + name + "\" has a grammar of ABI " + std::to_string(abi) + "; tree-sitter accepts 13 to 15");
  }
}

TEST(LanguageRegistry, RegistrationShadowsAliasesAndRaisesTheGenerationByOne) {
  LanguageRegistry& registry = LanguageRegistry::singleton();
  // Read from the catalogue directly, not through the registry, so it is the original row whatever
  // has been registered, and can be put back at the end.
  const registry::LanguageConfig catalogue_ts = Language{Language::Typescript}.config();
  registry::LanguageConfig own = Language{Language::Javascript}.config();
  own.highlights = fendrel::SharedString("(identifier) @variable");

  // Other tests raise the generation too, so the count starts from the current value and not from
  // a fixed number.
  std::uint64_t generation = registry.generation();
  registry.register_language("ts", own);
  EXPECT_EQ(registry.generation(), ++generation);
  EXPECT_EQ(registry.language("ts"), own);
  // Registering under the alias "ts" leaves the entry under the full name alone.
  EXPECT_EQ(registry.language("typescript"), catalogue_ts);

  registry::LanguageConfig replaced = catalogue_ts;
  replaced.highlights = fendrel::SharedString("(comment) @comment");
  registry.register_language("typescript", replaced);
  EXPECT_EQ(registry.generation(), ++generation);
  EXPECT_EQ(registry.language("typescript"), replaced);
  EXPECT_EQ(registry.language("ts"), own) << "a registered alias still shadows the catalogue's";
  // The same config again still counts.
  registry.register_language("typescript", replaced);
  EXPECT_EQ(registry.generation(), ++generation);
  // Put the catalogue's entry back for the other tests.
  registry.register_language("typescript", catalogue_ts);
  // The "ts" key stays registered but now holds the catalogue's config, so a lookup gives what the
  // alias would have given.
  registry.register_language("ts", catalogue_ts);
  // Two registrations were made without a check in between, hence the step of two.
  generation += 2;
  EXPECT_EQ(registry.generation(), generation);

  // A config's own name is kept whatever key it is stored under.
  registry.register_language("Makefile-x", own);
  EXPECT_EQ(registry.language("Makefile-x")->name.view(), "javascript");
}

TEST(LanguageRegistry, EditingLanguageNameKeepsARegisteredSpelling) {
  LanguageRegistry& registry = LanguageRegistry::singleton();
  EXPECT_EQ(registry.editing_language_name("JS").view(), "javascript");
  EXPECT_EQ(registry.editing_language_name("pyi").view(), "python");
  // Has to run before the registration below: the same name gives "make" until that spelling is
  // registered and "Makefile" from then on.
  EXPECT_EQ(registry.editing_language_name("Makefile").view(), "make");
  EXPECT_EQ(registry.editing_language_name("rust").view(), "rust");
  EXPECT_EQ(registry.editing_language_name("Nowhere").view(), "nowhere");
  registry.register_language("Makefile", Language{Language::Make}.config());
  EXPECT_EQ(registry.editing_language_name("Makefile").view(), "Makefile");
  // The registered spelling must match exactly; any other casing is still lower-cased and mapped.
  EXPECT_EQ(registry.editing_language_name("MAKEFILE").view(), "make");
}

// Names no user should send: each gets the registry's ordinary answers.
TEST(LanguageRegistry, BadNamesGiveAnswersNeverACrash) {
  LanguageRegistry& registry = LanguageRegistry::singleton();
  std::string controls;
  for (int c = 0; c < 32; ++c)
    controls.push_back(static_cast<char>(c));
  // The explicit lengths matter. Without one, the string holding "rust" and a zero byte would end
  // at the zero and name a real language.
  const std::string cases[] = {
      std::string(),
      std::string(1 << 20, 'x'),
      std::string("\xc3\x28\xa0\xa1\xf0\x28\x8c\xbc\xff\xfe", 10),
      std::string("rust\0", 5),
      controls,
  };
  for (const std::string& name : cases) {
    EXPECT_FALSE(registry.language(name).has_value());
    EXPECT_FALSE(registry.has_parser(name));
    const base::Result<ParserAndGrammar> made = registry.parser(name);
    ASSERT_FALSE(made.has_value());
    const std::string& message = made.error().message;
    EXPECT_TRUE(message.starts_with("language \"") && message.ends_with("\" is not registered"));
    // The set of searched characters is passed with its size because it begins with a zero byte
    // and would otherwise be empty.
    EXPECT_EQ(message.find_first_of(std::string_view(controls.data(), controls.size())), std::string::npos)
        << "control characters are escaped";
    (void)registry.editing_language_name(name);
  }
  EXPECT_TRUE(registry.parser(controls).error().message.starts_with(
      "language \"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e"));
  // A name of 1,048,576 letters is lower-cased in full and not cut off.
  EXPECT_EQ(registry.editing_language_name(std::string(1 << 20, 'X')).size(), std::size_t{1} << 20);
}

// Text no grammar expects parses to a tree with errors, or stops at the
// progress callback; either way the process goes on.
TEST(LanguageRegistry, BadFilesParseToErrorTreesOrStopAtTheProgressCallback) {
  // A fixed seed gives the same 65,536 bytes on every run, so a failure can be repeated.
  std::mt19937 random(95);
  std::string noise(1 << 16, '\0');
  for (char& c : noise)
    c = static_cast<char>(random() & 0xff);
  // Ten MiB on a single line with no newline.
  const std::string long_line(10 << 20, 'a');
  std::string nested;
  for (int i = 0; i < 20000; ++i)
    nested += "[{(\"";
  // Unclosed brackets are text to HTML, and a long identifier is no error.
  struct BadFile {
    std::string_view name;
    // Points at the strings above, which outlive the table, so the large texts are not copied.
    const std::string* text;
    // True demands an error in the tree; false makes no claim, and the case then just has to come
    // through the parse.
    bool has_error;
  };
  const BadFile cases[] = {
      {"json", &noise, true},  {"rust", &noise, true},        {"markdown", &noise, false}, {"python", &long_line, false},
      {"json", &nested, true}, {"javascript", &nested, true}, {"c", &nested, true},        {"html", &nested, false},
      {"svelte", &noise, false}, {"yaml", &nested, true},
  };
  for (const auto& [name, text, has_error] : cases) {
    SCOPED_TRACE(std::string(name));
    base::Result<ParserAndGrammar> made = LanguageRegistry::singleton().parser(name);
    ASSERT_TRUE(made.has_value());
    ASSERT_TRUE(ts_parser_set_language(made->parser.get(), made->grammar.get()));
    // Stops after two seconds of work at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    TSParseOptions options{};
    // The callback reads the deadline through this pointer. It stays valid because the parse
    // returns before the loop body ends.
    options.payload = const_cast<void*>(static_cast<const void*>(&deadline));
    // Captures nothing, so it converts to the C function pointer the library expects. Returning
    // true stops the parse.
    options.progress_callback = [](TSParseState* state) {
      return std::chrono::steady_clock::now() > *static_cast<const std::chrono::steady_clock::time_point*>(state->payload);
    };
    TSInput input{};
    input.payload = const_cast<std::string*>(text);
    input.encoding = TSInputEncodingUTF8;
    input.read = [](void* payload, std::uint32_t byte, TSPoint, std::uint32_t* read) -> const char* {
      const auto* source = static_cast<const std::string*>(payload);
      // A length of zero tells the parser that the input has ended.
      if (byte >= source->size()) {
        *read = 0;
        return "";
      }
      *read = static_cast<std::uint32_t>(std::min<std::size_t>(source->size() - byte, 4096));
      // Hands out at most 4,096 bytes from the requested offset, without copying. For the 80,000
      // bytes of `nested`, offset 77,824 gives the last 2,176 and offset 80,000 ends the input.
      return source->data() + byte;
    };
    TSTree* tree = ts_parser_parse_with_options(made->parser.get(), nullptr, input, options);
    // Null is an accepted outcome: it is what a parse stopped by the deadline returns.
    if (tree) {
      if (has_error) {
        EXPECT_TRUE(ts_node_has_error(ts_tree_root_node(tree)));
      }
      ts_tree_delete(tree);
    }
  }
}

}  // namespace
}  // namespace fendrel_component::highlighter
