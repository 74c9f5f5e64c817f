// Run states and the project's work summary, the plan-limit cache's due
// rules and the panel's readings, and the message actions with the engine
// notice's Reconnect.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/actions/actions.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/limits/live_limits.h"
#include "desktop/ai/status.h"
#include "a11y_probe.h"
#include "fendrel/scene/scene.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/loader/loader.h"
#include "panel_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using testing::PanelHarness;
using Cx = fendrel::Context<Ai>;

// What a thread is doing, as the fixture sets it up.
struct RunCase {
  // Also given to the thread as its title, which the rows of the working list are compared with.
  const char* name;
  bool busy = false;
  bool stopping = false;
  bool pending = false;
  std::optional<protocol::TurnStatus> outcome;
  // Matters only together with an outcome: the idle case sets it and still has no rank.
  bool unseen = false;
  // Leaves the state as it is but takes the thread out of the summary and out of the working list.
  bool archived = false;
  RunState state = RunState::Idle;
  // The rank among working threads; none when it is not listed.
  std::optional<std::uint32_t> rank;
};

// Tests pick entries by position and use the position as the thread's id, so a new case belongs at
// the end. The ranks run from waiting 0 through failed 1, working or stopping 2 and completed 3 to
// stopped 4. The stopping case also has a request pending, which shows that stopping wins over
// waiting.
const RunCase k_run_cases[] = {
    {"idle", false, false, false, std::nullopt, true, false, RunState::Idle, std::nullopt},
    {"working", true, false, false, std::nullopt, false, false, RunState::Working, 2u},
    {"waiting", true, false, true, std::nullopt, false, false, RunState::Waiting, 0u},
    {"stopping", true, true, true, std::nullopt, false, false, RunState::Stopping, 2u},
    {"completed unseen", false, false, false, protocol::TurnStatus::Completed, true, false, RunState::Completed, 3u},
    {"completed seen", false, false, false, protocol::TurnStatus::Completed, false, false, RunState::Completed,
     std::nullopt},
    {"failed unseen", false, false, false, protocol::TurnStatus::Failed, true, false, RunState::Failed, 1u},
    {"stopped unseen", false, false, false, protocol::TurnStatus::Interrupted, true, false, RunState::Stopped, 4u},
    {"stopped seen", false, false, false, protocol::TurnStatus::Interrupted, false, false, RunState::Stopped,
     std::nullopt},
    {"archived waiting", true, false, true, std::nullopt, false, true, RunState::Waiting, std::nullopt},
};

struct RunStatesPanel : ::testing::Test {
  PanelHarness h;
  void SetUp() override { h.open(); }

  // Threads 0 … n-1 set up as `cases` say, in list order.
  void arrange(const std::vector<RunCase>& cases) {
    // Runs inside one update because making a thread and a pending input both need the window and
    // the context. Each thread's id is its index, which the tests rely on when they look up the
    // case of a row.
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.threads.clear();
      for (std::size_t i = 0; i < cases.size(); ++i) {
        const RunCase& c = cases[i];
        Thread made = Ai::thread(i, fendrel::SharedString(c.name), {}, window, cx);
        made.busy = c.busy;
        made.stopping = c.stopping;
        made.last_outcome = c.outcome;
        made.unseen = c.unseen;
        made.archived = c.archived;
        if (c.pending) {
          protocol::UserRequest request;
          request.id = "r";
          made.pending.push_back(requests::PendingInput::make(request, i, window, cx));
        }
        ai.threads.push_back(std::move(made));
      }
      // The old list is gone, so an index kept from it could lie past the new one's end.
      ai.selected = 0;
    });
  }
};

