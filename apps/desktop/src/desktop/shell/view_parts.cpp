// Each mode's names and the empty state of a page with nothing to show.
#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/json/writer.h"
#include "fendrel/elements/img.h"
#include "fendrel/shared_string/shared_string.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/rim.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::shell {

using namespace fendrel;
using projects::Mode;
using tavrolith_ui::components::Symbol;
namespace kit = tavrolith_ui::components;

namespace {

// mode_facts picks a row by the numeric value of the mode and never compares the Mode stored in
// it, so the rows must stand in the enumerators' order. The first row doubles as the fallback for
// a value outside the table. The texts go into SharedString::from_static, so they have to stay
// literals or other storage that lasts as long as the program.
constexpr std::array<ModeFacts, k_mode_count> k_view_modes{{
    {Mode::Ai, "mode-ai", "AI", "show-ai", "Conversations", "AI", "Conversations",
     "Your conversations will appear here.", Symbol::Chat},
    {Mode::Files, "mode-files", "Files", "show-files", "Explorer", "Files", "Files",
     "Your project files will appear here.", Symbol::Folder},
    {Mode::Terminal, "mode-terminal", "Terminal", "show-terminal", "Sessions", "Terminal", "Terminal",
     "Your terminal sessions will appear here.", Symbol::SquareTerminal},
    {Mode::Git, "mode-git", "Git", "show-git", "Source control", "Git", "Source control",
     "Your repository changes will appear here.", Symbol::Git},
    {Mode::AiSettings, "mode-ai-settings", "AI settings", "show-ai-settings", "AI settings", "AI settings",
     "AI settings", "Open a project to view usage, capabilities, and provider setup.", Symbol::Settings2},
}};

// Null until a Palette has been set as a global of the app, so each caller needs an answer for
// that case. The pointer refers to the app's own object and is fetched afresh for each element
// built, not kept.
const tavrolith_ui::theme::Palette* view_palette(const App& app) {
  return app.has_global<tavrolith_ui::theme::Palette>() ? &app.global<tavrolith_ui::theme::Palette>() : nullptr;
}

// The pointer to member lets one helper serve every colour of the palette. The fallback stands in
// only for a missing palette; a colour that is present is returned as it is, even a transparent
// one.
Hsla palette_or(const App& app, Hsla tavrolith_ui::theme::Palette::*field, Hsla fallback) {
  const tavrolith_ui::theme::Palette* palette = view_palette(app);
  return palette ? palette->*field : fallback;
}

kit::Icon sized_icon(Symbol symbol, float size) {
  kit::Icon out = kit::icon(symbol);
  out.style().size.width = Length(px(size));
  out.style().size.height = Length(px(size));
  return out;
}

}  // namespace

// Turns a pointer position into a sidebar width between k_page_sidebar_min and an upper limit that
// leaves room for the canvas. For illustration, with a sidebar range of 200 to 500 and a canvas
// minimum of 400, a page 800 wide has the upper limit 400; a pointer at 650 on a page starting at
// 100 asks for 550 and gets 400.
float dragged_sidebar_width(float pointer_x, float page_left, float page_width) {
  const float width = std::isfinite(page_width) ? page_width : 0.0f;
  // The outer max lets the sidebar's minimum win on a page too narrow for both parts. Without it
  // the limit could drop below that minimum, or below zero, and the final min would return it.
  const float upper = std::max(std::min(width - k_page_canvas_min, k_page_sidebar_max), k_page_sidebar_min);
  const float offset = pointer_x - page_left;
  // A NaN would pass through both std::max and std::min and end up as the width, so the offset is
  // tested first. An infinite offset also gives the minimum, not the upper limit.
  const float candidate = std::isfinite(offset) ? std::max(offset, k_page_sidebar_min) : k_page_sidebar_min;
  return std::min(candidate, upper);
}

// A choice that is not listed counts as not fixed, so a new fixed theme has to be added here.
// Because of the default branch, the compiler's check for unhandled enumerators will usually not
// point that out.
bool fixed_appearance(tavrolith_ui::theme::ThemeChoice choice) {
  using tavrolith_ui::theme::ThemeChoice;
  switch (choice) {
    case ThemeChoice::Viduzevava:
    case ThemeChoice::Graphite:
    case ThemeChoice::Cocoa:
    case ThemeChoice::Sage:
    case ThemeChoice::Dusk:
    case ThemeChoice::Cobalt:
      return true;
    default:
      return false;
  }
}

// The reference points into the constant table, so it stays valid and callers can hold it while
// they build their elements.
const ModeFacts& mode_facts(Mode mode) {
  const auto index = static_cast<std::size_t>(mode);
  return k_view_modes[index < k_view_modes.size() ? index : 0];
}

