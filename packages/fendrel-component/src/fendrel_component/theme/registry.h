// The built-in theme set ("Default Light" and "Default Dark"), the table of
// its two themes resolved into colour sets and highlight themes, which are
// the base of every configuration applied in their mode, and the registry of
// theme configurations the program knows.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "fendrel/shared_string/shared_string.h"

#include "fendrel_component/highlighter/theme.h"
#include "fendrel_component/theme/mode.h"
#include "fendrel_component/theme/theme_color.h"
#include "fendrel_component/theme/theme_set.h"

namespace fendrel {
class App;
}

namespace fendrel_component::theme {

// The embedded theme-set document, themes/default.json.
std::string_view default_theme_document();

// One built-in theme: its colours resolved on an all-zero base, and its
// highlight theme (named after the theme, tagged with its mode, holding its
// "highlight" style or the empty one). Both are shared read-only with
// atomic counts; any thread may hold them.
struct DefaultThemeEntry {
  std::shared_ptr<const ThemeColor> colors;
  std::shared_ptr<const highlighter::HighlightTheme> highlight;
};

using DefaultThemeTable = std::unordered_map<ThemeMode, DefaultThemeEntry>;

// The table of a built-in theme-set document: one entry per mode, a later
// theme of a mode replacing an earlier one. A document that does not read
// stops the program with "Failed to parse themes/default.json: " and the
// reader's error: the document is built in, so that is a broken build.
DefaultThemeTable default_theme_table_or_stop(std::string_view document);

// The entry of `mode`; a table without it stops the program with "no entry
// found for key".
const DefaultThemeEntry& default_theme_entry(const DefaultThemeTable& table, ThemeMode mode);

// The process-wide table of the embedded document. The first access, from
// any thread, builds it while concurrent first readers wait; afterwards it
// is read-only and every access sees the same entries.
struct DefaultThemeColors {
  const DefaultThemeTable& operator*() const;
  const DefaultThemeTable* operator->() const { return &**this; }
  // default_theme_entry of the table.
  const DefaultThemeEntry& operator[](ThemeMode mode) const;
};
inline constexpr DefaultThemeColors DEFAULT_THEME_COLORS{};

}  // namespace fendrel_component::theme

namespace fendrel_component::theme::registry {

// The theme configurations known to the program: the default of each mode
// and every configuration by its name; after start-up both maps share the
// same two built-in configurations. An application global, main thread
// only; its configurations are never edited in place.
struct ThemeRegistry {
  // "./themes" after start-up; nothing reads it and no folder is scanned.
  std::filesystem::path themes_dir;
  std::unordered_map<ThemeMode, std::shared_ptr<const schema::ThemeConfig>> default_themes;
  std::unordered_map<fendrel::SharedString, std::shared_ptr<const schema::ThemeConfig>> themes;

  // Every theme of the built-in set becomes the default of its mode (a later
  // one of a mode replaces an earlier one; "is_default" is not read), then
  // `themes` holds each default under its name. A document that does not
  // read stops the program with "failed to parse default theme." and the
  // reader's error.
  void init_default_themes();
  void init_default_themes(std::string_view document);
};

// Installs a new registry, fills it from the built-in set and registers the
// observer that, on every later change of the registry, takes the
// registry's configurations of the theme's two configuration names into the
// theme, logs "Reload active theme: "NAME"..." and re-applies the current
// mode. The changes `init` itself makes do not run it.
void init(fendrel::App& app);

}  // namespace fendrel_component::theme::registry