TEST_F(RunStatesPanel, StatesLabelsSummaryAndWorkingThreads) {
  const std::vector<RunCase> cases(std::begin(k_run_cases), std::end(k_run_cases));
  arrange(cases);
  h.read([&](const Ai& ai, const fendrel::App&) {
    for (std::size_t i = 0; i < cases.size(); ++i)
      EXPECT_EQ(run_state(ai.threads[i]), cases[i].state) << cases[i].name;
    // Two threads are in the waiting state, 2 and 9, but the archived one is not counted. Running
    // takes in thread 1, working, and thread 3, stopping.
    const WorkSummary summary = ai.work_summary();
    EXPECT_EQ(summary.waiting, 1u);
    EXPECT_EQ(summary.running, 2u) << "a stopping thread counts as running";
    EXPECT_EQ(summary.failed_unseen, 1u);
    EXPECT_EQ(summary.completed_unseen, 1u);
    EXPECT_EQ(summary.stopped_unseen, 1u);
    EXPECT_EQ(summary.first, std::optional<std::uint64_t>(2)) << "the waiting thread, not the archived one";
    // The parts come in the order of their ranks, most urgent first, not in the order of the list.
    EXPECT_EQ(summary.description(),
              "1 waiting for you; 1 failed, unseen; 2 running; 1 completed, unseen; 1 stopped, unseen");
    const std::vector<WorkingThread> rows = ai.working_threads(1'000);
    std::vector<std::uint64_t> listed;
    for (const WorkingThread& row : rows) {
      listed.push_back(row.thread);
      // No case has rank 99, so a row for a thread that should not be listed fails here by name.
      EXPECT_EQ(row.rank, cases[row.thread].rank.value_or(99)) << cases[row.thread].name;
      EXPECT_EQ(row.state, cases[row.thread].state);
      EXPECT_EQ(row.title.view(), cases[row.thread].name);
      EXPECT_EQ(row.activity, ai.threads[row.thread].live_activity());
    }
    // Left out are 0, idle, 5 and 8, finished and already seen, and 9, archived.
    EXPECT_EQ(listed, (std::vector<std::uint64_t>{1, 2, 3, 4, 6, 7})) << "list order; the shell sorts by rank";
  });
  EXPECT_EQ(label(RunState::Idle), "Ready");
  EXPECT_EQ(label(RunState::Waiting), "Waiting for you");
  EXPECT_EQ(label(RunState::Stopped), "Stopped");
}

TEST_F(RunStatesPanel, FirstIsTheMostUrgentAndSeenFinishedThreadsSayNothing) {
  // The failed thread comes first in the list, but waiting has rank 0 and failed rank 1, so thread
  // 2 is named. Both working threads are counted.
  arrange({k_run_cases[6], k_run_cases[1], k_run_cases[2], k_run_cases[1]});
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_EQ(ai.work_summary().first, std::optional<std::uint64_t>(2));
    EXPECT_EQ(ai.work_summary().description(), "1 waiting for you; 1 failed, unseen; 2 running");
  });
  // Seen completed, seen stopped and idle: nothing here asks for attention, so the summary must
  // equal an empty one and its text must be empty too.
  arrange({k_run_cases[5], k_run_cases[8], k_run_cases[0]});
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_EQ(ai.work_summary(), WorkSummary{});
    EXPECT_EQ(ai.work_summary().description(), "");
    EXPECT_TRUE(ai.working_threads(0).empty());
  });
}

// What a mark of a state draws: the kit's loader of kind 6 at a size, an
// icon of the kit at 14 px in a colour, or a fully rounded shape filled
// with a colour or, for the ring, outlined with it.
struct DrawnMark {
  // Decides which fields count. The colour is not used for a loader, whose colour is looked up
  // when it is checked, and the symbol is used for an icon only.
  enum class Shape { Loader, Icon, Fill, Ring } shape = Shape::Fill;
  float width = 0;
  float height = 0;
  fendrel::Hsla color{};
  tavrolith_ui::components::Symbol symbol = tavrolith_ui::components::Symbol::Ban;
};

// Compares each channel with a small tolerance, because a colour that went through float
// arithmetic need not come back bit for bit.
bool same_colour(fendrel::Hsla a, fendrel::Hsla b) {
  return std::abs(a.h - b.h) < 1e-4f && std::abs(a.s - b.s) < 1e-4f && std::abs(a.l - b.l) < 1e-4f &&
         std::abs(a.a - b.a) < 1e-4f;
}

