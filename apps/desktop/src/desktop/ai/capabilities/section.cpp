// A capability section of the agent settings page: the kind's note, the
// search row with its counter, and the catalogue's entries of that kind in
// a virtual list of fixed-height rows.
#include <memory>
#include <string>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/capabilities/capabilities.h"
#include "desktop/ai/file_links.h"
#include "desktop/ai/settings_page/blocks.h"
#include "desktop/ai/settings_page/draw.h"
#include "fendrel_base/scrollbar/scrollbar.h"
#include "fendrel_base/virtual_list/virtual_list.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/input/input.h"
#include "fendrel_component/tooltip/tooltip.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace protocol = engine::protocol;
namespace draw = settings_page::draw;
namespace vl = fendrel_base::virtual_list;
using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using fendrel_component::button::Button;
using tavrolith_ui::components::Symbol;
using tavrolith_ui::theme::Palette;

namespace {

// Gives both the words shown at the top of a section and their accessible label, so the two stay
// the same. The switch has no default, so a compiler that warns about unhandled enum values can
// point here when a kind is added.
const char* kind_note(protocol::CapabilityKind kind) {
  switch (kind) {
    case protocol::CapabilityKind::Skill:
      return "Use attaches a skill to your draft. Nothing is sent until you send the message.";
    case protocol::CapabilityKind::Command:
      return "Use puts a command at the start of your draft. Nothing is sent until you send the message.";
    case protocol::CapabilityKind::Mcp:
      return "MCP servers reported by the CLI. Their activity appears in the conversation when the provider uses them.";
    case protocol::CapabilityKind::Instruction:
      return "Instruction files found on disk for this folder.";
    case protocol::CapabilityKind::Agent:
      return "Agents reported by the CLI. Their activity appears in the conversation when the provider runs them.";
  }
  // Reached only by a value outside the cases above: the note is then empty.
  return "";
}

// The search as the rows compare it: trimmed and lower-cased.
std::string search_key(std::string_view text) {
  // rows() lowers the catalogue's text but not the search, so a capital left in here would match
  // nothing: "  Git " has to arrive as "git". Only A to Z are lowered, as on the other side, so a
  // letter beyond ASCII matches in its own case only.
  std::string out(base::unicode::trim(text));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

// `index` is a position in the catalogue, not among the rows shown; `first` tells whether the
// entry tops the shown list. The list's row builder passes an index from an earlier filter run, so
// one past the catalogue's end gives no row instead of a bad read.
std::optional<fendrel::AnyElement> Ai::capability_row(std::size_t index, bool first, Cx& cx) {
  if (index >= capabilities.catalog.entries.size())
    return std::nullopt;
  const protocol::Capability& entry = capabilities.catalog.entries[index];
  const Palette& palette = cx.app().global<Palette>();
  // Has to equal the height capabilities_panel gave the list for this row, as both come from
  // row_height with the same `first`. An entry with a description and a path that is not the first
  // takes 38 + 18 + 18 + 1 = 75 px.
  const float height = capabilities::row_height(entry, first);

  fendrel::Div line = draw::stack(fendrel::FlexDirection::Row, 12);
  {
    fendrel::StyleRefinement& s = line.style();
    s.padding.left = DefiniteLength(px(12));
    s.padding.right = DefiniteLength(px(12));
    s.size = fendrel::SizeRefinement<Length>{Length(fendrel::relative(1)), Length(px(height))};
    // Keeps the row at its computed height; a shrunken row would no longer fill the place the list
    // set aside for it.
    s.flex_shrink = 0.0f;
    // This border is the 1 px that row_height adds for every row but the first, so the two
    // conditions have to change together.
    if (!first) {
      s.border_widths.top = AbsoluteLength(px(1));
      s.border_color = palette.divider;
    }
  }
  const std::string name = draw::one_line(entry.name);
  const std::string description = draw::one_line(entry.description);
  const std::optional<std::string> path = entry.path ? std::optional(draw::one_line(entry.path->string())) : std::nullopt;
  fendrel::Div text = draw::stack(fendrel::FlexDirection::Column, 2);
  text.style().flex_grow = 1.0f;
  // Without a minimum of 0 a flex item does not get narrower than its content, and a long text
  // would push the buttons out of the row.
  text.style().min_size.width = Length(px(0));
  text = auto(std::move(text)).child(draw::words(name, 13, palette.text, true));
  if (!description.empty())
    text = auto(std::move(text)).child(draw::words(description, 12, palette.muted, true));
  if (path) {
    // The path is cut at its start, so its end, with the file name, stays in view.
    fendrel::Div shown = draw::words(*path, 11, palette.muted);
    shown.style().min_size.width = Length(px(0));
    text = auto(std::move(text)).child(std::move(shown).text_ellipsis_start());
  }
  // The tooltip repeats the texts because the row may cut them. The lambda holds its own copy,
  // since it runs after this call's locals are gone.
  std::string tip = name;
  if (!description.empty())
    tip += "\n" + description;
  if (path)
    tip += "\n" + *path;
  text = auto(std::move(text)).tooltip([tip](fendrel::Window& window, fendrel::App& app) {
    return fendrel_component::tooltip::Tooltip(fendrel::SharedString(tip)).build(window, app);
  });
  // The ids carry the catalogue index, so an entry keeps its id while a search changes which rows
  // are listed.
  line = auto(std::move(line)).child(std::move(text).id(draw::named(fmt::format("ai-capability-text-{}", index))));

  fendrel::Div actions = draw::stack(fendrel::FlexDirection::Row, 4);
  actions.style().flex_shrink = 0.0f;
  if (entry.path) {
    // The clipboard gets the path as it is, not the text prepared for the row. It is copied into
    // the handler because check_capabilities may have emptied the catalogue before the click.
    const std::string copied = entry.path->string();
    Button copy = tavrolith_ui::components::icon_button(fendrel::SharedString(fmt::format("ai-capability-path-{}", index)),
                                                        "Copy path", Symbol::Copy);
    actions = auto(std::move(actions)).child(std::move(copy).on_click(cx.template listener<fendrel::ClickEvent>(
        [copied](Ai&, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) {
          copy_text(copied, fendrel::SharedString::from_static("Path copied"), window, icx.app());
        })));
  }
  // The other kinds get no Use button, only the copy button when they have a path; use_capability
  // returns early for them too.
  if (entry.kind == protocol::CapabilityKind::Skill || entry.kind == protocol::CapabilityKind::Command) {
    const Thread* thread = selected < threads.size() ? &threads[selected] : nullptr;
    // use_capability tests these conditions again, so a click that lands after the selection or
    // the thread has changed does not rely on what was drawn. With no thread selected the button
    // is disabled.
    const bool usable = entry.enabled && thread && !thread->archived && !thread->creating_worktree;
    // The label depends on the entry alone: an enabled skill in an archived thread shows a "Use"
    // that can't be clicked, while a disabled one reads "Disabled" in any thread.
    Button use = Button(draw::named(fmt::format("ai-capability-use-{}", index))).label(entry.enabled ? "Use" : "Disabled");
    use = auto(std::move(use)).secondary().disabled(!usable);
    use.style().text.font_size = AbsoluteLength(px(12));
    // The handler owns a copy of the entry; a reference would dangle once a new check replaces the
    // catalogue.
    actions = auto(std::move(actions)).child(std::move(use).on_click(cx.template listener<fendrel::ClickEvent>(
        [entry](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) {
          ai.use_capability(entry, window, icx);
        })));
  }
  line = auto(std::move(line)).child(std::move(actions));
  return fendrel::into_any_element(
      draw::tagged(std::move(line), fmt::format("ai-capability-{}", index), fendrel::A11yRole::ListItem, name));
}

// Runs through the states in order: a catalogue for another conversation, a check under way, then
// the entries. The first two return early, so the search, the list and the catalogue's notes
// appear only for a current, finished check.
fendrel::AnyElement Ai::capabilities_panel(protocol::CapabilityKind kind, fendrel::Window&, Cx& cx) {
  const Palette& palette = cx.app().global<Palette>();
  fendrel::Div panel = draw::stack(fendrel::FlexDirection::Column, 12);
  panel.style().flex_grow = 1.0f;
  // Lets the panel become shorter than its content, which is what makes the list inside shrink and
  // scroll.
  panel.style().min_size.height = Length(px(0));
  panel = auto(std::move(panel))
              .child(draw::tagged(draw::words(kind_note(kind), 12, palette.muted), "ai-capabilities-note",
                                  fendrel::A11yRole::Label, kind_note(kind)));
  const bool current = capabilities_current(cx.app());
  // Comes before the `checking` test: a check running for another folder or provider must not look
  // like progress for this conversation. It also holds before the first check, when no folder is
  // set.
  if (!current) {
    panel = auto(std::move(panel))
                .child(draw::tagged(settings_page::note_row("This conversation uses a different folder or provider. Refresh "
                                                   "its capabilities.",
                                                   palette),
                                    "ai-capabilities-stale", fendrel::A11yRole::Label,
                                    "This conversation uses a different folder or provider."));
    return fendrel::into_any_element(std::move(panel).id("ai-capabilities"));
  }
  // check_capabilities empties the catalogue as it starts, so without this return the section
  // would say that nothing was reported while the answer is still on its way.
  if (capabilities.checking) {
    panel = auto(std::move(panel))
                .child(draw::tagged(tavrolith_ui::soft::loading_text(
                                        5, fendrel::SharedString::from_static("Reading the installed CLI catalog…"), cx.app()),
                                    "ai-capabilities-loading", fendrel::A11yRole::Label, "Reading the installed CLI catalog…"));
    return fendrel::into_any_element(std::move(panel).id("ai-capabilities"));
  }
  // The unfiltered rows are needed beside the filtered ones: they tell a kind without entries from
  // a search without matches, and give the counter its total.
  const std::vector<std::size_t> all = capabilities::rows(capabilities.catalog, kind, "");
  const std::string search = search_key(capability_input.read(cx.app()).text().to_string());
  // Shared with the row builder below, which outlives this call. It is const, so the positions
  // there keep agreeing with the sizes computed here.
  auto shown = std::make_shared<const std::vector<std::size_t>>(
      search.empty() ? all : capabilities::rows(capabilities.catalog, kind, search));
  if (all.empty()) {
    panel = auto(std::move(panel)).child(draw::tagged(settings_page::note_row("None reported for this folder.", palette), "ai-capabilities-none", fendrel::A11yRole::Label, "None reported for this folder."));
  } else {
    fendrel_component::input::Input field(capability_input);
    field.style().flex_grow = 1.0f;
    field.style().min_size.width = Length(px(0));
    fendrel::Div search_row = draw::stack(fendrel::FlexDirection::Row, 12);
    search_row = auto(std::move(search_row))
                     .child(std::move(field)
                                .id(draw::named("ai-capability-search"))
                                .prefix(draw::mark(Symbol::Search, 14, palette.muted))
                                .height(Length(px(32))));
    // The counter only tells how much a search leaves.
    if (!search.empty()) {
      // With 12 skills of which 3 match this reads "3 of 12"; the total covers this kind, not the
      // whole catalogue.
      const std::string counted = fmt::format("{} of {}", shown->size(), all.size());
      search_row = auto(std::move(search_row))
                       .child(draw::tagged(draw::words(counted, 11, palette.muted), "ai-capability-matches",
                                           fendrel::A11yRole::Label, counted));
    }
    panel = auto(std::move(panel)).child(std::move(search_row));
  }
  // The search row is already in the panel at this point, so a search without matches can still be
  // changed or cleared.
  if (!all.empty() && shown->empty()) {
    panel = auto(std::move(panel))
                .child(draw::tagged(settings_page::note_row("Nothing matches this search.", palette),
                                    "ai-capabilities-unmatched", fendrel::A11yRole::Label, "Nothing matches this search."));
  } else if (!all.empty()) {
    // One size for each shown row, in the same order as `shown`.
    auto sizes = std::make_shared<std::vector<fendrel::Size<fendrel::Pixels>>>();
    sizes->reserve(shown->size());
    float rows_height = 0;
    for (std::size_t i = 0; i < shown->size(); ++i) {
      // `i == 0` means first among the shown rows. When a search hides the entries before it,
      // catalogue entry 7 can be on top and then has no separator; the row builder makes the same
      // test.
      const float height = capabilities::row_height(capabilities.catalog.entries[(*shown)[i]], i == 0);
      rows_height += height;
      sizes->push_back({px(0), px(height)});
    }
    vl::VirtualList list = vl::virtual_list(
        cx.entity(), draw::named("ai-capability-list"), fendrel::layout::Axis::Vertical, sizes,
        [shown](Ai& ai, vl::ItemRange range, fendrel::Window&, Cx& icx) {
          std::vector<fendrel::AnyElement> out;
          // Only the range the list asks for is built. The second bound keeps a range past the
          // shown rows from reading outside the vector.
          for (std::size_t i = range.start; i < range.end && i < shown->size(); ++i) {
            std::optional<fendrel::AnyElement> made = ai.capability_row((*shown)[i], i == 0, icx);
            // An empty element stands in for a row that could not be made, so the rows after it
            // keep their positions.
            out.push_back(made ? std::move(*made) : fendrel::into_any_element(fendrel::div()));
          }
          return out;
        });
    list.style().size = fendrel::SizeRefinement<Length>{Length(fendrel::relative(1)), Length(fendrel::relative(1))};
    // The list, the soft edges and the scrollbar all take this one handle, so they follow the same
    // scroll position.
    list = auto(std::move(list)).track_scroll(capability_list);
    // The list is as tall as its rows, within its border; where the page
    // has less room it shrinks to the room and scrolls.
    fendrel::Div box = fendrel::div();
    {
      fendrel::StyleRefinement& s = box.style();
      // The 2 extra pixels are the top and bottom border. Two entries with only a name give 38 +
      // 39 = 77 px of rows and a box of 79.
      s.size.height = Length(px(rows_height + 2));
      s.flex_shrink = 1.0f;
      s.min_size.height = Length(px(0));
      s.border_widths = fendrel::EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
      s.border_color = palette.border;
      s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(8)));
      s.background = fendrel::Fill(palette.card);
      s.overflow.x = fendrel::Overflow::Hidden;
      s.display = fendrel::Display::Flex;
    }
    panel = auto(std::move(panel))
                .child(std::move(box)
                           .child(tavrolith_ui::soft::soft_edges(std::move(list), capability_list, palette.card))
                           .child(fendrel_base::scrollbar::Scrollbar(capability_list)
                                      .axis(fendrel_base::scrollbar::ScrollbarAxis::Vertical)));
  }
  // Notes have no kind, so every section shows them. When a check could not be sent, its error is
  // a note here, below "None reported for this folder."
  for (const std::string& note : capabilities.catalog.notes)
    panel = auto(std::move(panel)).child(draw::words(draw::one_line(note), 12, palette.muted));
  return fendrel::into_any_element(std::move(panel).id("ai-capabilities"));
}

}  // namespace desktop::ai
