// The agent settings page against real programs: through the real engine
// with the real Claude Code and Codex (the pinned releases, offline and not
// signed in), their provider checks and Codex's bundled skills; and the real
// program under a private X server over fixture logs in its HOME, where
// Ctrl+5 shows the Usage section's heat map and a click on the sidebar's
// Codex row shows that provider's section.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "agent_run.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/engine_link.h"
#include "desktop/ai/setup/setup.h"
#include "desktop_testing/temp_state.h"
#include "engine_turn_fixture.h"
#include "support/environment.h"
#include "support/fake_model_server.h"
#include "support/thread_end.h"

namespace desktop::ai {
namespace {

namespace fs = std::filesystem;
namespace protocol = engine::protocol;
using Cx = Ai::Cx;

fs::path real_claude() { return engine::test::agent_programs() / "claude"; }
fs::path real_codex() { return engine::test::agent_programs() / "codex"; }

// The panel on the real engine, whose Claude Code and Codex are the real
// programs with homes of the test's own and no model server: every check
// runs offline.
struct RealAgentSettings : ::testing::Test {
  engine::test::TempFolder folder;
  // Goes after the client and before the folder its engine logs in.
  engine::test::ConnectionEnd connection_end;
  engine_turn::TurnEnvironment environment;
  std::shared_ptr<EngineLink> link;
  testing::PanelHarness h;

  void SetUp() override {
    TAVROLITH_NEED_PROGRAM(real_claude());
    TAVROLITH_NEED_PROGRAM(real_codex());
    const fs::path home = folder.path() / "home";
    for (const fs::path& made : {home, folder.path() / "data", folder.path() / "project", home / ".codex"})
      fs::create_directories(made);
    for (const std::string& entry : engine::test::isolated_home(home)) {
      const std::size_t equals = entry.find('=');
      environment.set(entry.substr(0, equals).c_str(), entry.substr(equals + 1));
    }
    environment.set("HOME", home.string());
    environment.set("CODEX_HOME", (home / ".codex").string());
    environment.set("CLAUDE_CONFIG_DIR", (home / ".claude").string());
    environment.set("TAVROLITH_DATA_DIR", (folder.path() / "data").string());
    environment.set("TAVROLITH_CLAUDE", real_claude().string());
    environment.set("TAVROLITH_CODEX", real_codex().string());
    environment.set("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
    engine::client::ClientOptions options;
    options.engine = fs::path(TAVROLITH_PROGRAM).parent_path() / "tavrolith-engine";
    connection_end.watch(options);
    link = client_link(engine::client::Client::start(std::move(options)));
    h.open(folder.path() / "project", std::nullopt, link);
  }

  // Runs the application while the engine answers, until `done` holds.
  template <class F>
  bool settle_until(F&& done, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      h.cx.run_until_parked();
      if (h.read([&](const Ai& ai, const fendrel::App&) { return done(ai); }))
        return true;
      h.cx.advance_clock(std::chrono::milliseconds(8));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

const protocol::ProviderStatus* status_of(const Ai& ai, protocol::Provider provider) {
  for (const protocol::ProviderStatus& status : ai.providers)
    if (status.provider == provider)
      return &status;
  return nullptr;
}

TEST_F(RealAgentSettings, ThePinnedAgentsShowTheirVersionsAndAreNotSignedIn) {
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.show_settings_section(settings_page::ProviderSection{protocol::Provider::Claude}, window, cx);
    ai.set_settings_page(true, window, cx);
    ai.check_providers(cx);
  });
  ASSERT_TRUE(settle_until([](const Ai& ai) {
    return !ai.providers_checking && status_of(ai, protocol::Provider::Claude) && status_of(ai, protocol::Provider::Codex);
  })) << "the provider check answers";
  h.read([](const Ai& ai, const fendrel::App&) {
    struct Case {
      protocol::Provider provider;
      const char* version;
    };
    for (const Case& item : {Case{protocol::Provider::Claude, "2.1.328"}, Case{protocol::Provider::Codex, "0.169.0"}}) {
      const protocol::ProviderStatus* status = status_of(ai, item.provider);
      ASSERT_NE(status, nullptr);
      EXPECT_EQ(status->installation.state, protocol::CheckState::Passed) << status->installation.detail;
      ASSERT_TRUE(status->version.has_value());
      EXPECT_NE(status->version->find(item.version), std::string::npos) << *status->version;
      ASSERT_TRUE(status->path.has_value());
      EXPECT_FALSE(status->path->empty());
      EXPECT_NE(status->login.state, protocol::CheckState::Passed) << "no sign-in: " << status->login.detail;
      EXPECT_FALSE(setup::all_passed(*status));
    }
  });
}

TEST_F(RealAgentSettings, CodexListsItsBundledSkillsAndUseAttachesOne) {
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.threads[ai.selected].provider = protocol::Provider::Codex;
    ai.show_settings_section(settings_page::CapabilitiesSection{protocol::CapabilityKind::Skill}, window, cx);
    ai.set_settings_page(true, window, cx);
    ai.check_capabilities(cx);
  });
  ASSERT_TRUE(settle_until([](const Ai& ai) { return !ai.capabilities.checking; })) << "the catalogue arrives";
  const std::optional<protocol::Capability> skill = h.read([](const Ai& ai, const fendrel::App&) {
    std::optional<protocol::Capability> first;
    for (const protocol::Capability& entry : ai.capabilities.catalog.entries)
      if (entry.kind == protocol::CapabilityKind::Skill && entry.path && !first)
        first = entry;
    return first;
  });
  ASSERT_TRUE(skill.has_value()) << "Codex reports the skills it ships";
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App& app) { return ai.capabilities_current(app); }));
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.use_capability(*skill, window, cx); });
  h.cx.run_until_parked();
  const auto attached = h.thread([](const Thread& thread, fendrel::App&) { return thread.attachments; });
  ASSERT_EQ(attached.size(), 1u);
  EXPECT_EQ(attached[0].kind, protocol::AttachmentKind::Skill);
  EXPECT_EQ(attached[0].name, skill->name);
}