// Each mark drawn alone in a window of its own, read back from the scene:
// the loader's dots in kind 6's colour within its size, the icon the same
// picture as the kit's icon of its symbol at 14 px in its colour, the
// shapes of their size, roundness and colour.
TEST_F(RunStatesPanel, MarksBarsAndTabMarksDrawTheirIconColourAndSize) {
  using tavrolith_ui::components::Symbol;
  using Shape = DrawnMark::Shape;
  // Handed to the draw functions and used for the expected colours alike, so both sides start from
  // the same values.
  const tavrolith_ui::theme::Palette palette =
      tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);
  const auto loader = [](float size) { return DrawnMark{Shape::Loader, size, size}; };
  const auto icon = [](Symbol symbol, fendrel::Hsla color) { return DrawnMark{Shape::Icon, 14, 14, color, symbol}; };
  const auto fill = [](float width, float height, fendrel::Hsla color) {
    return DrawnMark{Shape::Fill, width, height, color};
  };
  // The waiting bar takes this terminal colour, while the waiting icon and the tab mark take the
  // accent.
  const fendrel::Hsla yellow = palette.terminal_colors()[3];
  using Draw = fendrel::AnyElement (*)(RunState, const tavrolith_ui::theme::Palette&, fendrel::Window&, fendrel::App&);
  // The three draw functions share one signature, so a plain function pointer lets a single table
  // cover them all.
  struct Case {
    const char* name;
    Draw draw;
    RunState state;
    DrawnMark drawn;
  };
  // The icons' pictures come from the program's assets.
  h.cx.update([](fendrel::App& app) { app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>()); });
  // Covers the seven states for each of the three functions. Working and stopping look alike
  // everywhere: a loader, 14 px wide in the mark and the bar and 12 px in the tab mark.
  const std::vector<Case> cases = {
      {"mark", mark, RunState::Working, loader(14)},
      {"mark", mark, RunState::Stopping, loader(14)},
      {"mark", mark, RunState::Idle, DrawnMark{Shape::Ring, 11.5f, 11.5f, palette.muted}},
      {"mark", mark, RunState::Waiting, icon(Symbol::CircleAlert, palette.accent)},
      {"mark", mark, RunState::Completed, icon(Symbol::CircleCheck, palette.success)},
      {"mark", mark, RunState::Failed, icon(Symbol::CircleX, palette.danger)},
      {"mark", mark, RunState::Stopped, icon(Symbol::Ban, palette.muted)},
      {"bar", bar, RunState::Working, loader(14)},
      {"bar", bar, RunState::Stopping, loader(14)},
      {"bar", bar, RunState::Idle, fill(16, 4, palette.muted)},
      {"bar", bar, RunState::Waiting, fill(16, 4, yellow)},
      {"bar", bar, RunState::Completed, fill(16, 4, palette.success)},
      {"bar", bar, RunState::Failed, fill(16, 4, palette.danger)},
      {"bar", bar, RunState::Stopped, fill(16, 4, palette.muted)},
      {"tab mark", tab_mark, RunState::Working, loader(12)},
      {"tab mark", tab_mark, RunState::Stopping, loader(12)},
      {"tab mark", tab_mark, RunState::Idle, fill(7, 7, palette.muted)},
      {"tab mark", tab_mark, RunState::Waiting, fill(7, 7, palette.accent)},
      {"tab mark", tab_mark, RunState::Completed, fill(7, 7, palette.success)},
      {"tab mark", tab_mark, RunState::Failed, fill(7, 7, palette.danger)},
      {"tab mark", tab_mark, RunState::Stopped, fill(7, 7, palette.muted)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " of " + std::string(label(c.state)));
    // The mark, and beside it the kit's icon it should be, drawn the same.
    const fendrel::AnyWindowHandle shown = fendrel::testing::open_view<fendrel::testing::Tree>(
        h.cx, [&](fendrel::Context<fendrel::testing::Tree>&) {
          return fendrel::testing::Tree{[&](fendrel::Window& window, fendrel::App& app) {
            fendrel::Div row = fendrel::div();
            row.style().display = fendrel::Display::Flex;
            // A flex row stretches its items to its own height by default, which could falsify the
            // size that is measured.
            row.style().align_items = fendrel::AlignItems::FlexStart;
            // Pushed before the reference, which makes the mark's icon sprite 0 and the reference
            // sprite 1 in the checks below.
            row.push_child(c.draw(c.state, palette, window, app));
            if (c.drawn.shape == Shape::Icon) {
              fendrel_component::icon::Icon reference = tavrolith_ui::components::icon(c.drawn.symbol);
              // The reference needs the same size as the mark, since the two pictures are compared
              // by tile and an icon drawn at another size need not share it.
              reference.style().size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(14)), fendrel::Length(fendrel::px(14))};
              row.push_child(fendrel::into_any_element(auto(std::move(reference)).text_color(c.drawn.color)));
            }
            return fendrel::into_any_element(std::move(row));
          }};
        });
    fendrel::testing::TestWindow& window = fendrel::testing::test_window(h.cx, shown);
    // A picture is drawn once its asset has loaded.
    for (int frame = 0; frame < 2; ++frame) {
      window.simulate_request_frame({.must_present = false, .must_render = true});
      // The first frame asks for the picture, the loading finishes here, and the second frame can
      // draw it. A single frame might hold no icon at all.
      h.cx.run_until_parked();
    }
    // The scene is measured in device pixels and the table in logical ones. At a scale of 2 a
    // width of 14 is expected as 28, and 27.5 to 28.5 pass.
    const float scale =
        fendrel::testing::in_window(h.cx, shown, [](fendrel::Window& w, fendrel::App&) { return w.scale_factor(); });
    // The loader's default colour depends on the theme's darkness. Without a palette in the app,
    // dark is assumed.
    const bool dark = h.cx.update([](fendrel::App& app) {
      return app.has_global<tavrolith_ui::theme::Palette>() ? app.global<tavrolith_ui::theme::Palette>().dark : true;
    });
    const fendrel::Scene* scene = window.last_drawn_scene();
    ASSERT_NE(scene, nullptr);
    // Within the half pixel that snapping to whole pixels moves an edge.
    const auto near = [&](float drawn, float logical) { return std::abs(drawn - logical * scale) <= 0.5f; };
    switch (c.drawn.shape) {
      case Shape::Loader: {
        const fendrel::Hsla dots = tavrolith_ui::loader::default_color(6, dark);
        // The number of cells along one side follows from the loader's size, and the dots must
        // fill the square: a side of 5 would mean 25 quads.
        const std::uint32_t side = tavrolith_ui::loader::grid_size(fendrel::px(c.drawn.width));
        ASSERT_EQ(scene->quads().size(), std::size_t{side * side}) << "one dot a cell";
        EXPECT_TRUE(scene->monochrome_sprites().empty());
        float right = 0;
        float bottom = 0;
        // Checks the colour of each dot and collects the farthest right and bottom edges, which
        // stand for the loader's drawn size.
        for (const fendrel::Quad& dot : scene->quads()) {
          EXPECT_NEAR(dot.background.solid.h, dots.h, 1e-4f) << "kind 6's colour";
          EXPECT_NEAR(dot.background.solid.s, dots.s, 1e-4f);
          right = std::max(right, dot.bounds.origin.x.value() + dot.bounds.size.width.value());
          bottom = std::max(bottom, dot.bounds.origin.y.value() + dot.bounds.size.height.value());
        }
        // The last dot's cell ends on the edge; its dot is 72 % of it.
        const float cell = c.drawn.width * scale / static_cast<float>(side);
        // The farthest dot may not pass the loader's edge but must reach into the last cell. With
        // 5 cells in 14 px at scale 1 a cell is 2.8, so the right edge must be above 11.2 and at
        // most 14.5.
        EXPECT_LE(right, c.drawn.width * scale + 0.5f);
        EXPECT_GT(right, c.drawn.width * scale - cell);
        EXPECT_LE(bottom, c.drawn.height * scale + 0.5f);
        EXPECT_GT(bottom, c.drawn.height * scale - cell);
        break;
      }
      case Shape::Icon: {
        const std::span<const fendrel::MonochromeSprite> sprites = scene->monochrome_sprites();
        ASSERT_EQ(sprites.size(), 2u) << "the mark's icon and the reference";
        // No quads: an icon brings no background or border of its own.
        EXPECT_TRUE(scene->quads().empty());
        EXPECT_TRUE(same_colour(sprites[0].color, c.drawn.color));
        // Equal tiles mean the same picture at the same size. The tile says nothing of the colour,
        // which is why that is checked apart from it.
        EXPECT_EQ(sprites[0].tile, sprites[1].tile) << "the picture of the expected symbol at 14 px";
        EXPECT_TRUE(near(sprites[0].bounds.size.width.value(), 14) && near(sprites[0].bounds.size.height.value(), 14))
            << sprites[0].bounds.size.width.value() << " × " << sprites[0].bounds.size.height.value();
        break;
      }
      case Shape::Fill:
      case Shape::Ring: {
        // One quad and nothing else, so the quad read below is surely the shape itself.
        ASSERT_EQ(scene->quads().size(), 1u);
        EXPECT_TRUE(scene->monochrome_sprites().empty());
        const fendrel::Quad& quad = scene->quads()[0];
        EXPECT_TRUE(near(quad.bounds.size.width.value(), c.drawn.width) &&
                    near(quad.bounds.size.height.value(), c.drawn.height))
            << quad.bounds.size.width.value() << " × " << quad.bounds.size.height.value();
        // The radius must reach half of the shorter side, less the half pixel. For the 16 × 4 bar
        // at scale 1 that is 2 - 0.5 = 1.5, and for the 11.5 px ring 5.25.
        EXPECT_GE(quad.corner_radii.top_left.value(), std::min(c.drawn.width, c.drawn.height) * scale / 2 - 0.5f)
            << "fully rounded";
        if (c.drawn.shape == Shape::Fill) {
          EXPECT_TRUE(same_colour(quad.background.solid, c.drawn.color));
        } else {
          // The ring has its colour in the border, so its inside must be fully transparent.
          EXPECT_EQ(quad.background.solid.a, 0.0f) << "an empty circle";
          EXPECT_TRUE(same_colour(quad.border_color, c.drawn.color));
          EXPECT_TRUE(near(quad.border_widths.top.value(), 1));
        }
        break;
      }
    }
    // Each case opens a window of its own. It is closed only here, after the last use of the
    // scene, which was borrowed from it.
    window.simulate_close();
    h.cx.run_until_parked();
  }
}

