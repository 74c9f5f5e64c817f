// What the accessibility bridge costs a window per frame, on a private
// accessibility stack (session bus, AT-SPI bus launcher, registry): a tree
// of 5,000 nodes handed over unchanged (what every frame of a still window
// sends while a screen reader listens: compared, nothing published) and
// with one label changed (one event), against the same update handed to a
// bridge whose switch is off, which drops it (what a window would pay
// without assistive technology if it handed its trees over at all; it
// hands none, its frames build no tree).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/atspi/atspi_bridge.h"
#include "fendrel/testing/atspi/atspi_session.h"

namespace {

using namespace fendrel;

constexpr std::size_t k_groups = 50;
constexpr std::size_t k_rows = 99;

// A window's tree: 50 lists of 99 rows and the lists, 5,000 nodes.
A11yTreeUpdate big_tree(const std::string& first_label) {
  A11yTreeUpdate update;
  A11yNode root(A11yRole::Window);
  root.label = "Bench";
  update.nodes.emplace_back(k_a11y_root_id, A11yNode{});
  std::size_t index = 0;
  for (std::size_t group = 0; group < k_groups; ++group) {
    const A11yNodeId list = 1'000'000 + group;
    root.push_child(list);
    A11yNode list_node(A11yRole::List);
    for (std::size_t row = 0; row < k_rows; ++row) {
      const A11yNodeId id = list * 1000 + row;
      list_node.push_child(id);
      A11yNode node(A11yRole::ListItem);
      const double y = static_cast<double>(index++) * 20;
      node.bounds = A11yRect{0, y, 400, y + 20};
      node.label = index == 1 ? first_label : "Row " + std::to_string(index);
      node.add_action(A11yAction::Click);
      update.nodes.emplace_back(id, std::move(node));
    }
    update.nodes.emplace_back(list, std::move(list_node));
  }
  update.nodes.front().second = std::move(root);
  update.tree = A11yTreeInfo{};
  return update;
}

// The stack and the bridge for the whole run.
struct Stack {
  std::optional<testing::AtspiSession> session;
  std::shared_ptr<atspi::Bridge> bridge;
  std::shared_ptr<const A11yTreeUpdate> initial;
};

Stack& stack() {
  static Stack s = [] {
    Stack made;
    base::Result<testing::AtspiSession> started = testing::AtspiSession::start(/*enabled=*/true);
    if (!started) {
      std::fprintf(stderr, "no accessibility stack: %s\n", started.error().message.c_str());
      std::exit(1);
    }
    made.session.emplace(std::move(*started));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", made.session->session_address().c_str(), 1);
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    ::unsetenv("DISPLAY");
    made.initial = std::make_shared<const A11yTreeUpdate>(big_tree("Row 1"));
    made.bridge = atspi::Bridge::shared("atspi-bridge-bench");
    made.bridge->add_window(
        1,
        atspi::WindowCallbacks{[tree = made.initial] { return tree; },
                               [](std::shared_ptr<const A11yActionRequest>) {}, [] {}},
        atspi::WindowPlacement{0, 0, 1280, 800});
    return made;
  }();
  return s;
}

// Waits until the bridge is published (or withdrawn) as `on` says.
void wait_published(bool on) {
  while (stack().bridge->counts().published != on)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Hands `update` over and waits until the bridge's thread is done with it.
void hand_over(const std::shared_ptr<const A11yTreeUpdate>& update, bool published) {
  atspi::Bridge& bridge = *stack().bridge;
  auto taken = [&] {
    const atspi::BridgeCounts counts = bridge.counts();
    return published ? counts.updates : counts.dropped;
  };
  const std::uint64_t before = taken();
  bridge.update_window(1, update, atspi::WindowPlacement{0, 0, 1280, 800});
  while (taken() == before)
    std::this_thread::yield();
}

void switched_on() {
  if (!stack().session->set_enabled(true))
    std::exit(1);
  wait_published(true);
}

void unchanged_5k(benchmark::State& state) {
  switched_on();
  const auto update = std::make_shared<const A11yTreeUpdate>(big_tree("Row 1"));
  hand_over(update, true);
  const std::uint64_t events = stack().bridge->counts().events;
  for (auto _ : state)
    hand_over(update, true);
  state.counters["events"] = static_cast<double>(stack().bridge->counts().events - events);
}

void one_label_5k(benchmark::State& state) {
  switched_on();
  const auto first = std::make_shared<const A11yTreeUpdate>(big_tree("Row 1"));
  const auto second = std::make_shared<const A11yTreeUpdate>(big_tree("First row"));
  bool flip = false;
  for (auto _ : state) {
    hand_over(flip ? first : second, true);
    flip = !flip;
  }
}

// The floor: the same hand-over to the bridge's thread, which drops it.
void switched_off_5k(benchmark::State& state) {
  if (!stack().session->set_enabled(false))
    std::exit(1);
  wait_published(false);
  const auto update = std::make_shared<const A11yTreeUpdate>(big_tree("Row 1"));
  for (auto _ : state)
    hand_over(update, false);
}

BENCHMARK(unchanged_5k)->Name("bridge_unchanged_5k_nodes")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(one_label_5k)->Name("bridge_one_label_5k_nodes")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(switched_off_5k)->Name("bridge_off_5k_nodes")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "microseconds per tree handed over",
                 "bridge_off_5k_nodes")
      .ratio("an unchanged tree of 5,000 nodes against the switched-off bridge", "bridge_unchanged_5k_nodes",
             "bridge_off_5k_nodes")
      .ratio("one changed label against the switched-off bridge", "bridge_one_label_5k_nodes", "bridge_off_5k_nodes");
  return bench::run(reporter);
}
