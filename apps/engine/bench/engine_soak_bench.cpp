// The engine's memory over many short turns: 200 turns of a few deltas each
// through the real engine with the fake Claude Code, in one chat and in a new
// chat per turn (closed after it), with the engine's resident memory read after every turn.
// The counters give the curve (after the first turn, after 20, 50, 100 and
// 200) and the growth per turn over the last 100; a bounded engine keeps the
// last near zero. Each turn's time is the iteration time.
#include <fstream>
#include <map>
#include <string>

#include "agent_stream.h"

namespace {

using namespace agent_stream;

long resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:"))
      return std::stol(line.substr(6));
  return 0;
}

// `new_chats`: every turn opens a chat of its own (a new thread, as a user
// who starts a thread per question) and closes it after its done, else all
// run in one.
void soak(benchmark::State& state, bool new_chats) {
  Folders folders;
  std::filesystem::create_directories(folders.root / "chat");
  std::vector<std::string> env = {"HOME=" + folders.root.string(), "PATH=/usr/bin:/bin",
                                  "TAVROLITH_DATA_DIR=" + (folders.root / "data").string(),
                                  std::string("TAVROLITH_CLAUDE=") + TAVROLITH_FAKE_CLAUDE};
  auto send = [&](std::uint64_t turn) {
    const std::uint64_t thread = new_chats ? turn + 1 : 2;
    return R"({"type":"send","chat":{"page":1,"thread":)" + std::to_string(thread) + R"(},"turn":)" +
           std::to_string(turn) + R"(,"provider":"claude","cwd":")" + (folders.root / "chat").string() +
           R"(","text":"STREAM 20"})" + "\n";
  };
  Child engine = start({TAVROLITH_ENGINE_PROGRAM}, env);
  std::uint64_t turn = 0;
  std::map<std::uint64_t, long> curve;
  for (auto _ : state) {
    MUST(system::write_all(engine.input.get(), send(++turn)));
    read_done(engine.output.get());
    // A thread the user is done with: its chat is closed, and all the
    // engine kept for it may go.
    if (new_chats)
      MUST(system::write_all(engine.input.get(), R"({"type":"close_chat","chat":{"page":1,"thread":)" +
                                                     std::to_string(turn + 1) + "}}\n"));
    state.PauseTiming();
    if (turn == 1 || turn == 20 || turn == 50 || turn == 100 || turn == 200)
      curve[turn] = resident_kb(engine.pid);
    state.ResumeTiming();
  }
  for (const auto& [at, kb] : curve)
    state.counters["rss_MB_at_" + std::to_string(at)] = static_cast<double>(kb) / 1024.0;
  if (curve.contains(100) && curve.contains(200))
    state.counters["kB_per_turn_100_200"] = static_cast<double>(curve[200] - curve[100]) / 100.0;
  engine.input.reset();
  drain(engine.output.get());
  reap(engine);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("soak/one_chat", [](benchmark::State& state) { soak(state, false); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(200);
  benchmark::RegisterBenchmark("soak/chat_per_turn", [](benchmark::State& state) { soak(state, true); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(200);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  for (const char* name : {"soak/one_chat", "soak/chat_per_turn"}) {
    reporter.counter(std::string(name) + ": engine RSS after 1 turn (MB)", name, "rss_MB_at_1")
        .counter(std::string(name) + ": after 20 (MB)", name, "rss_MB_at_20")
        .counter(std::string(name) + ": after 50 (MB)", name, "rss_MB_at_50")
        .counter(std::string(name) + ": after 100 (MB)", name, "rss_MB_at_100")
        .counter(std::string(name) + ": after 200 (MB)", name, "rss_MB_at_200")
        .counter(std::string(name) + ": kB per turn, turns 100-200", name, "kB_per_turn_100_200");
  }
  return bench::run(reporter);
}
