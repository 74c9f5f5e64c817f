// What the driver fuzz targets share: a chat's driver of one agent kind fed
// the agent's output line by line, as the session does, with the user's
// commands mixed in. Each input is a series of lines; a line that starts with
// "!" is a command of the user (the agent never prints such a line, since
// its every line is a JSON value). A second driver in the same state checks
// that a line read straight from its text gives what the parsed line gives.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.h"
#include "engine/providers/acp/driver.h"
#include "engine/providers/adapter.h"
#include "engine/providers/claude/driver.h"
#include "engine/providers/codex/driver.h"
#include "engine/providers/muse/driver.h"
#include "engine/providers/opencode/driver.h"
#include "engine/providers/pi/driver.h"
#include "fuzz/fuzz_target.h"

namespace engine::fuzz {

// A clock that only the input moves, so that every run of an input is the same.
struct FuzzClock {
  runtime::Instant now{};
  std::uint64_t wall = 1767225600000;
};

inline std::unique_ptr<providers::Driver> make_fuzz_driver(protocol::Provider provider, bool resume,
                                                            std::shared_ptr<FuzzClock> clock) {
  std::optional<std::string> session;
  if (resume)
    session = "0195f0a1-7c2b-7000-8000-000000000001";
  auto now = [clock] { return clock->now; };
  auto wall = [clock] { return clock->wall; };
  const std::filesystem::path folder = "/work/project";
  switch (provider) {
    case protocol::Provider::Claude:
      return std::make_unique<providers::claude::Claude>(7, session, protocol::SessionOptions{}, now);
    case protocol::Provider::Codex:
      return std::make_unique<providers::codex::Codex>(folder, session, 7, protocol::SessionOptions{}, now);
    case protocol::Provider::Pi:
      return std::make_unique<providers::pi::Pi>(resume ? std::optional<std::string>("/work/session.jsonl")
                                                        : std::nullopt,
                                                 7, protocol::SessionOptions{});
    case protocol::Provider::Muse:
      return std::make_unique<providers::muse::Muse>(folder, session, 7, protocol::SessionOptions{}, wall);
    case protocol::Provider::Opencode:
      return std::make_unique<providers::opencode::OpenCode>(folder, session, 7, protocol::SessionOptions{}, now,
                                                             wall);
    case protocol::Provider::Cursor:
    case protocol::Provider::Grok:
    case protocol::Provider::Antigravity:
    case protocol::Provider::Omp: {
      providers::acp::Settings settings;
      settings.now = now;
      return std::make_unique<providers::acp::Acp>(provider, folder, session, 7, protocol::SessionOptions{},
                                                  std::move(settings));
    }
  }
  return nullptr;
}

// Two readings agree: the same error, or the same effects.
inline bool same_reading(const providers::Reading& a, const providers::Reading& b) {
  if (a.has_value() != b.has_value())
    return false;
  if (!a)
    return a.error().message == b.error().message;
  return *a == *b;
}

inline attachments::Prompt fuzz_prompt(std::string_view text) { return attachments::Prompt{std::string(text), {}, {}}; }

// One user command: "!" then a letter, then its argument (a request id, an
// activity id or a prompt's text).
inline void run_command(providers::Adapter& adapter, FuzzClock& clock, std::string_view line) {
  char what = line.size() > 1 ? line[1] : ' ';
  std::string_view argument = line.size() > 2 ? line.substr(2) : std::string_view();
  std::uint64_t number = argument.empty() ? 0 : static_cast<std::uint8_t>(argument.front());
  switch (what) {
    case 'b':
      (void)adapter.begin(fuzz_prompt(argument));
      break;
    case 's':
      (void)adapter.steer(number % 5, fuzz_prompt(argument));
      break;
    case 'y':
    case 'n':
      (void)adapter.respond(std::string(argument), what == 'y', number % 2 == 1,
                            {{std::string(argument), {"Yes", std::string(argument)}}});
      break;
    case 'a':
      (void)adapter.approval_rule(std::string(argument), number % 3);
      break;
    case 'x':
      (void)adapter.stop();
      break;
    case 'k':
      (void)adapter.driver().stop_agent(std::string(argument));
      break;
    case 'c':
      (void)adapter.driver().context_usage();
      break;
    case 't':
      // Time passes: the argument's first byte in seconds.
      clock.now += std::chrono::seconds(number);
      clock.wall += number * 1000;
      (void)adapter.driver().poll(clock.now);
      break;
    default:
      break;
  }
}

// The first byte picks a new chat or a resumed one; the rest is lines.
inline void run_driver_lines(protocol::Provider provider, ::base::fuzz::Input input) {
  ::base::fuzz::Choices choices(input);
  bool resume = choices.byte() % 2 == 1;
  auto clock = std::make_shared<FuzzClock>();
  auto twin_clock = std::make_shared<FuzzClock>();
  providers::Adapter adapter(provider, make_fuzz_driver(provider, resume, clock));
  providers::Adapter twin(provider, make_fuzz_driver(provider, resume, twin_clock));
  (void)adapter.initialize(fuzz_prompt("Look at the project"));
  (void)twin.initialize(fuzz_prompt("Look at the project"));
  std::string_view rest = ::base::fuzz::text(choices.rest());
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.starts_with('!')) {
      run_command(adapter, *clock, line);
      run_command(twin, *twin_clock, line);
      continue;
    }
    if (std::optional<providers::Reading> direct = adapter.driver().receive_text(line)) {
      // A line read from its text must be one that parses, and the parsed
      // line must give the twin the same effects.
      base::Result<json::Value> tree = json::parse(line);
      FUZZ_CHECK(tree.has_value());
      providers::Reading parsed = twin.driver().receive(std::move(*tree));
      FUZZ_CHECK(same_reading(*direct, parsed));
      if (!*direct)
        return;
      continue;
    }
    providers::Reading reading = adapter.receive_line(line);
    providers::Reading twin_reading = twin.receive_line(line);
    FUZZ_CHECK(reading.has_value() == twin_reading.has_value());
    // An error ends the chat.
    if (!reading)
      return;
  }
}

}  // namespace engine::fuzz
