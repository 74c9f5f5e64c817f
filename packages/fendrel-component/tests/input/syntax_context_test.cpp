// Syntax contexts over json, python, javascript, rust and c: inside strings
// and on their opening quotes, template substitutions, line comments at the
// end of their line, after block comments, past the end, the empty text, one
// parse per text, and texts too large for the budget (parsed again once
// they change).
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fendrel_component/input/syntax_context.h"

namespace fendrel_component::input::syntax_context {
namespace {

using namespace std::chrono_literals;

struct ContextCase {
  const char* language;
  // '|' marks the offset and is taken out of the text.
  const char* marked;
  SyntaxContext expected;
};

SyntaxContext context_of(TreeSitterSyntaxContext& provider, const std::string& marked) {
  const std::size_t at = marked.find('|');
  std::string text = marked;
  text.erase(at, 1);
  return provider.context_at(Rope(text), at);
}

TEST(SyntaxContextProvider, ContextsAcrossLanguages) {
  constexpr SyntaxContext Code = SyntaxContext::Code;
  constexpr SyntaxContext String = SyntaxContext::String;
  constexpr SyntaxContext Comment = SyntaxContext::Comment;
  const ContextCase cases[] = {
      {"json", R"({"a|b": 1})", String},
      {"json", R"({|"ab": 1})", Code},
      {"json", R"({"ab": |1})", Code},
      {"python", R"(x = "a|b")", String},
      {"python", R"(x = |"ab")", Code},
      {"python", "x = 1 # note|", Comment},
      {"python", "x = 1 # no|te", Comment},
      {"python", "x = 1 # note\n|y = 2", Code},
      {"python", R"(x = f"a{|b}")", Code},
      {"javascript", "const s = `a${|x}b`;", Code},
      {"javascript", "const s = `a|b`;", String},
      {"javascript", "const s = |`ab`;", Code},
      {"javascript", "let a = 1; // c|", Comment},
      {"javascript", "let a = /* c */| 1;", Code},
      {"javascript", "let a = 1; // c\n|", Code},
      {"javascript", "let a = '|b';", String},
      {"rust", R"(let s = "a|b";)", String},
      {"rust", R"(let s = |"ab";)", Code},
      {"rust", "let a = 1; // c|", Comment},
      {"rust", "let a = /* c */| 1;", Code},
      {"rust", "fn f() {}|", Code},
      {"c", R"(char *s = "a|b";)", String},
      {"c", R"(char *s = |"ab";)", Code},
      {"c", "int a; // c|", Comment},
      {"c", "int a; /* c */|", Code},
      {"c", "int a; /* c| */", Comment},
      // Grammars whose node at the opening quote has another string-like
      // kind: the cursor before it already counts as inside.
      {"go", "var s = |\"ab\"", String},
      {"go", "var s = \"a|b\"", String},
      {"bash", "echo |'ab'", String},
  };
  for (const ContextCase& one : cases) {
    std::shared_ptr<fendrel_base::input::SyntaxContextProvider> made = syntax_context_provider(one.language);
    ASSERT_NE(made, nullptr) << one.language;
    auto& provider = static_cast<TreeSitterSyntaxContext&>(*made);
    EXPECT_EQ(context_of(provider, one.marked), one.expected) << one.language << ": " << one.marked;
  }
}

TEST(SyntaxContextProvider, ClassifyingKinds) {
  EXPECT_EQ(TreeSitterSyntaxContext::classify("template_substitution"), SyntaxContext::Code);
  EXPECT_EQ(TreeSitterSyntaxContext::classify("Interpolation"), SyntaxContext::Code);
  EXPECT_EQ(TreeSitterSyntaxContext::classify("line_comment"), SyntaxContext::Comment);
  EXPECT_EQ(TreeSitterSyntaxContext::classify("string_comment"), SyntaxContext::Comment) << "comment comes first";
  EXPECT_EQ(TreeSitterSyntaxContext::classify("Raw_String_Literal"), SyntaxContext::String);
  EXPECT_EQ(TreeSitterSyntaxContext::classify("identifier"), std::nullopt);
}

TEST(SyntaxContextProvider, PastTheEndTheEmptyTextAndUnknownLanguages) {
  std::shared_ptr<fendrel_base::input::SyntaxContextProvider> made = syntax_context_provider("rust");
  ASSERT_NE(made, nullptr);
  const Rope comment("let a = 1; // c");
  EXPECT_EQ(made->context_at(comment, 1000), SyntaxContext::Comment) << "treated as the end";
  EXPECT_EQ(made->context_at(Rope(), 0), SyntaxContext::Code);
  EXPECT_EQ(syntax_context_provider("text"), nullptr) << "no grammar";
  EXPECT_EQ(syntax_context_provider("foo"), nullptr);
  EXPECT_EQ(syntax_context_provider(""), nullptr);
  EXPECT_NE(syntax_context_provider("rs"), nullptr) << "an alias";
}

// A grammar of an ABI the runtime refuses gives no provider.
TEST(SyntaxContextProvider, AGrammarTheRuntimeRefusesGivesNone) {
  alignas(8) static std::array<unsigned char, 4096> storage{};
  const std::uint32_t abi = 16;
  std::memcpy(storage.data(), &abi, sizeof abi);
  const auto* fake = reinterpret_cast<const TSLanguage*>(storage.data());
  highlighter::LanguageRegistry::singleton().register_language(
      "context-abi-16",
      highlighter::registry::LanguageConfig::create("context-abi-16", highlighter::registry::Grammar(fake), {}, "", "",
                                                    ""));
  EXPECT_EQ(syntax_context_provider("context-abi-16"), nullptr);
}

// An unchanged text is parsed once, however it is handed in; a different
// text is parsed again.
TEST(SyntaxContextProvider, TheSameTextIsParsedOnce) {
  std::shared_ptr<fendrel_base::input::SyntaxContextProvider> made = syntax_context_provider("python");
  auto& provider = static_cast<TreeSitterSyntaxContext&>(*made);
  const Rope text("x = 'ab' # c");
  EXPECT_EQ(provider.context_at(text, 6), SyntaxContext::String);
  EXPECT_EQ(provider.context_at(Rope(text), 12), SyntaxContext::Comment);
  EXPECT_EQ(provider.context_at(Rope("x = 'ab' # c"), 2), SyntaxContext::Code) << "equal bytes, another rope";
  EXPECT_EQ(provider.parse_count(), 1u);
  EXPECT_EQ(provider.context_at(Rope("x = 'ab'"), 6), SyntaxContext::String);
  EXPECT_EQ(provider.parse_count(), 2u);
}

// A text whose parse runs out of the budget answers code and is not parsed
// again while it stays the same; once it changes, longer or not, it is.
TEST(SyntaxContextProvider, ATextTooLargeForTheBudgetIsParsedAgainOnceItChanges) {
  std::shared_ptr<fendrel_base::input::SyntaxContextProvider> made = syntax_context_provider("javascript");
  auto& provider = static_cast<TreeSitterSyntaxContext&>(*made);
  // Each reading of the clock is a second after the one before.
  auto ticks = std::make_shared<std::atomic<std::int64_t>>(0);
  provider.set_clock([ticks] { return std::chrono::nanoseconds(ticks->fetch_add(1'000'000'000)); });
  std::string large;
  while (large.size() < 20000)
    large += "let s = 'a string'; // and a comment\n";
  EXPECT_EQ(provider.context_at(Rope(large), 10), SyntaxContext::Code);
  EXPECT_EQ(provider.context_at(Rope(large), 12), SyntaxContext::Code);
  EXPECT_EQ(provider.parse_count(), 1u) << "the unchanged text is not parsed again";

  provider.set_clock(highlighter::steady_monotonic_clock());
  provider.set_budget(10s);
  EXPECT_EQ(provider.context_at(Rope(large + "x"), 10), SyntaxContext::String) << "a longer text";
  EXPECT_EQ(provider.parse_count(), 2u);
  EXPECT_EQ(provider.context_at(Rope(large), 10), SyntaxContext::String) << "the first text again";
  EXPECT_EQ(provider.parse_count(), 3u);
}

}  // namespace
}  // namespace fendrel_component::input::syntax_context
