// The capabilities part of the agent settings page: the catalogue of one
// provider and folder, and which of its entries a search lists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/protocol/catalog.h"
#include "engine/protocol/options.h"

namespace desktop::ai::capabilities {

struct Panel {
  // The number of the latest check.
  std::uint64_t check = 0;
  bool checking = false;
  engine::protocol::CapabilityCatalog catalog;
  // The key of the latest check: absent until the first one.
  engine::protocol::Provider provider = engine::protocol::Provider::Codex;
  std::optional<std::filesystem::path> folder;
};

// The indexes of the entries of `kind` that the search passes, in catalogue
// order; `search` is trimmed and lower-cased by the caller.
std::vector<std::size_t> rows(const engine::protocol::CapabilityCatalog& catalog, engine::protocol::CapabilityKind kind,
                              std::string_view search);

// The height of a row: 38 px, 18 more for each of the description and the
// path, and 1 for the separator of every row but the first.
float row_height(const engine::protocol::Capability& capability, bool first);

}  // namespace desktop::ai::capabilities
