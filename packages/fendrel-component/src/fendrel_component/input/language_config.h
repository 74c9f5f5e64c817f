// The component library's language provider for code editors: language
// names resolved through the highlighter's registry, syntax contexts from
// tree-sitter, and editing rules of their own for "text", "json" and
// "python" (every other language gets the base library's defaults).
//
// Threading: main-thread-only, like the editors that ask it; the Python
// indentation patterns are built once per process under a one-time guard.
#pragma once

#include <memory>
#include <string_view>
#include <unordered_map>

#include "fendrel/shared_string/shared_string.h"
#include "fendrel_base/input/editor/language.h"

namespace fendrel {
class App;
}

namespace fendrel_component::input::language_config {

using fendrel_base::input::LanguageConfig;

// The characters before which a typed opener is closed.
inline constexpr std::string_view k_auto_close_before = ";:.,=}])>";
// A Python line that opens an indent ends with one of "{([:"; one that
// closes an indent starts with one of "})]".
inline constexpr std::string_view k_python_increase_indent = R"([\{\(\[:]\s*$)";
inline constexpr std::string_view k_python_decrease_indent = R"(^\s*[\}\)\]])";

// Python's indentation rules, compiled on first use and shared from then on.
const fendrel_base::input::IndentationRules& python_indent();

// The editing rules for `name`, compared whole after Unicode lower-casing:
// "python" the defaults with Python's indentation, "text" no pairs at all,
// "json" the braces, brackets and double quote; any other name (aliases
// included: "py" is not "python") the defaults.
LanguageConfig default_language_config(std::string_view name);

// The provider; immutable once built. Plain value.
class ComponentLanguages final : public fendrel_base::input::LanguageProvider {
 public:
  ComponentLanguages(std::unordered_map<std::string_view, std::shared_ptr<const LanguageConfig>> configs,
                     std::shared_ptr<const LanguageConfig> fallback);

  // The registry's own key for a name registered exactly so, else the
  // catalogue's name mapping (lower case, aliases).
  fendrel::SharedString language_name(std::string_view name) const override;
  // The rules stored under exactly `name`, else the fallback.
  std::shared_ptr<const LanguageConfig> config(std::string_view name) const override;
  // The tree-sitter syntax contexts of the registry's grammar for `name`.
  std::shared_ptr<fendrel_base::input::SyntaxContextProvider> syntax_context_provider(
      std::string_view name) const override;

 private:
  std::unordered_map<std::string_view, std::shared_ptr<const LanguageConfig>> m_configs;
  std::shared_ptr<const LanguageConfig> m_fallback;
};

// Builds the provider with "text", "json" and "python" and installs it as
// the application's language provider. A second call installs a new one.
void init(fendrel::App& app);

}  // namespace fendrel_component::input::language_config
