// The agent settings page: its sections, opening and closing with the mode
// rail, what each section loads, the header with its refresh button, the
// tab strip while the sidebar is hidden, the scrolling body, and the rows
// of the settings navigation.
#include "desktop/ai/settings_page/blocks.h"

#include <algorithm>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/capabilities/capabilities.h"
#include "desktop/ai/settings_page/draw.h"
#include "desktop/ai/setup/setup.h"
#include "desktop/git/sidebar/kit.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_component/button/button.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/join.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai {

namespace protocol = engine::protocol;
using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using fendrel_component::button::Button;
using settings_page::draw::mark;
using settings_page::CapabilitiesSection;
using settings_page::ProviderSection;
using settings_page::Section;
using settings_page::UsageSection;
using tavrolith_ui::components::Symbol;
using tavrolith_ui::theme::Palette;

namespace {

// Decides which settings section is shown, starts the loading it needs and draws it. The shared
// state is settings_section: show_settings_section sets it, load_settings_section picks the reads
// by its variant type, and the page, the tabs and the navigation rows draw from it. A click on a
// tab or row goes back through show_settings_section, while the refresh button starts the checks
// and reads directly. Sections are matched against the static table by id or by value; an unknown
// id yields null, which settings_row turns into the usage section.
const settings_page::SectionEntry* find_section(std::string_view id) {
  for (const settings_page::SectionEntry& item : settings_page::sections())
    if (item.id == id)
      return &item;
  return nullptr;
}

// The comparison covers the variant's type and its value, so a capability section matches only the
// entry of its own kind. The first entry, usage, is the fallback, so the caller always gets a
// valid reference.
const settings_page::SectionEntry& section_entry(const Section& section) {
  for (const settings_page::SectionEntry& item : settings_page::sections())
    if (item.section == section)
      return item;
  return settings_page::sections()[0];
}

// The folder a thread's agent works in, for the capability header.
std::string settings_folder_text(const Ai& ai) {
  // The selected index may lie past the end, as it does whenever there are no threads; the
  // project's own path is used then.
  if (ai.selected >= ai.threads.size())
    return ai.project.string();
  return ai.thread_directory(ai.threads[ai.selected]).string();
}

}  // namespace

// Covers two of the jobs the usage refresh starts, the history read and the provider check;
// reading the limits does not count as busy.
bool Ai::usage_refresh_busy() const { return usage_task.has_value() || providers_checking; }

// A running check alone is not enough: when the catalogue is not current for what is shown, the
// button stays usable so that a new check can be asked for.
bool Ai::capabilities_refresh_busy(const fendrel::App& app) const {
  return capabilities.checking && capabilities_current(app);
}

void Ai::set_settings_page(bool open, fendrel::Window& window, Cx& cx) {
  // Asking for the state the page is already in does nothing, so a repeated open neither resets
  // the scroll position nor loads again.
  if (open == settings_open)
    return;
  settings_open = open;
  if (!open) {
    settings_first_control.stop();
    // Closing hands the keyboard back to the thread. The chosen section is left as it is, so the
    // next opening shows it again.
    focus_thread(window, cx);
    return;
  }
  // Whatever is transient in the panel closes, as selecting a thread does.
  close_popups();
  settings_scroll.set_offset({});
  load_settings_section(cx);
  // The focus goes to the handle that settings_page attaches to the page's root element.
  window.focus(settings_focus);
  cx.notify();
}

void Ai::show_settings_section(Section chosen, fendrel::Window& window, Cx& cx) {
  // This has to be compared before the assignment below. A change of section clears the capability
  // filter and its list's scroll position, so text typed for skills does not go on filtering
  // commands. Choosing the section already shown keeps both, but still scrolls the page to the top
  // and runs the load.
  if (chosen != settings_section) {
    capability_input.update(cx.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
      input.set_value(std::string(), window, icx);
    });
    capability_list.set_offset({});
  }
  settings_section = chosen;
  settings_scroll.set_offset({});
  load_settings_section(cx);
  cx.notify();
}

// Runs on opening the page and on each choice of a section, also of the same one, so the costlier
// reads are guarded by what is already there.
void Ai::load_settings_section(Cx& cx) {
  if (std::holds_alternative<UsageSection>(settings_section)) {
    read_all_limits(cx);
    // The limits are asked for each time, but the history only when none is held and no read is
    // under way.
    if (!usage_history && !usage_task)
      read_usage_history(cx);
  } else if (std::holds_alternative<CapabilitiesSection>(settings_section)) {
    if (!capabilities_current(cx.app()))
      check_capabilities(cx);
  } else if (const auto* shown = std::get_if<ProviderSection>(&settings_section)) {
    // Setup checks start here only while there are no statuses at all; after that the refresh
    // button asks for new ones. The accounts are requested on every visit, with false where the
    // button passes true.
    if (providers.empty())
      check_providers(cx);
    refresh_accounts(shown->provider, false, cx);
  }
}

