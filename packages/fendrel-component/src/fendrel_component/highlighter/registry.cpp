// The registry: the catalogue at start, registrations, lookups and parsers under one lock.
#include "fendrel_component/highlighter/registry.h"

#include <string>
#include <utility>

#include "base/json/writer.h"
#include "fendrel_component/highlighter/language_name.h"

namespace fendrel_component::highlighter {

namespace {

// "language " and the requested name as a JSON string, then `tail`.
std::string registry_message(std::string_view name, std::string_view tail) {
  std::string message = "language ";
  base::json::append_escaped(message, name);
  message.append(tail);
  return message;
}

}  // namespace

LanguageRegistry::LanguageRegistry() {
  for (Language language : Language::all())
    m_languages.emplace(fendrel::SharedString::from_static(language.name()), language.config());
}

LanguageRegistry& LanguageRegistry::singleton() {
  static std::once_flag once;
  static LanguageRegistry* instance = nullptr;
  // Never destroyed: threads that outlive main may still ask it.
  std::call_once(once, [] { instance = new LanguageRegistry(); });
  return *instance;
}

void LanguageRegistry::register_language(std::string_view name, const registry::LanguageConfig& config) {
  registry::LanguageConfig copy = config;
  registry::LanguageConfig replaced;
  {
    std::lock_guard lock(m_mutex);
    auto found = m_languages.find(name);
    if (found == m_languages.end()) {
      m_languages.emplace(fendrel::SharedString(name), std::move(copy));
    } else {
      replaced = std::move(found->second);
      found->second = std::move(copy);
    }
  }
  // The replaced config is released after the unlock, as is the counter's rise.
  m_generation.fetch_add(1, std::memory_order_acq_rel);
}

std::optional<registry::LanguageConfig> LanguageRegistry::language(std::string_view name) const {
  std::lock_guard lock(m_mutex);
  auto found = m_languages.find(name);
  if (found != m_languages.end())
    return found->second;
  if (const std::optional<Language> language = Language::from_name(name)) {
    found = m_languages.find(language->name());
    if (found != m_languages.end())
      return found->second;
  }
  return std::nullopt;
}

bool LanguageRegistry::has_parser(std::string_view name) const {
  const std::optional<registry::LanguageConfig> config = language(name);
  return config && config->language;
}

bool set_language(TSParser* parser, const registry::Grammar& grammar) {
  const std::uint32_t abi = grammar.abi_version();
  if (abi < TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION || abi > TREE_SITTER_LANGUAGE_VERSION)
    return false;
  return ts_parser_set_language(parser, grammar.get());
}

base::Result<ParserAndGrammar> LanguageRegistry::parser(std::string_view name) const {
  std::optional<registry::LanguageConfig> config = language(name);
  if (!config)
    return base::failure(registry_message(name, " is not registered"));
  if (!config->language)
    return base::failure(registry_message(name, " has no grammar"));
  // A grammar the runtime cannot run is refused here, before any parser
  // meets it, so that a bad pin fails loudly instead of parsing nothing.
  const std::uint32_t abi = config->language->abi_version();
  if (abi < TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION || abi > TREE_SITTER_LANGUAGE_VERSION) {
    return base::failure(registry_message(
        name, " has a grammar of ABI " + std::to_string(abi) + "; tree-sitter accepts " +
                  std::to_string(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION) + " to " +
                  std::to_string(TREE_SITTER_LANGUAGE_VERSION)));
  }
  Parser parser(ts_parser_new());
  return ParserAndGrammar{std::move(parser), std::move(*config->language)};
}

fendrel::SharedString LanguageRegistry::editing_language_name(std::string_view name) const {
  {
    std::lock_guard lock(m_mutex);
    auto found = m_languages.find(name);
    if (found != m_languages.end())
      return found->first;
  }
  return language_name(name);
}

}  // namespace fendrel_component::highlighter
