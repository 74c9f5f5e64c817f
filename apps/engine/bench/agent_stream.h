// What the agent stream benchmarks share: child programs on pipes, a reader
// that waits for a turn's done, a scratch folder, the two measured runs
// (turns of streamed deltas through the real engine with a fake agent, and
// `jq -c .` over the very same lines) and the program that pairs them.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/system.h"
#include "bench_ratio.h"
#include "engine/base_names.h"

namespace agent_stream {

using namespace engine;

struct Child {
  pid_t pid = -1;
  system::Fd input;
  system::Fd output;
};

inline Child start(const std::vector<std::string>& argv_text, const std::vector<std::string>& env_text, int input_fd = -1,
            int output_fd = -1) {
  system::Pipe in = MUST(system::pipe2());
  system::Pipe out = MUST(system::pipe2());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input_fd >= 0 ? input_fd : in.read.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, output_fd >= 0 ? output_fd : out.write.get(), 1);
  std::vector<char*> argv;
  for (const std::string& a : argv_text)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env_text)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  Child child;
  if (posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
    panic("cannot start " + argv_text[0]);
  posix_spawn_file_actions_destroy(&actions);
  child.input = std::move(in.write);
  child.output = std::move(out.read);
  return child;
}

inline void reap(Child& child) {
  int status = 0;
  ::waitpid(child.pid, &status, 0);
}

// Reads until the line of a turn's done; a turn that did not complete ends
// the benchmark, whose figure would otherwise time a failure.
inline void read_done(int fd) {
  constexpr std::string_view k_done = R"("type":"done")";
  std::string pending;
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0)
      panic("the engine's output ended before the turn's done");
    pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string_view line = std::string_view(pending).substr(start, end - start);
      if (line.find(k_done) == std::string_view::npos)
        continue;
      if (line.find(R"("status":"completed")") == std::string_view::npos)
        panic("a benchmark turn did not complete: " + std::string(line));
      return;
    }
    pending.erase(0, start);
  }
}

inline void drain(int fd) {
  char buffer[1 << 16];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

struct Folders {
  std::filesystem::path root;
  Folders() { root = MUST(system::mkdtemp(std::filesystem::temp_directory_path() / "tavrolith-bench-XXXXXX")); }
  ~Folders() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

// The engine with a fake agent (`variable` names it to the engine, as
// TAVROLITH_CLAUDE does): each iteration is one turn of `deltas` deltas, from
// the send to the turn's done, in a chat whose agent is already running, so
// that only the way from the agent's pipe to the engine's standard output is
// timed. The fake streams N deltas for the text "STREAM N". `extra` is added
// after the text of every send but the first (an agent whose chat continues
// only with its session named gets its "resume"; the first turn is the one
// that opens that session, so it cannot name it yet).
inline void engine_turns(benchmark::State& state, std::string_view variable, const char* fake,
                         std::string_view provider, long deltas, std::string_view extra = "") {
  Folders folders;
  std::filesystem::create_directories(folders.root / "chat");
  std::vector<std::string> env = {"HOME=" + folders.root.string(), "PATH=/usr/bin:/bin",
                                  "TAVROLITH_DATA_DIR=" + (folders.root / "data").string(),
                                  std::string(variable) + "=" + fake};
  auto send = [&](std::uint64_t turn, long count) {
    return R"({"type":"send","chat":{"page":1,"thread":2},"turn":)" + std::to_string(turn) +
           R"(,"provider":")" + std::string(provider) + R"(","cwd":")" + (folders.root / "chat").string() +
           R"(","text":"STREAM )" + std::to_string(count) + "\"" + std::string(turn > 1 ? extra : "") + "}\n";
  };
  Child engine = start({TAVROLITH_ENGINE_PROGRAM}, env);
  MUST(system::write_all(engine.input.get(), send(1, 1)));
  read_done(engine.output.get());
  std::uint64_t turn = 1;
  for (auto _ : state) {
    MUST(system::write_all(engine.input.get(), send(++turn, deltas)));
    read_done(engine.output.get());
  }
  engine.input.reset();
  drain(engine.output.get());
  reap(engine);
  state.SetItemsProcessed(state.iterations() * deltas);
}

// jq over the lines the fake prints with "--dump N", from a file, to a pipe
// that is read to its end.
inline void jq_over_lines(benchmark::State& state, const char* fake, long deltas) {
  Folders folders;
  std::filesystem::path lines = folders.root / "lines.jsonl";
  {
    system::Fd file = MUST(system::open(lines, O_WRONLY | O_CREAT | O_TRUNC, 0600));
    Child dump = start({fake, "--dump", std::to_string(deltas)}, {}, -1, file.get());
    dump.input.reset();
    reap(dump);
  }
  for (auto _ : state) {
    system::Fd file = MUST(system::open(lines, O_RDONLY));
    Child jq = start({"jq", "-c", "."}, {"PATH=/usr/bin:/bin"}, file.get());
    jq.input.reset();
    drain(jq.output.get());
    reap(jq);
  }
  state.SetItemsProcessed(state.iterations() * deltas);
}

// A whole benchmark program for one agent: "<provider>_stream/ours", turns of
// `deltas` deltas through the engine, against "<provider>_stream/baseline",
// jq over the same lines, with their throughput ratio.
inline int run_pair(int argc, char** argv, std::string_view variable, const char* fake, std::string_view provider,
                    long deltas, std::string_view extra = "") {
  const std::string name(provider);
  // A turn of ours takes a fraction of a second and varies with where the
  // system puts the engine's threads, so eight are averaged; jq's run takes
  // seconds and is steady.
  benchmark::RegisterBenchmark((name + "_stream/ours").c_str(),
                               [=](benchmark::State& state) { engine_turns(state, variable, fake, provider, deltas, extra); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(8);
  benchmark::RegisterBenchmark((name + "_stream/baseline").c_str(),
                               [=](benchmark::State& state) { jq_over_lines(state, fake, deltas); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.pairs(bench::Ratio::Throughput);
  return bench::run(reporter);
}

}  // namespace agent_stream
