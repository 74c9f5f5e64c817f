// The engine's start-up and throughput: the real program's handshake and
// command handling over pipes, and the envelope writer in process, each next
// to `cat` moving the same bytes in the same run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "base/system.h"
#include "engine/base_names.h"
#include "engine/protocol/envelope.h"
#include "engine/runtime/runtime.h"
#include "engine/server/writer.h"

extern char** environ;

namespace {

using namespace engine;

// A child with standard input and output piped.
struct Child {
  pid_t pid = -1;
  system::Fd input;
  system::Fd output;
};

Child start(const char* program, int input_fd = -1) {
  system::Pipe in = MUST(system::pipe2());
  system::Pipe out = MUST(system::pipe2());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input_fd >= 0 ? input_fd : in.read.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
  char* argv[] = {const_cast<char*>(program), nullptr};
  Child child;
  if (posix_spawn(&child.pid, program, &actions, nullptr, argv, environ) != 0)
    panic(std::string("cannot start ") + program);
  posix_spawn_file_actions_destroy(&actions);
  child.input = std::move(in.write);
  child.output = std::move(out.read);
  return child;
}

void finish(Child& child) {
  child.input.reset();
  char buffer[65536];
  while (::read(child.output.get(), buffer, sizeof buffer) > 0) {
  }
  int status = 0;
  ::waitpid(child.pid, &status, 0);
}

// Reads until `lines` line feeds have come; returns the bytes read.
std::size_t read_lines(int fd, std::size_t lines) {
  std::size_t seen = 0, bytes = 0;
  char buffer[65536];
  while (seen < lines) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0)
      break;
    bytes += static_cast<std::size_t>(got);
    for (ssize_t i = 0; i < got; ++i)
      seen += buffer[i] == '\n';
  }
  return bytes;
}

// From process start to the answer of the first `reconnect`.
void handshake(benchmark::State& state, const char* program) {
  for (auto _ : state) {
    Child child = start(program);
    MUST(system::write_all(child.input.get(), "{\"type\":\"reconnect\"}\n"));
    read_lines(child.output.get(), 1);
    state.PauseTiming();
    finish(child);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}

// One private temporary folder for the run, removed at its end, for the
// files the benchmarks feed from and for the engine's data folder.
struct TemporaryFolder {
  std::filesystem::path path;
  TemporaryFolder() {
    path = MUST(system::mkdtemp(std::filesystem::temp_directory_path() / "tavrolith-engine-bench-XXXXXX"));
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
};

std::string commands_file(const std::filesystem::path& folder, std::size_t count) {
  std::string path = (folder / "commands.jsonl").string();
  std::ofstream file(path);
  for (std::size_t i = 0; i < count; ++i)
    file << "{\"type\":\"reconnect\"}\n";
  return path;
}

// N commands piped in; time until all N answers are out.
void commands(benchmark::State& state, const char* program, const std::filesystem::path& folder) {
  constexpr std::size_t k_count = 20000;
  std::string path = commands_file(folder, k_count);
  for (auto _ : state) {
    system::Fd file = MUST(system::open(path, O_RDONLY));
    Child child = start(program, file.get());
    read_lines(child.output.get(), k_count);
    finish(child);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(k_count));
}

// What one busy session sends: streamed pieces of one message, with a status
// now and then that makes the writer flush at once.
std::vector<protocol::Envelope> text_pieces(std::size_t count) {
  std::vector<protocol::Envelope> pieces;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 100 == 99)
      pieces.push_back(protocol::Envelope{{1, 1}, 1, protocol::event::Status{"Running tests"}});
    else
      pieces.push_back(protocol::Envelope{{1, 1}, 1, protocol::event::Text{"m", "a streamed piece of answer text ", true}});
  }
  return pieces;
}

constexpr std::size_t k_pieces = 50000;

void writer_ours(benchmark::State& state) {
  std::vector<protocol::Envelope> pieces = text_pieces(k_pieces);
  system::Fd sink = MUST(system::open("/dev/null", O_WRONLY));
  runtime::Runtime runtime;
  for (auto _ : state) {
    auto [sender, receiver] = runtime::unbounded<protocol::Envelope>();
    auto pending = std::make_shared<std::atomic<std::size_t>>(0);
    for (const protocol::Envelope& piece : pieces) {
      pending->fetch_add(1);
      (void)sender.send(piece);
    }
    { auto dropped = std::move(sender); }
    server::WriterOptions options{sink.get(), 2, std::chrono::milliseconds(40)};
    Result<void> written = runtime.block_on(server::run_writer(std::move(receiver), pending, options));
    benchmark::DoNotOptimize(written);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(k_pieces));
}

void writer_baseline(benchmark::State& state, const std::filesystem::path& folder) {
  std::string path = (folder / "envelopes.jsonl").string();
  {
    std::string all;
    for (const protocol::Envelope& piece : text_pieces(k_pieces)) {
      (void)protocol::encode_envelope(all, piece);
      all += '\n';
    }
    std::ofstream(path) << all;
  }
  for (auto _ : state) {
    system::Fd file = MUST(system::open(path, O_RDONLY));
    Child child = start("/bin/cat", file.get());
    read_lines(child.output.get(), k_pieces);
    finish(child);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(k_pieces));
}

}  // namespace

int main(int argc, char** argv) {
  const TemporaryFolder folder;
  const std::filesystem::path& files = folder.path;
  // The engine keeps its state and logs there, not in the developer's own
  // data folder.
  MUST(system::setenv("TAVROLITH_DATA_DIR", (folder.path / "data").string()));
  benchmark::RegisterBenchmark("handshake/ours", [](benchmark::State& s) { handshake(s, TAVROLITH_ENGINE_PROGRAM); })
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("handshake/baseline", [](benchmark::State& s) { handshake(s, "/bin/cat"); })
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("commands/ours",
                               [&files](benchmark::State& s) { commands(s, TAVROLITH_ENGINE_PROGRAM, files); })
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("commands/baseline", [&files](benchmark::State& s) { commands(s, "/bin/cat", files); })
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("writer_lines/ours", writer_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("writer_lines/baseline", [&files](benchmark::State& s) { writer_baseline(s, files); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.pairs(bench::Ratio::Throughput);
  return bench::run(reporter);
}
