// The application-wide store of the latest plan-limit reading of every
// provider and account.
#pragma once

#include <compare>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/protocol/options.h"
#include "engine/usage/usage.h"
#include "fendrel/executor/instant.h"

namespace desktop::ai {

// A provider and, for an extra account, its folder; none is the provider's
// own sign-in. Folders compare as paths.
struct LimitsKey {
  engine::protocol::Provider provider = engine::protocol::Provider::Codex;
  std::optional<std::filesystem::path> account;

  friend bool operator==(const LimitsKey&, const LimitsKey&) = default;
  friend std::strong_ordering operator<=>(const LimitsKey& a, const LimitsKey& b) {
    if (auto order = a.provider <=> b.provider; order != 0)
      return order;
    if (a.account.has_value() != b.account.has_value())
      return a.account.has_value() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (!a.account)
      return std::strong_ordering::equal;
    return a.account->compare(*b.account) <=> 0;
  }
};

struct LimitsReading {
  std::vector<engine::usage::Limit> limits;
  std::optional<std::string> error;
  fendrel::Instant next{};
  std::optional<fendrel::Instant> asked;
  std::optional<fendrel::Instant> received;
};

// Application global; every change redraws every agent panel.
struct LiveLimits {
  std::map<LimitsKey, LimitsReading> readings;
};

}  // namespace desktop::ai
