// What the source-control model knows of a branch of a folder: its pull
// request as last read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "fendrel/executor/instant.h"

namespace fendrel {
class App;
}

namespace desktop::github {

struct Reading {
  std::filesystem::path folder;
  std::string branch;
  std::optional<std::uint64_t> number;
  std::optional<std::string> state;
  std::optional<std::string> url;
  fendrel::Instant read_at{};
};

// The cached reading of a branch, if any.
std::optional<Reading> reading(const std::filesystem::path& folder, const std::string& branch, const fendrel::App& app);
// The short status text of a branch's pull request, if any.
std::optional<std::string> status(const std::filesystem::path& folder, const std::string& branch,
                                  const fendrel::App& app);

}  // namespace desktop::github
