// A chat with an agent through the real engine program: commands written as
// the desktop writes them, envelopes read back and collected, and streamed
// texts merged as the desktop merges them.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/protocol/envelope.h"
#include "support/engine_process.h"
#include "support/temp_folder.h"

namespace engine::test {

class ChatClient {
 public:
  // Fills the data folder before the engine starts (a test build's settings).
  using Prepare = std::function<void(const std::filesystem::path& data)>;

  // `provider` is the agent's name in the protocol ("claude", "codex").
  explicit ChatClient(std::vector<std::string> environment, std::string provider = "claude",
                      const Prepare& prepare = {})
      : m_provider(std::move(provider)), m_engine(with_data(std::move(environment), prepare)) {}

  const std::filesystem::path& folder() const { return m_folder.path(); }

  void send(std::uint64_t turn, std::string_view text, std::string_view extra = "") {
    send_in(2, turn, text, extra);
  }

  // A message in another chat of the same page and engine.
  void send_in(std::uint64_t thread, std::uint64_t turn, std::string_view text, std::string_view extra = "") {
    m_engine.write(R"({"type":"send","chat":{"page":1,"thread":)" + std::to_string(thread) + R"(},"turn":)" +
                   std::to_string(turn) +
                   R"(,"provider":")" + m_provider + R"(","cwd":)" + quoted(m_folder.path().string()) + R"(,"text":)" +
                   quoted(text) + std::string(extra) + "}\n");
  }

  void respond(std::uint64_t turn, std::string_view id, bool allow, std::string_view answers = "{}",
               bool session = false) {
    m_engine.write(R"({"type":"respond","chat":{"page":1,"thread":2},"turn":)" + std::to_string(turn) +
                   R"(,"request_id":)" + quoted(id) + R"(,"allow":)" + (allow ? "true" : "false") +
                   R"(,"session":)" + (session ? "true" : "false") + R"(,"rule":null,"answers":)" +
                   std::string(answers) + "}\n");
  }

  // Saves the request's rule number `rule` as the answer.
  void save_rule(std::uint64_t turn, std::string_view id, std::uint64_t rule) {
    m_engine.write(R"({"type":"respond","chat":{"page":1,"thread":2},"turn":)" + std::to_string(turn) +
                   R"(,"request_id":)" + quoted(id) + R"(,"allow":true,"rule":)" + std::to_string(rule) + "}\n");
  }

  void steer(std::uint64_t turn, std::uint64_t request, std::string_view text) {
    m_engine.write(R"({"type":"steer","chat":{"page":1,"thread":2},"turn":)" + std::to_string(turn) +
                   R"(,"request":)" + std::to_string(request) + R"(,"text":)" + quoted(text) + "}\n");
  }

  void stop() { m_engine.write(R"({"type":"stop","chat":{"page":1,"thread":2}})" "\n"); }
  void close_chat() { m_engine.write(R"({"type":"close_chat","chat":{"page":1,"thread":2}})" "\n"); }

  // The engine's data folder.
  std::filesystem::path data() const { return m_data.path() / "data"; }
  testing::EngineProcess& engine() { return m_engine; }

  // Any other command, as one JSON line without its newline.
  void command(std::string_view line) { m_engine.write(std::string(line) + "\n"); }

  // Reads envelopes until one satisfies `until`, which is returned; nothing
  // when the engine goes quiet past the hang guard or ends.
  std::optional<protocol::Envelope> read_until(const std::function<bool(const protocol::Envelope&)>& until,
                                               std::chrono::seconds guard = std::chrono::seconds(60)) {
    for (;;) {
      std::optional<std::string> line = m_engine.next_line(guard);
      if (!line)
        return std::nullopt;
      auto envelope = protocol::decode_envelope(*line);
      EXPECT_TRUE(envelope) << *line;
      if (!envelope)
        continue;
      note(*envelope);
      m_seen.push_back(*envelope);
      if (until(*envelope))
        return *envelope;
    }
  }

  template <class T>
  std::optional<T> read_event(std::chrono::seconds guard = std::chrono::seconds(60)) {
    auto found = read_until([](const protocol::Envelope& e) { return std::holds_alternative<T>(e.event); }, guard);
    if (!found)
      return std::nullopt;
    return std::get<T>(found->event);
  }

  // Reads until a text event that is not a delta reads exactly `text`.
  std::optional<protocol::Envelope> read_text(std::string_view text) {
    return read_until([text](const protocol::Envelope& e) {
      const auto* shown = std::get_if<protocol::event::Text>(&e.event);
      return shown && !shown->append && shown->text == text;
    });
  }

  // The text of every item as the desktop shows it.
  const std::map<std::string, std::string>& texts() const { return m_texts; }
  const std::vector<protocol::Envelope>& seen() const { return m_seen; }

  template <class T>
  std::vector<T> all() const {
    std::vector<T> found;
    for (const protocol::Envelope& e : m_seen) {
      if (const T* event = std::get_if<T>(&e.event))
        found.push_back(*event);
    }
    return found;
  }

  // Whether some item's text holds `part`.
  bool has_text_containing(std::string_view part) const {
    for (const auto& [id, shown] : m_texts) {
      if (shown.find(part) != std::string::npos)
        return true;
    }
    return false;
  }

  std::string errors() { return m_engine.next_error_line(std::chrono::milliseconds(10)).value_or(""); }

 private:
  std::vector<std::string> with_data(std::vector<std::string> environment, const Prepare& prepare) {
    if (prepare) {
      std::filesystem::create_directories(m_data.path() / "data");
      prepare(m_data.path() / "data");
    }
    environment.push_back("TAVROLITH_DATA_DIR=" + (m_data.path() / "data").string());
    return environment;
  }

  static std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\')
        out += '\\';
      out += c;
    }
    return out + "\"";
  }

  void note(const protocol::Envelope& envelope) {
    if (const auto* text = std::get_if<protocol::event::Text>(&envelope.event)) {
      if (text->append)
        m_texts[text->id] += text->text;
      else
        m_texts[text->id] = text->text;
    }
  }

  std::string m_provider;
  TempFolder m_data;
  TempFolder m_folder;
  testing::EngineProcess m_engine;
  std::vector<protocol::Envelope> m_seen;
  std::map<std::string, std::string> m_texts;
};

// Whether some text item reads exactly `text`.
inline bool has_text(const ChatClient& chat, std::string_view text) {
  for (const auto& [id, shown] : chat.texts()) {
    if (shown == text)
      return true;
  }
  return false;
}

}  // namespace engine::test
