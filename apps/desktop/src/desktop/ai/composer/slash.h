// The slash menu's text rules: the query typed after a leading "/", which
// capabilities become rows, and the folder a row's definition comes from.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/protocol/catalog.h"
#include "engine/protocol/envelope.h"

namespace desktop::ai::slash {

// The most rows the menu lists.
inline constexpr std::size_t k_rows = 50;

// The lower-cased text between a leading "/" and `cursor`, when the cursor
// stands past the slash on a character boundary with no white space in
// between.
std::optional<std::string> typed(std::string_view text, std::size_t cursor);
// Whether the menu serves the provider's agent at all.
bool offered(engine::protocol::Provider provider);
// The rows for `query`: every live command when the agent listed some, else
// the catalogue's enabled entries that the provider runs from the menu (none
// without a current catalogue); the names holding the query, the first 50 in
// source order.
std::vector<engine::protocol::Capability> rows(const std::vector<engine::protocol::Capability>* live,
                                               const engine::protocol::CapabilityCatalog* catalogue,
                                               engine::protocol::Provider provider, std::string_view query);
// The folder a definition file stands for, written from the home folder
// ("~/…") when it lies inside `HOME`.
std::string source_folder(const std::filesystem::path& path);
// A row's second text: the description, after the source folder when
// another row has the same name.
std::string detail(std::span<const engine::protocol::Capability> rows, std::size_t index);

}  // namespace desktop::ai::slash
