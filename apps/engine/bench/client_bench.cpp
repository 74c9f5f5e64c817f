// The desktop's side of the engine connection: decoding about 100 MB of
// envelope lines next to nlohmann's parse of the same lines, and commands
// through the client to the fake engine and back next to the same lines
// echoed by `cat`, each in the same run.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench_ratio.h"
#include "base/system.h"
#include "engine/base_names.h"
#include "engine/client/client.h"
#include "engine/protocol/envelope.h"

// Measures two pairs of benchmarks, one for decoding and one for round trips. Both decoders walk
// the same lines from corpus(), which is built once and kept for the whole process, and report
// bytes. Both round-trip cases build their commands with send_for, keep a single command in flight
// and report items, one for each round trip. main fills the corpus before it registers and runs
// anything, so building it falls outside the timed loops.
extern char** environ;

namespace {

using namespace engine;
namespace event = protocol::event;
namespace command = protocol::command;

// A floor, not a cap: the corpus ends with the line that reaches it, so its real size can be
// larger by part of one line.
constexpr std::size_t k_corpus_bytes = 100'000'000;
constexpr int k_round_trips = 10'000;

std::string line_of(const protocol::Envelope& envelope) {
  std::string text;
  (void)protocol::encode_envelope(text, envelope);
  return text;
}

// Text pieces and activities as a busy turn streams them, with a change set
// of several MiB every so often.
const std::vector<std::string>& corpus() {
  // Built on the first call and never deleted, so references to the lines stay valid until the
  // process ends.
  static const std::vector<std::string>* lines = [] {
    auto* out = new std::vector<std::string>();
    std::string piece = "Here is the change you asked for: the parser now keeps \"quoted\" names and tabs\tin one pass. ";
    protocol::Activity activity;
    activity.id = "call_01";
    activity.kind = protocol::ActivityKind::Command;
    activity.title = "Run tests";
    activity.input = "ctest -j3 --output-on-failure";
    activity.output = std::string(2000, 'o');
    activity.state = protocol::ActivityState::Completed;
    activity.exit_code = 0;
    activity.duration_ms = 1234;
    // The eight files hold 600,000 bytes of text each (250,000 before, 250,000 after, 100,000 of
    // patch), 4.8 MB in all before encoding.
    changes::ChangeSet set;
    for (int file = 0; file < 8; ++file) {
      changes::FileChange change;
      change.path = "src/module_" + std::to_string(file) + ".cpp";
      change.before = std::string(250'000, 'b');
      change.after = std::string(250'000, 'a');
      change.patch = std::string(100'000, 'p');
      change.undoable = true;
      set.files.push_back(std::move(change));
    }
    const std::string text = line_of({{3, 17}, 42, event::Text{"msg_01", piece, true}});
    const std::string act = line_of({{3, 17}, 42, event::Activity{activity}});
    const std::string output = line_of({{3, 17}, 42, event::ActivityOutput{"call_01", piece + "\n"}});
    const std::string changed = line_of({{3, 17}, 42, event::Changes{set}});
    std::size_t total = 0;
    for (std::size_t index = 0; total < k_corpus_bytes; ++index) {
      // The tests run in order, so the rarest line wins. Index 19999 gives the change set, where
      // the later tests would have picked text; 0, 10 and 20 give activities; 3, 6 and 9 give
      // output; 1, 2 and 4 give text. Thirty lines in a row without a change set hold 3
      // activities, 9 outputs and 18 texts.
      const std::string& next = index % 20000 == 19999 ? changed : index % 10 == 0 ? act : index % 3 ? text : output;
      out->push_back(next);
      total += next.size();
    }
    return out;
  }();
  return *lines;
}

// Adds up the real line lengths, since the corpus overshoots its target; it is called after the
// timed loop, so the walk costs the result nothing.
std::int64_t corpus_bytes() {
  std::int64_t total = 0;
  for (const std::string& line : corpus())
    total += static_cast<std::int64_t>(line.size());
  return total;
}

void decode_ours(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& line : corpus()) {
      auto envelope = protocol::decode_envelope(line);
      if (!envelope)
        state.SkipWithError(envelope.error().message.c_str());
      // Keeps the optimizer from dropping a decode whose result is otherwise unused.
      benchmark::DoNotOptimize(envelope);
    }
  }
  state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

void decode_baseline(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& line : corpus()) {
      // Builds a generic tree that keeps the order of the keys, without turning it into typed
      // events.
      auto tree = nlohmann::ordered_json::parse(line);
      benchmark::DoNotOptimize(tree);
    }
  }
  state.SetBytesProcessed(state.iterations() * corpus_bytes());
}

// The page's id is the first half of the chat's key, so a caller passes the id of the page it
// listens on, and a fresh turn number for each command.
command::Send send_for(std::uint64_t page, std::uint64_t turn) {
  command::Send send;
  send.chat = {page, 1};
  send.turn = turn;
  send.provider = protocol::Provider::Claude;
  send.cwd = "/home/user/projects/tavrolith";
  send.text = "Please look at the parser once more.";
  return send;
}

// Each command goes out and its turn's "done" comes back before the next.
void round_trips_ours(benchmark::State& state) {
  ::setenv("TAVROLITH_FAKE_ENGINE", "normal", 1);
  client::ClientOptions options;
  options.engine = TAVROLITH_FAKE_ENGINE;
  client::Client client = client::Client::start(std::move(options));
  client::Page page = client.subscribe();
  std::uint64_t turn = 0;
  // The engine starts with the first command; the rest are measured warm.
  (void)page.send(send_for(page.id(), ++turn));
  // Reads past other events until a "done" arrives. It does not look at which turn ended, so it is
  // correct only while one command is outstanding. The 30 seconds apply to each wait for an
  // envelope, not to the whole turn.
  auto wait_done = [&] {
    while (auto envelope = page.events().recv_for(std::chrono::seconds(30))) {
      if (std::holds_alternative<event::Done>(envelope->event))
        return true;
    }
    return false;
  };
  if (!wait_done())
    state.SkipWithError("the fake engine did not answer");
  for (auto _ : state) {
    for (int index = 0; index < k_round_trips; ++index) {
      (void)page.send(send_for(page.id(), ++turn));
      if (!wait_done()) {
        state.SkipWithError("the fake engine did not answer");
        break;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * k_round_trips);
}

// The same command lines written to `cat` and read back one at a time.
void round_trips_baseline(benchmark::State& state) {
  system::Pipe in = MUST(system::pipe2());
  system::Pipe out = MUST(system::pipe2());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
  char cat[] = "/bin/cat";
  char* argv[] = {cat, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, cat, &actions, nullptr, argv, environ) != 0)
    panic("cannot start cat");
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copies of these ends. If the parent kept the write end of the output
  // pipe open, a read after cat had died would block instead of reporting end of file.
  in.read.reset();
  out.write.reset();
  std::string line = MUST(protocol::encode_command(send_for(1, 1))) + "\n";
  std::vector<char> buffer(65536);
  for (auto _ : state) {
    for (int index = 0; index < k_round_trips; ++index) {
      (void)system::write_all(in.write.get(), line);
      std::size_t got = 0;
      // A pipe may hand a line back in pieces, so bytes are counted until the whole line has
      // returned. Nothing else is in flight, so they can only belong to this line.
      while (got < line.size()) {
        ssize_t read = ::read(out.read.get(), buffer.data(), buffer.size());
        if (read <= 0)
          break;
        got += static_cast<std::size_t>(read);
      }
    }
  }
  // cat exits when its input ends, so this must come before the wait below, which would otherwise
  // never return.
  in.write.reset();
  int status = 0;
  ::waitpid(pid, &status, 0);
  state.SetItemsProcessed(state.iterations() * k_round_trips);
}

}  // namespace

int main(int argc, char** argv) {
  (void)corpus();
  benchmark::RegisterBenchmark("decode_100MB_of_envelopes/ours", decode_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("decode_100MB_of_envelopes/baseline", decode_baseline)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  // Three iterations of 10,000 commands make 30,000 timed round trips. The fixed count spares the
  // library its search for one, which would call the function, and start a client, several times.
  // Real time is used because much of the work happens outside the calling thread, where its CPU
  // time would not show it.
  benchmark::RegisterBenchmark("round_trips_10000/ours", round_trips_ours)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(3);
  benchmark::RegisterBenchmark("round_trips_10000/baseline", round_trips_baseline)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(3);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.pairs(bench::Ratio::Throughput);
  return bench::run(reporter);
}
