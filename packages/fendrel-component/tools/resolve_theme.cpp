// Resolving one theme of a theme-set file for the gallery.
#include "resolve_theme.h"

#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "base/bounded_file.h"
#include "base/json/writer.h"
#include "fendrel/color/background.h"
#include "fendrel_component/theme/theme_set.h"
#include "read_theme_set.h"

namespace fendrel_component::tools {

namespace {

// Rounds first and limits the range before the cast, because converting an out-of-range float to
// unsigned is undefined. 0.5 gives 127.5 and then 128; 1.2 gives 306 and is held at 255.
unsigned resolve_theme_byte(float channel) {
  const float scaled = std::round(channel * 255.0f);
  // Written as a negated comparison so that NaN, which compares false with everything, also gives
  // 0.
  if (!(scaled > 0.0f))
    return 0;
  return scaled >= 255.0f ? 255u : static_cast<unsigned>(scaled);
}

}  // namespace

std::string theme_color_hex(const fendrel::Hsla& color) {
  const fendrel::Rgba rgba = color.to_rgba();
  return fmt::format("#{:02x}{:02x}{:02x}{:02x}", resolve_theme_byte(rgba.r), resolve_theme_byte(rgba.g),
                     resolve_theme_byte(rgba.b), resolve_theme_byte(rgba.a));
}

std::string resolved_theme_json(const theme::ThemeColor& colors, const theme::ThemeTokens& tokens) {
  std::string out;
  base::json::Writer writer(out, base::json::Style::Pretty);
  writer.begin_object();
  // The key table, the colours and the tokens are read by one index, so the three must keep the
  // same field order.
  for (std::size_t index = 0; index < theme::k_theme_color_fields; ++index) {
    writer.key(theme::k_theme_color_keys[index].key);
    writer.begin_object();
    writer.key("color");
    writer.string(theme_color_hex(colors.at(index)));
    writer.key("paint");
    // Every tag other than a linear gradient is reported as solid.
    writer.string(tokens.at(index).paint.tag == fendrel::BackgroundTag::LinearGradient ? "gradient" : "solid");
    writer.end_object();
  }
  writer.end_object();
  out += '\n';
  return out;
}

int resolve_theme_main(std::string_view path, std::string_view name, std::ostream& out, std::ostream& err) {
  // For messages alone; the file is opened by the path as given.
  const std::string shown = base::json::lossy_utf8(path);
  if (path.empty()) {
    err << "--resolve-theme needs a file\n";
    return 1;
  }
  base::Result<std::string> text = base::read_whole_file(std::filesystem::path(path), k_theme_set_file_limit);
  if (!text) {
    err << shown << ": " << text.error().message << '\n';
    return 1;
  }
  base::Result<theme::schema::ThemeSet> set = theme::schema::ThemeSet::from_json(*text);
  if (!set) {
    err << shown << ": " << set.error().message << '\n';
    return 1;
  }
  for (const theme::schema::ThemeConfig& config : set->themes) {
    // The whole name must match exactly, upper and lower case included.
    if (config.name.view() != name)
      continue;
    // Every mode but Dark takes the light colours. The shared pointer is held here so that the
    // base stays alive while apply_config reads it.
    const std::shared_ptr<const theme::ThemeColor> base =
        config.mode == theme::ThemeMode::Dark ? theme::ThemeColor::dark() : theme::ThemeColor::light();
    theme::ThemeColor colors{};
    // Called on `colors` itself and also returns the tokens, so it must run before both are
    // printed. Starting from a value-initialised object leaves no field indeterminate.
    const theme::ThemeTokens tokens = colors.apply_config(config, *base);
    out << resolved_theme_json(colors, tokens);
    return 0;
  }
  // Reached when no theme matched, which includes a set without themes.
  err << shown << ": no theme named \"" << base::json::lossy_utf8(name) << "\"\n";
  return 1;
}

}  // namespace fendrel_component::tools
