// The agent mode of a project window: which regions a frame draws, the
// root with its modifier and divider listeners, the sidebar region (thread
// list, settings navigation or placeholder), the canvas with its notices,
// placeholder and thread area, the divider, the search palette's slot and
// the image viewer over everything.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/settings_page/blocks.h"
#include "desktop/ai/storage/loading_view.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/elements/img.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/rim.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using tavrolith_ui::components::Symbol;
using tavrolith_ui::theme::Palette;

// Base of the rows and columns below; without the explicit display the direction would have no
// effect. Callers add sizes and spacing to the returned element.
fendrel::Div layout_flex(fendrel::FlexDirection direction) {
  fendrel::Div made = fendrel::div();
  made.style().display = fendrel::Display::Flex;
  made.style().flex_direction = direction;
  return made;
}

// Sets the same gap on both axes, so it serves rows and columns alike.
void layout_gap(fendrel::StyleRefinement& s, float gap) {
  s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(gap)), DefiniteLength(px(gap))};
}

fendrel::ElementId layout_id(const char* name) { return fendrel::ElementId::name(fendrel::SharedString(name)); }

// The sidebar's width kept within the divider's limits: a width that is not
// a number (a drag reported from outside every screen, say) falls back to
// the first width, one beyond the limits to the nearest limit.
float shown_width(float width) {
  // Tested before the clamp because every comparison with a NaN is false: std::clamp would hand it
  // back unchanged and it would reach the layout. Ordinary values follow the limits, so 150
  // becomes 200 and 900 becomes 480.
  if (std::isnan(width))
    return 240.0f;
  return std::clamp(width, 200.0f, 480.0f);
}

// One grey bar of a loading placeholder. It refuses to shrink, so a tight row keeps its shape;
// callers may change the 6-pixel corners or let the bar grow afterwards.
fendrel::Div placeholder_bar(Length width, float height, fendrel::Hsla color) {
  fendrel::Div bar = fendrel::div();
  fendrel::StyleRefinement& s = bar.style();
  s.size = fendrel::SizeRefinement<Length>{width, Length(px(height))};
  s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
  s.background = fendrel::Fill(color);
  s.flex_shrink = 0.0f;
  return bar;
}

// The capability rows of the settings navigation.
struct CapabilityRow {
  const char* key;
  const char* label;
  protocol::CapabilityKind kind;
  Symbol symbol;
};
// The order here is the order on screen. The key identifies the row to settings_row, while the
// kind is passed on only when the capability catalogue is current.
constexpr std::array<CapabilityRow, 5> k_capability_rows{{
    {"skills", "Skills", protocol::CapabilityKind::Skill, Symbol::WandSparkles},
    {"commands", "Commands", protocol::CapabilityKind::Command, Symbol::SquareTerminal},
    {"instructions", "Instructions", protocol::CapabilityKind::Instruction, Symbol::BookOpen},
    {"mcp", "MCP servers", protocol::CapabilityKind::Mcp, Symbol::McpServer},
    {"agents", "Agents", protocol::CapabilityKind::Agent, Symbol::Bot},
}};

// Also the display order of the Providers section. The size is written out, so a new provider
// needs a larger count, an entry here and a case in provider_key.
constexpr std::array<protocol::Provider, 9> k_providers{
    protocol::Provider::Codex,       protocol::Provider::Claude, protocol::Provider::Cursor,
    protocol::Provider::Grok,        protocol::Provider::Antigravity, protocol::Provider::Pi,
    protocol::Provider::Omp,         protocol::Provider::Opencode, protocol::Provider::Muse};

// The switch has no default, which lets a compiler that warns about unhandled enumerators point at
// a provider added without a key.
std::string provider_key(protocol::Provider provider) {
  switch (provider) {
    case protocol::Provider::Codex: return "codex";
    case protocol::Provider::Claude: return "claude";
    case protocol::Provider::Cursor: return "cursor";
    case protocol::Provider::Grok: return "grok";
    case protocol::Provider::Antigravity: return "antigravity";
    case protocol::Provider::Pi: return "pi";
    case protocol::Provider::Omp: return "omp";
    case protocol::Provider::Opencode: return "opencode";
    case protocol::Provider::Muse: return "muse";
  }
  // Reached only by a value outside the listed cases; it keeps the function returning a usable
  // key.
  return "codex";
}

