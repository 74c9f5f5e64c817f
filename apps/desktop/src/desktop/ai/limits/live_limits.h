// The application-wide store of the latest plan-limit reading of every
// provider and account.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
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

// How long a reading may stay unanswered before it is asked again.
inline constexpr std::chrono::seconds k_limits_in_flight{30};
// After a successful reading, when the next one is due.
inline constexpr std::chrono::seconds k_limits_refresh{300};
// The least wait after a failed reading, and the least age of an answer
// before a forced reading asks again.
inline constexpr std::chrono::seconds k_limits_floor{30};
// The longest wait after a failed reading, whatever the engine asks for.
inline constexpr std::chrono::seconds k_limits_wait_ceiling{24 * 3600};

// Application global; every change redraws every agent panel.
struct LiveLimits {
  std::map<LimitsKey, LimitsReading> readings;

  // Whether a reading of `key` should be asked for at `now`: always for an
  // unknown key; never while one is in flight (for 30 s after it was
  // asked); then when the scheduled time has come, or, forced, when the
  // last answer is no error and at least 30 s old.
  bool due(const LimitsKey& key, bool force, fendrel::Instant now) const;
  // The stored limits of the key, empty without an entry.
  std::vector<engine::usage::Limit> limits(engine::protocol::Provider provider,
                                           const std::optional<std::filesystem::path>& account) const;
  // The stored error of the key, if its last reading failed.
  std::optional<std::string> error(engine::protocol::Provider provider,
                                   const std::optional<std::filesystem::path>& account) const;
  // Stores an answer received at `now`: a success replaces the limits (a
  // used share that is not finite becomes unknown) and is read again in
  // 300 s; an error keeps the old limits and waits `retry_after` seconds, at
  // least 30 and at most a day.
  void store(const LimitsKey& key, std::vector<engine::usage::Limit> read, std::optional<std::string> failure,
             std::uint64_t retry_after, fendrel::Instant now);
};

// Whether the limits of `provider` are read: some always, Codex only when
// forced, the others never.
bool limits_readable(engine::protocol::Provider provider, bool force);

}  // namespace desktop::ai
