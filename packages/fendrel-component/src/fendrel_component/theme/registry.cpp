// The built-in theme set and its resolved table.
#include "fendrel_component/theme/registry.h"

#include <mutex>
#include <string>
#include <utility>

#include "base/panic.h"
#include "fendrel_component/assets/embedded_files.h"
#include "fendrel_component/theme/theme_set.h"

namespace fendrel_component::theme {

namespace {

constexpr std::string_view k_default_themes_path = "themes/default.json";

}  // namespace

std::string_view default_theme_document() {
  const auto bytes = assets::embedded_file(k_default_themes_path);
  if (!bytes)
    base::panic("Failed to parse themes/default.json: the file is not built in");
  return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

DefaultThemeTable default_theme_table_or_stop(std::string_view document) {
  base::Result<schema::ThemeSet> set = schema::ThemeSet::from_json(document);
  if (!set)
    base::panic("Failed to parse themes/default.json: " + set.error().message);
  DefaultThemeTable table;
  const ThemeColor zero{};
  for (const schema::ThemeConfig& config : set->themes) {
    auto colors = std::make_shared<ThemeColor>();
    // The tokens are the theme global's business; the table keeps colours.
    (void)colors->apply_config(config, zero);
    auto highlight = std::make_shared<highlighter::HighlightTheme>();
    highlight->name = std::string(config.name.view());
    highlight->appearance = config.mode;
    if (config.highlight)
      highlight->style = *config.highlight;
    table.insert_or_assign(config.mode, DefaultThemeEntry{std::move(colors), std::move(highlight)});
  }
  return table;
}

const DefaultThemeEntry& default_theme_entry(const DefaultThemeTable& table, ThemeMode mode) {
  const auto found = table.find(mode);
  if (found == table.end())
    base::panic("no entry found for key");
  return found->second;
}

const DefaultThemeTable& DefaultThemeColors::operator*() const {
  static std::once_flag once;
  static DefaultThemeTable table;
  std::call_once(once, [] { table = default_theme_table_or_stop(default_theme_document()); });
  return table;
}

const DefaultThemeEntry& DefaultThemeColors::operator[](ThemeMode mode) const {
  return default_theme_entry(**this, mode);
}

std::shared_ptr<const ThemeColor> ThemeColor::light() { return DEFAULT_THEME_COLORS[ThemeMode::Light].colors; }

std::shared_ptr<const ThemeColor> ThemeColor::dark() { return DEFAULT_THEME_COLORS[ThemeMode::Dark].colors; }

}  // namespace fendrel_component::theme

namespace fendrel_component::highlighter {

std::shared_ptr<const HighlightTheme> HighlightTheme::default_light() {
  return theme::DEFAULT_THEME_COLORS[theme::ThemeMode::Light].highlight;
}

}  // namespace fendrel_component::highlighter
