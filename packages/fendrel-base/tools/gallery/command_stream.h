// A child program whose standard output the gallery reads piece by piece:
// the `stream` view feeds each read to a text view as one append. The
// command line is split on spaces and run without a shell, so nothing in it
// is interpreted; standard input and error are /dev/null.
#pragma once

#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

#include "base/result.h"
#include "base/system.h"

namespace fendrel_base::gallery {

// The words of `command`, split on runs of spaces.
std::vector<std::string> split_command(std::string_view command);

// Threading: `read` blocks, so it runs off the main thread, one call at a
// time; the rest is main-thread work. Move-only.
class CommandStream {
 public:
  // Starts `words` (the program looked up in PATH). Fails with the reason
  // when there are no words or the program cannot start.
  static base::Result<CommandStream> start(const std::vector<std::string>& words);

  CommandStream(CommandStream&& other) noexcept;
  CommandStream& operator=(CommandStream&&) = delete;
  CommandStream(const CommandStream&) = delete;
  // Ends a child that is still running and reaps it.
  ~CommandStream();

  // What the child wrote since the last read, up to 64 KiB; empty once its
  // output has ended.
  base::Result<std::string> read();

 private:
  CommandStream(pid_t pid, base::system::Fd output) : m_pid(pid), m_output(std::move(output)) {}

  pid_t m_pid = -1;
  base::system::Fd m_output;
};

}  // namespace fendrel_base::gallery
