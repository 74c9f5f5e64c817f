// The built-in theme set and its resolved table.
#include "fendrel_component/theme/registry.h"

#include <mutex>
#include <string>
#include <utility>

#include "base/panic.h"
#include "fendrel/app/app.h"
#include "fendrel/util/log.h"
#include "fendrel_component/assets/embedded_files.h"
#include "fendrel_component/theme/theme.h"
#include "fendrel_component/theme/theme_set.h"

namespace fendrel_component::theme {

namespace {

constexpr std::string_view k_default_themes_path = "themes/default.json";

}  // namespace

// The view points straight at the bytes that embedded_file hands out and copies nothing. Its
// length comes from size(), so a reader must not count on a terminating NUL.
std::string_view default_theme_document() {
  const auto bytes = assets::embedded_file(k_default_themes_path);
  if (!bytes)
    base::panic("Failed to parse themes/default.json: the file is not built in");
  return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

// An empty theme list gives an empty table, and the stop then comes later, in default_theme_entry.
// Nothing in here may read DEFAULT_THEME_COLORS: that table is built by this function inside a
// call_once, and entering the same flag again would deadlock.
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
    // Moving the pointers in turns both into pointers to const, so nobody edits an entry through
    // the table. Themes of modes light, dark, light leave two entries, with the third theme under
    // light.
    table.insert_or_assign(config.mode, DefaultThemeEntry{std::move(colors), std::move(highlight)});
  }
  return table;
}

const DefaultThemeEntry& default_theme_entry(const DefaultThemeTable& table, ThemeMode mode) {
  // A lookup by find cannot insert, so a missing mode is noticed instead of yielding an entry with
  // two null pointers. The returned reference points into the table, which must outlive it.
  const auto found = table.find(mode);
  if (found == table.end())
    base::panic("no entry found for key");
  return found->second;
}

const DefaultThemeTable& DefaultThemeColors::operator*() const {
  // Both statics belong to the function, not to the object, so every DefaultThemeColors value
  // reads the same table.
  static std::once_flag once;
  static DefaultThemeTable table;
  // Nothing writes the table after this call, which is why readers need no lock once call_once has
  // returned.
  std::call_once(once, [] { table = default_theme_table_or_stop(default_theme_document()); });
  return table;
}

const DefaultThemeEntry& DefaultThemeColors::operator[](ThemeMode mode) const {
  // The inner star dereferences the this pointer; the outer one calls operator*, which builds the
  // table on first use.
  return default_theme_entry(**this, mode);
}

// The caller gets a share in the table's own colour set, not a copy of the colours.
std::shared_ptr<const ThemeColor> ThemeColor::light() { return DEFAULT_THEME_COLORS[ThemeMode::Light].colors; }

std::shared_ptr<const ThemeColor> ThemeColor::dark() { return DEFAULT_THEME_COLORS[ThemeMode::Dark].colors; }

}  // namespace fendrel_component::theme

namespace fendrel_component::highlighter {

std::shared_ptr<const HighlightTheme> HighlightTheme::default_light() {
  return theme::DEFAULT_THEME_COLORS[theme::ThemeMode::Light].highlight;
}

}  // namespace fendrel_component::highlighter

namespace fendrel_component::theme::registry {

void ThemeRegistry::init_default_themes() { init_default_themes(default_theme_document()); }

void ThemeRegistry::init_default_themes(std::string_view document) {
  base::Result<schema::ThemeSet> set = schema::ThemeSet::from_json(document);
  if (!set)
    base::panic("failed to parse default theme." + set.error().message);
  for (schema::ThemeConfig& config : set->themes) {
    // The mode is read out first because the next line moves the configuration away.
    const ThemeMode mode = config.mode;
    default_themes.insert_or_assign(mode, std::make_shared<const schema::ThemeConfig>(std::move(config)));
  }
  themes_dir = "./themes";
  // Built from default_themes rather than from the document, so a theme replaced within its mode
  // is not listed. If both modes' defaults had one name, a single entry would remain, chosen by
  // the map's unspecified iteration order.
  std::unordered_map<fendrel::SharedString, std::shared_ptr<const schema::ThemeConfig>> by_name;
  for (const auto& [mode, config] : default_themes)
    by_name.insert_or_assign(config->name, config);
  themes = std::move(by_name);
}

namespace {

// Takes the registry's configurations of the theme's two names into the
// theme and re-applies the current mode. A name the registry does not hold
// leaves that configuration as it is.
void registry_reload_active_theme(fendrel::App& app) {
  const Theme& current = Theme::global(app);
  const ThemeMode mode = current.mode;
  // The names are copied, not referenced, because replacing light_theme or dark_theme below may
  // release the configuration that holds them, and both are still needed for the log.
  const fendrel::SharedString light_name = current.light_theme->name;
  const fendrel::SharedString dark_name = current.dark_theme->name;
  const ThemeRegistry& registry = app.global<ThemeRegistry>();
  if (auto found = registry.themes.find(light_name); found != registry.themes.end()) {
    std::shared_ptr<const schema::ThemeConfig> config = found->second;
    Theme::global_mut(app).light_theme = std::move(config);
  }
  if (auto found = registry.themes.find(dark_name); found != registry.themes.end()) {
    std::shared_ptr<const schema::ThemeConfig> config = found->second;
    Theme::global_mut(app).dark_theme = std::move(config);
  }
  fendrel::log_info("fendrel_component::theme::registry", "Reload active theme: {:?}...",
                    (mode == ThemeMode::Dark ? dark_name : light_name).view());
  // This follows the two replacements so that the mode is applied with the new configurations, and
  // the windows are refreshed only after that.
  Theme::change(mode, app);
  app.refresh_windows();
}

}  // namespace

void init(fendrel::App& app) {
  app.set_global(ThemeRegistry());
  app.global_mut<ThemeRegistry>().init_default_themes();
  // Registered last, after the registry is filled. The callback reads the Theme global, so that
  // must exist by the time the registry next changes. Without detach, the subscription would be a
  // temporary that ends with this statement.
  app.observe_global<ThemeRegistry>([](fendrel::App& cx) {
       registry_reload_active_theme(cx);
       return true;
     })
      .detach();
}

}  // namespace fendrel_component::theme::registry
