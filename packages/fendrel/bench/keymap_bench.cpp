// 100,000 keystrokes matched through a keymap of 2,000 bindings within a
// context stack 20 nodes deep (three entries in each node's context), pending
// sequences carried from one keystroke to the next as the window does, next
// to a baseline that only compares each keystroke with the first keystroke of
// every binding in turn. A second pair types the same keystrokes into a real
// window over the test platform, whose focused element sits 20 dispatch nodes
// deep: keystroke extraction, interceptors, the match within the focused
// path's contexts, actions dispatched along the path and the key listeners.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/keymap/keystroke_matcher.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace {

using namespace fendrel;

constexpr int k_depth = 20;
constexpr int k_bindings = 2000;
constexpr int k_keystrokes = 100'000;

template <int N>
class BenchAction final : public UnitAction<BenchAction<N>> {
 public:
  static constexpr std::string_view k_name = "bench::Action";
};

// A small deterministic generator, so both cases type the same keystrokes.
class Lcg {
 public:
  std::uint32_t next(std::uint32_t bound) {
    m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(m_state >> 33) % bound;
  }

 private:
  std::uint64_t m_state = 0x5eed;
};

// The keystrokes bindings use: five modifier sets over letters, digits and
// function keys.
std::vector<std::string> keystroke_pool() {
  const char* modifiers[] = {"ctrl-", "alt-", "ctrl-shift-", "ctrl-alt-", "super-"};
  std::vector<std::string> keys;
  for (char c = 'a'; c <= 'z'; ++c)
    keys.emplace_back(1, c);
  for (char c = '0'; c <= '9'; ++c)
    keys.emplace_back(1, c);
  for (int f = 1; f <= 12; ++f)
    keys.push_back(fmt::format("f{}", f));
  std::vector<std::string> pool;
  for (const char* modifier : modifiers) {
    for (const std::string& key : keys)
      pool.push_back(modifier + key);
  }
  return pool;
}

// Node i's context: its own name, its depth class and a mode.
std::vector<KeyContext> context_stack() {
  std::vector<KeyContext> stack;
  for (int i = 0; i < k_depth; ++i)
    stack.push_back(KeyContext::parse(fmt::format("Node{} Depth{} mode=m{}", i, i % 5, i % 3)));
  return stack;
}

// Predicates of every shape: most hold somewhere on the stack, some nowhere.
std::string predicate_text(Lcg& random) {
  int a = static_cast<int>(random.next(k_depth));
  int b = static_cast<int>(random.next(k_depth));
  switch (random.next(6)) {
    case 0: return fmt::format("Node{}", a);
    case 1: return fmt::format("Node{} && mode == m{}", a, b % 3);
    case 2: return fmt::format("Node{} > Node{}", a, b);
    case 3: return fmt::format("!Node{} || Depth{}", a, b % 5);
    case 4: return fmt::format("Elsewhere{}", a);
    default: return fmt::format("Depth{} && !Modal", a % 5);
  }
}

std::vector<KeyBinding> bindings(const std::vector<std::string>& pool) {
  Lcg random;
  std::vector<KeyBinding> list;
  list.reserve(k_bindings);
  for (int i = 0; i < k_bindings; ++i) {
    std::string keys = pool[random.next(static_cast<std::uint32_t>(pool.size()))];
    // One binding in ten is the second stroke of a "ctrl-k" sequence.
    if (random.next(10) == 0)
      keys = "ctrl-k " + keys;
    std::optional<std::string> context;
    if (random.next(10) != 0)
      context = predicate_text(random);
    std::optional<std::string_view> context_view;
    if (context)
      context_view = *context;
    switch (i % 4) {
      case 0: list.emplace_back(keys, BenchAction<0>(), context_view); break;
      case 1: list.emplace_back(keys, BenchAction<1>(), context_view); break;
      case 2: list.emplace_back(keys, BenchAction<2>(), context_view); break;
      default:
        // A few bindings hide others, as user keymaps do.
        if (i % 40 == 3)
          list.emplace_back(keys, NoAction(), context_view);
        else
          list.emplace_back(keys, BenchAction<3>(), context_view);
        break;
    }
  }
  return list;
}

// What is typed: keystrokes of the pool and a few unbound ones, with "ctrl-k"
// now and then starting a sequence.
std::vector<Keystroke> typed_keystrokes(const std::vector<std::string>& pool) {
  Lcg random;
  std::vector<Keystroke> typed;
  typed.reserve(k_keystrokes);
  for (int i = 0; i < k_keystrokes; ++i) {
    std::uint32_t pick = random.next(100);
    if (pick < 5)
      typed.push_back(*Keystroke::parse("ctrl-k"));
    else if (pick < 15)
      typed.push_back(*Keystroke::parse(fmt::format("{}", static_cast<char>('a' + random.next(26)))));
    else
      typed.push_back(*Keystroke::parse(pool[random.next(static_cast<std::uint32_t>(pool.size()))]));
  }
  return typed;
}

struct Fixture {
  Fixture() : typed(typed_keystrokes(pool)), stack(context_stack()) {
    keymap.borrow_mut()->add_bindings(bindings(pool));
  }

  std::vector<std::string> pool = keystroke_pool();
  CheckedCell<Keymap> keymap;
  std::vector<Keystroke> typed;
  std::vector<KeyContext> stack;
};

