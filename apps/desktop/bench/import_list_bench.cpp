// Frames of the setup's import step with five ticked folders while the
// chat searches' results arrive in batches of 50 (the list starting over
// with its first batch once all have come): 2,000 listed chats against 20
// in the same run.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_desktop.h"
#include "bench_ratio.h"

namespace {

using desktop::shell::Desktop;
using desktop::settings::SetupStep;
namespace protocol = engine::protocol;

constexpr std::size_t k_folders = 5;
constexpr std::size_t k_batch = 50;

struct ImportBench : desktop::bench::BenchDesktop {
  std::vector<desktop::ai::import::Listed> chats;
  std::size_t arrived = 0;

  explicit ImportBench(std::size_t count)
      : BenchDesktop([](Desktop& d, fendrel::Window& w, fendrel::Context<Desktop>& dcx) {
          d.projects_path = std::filesystem::path("/bench/data/projects.json");
          d.open_setup(SetupStep::Import, true, w, dcx);
          for (std::size_t i = 0; i < k_folders; ++i) {
            const std::filesystem::path folder = "/bench/src/project-" + std::to_string(i);
            d.setup->folders.push_back(folder);
            desktop::ai::import::Finder finder = desktop::ai::import::Finder::make(folder, {}, i + 2);
            finder.stage = 2;
            d.setup->finders.emplace_back(folder, std::move(finder));
          }
        }) {
    const auto now = static_cast<std::int64_t>(desktop::shell::onboarding::now_seconds());
    for (std::size_t i = 0; i < count; ++i)
      chats.push_back({i % 2 ? protocol::Provider::Codex : protocol::Provider::Claude,
                       {"chat-" + std::to_string(i), "Past chat number " + std::to_string(i) + " about the build",
                        now - static_cast<std::int64_t>(i) * 3'600}});
    frame();
  }
  // One batch more (after the last, the list starts over), then the frame
  // it asks for.
  void batch_frame() {
    update([&](Desktop& d, fendrel::Window&, fendrel::Context<Desktop>& dcx) {
      auto& finders = d.setup->finders;
      // Starting over, the first batch comes with the emptied list: every
      // frame shows chats, so the 20 of the baseline are listed in each.
      if (arrived >= chats.size()) {
        for (auto& [folder, finder] : finders)
          finder.results.clear();
        d.setup->chosen_chats.clear();
        arrived = 0;
      }
      const std::size_t end = std::min(chats.size(), arrived + k_batch);
      for (; arrived < end; ++arrived) {
        finders[arrived * k_folders / chats.size()].second.results.push_back(chats[arrived]);
        d.setup->chosen_chats.insert(chats[arrived].second.id);
      }
      dcx.notify();
    });
    frame();
  }
};

void BM_Few(benchmark::State& state) {
  ImportBench bench(20);
  for (auto _ : state)
    bench.batch_frame();
}

void BM_Many(benchmark::State& state) {
  ImportBench bench(2000);
  for (auto _ : state)
    bench.batch_frame();
}

BENCHMARK(BM_Few)->Name("import-list/20")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Many)->Name("import-list/2000")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("import step frame, 2,000 chats / 20 chats", "import-list/2000", "import-list/20");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
