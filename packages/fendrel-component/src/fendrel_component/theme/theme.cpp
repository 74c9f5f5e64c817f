// The theme global's operations and its hand-over to the base library.
#include "fendrel_component/theme/theme.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "base/panic.h"
#include "fendrel/app/app.h"
#include "fendrel/platform/platform.h"
#include "fendrel_base/text/text_view.h"
#include "fendrel_component/text/code_block.h"
#include "fendrel_component/text/style.h"
#include "fendrel_component/theme/mono_font.h"
#include "fendrel_component/theme/registry.h"
#include "fendrel_component/theme/system_font.h"

namespace fendrel_component::theme {

using namespace fendrel;

namespace {

// A size a configuration gives is taken only when it can size text: a
// negative, zero, infinite or NaN size keeps the one in force.
void theme_take_size(Pixels& into, const std::optional<float>& size) {
  // The finite test is what turns away infinity, which would pass the > 0 test. With 16 in force,
  // a size of 0 leaves 16 and 18.5 gives 18.5.
  if (size && std::isfinite(*size) && *size > 0)
    into = Pixels(*size);
}

const SharedThemeConfig& theme_registry_default(const registry::ThemeRegistry& registry, ThemeMode mode) {
  const auto found = registry.default_themes.find(mode);
  if (found == registry.default_themes.end())
    base::panic("no entry found for key");
  return found->second;
}

}  // namespace

Theme Theme::from(const ThemeColor& colors) {
  Theme theme;
  theme.colors = colors;
  theme.tokens = ThemeTokens::from(colors);
  theme.light_theme = std::make_shared<const schema::ThemeConfig>();
  theme.dark_theme = std::make_shared<const schema::ThemeConfig>();
  theme.highlight_theme = highlighter::HighlightTheme::default_light();
  return theme;
}

const Theme& Theme::global(const App& app) { return app.global<Theme>(); }

Theme& Theme::global_mut(App& app) { return app.global_mut<Theme>(); }

Theme::Snapshot Theme::snapshot(const Theme& theme) {
  // Filled by position, so the order must follow Snapshot's fields. An edit of a field not kept
  // here, such as radius, is not detected by change_tail and simply reaches the base library
  // through sync_base.
  return {theme.colors,      theme.tokens,      theme.mode, theme.light_theme, theme.dark_theme, theme.font_family,
          theme.mono_font_family};
}

void Theme::change(ThemeMode mode, Window* /*window*/, App& app) {
  if (!app.has_global<Theme>()) {
    Theme theme = Theme::from(ThemeColor{});
    const auto& registry = app.global<registry::ThemeRegistry>();
    // Both configurations are looked up before the global is installed, so a missing one panics
    // while no half-built theme can be read.
    theme.light_theme = theme_registry_default(registry, ThemeMode::Light);
    theme.dark_theme = theme_registry_default(registry, ThemeMode::Dark);
    app.set_global(std::move(theme));
  }
  // The first creation needs reapply: Theme::from starts in Light, so a change to Light alters no
  // mode, and without the flag the all-zero colours would stay.
  edit(app, [mode](Theme& theme) { theme.mode = mode; }, ThemeEditOptions{.reapply = true});
}

void Theme::set_scrollbar_mode(ScrollbarMode mode, App& app) {
  edit(app, [mode](Theme& theme) { theme.scrollbar_mode = mode; });
}

void Theme::change_tail(App& app, const Snapshot& before, ThemeEditOptions options) {
  {
    Theme& theme = global_mut(app);
    // Settles direct edits of either set against the state before them. This matters when no
    // configuration is applied below; apply_config rewrites both sets.
    theme.tokens.reconcile(theme.colors, before.colors, before.tokens);
    const bool dark = theme.mode == ThemeMode::Dark;
    const SharedThemeConfig& current = dark ? theme.dark_theme : theme.light_theme;
    const SharedThemeConfig& held_before = dark ? before.dark_theme : before.light_theme;
    // A switch applies the new mode's configuration unless the edit also
    // put another one in its place, which the edit then owns.
    const bool mode_changed = theme.mode != before.mode;
    // Configurations are compared by pointer, so a different object with equal contents counts as
    // replaced. Light to Dark with dark_theme untouched applies it; an edit that sets Dark and
    // also puts in a new dark_theme gets no apply here, not even with reapply.
    if ((!mode_changed && options.reapply) || (mode_changed && current == held_before)) {
      // The copied pointer keeps the configuration alive while apply_config assigns over the slot
      // that current refers to.
      SharedThemeConfig config = current;
      theme.apply_config(std::move(config));
    }
  }
  const Theme& theme = global(app);
  // Compared after apply_config, so a family the configuration brought in counts as a change and a
  // placeholder is resolved again.
  if (options.reapply || theme.mode != before.mode || theme.font_family != before.font_family ||
      theme.mono_font_family != before.mono_font_family) {
    resolve_default_font(app);
    resolve_default_mono_font(app);
  }
  // Comes after font resolution because base_theme copies both families into its typography; any
  // earlier, base elements would get the placeholder names.
  sync_base(app);
  app.refresh_windows();
}

void Theme::apply_config(SharedThemeConfig config) {
  // This reference borrows from config, so config must not be moved from before the last
  // statement, where the slot takes over ownership.
  const schema::ThemeConfig& c = *config;
  if (c.highlight) {
    auto highlight = std::make_shared<highlighter::HighlightTheme>();
    highlight->name = c.name.str();
    highlight->appearance = c.mode;
    highlight->style = *c.highlight;
    highlight_theme = std::move(highlight);
  }
  const std::shared_ptr<const ThemeColor> base = c.mode == ThemeMode::Dark ? ThemeColor::dark() : ThemeColor::light();
  theme_take_size(font_size, c.font_size);
  if (c.font_family)
    font_family = *c.font_family;
  if (c.mono_font_family)
    mono_font_family = *c.mono_font_family;
  theme_take_size(mono_font_size, c.mono_font_size);
  if (c.radius)
    radius = Pixels(static_cast<float>(*c.radius));
  if (c.radius_lg)
    radius_lg = Pixels(static_cast<float>(*c.radius_lg));
  if (c.shadow)
    shadow = *c.shadow;
  tokens = colors.apply_config(c, *base);
  // The configuration decides the mode and its slot: one marked Dark lands in dark_theme even when
  // it was held in light_theme.
  mode = c.mode;
  (c.mode == ThemeMode::Dark ? dark_theme : light_theme) = std::move(config);
}

fendrel_base::theme::TypographyTokens Theme::typography_tokens() const {
  fendrel_base::theme::TypographyTokens typography;
  typography.font_family = font_family;
  typography.mono_font_family = mono_font_family;
  typography.caption = {12, 16, 400};
  typography.label = {14, 20, 400};
  // Of the sizes, just this one and the one in code follow the theme. With font_size 20, body
  // becomes {20, 24, 400} while title stays at 18.
  typography.body = {font_size.value(), 24, 400};
  typography.title = {18, 28, 400};
  typography.heading = {20, 28, 400};
  typography.code = {mono_font_size.value(), 20, 400};
  return typography;
}

fendrel_base::theme::SemanticThemeTokens Theme::semantic_tokens() const {
  fendrel_base::theme::SemanticThemeTokens semantic;
  // Takes hue, saturation and lightness from transparent but sets its own alpha: the default
  // all-zero value gives black at 18 percent. With shadow off, the shadows stay as
  // default-constructed.
  if (shadow)
    semantic.shadows =
        fendrel_base::theme::ShadowTokens::elevations(Hsla{transparent.h, transparent.s, transparent.l, 0.18f});
  semantic.typography = typography_tokens();
  fendrel_base::theme::ColorTokens& c = semantic.colors;
  c.background = colors.background;
  c.foreground = colors.foreground;
  c.popover = colors.popover_background;
  c.popover_foreground = colors.popover_foreground;
  c.primary = colors.primary_background;
  c.primary_foreground = colors.primary_foreground;
  c.secondary = colors.secondary_background;
  c.secondary_foreground = colors.secondary_foreground;
  c.muted = colors.muted_background;
  c.muted_foreground = colors.muted_foreground;
  c.accent = colors.accent_background;
  c.accent_foreground = colors.accent_foreground;
  c.danger = colors.danger_background;
  c.danger_foreground = colors.danger_foreground;
  c.border = colors.border;
  c.input_border = colors.input_border;
  c.ring = colors.ring;
  c.selection = colors.selection_background;
  // The defaults 6 and 8 give {0, 3, 6, 8, 12, 9999}. The large radius is independent of r: radius
  // 0 with radius_lg 8 gives {0, 0, 0, 8, 0, 0}.
  const float r = radius.value();
  // A square theme has square pills too.
  semantic.radius = {0, r * 0.5f, r, radius_lg.value(), r * 2, r == 0 ? 0.0f : 9999.0f};
  semantic.spacing = {2, 4, 8, 12, 16, 24, 32};
  return semantic;
}

fendrel_base::theme::Theme Theme::base_theme() const {
  using namespace std::chrono_literals;
  fendrel_base::theme::Theme base;
  fendrel_base::theme::PlotMotion& plot = base.plot.motion;
  plot = fendrel_base::theme::PlotMotion::default_motion();
  plot.spring.period = motion.fast;
  plot.spring.damping_ratio = 1.0f;
  plot.spring.rest_epsilon = 0.1f;
  plot.enter.duration = motion.fast;
  plot.enter.easing = motion.ease_out;
  plot.update.duration = motion.fast;
  plot.update.easing = motion.ease_in;
  base.tokens = semantic_tokens();
  base.scrollbar_track_idle = {colors.scrollbar_background, std::nullopt, std::nullopt};
  base.scrollbar_track_hover = {colors.scrollbar_background, std::nullopt, std::nullopt};
  base.scrollbar_track_active = {colors.scrollbar_background, colors.border, std::nullopt};
  base.scrollbar_thumb_idle.radius = radius;
  // The thumbs take the token's paint rather than the flat colour, so a gradient from the theme
  // survives here.
  base.scrollbar_thumb_idle.fill = tokens.scrollbar_thumb_background.paint;
  base.scrollbar_thumb_hover.radius = radius;
  base.scrollbar_thumb_hover.fill = tokens.scrollbar_thumb_hover_background.paint;
  base.scrollbar_thumb_active.radius = radius;
  base.scrollbar_thumb_active.fill = tokens.scrollbar_thumb_hover_background.paint;
  base.scrollbar_hide_delay = 2s;
  base.scrollbar_fade_in = 300ms;
  base.scrollbar_fade_out = 500ms;
  base.scrollbar_expand = 300ms;
  base.scrollbar_slide_in = false;
  // Bars that show on hover slide their thumb in when it is hovered.
  base.scrollbar_slide_in_on_thumb_hover = scrollbar_mode == ScrollbarMode::OnHover;
  // Converted by number, so ScrollbarMode and ScrollbarShowMode must keep the same numbering.
  base.scrollbar_show = static_cast<fendrel_base::theme::ScrollbarShowMode>(static_cast<std::uint8_t>(scrollbar_mode));
  base.border_color = colors.border;
  base.drag_border_color = colors.drag_border;
  base.mode = static_cast<std::uint8_t>(mode);
  return base;
}

void Theme::sync_base(App& app) {
  // A copy: installing the base globals must not read a theme being replaced.
  const Theme theme = global(app);
  // Both globals are replaced whole on each sync, so a value set on them directly is lost at the
  // next theme change.
  app.set_global(theme.base_theme());
  fendrel_base::text::text_view::TextViewDefaults defaults;
  defaults.style = text::style::base_text_view_style(theme);
  // A new function every time, so views lay their code blocks out again in
  // the theme's colours.
  app.set_global(std::move(defaults).with_code_block_highlighter(
      text::component_code_block_highlighter(theme.highlight_theme)));
}

void init(App& app) {
  registry::init(app);
  // The order is fixed: change reads the registry global, and set_scrollbar_mode edits the theme
  // global that change creates.
  Theme::change(ThemeMode::Light, app);
  Theme::set_scrollbar_mode(
      app.platform()->should_auto_hide_scrollbars() ? ScrollbarMode::WhileScrolling : ScrollbarMode::OnHover, app);
}

}  // namespace fendrel_component::theme
