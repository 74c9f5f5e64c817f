// The fifteen sections of the agent settings page, in the order the tab
// strip and the sidebar show them, and the section the panel shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/protocol/catalog.h"
#include "engine/protocol/options.h"
#include "tavrolith_ui/components/symbol.h"

namespace desktop::ai::settings_page {

enum class Kind : std::uint8_t { Usage = 0, Capabilities = 1, Provider = 2 };

// A section: its kind, and the capability kind or provider as one byte.
struct Section {
  Kind kind = Kind::Usage;
  std::uint8_t payload = 0;

  static Section usage() { return {}; }
  static Section capabilities(engine::protocol::CapabilityKind kind) {
    return {Kind::Capabilities, static_cast<std::uint8_t>(kind)};
  }
  static Section provider(engine::protocol::Provider provider) {
    return {Kind::Provider, static_cast<std::uint8_t>(provider)};
  }
  engine::protocol::CapabilityKind capability_kind() const {
    return static_cast<engine::protocol::CapabilityKind>(payload);
  }
  engine::protocol::Provider provider_value() const { return static_cast<engine::protocol::Provider>(payload); }

  // For Usage the kind alone decides.
  friend bool operator==(Section a, Section b) {
    return a.kind == b.kind && (a.kind == Kind::Usage || a.payload == b.payload);
  }
};

struct Entry {
  std::string_view id;
  std::string_view label;
  tavrolith_ui::components::Symbol symbol;
  Section section;
};

// All fifteen, in display order.
const std::array<Entry, 15>& sections();
// The entry of an id ("usage", "skills", …, "muse"), or none.
const Entry* find(std::string_view id);
// The entry of a section; Usage for a byte that names nothing.
const Entry& entry(Section section);

}  // namespace desktop::ai::settings_page
