// What the client tests share: a client over the fake engine (or the real
// one) in a temporary data folder, and readers of a page's envelopes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "engine/client/client.h"
#include "engine/runtime/clock.h"
#include "support/temp_folder.h"
#include "support/thread_end.h"

namespace engine::test {

using protocol::Envelope;
using protocol::EngineState;
namespace event = protocol::event;
namespace command = protocol::command;

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TAVROLITH_DATA_DIR", (m_folder / "data").c_str(), 1);
    ::setenv("TAVROLITH_FAKE_ENGINE_LOG", journal_path().c_str(), 1);
  }

  // A client over the fake engine in `mode`, on a manual clock unless
  // `real_clock`. The thread end is reported to m_end, which outlives it.
  client::Client start(std::string_view mode, bool real_clock = false, long count = 0) {
    ::setenv("TAVROLITH_FAKE_ENGINE", std::string(mode).c_str(), 1);
    ::setenv("TAVROLITH_FAKE_ENGINE_COUNT", std::to_string(count).c_str(), 1);
    client::ClientOptions options;
    options.engine = TAVROLITH_FAKE_ENGINE;
    if (!real_clock)
      options.clock = m_clock;
    options.on_thread_end = [end = m_end] { end->mark(); };
    return client::Client::start(std::move(options));
  }

  // Waits for the connection thread to end once every handle is gone,
  // moving the manual clock on in small steps; yields the manual time used.
  runtime::Duration finish() {
    runtime::Duration moved{0};
    while (!m_end->wait(std::chrono::milliseconds(20))) {
      m_clock->advance(std::chrono::milliseconds(10));
      moved += std::chrono::milliseconds(10);
      if (moved > std::chrono::seconds(30)) {
        ADD_FAILURE() << "the connection thread did not end";
        break;
      }
    }
    return moved;
  }

  std::filesystem::path journal_path() const { return m_folder / "journal.txt"; }

  // The command lines the fake engine received, in order.
  std::vector<std::string> journal() const {
    std::vector<std::string> lines;
    std::ifstream in(journal_path());
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  static std::optional<Envelope> next(client::Page& page, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return page.events().recv_for(limit);
  }

  // The next envelope that holds an E, skipping others.
  template <class E>
  static std::optional<std::pair<Envelope, E>> next_of(client::Page& page,
                                                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      auto envelope = next(page, std::chrono::duration_cast<std::chrono::milliseconds>(
                                     until - std::chrono::steady_clock::now()));
      if (!envelope)
        return std::nullopt;
      if (const E* found = std::get_if<E>(&envelope->event))
        return std::pair{*envelope, *found};
    }
    return std::nullopt;
  }

  // The next connection event, which must have `state`.
  static event::Connection next_connection(client::Page& page) {
    auto found = next_of<event::Connection>(page);
    EXPECT_TRUE(found) << "no connection event";
    return found ? found->second : event::Connection{};
  }

  static command::Send send_command(std::uint64_t page, std::uint64_t thread, std::uint64_t turn) {
    command::Send send;
    send.chat = {page, thread};
    send.turn = turn;
    send.provider = protocol::Provider::Claude;
    send.cwd = "/tmp";
    send.text = "hi";
    return send;
  }

  TempFolder m_folder;
  std::shared_ptr<runtime::ManualClock> m_clock = std::make_shared<runtime::ManualClock>();
  std::shared_ptr<ThreadEnd> m_end = std::make_shared<ThreadEnd>();
};

}  // namespace engine::test
