// Plan limits on the test platform: a frame of the accounts card with 20
// accounts of 6 limits each against one with a single account, a frame of
// the open limits popover with 9 tiles against one with a single tile, and
// the pool's choice of the next account among 200 against 2.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench_ratio.h"
#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/theme/palette.h"

namespace {

namespace fs = std::filesystem;
namespace protocol = engine::protocol;
using desktop::ai::Ai;
using desktop::ai::accounts::Account;
using desktop::ai::accounts::Accounts;

// Shared by the login and each folder account, so an account's share of the card has one size
// throughout. main also prints it.
constexpr int k_limits_per_account = 6;

// Builds a limit from its index alone, so two runs differ only in the times, which hang on the
// caller's now. The percentage climbs by 9 and starts over after ten: index 0 gives 10, index 5
// gives 55, index 9 gives 91, so it stays below 100.
engine::usage::Limit bench_limit(int index, std::uint64_t now) {
  static const char* const labels[] = {"five_hour", "seven_day", "seven_day_opus", "Monthly", "Weekly · Sonnet", "primary"};
  engine::usage::Limit limit;
  limit.id = "limit-" + std::to_string(index);
  limit.label = labels[index % 6];
  // Even indexes get a window of 300 minutes and odd ones none, so a set of six holds three of
  // each kind.
  limit.duration_mins = index % 2 == 0 ? std::optional<std::uint64_t>(300) : std::nullopt;
  limit.used_percent = 10.0 + 9.0 * (index % 10);
  limit.resets_at = now + 3600 + 60 * static_cast<std::uint64_t>(index);
  limit.observed_at = now - 120;
  return limit;
}

// Identity, label and folder all follow from the index, so no two accounts of a registry share
// them. The label starts at "Account 2" for index 0.
Account bench_account(int index, std::uint64_t now) {
  Account account;
  account.provider = protocol::Provider::Claude;
  // The folder name is index + 1 as 32 hex digits padded with zeros, so index 9 ends in "0a".
  // BM_Pick names the current account by this path, so it has to stay unique.
  account.dir = fs::path("/bench/data/accounts/claude") / fmt::format("{:032x}", index + 1);
  account.label = "Account " + std::to_string(index + 2);
  account.identity = engine::accounts::Identity{"key-" + std::to_string(index),
                                                "user" + std::to_string(index) + "@example.com", std::string("Max")};
  for (int i = 0; i < k_limits_per_account; ++i)
    account.limits.push_back(bench_limit(i, now));
  return account;
}

// The clock value is signed. Clamping it at 0 before the cast keeps a negative one from turning
// into a huge unsigned time.
std::uint64_t wall_now() {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, desktop::ai::thread_view::now()));
}

// The window's content: the accounts card or the footer's limits chip.
struct LimitsFrame {
  fendrel::Entity<Ai> panel;
  // True draws the accounts card, false the limits chip. LimitsWindow fills the registry and the
  // thread to suit the same flag, so the two must agree.
  bool card = true;

  // Both views are built by methods of Ai that need its own context, hence the update of the panel
  // inside the render. When the chosen method returns nothing, the root stays an empty box 760
  // pixels wide.
  fendrel::Div render(fendrel::Window& window, fendrel::Context<LimitsFrame>& cx) {
    fendrel::Div root = fendrel::div();
    root.style().size.width = fendrel::Length(fendrel::px(760));
    panel.update(cx.app(), [&](Ai& ai, Ai::Cx& acx) {
      std::optional<fendrel::AnyElement> shown =
          card ? ai.accounts_card(protocol::Provider::Claude, window, acx) : ai.limits_chip(900, window, acx);
      // auto(...) first moves root into a temporary, so the assignment never has root itself on
      // both sides, even if child returns a reference to the object it was called on.
      if (shown)
        root = auto(std::move(root)).child(std::move(*shown));
    });
    return root;
  }
};

// The constructor does all the set-up and draws one frame, so that the benchmarks time nothing but
// later calls of frame. Members are destroyed in reverse order, so cx outlives the engine pointer
// and the window handle.
struct LimitsWindow {
  fendrel::testing::TestAppContext cx;
  std::shared_ptr<desktop::testing::FakeEngine> engine = desktop::testing::FakeEngine::make();
  // Empty until the constructor has opened the window. frame dereferences it without a check.
  std::optional<fendrel::AnyWindowHandle> window;