// ---------------------------------------------------------------------------
// Plan limits

fendrel::Instant limits_at(int seconds) { return fendrel::Instant{} + std::chrono::hours(1) + std::chrono::seconds(seconds); }

// Works on a cache of its own with the times passed in, so no clock has to run. The times count
// from one hour after the clock's zero, which leaves room for the negative second used below.
TEST(LiveLimitsTest, DueRules) {
  const LimitsKey key{protocol::Provider::Claude, std::nullopt};
  LiveLimits live;
  EXPECT_TRUE(live.due(key, false, limits_at(0))) << "unknown key";
  // Creates the entry and marks it as asked at second 0, the state of a reading whose answer has
  // not come yet.
  LimitsReading& reading = live.readings[key];
  reading.next = limits_at(0);
  reading.asked = limits_at(0);
  struct Case {
    int at;
    bool force;
    bool due;
  };
  // In flight: nothing for 30 s, also not forced, nor for a clock gone back.
  for (const Case& c : {Case{-5, true, false}, Case{10, true, false}, Case{29, false, false}, Case{30, false, true}}) {
    // The end of the wait is included: at 29 s nothing is due, at exactly 30 s it is. At -5 s,
    // before the question was asked, even a forced reading is refused.
    EXPECT_EQ(live.due(key, c.force, limits_at(c.at)), c.due) << c.at;
  }
  // Answered at 5 s: the next reading is due at 305 s; forced 30 s after
  // the answer.
  live.store(key, {}, std::nullopt, 0, limits_at(5));
  // The answer came at 5 s, so 5 + 300 = 305 is the first regular time and 5 + 30 = 35 the first
  // forced one. One second earlier fails in both cases.
  for (const Case& c : {Case{20, false, false}, Case{20, true, false}, Case{34, true, false}, Case{35, true, true},
                        Case{304, false, false}, Case{305, false, true}}) {
    EXPECT_EQ(live.due(key, c.force, limits_at(c.at)), c.due) << c.at << (c.force ? " forced" : "");
  }
  // A failure keeps the limits and blocks forced readings until the retry.
  engine::usage::Limit limit;
  limit.id = "5h";
  live.store(key, {limit}, std::nullopt, 0, limits_at(5));
  // A failure with an empty list. The limit stored just before must survive it, next to the new
  // error text.
  live.store(key, {}, std::string("rate limited"), 10, limits_at(100));
  EXPECT_EQ(live.limits(key.provider, std::nullopt).size(), 1u);
  EXPECT_EQ(live.error(key.provider, std::nullopt), "rate limited");
  // The wait is the larger of 10 and 30 seconds, so the retry comes at 100 + 30 = 130, and force
  // does not shorten it.
  EXPECT_FALSE(live.due(key, true, limits_at(129))) << "retry_after 10 waits the 30 s floor";
  EXPECT_TRUE(live.due(key, false, limits_at(130)));
  live.store(key, {}, std::string("later"), 120, limits_at(100));
  // Above the floor the asked wait counts in full: 100 + 120 = 220.
  EXPECT_FALSE(live.due(key, true, limits_at(219)));
  EXPECT_TRUE(live.due(key, false, limits_at(220)));
  // Ten years are cut to a day: a failed reading never stalls for good.
  live.store(key, {}, std::string("never"), 10ULL * 365 * 24 * 3600, limits_at(0));
  // Ten years are 315,360,000 seconds, cut here to 86,400, so the key is due again exactly one day
  // after the failure.
  EXPECT_TRUE(live.due(key, false, limits_at(24 * 3600)));
  // A success clears the error.
  live.store(key, {}, std::nullopt, 0, limits_at(0));
  EXPECT_FALSE(live.error(key.provider, std::nullopt));
  // Unlike a failure, a success replaces the limits even with an empty list.
  EXPECT_TRUE(live.limits(key.provider, std::nullopt).empty());
  // A key that was never read gives an empty list, not an error.
  EXPECT_TRUE(live.limits(protocol::Provider::Cursor, std::nullopt).empty());
}