// The text must be a string literal or live as long, since it is wrapped with from_static. The
// colour comes from the palette variant for the outer surface, on which the navigation stands.
fendrel::Div section_heading(const char* text, const Palette& outer) {
  fendrel::Div heading = fendrel::div();
  fendrel::StyleRefinement& s = heading.style();
  s.padding = fendrel::EdgesRefinement<DefiniteLength>{DefiniteLength(px(10)), DefiniteLength(px(16)),
                                                       DefiniteLength(px(6)), DefiniteLength(px(16))};
  s.text.font_size = AbsoluteLength(px(11));
  s.text.font_weight = fendrel::FontWeight{500};
  s.text.color = outer.muted;
  return std::move(heading).child(fendrel::SharedString::from_static(text));
}

// The viewed picture, at most `width` × `height`, or the image symbol in its
// place when the path names no regular file (a folder, a FIFO) or the file
// cannot be decoded. Asking the file system's type never opens the file, so
// a FIFO cannot hold the frame.
fendrel::AnyElement image_picture(const std::string& path, float width, float height) {
  // Captures nothing, so the same lambda can be called at once for a bad path and handed to the
  // picture as its fallback for a later decoding failure.
  const auto symbol = [] {
    tavrolith_ui::components::Icon icon = tavrolith_ui::components::icon(Symbol::Image);
    icon.style().size = fendrel::SizeRefinement<Length>{Length(px(24)), Length(px(24))};
    icon.style().text.color = fendrel::Hsla::white();
    return fendrel::into_any_element(std::move(icon));
  };
  std::error_code error;
  // The error_code overload reports failure by returning false instead of throwing, so a missing
  // or unreadable path also ends at the symbol and cannot break the frame.
  if (!std::filesystem::is_regular_file(std::filesystem::path(path), error))
    return symbol();
  fendrel::Img picture = fendrel::img(fendrel::ImageSource(std::filesystem::path(path)));
  picture = auto(std::move(picture)).with_fallback(symbol);
  fendrel::StyleRefinement& s = picture.style();
  // Only the maximum is set, so a large picture is held within the space while a small one is not
  // stretched to fill it.
  s.max_size = fendrel::SizeRefinement<Length>{Length(px(width)), Length(px(height))};
  s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(12)));
  return fendrel::into_any_element(std::move(picture));
}

// The sidebar laid over the canvas's left edge in a narrow window: the
// floating surface the panel's menus stand on hides the transcript under it,
// and the pointer stops there.
fendrel::AnyElement sidebar_layer(fendrel::AnyElement sidebar, const fendrel::App& app) {
  fendrel::Div layer = layout_flex(fendrel::FlexDirection::Row);
  {
    fendrel::StyleRefinement& s = layer.style();
    // Taken out of the row's flow, so the canvas keeps the full width underneath. Top, left and
    // height are fixed here; the width comes from the sidebar placed inside.
    s.position = fendrel::Position::Absolute;
    s.inset.top = Length(px(0));
    s.inset.left = Length(px(0));
    s.size.height = Length(fendrel::relative(1));
    s.overflow.x = s.overflow.y = fendrel::Overflow::Hidden;
  }
  layer = tavrolith_ui::soft::floating(std::move(layer), 0, app);
  return fendrel::into_any_element(auto(std::move(layer)).occlude().id("ai-sidebar-layer").child(std::move(sidebar)));
}

}  // namespace

// Turns the storage state into drawing decisions, in one place so the parts of a frame agree.
// Loading gives placeholders, a failed load gives neither content nor placeholder, and anything
// else, including a panel without persistence, gives the content.
Ai::Regions Ai::regions() const {
  Regions r;
  const bool loading = persistence && persistence->loading;
  // Loading wins over an earlier failure: a retry with the failed flag still set shows the
  // placeholder again.
  const bool failed = persistence && persistence->failed && !persistence->loading;
  r.content = !persistence || (!loading && !failed);
  r.content_loading = loading;
  // Requires content where the placeholder requires loading, so the two sidebars are never both
  // drawn.
  r.sidebar = sidebar_visible && r.content;
  r.sidebar_placeholder = sidebar_visible && loading;
  // Independent of content: an error that did not fail the load shows its notice above the usable
  // conversation.
  r.storage_notice = persistence && !loading && persistence->error.has_value();
  return r;
}

