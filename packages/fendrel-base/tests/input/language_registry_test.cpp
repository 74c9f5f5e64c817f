// The language registry in an application: installing a provider before
// and after the first read and while the registry is borrowed, and one
// editor's config lookup and syntax cache across providers and names.
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/editor/language.h"

namespace fendrel_base::input {
namespace {

using fendrel::App;
using fendrel::SharedString;

// Answers `Comment` from "//" to the end of its line and `Code` elsewhere,
// and counts what it is asked.
class LineCommentContext final : public SyntaxContextProvider {
 public:
  // Takes the line that holds the offset and answers Comment if a "//" starts before the offset's
  // column. In "let x = 1; // note" the slashes start at 11, so 15 gives Comment and 5 gives Code.
  SyntaxContext context_at(const Rope& text, std::size_t offset) override {
    // This expectation also serves the cache test: a lookup past the end of the text fails here
    // unless the offset was brought back into range first.
    EXPECT_LE(offset, text.len()) << "a source is only asked about places in the text";
    const std::string all = text.to_string();
    // The backward search starts one place before the offset, so an offset that lies on a line
    // break still belongs to the line which that break ends.
    const std::size_t line_start = all.rfind('\n', offset == 0 ? 0 : offset - 1);
    // The piece runs on to the end of the text, not just of the line. A "//" on a later line lies
    // beyond the column, so the comparison below ignores it.
    const std::string line = all.substr(line_start == std::string::npos ? 0 : line_start + 1);
    const std::size_t column = offset - (line_start == std::string::npos ? 0 : line_start + 1);
    const std::size_t comment = line.find("//");
    // The comparison is strict: the place just before the first slash still counts as code, the
    // place after it as comment.
    return comment != std::string::npos && comment < column ? SyntaxContext::Comment : SyntaxContext::Code;
  }
};

// A provider as the kit would write one: upper-case names, configs of its
// own per name, and a syntax source for one language.
class UpperCaseLanguages final : public LanguageProvider {
 public:
  // The name is compared with what the lookup passes in, which has been normalised by then, so it
  // has to be given in upper case.
  explicit UpperCaseLanguages(std::string commented) : m_commented(std::move(commented)) {}

  SharedString language_name(std::string_view name) const override {
    ++language_name_calls;
    std::string upper(name);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which a plain char may hold.
    for (char& c : upper)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return SharedString(upper);
  }
  // The same object for every name, so a test can tell by pointer that a config came from the
  // provider.
  std::shared_ptr<const LanguageConfig> config(std::string_view) const override { return own_config; }
  std::shared_ptr<SyntaxContextProvider> syntax_context_provider(std::string_view name) const override {
    // Noted before the name is checked, so a request that gets no source is in the list as well.
    asked_for_syntax.emplace_back(name);
    if (name != m_commented)
      return nullptr;
    return std::make_shared<LineCommentContext>();
  }

  // Tests compare this pointer, not the brackets in it.
  std::shared_ptr<const LanguageConfig> own_config =
      std::make_shared<const LanguageConfig>(LanguageConfig().brackets({{SharedString("do"), SharedString("end")}}));
  mutable int language_name_calls = 0;
  // In the order asked and with repeats, so a second request for a cached language would show as
  // an extra entry.
  mutable std::vector<std::string> asked_for_syntax;

 private:
  std::string m_commented;
};

// Nothing has read the registry yet, so installing the provider has to create it. The new registry
// must hold exactly this provider and no configs.
TEST(LanguagesTest, ProviderSetBeforeAnyReadCreatesTheRegistryWithIt) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    EXPECT_FALSE(app.has_global<Languages>());
    auto provider = std::make_shared<UpperCaseLanguages>("RUST");
    set_language_provider(provider, app);
    ASSERT_TRUE(app.has_global<Languages>());
    const std::shared_ptr<LanguageSettingsCell> settings = Languages::global(app);
    EXPECT_EQ(settings->borrow()->provider, provider);
    EXPECT_TRUE(settings->borrow()->configs.empty());
    EXPECT_EQ(Languages::global(app), settings) << "later reads share the one cell";
  });
}

TEST(LanguagesTest, ASecondProviderReplacesAndReleasesTheFirstAndKeepsRegisteredConfigs) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    const std::shared_ptr<LanguageSettingsCell> settings = Languages::global(app);
    // Held weakly, since a shared pointer here would keep the provider alive and hide whether the
    // registry let go of it.
    const std::weak_ptr<LanguageProvider> built_in = settings->borrow()->provider;
    auto registered = std::make_shared<const LanguageConfig>();
    settings->borrow_mut()->configs.push_back({SharedString("Lua"), registered});

    auto first = std::make_shared<UpperCaseLanguages>("RUST");
    set_language_provider(first, app);
    EXPECT_TRUE(built_in.expired()) << "the registry held the only reference";
    std::weak_ptr<LanguageProvider> first_weak = first;
    // Gives up the test's own reference, which leaves the registry's as the one under test when
    // the second provider arrives.
    first.reset();
    auto second = std::make_shared<UpperCaseLanguages>("GO");
    set_language_provider(second, app);
    EXPECT_TRUE(first_weak.expired());
    EXPECT_EQ(settings->borrow()->provider, second);
    ASSERT_EQ(settings->borrow()->configs.size(), 1u);
    // The same object as before: replacing the provider touches neither the list nor its entries.
    EXPECT_EQ(settings->borrow()->configs[0].config, registered);
  });
}

