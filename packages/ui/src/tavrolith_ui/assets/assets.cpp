// The asset table. Its bytes come from four places: the icons that the
// component library builds in already (served from its embedded files, not
// imported again), the line icons imported here from the same icon package,
// the project's own drawings under packages/ui/assets, and the SVG
// renderer's two fonts. An alias serves the bytes of the name it is listed
// with.
#include "tavrolith_ui/assets/assets.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/panic.h"
#include "fendrel_component/icon_assets/embedded_files.h"
#include "tavrolith_ui/imported_icons/embedded_files.h"
#include "tavrolith_ui/own_assets/embedded_files.h"
#include "tavrolith_ui/svg_fonts/embedded_files.h"

namespace tavrolith_ui::assets {

namespace {

// The origin picks the lookup in asset_origin_bytes. Component, Imported and Own rows are looked
// up by their path, a Font row by alias_of, and an Alias row has no lookup at all:
// asset_build_table fills it from another row.
enum class AssetOrigin : std::uint8_t { Component, Imported, Own, Font, Alias };

// Both views point at string literals, so a row, and each AssetEntry path copied from it, stays
// valid for the whole run.
struct AssetRow {
  // The path callers ask for. For Component, Imported and Own rows it is also the key into the
  // embedded files, folder and extension included, so renaming a row means renaming the embedded
  // file too.
  std::string_view path;
  AssetOrigin origin;
  // For an alias: the path whose bytes it serves; for a font: its file.
  std::string_view alias_of;
};

// Row order matters in two ways. Assets::list returns paths in this order, and an alias must stand
// below the row it names, because asset_build_table searches upwards from the alias alone.
// "icons/minimize.svg", for instance, works because "icons/collapse.svg" is at index 4, far above
// it. Paths should be unique: asset_bytes stops at the first match, so a second row with the same
// path would not be reached by a lookup.
constexpr AssetRow k_asset_rows[] = {
    {"icons/paperclip.svg", AssetOrigin::Imported, {}},
    {"icons/chat.svg", AssetOrigin::Imported, {}},
    {"icons/git.svg", AssetOrigin::Imported, {}},
    {"icons/save.svg", AssetOrigin::Imported, {}},
    {"icons/collapse.svg", AssetOrigin::Imported, {}},
    {"icons/split.svg", AssetOrigin::Imported, {}},
    {"icons/a-large-small.svg", AssetOrigin::Component, {}},
    {"icons/arrow-down.svg", AssetOrigin::Component, {}},
    {"icons/arrow-left.svg", AssetOrigin::Component, {}},
    {"icons/arrow-right.svg", AssetOrigin::Component, {}},
    {"icons/arrow-up.svg", AssetOrigin::Component, {}},
    {"icons/asterisk.svg", AssetOrigin::Component, {}},
    {"icons/ban.svg", AssetOrigin::Component, {}},
    {"icons/battery.svg", AssetOrigin::Component, {}},
    {"icons/battery-charging.svg", AssetOrigin::Component, {}},
    {"icons/battery-full.svg", AssetOrigin::Component, {}},
    {"icons/battery-low.svg", AssetOrigin::Component, {}},
    {"icons/battery-medium.svg", AssetOrigin::Component, {}},
    {"icons/battery-warning.svg", AssetOrigin::Component, {}},
    {"icons/bell.svg", AssetOrigin::Component, {}},
    {"icons/book-open.svg", AssetOrigin::Component, {}},
    {"icons/bot.svg", AssetOrigin::Component, {}},
    {"icons/building-2.svg", AssetOrigin::Component, {}},
    {"icons/calendar.svg", AssetOrigin::Component, {}},
    {"icons/case-sensitive.svg", AssetOrigin::Component, {}},
    {"icons/chart-pie.svg", AssetOrigin::Component, {}},
    {"icons/check.svg", AssetOrigin::Component, {}},
    {"icons/chevron-down.svg", AssetOrigin::Component, {}},
    {"icons/chevron-left.svg", AssetOrigin::Component, {}},
    {"icons/chevron-right.svg", AssetOrigin::Component, {}},
    {"icons/chevron-up.svg", AssetOrigin::Component, {}},
    {"icons/chevrons-up-down.svg", AssetOrigin::Component, {}},
    {"icons/circle-alert.svg", AssetOrigin::Component, {}},
    {"icons/circle-check.svg", AssetOrigin::Component, {}},
    {"icons/circle-user.svg", AssetOrigin::Component, {}},
    {"icons/circle-x.svg", AssetOrigin::Component, {}},
    {"icons/close.svg", AssetOrigin::Component, {}},
    {"icons/copy.svg", AssetOrigin::Component, {}},
    {"icons/cpu.svg", AssetOrigin::Component, {}},
    {"icons/dash.svg", AssetOrigin::Component, {}},
    {"icons/delete.svg", AssetOrigin::Component, {}},
    {"icons/ellipsis.svg", AssetOrigin::Component, {}},
    {"icons/ellipsis-vertical.svg", AssetOrigin::Component, {}},
    {"icons/external-link.svg", AssetOrigin::Component, {}},
    {"icons/eye.svg", AssetOrigin::Component, {}},
    {"icons/eye-off.svg", AssetOrigin::Component, {}},
    {"icons/file.svg", AssetOrigin::Component, {}},
    {"icons/file-text.svg", AssetOrigin::Component, {}},
    {"icons/folder.svg", AssetOrigin::Component, {}},
    {"icons/folder-closed.svg", AssetOrigin::Alias, "icons/folder.svg"},
    {"icons/folder-open.svg", AssetOrigin::Component, {}},
    {"icons/frame.svg", AssetOrigin::Component, {}},
    {"icons/gallery-vertical-end.svg", AssetOrigin::Component, {}},
    {"icons/github.svg", AssetOrigin::Component, {}},
    {"icons/globe.svg", AssetOrigin::Component, {}},
    {"icons/hard-drive.svg", AssetOrigin::Component, {}},
    {"icons/heart.svg", AssetOrigin::Component, {}},
    {"icons/heart-off.svg", AssetOrigin::Component, {}},
    {"icons/inbox.svg", AssetOrigin::Component, {}},
    {"icons/info.svg", AssetOrigin::Component, {}},
    {"icons/inspector.svg", AssetOrigin::Component, {}},
    {"icons/layout-dashboard.svg", AssetOrigin::Component, {}},
    {"icons/link.svg", AssetOrigin::Imported, {}},
    {"icons/loader.svg", AssetOrigin::Component, {}},
    {"icons/loader-circle.svg", AssetOrigin::Alias, "icons/loader.svg"},
    {"icons/map.svg", AssetOrigin::Component, {}},
    {"icons/maximize.svg", AssetOrigin::Component, {}},
    {"icons/memory-stick.svg", AssetOrigin::Component, {}},
    {"icons/menu.svg", AssetOrigin::Component, {}},
    {"icons/minimize.svg", AssetOrigin::Alias, "icons/collapse.svg"},
    {"icons/minus.svg", AssetOrigin::Alias, "icons/dash.svg"},
    {"icons/moon.svg", AssetOrigin::Component, {}},
    {"icons/network.svg", AssetOrigin::Component, {}},
    {"icons/palette.svg", AssetOrigin::Component, {}},
    {"icons/panel-bottom.svg", AssetOrigin::Component, {}},
    {"icons/panel-bottom-open.svg", AssetOrigin::Alias, "icons/panel-bottom.svg"},
    {"icons/panel-left.svg", AssetOrigin::Component, {}},
    {"icons/panel-left-close.svg", AssetOrigin::Alias, "icons/panel-left.svg"},
    {"icons/panel-left-open.svg", AssetOrigin::Alias, "icons/panel-left.svg"},
    {"icons/panel-right.svg", AssetOrigin::Component, {}},
    {"icons/panel-right-close.svg", AssetOrigin::Alias, "icons/panel-right.svg"},
    {"icons/panel-right-open.svg", AssetOrigin::Alias, "icons/panel-right.svg"},
    {"icons/pause.svg", AssetOrigin::Component, {}},
    {"icons/play.svg", AssetOrigin::Component, {}},
    {"icons/plus.svg", AssetOrigin::Component, {}},
    {"icons/redo.svg", AssetOrigin::Component, {}},
    {"icons/redo-2.svg", AssetOrigin::Alias, "icons/redo.svg"},
    {"icons/refresh-cw.svg", AssetOrigin::Component, {}},
    {"icons/replace.svg", AssetOrigin::Component, {}},
    {"icons/resize-corner.svg", AssetOrigin::Component, {}},
    {"icons/rotate-cw.svg", AssetOrigin::Component, {}},
    {"icons/search.svg", AssetOrigin::Component, {}},
    {"icons/settings.svg", AssetOrigin::Component, {}},
    {"icons/settings-2.svg", AssetOrigin::Component, {}},
    {"icons/sort-ascending.svg", AssetOrigin::Component, {}},
    {"icons/sort-descending.svg", AssetOrigin::Component, {}},
    {"icons/square-terminal.svg", AssetOrigin::Component, {}},
    {"icons/star.svg", AssetOrigin::Component, {}},
    {"icons/star-fill.svg", AssetOrigin::Alias, "icons/star.svg"},
    {"icons/star-off.svg", AssetOrigin::Component, {}},
    {"icons/sun.svg", AssetOrigin::Component, {}},
    {"icons/thumbs-down.svg", AssetOrigin::Component, {}},
    {"icons/thumbs-up.svg", AssetOrigin::Component, {}},
    {"icons/triangle-alert.svg", AssetOrigin::Component, {}},
    {"icons/undo.svg", AssetOrigin::Component, {}},
    {"icons/undo-2.svg", AssetOrigin::Alias, "icons/undo.svg"},
    {"icons/user.svg", AssetOrigin::Component, {}},
    {"icons/window-close.svg", AssetOrigin::Alias, "icons/close.svg"},
    {"icons/window-maximize.svg", AssetOrigin::Component, {}},
    {"icons/window-minimize.svg", AssetOrigin::Alias, "icons/dash.svg"},
    {"icons/window-restore.svg", AssetOrigin::Alias, "icons/copy.svg"},
    {"icons/filter.svg", AssetOrigin::Imported, {}},
    {"icons/regex.svg", AssetOrigin::Imported, {}},
    {"icons/whole-word.svg", AssetOrigin::Imported, {}},
    {"icons/shield-check.svg", AssetOrigin::Imported, {}},
    {"icons/check-double.svg", AssetOrigin::Imported, {}},
    {"icons/wand-sparkles.svg", AssetOrigin::Imported, {}},
    {"icons/mcp-server.svg", AssetOrigin::Imported, {}},
    {"icons/wrench.svg", AssetOrigin::Imported, {}},
    {"icons/test-tube.svg", AssetOrigin::Imported, {}},
    {"icons/image.svg", AssetOrigin::Imported, {}},
    {"icons/pencil.svg", AssetOrigin::Imported, {}},
    {"icons/pin.svg", AssetOrigin::Imported, {}},
    {"icons/pin-off.svg", AssetOrigin::Imported, {}},
    {"icons/archive.svg", AssetOrigin::Imported, {}},
    {"icons/archive-restore.svg", AssetOrigin::Imported, {}},
    {"icons/git-fork.svg", AssetOrigin::Imported, {}},
    {"icons/chat-add.svg", AssetOrigin::Imported, {}},
    {"icons/file-code.svg", AssetOrigin::Imported, {}},
    {"icons/braces.svg", AssetOrigin::Imported, {}},
    {"icons/lock.svg", AssetOrigin::Imported, {}},
    {"icons/file-zip.svg", AssetOrigin::Imported, {}},
    {"icons/file-pdf.svg", AssetOrigin::Imported, {}},
    {"icons/file-csv.svg", AssetOrigin::Imported, {}},
    {"icons/file-svg.svg", AssetOrigin::Imported, {}},
    {"icons/file-xml.svg", AssetOrigin::Imported, {}},
    {"icons/video.svg", AssetOrigin::Imported, {}},
    {"icons/music.svg", AssetOrigin::Imported, {}},
    {"icons/database.svg", AssetOrigin::Imported, {}},
    {"icons/license.svg", AssetOrigin::Imported, {}},
    {"icons/lang-typescript.svg", AssetOrigin::Own, {}},
    {"icons/lang-javascript.svg", AssetOrigin::Own, {}},
    {"icons/lang-python.svg", AssetOrigin::Own, {}},
    {"icons/lang-html.svg", AssetOrigin::Own, {}},
    {"icons/lang-css.svg", AssetOrigin::Own, {}},
    {"icons/lang-react.svg", AssetOrigin::Own, {}},
    {"icons/lang-java.svg", AssetOrigin::Own, {}},
    {"icons/lang-php.svg", AssetOrigin::Own, {}},
    {"icons/lang-dart.svg", AssetOrigin::Own, {}},
    {"icons/lang-sql.svg", AssetOrigin::Own, {}},
    {"icons/npm.svg", AssetOrigin::Own, {}},
    {"icons/tailwind.svg", AssetOrigin::Own, {}},
    {"icons/keyboard.svg", AssetOrigin::Imported, {}},
    {"icons/claude-mark.svg", AssetOrigin::Own, {}},
    {"icons/openai-mark.svg", AssetOrigin::Own, {}},
    {"icons/cursor-mark.svg", AssetOrigin::Own, {}},
    {"icons/grok-mark.svg", AssetOrigin::Own, {}},
    {"icons/antigravity-mark.svg", AssetOrigin::Own, {}},
    {"icons/pi-mark.svg", AssetOrigin::Own, {}},
    {"icons/omp-mark.svg", AssetOrigin::Own, {}},
    {"icons/opencode-mark.svg", AssetOrigin::Own, {}},
    {"icons/muse-mark.svg", AssetOrigin::Own, {}},
    {"mascots/ball.svg", AssetOrigin::Own, {}},
    {"mascots/pebble.svg", AssetOrigin::Own, {}},
    {"mascots/pill.svg", AssetOrigin::Own, {}},
    {"mascots/play.svg", AssetOrigin::Own, {}},
    {"mascots/diamond.svg", AssetOrigin::Own, {}},
    {"mascots/heart.svg", AssetOrigin::Own, {}},
    {"mascots/clover.svg", AssetOrigin::Own, {}},
    {"mascots/gem.svg", AssetOrigin::Own, {}},
    {"brand/tavrolith-40.png", AssetOrigin::Own, {}},
    {"brand/tavrolith-128.png", AssetOrigin::Own, {}},
};
// Taken from the array itself, so the table that asset_build_table fills has exactly one entry per
// row.
constexpr std::size_t k_asset_count = std::size(k_asset_rows);
// Adding or removing a row stops the build until this number is changed too. That is the moment to
// update the breakdown in assets.h, where 162 icons, 8 mascots and 2 brand images make up the 172.
static_assert(k_asset_count == 172);

// The two fonts the SVG renderer draws text with on a machine without fonts
// of its own. They are served beside the table, not listed in it: the table
// is the pictures the interface names.
constexpr AssetRow k_renderer_font_rows[] = {
    {"fonts/ibm-plex-sans/IBMPlexSans-Regular.ttf", AssetOrigin::Font, "IBMPlexSans-Regular.ttf"},
    {"fonts/lilex/Lilex-Regular.ttf", AssetOrigin::Font, "Lilex-Regular.ttf"},
};

// Finds the embedded bytes of a single row and panics when the row promises a file that is not
// embedded. The span refers to the embedded data and copies nothing. It serves both the picture
// table and the renderer's fonts, and it must not be given an Alias row.
std::span<const std::uint8_t> asset_origin_bytes(const AssetRow& row) {
  std::optional<std::span<const std::uint8_t>> bytes;
  // There is no default case, so a new origin needs its own case here; without one, bytes would
  // stay unset and the row would end in the panic below.
  switch (row.origin) {
    case AssetOrigin::Component:
      bytes = fendrel_component::icon_assets::embedded_file(row.path);
      break;
    case AssetOrigin::Imported:
      bytes = imported_icons::embedded_file(row.path);
      break;
    case AssetOrigin::Own:
      bytes = own_assets::embedded_file(row.path);
      break;
    // A font's public path and its embedded name differ: "fonts/lilex/Lilex-Regular.ttf" is looked
    // up as "Lilex-Regular.ttf".
    case AssetOrigin::Font:
      bytes = svg_fonts::embedded_file(row.alias_of);
      break;
    // Leaves bytes unset, so an alias passed in by mistake ends in the panic below. This is why
    // asset_build_table skips aliases in its first pass.
    case AssetOrigin::Alias:
      break;
  }
  // Tests whether the lookup found a file, not whether the file has content: an embedded file of
  // zero length passes and gives an empty span.
  if (!bytes)
    base::panic(fmt::format("the asset {} is not built in", row.path));
  return *bytes;
}

// Works in two passes. The first gives every row its path, and its bytes unless it is an alias;
// the second copies spans into the aliases. The split lets an alias take a span that is already
// resolved, whatever origin its target has.
std::array<AssetEntry, k_asset_count> asset_build_table() {
  // The entries start with an empty path and an empty span, so an alias holds no bytes between the
  // two passes.
  std::array<AssetEntry, k_asset_count> table;
  for (std::size_t i = 0; i < k_asset_count; ++i) {
    table[i].path = k_asset_rows[i].path;
    // Calling asset_origin_bytes for an alias would panic, so its bytes wait for the second pass.
    if (k_asset_rows[i].origin != AssetOrigin::Alias)
      table[i].bytes = asset_origin_bytes(k_asset_rows[i]);
  }
  // Aliases follow the name they are listed with, which comes first.
  for (std::size_t i = 0; i < k_asset_count; ++i) {
    // Rows with their own bytes are complete after the first pass and must not be touched here.
    if (k_asset_rows[i].origin != AssetOrigin::Alias)
      continue;
    // The search covers only the rows above the alias, and a row found there is already complete.
    // Since i rises, even an alias of an earlier alias would resolve. Copying the span shares the
    // picture: "icons/minus.svg" and "icons/window-minimize.svg" both point at the bytes of
    // "icons/dash.svg".
    for (std::size_t j = 0; j < i; ++j)
      if (k_asset_rows[j].path == k_asset_rows[i].alias_of)
        table[i].bytes = table[j].bytes;
  }
  return table;
}

}  // namespace

// Builds the table on the first call and hands out the same storage from then on, so the span and
// its entries stay valid until the program's statics are destroyed. A picture missing from the
// embedded files therefore panics at the first use of any picture, not when that picture is asked
// for.
std::span<const AssetEntry> asset_table() {
  // The language runs the initialiser of a local static once even when several threads arrive
  // together, and the table is const afterwards, so readers need no lock.
  static const std::array<AssetEntry, k_asset_count> table = asset_build_table();
  return table;
}

// A linear scan with at most 172 comparisons. The whole path has to match: "icons/chat.svg" is
// found, while "chat.svg" and "icons/chat" give nothing.
std::optional<std::span<const std::uint8_t>> asset_bytes(std::string_view path) {
  for (const AssetEntry& entry : asset_table())
    if (entry.path == path)
      return entry.bytes;
  return std::nullopt;
}

// Looks the font up in the embedded files on each call, since fonts are not part of the cached
// table. An unlisted path gives nothing, but a listed font whose file is not embedded panics, and
// does so at this call rather than when the table is built.
std::optional<std::span<const std::uint8_t>> renderer_font_bytes(std::string_view path) {
  for (const AssetRow& row : k_renderer_font_rows)
    if (row.path == path)
      return asset_origin_bytes(row);
  return std::nullopt;
}

// Joins the two lookups: the table first, then the fonts, so a path present in both would be
// served from the table.
base::Result<std::optional<std::vector<std::uint8_t>>> Assets::load(std::string_view path) const {
  std::optional<std::span<const std::uint8_t>> bytes = asset_bytes(path);
  if (!bytes)
    bytes = renderer_font_bytes(path);
  // An unknown path is a successful result holding no value, so callers must test the inner
  // optional as well as the result.
  if (!bytes)
    return std::nullopt;
  // The lookups return views of static data; the caller gets its own vector and may change or keep
  // it.
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// The prefix is compared as plain characters, not as a folder: "icons/star" gives star.svg,
// star-fill.svg and star-off.svg, and "mascots/" gives the 8 mascots. "fonts/" gives an empty list
// although load serves both fonts, because only the table is walked. Aliases are listed like any
// other path.
base::Result<std::vector<std::string>> Assets::list(std::string_view prefix) const {
  std::vector<std::string> paths;
  for (const AssetEntry& entry : asset_table())
    if (entry.path.starts_with(prefix))
      paths.emplace_back(entry.path);
  return paths;
}

}  // namespace tavrolith_ui::assets