TEST(LiveLimitsTest, WhichProvidersAreRead) {
  using P = protocol::Provider;
  // The second argument says whether the reading is forced. These providers can be read either
  // way.
  for (P p : {P::Claude, P::Cursor, P::Grok, P::Antigravity, P::Opencode}) {
    EXPECT_TRUE(limits_readable(p, false));
    EXPECT_TRUE(limits_readable(p, true));
  }
  // Codex is the one provider here for which force makes the difference. The three below cannot be
  // read even when forced.
  EXPECT_FALSE(limits_readable(P::Codex, false));
  EXPECT_TRUE(limits_readable(P::Codex, true));
  for (P p : {P::Pi, P::Omp, P::Muse})
    EXPECT_FALSE(limits_readable(p, true));
}

// Opens the panel with a Claude thread and forgets what opening it sent, so reads() starts from an
// empty record.
struct LimitsPanel : ::testing::Test {
  PanelHarness h;
  void SetUp() override {
    h.open();
    h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].provider = protocol::Provider::Claude; });
    h.engine->clear_sent();
  }
  // Picks the limit readings out of what page 1 has sent, in the order of sending. The list keeps
  // growing until clear_sent(), so the tests compare running totals.
  std::vector<protocol::command::ReadLimits> reads() {
    std::vector<protocol::command::ReadLimits> found;
    for (const protocol::Command& command : h.engine->sent_by(1)) {
      if (const auto* read = std::get_if<protocol::command::ReadLimits>(&command))
        found.push_back(*read);
    }
    return found;
  }
  // Writes an answer straight into the shared cache, past the engine. The time comes from the
  // app's own executor, the clock that advance_clock moves, so later due checks measure from the
  // right moment. The retry wait is 0, which leaves a failure with the floor.
  void answer(protocol::Provider provider, std::optional<std::filesystem::path> dir,
              std::optional<std::string> error = std::nullopt) {
    h.update([&](Ai&, fendrel::Window&, Cx& cx) {
      cx.app().default_global<LiveLimits>().store(LimitsKey{provider, std::move(dir)}, {}, std::move(error), 0,
                                                  cx.app().background_executor().now());
    });
  }
  // Asks for thread 0's current provider and account, so a test that changes the provider changes
  // what is forced.
  void force() {
    h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
      ai.read_limits(ai.threads[0].provider, ai.threads[0].options.account, true, cx);
    });
  }
};

TEST_F(LimitsPanel, TheTickerReadsOnceThenWaitsForTheAnswerAndTheInterval) {
  h.cx.advance_clock(std::chrono::seconds(1));
  ASSERT_EQ(reads().size(), 1u);
  // The thread names no account, so the reading carries no folder and goes to the default one.
  EXPECT_EQ(reads()[0].page, 1u);
  EXPECT_EQ(reads()[0].provider, protocol::Provider::Claude);
  EXPECT_FALSE(reads()[0].dir);
  h.cx.advance_clock(std::chrono::seconds(10));
  EXPECT_EQ(reads().size(), 1u) << "in flight";
  answer(protocol::Provider::Claude, std::nullopt);
  // The answer came at second 11. This moves to 31, which is 20 s later and too early for a forced
  // reading, and the next step to 51, which is 40 s later and late enough. The regular reading
  // would wait until 311.
  h.cx.advance_clock(std::chrono::seconds(20));
  force();
  EXPECT_EQ(reads().size(), 1u) << "forced 20 s after the answer";
  h.cx.advance_clock(std::chrono::seconds(20));
  force();
  EXPECT_EQ(reads().size(), 2u) << "forced 40 s after the answer";
  answer(protocol::Provider::Claude, std::nullopt, "down");
  // No time has passed since the failure, so even a forced reading is held back.
  force();
  EXPECT_EQ(reads().size(), 2u) << "not before the retry time after a failure";
}

