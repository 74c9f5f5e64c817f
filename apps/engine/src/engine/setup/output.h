// Short runs of an agent's program for the setup checks: its standard output,
// standard error and exit status within a time limit and a size limit, or one
// readable error text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/process/owned_child.h"
#include "engine/server/fd_stream.h"

namespace engine::setup {

// The most a run may print on either stream. A longer stream is told apart
// from one of exactly this size.
inline constexpr std::size_t output_limit = 1048576;

// What a finished run left. Both texts are UTF-8, with every invalid sequence
// replaced by U+FFFD. A failing exit is not an error here: the caller judges
// the status.
struct Output {
  std::string standard_output;
  process::ExitStatus status;
  std::string standard_error;
  // A signal ended the program and it left a core file.
  bool core_dumped = false;

  // The program exited with code 0.
  bool success() const { return status.success(); }
};

// Whether a run waits for Claude Code's refresh lock (of the default
// configuration folder) once the program has finished.
enum class Settle { No, Yes };

// Runs `command` with all three streams piped, in a process group of its own.
// Its standard input is closed at once and never written. Standard output,
// standard error and the exit are awaited together under one limit of
// `seconds`. Fails with one of:
//   "Could not start the CLI: {error}"
//   "CLI stdout unavailable", "CLI stderr unavailable"
//   "The CLI check timed out after {seconds} seconds"
//   "Could not read the CLI response: {error}"
//   "CLI check output exceeded 1 MiB"
// The program's whole process group is killed when the run ends, however it
// ends (also when the awaiting task is dropped or aborted), so nothing it
// started stays behind. Must run inside the runtime; the limit is measured on
// the runtime's clock.
boost::asio::awaitable<Result<Output>> output(process::Command command, std::uint64_t seconds, Settle settle);

// Waits for `child` to exit without holding a thread: looks at once, then
// less and less often, up to every 50 ms. Cancelling the await stops it.
boost::asio::awaitable<Result<process::ExitStatus>> exited(process::OwnedChild& child);

// `exited`, also telling whether a signal that ended the child left a core
// file: `core_dumped` is set before the status is returned.
boost::asio::awaitable<Result<process::ExitStatus>> exited(process::OwnedChild& child, bool& core_dumped);

// What a capped read of one stream kept. Plain value.
struct Capped {
  std::string bytes;
  // The stream held more than the cap let through.
  bool truncated = false;
};

// What a capped read does once the stream has passed its cap.
enum class PastCap {
  // Stop reading; dropping the source closes the pipe, so a program that
  // goes on printing gets a broken pipe instead of stalling until its limit.
  Stop,
  // Read on to the end and throw the rest away, so the program is never
  // left blocked on a full pipe and its exit status still decides.
  Drain,
};

// Reads `source` in reads of at most `chunk` bytes, keeping the first `cap`
// bytes. A stream of exactly `cap` bytes is kept whole and not truncated.
// Fails with the stream's error (what was read is dropped).
boost::asio::awaitable<Result<Capped>> read_capped(std::unique_ptr<server::FdSource> source, std::size_t cap,
                                                   PastCap past, std::size_t chunk);

// `output` for `program` started in `folder` with `arguments`, adding no
// environment variables and never waiting for the refresh lock.
boost::asio::awaitable<Result<Output>> capture(std::filesystem::path program, std::filesystem::path folder,
                                               std::vector<std::string> arguments, std::uint64_t seconds);

}  // namespace engine::setup
