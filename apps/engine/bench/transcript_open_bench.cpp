// Opening a past Claude Code session: a 100 MB transcript made here (prompts,
// replies, tool calls and their results, one long chain) read into its
// messages, next to `jq -c .` reading the very same file in the same run.
#include <fcntl.h>

#include <cstdint>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "agent_stream.h"
#include "bench_ratio.h"
#include "engine/history/claude_conversation.h"

namespace {

using namespace engine;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A lower bound: the loop tests it before each line, so the file ends with the line that crosses
// it and is slightly longer.
constexpr std::uint64_t k_target_bytes = 100ull * 1024 * 1024;
constexpr const char* k_session = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";

struct Transcript {
  agent_stream::Folders folders;
  fs::path path;
  std::uint64_t bytes = 0;

  Transcript() {
    // The folder is "/srv/app" with its slashes turned into dashes and the file's stem is the
    // session id. ours() asks for that same folder and session, so these must change together.
    path = folders.root / "projects/-srv-app" / (std::string(k_session) + ".jsonl");
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    std::string words;
    // At least 4000 bytes, so the substr cuts of 300, 800 and 1500 below all come out at full
    // length.
    for (int i = 0; words.size() < 4000; ++i)
      words += "word" + std::to_string(i % 97) + (i % 13 == 0 ? ".\n" : " ");
    std::string parent;
    // Four lines make one turn: n = 0 is a prompt, 1 a reply with a tool call, 2 the tool's
    // result, 3 the closing reply, and n = 4 prompts again.
    for (std::uint64_t n = 0; bytes < k_target_bytes; ++n) {
      std::string uuid = "uuid-" + std::to_string(n);
      Json line;
      switch (n % 4) {
        case 0:
          // Only the very first line has a null parent; a later prompt names the reply before it,
          // which keeps the whole file one chain.
          line = {{"type", "user"}, {"uuid", uuid}, {"parentUuid", parent.empty() ? Json() : Json(parent)},
                  {"cwd", "/srv/app"}, {"timestamp", "2026-01-01T10:00:00Z"},
                  {"message", {{"role", "user"}, {"content", "Question " + std::to_string(n) + ": " + words.substr(0, 300)}}}};
          break;
        case 1:
          line = {{"type", "assistant"}, {"uuid", uuid}, {"parentUuid", parent}, {"timestamp", "2026-01-01T10:00:01Z"},
                  {"message", {{"role", "assistant"},
                               {"content", Json::array({{{"type", "text"}, {"text", words.substr(0, 1500)}},
                                                        {{"type", "tool_use"}, {"id", "tool-" + uuid}, {"name", "Bash"},
                                                         {"input", {{"command", "ls -la"}}}}})}}}};
          break;
        case 2:
          line = {{"type", "user"}, {"uuid", uuid}, {"parentUuid", parent}, {"timestamp", "2026-01-01T10:00:02Z"},
                  {"message", {{"role", "user"},
                               {"content", Json::array({{{"type", "tool_result"}, {"tool_use_id", "tool-x"},
                                                         {"content", words}}})}}}};
          break;
        default:
          line = {{"type", "assistant"}, {"uuid", uuid}, {"parentUuid", parent}, {"timestamp", "2026-01-01T10:00:03Z"},
                  {"message", {{"role", "assistant"}, {"content", Json::array({{{"type", "text"}, {"text", words.substr(0, 800)}}})}}}};
          break;
      }
      // dump() without an indent escapes the line feeds inside the text, so each record stays on
      // one line.
      std::string text = line.dump();
      text += '\n';
      out << text;
      bytes += text.size();
      parent = uuid;
    }
  }
};

// Made on the first call and shared by both benchmarks. Each calls it before its timed loop, so
// writing the file is not measured.
Transcript& transcript() {
  static Transcript made;
  return made;
}

void ours(benchmark::State& state) {
  Transcript& file = transcript();
  for (auto _ : state) {
    Result<std::vector<protocol::PastMessage>> messages = history::claude_conversation(file.folders.root, "/srv/app", k_session);
    // An empty conversation counts as a failure too, or a reader that found nothing would post an
    // excellent time.
    if (!messages || messages->empty())
      state.SkipWithError("the transcript did not open");
    benchmark::DoNotOptimize(messages);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
}

void baseline(benchmark::State& state) {
  Transcript& file = transcript();
  for (auto _ : state) {
    // Opened anew in each iteration, since a descriptor already read to its end would give jq no
    // input.
    system::Fd input = MUST(system::open(file.path, O_RDONLY));
    agent_stream::Child jq = agent_stream::start({"jq", "-c", "."}, {"PATH=/usr/bin:/bin"}, input.get());
    jq.input.reset();
    agent_stream::drain(jq.output.get());
    agent_stream::reap(jq);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
}

}  // namespace

int main(int argc, char** argv) {
  // Real time, because the baseline's work happens in a child process, which this process's own
  // CPU time would miss.
  benchmark::RegisterBenchmark("transcript_open/ours", ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
  benchmark::RegisterBenchmark("transcript_open/baseline", baseline)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(3);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.pairs(bench::Ratio::Throughput);
  return bench::run(reporter);
}
