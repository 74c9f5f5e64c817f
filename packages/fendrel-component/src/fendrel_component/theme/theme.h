// The theme global: the one application-wide theme that every control reads
// when it paints (resolved colours and their tokens, the light or dark mode,
// the two configurations the mode chooses between, the highlight theme, the
// interface and monospace fonts, radii, the shadow and focus-ring switches,
// notification defaults, the scrollbar mode and the motion tokens), with the
// operations that create, switch and edit it and hand it to the base library.
//
// Every change ends in one tail: the tokens are reconciled with the colours,
// the mode's configuration is applied when due, the placeholder fonts are
// resolved, the base library's theme and text-view defaults are rebuilt, and
// every window is redrawn. Base-library elements therefore follow the theme
// without reading it, and a switch shows in every window on its next frame.
//
// Threading: main-thread-only (an application global).
#pragma once

#include <cstdint>
#include <memory>

#include "fendrel/color/hsla.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/geometry/edges.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel_base/theme/theme.h"
#include "fendrel_component/highlighter/theme.h"
#include "fendrel_component/theme/mode.h"
#include "fendrel_component/theme/motion.h"
#include "fendrel_component/theme/theme_color.h"
#include "fendrel_component/theme/theme_set.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::theme {

// How a notification that does not choose its own delivery is shown.
enum class NotificationDelivery : std::uint8_t {
  // An in-app toast only.
  InApp = 0,
  // A system notification only.
  System = 1,
  // A system notification and an in-app toast.
  Both = 2,
};

// The defaults of in-app and system notifications. Plain value.
struct NotificationSettings {
  // Where the toast stacks sit; a notification may choose its own.
  fendrel::AnchorCorner placement = fendrel::AnchorCorner::TopRight;
  // Distance of the toast stacks from the window edges.
  fendrel::Edges<fendrel::Pixels> margins{fendrel::Pixels(50), fendrel::Pixels(16), fendrel::Pixels(16),
                                          fendrel::Pixels(16)};
  // The most toasts shown at once (the newest).
  std::uint64_t max_items = 10;
  fendrel::Pixels width{382};
  NotificationDelivery delivery = NotificationDelivery::InApp;
};

// When scrollbars show, one byte, handed to the base library as its show
// mode of the same number.
enum class ScrollbarMode : std::uint8_t {
  // Hidden while not in use; shown while scrolling.
  WhileScrolling = 0,
  // Shown while the pointer is over a bar's strip along the area's edge,
  // and while scrolling.
  OnHover = 1,
  // Scrollbars stay visible.
  Always = 2,
};

// The shared form in which the theme and the registry keep configurations.
using SharedThemeConfig = std::shared_ptr<const schema::ThemeConfig>;

// What `Theme::edit` runs after the caller's edit.
struct ThemeEditOptions {
  // Apply the configuration of the current mode again even when the mode
  // did not change (which throws away colour edits), and resolve the fonts.
  bool reapply = false;
};

// The theme global. Plain value: it is copied whole (the hand-over works on
// a copy); the configurations, the highlight theme and the font families are
// shared, never edited in place.
struct Theme {
  ThemeColor colors{};
  ThemeTokens tokens = ThemeTokens::from(ThemeColor{});
  ThemeMode mode = ThemeMode::Light;
  SharedThemeConfig light_theme = std::make_shared<const schema::ThemeConfig>();
  SharedThemeConfig dark_theme = std::make_shared<const schema::ThemeConfig>();
  std::shared_ptr<const highlighter::HighlightTheme> highlight_theme = highlighter::HighlightTheme::default_light();
  // ".SystemUIFont" is a placeholder: the change tail names the family it
  // resolves to when that family is installed.
  fendrel::SharedString font_family = fendrel::SharedString::from_static(".SystemUIFont");
  fendrel::Pixels font_size{16};
  // "DejaVu Sans Mono" is a placeholder too: the change tail replaces it with
  // the first installed of it and its fallbacks.
  fendrel::SharedString mono_font_family = fendrel::SharedString::from_static("DejaVu Sans Mono");
  fendrel::Pixels mono_font_size{13};
  fendrel::Pixels radius{6};
  fendrel::Pixels radius_lg{8};
  // Elevation and drop shadows are drawn.
  bool shadow = true;
  // No background or border.
  fendrel::Hsla transparent{0, 0, 0, 0};
  // Focus rings are drawn.
  bool focus_ring = true;
  ScrollbarMode scrollbar_mode = ScrollbarMode::WhileScrolling;
  // A sheet's distance from the window's top edge.
  fendrel::Pixels sheet_margin_top{34};
  NotificationSettings notification;
  MotionTokens motion;

