// Standard input, read as lines on a thread of its own so that a blocking read
// (a pipe, a terminal or a regular file) never holds a runtime worker.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "engine/runtime/channel.h"

namespace engine::server {

// The read error of a stream whose text is not UTF-8.
inline constexpr std::string_view k_not_utf8 = "stream did not contain valid UTF-8";

struct InputLine {
  std::string text;
};
struct InputEnd {};
// Reading failed, or the input is not UTF-8: the engine cannot go on.
struct InputError {
  std::string message;
};
using InputItem = std::variant<InputLine, InputEnd, InputError>;

// Starts a detached thread that reads `fd` in 8192-byte pieces and sends its
// lines (without line ending; a carriage return before the line feed dropped;
// no length limit), then InputEnd or InputError. The thread ends after that,
// or as soon as the receiver is gone.
runtime::Receiver<InputItem> start_input_thread(int fd);

}  // namespace engine::server
