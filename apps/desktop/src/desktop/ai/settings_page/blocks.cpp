// The settings page's building blocks and its tables of names and marks.
#include "desktop/ai/settings_page/blocks.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/json/codec.h"
#include "desktop/ai/ai.h"
#include "desktop/view_style/view_style.h"

namespace desktop::ai::settings_page {

namespace protocol = engine::protocol;
namespace style = view_style;
using tavrolith_ui::components::Symbol;
using tavrolith_ui::theme::Palette;
using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;

namespace {

// Builds the table of sections and the styled boxes that the settings page is put together from.
// The table is filled once, from six fixed entries and the providers listed here, and the other
// helpers compute their result from their arguments. A box is made by value: its style is changed
// in place and it is then moved into its parent. Rows go into group, which hands them to list for
// the rounded card, and meter takes its colour from share_color.
constexpr std::array k_providers = {protocol::Provider::Codex, protocol::Provider::Claude,
                                    protocol::Provider::Cursor, protocol::Provider::Grok,
                                    protocol::Provider::Antigravity, protocol::Provider::Pi,
                                    protocol::Provider::Omp, protocol::Provider::Opencode,
                                    protocol::Provider::Muse};

// Entries hold string views and not strings, so the text behind each id and label has to live as
// long as the static table; the literals here do.
std::array<SectionEntry, 15> make_sections() {
  using K = protocol::CapabilityKind;
  std::array<SectionEntry, 15> made{{
      {"usage", "Usage", Symbol::ChartPie, UsageSection{}},
      {"skills", "Skills", Symbol::WandSparkles, CapabilitiesSection{K::Skill}},
      {"commands", "Commands", Symbol::SquareTerminal, CapabilitiesSection{K::Command}},
      {"instructions", "Instructions", Symbol::BookOpen, CapabilitiesSection{K::Instruction}},
      {"mcp", "MCP servers", Symbol::McpServer, CapabilitiesSection{K::Mcp}},
      {"agents", "Agents", Symbol::Bot, CapabilitiesSection{K::Agent}},
  }};
  // The fixed entries take slots 0 to 5 and the nine providers 6 to 14, so Codex lands at 6 and
  // Muse at 14. A provider added to k_providers needs the size 15 raised here and in sections(),
  // as indexing past the end of the array is not checked.
  for (std::size_t i = 0; i < k_providers.size(); ++i)
    made[6 + i] = {provider_id(k_providers[i]), provider_label(k_providers[i]), provider_icon(k_providers[i]),
                   ProviderSection{k_providers[i]}};
  return made;
}

// Shared by row and note_row, so that values and notes line up within one list.
void pad_row(fendrel::StyleRefinement& s) {
  style::pad(s, 10, 12, 10, 12);
  s.text.font_size = AbsoluteLength(px(13));
}

fendrel::Div text_box(std::string text) { return fendrel::div().child(fendrel::SharedString(std::move(text))); }

}  // namespace

// The table is built on the first call and keeps its address from then on, so pointers and
// references to its entries stay valid.
const std::array<SectionEntry, 15>& sections() {
  static const std::array<SectionEntry, 15> table = make_sections();
  return table;
}

// Looks the name up in the enum's JSON table, which keeps element ids equal to the wire names. A
// value missing from that table gets "codex".
std::string_view provider_id(protocol::Provider provider) {
  for (const auto& [value, name] : base::json::Enum<protocol::Provider>::values)
    if (value == provider)
      return name;
  return "codex";
}

std::string_view provider_label(protocol::Provider provider) { return protocol::display_name(provider); }

Symbol provider_icon(protocol::Provider provider) { return provider_mark(provider); }

// Unknown leaves the switch and shares the last return with any value outside the enumerators, so
// an unexpected state reads as not confirmed and never as passed.
CheckLook check_look(protocol::CheckState state, const Palette& palette) {
  switch (state) {
    case protocol::CheckState::Passed: return {"Passed", Symbol::CircleCheck, palette.success};
    case protocol::CheckState::Failed: return {"Action needed", Symbol::CircleX, palette.danger};
    case protocol::CheckState::Unknown: break;
  }
  return {"Not confirmed", Symbol::CircleAlert, palette.muted};
}

fendrel::Hsla share_color(const Palette& palette, double share) {
  if (share >= 0.9)
    return palette.danger;
  if (share >= 0.75)
    return palette.terminal_colors()[3];
  return palette.accent;
}

fendrel::Div row(std::string_view title, std::string value, const Palette& palette) {
  fendrel::Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  style::row(s);
  style::gap(s, 16);
  pad_row(s);
  fendrel::Div name = text_box(std::string(title));
  style::width(name.style(), 140);
  // Without this a long value could squeeze the title column, and the values of stacked rows would
  // no longer start at the same place.
  name.style().flex_shrink = 0.0f;
  name.style().text.color = palette.muted;
  fendrel::Div shown = text_box(std::move(value));
  shown.style().flex_grow = 1.0f;
  shown.style().flex_shrink = 1.0f;
  shown.style().flex_basis = Length(px(0));
  // A flex item does not shrink below its content by default; the zero minimum lets a long value
  // wrap within the row and not widen it.
  shown.style().min_size.width = Length(px(0));
  return std::move(made).child(std::move(name)).child(std::move(shown));
}

fendrel::Div list(std::vector<fendrel::AnyElement> children, const Palette& palette) {
  fendrel::Div made = fendrel::div();
  fendrel::StyleRefinement& s = made.style();
  style::column(s);
  s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(12)));
  s.background = fendrel::Fill(palette.card);
  bool first = true;
  for (fendrel::AnyElement& child : children) {
    // The hairline belongs to a wrapper, so the child's own borders stay untouched. Three children
    // get two lines, above the second and the third.
    fendrel::Div wrapper = fendrel::div();
    if (!first) {
      wrapper.style().border_widths.top = AbsoluteLength(px(1));
      wrapper.style().border_color = palette.divider;
    }
    first = false;
    made = auto(std::move(made)).child(std::move(wrapper).child(std::move(child)));
  }
  return made;
}