TEST_F(LimitsPanel, CodexIsReadOnlyWhenForcedAndAccountsAreSeparateKeys) {
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].provider = protocol::Provider::Codex; });
  h.cx.advance_clock(std::chrono::seconds(3));
  EXPECT_TRUE(reads().empty()) << "the ticker never reads Codex";
  force();
  ASSERT_EQ(reads().size(), 1u);
  EXPECT_EQ(reads()[0].provider, protocol::Provider::Codex);
  h.engine->clear_sent();
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    // The first three calls are not forced, but each key is new and so due at once. Pi cannot be
    // read at all, even forced, so four calls make three readings.
    ai.read_limits(protocol::Provider::Cursor, std::nullopt, false, cx);
    ai.read_limits(protocol::Provider::Cursor, std::filesystem::path("/accounts/two"), false, cx);
    ai.read_limits(protocol::Provider::Cursor, std::filesystem::path("/accounts/two/"), false, cx);
    ai.read_limits(protocol::Provider::Pi, std::nullopt, true, cx);
  });
  ASSERT_EQ(reads().size(), 3u) << "a folder written with a trailing slash is another path";
  answer(protocol::Provider::Cursor, std::filesystem::path("/accounts/two"), "signed out");
  h.read([](const Ai&, const fendrel::App& app) {
    const LiveLimits& live = app.global<LiveLimits>();
    // The error stays with the key it was stored under. The default account of the same provider
    // has none.
    EXPECT_EQ(live.error(protocol::Provider::Cursor, std::filesystem::path("/accounts/two")), "signed out");
    EXPECT_FALSE(live.error(protocol::Provider::Cursor, std::nullopt));
  });
}

TEST_F(LimitsPanel, ARefusedSendStaysDueAndReadAllAsksEveryReadyProvider) {
  // The ticker's first attempt is refused, but the key has already been marked as asked. The next
  // attempt therefore has to wait 30 s, and the 31 s below pass that mark.
  h.engine->fail_sends("closed");
  h.cx.advance_clock(std::chrono::seconds(1));
  h.engine->fail_sends(std::nullopt);
  h.engine->clear_sent();
  h.cx.advance_clock(std::chrono::seconds(31));
  EXPECT_EQ(reads().size(), 1u) << "asked again once the in-flight mark passed";
  h.engine->clear_sent();
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    // Makes a status with three checks passed and the connection as told, so a single failed check
    // is enough to leave a provider out.
    auto ready = [](protocol::Provider provider, bool passed) {
      protocol::ProviderStatus status;
      status.provider = provider;
      const protocol::CheckState state = passed ? protocol::CheckState::Passed : protocol::CheckState::Failed;
      status.installation.state = status.login.state = status.compatibility.state = protocol::CheckState::Passed;
      status.connection.state = state;
      return status;
    };
    ai.providers = {ready(protocol::Provider::Claude, true), ready(protocol::Provider::Cursor, true),
                    ready(protocol::Provider::Grok, false), ready(protocol::Provider::Codex, true)};
    // This provider is not in the list above, yet it is expected first: the provider of the open
    // thread is asked before the others.
    ai.threads[0].provider = protocol::Provider::Opencode;
  });
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.read_all_limits(cx); });
  std::vector<protocol::Provider> asked;
  for (const auto& read : reads())
    asked.push_back(read.provider);
  // Codex is included although the ticker leaves it alone, so reading all counts as a forced
  // request for it.
  EXPECT_EQ(asked, (std::vector<protocol::Provider>{protocol::Provider::Opencode, protocol::Provider::Cursor,
                                                    protocol::Provider::Codex}))
      << "Claude is still in flight, Grok failed a check";
}

// ---------------------------------------------------------------------------
// Message actions and Reconnect

TEST(MessageActionTest, JsonFormsAndInstructions) {
  using actions::MessageAction;
  EXPECT_EQ(base::json::encode(MessageAction::Review).value(), R"("Review")");
  EXPECT_EQ(base::json::encode(std::optional<MessageAction>()).value(), "null");
  EXPECT_EQ(base::json::decode<MessageAction>(R"("Fix")").value(), MessageAction::Fix);
  EXPECT_EQ(base::json::decode<std::optional<MessageAction>>("null").value(), std::nullopt);
  // A wrong case, an unknown name, a number and an object are all refused: only the exact name as
  // a string is an action.
  for (const char* bad : {R"("fix")", R"("Refactor")", "3", R"({"Fix":1})"}) {
    auto read = base::json::decode<MessageAction>(bad);
    ASSERT_FALSE(read.has_value()) << bad;
  }
  // The message has to say that the name is no known variant, so the reason of a failed decode can
  // be seen.
  EXPECT_NE(base::json::decode<MessageAction>(R"("Refactor")").error().message.find("variant"), std::string::npos);
  const auto& rows = actions::rows();
  // The rows stand in the fixed order Review, Explain, Fix, and these checks go by index.
  EXPECT_EQ(rows[0].id, "ai-action-review");
  EXPECT_EQ(rows[1].label, "Explain");
  EXPECT_EQ(rows[2].icon, tavrolith_ui::components::Symbol::Wrench);
  EXPECT_TRUE(rows[0].instruction.starts_with("Review the current project's changes"));
  EXPECT_TRUE(actions::row(MessageAction::Fix).instruction.ends_with("Follow the currently selected Agent or Plan mode."));
}

