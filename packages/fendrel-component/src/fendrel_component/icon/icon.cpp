/*
 * Turns an icon description into an SVG element and maps icon names to their stems and paths.
 * `render` takes the fallback size and colour from the window's text style, asks a cache kept in
 * the application whether the source can be drawn, and then builds the element. `into_svg` goes
 * straight to the building step with the caller's fallbacks and no check. The cached answers
 * belong to one asset source and are dropped when a path check meets a different one.
 */
#include "fendrel_component/icon/icon.h"

#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>

#include "fendrel/app/app.h"
#include "fendrel/util/log.h"
#include "fendrel/window/window.h"

namespace fendrel_component::icon {

using namespace fendrel;

namespace {

// This table and the two below expand the same list in the same order as the enum, so the numeric
// value of a name is its index in each of them.
constexpr IconName k_icon_names[] = {
#define FENDREL_ICON(member, stem) IconName::member,
#include "fendrel_component/icon/icon_names.def"
#undef FENDREL_ICON
};

constexpr std::string_view k_icon_stems[] = {
#define FENDREL_ICON(member, stem) stem,
#include "fendrel_component/icon/icon_names.def"
#undef FENDREL_ICON
};

// Adjacent literals join at compile time: the stem "a-large-small" becomes
// "icons/a-large-small.svg". The text lives as long as the program, which lets `icon_path` refer
// to it without a copy.
constexpr std::string_view k_icon_paths[] = {
#define FENDREL_ICON(member, stem) "icons/" stem ".svg",
#include "fendrel_component/icon/icon_names.def"
#undef FENDREL_ICON
};

static_assert(std::size(k_icon_names) == k_icon_count && std::size(k_icon_paths) == k_icon_count);

// What the application's asset source and SVG renderer made of each source an
// icon has drawn: kept so that a missing or refused one logs once and is
// never asked for again. Forgotten when the application changes its asset
// source. Threading: main-thread-only (an application global).
struct IconCheckHash {
  using is_transparent = void;
  // Stored strings convert to views here, so a stored path and a looked-up view of equal text get
  // the same hash.
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
struct IconSourceChecks {
  // Looked up by the path's view: no string is made per icon and frame.
  using Table = std::unordered_map<std::string, bool, IconCheckHash, std::equal_to<>>;
  // Used only to compare addresses; it is neither owned nor read through.
  const AssetSource* source = nullptr;
  Table paths;
  Table data;
};

// The parsed document is dropped, as only success matters here. `what` serves the log message
// alone.
bool icon_check_bytes(std::span<const std::uint8_t> bytes, std::string_view what, App& app) {
  const base::Result<ParsedSvg> parsed = app.svg_renderer().parse(bytes);
  if (!parsed) {
    log_error("fendrel_component::icon", "the SVG of the icon {} cannot be drawn: {}", what,
              parsed.error().message);
    return false;
  }
  return true;
}

// Whether the asset at `path` is there and the renderer takes it.
bool icon_check_path(const SharedString& path, App& app) {
  IconSourceChecks& checks = app.default_global<IconSourceChecks>();
  const AssetSource* source = app.asset_source().get();
  // This test must come before the lookup, or an answer obtained from the previous source would be
  // returned.
  if (checks.source != source) {
    checks.paths.clear();
    checks.data.clear();
    checks.source = source;
  }
  if (auto found = checks.paths.find(path.view()); found != checks.paths.end())
    return found->second;
  bool drawable = false;
  // The order of the branches matters: a null source cannot be asked, and a failed load has no
  // optional to look into. Only the last branch has bytes.
  if (source == nullptr) {
    log_error("fendrel_component::icon", "no asset source holds the icon {}", path.view());
  } else if (base::Result<std::optional<std::vector<std::uint8_t>>> loaded = source->load(path.view()); !loaded) {
    log_error("fendrel_component::icon", "the icon {} cannot be read: {}", path.view(), loaded.error().message);
  } else if (!*loaded) {
    log_error("fendrel_component::icon", "the asset source holds no icon {}", path.view());
  } else {
    drawable = icon_check_bytes(**loaded, path.view(), app);
  }
  // Failures are stored as well. A miss recorded while no source was set goes away once one is,
  // because the pointer then differs and the tables are cleared.
  checks.paths.emplace(std::string(path.view()), drawable);
  return drawable;
}

// The key stands for the bytes: a known key returns the earlier answer without parsing, so
// different documents need different keys.
bool icon_check_data(const SharedString& key, std::span<const std::uint8_t> bytes, App& app) {
  IconSourceChecks& checks = app.default_global<IconSourceChecks>();
  if (auto found = checks.data.find(key.view()); found != checks.data.end())
    return found->second;
  const bool drawable = icon_check_bytes(bytes, "held in memory", app);
  checks.data.emplace(std::string(key.view()), drawable);
  return drawable;
}

// The finite test is needed besides the comparison, because positive infinity is greater than 0.
Pixels icon_sane_edge(Pixels edge) {
  return std::isfinite(edge.value()) && edge.value() > 0 ? edge : Pixels(0);
}

}  // namespace

std::span<const IconName> all_icon_names() { return k_icon_names; }

std::string_view icon_stem(IconName name) {
  // A value cast from outside the enum yields an empty view instead of reading past the table.
  const auto index = static_cast<std::size_t>(name);
  return index < k_icon_count ? k_icon_stems[index] : std::string_view();
}

std::string_view icon_asset_path(IconName name) {
  const auto index = static_cast<std::size_t>(name);
  return index < k_icon_count ? k_icon_paths[index] : std::string_view();
}

SharedString icon_path(IconName name) { return SharedString::from_static(icon_asset_path(name)); }

// The named sizes scale with the root font size: at 16 pixels per rem, `Small` is 14 pixels and
// `Large` 24. A kind outside the listed ones falls back to 1 rem.
AbsoluteLength icon_edge(ComponentSize size) {
  switch (size.kind()) {
    case ComponentSize::Kind::Custom:
      return size.custom_length();
    case ComponentSize::Kind::XSmall:
      return rems(0.75f);
    case ComponentSize::Kind::Small:
      return rems(0.875f);
    case ComponentSize::Kind::Medium:
      return rems(1.0f);
    case ComponentSize::Kind::Large:
      return rems(1.5f);
  }
  return rems(1.0f);
}

Svg Icon::render(Window& window, App& app) && {
  const TextStyle text = window.text_style();
  const Pixels edge = text.font_size.to_pixels(window.rem_size());
  bool drawable = true;
  // The check has to precede `build_svg`, which consumes the icon.
  if (const SharedString* path = m_source.as_path()) {
    drawable = icon_check_path(*path, app);
  } else if (const IconSource::Bytes* bytes = m_source.as_data()) {
    drawable = icon_check_data(svg_data_key(**bytes), **bytes, app);
  }
  return std::move(*this).build_svg(text.color, edge, drawable);
}

Svg Icon::into_svg(Hsla fallback_color, Pixels fallback_edge) && {
  return std::move(*this).build_svg(fallback_color, fallback_edge, true);
}

Svg Icon::build_svg(Hsla fallback_color, Pixels fallback_edge, bool with_source) && {
  const Hsla color = m_text_color.value_or(fallback_color);
  Svg element = svg(m_location);
  StyleRefinement& style = element.style();
  // The caller's style goes in first, so the assignments after it win, including the colour over
  // one set in that style.
  style = std::move(m_style);
  // An icon keeps its size in a crowded row.
  style.flex_shrink = 0.0f;
  style.text.color = color;
  // One given side is enough to skip the fallback: with only a width of 20 pixels, the height
  // stays unset here.
  if (!style.size.width && !style.size.height) {
    const Length edge(icon_sane_edge(fallback_edge));
    style.size.width = edge;
    style.size.height = edge;
  }
  // Runs after the style and the fallback so that a component size replaces both sides.
  if (m_size) {
    const Length edge(icon_edge(*m_size));
    style.size.width = edge;
    style.size.height = edge;
  }
  // Without a source the element still carries its size and style, so an icon that cannot be drawn
  // keeps its place in the layout.
  if (with_source) {
    if (const SharedString* path = m_source.as_path())
      std::move(element).with_path(*path);
    else if (const IconSource::Bytes* bytes = m_source.as_data())
      std::move(element).data(*bytes);
  }
  if (m_transformation)
    std::move(element).with_transformation(*m_transformation);
  return element;
}

}  // namespace fendrel_component::icon
