// The plan-limit cache's timing rules, and the panel's requests for
// readings.
#include "desktop/ai/limits/live_limits.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "desktop/ai/ai.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// provider added later. The return after it answers false for a value that matches no case.
bool limits_readable(protocol::Provider provider, bool force) {
  switch (provider) {
    case protocol::Provider::Claude:
    case protocol::Provider::Cursor:
    case protocol::Provider::Grok:
    case protocol::Provider::Antigravity:
    case protocol::Provider::Opencode:
      return true;
    case protocol::Provider::Codex:
      return force;
    case protocol::Provider::Pi:
    case protocol::Provider::Omp:
    case protocol::Provider::Muse:
      return false;
  }
  return false;
}

// The in-flight test comes before the schedule and the force flag, so a forced request cannot
// double one that is still waiting. After a success at second 1000, a forced request is due from
// 1030 and an unforced one from 1300.
bool LiveLimits::due(const LimitsKey& key, bool force, fendrel::Instant now) const {
  const auto found = readings.find(key);
  if (found == readings.end())
    return true;
  const LimitsReading& reading = found->second;
  // An answer older than the last request belongs to an earlier one, so the key still counts as
  // waiting. Equal times count as answered.
  if (reading.asked && (!reading.received || *reading.received < *reading.asked)) {
    // In flight; a clock that went back keeps it so.
    if (now < *reading.asked || now - *reading.asked < k_limits_in_flight)
      return false;
  }
  const bool scheduled = now >= reading.next;
  if (!force || scheduled)
    return scheduled;
  // After a failure, force cannot shorten the wait that store has set.
  if (reading.error)
    return false;
  if (!reading.received)
    return true;
  // The first test rejects a clock that now stands before the answer.
  return now >= *reading.received && now - *reading.received >= k_limits_floor;
}

std::vector<engine::usage::Limit> LiveLimits::limits(protocol::Provider provider,
                                                     const std::optional<std::filesystem::path>& account) const {
  const auto found = readings.find(LimitsKey{provider, account});
  return found == readings.end() ? std::vector<engine::usage::Limit>{} : found->second.limits;
}

std::optional<std::string> LiveLimits::error(protocol::Provider provider,
                                             const std::optional<std::filesystem::path>& account) const {
  const auto found = readings.find(LimitsKey{provider, account});
  return found == readings.end() ? std::nullopt : found->second.error;
}

// An answer may come for a key without an entry, which is then created here.
void LiveLimits::store(const LimitsKey& key, std::vector<engine::usage::Limit> read,
                       std::optional<std::string> failure, std::uint64_t retry_after, fendrel::Instant now) {
  auto [entry, created] = readings.try_emplace(key);
  LimitsReading& reading = entry->second;
  if (created)
    reading.next = now;
  // Set on failure too, because this is what ends the in-flight state in due.
  reading.received = now;
  if (!failure) {
    // A share that is no number says nothing: it is kept as unknown, so no
    // reader has to guess what NaN per cent used means.
    for (engine::usage::Limit& limit : read) {
      if (limit.used_percent && !std::isfinite(*limit.used_percent))
        limit.used_percent.reset();
    }
    reading.error.reset();
    reading.limits = std::move(read);
    reading.next = now + k_limits_refresh;
    return;
  }
  reading.error = std::move(failure);
  const auto floor = static_cast<std::uint64_t>(k_limits_floor.count());
  const auto ceiling = static_cast<std::uint64_t>(k_limits_wait_ceiling.count());
  // The clamp runs on the unsigned value, so even a huge wait fits the signed seconds below: 0
  // becomes 30, 90 stays, 100000 becomes 86400.
  const std::uint64_t wait = std::clamp(retry_after, floor, ceiling);
  reading.next = now + std::chrono::seconds(static_cast<std::int64_t>(wait));
}

void Ai::read_limits(protocol::Provider provider, std::optional<std::filesystem::path> account, bool force, Cx& cx) {
  if (!limits_readable(provider, force))
    return;
  fendrel::App& app = cx.app();
  const fendrel::Instant now = app.background_executor().now();
  LimitsKey key{provider, std::move(account)};
  // Without the global nothing has been asked yet, so the reading counts as due.
  if (app.has_global<LiveLimits>() && !app.global<LiveLimits>().due(key, force, now))
    return;
  LiveLimits& live = app.default_global<LiveLimits>();
  auto [entry, created] = live.readings.try_emplace(key);
  if (created)
    entry->second.next = now;
  // Marked before the send, so further calls in the next 30 seconds are turned away by due.
  entry->second.asked = now;
  protocol::command::ReadLimits command;
  command.page = page.id();
  command.provider = provider;
  // The map holds its own copy of the key by now, so the account can be moved out.
  command.dir = std::move(key.account);
  // A refused send leaves the reading due: the next tick asks again once
  // the in-flight mark has passed.
  static_cast<void>(page.send(std::move(command)));
}

// The selected thread's account comes first and skips the readiness test. A selected thread on an
// extra account does not stand in for the provider's own sign-in, so both are asked.
void Ai::read_all_limits(Cx& cx) {
  std::vector<LimitsKey> keys;
  if (selected < threads.size())
    keys.push_back(LimitsKey{threads[selected].provider, threads[selected].options.account});
  for (const protocol::ProviderStatus& status : providers) {
    const bool ready = status.installation.state == protocol::CheckState::Passed &&
                       status.login.state == protocol::CheckState::Passed &&
                       status.compatibility.state == protocol::CheckState::Passed &&
                       status.connection.state == protocol::CheckState::Passed;
    const LimitsKey plain{status.provider, std::nullopt};
    if (ready && std::find(keys.begin(), keys.end(), plain) == keys.end())
      keys.push_back(plain);
  }
  // Forced, so that Codex passes limits_readable; due still holds back keys asked or answered a
  // moment ago.
  for (LimitsKey& key : keys)
    read_limits(key.provider, std::move(key.account), true, cx);
}

}  // namespace desktop::ai