// Wraps one panel for the staged action and the Reconnect tests. The action lives on the thread,
// so staged() reads thread 0 and hands back a copy.
struct ActionsPanel : ::testing::Test {
  PanelHarness h;
  void SetUp() override { h.open(); }
  void toggle(actions::MessageAction action) {
    h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) { ai.toggle_action(action, w, cx); });
  }
  std::optional<actions::MessageAction> staged() {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].action; });
  }
};

TEST_F(ActionsPanel, TilesToggleOneActionAndAreIgnoredWhileATurnRuns) {
  using actions::MessageAction;
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    cx.app().set_global(
        tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false));
    // Opened by hand, so that the first toggle below can be seen to close it.
    ai.menu_open = true;
    EXPECT_EQ(ai.focused_actions(cx).size(), 3u);
  });
  toggle(MessageAction::Explain);
  EXPECT_EQ(staged(), MessageAction::Explain);
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.menu_open; }));
  // Toggling the staged action again clears it, while toggling another one, as below with Review
  // and then Fix, replaces it. At most one is ever staged.
  toggle(MessageAction::Explain);
  EXPECT_EQ(staged(), std::nullopt);
  toggle(MessageAction::Review);
  toggle(MessageAction::Fix);
  EXPECT_EQ(staged(), MessageAction::Fix);
  // From here a turn is running, so the toggle must change nothing and Fix stays staged.
  h.start_turn();
  toggle(MessageAction::Review);
  EXPECT_EQ(staged(), MessageAction::Fix);
}

TEST_F(ActionsPanel, ReconnectSendsOnceAndShowsARefusal) {
  // Counts only Reconnect commands, so other traffic of the page cannot disturb the number.
  auto reconnects = [&] {
    std::size_t count = 0;
    for (const protocol::Command& command : h.engine->sent_by(1))
      count += std::holds_alternative<protocol::command::Reconnect>(command) ? 1 : 0;
    return count;
  };
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    // Both calls happen in one update. The first moves the state to Connecting, and the second
    // finds it so and sends nothing.
    ai.engine_state = protocol::EngineState::Disconnected;
    ai.reconnect(cx);
    ai.reconnect(cx);
  });
  EXPECT_EQ(reconnects(), 1u);
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.engine_state; }), protocol::EngineState::Connecting);
  // With sends refused the state must stay Disconnected, so that the user can try again, and the
  // refusal's text becomes the engine error.
  h.engine->fail_sends("The engine is not running.");
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.engine_state = protocol::EngineState::Disconnected;
    ai.reconnect(cx);
    EXPECT_EQ(ai.engine_state, protocol::EngineState::Disconnected);
    EXPECT_EQ(ai.engine_error, "The engine is not running.");
    // A default page stands for a closed project. Sends are still refused at this point, yet the
    // text is a different one, so the page is checked before anything is sent.
    ai.page = PanelPage();
    ai.reconnect(cx);
    EXPECT_EQ(ai.engine_error, "This project has been closed.");
  });
  // Lets sends through again before the harness is taken down.
  h.engine->fail_sends(std::nullopt);
}

TEST(EngineNoticeTest, StatesTextsButtonAndTooltip) {
  using S = protocol::EngineState;
  struct Case {
    S state;
    std::optional<std::string> error;
    bool shown;
    std::string_view text;
    bool pressable;
    // A turn was lost with the old engine.
    bool lost = false;
  };
  // Disconnected is shown in each case. Connected and Connecting depend on the rest: an error
  // alone is not shown once connected, a first start shows nothing, and a lost turn keeps the long
  // text in both. While connecting the button cannot be pressed, whichever text stands there.
  const Case cases[] = {
      {S::Idle, std::nullopt, false, "", false},
      {S::Connected, std::string("old"), false, "", false},
      {S::Connecting, std::nullopt, false, "", false},  // the first start says nothing
      {S::Connecting, std::string("The engine stopped."), true, "Reconnecting to the local engine…", false},
      {S::Disconnected, std::nullopt, true,
       "Engine disconnected. Reconnect, then review the interrupted turn before retrying.", true},
      {S::Disconnected, std::string("The engine stopped.\x1b[2J"), true,
       "Engine disconnected. Reconnect, then review the interrupted turn before retrying.", true},
      // Another command started the next engine: the lost turn's notice stays.
      {S::Connected, std::string("The engine stopped."), true,
       "Engine disconnected. Reconnect, then review the interrupted turn before retrying.", true, true},
      {S::Connecting, std::string("The engine stopped."), true,
       "Engine disconnected. Reconnect, then review the interrupted turn before retrying.", false, true},
      {S::Disconnected, std::nullopt, true,
       "Engine disconnected. Reconnect, then review the interrupted turn before retrying.", true, true},
  };
  for (const Case& c : cases) {
    const actions::EngineNotice notice = actions::engine_notice(c.state, c.error, c.lost);
    // Puts the state and the lost flag into one number: half of it, rounded down, is the state,
    // and an odd number means that a turn was lost.
    SCOPED_TRACE(static_cast<int>(c.state) * 2 + c.lost);
    EXPECT_EQ(notice.shown, c.shown);
    EXPECT_EQ(notice.text, c.text);
    EXPECT_EQ(notice.pressable, c.pressable);
    // The tooltip needs a shown notice and an error. The "old" error of the connected case is held
    // but not shown, so it must give no tooltip.
    if (c.shown && c.error)
      EXPECT_EQ(notice.tooltip, work::one_line(*c.error, 400)) << "the held error, drawn as text";
    else
      EXPECT_FALSE(notice.tooltip);
  }
}