const Fixture& fixture() {
  static const Fixture* instance = new Fixture();
  return *instance;
}

void match_keystrokes(benchmark::State& state) {
  const Fixture& f = fixture();
  KeystrokeMatcher matcher(f.keymap);
  std::int64_t dispatched = 0;
  for (auto _ : state) {
    std::vector<Keystroke> pending;
    for (const Keystroke& keystroke : f.typed) {
      KeymatchResult result = matcher.dispatch_key(std::move(pending), keystroke, f.stack);
      dispatched += static_cast<std::int64_t>(result.bindings.size() + result.replays.size());
      pending = std::move(result.pending);
    }
    benchmark::DoNotOptimize(dispatched);
  }
  state.SetItemsProcessed(state.iterations() * k_keystrokes);
  state.counters["dispatched"] = static_cast<double>(dispatched) / static_cast<double>(state.iterations());
}

void compare_first_keystrokes(benchmark::State& state) {
  const Fixture& f = fixture();
  auto keymap = f.keymap.borrow();
  std::int64_t matches = 0;
  for (auto _ : state) {
    for (const Keystroke& keystroke : f.typed) {
      for (const KeyBinding& binding : keymap->bindings())
        matches += Keystroke::should_match(keystroke, binding.keystrokes().front());
    }
    benchmark::DoNotOptimize(matches);
  }
  state.SetItemsProcessed(state.iterations() * k_keystrokes);
}

// A chain of dispatch nodes, one per context of the stack, the last one
// focused; every node listens for one action kind and for key-downs.
struct Chain {
  using RequestLayoutState = NoState;
  using PrepaintState = std::vector<DispatchNodeId>;

  const std::vector<KeyContext>* contexts;
  FocusHandle focus;

  std::optional<ElementId> id() const { return std::nullopt; }
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>&, Window& window, App& app) {
    return {window.request_layout(Style(), {}, app), NoState{}};
  }
  std::vector<DispatchNodeId> prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, Window& window,
                                       App&) {
    DispatchTree& tree = window.next_dispatch_tree();
    std::vector<DispatchNodeId> ids;
    for (std::size_t i = 0; i < contexts->size(); ++i)
      ids.push_back(tree.push_node());
    tree.set_focus_id(focus.id());
    for (std::size_t i = 0; i < contexts->size(); ++i)
      tree.pop_node();
    return ids;
  }
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, std::vector<DispatchNodeId>& ids,
             Window& window, App&) {
    DispatchTree& tree = window.next_dispatch_tree();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      tree.set_active_node(ids[i]);
      tree.set_key_context((*contexts)[i]);
      window.on_action<BenchAction<1>>([](const BenchAction<1>&, DispatchPhase, Window&, App&) {});
      window.on_key_event<KeyDownEvent>([](const KeyDownEvent&, DispatchPhase, Window&, App&) {});
    }
    while (tree.active_node())
      tree.pop_node();
  }
};

struct ChainView {
  const std::vector<KeyContext>* contexts;
  FocusHandle focus;
  Chain render(Window&, Context<ChainView>&) { return Chain{contexts, focus}; }
};

void dispatch_through_window(benchmark::State& state) {
  const Fixture& f = fixture();
  testing::TestAppContext cx;
  FocusHandle focus = cx.with_app([](App& app) { return FocusHandle(app.focus_handles()); });
  AnyWindowHandle handle = cx.update([&](App& app) {
    app.bind_keys(bindings(f.pool));
    return *app.open_window({}, [&](Window&, App& app) {
      return AnyView(app.new_entity<ChainView>([&](Context<ChainView>&) { return ChainView{&f.stack, focus}; }));
    });
  });
  testing::TestWindow& window = *cx.platform()->window(handle.id);
  window.simulate_request_frame();
  cx.with_app([&](App& app) {
    static_cast<void>(app.update_window(handle, [&](AnyView&, Window& w, App&) { w.focus(focus); }));
  });
  window.simulate_request_frame();
  cx.run_until_parked();
  std::vector<PlatformInput> events;
  events.reserve(f.typed.size());
  for (const Keystroke& keystroke : f.typed)
    events.emplace_back(KeyDownEvent{keystroke, false, false});
  std::int64_t consumed = 0;
  for (auto _ : state) {
    for (const PlatformInput& event : events)
      consumed += !window.simulate_input(event).propagate;
    benchmark::DoNotOptimize(consumed);
  }
  state.SetItemsProcessed(state.iterations() * k_keystrokes);
  state.counters["consumed"] = static_cast<double>(consumed) / static_cast<double>(state.iterations());
}

BENCHMARK(dispatch_through_window)->Name("window_keystrokes/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(compare_first_keystrokes)->Name("window_keystrokes/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(match_keystrokes)->Name("keystrokes/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(compare_first_keystrokes)->Name("keystrokes/baseline")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.pairs(bench::Ratio::Cost)
      .times(benchmark::kMicrosecond, bench::Per::Item, "µs per keystroke", "keystrokes/baseline")
      .counter("keystrokes the window consumed per pass", "window_keystrokes/ours", "consumed")
      .counter("bindings and replays dispatched per pass", "keystrokes/ours", "dispatched");
  return bench::run(reporter);
}
