// The component language provider and its three configurations.
#include "fendrel_component/input/language_config.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/panic.h"
#include "base/saturate.h"
#include "fendrel/app/app.h"
#include "fendrel_component/highlighter/registry.h"
#include "fendrel_component/input/syntax_context.h"

namespace fendrel_component::input::language_config {

namespace {

using fendrel::SharedString;
using fendrel_base::input::AutoClosingPair;
using fendrel_base::input::BracketPair;
using fendrel_base::input::IndentationRules;
using fendrel_base::input::SyntaxContext;

// Case is folded by the root locale, so the result does not depend on the user's language: under a
// Turkish locale a capital "I" would become a dotless i and no longer equal the ASCII names
// compared against.
std::string language_lower(std::string_view name) {
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), base::saturate_cast<int32_t>(name.size())));
  text.toLower(icu::Locale::getRoot());
  // ICU appends to the target string, so it has to start empty.
  std::string lower;
  text.toUTF8String(lower);
  return lower;
}

// Pass string literals only, as the callers here do: the pointers are handed on as static text.
AutoClosingPair language_pair(const char* open, const char* close) {
  return AutoClosingPair{SharedString::from_static(open), SharedString::from_static(close),
                         {SyntaxContext::String, SyntaxContext::Comment}};
}

}  // namespace

// The optional lets the static exist empty until the one guarded build fills it. The returned
// reference points into that static, so callers may keep it without owning anything.
const IndentationRules& python_indent() {
  static std::once_flag once;
  static std::optional<IndentationRules> rules;
  std::call_once(once, [] {
    base::Result<IndentationRules> made = IndentationRules::make(k_python_increase_indent, k_python_decrease_indent);
    // Both patterns are constants of this library, so a failure is a programming error and never
    // bad user input; there is no fallback.
    if (!made)
      base::panic("the Python indentation patterns do not compile: " + made.error().message);
    rules.emplace(std::move(*made));
  });
  return *rules;
}

LanguageConfig default_language_config(std::string_view name) {
  const std::string lower = language_lower(name);
  if (lower == "python")
    return LanguageConfig::default_config().indentation_rules(python_indent());
  if (lower == "text")
    return LanguageConfig::default_config().brackets({}).auto_closing_pairs({});
  // The double quote closes itself but is no bracket: opener and closer are the same character.
  // "JSON" and "Json" reach this branch as well, through the lower-cased copy.
  if (lower == "json") {
    return LanguageConfig::default_config()
        .brackets({BracketPair{SharedString::from_static("{"), SharedString::from_static("}")},
                   BracketPair{SharedString::from_static("["), SharedString::from_static("]")}})
        .auto_closing_pairs({language_pair("{", "}"), language_pair("[", "]"), language_pair("\"", "\"")});
  }
  return LanguageConfig::default_config();
}

// The map's keys are views, so the characters behind them must outlive the provider. The fallback
// is returned as given, so a null one would reach the editors.
ComponentLanguages::ComponentLanguages(std::unordered_map<std::string_view, std::shared_ptr<const LanguageConfig>> configs,
                                       std::shared_ptr<const LanguageConfig> fallback)
    : m_configs(std::move(configs)), m_fallback(std::move(fallback)) {}

SharedString ComponentLanguages::language_name(std::string_view name) const {
  return highlighter::LanguageRegistry::singleton().editing_language_name(name);
}

// Nothing is lower-cased here: "Python" misses the "python" key and gets the fallback.
std::shared_ptr<const LanguageConfig> ComponentLanguages::config(std::string_view name) const {
  auto found = m_configs.find(name);
  return found != m_configs.end() ? found->second : m_fallback;
}

// The namespace qualifier is needed: an unqualified call would find this method itself.
std::shared_ptr<fendrel_base::input::SyntaxContextProvider> ComponentLanguages::syntax_context_provider(
    std::string_view name) const {
  return syntax_context::syntax_context_provider(name);
}

// Building the "python" entry compiles the indentation patterns, so a broken pattern panics here
// and not at the first edit.
void init(fendrel::App& app) {
  std::unordered_map<std::string_view, std::shared_ptr<const LanguageConfig>> configs;
  for (const std::string_view name : {std::string_view("text"), std::string_view("json"), std::string_view("python")})
    configs.insert_or_assign(name, std::make_shared<const LanguageConfig>(default_language_config(name)));
  auto fallback = std::make_shared<const LanguageConfig>(LanguageConfig::default_config());
  fendrel_base::input::set_language_provider(
      std::make_shared<ComponentLanguages>(std::move(configs), std::move(fallback)), app);
}

}  // namespace fendrel_component::input::language_config
