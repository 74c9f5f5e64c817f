// The building blocks that give every section of the agent settings page
// the same look: label-and-value rows, rounded lists with hairlines, titled
// groups, note rows and the thin meter of plan-limit use, with the sections'
// table and the names, icons and marks of providers, capability kinds and
// setup checks. Pure functions of their arguments; main thread, while a view
// renders.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/protocol/catalog.h"
#include "engine/protocol/options.h"
#include "engine/protocol/setup.h"
#include "fendrel/element/element.h"
#include "fendrel/elements/div.h"
#include "fendrel/shared_string/shared_string.h"
#include "tavrolith_ui/components/symbol.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai::settings_page {

struct UsageSection {
  friend bool operator==(const UsageSection&, const UsageSection&) = default;
};
struct CapabilitiesSection {
  engine::protocol::CapabilityKind kind = engine::protocol::CapabilityKind::Skill;
  friend bool operator==(const CapabilitiesSection&, const CapabilitiesSection&) = default;
};
struct ProviderSection {
  engine::protocol::Provider provider = engine::protocol::Provider::Codex;
  friend bool operator==(const ProviderSection&, const ProviderSection&) = default;
};
// The section the page shows.
using Section = std::variant<UsageSection, CapabilitiesSection, ProviderSection>;

struct SectionEntry {
  std::string_view id;
  std::string_view label;
  tavrolith_ui::components::Symbol icon;
  Section section;
};
// The fifteen sections in the order the page lists them.
const std::array<SectionEntry, 15>& sections();

// "codex", "claude", …: the provider's name on the wire and in element ids.
std::string_view provider_id(engine::protocol::Provider provider);
// "Codex", "Claude Code", …
std::string_view provider_label(engine::protocol::Provider provider);
tavrolith_ui::components::Symbol provider_icon(engine::protocol::Provider provider);

struct CheckLook {
  std::string_view label;
  tavrolith_ui::components::Symbol icon;
  fendrel::Hsla color;
};
CheckLook check_look(engine::protocol::CheckState state, const tavrolith_ui::theme::Palette& palette);

// The meter's fill colour of a share 0..1: danger from 0.9, the terminal
// yellow from 0.75, the accent below.
fendrel::Hsla share_color(const tavrolith_ui::theme::Palette& palette, double share);

// The title on the left in a 140-wide column, the value wrapping beside it.
fendrel::Div row(std::string_view title, std::string value, const tavrolith_ui::theme::Palette& palette);
// The children stacked in one rounded box, a hairline between each two.
fendrel::Div list(std::vector<fendrel::AnyElement> children, const tavrolith_ui::theme::Palette& palette);
// The title, the children as a list, and the note under them when given.
fendrel::Div group(std::string_view title, std::optional<fendrel::SharedString> note,
                   std::vector<fendrel::AnyElement> children, const tavrolith_ui::theme::Palette& palette);
// A list item of muted text that explains instead of showing a value.
fendrel::Div note_row(std::string text, const tavrolith_ui::theme::Palette& palette);
// A 4-high pill filled to the share, clamped to 0..1.
fendrel::Div meter(const tavrolith_ui::theme::Palette& palette, float share);

}  // namespace desktop::ai::settings_page
