// Reading one theme-set file for the gallery and printing its summary.
#include "read_theme_set.h"

#include <filesystem>

#include "base/bounded_file.h"
#include "base/json/writer.h"

namespace fendrel_component::tools {

namespace {

using theme::schema::ThemeConfig;
using theme::schema::ThemeConfigColors;
using theme::schema::ThemeSet;

// Writes exactly one value in either case, as do the two helpers after it. The caller has already
// written the key, and a key without a value would break the object.
void summary_text(base::json::Writer& writer, const std::optional<fendrel::SharedString>& text) {
  if (text)
    writer.string(*text);
  else
    writer.null();
}

void summary_size(base::json::Writer& writer, const std::optional<float>& size) {
  if (size)
    writer.number(static_cast<double>(*size));
  else
    writer.null();
}

// Written as an integer, not through double as the font sizes are, so a large radius keeps all its
// digits.
void summary_radius(base::json::Writer& writer, const std::optional<std::uint64_t>& radius) {
  if (radius)
    writer.integer(*radius);
  else
    writer.null();
}

// The keys among `keys` whose field is set.
template <class Keys, class Record>
void summary_set_keys(base::json::Writer& writer, const Keys& keys, const Record& record) {
  writer.begin_array();
  // Each entry pairs a key with a pointer to a member of the record, so one loop serves the
  // editor, status and syntax tables. The output follows the table's order, and a record with
  // nothing set gives an empty array.
  for (const auto& [key, member] : keys) {
    if ((record.*member).has_value())
      writer.string(key);
  }
  writer.end_array();
}

void summary_theme(base::json::Writer& writer, const ThemeConfig& theme) {
  writer.begin_object();
  writer.key("name");
  writer.string(theme.name);
  writer.key("mode");
  writer.string(theme::to_string(theme.mode));
  writer.key("is_default");
  writer.boolean(theme.is_default);
  writer.key("font.size");
  summary_size(writer, theme.font_size);
  writer.key("font.family");
  summary_text(writer, theme.font_family);
  writer.key("mono_font.family");
  summary_text(writer, theme.mono_font_family);
  writer.key("mono_font.size");
  summary_size(writer, theme.mono_font_size);
  writer.key("radius");
  summary_radius(writer, theme.radius);
  writer.key("radius.lg");
  summary_radius(writer, theme.radius_lg);
  writer.key("shadow");
  if (theme.shadow)
    writer.boolean(*theme.shadow);
  else
    writer.null();
  writer.key("colors");
  writer.begin_object();
  // The same index picks the colour's text and its key, so both tables must keep the same order.
  for (std::size_t index = 0; index < theme::schema::k_theme_color_count; ++index) {
    // An unset colour is left out altogether, unlike the fields above, which are written as null.
    if (std::optional<std::string_view> text = theme.colors.text(index)) {
      writer.key(ThemeConfigColors::keys[index]);
      writer.string(*text);
    }
  }
  writer.end_object();
  writer.key("highlight");
  // A theme without a highlight style gets null. One with a style but no keys set gets an object
  // of three empty arrays, so the two cases stay apart in the output.
  if (!theme.highlight) {
    writer.null();
  } else {
    writer.begin_object();
    writer.key("editor");
    // The editor keys are members of the style itself, while the status and syntax keys belong to
    // its nested records; hence the different records passed here and below.
    summary_set_keys(writer, highlighter::HighlightThemeStyle::editor_keys, *theme.highlight);
    writer.key("status");
    summary_set_keys(writer, highlighter::StatusColors::keys, theme.highlight->status);
    writer.key("syntax");
    summary_set_keys(writer, highlighter::SyntaxColors::keys, theme.highlight->syntax);
    writer.end_object();
  }
  writer.end_object();
}

}  // namespace

std::string theme_set_summary(const ThemeSet& set) {
  std::string out;
  // The writer puts its text into `out`, which is declared first and so outlives it.
  base::json::Writer writer(out, base::json::Style::Pretty);
  writer.begin_object();
  writer.key("name");
  writer.string(set.name);
  writer.key("author");
  summary_text(writer, set.author);
  writer.key("url");
  summary_text(writer, set.url);
  writer.key("themes");
  writer.begin_array();
  for (const ThemeConfig& theme : set.themes)
    summary_theme(writer, theme);
  writer.end_array();
  writer.end_object();
  // Added straight to the string after the outermost object is closed, so the output ends in a
  // line break that is not part of the JSON.
  out += '\n';
  return out;
}

int read_theme_set_main(std::string_view path, std::ostream& out, std::ostream& err) {
  // A copy for messages, with bytes that are not UTF-8 replaced. The file is opened by the
  // original `path`, since the repaired text could name another file.
  const std::string shown = base::json::lossy_utf8(path);
  // Checked before any read, with a message that names the option because there is no path to
  // show.
  if (path.empty()) {
    err << "--read-theme-set needs a file\n";
    return 1;
  }
  base::Result<std::string> text = base::read_whole_file(std::filesystem::path(path), k_theme_set_file_limit);
  if (!text) {
    err << shown << ": " << text.error().message << '\n';
    return 1;
  }
  // Parsed in full before anything is written, so a broken document leaves `out` untouched.
  base::Result<ThemeSet> set = ThemeSet::from_json(*text);
  if (!set) {
    err << shown << ": " << set.error().message << '\n';
    return 1;
  }
  out << theme_set_summary(*set);
  return 0;
}

}  // namespace fendrel_component::tools
