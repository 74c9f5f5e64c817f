// Streamed text from Claude Code to the desktop: the fake Claude Code writes
// 200,000 text deltas as fast as it can, and the real engine carries them from
// the agent's pipe to its own standard output, next to `jq -c .` reading the
// very same lines in the same run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "base/system.h"
#include "engine/base_names.h"

namespace {

using namespace engine;

constexpr long k_deltas = 200000;

struct Child {
  pid_t pid = -1;
  system::Fd input;
  system::Fd output;
};

Child start(const std::vector<std::string>& argv_text, const std::vector<std::string>& env_text, int input_fd = -1,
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

void reap(Child& child) {
  int status = 0;
  ::waitpid(child.pid, &status, 0);
}

// Reads until a line holds `marker`; everything read is dropped.
void read_until(int fd, std::string_view marker) {
  std::string window;
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0)
      panic("the stream ended before its marker");
    window.append(buffer, static_cast<std::size_t>(got));
    if (window.find(marker) != std::string::npos)
      return;
    if (window.size() > marker.size())
      window.erase(0, window.size() - marker.size());
  }
}

void drain(int fd) {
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

// The engine with the fake Claude Code: each iteration is one turn of the
// deltas, from the send to the turn's done, in a chat whose agent is already
// running, so that only the way from the agent's pipe to the engine's
// standard output is timed.
void stream_ours(benchmark::State& state) {
  Folders folders;
  std::filesystem::create_directories(folders.root / "chat");
  std::vector<std::string> env = {"HOME=" + folders.root.string(), "PATH=/usr/bin:/bin",
                                  "TAVROLITH_DATA_DIR=" + (folders.root / "data").string(),
                                  std::string("TAVROLITH_CLAUDE=") + TAVROLITH_FAKE_CLAUDE};
  auto send = [&](std::uint64_t turn, long deltas) {
    return R"({"type":"send","chat":{"page":1,"thread":2},"turn":)" + std::to_string(turn) +
           R"(,"provider":"claude","cwd":")" + (folders.root / "chat").string() + R"(","text":"STREAM )" +
           std::to_string(deltas) + "\"}\n";
  };
  Child engine = start({TAVROLITH_ENGINE_PROGRAM}, env);
  MUST(system::write_all(engine.input.get(), send(1, 1)));
  read_until(engine.output.get(), R"("type":"done")");
  std::uint64_t turn = 1;
  for (auto _ : state) {
    MUST(system::write_all(engine.input.get(), send(++turn, k_deltas)));
    read_until(engine.output.get(), R"("type":"done")");
  }
  engine.input.reset();
  drain(engine.output.get());
  reap(engine);
  state.SetItemsProcessed(state.iterations() * k_deltas);
}

// jq over the same lines, from a file, to a pipe that is read to its end.
void stream_baseline(benchmark::State& state) {
  Folders folders;
  std::filesystem::path lines = folders.root / "lines.jsonl";
  {
    system::Fd file = MUST(system::open(lines, O_WRONLY | O_CREAT | O_TRUNC, 0600));
    Child dump = start({TAVROLITH_FAKE_CLAUDE, "--dump", std::to_string(k_deltas)}, {}, -1, file.get());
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
  state.SetItemsProcessed(state.iterations() * k_deltas);
}

// A turn of ours takes a fraction of a second and varies with where the
// system puts the engine's threads, so eight are averaged; jq's run takes
// seconds and is steady.
BENCHMARK(stream_ours)->Name("claude_stream/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(stream_baseline)->Name("claude_stream/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.pairs(bench::Ratio::Throughput);
  return bench::run(reporter);
}
