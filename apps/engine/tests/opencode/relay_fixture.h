// A real OpenCode-like server (our fake, or the real program) started as the
// session starts one, with the relay at the far end of the bridge's pipe; the
// test stands where the driver stands, reading and writing lines on the near
// end from its own thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/opencode/bridge.h"
#include "engine/opencode/client.h"
#include "engine/opencode/http.h"
#include "engine/opencode/relay.h"
#include "engine/opencode/server.h"
#include "engine/opencode/settings.h"
#include "engine/process/owned_child.h"
#include "engine/runtime/runtime.h"
#include "engine/server/fd_stream.h"
#include "engine/server/line_reader.h"
#include "runtime/runtime_fixture.h"
#include "support/temp_folder.h"

namespace engine::opencode::test {

// Reads an OpenCode server's standard error as the session does: a line that
// shows the password is dropped, every other line is offered to the listener.
inline boost::asio::awaitable<void> listen_to_errors(std::unique_ptr<server::ByteSource> errors, Listener listener) {
  server::LineReader reader(std::move(errors));
  for (;;) {
    auto reading = reader.next();
    Result<std::optional<server::Line>> line = co_await std::move(reading);
    if (!line || !*line)
      co_return;
    if (!shows_password((*line)->text))
      listener((*line)->text);
  }
}

// One server with its relay; the runtime it runs on is its own.
class RelayHarness {
 public:
  RelayHarness() = default;
  RelayHarness(const RelayHarness&) = delete;
  RelayHarness& operator=(const RelayHarness&) = delete;

  // Starts `program` as an OpenCode server with the switches given, and the
  // relay in front of it.
  void start(std::vector<std::pair<std::string, std::string>> environment = {},
             std::filesystem::path program = TAVROLITH_FAKE_OPENCODE) {
    process::Command command;
    command.program = std::move(program);
    command.arg("serve").arg("--hostname=127.0.0.1");
    command.folder = m_temp.path();
    for (const std::string& entry : m_extra_environment) {
      std::size_t equals = entry.find('=');
      command.set_env(entry.substr(0, equals), entry.substr(equals + 1));
    }
    command.set_env("FAKE_OPENCODE_LOG", log().string());
    for (auto& [name, value] : environment)
      command.set_env(name, value);
    Result<Server> server = prepare(command);
    ASSERT_TRUE(server) << server.error().message;
    m_password = server->password();
    auto child = process::OwnedChild::spawn(command);
    ASSERT_TRUE(child) << child.error().error.message;
    m_child.emplace(std::move(*child));
    m_pid = m_child->pid();
    m_server_input = m_child->take_stdin();
    system::Fd output = m_child->take_stdout();
    system::Fd errors = m_child->take_stderr();
    auto settings = m_settings;
    PipeEnd near_end = m_runtime.block_on(
        [](system::Fd output, system::Fd errors, Server server,
           std::shared_ptr<const Settings> settings) -> boost::asio::awaitable<PipeEnd> {
          auto executor = runtime::Runtime::expect_current().executor();
          auto error_source = MUST(server::FdSource::create(executor, std::move(errors)));
          runtime::spawn(listen_to_errors(std::move(error_source), server.listener())).detach();
          auto output_source = MUST(server::FdSource::create(executor, std::move(output)));
          co_return bridge(relay(std::move(output_source), std::move(server), std::move(settings)));
        }(std::move(output), std::move(errors), std::move(*server), settings));
    auto [reader, writer] = std::move(near_end).split();
    m_reader.emplace(std::move(reader));
    m_writer.emplace(std::move(writer));
  }

  // The next line the driver would read, or nothing at the end of the stream.
  std::optional<std::string> read_line() {
    auto give_up = std::chrono::steady_clock::now() + runtime::test::hang_guard;
    for (;;) {
      if (std::size_t newline = m_buffer.find('\n', m_start); newline != std::string::npos) {
        std::string line = m_buffer.substr(m_start, newline - m_start);
        m_start = newline + 1;
        if (m_start == m_buffer.size() || m_start > 65536) {
          m_buffer.erase(0, m_start);
          m_start = 0;
        }
        if (std::optional<std::uint16_t> port = listening(line))
          m_port = *port;
        m_seen.push_back(line);
        return line;
      }
      if (m_ended)
        return std::nullopt;
      char chunk[65536];
      std::optional<std::size_t> got = m_reader->try_read(chunk);
      if (got && *got == 0) {
        m_ended = true;
        continue;
      }
      if (got) {
        m_buffer.append(chunk, *got);
        continue;
      }
      if (std::chrono::steady_clock::now() > give_up) {
        ADD_FAILURE() << "no line came within the hang guard";
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The next bridge line (an object with a "transport" member); the server's
  // own lines are skipped. Nothing at the end of the stream.
  std::optional<json::Value> next_bridge_line() {
    for (;;) {
      std::optional<std::string> line = read_line();
      if (!line)
        return std::nullopt;
      Result<json::Value> value = json::parse(*line);
      if (value && value->is_object() && value->contains("transport"))
        return std::move(*value);
    }
  }

  // The next bridge line of one kind, skipping the others (events included).
  std::optional<json::Value> next_of(std::string_view kind) {
    for (;;) {
      std::optional<json::Value> line = next_bridge_line();
      if (!line || (*line)["transport"] == kind)
        return line;
    }
  }

  void write_raw(std::string_view text) { ASSERT_TRUE(m_writer->write(text)); }
  void write(const json::Value& request) { write_raw(json::dump(request) + "\n"); }
  void close_input() { m_writer->shutdown(); }

  // A request of the test's own, straight to the server, beside the relay.
  Result<Answer> direct(Method method, std::string target, std::optional<json::Value> body = std::nullopt) {
    Http http(authorization(m_password), m_port);
    return m_runtime.block_on(http.call(method, std::move(target), std::move(body)));
  }

  // Every line the driver has read so far.
  const std::vector<std::string>& seen() const { return m_seen; }
  std::filesystem::path log() const { return m_temp.path() / "requests.log"; }

  runtime::Runtime m_runtime;
  // NAME=VALUE entries every start adds (an isolated home for a real agent).
  std::vector<std::string> m_extra_environment;
  std::shared_ptr<Settings> m_settings = std::make_shared<Settings>();
  engine::test::TempFolder m_temp;
  std::string m_password;
  std::uint16_t m_port = 0;
  pid_t m_pid = 0;
  std::optional<process::OwnedChild> m_child;
  system::Fd m_server_input;
  std::optional<PipeReader> m_reader;
  std::optional<PipeWriter> m_writer;

 private:
  std::string m_buffer;
  // Where the next line starts in the buffer.
  std::size_t m_start = 0;
  std::vector<std::string> m_seen;
  bool m_ended = false;
};

}  // namespace engine::opencode::test
