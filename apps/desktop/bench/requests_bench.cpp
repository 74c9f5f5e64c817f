// The agent panel's requests and work steps: frames of a window over the
// test platform showing a thread of 200 messages with 40 open requests and
// a work group of 500 steps, against frames of the same thread without
// them; and the items of a turn's work group of 20,000 activities against
// a plain copy of the same entries.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/work/work.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/theme/palette.h"

namespace {

namespace protocol = engine::protocol;
using desktop::ai::Ai;

// Both frame runs hold these 200 messages; the requests and steps below are added only for the
// loaded run, so they are what the two frames differ by.
constexpr int k_messages = 200;
constexpr int k_requests = 40;
constexpr int k_steps = 500;
constexpr int k_turn_activities = 20'000;

// A request of each kind in turn: an approval with a detail and two saved
// rules, or two questions of four options.
protocol::UserRequest bench_request(int n) {
  // The parity of `n` picks the kind, so the 40 requests split evenly: 20 approvals for even `n`,
  // and 20 question forms for odd `n` with 40 questions and 160 options in all.
  protocol::UserRequest request;
  request.id = "request-" + std::to_string(n);
  if (n % 2 == 0) {
    request.title = "Run a shell command";
    request.summary = "npm run build -- --project packages/app-" + std::to_string(n);
    // The last line is 400 characters without a space, so the detail also has a long run of text
    // with no word break in it.
    request.detail = "Bash(npm run build)\nin /home/ann/web\n" + std::string(400, 'd');
    request.session_approval = "npm in this project for the rest of the session";
    request.rules = {{"npm in this folder", "Bash(npm:*)"}, {"every read-only command", "Bash(read-only)"}};
    return request;
  }
  // Only odd `n` gets here, since the approval branch returns; summary, detail and rules keep
  // their defaults.
  request.title = "Choose how to continue";
  for (int q = 0; q < 2; ++q) {
    protocol::Question question;
    question.id = "q" + std::to_string(q);
    question.header = "Plan";
    question.text = "Which approach should I take for step " + std::to_string(q) + "?";
    // The first question has this off and the second has it on, so each form holds both sorts.
    question.multi_select = q == 1;
    for (int o = 0; o < 4; ++o)
      question.options.push_back({"Option " + std::to_string(o), "What option " + std::to_string(o) + " does"});
    request.questions.push_back(question);
  }
  return request;
}

// The panel's read-out and, when the thread has them, its work steps in a
// list of the window's height, as the transcript shows a group's steps.
struct BenchFrame {
  // A handle to the panel: the step count, the rows and the view drawn below all come from this
  // one entity.
  fendrel::Entity<Ai> panel;
  fendrel::Div render(fendrel::Window&, fendrel::Context<BenchFrame>& cx) {
    fendrel::Div column = fendrel::div();
    column.style().display = fendrel::Display::Flex;
    column.style().flex_direction = fendrel::FlexDirection::Column;
    column.style().size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::relative(1)),
                                                                   fendrel::Length(fendrel::relative(1))};
    column.style().overflow.y = fendrel::Overflow::Hidden;
    // Read again on each render. The plain run has no activities, so it gets no list at all rather
    // than an empty one.
    const std::size_t steps = panel.read(cx.app()).threads[0].activities->size();
    if (steps > 0) {
      // The row callback leaves `render` inside the returned column, so it holds its own copy of
      // the handle instead of a reference to a local or to this view.
      fendrel::Entity<Ai> owner = panel;
      fendrel::UniformList list = fendrel::uniform_list(
          fendrel::ElementId(fendrel::SharedString::from_static("bench-steps")), steps,
          [owner](std::size_t from, std::size_t to, fendrel::Window&, fendrel::App& app) {
            std::vector<fendrel::AnyElement> rows;
            owner.update(app, [&](Ai& ai, fendrel::Context<Ai>& acx) {
              const desktop::ai::Thread& thread = ai.threads[0];
              for (std::size_t i = from; i < to; ++i) {
                // The item points into the thread's activities, so it is made and used within this
                // one update, while that vector stays unchanged.
                const desktop::ai::work::Item item = desktop::ai::work::ActivityItem{i, &(*thread.activities)[i]};
                rows.push_back(ai.work_step(thread, 1, 0, i, item, acx));
              }
            });
            return rows;
          });
      // The list gets a fixed 300 px of the window's 1200, so its height does not grow with the
      // number of steps.
      list.style().size.height = fendrel::Length(fendrel::px(300));
      column.push_child(fendrel::into_any_element(std::move(list)));
    }
    column.push_child(fendrel::into_any_element(fendrel::AnyView(panel)));
    return column;
  }
};