TEST_F(ActionsPanel, TheNoticesReconnectCannotBePressedWhileReconnecting) {
  h.cx.update([](fendrel::App& app) { fendrel_component::init(app); });
  testing::A11yProbe tree(h.cx, *h.window);
  EXPECT_FALSE(tree.find("Reconnect")) << "no notice while the connection is fine";
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.engine_state = protocol::EngineState::Disconnected;
    ai.engine_error = "The engine stopped.";
  });
  h.engine->clear_sent();
  ASSERT_TRUE(tree.press("Reconnect"));
  ASSERT_EQ(h.engine->sent_by(1).size(), 1u);
  EXPECT_TRUE(std::holds_alternative<protocol::command::Reconnect>(h.engine->sent_by(1)[0]));
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.engine_state; }), protocol::EngineState::Connecting);
  // The button is still found by its name, so the press succeeds, but the state is already
  // Connecting. The unchanged count proves that it did nothing.
  ASSERT_TRUE(tree.press("Reconnect"));
  EXPECT_EQ(h.engine->sent_by(1).size(), 1u) << "pressed while reconnecting";
}

// Answers of the engine go into the cache as its rules say, whatever their
// numbers: no share that is no number, no retry before 30 s, none later
// than a day.
TEST_F(LimitsPanel, AnswersAreStoredThroughTheCacheAndNeverStormTheEngine) {
  // Sends an answer the whole way, as an engine event for the default account, unlike answer(),
  // which writes into the cache. The queue is run afterwards, so the panel has handled the event
  // before the next check.
  auto read_answer = [&](std::optional<std::string> error, std::uint64_t retry_after, double used) {
    protocol::event::LimitsRead read;
    read.provider = protocol::Provider::Claude;
    engine::usage::Limit limit;
    limit.id = "5h";
    limit.used_percent = used;
    read.limits = {limit};
    read.error = std::move(error);
    read.retry_after = retry_after;
    h.engine->push_event(1, 0, 0, read);
    h.cx.run_until_parked();
  };
  h.cx.advance_clock(std::chrono::seconds(1));
  ASSERT_EQ(reads().size(), 1u);
  // The limit itself must be kept and only its share dropped, as the checks below show.
  read_answer(std::nullopt, 0, std::numeric_limits<double>::quiet_NaN());
  h.read([](const Ai&, const fendrel::App& app) {
    const auto limits = app.global<LiveLimits>().limits(protocol::Provider::Claude, std::nullopt);
    ASSERT_EQ(limits.size(), 1u);
    EXPECT_FALSE(limits[0].used_percent) << "not a number is unknown";
  });
  // A failure asking for no wait at all is asked again after 30 s only,
  // once; one asking for ten years after a day.
  h.cx.advance_clock(std::chrono::seconds(300));
  // The first answer came at second 1, so the next regular reading is due at 301, where the clock
  // now stands.
  ASSERT_EQ(reads().size(), 2u);
  read_answer(std::string("busy"), 0, 10);
  // The failure came at 301 with a wait of 0, raised to 30 s. At 330 nothing may be asked, and the
  // next step, to 332, passes the retry time of 331.
  h.cx.advance_clock(std::chrono::seconds(29));
  EXPECT_EQ(reads().size(), 2u);
  h.cx.advance_clock(std::chrono::seconds(2));
  EXPECT_EQ(reads().size(), 3u);
  h.cx.advance_clock(std::chrono::seconds(10));
  EXPECT_EQ(reads().size(), 3u) << "in flight";
  read_answer(std::string("later"), 10ULL * 365 * 24 * 3600, 10);
  h.read([](const Ai&, const fendrel::App& app) {
    const LiveLimits& live = app.global<LiveLimits>();
    EXPECT_EQ(live.limits(protocol::Provider::Claude, std::nullopt).size(), 1u) << "a failure keeps the last limits";
    EXPECT_EQ(live.error(protocol::Provider::Claude, std::nullopt), "later");
    const fendrel::Instant now = app.background_executor().now();
    const LimitsKey key{protocol::Provider::Claude, std::nullopt};
    // The ten years asked for have become one day from now: 23 hours are too early and 24 are
    // enough.
    EXPECT_FALSE(live.due(key, false, now + std::chrono::hours(23)));
    EXPECT_TRUE(live.due(key, false, now + std::chrono::hours(24)));
  });
  // A minute is twice the wait for an answer still in flight. That nothing is asked shows that the
  // ticker keeps to the long wait as well.
  h.cx.advance_clock(std::chrono::seconds(60));
  EXPECT_EQ(reads().size(), 3u);
}

}  // namespace
}  // namespace desktop::ai
