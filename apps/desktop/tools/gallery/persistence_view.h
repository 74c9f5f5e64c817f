// The gallery view "persistence": an agent panel while its saved
// conversations load, after a load or a save failed, and while a thread's
// earlier messages are read; or over a copy of a real conversations file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// The states the view shows, by their --state names.
inline constexpr std::string_view k_persistence_states[] = {"loading", "load-failed", "save-failed",
                                                            "earlier-messages"};

// What the view shows. Plain value.
struct PersistenceSample {
  std::string state = "loading";
  // A data folder whose conversations.sqlite3 is opened instead: a copy of
  // it (and of its write-ahead log) in `scratch`, so nothing is written
  // there; the project shown is the first the file holds.
  std::optional<std::filesystem::path> data;
  // A folder of the gallery's own for the panel's conversations file.
  std::filesystem::path scratch;
};

fendrel::AnyView make_persistence_view(const PersistenceSample& sample, fendrel::Window& window, fendrel::App& app);

}  // namespace desktop::gallery