fendrel::AnyElement Ai::settings_sidebar(const Palette& palette, Cx& cx) {
  const Palette outer = palette.on_outer();
  // While this is false, the capability rows get no kind, though they are still listed and keep
  // their places.
  const bool catalogue = capabilities_current(cx.app());
  fendrel::Div sections = layout_flex(fendrel::FlexDirection::Column);
  {
    fendrel::StyleRefinement& s = sections.style();
    // Growing from a zero basis with a zero minimum height lets the list be shorter than its rows.
    // Without that, it would take the rows' full height and the overflow would have nothing to
    // scroll.
    s.flex_grow = 1.0f;
    s.flex_basis = Length(px(0));
    s.min_size.height = Length(px(0));
    s.overflow.y = fendrel::Overflow::Scroll;
    s.padding.top = DefiniteLength(px(12));
  }
  fendrel::Div list = std::move(sections);
  list = auto(std::move(list)).child(settings_row("usage", Symbol::ChartPie, fendrel::SharedString("Usage"), std::nullopt, cx));
  list = auto(std::move(list)).child(section_heading("Capabilities", outer));
  for (const CapabilityRow& row : k_capability_rows)
    list = auto(std::move(list)).child(settings_row(row.key, row.symbol, fendrel::SharedString(row.label),
                                                    catalogue ? std::optional(row.kind) : std::nullopt, cx));
  list = auto(std::move(list)).child(section_heading("Providers", outer));
  for (const protocol::Provider provider : k_providers)
    list = auto(std::move(list)).child(settings_row(provider_key(provider), settings_page::provider_icon(provider),
                                                    fendrel::SharedString(std::string(protocol::display_name(provider))),
                                                    std::nullopt, cx));
  fendrel::Div nav = layout_flex(fendrel::FlexDirection::Column);
  {
    fendrel::StyleRefinement& s = nav.style();
    s.size = fendrel::SizeRefinement<Length>{Length(px(shown_width(sidebar_width))), Length(fendrel::relative(1))};
    // The canvas beside it can shrink, the navigation cannot, so its width stays the one the
    // divider shows.
    s.flex_shrink = 0.0f;
    s.background = fendrel::Fill(palette.outer);
  }
  // The scrolling list gets its own id, apart from the navigation's. The outer colour is passed
  // along because it is the surface behind the rows.
  return fendrel::into_any_element(std::move(nav).child(
      tavrolith_ui::soft::soft_scroll(std::move(list).id("ai-settings-sections"), palette.outer)).id("ai-settings-nav"));
}

// Stands in for the thread list while the conversations load. It takes the same clamped width as
// the real sidebar, so the canvas does not jump when the list replaces it.
fendrel::AnyElement Ai::loading_sidebar(const Palette& palette) const {
  const Palette outer = palette.on_outer();
  const fendrel::Hsla color = storage::bone_color(outer, 0.09f);
  fendrel::Div header = layout_flex(fendrel::FlexDirection::Row);
  header.style().padding.left = header.style().padding.right = DefiniteLength(px(6));
  layout_gap(header.style(), 6);
  {
    // Starts at zero width and grows into what the two squares leave. At a sidebar width of 240,
    // 12 pixels of padding, 12 of gaps and 64 of squares leave 152.
    fendrel::Div wide = placeholder_bar(Length(px(0)), 32, color);
    wide.style().flex_grow = 1.0f;
    header = auto(std::move(header))
                 .child(std::move(wide))
                 .child(placeholder_bar(Length(px(32)), 32, color))
                 .child(placeholder_bar(Length(px(32)), 32, color));
  }
  // Title and subtitle widths of each row, uneven so that the rows resemble real text. The number
  // of pairs sets the number of rows.
  static constexpr std::array<std::pair<float, float>, 6> k_rows{
      {{0.62f, 0.30f}, {0.78f, 0.24f}, {0.50f, 0.34f}, {0.70f, 0.28f}, {0.56f, 0.22f}, {0.66f, 0.30f}}};
  fendrel::Div rows = layout_flex(fendrel::FlexDirection::Column);
  rows.style().padding.top = DefiniteLength(px(6));
  for (const auto& [title, subtitle] : k_rows) {
    fendrel::Div row = layout_flex(fendrel::FlexDirection::Column);
    fendrel::StyleRefinement& s = row.style();
    // The bars and their gap take 12 + 12 + 8 = 32 of the 58 pixels; centring leaves 13 above and
    // 13 below.
    s.size.height = Length(px(58));
    s.padding.left = s.padding.right = DefiniteLength(px(16));
    s.justify_content = fendrel::AlignContent::Center;
    layout_gap(s, 12);
    fendrel::Div first = placeholder_bar(storage::bone_width(title), 12, color);
    fendrel::Div second = placeholder_bar(storage::bone_width(subtitle), 8, color);
    // Half of this bar's 8-pixel height, in place of the 6 that placeholder_bar gives for taller
    // bars.
    second.style().corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(4)));
    rows = auto(std::move(rows)).child(std::move(row).child(std::move(first)).child(std::move(second)));
  }
  fendrel::Div column = layout_flex(fendrel::FlexDirection::Column);
  column.style().size.width = Length(fendrel::relative(1));
  column = auto(std::move(column)).child(std::move(header)).child(std::move(rows));
  fendrel::Div holder = fendrel::div();
  {
    fendrel::StyleRefinement& s = holder.style();
    s.size = fendrel::SizeRefinement<Length>{Length(px(shown_width(sidebar_width))), Length(fendrel::relative(1))};
    s.flex_shrink = 0.0f;
    // Six rows need more height than a very low window has; what does not fit is cut off, not
    // drawn past the sidebar.
    s.overflow.x = s.overflow.y = fendrel::Overflow::Hidden;
    s.background = fendrel::Fill(outer.outer);
  }
  // Only the column of bars pulses. The holder with the background is outside the effect, so the
  // surface itself stays steady.
  return fendrel::into_any_element(std::move(holder).id("ai-loading-sidebar").child(
      storage::pulsing(std::move(column), layout_id("ai-loading-threads"))));
}

