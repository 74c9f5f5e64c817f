// The engine's command loop with its real session tasks, driven over pipes
// like the desktop drives it, running the scripted fake agent as a real child
// process. Limits are shrunk per test through the session settings.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/system.h"
#include "engine/base_names.h"
#include "engine/protocol/command.h"
#include "engine/protocol/envelope.h"
#include "engine/runtime/runtime.h"
#include "engine/server/engine_jobs.h"
#include "engine/server/loop.h"
#include "runtime/runtime_fixture.h"
#include "session/script_driver.h"
#include "support/pipe_lines.h"
#include "support/temp_folder.h"

namespace engine::test {

using protocol::Envelope;
namespace command = protocol::command;
namespace event = protocol::event;

template <class E>
const E* as(const Envelope& envelope) {
  return std::get_if<E>(&envelope.event);
}

inline std::string describe(const std::vector<Envelope>& envelopes) {
  std::string out;
  for (const Envelope& envelope : envelopes) {
    if (!protocol::encode_envelope(out, envelope))
      out += "(unencodable)";
    out += '\n';
  }
  return out;
}

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    // The loop runs in this process, as it runs in the engine, which ignores
    // SIGPIPE: a write to an agent that has just died must fail, not end the
    // test program.
    MUST(system::signal(SIGPIPE, SIG_IGN));
    std::filesystem::create_directories(project());
    m_settings->driver = script_drivers();
    m_settings->launch = [this](const server::LaunchRequest& request) -> Result<process::Command> {
      std::size_t index = m_launches.fetch_add(1);
      std::lock_guard lock(m_mutex);
      if (m_scripts.empty())
        return failure("no script");
      process::Command command;
      command.program = TAVROLITH_FAKE_AGENT;
      command.arguments = {m_scripts[std::min(index, m_scripts.size() - 1)].string()};
      command.folder = request.cwd;
      for (const auto& [name, value] : m_environment)
        command.set_env(name, value);
      return command;
    };
    m_settings->settle_refresh_lock = [](std::optional<std::filesystem::path>) -> boost::asio::awaitable<void> {
      co_return;
    };
  }

  ~SessionTest() override {
    if (m_run.valid())
      finish();
  }

  // The folder the chats work in.
  std::filesystem::path project() const { return m_temp.path() / "project"; }
  std::filesystem::path file(std::string_view name) const { return m_temp.path() / name; }

  // Adds the script of the next agent start (the last one serves every later
  // start too).
  void script(const std::string& steps) {
    std::filesystem::path path = m_temp.path() / ("script-" + std::to_string(m_scripts.size()));
    std::ofstream(path) << steps;
    std::lock_guard lock(m_mutex);
    m_scripts.push_back(path);
  }

  server::SessionSettings& settings() { return *m_settings; }
  std::size_t launches() const { return m_launches.load(); }

  void start() {
    m_input = MUST(system::pipe2());
    m_output = MUST(system::pipe2());
    m_diagnostics = MUST(system::pipe2());
    ASSERT_EQ(::fcntl(m_output.read.get(), F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(::fcntl(m_diagnostics.read.get(), F_SETFL, O_NONBLOCK), 0);
    server::LoopOptions options;
    options.input_fd = m_input.read.get();
    options.diagnostics_fd = m_diagnostics.write.get();
    options.writer.output_fd = m_output.write.get();
    options.writer.diagnostics_fd = m_diagnostics.write.get();
    m_jobs = std::make_unique<server::EngineJobs>(m_settings);
    m_run = m_runtime.spawn(server::run(*m_jobs, options));
  }

  void send(const protocol::Command& c) {
    std::string line = MUST(protocol::encode_command(c));
    line += '\n';
    ASSERT_TRUE(system::write_all(m_input.write.get(), line));
  }

  // A message of the chat; `resume` is the agent's session id, which the
  // desktop sends with every message after the agent named it.
  command::Send message(std::uint64_t turn, std::string text, protocol::Provider provider = protocol::Provider::Codex,
                        std::optional<std::string> resume = std::nullopt) {
    command::Send send;
    send.resume = std::move(resume);
    send.chat = m_chat;
    send.turn = turn;
    send.provider = provider;
    send.cwd = project();
    send.text = std::move(text);
    return send;
  }

  // Reads envelopes until one satisfies `last`, which ends the list.
  template <class Predicate>
  std::vector<Envelope> read_until(Predicate last) {
    std::vector<Envelope> read;
    auto give_up = std::chrono::steady_clock::now() + runtime::test::hang_guard;
    for (;;) {
      while (auto line = take_line(m_read_buffer)) {
        Result<Envelope> decoded = protocol::decode_envelope(*line);
        if (!decoded) {
          ADD_FAILURE() << "not an envelope: " << *line << ": " << decoded.error().message;
          continue;
        }
        read.push_back(std::move(*decoded));
        if (last(read.back()))
          return read;
      }
      if (std::chrono::steady_clock::now() > give_up) {
        ADD_FAILURE() << "the awaited envelope never came; read instead:\n" << describe(read);
        return read;
      }
      fill(m_output, m_read_buffer);
    }
  }

  // Everything up to and including the next `done` of the chat.
  std::vector<Envelope> until_done() {
    return read_until([](const Envelope& e) { return as<event::Done>(e) != nullptr; });
  }

  // What arrives within a short quiet spell: for checking that nothing more
  // comes.
  std::vector<Envelope> drain_for(std::chrono::milliseconds quiet) {
    std::vector<Envelope> read;
    auto until = std::chrono::steady_clock::now() + quiet;
    while (std::chrono::steady_clock::now() < until) {
      fill(m_output, m_read_buffer);
      while (auto line = take_line(m_read_buffer))
        if (auto decoded = protocol::decode_envelope(*line))
          read.push_back(std::move(*decoded));
    }
    return read;
  }

  void finish() {
    m_input.write.reset();
    auto give_up = std::chrono::steady_clock::now() + runtime::test::hang_guard;
    while (!m_run.wait_blocking_for(std::chrono::milliseconds(1))) {
      std::string ignored;
      fill(m_output, ignored);
      if (std::chrono::steady_clock::now() > give_up) {
        ADD_FAILURE() << "the loop did not end within the hang guard";
        m_runtime.shutdown();
        break;
      }
    }
    runtime::JoinResult<Result<void>> ended = m_run.join_blocking();
    m_run = {};
    ASSERT_TRUE(ended) << ended.error().message;
    EXPECT_TRUE(*ended) << ended->error().message;
  }

  protocol::ChatId m_chat{1, 1};
  TempFolder m_temp;
  std::shared_ptr<server::SessionSettings> m_settings = std::make_shared<server::SessionSettings>();
  std::vector<std::pair<std::string, std::string>> m_environment;

 private:
  std::mutex m_mutex;
  std::vector<std::filesystem::path> m_scripts;
  std::atomic<std::size_t> m_launches{0};
  // The jobs outlive the runtime, whose tasks call into them.
  std::unique_ptr<server::EngineJobs> m_jobs;
  runtime::Runtime m_runtime;
  system::Pipe m_input;
  system::Pipe m_output;
  system::Pipe m_diagnostics;
  runtime::JoinHandle<Result<void>> m_run;
  std::string m_read_buffer;
};

}  // namespace engine::test
