// A Pi chat through the real engine program: a temp HOME, XDG folders and
// data folder, a project folder, and helpers to send commands and collect
// the chat's envelopes until its turn ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/result.h"
#include "base/system.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/command.h"
#include "engine/protocol/envelope.h"
#include "support/engine_process.h"
#include "support/temp_folder.h"

namespace engine::test {

namespace fs = std::filesystem;

inline fs::path fixtures() { return TAVROLITH_FIXTURES; }

class PiEngine {
 public:
  // `pi` is what TAVROLITH_PI names; `extra` adds NAME=value entries.
  PiEngine(const fs::path& pi, const std::vector<std::string>& extra = {}) {
    for (const char* folder : {"home", "config", "data-home", "cache", "state", "data", "project"})
      MUST(system::create_directories(m_temp / folder));
    std::vector<std::string> environment{
        "HOME=" + home().native(),
        "XDG_CONFIG_HOME=" + (m_temp / "config").native(),
        "XDG_DATA_HOME=" + (m_temp / "data-home").native(),
        "XDG_CACHE_HOME=" + (m_temp / "cache").native(),
        "XDG_STATE_HOME=" + (m_temp / "state").native(),
        "TAVROLITH_DATA_DIR=" + data().native(),
        "TAVROLITH_PI=" + pi.native(),
    };
    for (std::string& entry : engine::testing::inherited_environment())
      environment.push_back(std::move(entry));
    for (const std::string& entry : extra)
      environment.push_back(entry);
    m_environment = std::move(environment);
  }

  fs::path home() const { return m_temp / "home"; }
  fs::path data() const { return m_temp / "data"; }
  fs::path project() const { return m_temp / "project"; }
  const fs::path& temp() const { return m_temp.path(); }

  // Starts the engine; call after the files the agent needs are in place.
  testing::EngineProcess& engine() {
    if (!m_engine)
      m_engine.emplace(m_environment);
    return *m_engine;
  }

  void command(const protocol::Command& command) {
    std::string line = MUST(protocol::encode_command(command));
    engine().write(line + "\n");
  }

  void send(std::uint64_t thread, std::uint64_t turn, std::string text, protocol::SessionOptions options = {},
            std::optional<std::string> fork = std::nullopt) {
    protocol::command::Send send;
    send.chat = protocol::ChatId{1, thread};
    send.turn = turn;
    send.provider = protocol::Provider::Pi;
    send.cwd = project();
    send.text = std::move(text);
    send.options = std::move(options);
    send.fork = std::move(fork);
    command(send);
  }

  // The envelopes of `thread` up to and including the first one that `until`
  // accepts; the test fails when the engine falls silent first (a guard
  // against hangs, not a measured time).
  template <class Until>
  std::vector<protocol::Envelope> collect(std::uint64_t thread, Until until) {
    std::vector<protocol::Envelope> got;
    for (;;) {
      std::optional<std::string> line = engine().next_line(std::chrono::seconds(60));
      if (!line) {
        ADD_FAILURE() << "the engine fell silent; so far:\n" << lines(got);
        return got;
      }
      Result<protocol::Envelope> envelope = protocol::decode_envelope(*line);
      if (!envelope) {
        ADD_FAILURE() << "unreadable line " << *line << ": " << envelope.error().message;
        continue;
      }
      if (envelope->chat.thread != thread)
        continue;
      got.push_back(std::move(*envelope));
      if (until(got.back()))
        return got;
    }
  }

  std::vector<protocol::Envelope> until_done(std::uint64_t thread) {
    return collect(thread, [](const protocol::Envelope& e) { return is<protocol::event::Done>(e); });
  }

  template <class E>
  static bool is(const protocol::Envelope& envelope) {
    return std::holds_alternative<E>(envelope.event);
  }

  static std::string lines(const std::vector<protocol::Envelope>& envelopes) {
    std::string out;
    for (const protocol::Envelope& envelope : envelopes) {
      (void)protocol::encode_envelope(out, envelope);
      out += '\n';
    }
    return out;
  }

  // The "type" of each event, in order.
  static std::vector<std::string> types(const std::vector<protocol::Envelope>& envelopes) {
    std::vector<std::string> out;
    for (const protocol::Envelope& envelope : envelopes) {
      std::string text;
      (void)protocol::encode_envelope(text, envelope);
      Result<json::Value> value = json::parse(text);
      out.push_back(value ? (*value)["event"].value("type", std::string()) : std::string("?"));
    }
    return out;
  }

  // All streamed reply text, appended or replaced per block as the desktop
  // would show it.
  static std::string reply(const std::vector<protocol::Envelope>& envelopes) {
    std::vector<std::pair<std::string, std::string>> blocks;
    for (const protocol::Envelope& envelope : envelopes) {
      const auto* text = std::get_if<protocol::event::Text>(&envelope.event);
      if (!text)
        continue;
      auto found = std::find_if(blocks.begin(), blocks.end(), [&](const auto& b) { return b.first == text->id; });
      if (found == blocks.end())
        found = blocks.insert(blocks.end(), {text->id, std::string()});
      found->second = text->append ? found->second + text->text : text->text;
    }
    std::string out;
    for (const auto& block : blocks)
      out += block.second;
    return out;
  }

 private:
  TempFolder m_temp;
  std::vector<std::string> m_environment;
  std::optional<testing::EngineProcess> m_engine;
};

}  // namespace engine::test