// A column of title, hint, stretching spacer and footer. Without a folder, the hint and the
// footer's name change to the texts for no open project, while the title still follows the mode.
Div placeholder_sidebar(Mode mode, const std::optional<std::filesystem::path>& folder, const App& app) {
  const ModeFacts& facts = mode_facts(mode);
  const Hsla muted = palette_or(app, &tavrolith_ui::theme::Palette::muted, Hsla{0, 0, 0.6f, 1});
  // This grey shows only while no palette is set; with one, the background is the outer colour of
  // what on_outer() returns.
  Hsla fill = palette_or(app, &tavrolith_ui::theme::Palette::outer, Hsla{0, 0, 0.12f, 1});
  if (const tavrolith_ui::theme::Palette* palette = view_palette(app))
    fill = palette->on_outer().outer;

  Div header = div();
  view_style::height(header.style(), k_header_height);
  view_style::row(header.style());
  header.style().align_items = AlignItems::Center;
  header.style().flex_shrink = 0.0f;
  view_style::pad(header.style(), 0, 20, 0, 20);
  view_style::text(header.style(), 12, 500, muted);
  // auto(...) moves the element into a temporary, and the result of the chain on that temporary is
  // assigned back. The variable is therefore never assigned from a reference to itself. The same
  // form is used wherever a child is added to a named element below.
  header = auto(std::move(header)).child(SharedString::from_static(facts.sidebar_title));

  Div body = div();
  view_style::pad(body.style(), 14, 20, 0, 20);
  view_style::text(body.style(), 12, 400, muted);
  body = auto(std::move(body))
             .child(folder ? SharedString::from_static(facts.text)
                           : SharedString::from_static("Open a project to get started."));

  // Takes up the height left over, which keeps the footer at the bottom edge.
  Div spacer = div();
  spacer.style().flex_grow = 1.0f;

  Div name = div().truncate();
  view_style::text(name.style(), 12, 400, muted);
  // A flex item does not by default shrink below the width of its content. The zero minimum lets a
  // long folder name become narrower than its text and be truncated.
  name.style().min_size.width = Length(px(0));
  name = auto(std::move(name))
             .child(folder ? SharedString(projects::folder_name(*folder)) : SharedString::from_static("No project open"));
  Div footer = div();
  view_style::row(footer.style());
  footer.style().align_items = AlignItems::Center;
  view_style::gap(footer.style(), 8);
  view_style::pad(footer.style(), 18, 20, 18, 20);
  footer = auto(std::move(footer)).child(sized_icon(Symbol::Folder, 14)).child(std::move(name));

  Div sidebar = div();
  view_style::width(sidebar.style(), k_sidebar_width);
  sidebar.style().size.height = Length(relative(1));
  sidebar.style().flex_shrink = 0.0f;
  view_style::column(sidebar.style());
  sidebar.style().background = Fill(fill);
  return std::move(sidebar).id(ElementId(SharedString::from_static("sidebar")))
      .child(std::move(header))
      .child(std::move(body))
      .child(std::move(spacer))
      .child(std::move(footer));
}

// The picture of an empty state: a 30 icon centred in a 60 square. Without icon_color the icon
// keeps the colour it already has.
Div empty_tile(Symbol icon, const App& app, std::optional<Hsla> icon_color) {
  Div tile = div();
  view_style::width(tile.style(), 60);
  view_style::height(tile.style(), 60);
  tile.style().flex_shrink = 0.0f;
  tile.style().background = Fill(palette_or(app, &tavrolith_ui::theme::Palette::card, Hsla{0, 0, 0.2f, 1}));
  tile.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(12)));
  tile.style().margin.bottom = Length(px(4));
  tile.style().display = Display::Flex;
  tile.style().align_items = AlignItems::Center;
  tile.style().justify_content = AlignContent::Center;
  kit::Icon shown = sized_icon(icon, 30);
  if (icon_color)
    shown = auto(std::move(shown)).text_color(*icon_color);
  return std::move(tile).child(std::move(shown));
}

Stateful<Div> empty_heading(SharedString text, const App& app) {
  const tavrolith_ui::theme::Palette* palette = view_palette(app);
  // The null test comes first, so a missing palette gives the same 24 size and 600 weight as the
  // other themes.
  const bool viduzevava = palette && palette->choice == tavrolith_ui::theme::ThemeChoice::Viduzevava;
  Div heading = tavrolith_ui::soft::heading(div(), viduzevava ? 26.0f : 24.0f, app);
  // Set after soft::heading has styled the element, so that this weight is the one that stays.
  heading.style().text.font_weight = FontWeight{viduzevava ? 400.0f : 600.0f};
  heading.style().text.text_align = TextAlign::Center;
  return std::move(heading).child(std::move(text)).id(ElementId(SharedString::from_static("empty-heading")));
}

Div empty_line(SharedString text, const App& app) {
  Div line = div();
  line.style().max_size.width = Length(px(340));
  line.style().text.color = palette_or(app, &tavrolith_ui::theme::Palette::muted, Hsla{0, 0, 0.6f, 1});
  line.style().text.text_align = TextAlign::Center;
  line.style().text.line_height = DefiniteLength(relative(1.65f));
  return std::move(line).child(std::move(text));
}