// Mirrors the thread area during loading: messages on top, the progress in the middle and the
// composer's shape at the bottom. Each pulsing part has its own id, and the status is left out of
// the pulse so its text stays readable.
fendrel::AnyElement Ai::content_placeholder(const Palette& palette, const fendrel::App& app) const {
  static constexpr std::array<float, 3> k_first{0.90f, 0.74f, 0.82f};
  static constexpr std::array<float, 2> k_second{0.66f, 0.86f};
  fendrel::Div messages = layout_flex(fendrel::FlexDirection::Column);
  messages.style().padding.top = DefiniteLength(px(28));
  layout_gap(messages.style(), 28);
  messages.style().overflow.x = messages.style().overflow.y = fendrel::Overflow::Hidden;
  // A reply, a user's bubble and another reply, the shape of a short conversation.
  messages = auto(std::move(messages))
                 .child(storage::reply_bones(k_first, palette))
                 .child(storage::bubble_bone(palette, 260))
                 .child(storage::reply_bones(k_second, palette));

  fendrel::Div status = layout_flex(fendrel::FlexDirection::Column);
  {
    fendrel::StyleRefinement& s = status.style();
    // Takes the height left between the messages and the composer, which keeps the composer at the
    // bottom; the minimum of 72 pixels holds room for the bar and its words.
    s.flex_grow = 1.0f;
    s.flex_basis = Length(px(0));
    s.min_size.height = Length(px(72));
    s.align_items = fendrel::AlignItems::Center;
    s.justify_content = fendrel::AlignContent::Center;
    layout_gap(s, 12);
  }
  fendrel::Div words = fendrel::div();
  words.style().text.font_size = AbsoluteLength(px(12));
  words.style().text.color = palette.muted;
  status = auto(std::move(status))
               .child(storage::progress_bar(palette))
               .child(std::move(words).child(fendrel::SharedString::from_static("Loading saved conversations…")));

  fendrel::Div composer = fendrel::div();
  {
    fendrel::StyleRefinement& s = composer.style();
    s.size = fendrel::SizeRefinement<Length>{Length(fendrel::relative(1)), Length(px(56))};
    // In a low window the composer's shape keeps its 56 pixels, and other parts of the column give
    // way.
    s.flex_shrink = 0.0f;
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(12)));
    s.background = fendrel::Fill(storage::bone_color(palette, 0.09f));
  }
  // The bone holds the composer's focus: the window's root takes back a
  // focus on an element it does not draw, so a click into the composer
  // while the conversations load would otherwise leave the first words
  // typed once they show going nowhere.
  if (selected < threads.size() && !threads[selected].archived)
    composer = auto(std::move(composer)).track_focus(threads[selected].composer.read(app).focus_handle());
  fendrel::Div foot = fendrel::div();
  foot.style().padding.bottom = DefiniteLength(px(24));
  foot.style().flex_shrink = 0.0f;
  foot = auto(std::move(foot)).child(storage::pulsing(std::move(composer), layout_id("ai-loading-composer")));

  fendrel::Div column = layout_flex(fendrel::FlexDirection::Column);
  {
    fendrel::StyleRefinement& s = column.style();
    s.flex_grow = 1.0f;
    // Lets the column become narrower than its contents, so a small window does not push it past
    // the canvas.
    s.min_size.width = Length(px(0));
    // Works with the holder's centring: in a wide canvas the column stops at 760 pixels and the
    // rest is split between both sides. A canvas of 1000 less 48 of padding leaves 96 on each.
    s.max_size.width = Length(px(760));
  }
  column = auto(std::move(column))
               .child(storage::pulsing(std::move(messages), layout_id("ai-loading-messages")))
               .child(std::move(status))
               .child(std::move(foot));
  fendrel::Div holder = layout_flex(fendrel::FlexDirection::Row);
  {
    fendrel::StyleRefinement& s = holder.style();
    s.flex_grow = 1.0f;
    s.flex_basis = Length(px(0));
    s.min_size.height = Length(px(0));
    s.justify_content = fendrel::AlignContent::Center;
    s.padding.left = s.padding.right = DefiniteLength(px(24));
  }
  return fendrel::into_any_element(std::move(holder).id("ai-loading").child(std::move(column)));
}