// A window over the test platform showing one panel whose first thread
// holds 200 messages and, `loaded`, the requests and steps.
struct BenchWindow {
  // Declared first and so destroyed last, after the engine pointer and the window handle.
  fendrel::testing::TestAppContext cx;
  std::shared_ptr<desktop::testing::FakeEngine> engine = desktop::testing::FakeEngine::make();
  std::optional<fendrel::AnyWindowHandle> window;

  // The component setup and the palette come before the window opens, so both are in place when
  // the panel is made and first drawn. Panel and contents are built once here, outside any timed
  // loop.
  explicit BenchWindow(bool loaded) {
    cx.update([&](fendrel::App& app) {
      fendrel_component::init(app);
      app.set_global(tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true));
      fendrel::WindowOptions options;
      options.window_bounds = fendrel::WindowBounds::windowed({{}, {fendrel::px(900), fendrel::px(1200)}});
      auto opened = app.open_window(std::move(options), [&](fendrel::Window& w, fendrel::App& app) {
        fendrel::Entity<Ai> panel = app.new_entity<Ai>([&](fendrel::Context<Ai>& c) {
          Ai made = Ai::make("/tmp/tavrolith-requests-bench", engine, std::nullopt, w, c);
          // The read-out alone: the frames measure its requests, not the sidebar.
          made.sidebar_visible = false;
          // Relies on a new panel already having a thread. The contents are put in while `made` is
          // still a plain value, before it becomes an entity.
          desktop::ai::Thread& thread = made.threads[0];
          // Busy on turn 1 in both runs, so a running turn is not part of the difference; the
          // steps below carry the same turn number.
          thread.busy = true;
          thread.turn = 1;
          std::vector<desktop::ai::Message> messages;
          for (int i = 0; i < k_messages; ++i) {
            desktop::ai::Message message;
            message.role = i % 2 == 0 ? desktop::ai::Role::User : desktop::ai::Role::Assistant;
            message.body = fendrel::SharedString("Message " + std::to_string(i) +
                                                 ": the parser keeps its buffer and grows it only for longer lines.");
            messages.push_back(std::move(message));
          }
          thread.messages.mut() = std::move(messages);
          if (loaded) {
            for (int n = 0; n < k_requests; ++n)
              thread.pending.push_back(
                  desktop::ai::requests::PendingInput::make(bench_request(n), thread.id, w, c));
            std::vector<desktop::ai::ActivityEntry> steps;
            for (int i = 0; i < k_steps; ++i) {
              desktop::ai::ActivityEntry entry;
              entry.turn = 1;
              entry.item.id = "step-" + std::to_string(i);
              // Kind and state use the same remainder, so they move together: step 7 gets value 1
              // for both. Over 500 steps, values 0 and 1 come up 84 times and the other four 83
              // times.
              entry.item.kind = static_cast<protocol::ActivityKind>(i % 6);
              entry.item.title = "npm test -- packages/app-" + std::to_string(i);
              entry.item.state = static_cast<protocol::ActivityState>(i % 6);
              steps.push_back(std::move(entry));
            }
            thread.activities.mut() = std::move(steps);
          }
          return made;
        });
        return fendrel::AnyView(app.new_entity<BenchFrame>(
            [&](fendrel::Context<BenchFrame>&) { return BenchFrame{panel}; }));
      });
      if (!opened)
        std::abort();
      window = *opened;
    });
    // Work left over from opening finishes here and one frame is drawn, so first-time costs stay
    // out of the measured frames.
    cx.run_until_parked();
    frame();
  }

  // Nothing in the panel changes between iterations, so the window is marked for refresh and the
  // frame request sets `must_render`; otherwise a frame could have nothing to draw.
  void frame() {
    fendrel::testing::in_window(cx, *window, [](fendrel::Window& w, fendrel::App&) { w.refresh(); });
    fendrel::testing::test_window(cx, *window).simulate_request_frame({.must_present = false, .must_render = true});
  }
};