// Has two forms, chosen by whether a folder is given: logo, invitation and open button without
// one, or the mode's icon, texts and the folder's path with one. The argument is taken by value so
// that its click handler can be moved into the button.
Div empty_canvas(EmptyCanvas canvas, const App& app) {
  const ModeFacts& facts = mode_facts(canvas.mode);
  const Hsla muted = palette_or(app, &tavrolith_ui::theme::Palette::muted, Hsla{0, 0, 0.6f, 1});
  const Hsla center = palette_or(app, &tavrolith_ui::theme::Palette::center, Hsla{0, 0, 0.16f, 1});
  const Hsla danger = palette_or(app, &tavrolith_ui::theme::Palette::danger, Hsla{0, 0.7f, 0.55f, 1});
  const bool has_tab = canvas.folder.has_value();

  Div header = div();
  view_style::height(header.style(), k_header_height);
  header.style().flex_shrink = 0.0f;
  view_style::row(header.style());
  header.style().align_items = AlignItems::Center;
  view_style::gap(header.style(), 8);
  view_style::pad(header.style(), 0, 24, 0, 24);
  Div header_label = div();
  view_style::text(header_label.style(), 12, 400, muted);
  header = auto(std::move(header))
               .child(sized_icon(facts.icon, 15))
               .child(std::move(header_label).child(SharedString::from_static(facts.canvas_label)));

  Div state = div();
  view_style::column(state.style());
  state.style().align_items = AlignItems::Center;
  state.style().max_size.width = Length(px(440));
  view_style::gap(state.style(), 16);
  if (!has_tab) {
    Img logo = img(ImageSource(SharedString::from_static("brand/tavrolith-128.png")));
    view_style::width(logo.style(), 60);
    view_style::height(logo.style(), 60);
    logo.style().flex_shrink = 0.0f;
    // Adds to the column's gap of 16, so 20 separates the logo from the heading. Size and margin
    // match those of empty_tile, which keeps the heading at the same distance in both forms.
    logo.style().margin.bottom = Length(px(4));
    state = auto(std::move(state)).child(std::move(logo));
  } else {
    state = auto(std::move(state)).child(empty_tile(facts.icon, app));
  }
  state = auto(std::move(state))
              .child(empty_heading(has_tab ? SharedString::from_static(facts.heading)
                                           : SharedString::from_static("Start with a project"),
                                   app))
              .child(empty_line(has_tab ? SharedString::from_static(facts.text)
                                        : SharedString::from_static("Choose a folder to open in Tavrolith."),
                                app));

  if (!has_tab) {
    kit::Button open = kit::primary_button("open-project", "Open project").disabled(canvas.opening);
    // Together with the gap of 16 this puts the button row 24 below the line of text.
    open.style().margin.top = Length(px(8));
    if (canvas.open_project)
      open = auto(std::move(open)).on_click(std::move(canvas.open_project));
    Div actions = div();
    view_style::row(actions.style());
    actions.style().align_items = AlignItems::Center;
    view_style::gap(actions.style(), 8);
    actions = auto(std::move(actions)).child(std::move(open));
    if (canvas.open_keys)
      actions = auto(std::move(actions)).child(kit::keycap(*canvas.open_keys, app));
    state = auto(std::move(state)).child(std::move(actions));
  } else {
    Div path = div().truncate();
    path.style().max_size.width = Length(px(340));
    view_style::text(path.style(), 12, 400, muted);
    // A native path need not be valid UTF-8, so it goes through lossy_utf8 before it becomes text
    // to draw.
    state = auto(std::move(state))
                .child(std::move(path)
                           .id(ElementId(SharedString::from_static("project-path")))
                           .child(SharedString(base::json::lossy_utf8(canvas.folder->native()))));
  }
  // Shown in both forms, below the button or the path.
  if (canvas.message) {
    Div message = div();
    message.style().text.color = danger;
    message.style().text.text_align = TextAlign::Center;
    state = auto(std::move(state)).child(std::move(message).child(SharedString(*canvas.message)));
  }

  Div body = div();
  body.style().flex_grow = 1.0f;
  body.style().display = Display::Flex;
  body.style().align_items = AlignItems::Center;
  body.style().justify_content = AlignContent::Center;
  // The 52 at the bottom has no counterpart at the top, so the centred state sits 26 above the
  // middle of the space under the header.
  view_style::pad(body.style(), 0, 32, 52, 32);
  body = auto(std::move(body)).child(std::move(state).id(ElementId(SharedString::from_static("empty-state"))));

  Div out = div();
  view_style::column(out.style());
  view_style::grow(out.style());
  out.style().size.height = Length(relative(1));
  // Lets the canvas become narrower than its content when space is short; the hidden overflow
  // below then cuts what does not fit.
  out.style().min_size.width = Length(px(0));
  out.style().background = Fill(center);
  view_style::top_radius(out.style(), 12);
  // A border without a colour: the canvas's content sits 2 inside its
  // edges, as on every page's canvas.
  out.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(2)));
  out.style().border_color = Hsla::transparent_black();
  out.style().overflow.x = Overflow::Hidden;
  out.style().overflow.y = Overflow::Hidden;
  return std::move(out)
      .id(ElementId(SharedString::from_static("workspace-canvas")))
      .child(std::move(header))
      .child(std::move(body))
      .child(kit::panel_notches(app));
}

}  // namespace desktop::shell