void Ai::close_image(Cx& cx) {
  // Without an open picture there is nothing to redraw, so a repeated close costs no frame.
  if (!image_view)
    return;
  image_view.reset();
  cx.notify();
}

// Needs image_view to be set, since it is read without a check; render calls this only then. A
// press on the overlay or the close button ends in close_image, while Escape is handled by the
// keystroke interceptor.
fendrel::AnyElement Ai::image_viewer(fendrel::Window& window, Cx& cx) {
  const fendrel::Size<fendrel::Pixels> viewport = window.viewport_size();
  const float width = std::max(0.0f, viewport.width.value());
  const float height = std::max(0.0f, viewport.height.value());
  // Leaves 64 pixels on each side of the centred picture. A 1000 × 700 window allows 872 × 572;
  // one narrower than 128 gives 0 where the subtraction would go negative.
  fendrel::AnyElement picture = image_picture(*image_view, std::max(0.0f, width - 128), std::max(0.0f, height - 128));

  fendrel::Hsla white = fendrel::Hsla::white();
  fendrel_component::button::Button close =
      fendrel_component::button::Button(layout_id("ai-image-viewer-close"))
          // White over the dark overlay, a little stronger while hovered:
          // the theme's accent would not read there.
          .custom(fendrel_component::button::ButtonCustomVariant{
              white.with_alpha(0.12f), white, white.with_alpha(0.22f), white.with_alpha(0.22f), false})
          .tooltip("Close")
          .child(tavrolith_ui::components::icon(Symbol::Close)
                     .with_size(fendrel_component::styled::ComponentSize::custom(px(16)))
                     .text_color(white))
          .on_click(cx.template listener<fendrel::ClickEvent>(
              [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) { ai.close_image(icx); }));
  {
    fendrel::StyleRefinement& s = close.style();
    // The custom look rests at a fifth of its colour; the viewer's button
    // rests at the full 0.12.
    s.background = fendrel::Fill(white.with_alpha(0.12f));
    // Outside the row's flow, so the button sits in the corner and does not move the picture off
    // centre.
    s.position = fendrel::Position::Absolute;
    s.inset.top = Length(px(16));
    s.inset.right = Length(px(16));
    s.size = fendrel::SizeRefinement<Length>{Length(px(32)), Length(px(32))};
    // Far more than half of the 32-pixel side, which makes the button round.
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(9999)));
    s.mouse_cursor = fendrel::CursorStyle::PointingHand;
  }

  fendrel::Div overlay = layout_flex(fendrel::FlexDirection::Row);
  {
    fendrel::StyleRefinement& s = overlay.style();
    // Sized from the window and not from a parent, as the viewer has to cover the whole page,
    // sidebar included.
    s.size = fendrel::SizeRefinement<Length>{Length(px(width)), Length(px(height))};
    s.align_items = fendrel::AlignItems::Center;
    s.justify_content = fendrel::AlignContent::Center;
    s.background = fendrel::Fill(fendrel::Hsla::black().with_alpha(0.8f));
  }
  fendrel::Div shown =
      auto(std::move(overlay))
          .occlude()
          .on_mouse_down(fendrel::MouseButton::Left,
                         cx.template listener<fendrel::MouseDownEvent>(
                             [](Ai& ai, const fendrel::MouseDownEvent&, fendrel::Window&, Cx& icx) {
                               // Stops the press here, so the canvas and other listeners below do
                               // not also act on the click that closes the picture.
                               icx.app().set_propagate_event(false);
                               ai.close_image(icx);
                             }))
          .child(std::move(picture))
          .child(std::move(close));
  // Deferred drawing puts the viewer above the page whatever its place in the tree, and the
  // priority ranks it over deferred elements of lower priority.
  return fendrel::into_any_element(
      fendrel::deferred(fendrel::into_any_element(fendrel::anchored().child(std::move(shown).id("ai-image-viewer"))))
          .with_priority(1));
}