fendrel::Div group(std::string_view title, std::optional<fendrel::SharedString> note,
                   std::vector<fendrel::AnyElement> children, const Palette& palette) {
  fendrel::Div made = fendrel::div();
  style::column(made.style());
  style::gap(made.style(), 8);
  fendrel::Div heading = text_box(std::string(title));
  heading.style().text.font_size = AbsoluteLength(px(13));
  heading.style().text.font_weight = fendrel::FontWeight{500};
  made = auto(std::move(made)).child(std::move(heading)).child(list(std::move(children), palette));
  // The note goes below the card as a sibling of the list, so it has neither the card's background
  // nor a hairline.
  if (note) {
    fendrel::Div under = fendrel::div();
    under.style().text.font_size = AbsoluteLength(px(12));
    under.style().text.color = palette.muted;
    made = auto(std::move(made)).child(std::move(under).child(std::move(*note)));
  }
  return made;
}

fendrel::Div note_row(std::string text, const Palette& palette) {
  fendrel::Div made = text_box(std::move(text));
  pad_row(made.style());
  made.style().text.color = palette.muted;
  return made;
}

fendrel::Div meter(const Palette& palette, float share) {
  // The finite test comes first because clamp passes NaN through. A share of 1.3 fills the whole
  // track, while -0.2, NaN and infinity leave it empty.
  const float filled = std::isfinite(share) ? std::clamp(share, 0.0f, 1.0f) : 0.0f;
  const auto pill = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(9999)));
  fendrel::Div track = fendrel::div();
  fendrel::StyleRefinement& s = track.style();
  s.size.width = Length(fendrel::relative(1));
  s.size.height = Length(px(4));
  s.corner_radii = pill;
  s.background = fendrel::Fill(palette.muted.opacity(0.25f));
  fendrel::Div fill = fendrel::div();
  fill.style().size.width = Length(fendrel::relative(filled));
  fill.style().size.height = Length(fendrel::relative(1));
  fill.style().corner_radii = pill;
  // The colour is chosen from the share before clamping, with 0 standing in for a value that is
  // not finite.
  fill.style().background = fendrel::Fill(share_color(palette, std::isfinite(share) ? share : 0.0f));
  return std::move(track).child(std::move(fill));
}

}  // namespace desktop::ai::settings_page