// A Claude Code transcript line of `day` days back with `tokens` of output.
std::string claude_line(int back, std::uint64_t tokens, int index) {
  const std::time_t moment = std::time(nullptr) - static_cast<std::time_t>(back) * 86400;
  std::tm tm{};
  ::gmtime_r(&moment, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return fmt::format(R"({{"type":"assistant","cwd":"/work/p","timestamp":"{}","requestId":"r{}",)"
                     R"("message":{{"id":"m{}","model":"opus","usage":{{"output_tokens":{}}}}}}})",
                     stamp, index, index, tokens);
}

// The columns of the window's middle, above the composer, whose dark pixels
// run at least 24 high: in the light look the heat map's filled cells are
// the accent's near-black, and no text or icon there is that tall.
int filled_columns(const desktop::testing::SidebarShot& shot, int left, int right) {
  int columns = 0;
  const int bottom = shot.image.height - 140;
  for (int x = left; x < right; ++x) {
    int run = 0;
    int longest = 0;
    for (int y = 0; y < bottom; ++y) {
      run = shot.luma(x, y) < 110 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (longest >= 24)
      ++columns;
  }
  return columns;
}

TEST(AgentSettingsRun, CtrlFiveShowsTheHeatMapAndTheCodexRowItsSection) {
  desktop::testing::TempState state;
  // Four days of the last five hold requests; the program must read them
  // from this HOME and nowhere else.
  const fs::path claude = state.home() / ".claude";
  fs::create_directories(claude / "projects" / "p");
  {
    std::ofstream log(claude / "projects" / "p" / "a.jsonl");
    int index = 0;
    for (int back : {0, 1, 2, 4})
      log << claude_line(back, 5000, index++) << "\n";
  }
  fs::create_directories(state.home() / ".codex");
  desktop::testing::SidebarWindowRun run;
  ASSERT_TRUE(desktop::testing::agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                                                {{"CLAUDE_CONFIG_DIR", claude.string()},
                                                 {"CODEX_HOME", (state.home() / ".codex").string()}}));
  const int left = 260;
  const int right = run.facts().width - 80;
  // The agent view has no heat map.
  std::optional<desktop::testing::SidebarShot> before = run.shot();
  ASSERT_TRUE(before.has_value());
  EXPECT_LT(filled_columns(*before, left, right), 8);

  run.press("5", {"Control_L"});
  // Four cells of about 20 px each.
  int shown = 0;
  EXPECT_TRUE(run.until([&](const desktop::testing::SidebarShot& shot) {
    shown = filled_columns(shot, left, right);
    return shown >= 50;
  }, std::chrono::seconds(60)))
      << shown << " filled columns; " << run.stop();
  if (shown < 50)
    return;

  // The Codex row: the first of the providers, under the capabilities.
  std::optional<desktop::testing::SidebarShot> usage = run.shot();
  ASSERT_TRUE(usage.has_value());
  const int codex_y = 332;
  const int unselected = usage->luma(20, codex_y);
  run.click(120, codex_y);
  EXPECT_TRUE(run.until([&](const desktop::testing::SidebarShot& shot) {
    return filled_columns(shot, left, right) < 8 && shot.luma(20, codex_y) != unselected;
  })) << "the Codex section replaces the Usage section, its row selected; " << run.stop();
  EXPECT_EQ(run.close(), 0);
}

}  // namespace
}  // namespace desktop::ai
