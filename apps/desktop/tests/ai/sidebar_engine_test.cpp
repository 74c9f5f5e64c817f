// The sidebar over the real engine program and the engine tests' stand-in
// for Claude Code: threads of several dates list newest first, and a turn
// sent on one of them ends with the done mark on its row, which then moves
// to the top of a list ordered by activity.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/engine_link.h"
#include "desktop/shell/look.h"
#include "engine/client/client.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "sidebar_view.h"
#include "support/temp_folder.h"
#include "support/thread_end.h"
#include "tavrolith_ui/assets/assets.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using Cx = fendrel::Context<Ai>;
using fendrel::px;

// Environment entries for the test's lifetime.
class SidebarEngineEnvironment {
 public:
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }
  ~SidebarEngineEnvironment() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
    ::tzset();
    // The sidebar's sample pins the thread clock.
    thread_view::set_clock(nullptr);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(SidebarEngine, ATurnOfTheRealEngineEndsWithTheDoneMarkOnItsRow) {
  engine::test::TempFolder folder;
  // Goes after the client and before the folder its engine logs in.
  engine::test::ConnectionEnd connection_end;
  SidebarEngineEnvironment environment;
  for (const char* sub : {"home", "data", "project"})
    std::filesystem::create_directories(folder.path() / sub);
  environment.set("HOME", (folder.path() / "home").string());
  environment.set("TAVROLITH_DATA_DIR", (folder.path() / "data").string());
  environment.set("TAVROLITH_CLAUDE", TAVROLITH_FAKE_CLAUDE);
  environment.set("TZ", "UTC0");
  ::tzset();
  engine::client::ClientOptions options;
  options.engine = TAVROLITH_ENGINE;
  connection_end.watch(options);
  std::shared_ptr<EngineLink> link = client_link(engine::client::Client::start(std::move(options)));

  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::Entity<Ai>> panel;
  // Twelve threads ten minutes apart, then seven of a day each further
  // back: "Today" and the days before it.
  gallery::SidebarSample sample;
  sample.threads = 12;
  sample.project = folder.path() / "project";
  const fendrel::AnyWindowHandle window = cx.update([&](fendrel::App& app) {
    app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
    fendrel_component::init(app);
    settings::Settings look = shell::built_in_look();
    look.dark = false;
    shell::apply_look(look, app);
    fendrel::WindowOptions window_options;
    window_options.window_bounds = fendrel::WindowBounds::windowed({{}, {px(420), px(900)}});
    auto opened = app.open_window(std::move(window_options), [&](fendrel::Window& w, fendrel::App& app) {
      gallery::SidebarHost host = gallery::make_sidebar_view(sample, w, app, link);
      panel = host.panel;
      return host.view;
    });
    if (!opened)
      throw std::runtime_error(opened.error().message);
    return *opened;
  });
  const auto update = [&](auto&& f) {
    return fendrel::testing::in_window(cx, window, [&](fendrel::Window& w, fendrel::App& app) {
      return panel->update(app, [&](Ai& ai, Cx& c) { return f(ai, w, c); });
    });
  };
  const auto frame = [&] {
    cx.run_until_parked();
    fendrel::testing::test_window(cx, window).simulate_request_frame({.must_present = false, .must_render = true});
  };
  update([&](Ai& ai, fendrel::Window&, Cx&) {
    ai.thread_view.sort = thread_view::SortBy::Activity;
    for (std::size_t i = 0; i < ai.threads.size(); ++i) {
      Thread& thread = ai.threads[i];
      thread.pinned = false;
      thread.parent.reset();
      thread.last_outcome.reset();
      thread.created = thread.activity = gallery::k_sidebar_sample_now - 3600 - static_cast<std::int64_t>(i) * 86400;
    }
  });
  const auto listed = [&] {
    return cx.update([&](fendrel::App& app) {
      std::vector<std::uint64_t> ids;
      const Ai& ai = panel->read(app);
      for (std::size_t i : ai.visible_threads())
        ids.push_back(ai.threads[i].id);
      return ids;
    });
  };
  EXPECT_EQ(listed(), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})) << "newest first";

  // A turn on the fifth thread, as sending starts one.
  const std::uint64_t sent = 5;
  update([&](Ai& ai, fendrel::Window&, Cx& c) {
    Thread& thread = ai.threads[*ai.thread_index(sent)];
    thread.provider = protocol::Provider::Claude;
    thread.busy = true;
    thread.turn += 1;
    thread.turn_started = gallery::k_sidebar_sample_now;
    protocol::command::Send command;
    command.chat = {ai.page.id(), thread.id};
    command.turn = thread.turn;
    command.provider = protocol::Provider::Claude;
    command.cwd = ai.project;
    command.text = "hello there";
    ASSERT_TRUE(ai.page.send(std::move(command)).has_value());
    c.notify();
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    cx.run_until_parked();
    ended = cx.update([&](fendrel::App& app) {
      const Ai& ai = panel->read(app);
      return !ai.threads[*ai.thread_index(sent)].busy;
    });
    cx.advance_clock(std::chrono::milliseconds(8));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(ended);
  frame();
  const auto [outcome, caption] = cx.update([&](fendrel::App& app) {
    const Thread& thread = panel->read(app).threads[*panel->read(app).thread_index(sent)];
    return std::pair(thread.last_outcome, thread.status_caption());
  });
  EXPECT_EQ(outcome, protocol::TurnStatus::Completed);
  EXPECT_EQ(caption, "Completed · New");
  // Its activity is the newest now: the row leads the list.
  const std::vector<std::uint64_t> after = listed();
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front(), sent);

  // The done mark: the one run-state bar in the success colour, on the
  // first row (38 px down, the bar 35 px into the row).
  const tavrolith_ui::theme::Palette palette =
      cx.update([](fendrel::App& app) { return app.global<tavrolith_ui::theme::Palette>(); });
  const fendrel::Scene* scene = fendrel::testing::test_window(cx, window).last_drawn_scene();
  ASSERT_NE(scene, nullptr);
  std::vector<float> done_bars;
  for (const fendrel::Quad& quad : scene->quads()) {
    if (std::abs(quad.bounds.size.width.value() - 16) > 0.5f || std::abs(quad.bounds.size.height.value() - 4) > 0.5f)
      continue;
    const fendrel::Hsla fill = quad.background.solid;
    const auto near = [&](fendrel::Hsla success) {
      return std::abs(fill.h - success.h) < 0.01f && std::abs(fill.s - success.s) < 0.01f &&
             std::abs(fill.l - success.l) < 0.01f;
    };
    if (near(palette.success) || near(palette.on_outer().success))
      done_bars.push_back(quad.bounds.origin.y.value());
  }
  ASSERT_EQ(done_bars.size(), 1u);
  EXPECT_NEAR(done_bars.front(), 38 + 35, 3);
}

}  // namespace
}  // namespace desktop::ai