fendrel::AnyElement Ai::settings_page(fendrel::Window& window, Cx& cx) {
  const Palette& palette = cx.app().global<Palette>();
  // A local copy: the two pointers below point into it and are valid only during this call.
  const Section section = settings_section;
  const settings_page::SectionEntry& shown = section_entry(section);
  const auto* capability = std::get_if<CapabilitiesSection>(&section);
  const auto* provider_shown = std::get_if<ProviderSection>(&section);

  // The header: icon and title, the description, the tabs; the refresh
  // button on the right.
  fendrel::Div title_line = settings_page::draw::stack(fendrel::FlexDirection::Row, 8);
  if (provider_shown)
    title_line = auto(std::move(title_line)).child(mark(shown.icon, 20, palette.text));
  // The kit's heading typeface, as the other pages' titles.
  fendrel::Div title =
      tavrolith_ui::soft::heading(settings_page::draw::words(std::string(shown.label), 22, palette.text), 22, cx.app());
  title_line = auto(std::move(title_line)).child(std::move(title));
  std::string description;
  std::string refresh_id;
  std::string busy_label;
  bool busy = false;
  // Whether the label says the job runs; the button only waits (is
  // disabled) for a job that serves what it shows.
  bool running = false;
  if (capability) {
    // The capability header names the selected thread's provider and folder; with no thread
    // selected it shows Codex and the project's path.
    const protocol::Provider provider =
        selected < threads.size() ? threads[selected].provider : protocol::Provider::Codex;
    description = fmt::format("{} · {}", settings_page::provider_label(provider), settings_folder_text(*this));
    refresh_id = "ai-capabilities-refresh";
    busy_label = "Checking…";
    // The two flags can differ here: a check that does not serve the shown catalogue gives the
    // label "Checking…" on a button that can still be clicked. In the other sections both flags
    // are equal.
    running = capabilities.checking;
    busy = capabilities_refresh_busy(cx.app());
  } else if (provider_shown) {
    description = "Checks the installed CLI and its existing login. Model access is checked when you send a message.";
    refresh_id = "ai-setup-refresh";
    busy_label = "Checking…";
    busy = running = providers_checking;
  } else {
    description = "Plan limits, the last 30 days, and this conversation";
    refresh_id = "ai-usage-refresh";
    busy_label = "Reading…";
    busy = running = usage_refresh_busy();
  }
  fendrel::Div heading = settings_page::draw::stack(fendrel::FlexDirection::Column, 4);
  heading.style().flex_grow = 1.0f;
  // Lets the heading give way in a narrow window, while the refresh button beside it keeps its
  // width.
  heading.style().min_size.width = Length(px(0));
  heading = auto(std::move(heading))
                .child(std::move(title_line))
                .child(settings_page::draw::words(description, 12, palette.muted));
  if (!sidebar_visible)
    heading = auto(std::move(heading)).child(settings_tabs(section, cx));

  Button refresh = Button(settings_page::draw::named(refresh_id))
                       .label(running ? busy_label : std::string("Refresh"))
                       .icon(tavrolith_ui::components::icon(Symbol::RefreshCw));
  refresh = auto(std::move(refresh)).secondary().disabled(busy);
  refresh.style().text.font_size = AbsoluteLength(px(12));
  refresh.style().flex_shrink = 0.0f;
  // The section is captured by value because the click comes after this call has returned; for the
  // same reason the handler looks up the provider again and does not use the pointers above.
  refresh = auto(std::move(refresh)).on_click(cx.template listener<fendrel::ClickEvent>(
      [section](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
        if (std::holds_alternative<CapabilitiesSection>(section)) {
          ai.check_capabilities(icx);
        } else if (const auto* shown = std::get_if<ProviderSection>(&section)) {
          ai.check_providers(icx);
          ai.refresh_accounts(shown->provider, true, icx);
        } else {
          ai.read_usage_history(icx);
          ai.check_providers(icx);
          ai.read_all_limits(icx);
        }
      }));
  fendrel::Div header = settings_page::draw::stack(fendrel::FlexDirection::Row, 12);
  // Overrides the centring that stack gives to rows, so the button stays level with the title when
  // the description or the tabs make the heading taller.
  header.style().align_items = fendrel::AlignItems::Start;
  header = auto(std::move(header)).child(std::move(heading)).child(std::move(refresh));

  // The content column, at most 760 px wide and centred.
  fendrel::Div content = settings_page::draw::stack(fendrel::FlexDirection::Column, 16);
  {
    fendrel::StyleRefinement& s = content.style();
    s.size.width = Length(fendrel::relative(1));
    s.max_size.width = Length(px(760));
    s.padding = fendrel::EdgesRefinement<DefiniteLength>{DefiniteLength(px(24)), DefiniteLength(px(24)),
                                                         DefiniteLength(px(24)), DefiniteLength(px(24))};
  }
  fendrel::Div page_div = settings_page::draw::stack(fendrel::FlexDirection::Column, 0);
  // The page holds the keys it is given (a page key leaves them here): a
  // reader stands on it, named by it, until a control of it takes them.
  const auto named_page = [&](fendrel::Div div) {
    // Both return paths go through this, so the page has the same id, focus handle and role
    // whichever section is shown.
    return std::move(div)
        .id("ai-settings-page")
        .track_focus(settings_focus)
        .role(fendrel::A11yRole::Pane)
        .aria_label(fendrel::SharedString::from_static("AI settings"));
  };
  {
    fendrel::StyleRefinement& s = page_div.style();
    s.flex_grow = 1.0f;
    // Allows the page to be lower than its content, which leaves the overflow to the scrolling
    // part inside it.
    s.min_size.height = Length(px(0));
    // Centres the content column once it reaches its greatest width: a page 1000 px wide leaves
    // 120 px on each side.
    s.align_items = fendrel::AlignItems::Center;
    s.background = fendrel::Fill(palette.content);
    s.text.color = palette.text;
  }
  if (capability) {
    // The list scrolls by itself and takes the rest of the height.
    content.style().flex_grow = 1.0f;
    // With the default minimum the column would grow to the full height of the list and run past
    // the page, and the list would have nothing to scroll.
    content.style().min_size.height = Length(px(0));
    content = auto(std::move(content)).child(std::move(header)).child(capabilities_panel(capability->kind, window, cx));
    return fendrel::into_any_element(named_page(std::move(page_div)).child(std::move(content)));
  }
  fendrel::AnyElement body =
      provider_shown ? provider_setup(provider_shown->provider, window, cx) : usage_section(window, cx);
  // The header is part of the scrolled content here and moves away with it, unlike in the
  // capability sections, where it stays above the list.
  content = auto(std::move(content)).child(std::move(header)).child(std::move(body));
  fendrel::Div scroller = settings_page::draw::stack(fendrel::FlexDirection::Column, 0);
  {
    fendrel::StyleRefinement& s = scroller.style();
    s.flex_grow = 1.0f;
    s.min_size.height = Length(px(0));
    s.size.width = Length(fendrel::relative(1));
    s.align_items = fendrel::AlignItems::Center;
    s.overflow.y = fendrel::Overflow::Scroll;
  }
  // The same scroll handle goes to the scroller and to soft_edges, and it is the one reset when a
  // section is chosen, so all of them work on one position.
  fendrel::Stateful<fendrel::Div> scrolling(
      std::move(scroller).id("ai-settings-scroll").track_scroll(settings_scroll).child(std::move(content)));
  return fendrel::into_any_element(
      named_page(std::move(page_div))
          .child(tavrolith_ui::soft::soft_edges(std::move(scrolling), settings_scroll, palette.content)));
}

