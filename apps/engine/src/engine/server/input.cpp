// The standard-input thread.
#include "engine/server/input.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "base/panic.h"
#include "base/json/writer.h"
#include "engine/base_names.h"
#include "engine/protocol/framing.h"

namespace engine::server {

namespace {

// Runs until the input ends, fails, or the receiver goes away. Sends block while the channel is
// full, which also holds back further reading.
void read_lines(int fd, runtime::Sender<InputItem> out) {
  set_thread_name("engine-stdin");
  protocol::LineFramer framer;
  char buffer[8192];
  // False tells the caller to stop, either because the text was invalid and the error has been
  // sent, or because nobody receives any more.
  auto deliver = [&](std::string line) {
    if (!json::valid_utf8(line)) {
      (void)out.send_blocking(InputError{std::string(k_not_utf8)});
      return false;
    }
    return out.send_blocking(InputLine{std::move(line)}).has_value();
  };
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      // A signal interrupted the read before any data came, so it is simply repeated.
      if (errno == EINTR)
        continue;
      (void)out.send_blocking(InputError{std::strerror(errno)});
      return;
    }
    if (got == 0) {
      // Text left in the framer at the end still counts as a line and must go out before InputEnd.
      if (auto last = framer.finish(); last && !deliver(std::move(*last)))
        return;
      (void)out.send_blocking(InputEnd{});
      return;
    }
    framer.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    // One read can complete several lines or none.
    while (auto line = framer.next()) {
      if (!deliver(std::move(*line)))
        return;
    }
  }
}

}  // namespace

runtime::Receiver<InputItem> start_input_thread(int fd) {
  // A few lines of read-ahead; the loop takes them one at a time.
  auto [sender, receiver] = runtime::bounded<InputItem>(16);
  std::thread([fd, sender = std::move(sender)]() mutable {
    try {
      read_lines(fd, std::move(sender));
    } catch (const Panic&) {
      // Already reported; the loop sees the input end with the closed channel.
    }
  }).detach();
  return std::move(receiver);
}

}  // namespace engine::server