// Builds the frame from the panel's state. The order matters twice: state is mended before
// anything reads it, and children added later are drawn over earlier ones.
fendrel::Stateful<fendrel::Div> Ai::render(fendrel::Window& window, Cx& cx) {
  // 1. The thread looked at is seen.
  if (!settings_open && window.is_window_active() && selected < threads.size() && threads[selected].unseen) {
    // Cleared only when the user can really see the thread: settings closed and the window active.
    // The flag falls before the notify, so the extra frame does not ask for another.
    threads[selected].unseen = false;
    cx.notify();
  }
  // 2. The regions; every region and the thread list read the sidebar's
  // width, so a broken one is mended first.
  sidebar_width = shown_width(sidebar_width);
  // Computed once and used for the rest of the frame, so sidebar, canvas and divider follow the
  // same decision.
  const Regions shown = regions();
  // Without a palette set for the app, the panel still draws in a built-in one.
  const Palette palette = cx.app().has_global<Palette>()
                              ? cx.app().global<Palette>()
                              : Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);

  // 3. The root.
  fendrel::Div root = layout_flex(fendrel::FlexDirection::Row);
  {
    fendrel::StyleRefinement& s = root.style();
    // Makes the root the reference for absolutely placed children, such as the sidebar layer.
    s.position = fendrel::Position::Relative;
    s.size = fendrel::SizeRefinement<Length>{Length(fendrel::relative(1)), Length(fendrel::relative(1))};
    s.min_size.width = Length(px(0));
    s.overflow.x = s.overflow.y = fendrel::Overflow::Hidden;
  }
  fendrel::Div page =
      auto(std::move(root))
          .key_context(fendrel::KeyContext::parse("TavrolithAi"))
          .on_modifiers_changed(cx.template listener<fendrel::ModifiersChangedEvent>(
              [](Ai& ai, const fendrel::ModifiersChangedEvent& event, fendrel::Window&, Cx& icx) {
                ai.note_modifiers(event.modifiers, icx);
              }))
          .on_drag_move<Divider>(cx.template listener<fendrel::DragMoveEvent<Divider>>(
              [](Ai& ai, const fendrel::DragMoveEvent<Divider>& event, fendrel::Window& window, Cx& icx) {
                // Listens on the whole page, not on the thin divider, because the pointer leaves
                // the divider as soon as a drag moves.
                ai.drag_divider(event, window, icx);
              }));

  // 4. The sidebar region: beside the canvas, or, in a narrow window, kept
  // for a layer over the canvas's left edge.
  std::optional<fendrel::AnyElement> sidebar;
  // Settings replace the thread list only once the content is there; during loading the
  // placeholder shows even with settings open.
  if (shown.sidebar && settings_open)
    sidebar = settings_sidebar(palette, cx);
  else if (shown.sidebar)
    sidebar = fendrel::into_any_element(thread_sidebar(window.viewport_size().height.value(), window, cx));
  else if (shown.sidebar_placeholder)
    sidebar = loading_sidebar(palette);
  // Beside the canvas the sidebar must be added before it, as children of a row run from left to
  // right. In the narrow layout it is held back and added after the canvas, to lie on top.
  if (sidebar && !sidebar_over) {
    page = auto(std::move(page)).child(std::move(*sidebar));
    // Moving the element out leaves the optional still engaged, so without this reset the spent
    // sidebar would be added again as a layer further down.
    sidebar.reset();
  }

  // 5. The canvas.
  fendrel::Div canvas = layout_flex(fendrel::FlexDirection::Column);
  {
    fendrel::StyleRefinement& s = canvas.style();
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    // From a zero basis the canvas takes whatever the sidebar leaves; the zero minimum width below
    // lets long content be clipped instead of widening the page.
    s.flex_basis = Length(px(0));
    s.min_size.width = Length(px(0));
    s.size.height = Length(fendrel::relative(1));
    s.background = fendrel::Fill(palette.center);
    s.corner_radii.top_left = AbsoluteLength(px(12));
    s.corner_radii.top_right = AbsoluteLength(px(12));
    // The transparent border takes up its 2 pixels without showing a line, keeping the contents
    // off the rounded edge.
    s.border_widths = fendrel::EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(2)));
    s.border_color = fendrel::Hsla::transparent_black();
    s.overflow.x = s.overflow.y = fendrel::Overflow::Hidden;
    s.position = fendrel::Position::Relative;
  }
  fendrel::Div workspace =
      auto(std::move(canvas))
          .key_context(fendrel::KeyContext::parse("TavrolithChat"))
          .on_mouse_down(fendrel::MouseButton::Left,
                         cx.template listener<fendrel::MouseDownEvent>(
                             [](Ai& ai, const fendrel::MouseDownEvent&, fendrel::Window& window, Cx& icx) {
                               ai.press_canvas(window, icx);
                             }))
          .on_drop<fendrel::ExternalPaths>(
              [weak = cx.weak_entity()](const fendrel::ExternalPaths& dropped, fendrel::Window& window, fendrel::App& app) {
                if (const std::optional<fendrel::Entity<Ai>> panel = weak.upgrade())
                  panel->update(app, [&](Ai& ai, Cx& icx) { ai.drop_paths(dropped, window, icx); });
              });
  // Notices come before the content in the column and so stand above it. After a failed load they
  // are what the canvas has to show.
  if (shown.storage_notice)
    if (std::optional<fendrel::AnyElement> notice = storage_notice(palette, cx))
      workspace = auto(std::move(workspace)).child(std::move(*notice));
  workspace = auto(std::move(workspace)).child(engine_notice(palette, cx));
  if (shown.content_loading)
    workspace = auto(std::move(workspace)).child(content_placeholder(palette, cx.app()));
  if (shown.content) {
    // Only the chosen branch is evaluated, so the thread area is not built while the settings page
    // is open.
    workspace = auto(std::move(workspace)).child(settings_open ? settings_page(window, cx) : thread_area(window, cx));
    if (settings_open)
      settings_first_control.on_render(window);
  } else if (settings_open) {
    // While the panel loads, the settings page it will draw holds the keys
    // given to it, to hand them to its first control once drawn.
    workspace = auto(std::move(workspace)).track_focus(settings_focus);
  }
  // Added after notices and content, so the notches are drawn over them.
  workspace = auto(std::move(workspace)).child(tavrolith_ui::components::panel_notches(cx.app()));
  page = auto(std::move(page)).child(std::move(workspace).id("workspace-canvas"));
  // Still set only in the narrow layout. Coming after the canvas, the layer covers its left edge.
  if (sidebar)
    page = auto(std::move(page)).child(sidebar_layer(std::move(*sidebar), cx.app()));

  // 6. The divider.
  if (shown.sidebar)
    page = auto(std::move(page)).child(
        tavrolith_ui::components::column_divider<Divider>("ai-sidebar-divider", shown_width(sidebar_width), cx.app()));

  // 7. The search palette.
  if (search_open)
    if (std::optional<fendrel::AnyElement> palette_view = search_palette(window, cx))
      page = auto(std::move(page)).child(std::move(*palette_view));

  // 8. The image viewer.
  if (image_view)
    page = auto(std::move(page)).child(image_viewer(window, cx));
  // The id is given last because it turns the plain element into the stateful one that render
  // returns.
  return std::move(page).id("ai-page");
}

}  // namespace desktop::ai