// Both kinds of borrow, shared and exclusive, must block a replacement, and so must a null
// provider. The provider from before is kept to show that none of the failed calls got as far as
// storing anything.
TEST(LanguagesTest, SettingAProviderWhileTheRegistryIsBorrowedOrSettingNoneIsFatal) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    const std::shared_ptr<LanguageSettingsCell> settings = Languages::global(app);
    const std::shared_ptr<LanguageProvider> before = settings->borrow()->provider;
    {
      // Kept alive by the enclosing block while the call is made and released at its end, so the
      // next attempt and the final checks start without a borrow.
      LanguageSettingsCell::Ref reading = settings->borrow();
      EXPECT_FATAL(set_language_provider(std::make_shared<UpperCaseLanguages>("RUST"), app),
                   LanguageSettingsCell::already_borrowed);
    }
    {
      LanguageSettingsCell::RefMut writing = settings->borrow_mut();
      EXPECT_FATAL(set_language_provider(std::make_shared<UpperCaseLanguages>("RUST"), app),
                   LanguageSettingsCell::already_borrowed);
    }
    EXPECT_FATAL(set_language_provider(nullptr, app), "set_language_provider needs a provider");
    EXPECT_EQ(settings->borrow()->provider, before) << "nothing was replaced";
    EXPECT_FALSE(settings->is_borrowed());
  });
}

// ---------------------------------------------------------------------------
// One editor's language

TEST(EditorLanguageTest, ConfigPrefersTheNewestRegisteredNameThatNormalisesAlike) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    auto provider = std::make_shared<UpperCaseLanguages>("RUST");
    set_language_provider(provider, app);
    const std::shared_ptr<LanguageSettingsCell> settings = Languages::global(app);
    auto older = std::make_shared<const LanguageConfig>();
    auto newer = std::make_shared<const LanguageConfig>();
    auto other = std::make_shared<const LanguageConfig>();
    // "rust", "RuSt" and the editor's "Rust" all become "RUST" under this provider. Two entries
    // therefore match, and the later one in the list wins.
    settings->borrow_mut()->configs = {
        {SharedString("rust"), older}, {SharedString("RuSt"), newer}, {SharedString("go"), other}};

    EditorLanguage language = EditorLanguage::make(SharedString("Rust"), app);
    EXPECT_EQ(language.name(), "Rust") << "kept as given";
    EXPECT_EQ(language.config(), newer);
    // A new name takes effect at the next config lookup, with no new editor language needed.
    language.set_name(SharedString("python"));
    EXPECT_EQ(language.config(), provider->own_config) << "no registered name: the provider's config";
  });
}

TEST(EditorLanguageTest, SyntaxCacheFollowsTheCurrentProviderAndTheName) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    // The slashes start at 11, the line break is at 18 and the text is 23 long. Offset 15 is
    // therefore inside the comment, 5 before it, and 23 at the end of a line without one.
    const Rope text("let x = 1; // note\nnext");
    EditorLanguage language = EditorLanguage::make(SharedString("rust"), app);
    EXPECT_EQ(language.syntax_context_at(text, 15), SyntaxContext::Code) << "the built-in provider knows nothing";
    // The cache is filled even when the provider has no source for the language, so "none" is a
    // remembered answer too.
    ASSERT_TRUE(language.syntax()->borrow()->has_value());

    auto commented = std::make_shared<UpperCaseLanguages>("RUST");
    // The cache still holds the built-in provider's answer at this point. The next lookup must
    // notice that the provider has changed and ask the new one.
    set_language_provider(commented, app);
    EXPECT_EQ(language.syntax_context_at(text, 15), SyntaxContext::Comment) << "no reset needed";
    EXPECT_EQ(language.syntax_context_at(text, 5), SyntaxContext::Code);
    EXPECT_EQ(language.syntax_context_at(text, text.len()), SyntaxContext::Code);
    EXPECT_EQ(language.syntax_context_at(text, text.len() + 7), SyntaxContext::Code) << "past the end: at the end";
    // Offset 100 is brought back to 7, the end of this text, which lies behind the slashes at 0.
    // The cached source also serves a different text, since the text is passed with each question.
    EXPECT_EQ(language.syntax_context_at(Rope("// open"), 100), SyntaxContext::Comment);
    EXPECT_EQ(commented->asked_for_syntax, std::vector<std::string>{"RUST"}) << "asked once, then cached";

    // Holding the old cell keeps it alive, so it can be compared with the new one and inspected
    // after the rename.
    const std::shared_ptr<LanguageSyntaxCell> old_cell = language.syntax();
    language.set_name(SharedString("Go"));
    EXPECT_NE(language.syntax(), old_cell);
    EXPECT_FALSE(language.syntax()->borrow()->has_value()) << "a new, empty cache";
    EXPECT_TRUE(old_cell->borrow()->has_value()) << "the old cell is released, not cleared";
    // This provider has a source only for "RUST". For "GO" it returns none, and without a source
    // every place counts as code.
    EXPECT_EQ(language.syntax_context_at(text, 15), SyntaxContext::Code);
    EXPECT_EQ(commented->asked_for_syntax, (std::vector<std::string>{"RUST", "GO"}));

    // Now the provider changes while the name stays. The fresh provider is asked once, for "GO",
    // and its source finds the comment again.
    auto again = std::make_shared<UpperCaseLanguages>("GO");
    set_language_provider(again, app);
    EXPECT_EQ(language.syntax_context_at(text, 15), SyntaxContext::Comment);
    EXPECT_EQ(again->asked_for_syntax, std::vector<std::string>{"GO"});
    EXPECT_FALSE(language.settings()->is_borrowed()) << "no borrow outlives a lookup";
    EXPECT_FALSE(language.syntax()->is_borrowed());
  });
}

}  // namespace
}  // namespace fendrel_base::input
