// The one run of a started short-lived child that every runner of such
// programs shares (the setup checks, git, gh, the history's and the
// writer's agents, the plan-limit readers, the sign-in): the writing of its
// input and the three waits (standard output, standard error, exit) under
// one deadline, and the waits and reads it is made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/process/owned_child.h"
#include "engine/runtime/clock.h"
#include "engine/server/fd_stream.h"

namespace engine::process {

// The most a run may print on either stream. A longer stream is told apart
// from one of exactly this size.
inline constexpr std::size_t output_limit = 1048576;

// One read of a check's streams takes at most this much, so a stream near
// the limit never makes the buffer grow far past what it may hold.
inline constexpr std::size_t read_chunk = 64 * 1024;

// Waits for `child` to exit without holding a thread: looks at once, then
// less and less often, up to every 50 ms. Cancelling the await stops it.
boost::asio::awaitable<Result<ExitStatus>> exited(OwnedChild& child);

// `exited`, also telling whether a signal that ended the child left a core
// file: `core_dumped` is set before the status is returned.
boost::asio::awaitable<Result<ExitStatus>> exited(OwnedChild& child, bool& core_dumped);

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
  // Stop as soon as `cap` bytes are kept, with no further read to see
  // whether more comes, so the pipe closes at once. Truncation is then told
  // only when one read brought more than there was room for.
  StopAtCap,
};

// What a capped read does when a read fails.
enum class ReadFailure {
  // It fails with the stream's error; what was read is dropped.
  Fails,
  // The stream ends there, keeping what came before the failure, as if it
  // had reached its end.
  Ends,
};

// Reads `source` in reads of at most `chunk` bytes, keeping the first `cap`
// bytes. A stream of exactly `cap` bytes is kept whole and not truncated.
// A read that fails does what `failure` says.
boost::asio::awaitable<Result<Capped>> read_capped(std::unique_ptr<server::FdSource> source, std::size_t cap,
                                                   PastCap past, std::size_t chunk,
                                                   ReadFailure failure = ReadFailure::Fails);

// The instant `seconds` from now on the runtime's clock. Limits past a
// century count as a century, so the deadline never overflows the clock.
runtime::Instant deadline_after(std::uint64_t seconds);

// The parent's ends of a started child's streams, as one run awaits them.
struct Pipes {
  // Where the run's input is written, then closed; none when standard input
  // is closed already (or never written).
  std::unique_ptr<server::FdSink> input;
  std::unique_ptr<server::FdSource> output;
  std::unique_ptr<server::FdSource> error;
};

// `child`'s standard output and standard error as sources on the current
// runtime, or the first one's failure. `input` is left empty: standard input
// is the caller's to take.
Result<Pipes> output_pipes(OwnedChild& child);

// A sink on the current runtime for `pipe` when the run `writes` input to it
// and one can be made; otherwise none, and the pipe is closed here so the
// child sees the end of its input at once.
std::unique_ptr<server::FdSink> input_sink(system::Fd pipe, bool writes);

// How one run reads its child's two output streams. Plain value.
struct Reading {
  std::size_t output_cap = output_limit;
  std::size_t error_cap = output_limit;
  PastCap past = PastCap::Stop;
  ReadFailure failure = ReadFailure::Fails;
  // The most one read takes.
  std::size_t chunk = read_chunk;
};

// What a child left when its run ended within its deadline: its exit and
// both streams, each as it came or as the failure to get it. Plain value.
struct Collected {
  Result<ExitStatus> status;
  // A signal ended the child and it left a core file.
  bool core_dumped = false;
  Result<Capped> standard_output;
  Result<Capped> standard_error;

  // The first failure: of waiting for the exit, then of reading standard
  // output, then standard error. None when all three came.
  std::optional<Error> first_error() const;
};

// One run of a started `child`, under one `deadline` for all of it: writes
// `input` to `pipes.input` (when there is a sink) and closes it, reads both
// output streams as `reading` says, and collects the exit. The writing and
// each stream are tasks of their own, so no pipe waits for another; the
// writing is awaited first, then both streams as each ends, and the exit
// last, when the streams' end has usually already told of it. A failed
// writing is ignored (the exit decides). A reading task that itself fails
// gives the runtime's text as its stream's failure, or an empty stream when
// read failures end the stream.
//
// A stream that decides the run has failed (it failed where read failures
// fail, or it passed its cap where reading stops there) ends the child's
// process group at once: its exit is then collected without waiting for a
// program that would print on, or never end, until the deadline.
//
// Nothing when the deadline passes first: the tasks are aborted, which
// closes their pipe ends, and what was read is dropped. The child itself is
// the caller's to end (dropping it kills its process group). Must run inside
// the runtime.
boost::asio::awaitable<std::optional<Collected>> collect(OwnedChild& child, Pipes pipes, std::string input,
                                                         runtime::Instant deadline, Reading reading);

// A child's end in words: "exit status: 1", "signal: 9 (SIGKILL)", with
// " (core dumped)" when a signal's core file was left; "exit status: unknown"
// when neither a code nor a signal is known.
std::string status_text(const ExitStatus& status, bool core_dumped);

}  // namespace engine::process
