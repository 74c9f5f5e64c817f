// The last lines an agent printed that were not its protocol (its standard
// error, and stray text on its standard output): kept so that an agent that
// exits in the middle of a turn can be reported with its own last words.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine::server {

// At most this many bytes of the tail are kept.
inline constexpr std::size_t k_tail_limit = 8192;
// What a hidden secret is replaced with.
inline constexpr std::string_view k_hidden_secret = "[hidden]";

// One per agent process. Thread-safe: the task that reads the agent's
// standard error appends while the session task may read; both hold the lock
// for the whole append or copy. Share it through a shared_ptr.
class StderrTail {
 public:
  StderrTail() = default;
  StderrTail(const StderrTail&) = delete;
  StderrTail& operator=(const StderrTail&) = delete;

  // A copy of the kept text: each line followed by a newline, valid UTF-8
  // when the lines were.
  std::string text() const;

  // From now on every occurrence of `secret` in an appended line is kept as
  // k_hidden_secret instead, so a password an agent prints can never reach an
  // error message or a log. Empty secrets are ignored.
  void hide(std::string secret);

 private:
  friend void push_tail(StderrTail& tail, std::string_view line);

  mutable std::mutex m_mutex;
  std::string m_text;
  std::vector<std::string> m_secrets;
};

// Appends `line` and a newline, then drops bytes from the front so that at
// most k_tail_limit remain. A cut that would split a UTF-8 character moves
// forward to the next character's start, so the kept text may be a few bytes
// shorter than the limit.
void push_tail(StderrTail& tail, std::string_view line);

}  // namespace engine::server
