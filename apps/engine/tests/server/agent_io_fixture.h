// Helpers shared by the tests of agents' line input and output: real pipes,
// threads that play the agent's side of them, and a runtime on a manual clock.
#pragma once

#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>

#include <gtest/gtest.h>

#include "base/result.h"
#include "base/system.h"
#include "engine/base_names.h"
#include "engine/runtime/runtime.h"
#include "engine/server/fd_stream.h"
#include "runtime/runtime_fixture.h"

namespace engine::server::test {

using runtime::test::ManualRuntime;
using runtime::test::run_guarded;

struct FdPipe {
  system::Fd read;
  system::Fd write;
};

inline FdPipe make_pipe(int flags = 0) {
  system::Pipe pipe = MUST(system::pipe2(flags));
  return FdPipe{std::move(pipe.read), std::move(pipe.write)};
}

inline std::unique_ptr<FdSource> fd_source(runtime::Runtime& runtime, system::Fd fd) {
  return MUST(FdSource::create(runtime.executor(), std::move(fd)));
}

inline std::unique_ptr<FdSink> fd_sink(runtime::Runtime& runtime, system::Fd fd) {
  return MUST(FdSink::create(runtime.executor(), std::move(fd)));
}

// The agent's side writing `bytes` and then closing its end, on a thread of
// its own so that any amount fits through the pipe.
inline std::jthread feed(system::Fd write, std::string bytes) {
  return std::jthread([fd = std::move(write), bytes = std::move(bytes)]() mutable {
    (void)system::write_all(fd.get(), bytes);
    fd.reset();
  });
}

// The agent's side reading everything until the engine's end closes. `out`
// may be looked at once the thread has been joined.
inline std::jthread collect(system::Fd read, std::string& out) {
  return std::jthread([fd = std::move(read), &out]() mutable {
    std::string all = MUST(system::read_all(fd.get()));
    out = std::move(all);
  });
}

// Writes into a non-blocking pipe end until the pipe is full: an agent that
// has stopped reading its input.
inline void fill(const system::Fd& write) {
  const std::string chunk(4096, 'f');
  while (system::write_all(write.get(), chunk)) {
  }
}

// The engine ignores SIGPIPE so that writing to an agent that has gone fails
// with "Broken pipe" instead of ending the process; tests that write to such
// pipes do the same.
inline void ignore_broken_pipes() { MUST(system::signal(SIGPIPE, SIG_IGN)); }

}  // namespace engine::server::test
