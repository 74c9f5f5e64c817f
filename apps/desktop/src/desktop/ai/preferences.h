// The agent choices the panel remembers between threads and runs: the
// provider chosen last, the session options chosen last for each provider,
// and whether a hand-off asks first. Kept in "ai-preferences.json" in the
// data folder and held as an application global once read.
//
// Threading: main-thread-only, as an application global.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "base/json/codec.h"
#include "engine/protocol/options.h"
#include "engine/protocol/setup.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace desktop::ai {
struct Thread;
}  // namespace desktop::ai

namespace desktop::ai::preferences {

// The file's name in the data folder.
inline constexpr const char* k_file_name = "ai-preferences.json";

struct Preferences {
  // The provider of the thread whose choices were remembered last.
  std::optional<engine::protocol::Provider> provider;
  // The options chosen last for each provider: one pair a provider, the
  // newest at the end. Never an account, never full access.
  std::vector<std::pair<engine::protocol::Provider, engine::protocol::SessionOptions>> options;
  bool confirm_handoff = true;
  // The file `save` writes; none turns saving off (the file could not be
  // parsed, or the record was made before any load). Not in the file.
  std::optional<std::filesystem::path> path;

  // Reads the file; never fails. A missing or unreadable file gives the
  // defaults with `path` set, so the first save creates it; a file that
  // cannot be parsed (or is too long to be a preferences file) gives the
  // defaults without `path`, so it is never written over.
  static Preferences load(const std::filesystem::path& file);
  // Writes the record, pretty, to `path` whole or not at all; every failure
  // is ignored and leaves the old file.
  void save() const;
  // Records `thread`'s provider and session options (without the account,
  // full access as standard) and saves, unless they are what is remembered
  // already. Creates the global, without a path, when there is none.
  static void remember(const Thread& thread, fendrel::App& app);

  friend bool operator==(const Preferences&, const Preferences&) = default;
};

// The agent a newcomer's threads start with: Codex where it is installed,
// else the first of `ticked` (the setup's picks), else the first agent of
// `statuses` found installed; none when no agent is installed. An agent
// counts as installed when its installation check passed and its
// compatibility check did not fail.
std::optional<engine::protocol::Provider> default_provider(
    const std::vector<engine::protocol::ProviderStatus>& statuses,
    const std::vector<engine::protocol::Provider>& ticked = {});
// Records `default_provider` of `statuses` and `ticked` as the preferred
// agent and saves, unless an agent is remembered already. Returns the agent
// now preferred, or none.
std::optional<engine::protocol::Provider> adopt_default(const std::vector<engine::protocol::ProviderStatus>& statuses,
                                                        const std::vector<engine::protocol::Provider>& ticked,
                                                        fendrel::App& app);

// The remembered options of `provider`, or none (also without the global).
std::optional<engine::protocol::SessionOptions> options(engine::protocol::Provider provider, const fendrel::App& app);

}  // namespace desktop::ai::preferences

template <>
struct base::json::Record<desktop::ai::preferences::Preferences> {
  using T = desktop::ai::preferences::Preferences;
  static constexpr std::string_view name = "Preferences";
  static constexpr auto fields =
      std::make_tuple(json::field("provider", &T::provider), json::defaulted("options", &T::options),
                      json::defaulted("confirm_handoff", &T::confirm_handoff));
};