// Draws one icon button per table entry, wrapping onto further lines when the strip is narrow. The
// ids follow the same pattern as the buttons in settings_row, so "ai-settings-mcp" names the MCP
// control in either place.
fendrel::AnyElement Ai::settings_tabs(const settings_page::Section& section, Cx& cx) {
  fendrel::Div strip = settings_page::draw::stack(fendrel::FlexDirection::Row, 2);
  strip.style().flex_wrap = fendrel::FlexWrap::Wrap;
  for (const settings_page::SectionEntry& item : settings_page::sections()) {
    Button tab = tavrolith_ui::components::icon_button(fendrel::SharedString(fmt::format("ai-settings-{}", item.id)),
                                                       std::string(item.label), item.icon);
    tab = auto(std::move(tab)).selected(item.section == section);
    tab = auto(std::move(tab)).on_click(cx.template listener<fendrel::ClickEvent>(
        [chosen = item.section](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) {
          ai.show_settings_section(chosen, window, icx);
        }));
    strip = auto(std::move(strip)).child(std::move(tab));
  }
  return fendrel::into_any_element(std::move(strip).id("ai-settings-tabs"));
}

// Draws one navigation entry in three steps: the button with its label, the optional mark at its
// end, then the line around it that carries the chosen or hover look. The key should be the id of
// a table entry, since it decides both the highlight and the section a click opens.
fendrel::AnyElement Ai::settings_row(std::string_view key, Symbol symbol, fendrel::SharedString label,
                                     std::optional<protocol::CapabilityKind> kind, Cx& cx) {
  const Palette& palette = cx.app().global<Palette>();
  const settings_page::SectionEntry* item = find_section(key);
  // A key that is not in the table acts as the usage section and is highlighted together with it.
  const Section section = item ? item->section : Section(UsageSection{});
  const bool chosen = section == settings_section;

  Button button = Button(settings_page::draw::named(fmt::format("ai-settings-{}", key)))
                      .label(std::string(label.view()))
                      .icon(tavrolith_ui::components::icon(symbol));
  button = auto(std::move(button)).ghost().selected(chosen);
  // The button takes the whole width of the row, so a click beside the label also counts, and the
  // spacer gets room to push the mark to the end.
  button.style().flex_grow = 1.0f;
  button.style().min_size.width = Length(px(0));
  button.style().text.font_size = AbsoluteLength(px(13));
  // The kit button centres its content; a navigation row leads from the
  // left like the thread rows beside it, its mark pushed to the far end.
  fendrel::StyleRefinement leading;
  leading.justify_content = fendrel::AlignContent::FlexStart;
  button = auto(std::move(button)).content_style(std::move(leading));
  fendrel::Div spacer = fendrel::div();
  spacer.style().flex_grow = 1.0f;
  // The trailing mark: the entry count of a capability kind while its
  // catalogue is current and no check runs; the check state of a provider.
  if (kind && !capabilities.checking) {
    // A kind without entries gets no mark, not a 0. During a check the branch is skipped, and as a
    // capability section holds no provider, its row shows no mark until the check ends.
    const std::size_t count = capabilities::rows(capabilities.catalog, *kind, "").size();
    if (count > 0)
      button = auto(std::move(button))
                   .child(std::move(spacer))
                   .child(settings_page::draw::words(std::to_string(count), 11, palette.muted));
  } else if (const auto* shown = std::get_if<ProviderSection>(&section)) {
    const protocol::Provider provider = shown->provider;
    // A provider without a status yet gets no mark, as the loop then ends without a match.
    for (const protocol::ProviderStatus& status : providers) {
      if (status.provider != provider)
        continue;
      // The tick needs every check to pass; otherwise the alert sign is shown. On the chosen row
      // the mark takes the text colour in both cases.
      const bool ready = setup::all_passed(status);
      button = auto(std::move(button))
                   .child(std::move(spacer))
                   .child(mark(ready ? Symbol::CircleCheck : Symbol::CircleAlert, 14,
                               chosen ? palette.text : ready ? palette.success : palette.accent));
      // Needed for more than speed: the spacer has been moved into the button and must not be used
      // for a second match.
      break;
    }
  }
  button = auto(std::move(button)).on_click(cx.template listener<fendrel::ClickEvent>(
      [section](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) {
        ai.show_settings_section(section, window, icx);
      }));

  fendrel::Div line = settings_page::draw::stack(fendrel::FlexDirection::Row, 0);
  {
    fendrel::StyleRefinement& s = line.style();
    // The same 32 is passed to concave_corners below; change both together, or the corners will
    // not meet the row's edges.
    s.size.height = Length(px(32));
    // Makes the row the reference for the absolutely placed join below, whose zero insets then
    // stretch it over exactly this row.
    s.position = fendrel::Position::Relative;
    s.padding = fendrel::EdgesRefinement<DefiniteLength>{DefiniteLength(px(0)), DefiniteLength(px(8)),
                                                         DefiniteLength(px(0)), DefiniteLength(px(8))};
    const AbsoluteLength round(px(10));
    // The chosen row is square on the right, where it meets the page; other rows are rounded by 10
    // on all four corners.
    const AbsoluteLength right(px(chosen ? 0 : 10));
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>{round, right, right, round};
    if (chosen)
      s.background = fendrel::Fill(palette.content);
  }
  if (chosen) {
    // The chosen row grows out of the page beside it: the kit's join cuts
    // the page's rim open, and the concave corners above and below round
    // the step into it. The corners go first: the join's rim line curves
    // through them and is drawn over them.
    line = git::sidebar::concave_corners(std::move(line), 32, palette.content);
    fendrel::Div join = fendrel::div();
    join.style().position = fendrel::Position::Absolute;
    join.style().inset = fendrel::EdgesRefinement<Length>::all(Length(px(0)));
    line = auto(std::move(line)).child(std::move(join).child(tavrolith_ui::components::panel_join(1, cx.app())));
  }
  if (!chosen)
    line = auto(std::move(line)).hover([color = palette.hover](fendrel::StyleBuilder b) {
      return std::move(b).background(fendrel::Fill(color));
    });
  // The line's id has "row-" in it to keep it apart from the id of the button inside, which is
  // built from the same key.
  return fendrel::into_any_element(
      std::move(line).child(std::move(button)).id(settings_page::draw::named(fmt::format("ai-settings-row-{}", key))));
}

}  // namespace desktop::ai