  // The card of `accounts` folder accounts (none: the login alone, with its
  // limits), or the open popover of `tiles` limits.
  LimitsWindow(bool card, int count) {
    // Read once, so that all limits of the fixture are placed around the same moment.
    const std::uint64_t now = wall_now();
    cx.update([&](fendrel::App& app) {
      fendrel_component::init(app);
      app.set_global(tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true));
      Accounts registry;
      registry.add_defaults();
      registry.list[0].identity = engine::accounts::Identity{"own", "me@example.com", std::string("Max")};
      // The login at index 0 counts as one of the accounts, so the loop adds count - 1 more: 19
      // for a count of 20, none for a count of 1.
      if (card)
        for (int i = 0; i + 1 < count; ++i)
          registry.list.push_back(bench_account(i, now));
      for (int i = 0; i < k_limits_per_account; ++i)
        registry.list[0].limits.push_back(bench_limit(i, now));
      // The registry becomes a global before the window opens, so the panel made in the callback
      // below can already find it. The local one is moved from and must not be used afterwards.
      app.set_global(std::move(registry));
      fendrel::WindowOptions options;
      options.window_bounds = fendrel::WindowBounds::windowed({{}, {fendrel::px(900), fendrel::px(1400)}});
      auto opened = app.open_window(std::move(options), [&](fendrel::Window& w, fendrel::App& app) {
        fendrel::Entity<Ai> panel = app.new_entity<Ai>([&](fendrel::Context<Ai>& c) {
          Ai made = Ai::make("/tmp/tavrolith-limits-bench", engine, std::nullopt, w, c);
          made.sidebar_visible = false;
          made.threads[0].provider = protocol::Provider::Claude;
          if (!card) {
            // Limits of the thread's turns that the registry does not hold.
            for (int i = 0; i < count; ++i) {
              engine::usage::Limit limit = bench_limit(i, now);
              // bench_limit repeats its labels after six, so tiles 0 and 6 would both read
              // "five_hour". Own ids and labels keep all nine tiles distinct.
              limit.id = "tile-" + std::to_string(i);
              limit.label = "Tile " + std::to_string(i);
              made.threads[0].usage.limits.push_back(std::move(limit));
            }
            made.limits_open = true;
          }
          return made;
        });
        // The frame holds a handle to the same panel that was just set up, not a second panel.
        return fendrel::AnyView(
            app.new_entity<LimitsFrame>([&](fendrel::Context<LimitsFrame>&) { return LimitsFrame{panel, card}; }));
      });
      if (!opened)
        std::abort();
      window = *opened;
    });
    // The login was given its six limits above for either mode. For the popover they are taken out
    // again before the frame below, which leaves the thread's tiles as the only limits this
    // fixture supplies.
    if (!card)
      cx.update([&](fendrel::App& app) { app.global_mut<Accounts>().list[0].limits.clear(); });
    // Pending work is finished and a frame drawn here, so neither the start-up tasks nor the first
    // layout falls into the timed loop.
    cx.run_until_parked();
    frame();
  }

  // Nothing changes between two passes, so the drawing has to be forced: refresh marks the window,
  // and must_render asks for a render even without a need to present.
  void frame() {
    fendrel::testing::in_window(cx, *window, [](fendrel::Window& w, fendrel::App&) { w.refresh(); });
    fendrel::testing::test_window(cx, *window).simulate_request_frame({.must_present = false, .must_render = true});
  }
};

void BM_Card(benchmark::State& state, int accounts) {
  LimitsWindow bench(true, accounts);
  for (auto _ : state)
    bench.frame();
}

void BM_Popover(benchmark::State& state, int tiles) {
  LimitsWindow bench(false, tiles);
  for (auto _ : state)
    bench.frame();
}

void BM_Pick(benchmark::State& state, int accounts) {
  const std::uint64_t now = wall_now();
  Accounts registry;
  registry.add_defaults();
  for (int i = 0; i < accounts; ++i)
    registry.list.push_back(bench_account(i, now));
  // Every account but the current one's predecessor is held: the walk goes
  // all the way round before it finds room.
  for (std::size_t i = 2; i < registry.list.size(); ++i)
    if (registry.list[i].provider == protocol::Provider::Claude && i + 1 < registry.list.size())
      registry.list[i].held_until = now + 3600;
  // The current account is the last in the list, named by a copy of its folder.
  const std::optional<fs::path> current = registry.list.back().dir;
  const std::vector<std::optional<fs::path>> running;
  // Accepts any folder, so this filter rules out no account and the holds alone make the
  // difference.
  const auto any = [](const std::optional<fs::path>&) { return true; };
  for (auto _ : state) {
    const Account* chosen = registry.pick(protocol::Provider::Claude, current, running, now, any);
    benchmark::DoNotOptimize(chosen);
  }
}

// main refers to the benchmarks by these names, so a rename has to be made in both places.
BENCHMARK_CAPTURE(BM_Card, twenty, 20)->Name("card/20-accounts")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Card, one, 1)->Name("card/1-account")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Popover, nine, 9)->Name("popover/9-tiles")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Popover, one, 1)->Name("popover/1-tile")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Pick, many, 200)->Name("pick/200-accounts")->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Pick, few, 2)->Name("pick/2-accounts")->Unit(benchmark::kNanosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The aim is only printed. Nothing in main compares the result with it, and the exit code is 0
  // either way.
  std::printf("accounts of %d limits; aim: the 20-account card within 4x the one-account card\n", k_limits_per_account);
  bench::RatioReporter reporter;
  reporter.ratio("card: 20 accounts / 1 account", "card/20-accounts", "card/1-account")
      .ratio("limits popover: 9 tiles / 1 tile", "popover/9-tiles", "popover/1-tile")
      .ratio("pick: 200 accounts / 2", "pick/200-accounts", "pick/2-accounts");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