  // A theme around a copy of `colors` with every other field at its default:
  // tokens the solid tokens of the colours, the built-in light highlight
  // theme, two new empty configurations.
  static Theme from(const ThemeColor& colors);

  // The installed theme; the program stops with "no state of type
  // fendrel_component::theme::Theme exists" before `init`.
  static const Theme& global(const fendrel::App& app);
  // Write access; queues the global's change notification first.
  static Theme& global_mut(fendrel::App& app);

  // Switches to `mode` and applies the configuration held for it, creating
  // the global first when there is none (from an all-zero colour set and the
  // registry's two default configurations; a registry without both stops
  // the program with "no entry found for key"). `window` is not used.
  static void change(ThemeMode mode, fendrel::Window* window, fendrel::App& app);
  static void change(ThemeMode mode, fendrel::App& app) { change(mode, nullptr, app); }

  // Runs `edit` on the theme, then the change tail: the configuration of
  // the current mode is applied again when the edit changed the mode (and
  // the configuration of the new mode is the one held before), or when
  // `options.reapply` asks for it; the fonts are resolved when the mode or a
  // family changed or `reapply` is set; then the base library is synced and
  // every window redrawn.
  template <class F>
  static void edit(fendrel::App& app, F&& edit, ThemeEditOptions options = {});

  // Sets the scrollbar mode: nothing is re-applied and no font resolved; the
  // base library is synced and every window redrawn.
  static void set_scrollbar_mode(ScrollbarMode mode, fendrel::App& app);

  // Takes `config` into the theme: its slot (by its mode), its highlight
  // styles when it has some, every font size, family, radius and shadow
  // switch it sets, all its colours over the built-in base of its mode with
  // the matching tokens, and its mode. What it leaves out keeps its value.
  // A size that is not finite and positive keeps the previous one too. Never
  // fails.
  void apply_config(SharedThemeConfig config);

  // The base library's theme and text-view defaults, rebuilt from this theme
  // and installed whole.
  static void sync_base(fendrel::App& app);

  // The base library's semantic tokens: 18 colours, the typography, the
  // shadows (none while `shadow` is off), radii and spacing.
  fendrel_base::theme::SemanticThemeTokens semantic_tokens() const;
  fendrel_base::theme::TypographyTokens typography_tokens() const;
  // The base library's whole theme as `sync_base` installs it.
  fendrel_base::theme::Theme base_theme() const;

 private:
  struct Snapshot {
    ThemeColor colors;
    ThemeTokens tokens;
    ThemeMode mode;
    SharedThemeConfig light_theme;
    SharedThemeConfig dark_theme;
    fendrel::SharedString font_family;
    fendrel::SharedString mono_font_family;
  };
  static Snapshot snapshot(const Theme& theme);
  static void change_tail(fendrel::App& app, const Snapshot& before, ThemeEditOptions options);
};

template <class F>
void Theme::edit(fendrel::App& app, F&& edit, ThemeEditOptions options) {
  Theme& theme = global_mut(app);
  const Snapshot before = snapshot(theme);
  edit(theme);
  change_tail(app, before, options);
}

// The component library's theme start-up: the registry (filled from the
// built-in themes, its observer registered), `Theme::change` to light, then
// the scrollbar mode from the platform: `OnHover` when it keeps scrollbars
// for the application to show, `WhileScrolling` when it hides them itself.
void init(fendrel::App& app);

}  // namespace fendrel_component::theme
