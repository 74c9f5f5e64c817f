// Finding Pi's Node.js package and the Node.js that runs it: its agent
// folder, its package.json, its version and the node beside its script.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine::process {

// Pi's agent folder: PI_CODING_AGENT_DIR when set and not empty, otherwise
// HOME/.pi/agent when HOME is set, otherwise nothing. Checks nothing on disk.
std::optional<std::filesystem::path> pi_home();

// The Node.js executable that runs `script`: first the node beside the
// nearest enclosing "node_modules" folder (in Pi's own installation, the
// release folder's node), then node in every PATH entry. The first usable
// executable wins; nothing when none is. No version is checked here.
std::optional<std::filesystem::path> pi_node(const std::filesystem::path& script);

// The names Pi's package is published under: "@earendil-works/pi-coding-agent",
// and the older "@mariozechner/pi-coding-agent" that npm still serves.
inline constexpr std::string_view k_pi_package_names[] = {"@earendil-works/pi-coding-agent",
                                                         "@mariozechner/pi-coding-agent"};

// The parsed package.json in `folder` when it is an object naming Pi's
// package by either of its names; nothing for a missing or unreadable file,
// text that is not JSON, a non-object or another name.
std::optional<nlohmann::json> pi_manifest(const std::filesystem::path& folder);

// The text "version" of the nearest Pi manifest in the folders holding
// `script`, from its own folder up to the root, cut to 80 characters (not
// bytes). A manifest without a text version does not stop the walk; nothing
// past the root.
std::optional<std::string> pi_version(const std::filesystem::path& script);

}  // namespace engine::process