void BM_Frame(benchmark::State& state, bool loaded) {
  BenchWindow bench(loaded);
  for (auto _ : state)
    bench.frame();
}

// A turn of 20,000 activities in one run of a work group, on the first
// thread of a panel.
struct BenchTurn {
  fendrel::testing::TestAppContext cx;
  // Empty until the window's callback has made the panel; `with_thread` needs it filled.
  std::optional<fendrel::Entity<Ai>> panel;
  std::vector<desktop::ai::work::Entry> entries;

  BenchTurn() {
    cx.update([&](fendrel::App& app) {
      auto opened = app.open_window(fendrel::WindowOptions{}, [&](fendrel::Window& w, fendrel::App& app) {
        panel = app.new_entity<Ai>([&](fendrel::Context<Ai>& c) {
          Ai made = Ai::make("/tmp/tavrolith-requests-bench", nullptr, std::nullopt, w, c);
          std::vector<desktop::ai::ActivityEntry> activities;
          desktop::ai::work::ActivityRun run{1, {}};
          for (int i = 0; i < k_turn_activities; ++i) {
            desktop::ai::ActivityEntry entry;
            entry.turn = 1;
            // Counting from 1,000,000 keeps the ids distinct and equally long: `toolu_1000000` for
            // the first, `toolu_1019999` for the last.
            entry.item.id = "toolu_" + std::to_string(1'000'000 + i);
            entry.item.kind = protocol::ActivityKind::Command;
            entry.item.title = "npm test";
            // Copied, not moved, because the next line still reads the entry's id. The run lists
            // the ids in the same order as the activities.
            activities.push_back(entry);
            run.ids.push_back(entry.item.id);
          }
          made.threads[0].activities.mut() = std::move(activities);
          entries = {run};
          return made;
        });
        return fendrel::AnyView(*panel);
      });
      if (!opened)
        std::abort();
    });
  }

  // The thread is passed by reference out of the app, so `f` must not keep it after the call.
  template <class F>
  void with_thread(F&& f) {
    cx.update([&](fendrel::App& app) { f(panel->read(app).threads[0]); });
  }
};

// Built on the first call and then shared, so both item benchmarks read the same thread and
// repeated runs do not build it again. They call it before their loops, which keeps the building
// untimed.
BenchTurn& bench_turn() {
  static BenchTurn turn;
  return turn;
}

// The result is made and destroyed inside the callback, so freeing it is timed too, as it is for
// the plain copy.
void BM_Items(benchmark::State& state) {
  BenchTurn& turn = bench_turn();
  for (auto _ : state) {
    turn.with_thread([&](const desktop::ai::Thread& thread) {
      std::vector<desktop::ai::work::Item> items = desktop::ai::work::items(thread, turn.entries);
      benchmark::DoNotOptimize(items);
    });
  }
  // Counted per activity: 10 iterations report 200,000 items.
  state.SetItemsProcessed(state.iterations() * k_turn_activities);
}

// The baseline copies every entry along with the strings it owns, through the same `with_thread`
// call, so that call's cost falls on both sides.
void BM_Copy(benchmark::State& state) {
  BenchTurn& turn = bench_turn();
  for (auto _ : state) {
    turn.with_thread([&](const desktop::ai::Thread& thread) {
      std::vector<desktop::ai::ActivityEntry> copied = *thread.activities;
      benchmark::DoNotOptimize(copied);
    });
  }
  state.SetItemsProcessed(state.iterations() * k_turn_activities);
}

// `main` asks for its ratios by these names; renaming one here means changing it there too.
BENCHMARK_CAPTURE(BM_Frame, loaded, true)->Name("frame/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, plain, false)->Name("frame/plain")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Items)->Name("items/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Copy)->Name("items/copy")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("thread: %d messages; with %d open requests and %d work steps; a turn of %d activities\n", k_messages,
              k_requests, k_steps, k_turn_activities);
  bench::RatioReporter reporter;
  // The measured case comes first and its baseline second, as in the labels. The pairs are set
  // before the run because the reporter is handed to it.
  reporter.ratio("frame: with requests and steps / without", "frame/ours", "frame/plain")
      .ratio("work items / plain copy of the entries", "items/ours", "items/copy");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
