// The component language rules through real code editors with
// `ComponentLanguages` installed: the names each editor resolves, the pairs
// it closes (and where it does not: strings, comments, before a letter),
// and the indentation lines, for "text", "json", "python" and the rest.
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "highlighter/editor_fixture.h"
#include "fendrel_component/input/language_config.h"

namespace fendrel_component::input::language_config {
namespace {

using editor_testing::EditorHarness;
using fendrel_base::input::SyntaxContext;

// Each harness in these tests takes this as its setup, so the provider under test is already in
// the app's global when the editor resolves its language.
void language_setup(fendrel::App& app) { init(app); }

// What typing `typed` into an editor of `language` holding `before` (the
// caret at '|') leaves.
std::string typed_into(std::string_view language, std::string_view marked, std::string_view typed) {
  // The bar marks the caret and is not part of the text. A marked string must hold one: without it
  // `find` gives npos and `erase` throws std::out_of_range.
  EditorHarness editor(language, &language_setup);
  std::string text(marked);
  // For `{"a|b": 1}` the bar is at byte 3. Once it is erased, 3 is the offset between `a` and `b`,
  // so the same number serves as the caret.
  const std::size_t at = text.find('|');
  text.erase(at, 1);
  // The value goes in before the caret, because the offset counts bytes of the text without its
  // bar.
  editor.set_value(text);
  editor.caret(at);
  editor.type(typed);
  return editor.text();
}

TEST(ComponentLanguages, TheDefaultConfigsByWholeLowerCasedName) {
  const LanguageConfig python = default_language_config("python");
  for (const char* name : {"PYTHON", "Python"}) {
    // Lower-casing happens inside `default_language_config`, so both spellings must give the
    // values that "python" gives, not the fallback, which has no indentation rules.
    const LanguageConfig same = default_language_config(name);
    ASSERT_TRUE(same.indentation_rules()) << name;
    EXPECT_EQ(same.brackets(), python.brackets());
    EXPECT_EQ(same.auto_closing_pairs(), python.auto_closing_pairs());
  }
  EXPECT_FALSE(default_language_config("py").indentation_rules()) << "no aliases here";
  EXPECT_EQ(default_language_config("py").auto_closing_pairs(), LanguageConfig::default_config().auto_closing_pairs());
  const LanguageConfig text = default_language_config("text");
  EXPECT_TRUE(text.brackets().empty());
  // The list is optional, and here it is present but empty: "text" closes nothing, which is not
  // the same as having no list. The ASSERT guards the dereference after it.
  ASSERT_TRUE(text.auto_closing_pairs());
  EXPECT_TRUE(text.auto_closing_pairs()->empty());
  const LanguageConfig json = default_language_config("json");
  ASSERT_TRUE(json.auto_closing_pairs());
  ASSERT_EQ(json.auto_closing_pairs()->size(), 3u);
  for (const auto& pair : *json.auto_closing_pairs())
    EXPECT_EQ(pair.excluded_contexts,
              (std::vector<SyntaxContext>{SyntaxContext::String, SyntaxContext::Comment}));
  for (const char* name : {"text", "json", "python", "foo"})
    EXPECT_EQ(default_language_config(name).auto_close_next_chars().view(), k_auto_close_before) << name;
  // Built once: every Python config shares the compiled patterns.
  EXPECT_EQ(&python_indent(), &python_indent());
}

// The provider's own answers, and an editor's rules by the canonical name.
// The installed provider of an editor's application.
ComponentLanguages* installed_languages(EditorHarness& editor) {
  // The pointer is borrowed from the provider held by the app's settings, so use it only while the
  // harness lives.
  return editor.cx.update([](fendrel::App& app) {
    auto settings = fendrel_base::input::Languages::global(app);
    // A provider of another type makes the cast null, which the callers rule out with an ASSERT
    // before they use it.
    return dynamic_cast<ComponentLanguages*>(settings->borrow()->provider.get());
  });
}

TEST(ComponentLanguages, NamesAndConfigsThroughEditors) {
  EditorHarness python("Python", &language_setup);
  ComponentLanguages* languages = installed_languages(python);
  ASSERT_NE(languages, nullptr);
  EXPECT_EQ(languages->language_name("py").view(), "python");
  EXPECT_EQ(languages->language_name("PLAIN").view(), "text");
  EXPECT_EQ(languages->language_name("jsonc").view(), "json");
  // `config` folds neither case nor aliases. A caller has to pass the result of `language_name`,
  // or "Python" ends up with the same rules as an unknown language.
  EXPECT_EQ(languages->config("Python"), languages->config("foo")) << "byte for byte: the fallback";
  EXPECT_NE(languages->config("python"), languages->config("foo"));
  EXPECT_EQ(languages->config("python"), languages->config("python")) << "handles to one value";
  const std::pair<const char*, const char*> cases[] = {
      {"Python", "python"}, {"py", "python"}, {"pyi", "python"}, {"PYTHON", "python"},
      {"jsonc", "json"},    {"plain", "text"}, {"plaintext", "text"}, {"foo", "foo"},
  };
  for (const auto& [name, canonical] : cases) {
    // The expected config comes from this editor's own provider and not from the outer
    // `languages`, since every harness has a context of its own.
    EditorHarness editor(name, &language_setup);
    ComponentLanguages* own = installed_languages(editor);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(editor.state().layout_mode().language_config(), own->config(canonical)) << name;
  }
}

TEST(ComponentLanguages, WhatTypingAnOpenerInserts) {
  struct Case {
    const char* language;
    const char* marked;
    const char* typed;
    const char* expected;
  };
  // Closing depends on the pairs, the context and the next character. In `{"a|b": 1}` the caret is
  // inside a string, so `{` stays single; at the value position of `{"ab": |}` it becomes `{}`.
  const Case cases[] = {
      {"plain", "|", "(", "("},
      {"plaintext", "|", "{", "{"},
      {"jsonc", "|", "{", "{}"},
      {"jsonc", "|", "[", "[]"},
      {"jsonc", "|", "\"", "\"\""},
      {"jsonc", "|", "(", "("},
      {"jsonc", "|", "'", "'"},
      {"json", R"({"a|b": 1})", "{", R"({"a{b": 1})"},
      {"json", R"({"ab": |})", "{", R"({"ab": {}})"},
      {"foo", "|", "(", "()"},
      {"foo", "|", "'", "''"},
      {"python", "x = |", "(", "x = ()"},
      {"python", "x = \"a|b\"", "(", "x = \"a(b\""},
      {"python", "x = 1 # a|", "(", "x = 1 # a("},
      {"PYTHON", "|", "[", "[]"},
      // Before a letter nothing closes; before ")", ";" or a space it may.
      {"python", "|x", "(", "(x"},
      {"python", "|)", "(", "())"},
      {"python", "|;", "(", "();"},
      {"python", "| ", "(", "() "},
  };
  for (const Case& one : cases)
    EXPECT_EQ(typed_into(one.language, one.marked, one.typed), one.expected) << one.language << ": " << one.marked;
}

TEST(ComponentLanguages, IndentationLines) {
  struct Case {
    const char* language;
    const char* line;
    bool opens;
  };
  // An opener counts when it ends the line, trailing spaces aside: "d = {" opens but "x = [1,"
  // does not. The colon rule is Python's alone here, so "def f():" opens nothing for "foo".
  const Case opening[] = {
      {"python", "def f():", true},   {"python", "x = [1,", false}, {"python", "x = f(a,", false},
      {"python", "d = {", true},      {"python", "if x:  ", true},  {"python", "call(", true},
      {"foo", "f(", true},            {"foo", "a {", true},         {"foo", "def f():", false},
      {"plain", "a {", false},        {"jsonc", "[", true},         {"jsonc", "f(", false},
  };
  for (const Case& one : opening) {
    EditorHarness editor(one.language, &language_setup);
    EXPECT_EQ(editor.state().layout_mode().language_config()->opens_indent(one.line), one.opens)
        << one.language << ": " << one.line;
  }
  EditorHarness python("python", &language_setup);
  const auto config = python.state().layout_mode().language_config();
  // A closer counts when only whitespace stands before it: four spaces and `)` close, while in
  // "x)" the letter comes first.
  EXPECT_TRUE(config->closes_indent("    )"));
  EXPECT_TRUE(config->closes_indent("}"));
  EXPECT_FALSE(config->closes_indent("x)"));
}

}  // namespace
}  // namespace fendrel_component::input::language_config
