// Typeface families, their embedded files and the installed-family lookup.
#include "tavrolith_components/typeface/typeface.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "base/panic.h"
#include "fendrel/app/app.h"
#include "fendrel/text_system/text_system.h"
#include "tavrolith_components/theme/theme.h"

namespace tavrolith_components::typeface {

using fendrel::App;
using fendrel::SharedString;

namespace {

// Resolves a typeface choice to a pair of family names and writes them into a kit. `apply` asks
// `families`, which either matches system candidates against the installed names or registers the
// embedded files and returns the fixed names from the row. Two application globals carry state
// between calls: `Loaded` prevents a second registration, and `Installed` holds the list of font
// names. `available` answers the same question for a caller that must not register anything.
struct TypefaceRow {
  std::string_view id;
  // Embedded typefaces: their fixed families.
  std::string_view display;
  std::string_view text;
  // System typefaces: candidates, first installed wins.
  std::array<std::string_view, 2> display_candidates;
  std::array<std::string_view, 2> text_candidates;
};

// In the order of value. "ombrel" keeps its id and families but no package
// carries its files, so it resolves like a system typeface that is missing;
// "mona_sans" draws its titles with the text family's Medium and SemiBold
// cuts, as no package carries a separate display cut.
constexpr TypefaceRow k_typeface_rows[] = {
    {"theme", {}, {}, {}, {}},
    {"sf_pro", {}, {}, {"SF Pro Display", "SF Pro"}, {"SF Pro Text", "SF Pro"}},
    {"segoe_ui_variable", {}, {}, {"Segoe UI Variable Display", {}}, {"Segoe UI Variable Text", {}}},
    {"inter", "Inter Display", "Inter", {}, {}},
    {"geist", "Geist", "Geist", {}, {}},
    {"mona_sans", "Mona Sans", "Mona Sans", {}, {}},
    {"plus_jakarta_sans", "Plus Jakarta Sans", "Plus Jakarta Sans", {}, {}},
    {"ombrel", "Ombrel Display", "Ombrel", {}, {}},
    {"instrument_serif", "Instrument Serif", "Instrument Serif", {}, {}},
};

// The enum value is the index, so the rows must stay in the order of `Typeface`; an inserted
// enumerator needs its row at the same position.
const TypefaceRow& typeface_row(Typeface typeface) { return k_typeface_rows[static_cast<std::size_t>(typeface)]; }

bool is_system(Typeface typeface) { return typeface == Typeface::SfPro || typeface == Typeface::SegoeUiVariable; }

std::span<const std::string_view> typeface_candidates(const std::array<std::string_view, 2>& candidates) {
  // An empty second slot means a single candidate: "segoe_ui_variable" gives a span of 1, "sf_pro"
  // a span of 2. The first slot is always counted, so this suits only rows that fill it. The span
  // points into the row's own array.
  const std::size_t count = candidates[1].empty() ? 1 : 2;
  return {candidates.data(), count};
}

// Registers `files` in one call unless `key` is in `Loaded` already.
void typeface_register_once(Typeface key, std::span<const FontFile> files, App& app) {
  std::vector<Typeface>& loaded = app.default_global<Loaded>().typefaces;
  if (std::ranges::find(loaded, key) != loaded.end())
    return;
  std::vector<fendrel::FontData> data;
  data.reserve(files.size());
  for (const FontFile& file : files)
    data.emplace_back(file.bytes);
  if (!data.empty()) {
    base::Result<void> added = app.text_system()->add_fonts(std::move(data));
    if (!added)
      base::panic(fmt::format("bundled fonts load: {}", added.error().message));
  }
  // The key is recorded only once `add_fonts` has succeeded, or when there was nothing to add, so
  // a later call with the same key returns early.
  app.default_global<Loaded>().typefaces.push_back(key);
}

}  // namespace

std::string_view id(Typeface typeface) { return typeface_row(typeface).id; }

std::optional<SharedString> installed(std::span<const std::string_view> candidates, App& app) {
  if (!app.has_global<Installed>())
    app.set_global(Installed{app.text_system()->all_font_names()});
  const std::vector<std::string>& names = app.global<Installed>().names;
  // The outer loop runs over the candidates, so their order decides and not that of the installed
  // list. With "SF Pro" and "SF Pro Text" installed, the display lookup falls back to "SF Pro"
  // while the text lookup takes "SF Pro Text".
  for (std::string_view candidate : candidates)
    if (std::ranges::find(names, candidate) != names.end())
      return SharedString(candidate);
  return std::nullopt;
}

std::optional<Families> system_families(Typeface typeface, App& app) {
  if (!is_system(typeface))
    return std::nullopt;
  const TypefaceRow& row = typeface_row(typeface);
  std::optional<SharedString> display = installed(typeface_candidates(row.display_candidates), app);
  // Half a pair is never returned: if either lookup fails, the caller gets nothing and the kit
  // keeps its fonts.
  if (!display)
    return std::nullopt;
  std::optional<SharedString> text = installed(typeface_candidates(row.text_candidates), app);
  if (!text)
    return std::nullopt;
  return Families{std::move(*display), std::move(*text)};
}

std::optional<Families> families(Typeface typeface, App& app) {
  // Ombrel has family names in its row but no files, so it must leave before the code below, which
  // would return those names as if they were registered.
  if (typeface == Typeface::Theme || typeface == Typeface::Ombrel)
    return std::nullopt;
  if (is_system(typeface))
    return system_families(typeface, app);
  // Registration comes before the names are returned, so a caller never holds an embedded family
  // that the text system has not been given.
  typeface_register_once(typeface, font_files(typeface), app);
  const TypefaceRow& row = typeface_row(typeface);
  return Families{SharedString::from_static(row.display), SharedString::from_static(row.text)};
}

bool available(Typeface typeface, App& app) {
  if (typeface == Typeface::Ombrel)
    return false;
  if (is_system(typeface))
    return system_families(typeface, app).has_value();
  // Embedded typefaces count as available without being registered here; that waits until
  // `families` is called.
  return true;
}

// `Theme` is free to serve as the key for the start fonts, since `families` returns before
// registering anything for it.
void load_fonts(App& app) { typeface_register_once(Typeface::Theme, start_font_files(), app); }

void apply(theme::Kit& kit, Typeface title, Typeface text, App& app) {
  // The text typeface goes first so that the title typeface can overwrite the display family. Text
  // Geist with title "instrument_serif" sets display to "Geist", then to "Instrument Serif", and
  // leaves text at "Geist"; with title "theme" both stay "Geist".
  if (std::optional<Families> found = families(text, app)) {
    kit.fonts.display = found->display;
    kit.fonts.text = found->text;
  }
  if (std::optional<Families> found = families(title, app)) {
    kit.fonts.display = found->display;
    if (title == Typeface::InstrumentSerif)
      kit.display_scale = 1.2f;
  }
}

}  // namespace tavrolith_components::typeface
