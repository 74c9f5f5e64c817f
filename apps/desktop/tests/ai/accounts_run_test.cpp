// The pool's rotation through the real engine: two signed-in pooled Claude
// Code accounts in folders of their own, the engine tests' fake Claude Code
// refusing every turn of a folder that holds its usage-limit marker. A turn
// on the used-up account fails, the thread moves on with the "Switched to"
// notice and the same message is answered on the other account; with both
// used up the thread keeps its error and nothing more goes out. The same
// with the real Claude Code against the loopback model server, which turns
// away the one account whose sign-in it was told is used up, and in the
// real program under a private X server, typed into through XTest, where
// the footer's plan-limit chip and context meter show their tooltips under
// the pointer and open their cards on a click.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agent_run.h"
#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/storage/database.h"
#include "desktop/ai/storage/sqlite.h"
#include "desktop_testing/temp_state.h"
#include "engine/accounts/accounts.h"
#include "engine/plan_limits/settings.h"
#include "engine_turn_fixture.h"
#include "queue_fixture.h"

namespace desktop::ai {
namespace {

namespace fs = std::filesystem;
namespace protocol = engine::protocol;
using accounts::Account;
using accounts::Accounts;
using Cx = Ai::Cx;

constexpr const char* k_limit_marker = "fake-usage-limit";

struct PoolThroughEngine : engine_turn::EngineTurn {
  fs::path first;
  fs::path second;
  fs::path prompts;

  void SetUp() override {
    prompts = folder.path() / "prompts.jsonl";
    environment.set("TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string());
    EngineTurn::SetUp();
    base::Result<fs::path> made = engine::accounts::create(protocol::Provider::Claude, "0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(made.has_value()) << made.error().message;
    first = *made;
    made = engine::accounts::create(protocol::Provider::Claude, "fedcba9876543210fedcba9876543210");
    ASSERT_TRUE(made.has_value()) << made.error().message;
    second = *made;
    h.cx.update([&](fendrel::App& app) {
      Accounts registry = Accounts::load(folder.path() / "data" / "accounts.json");
      for (const auto& [dir, name] : {std::pair{first, "first"}, std::pair{second, "second"}}) {
        Account account;
        account.provider = protocol::Provider::Claude;
        account.dir = dir;
        account.label = name;
        account.identity = engine::accounts::Identity{name, std::string(name) + "@example.com", std::nullopt};
        registry.list.push_back(std::move(account));
      }
      app.set_global(std::move(registry));
    });
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      Thread& thread = ai.threads[0];
      thread.provider = protocol::Provider::Claude;
      thread.options.account = first;
      ai.accounts.picked.insert({thread.id, protocol::Provider::Claude});
    });
  }

  void use_up(const fs::path& account) { std::ofstream(account / k_limit_marker) << "used up\n"; }

  std::size_t prompts_sent() {
    std::ifstream in(prompts);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);)
      ++lines;
    return lines;
  }

  // The thread went on with the second account: the notice, the message
  // sent (the same one again where the stopped turn did nothing), its
  // answer, and no error.
  void expect_switched(std::string_view sent = "hello") {
    h.read([&](const Ai& ai, const fendrel::App&) {
      const Thread& thread = ai.threads[0];
      EXPECT_TRUE(accounts::same_folder(thread.options.account, second));
      const std::vector<Message>& messages = *thread.messages;
      ASSERT_GE(messages.size(), 3u);
      EXPECT_TRUE(messages[messages.size() - 3].body.view().starts_with(
          "Switched to second@example.com. first@example.com is at its usage limit until "))
          << messages[messages.size() - 3].body.view();
      EXPECT_EQ(messages[messages.size() - 2].body.view(), sent) << "the message sent to the next account";
      EXPECT_FALSE(thread.error.has_value());
    });
  }

  const Account& account(const fs::path& dir) {
    return *h.cx.update([&](fendrel::App& app) {
      return app.global<Accounts>().find(protocol::Provider::Claude, dir);
    });
  }
};

TEST_F(PoolThroughEngine, ALimitedAccountHandsTheMessageToTheNextOne) {
  use_up(first);
  ASSERT_TRUE(h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
    return ai.dispatch_draft(0, testing::draft_of("hello"), cx);
  }));
  ASSERT_TRUE(until([](const Thread& thread) {
    return !thread.busy && !thread.messages->empty() && thread.messages->back().body.view() == "Hello";
  })) << "the other account answers";
  expect_switched();
  EXPECT_GT(account(first).held_until, 0u) << "the used-up account is held until its reset";
  EXPECT_EQ(account(second).held_until, 0u);
  EXPECT_EQ(prompts_sent(), 2u);
}

TEST_F(PoolThroughEngine, WithEveryAccountUsedUpTheThreadKeepsItsError) {
  use_up(first);
  use_up(second);
  ASSERT_TRUE(h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
    return ai.dispatch_draft(0, testing::draft_of("hello"), cx);
  }));
  ASSERT_TRUE(until([](const Thread& thread) { return !thread.busy && thread.error.has_value() && thread.turn >= 2; }))
      << "the second account fails too";
  // The pool decides at the turn's end: a third try would have started
  // the thread again there.
  h.cx.run_until_parked();
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_FALSE(ai.threads[0].busy);
    EXPECT_EQ(ai.threads[0].turn, 2u);
  });
  EXPECT_EQ(prompts_sent(), 2u) << "one try on each account";
  EXPECT_GT(account(first).held_until, 0u);
  EXPECT_GT(account(second).held_until, 0u);
  h.read([](const Ai& ai, const fendrel::App&) {
    for (const Message& message : *ai.threads[0].messages)
      EXPECT_NE(message.body.view(), "Hello");
  });
}

// The real Claude Code, signed in to each account folder with a login
// file of the test's making (no real sign-in: the loopback server takes any
// token), so it reads plan limits as a subscription does. The server turns
// the first account's requests away at its five-hour limit; Claude Code
// reports that limit, the engine stops the turn as limited, and the pool
// sends the message again on the second account.
struct RealClaudePool : PoolThroughEngine {
  std::optional<engine::test::FakeModelServer> server;

  void SetUp() override {
    TAVROLITH_NEED_PROGRAM(engine::test::agent_programs() / "claude");
    TAVROLITH_NEED_MODEL_SERVER();
    server.emplace(folder.path() / "model-server.log");
    ASSERT_TRUE(server->running()) << server->failure();
    claude = engine::test::agent_programs() / "claude";
    environment.set("ANTHROPIC_BASE_URL", server->base_url());
    environment.set("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
    environment.set("DISABLE_TELEMETRY", "1");
    // A key would make Claude Code an API client, which reads no plan limits.
    environment.unset("ANTHROPIC_API_KEY");
    environment.unset("CLAUDE_CONFIG_DIR");
    PoolThroughEngine::SetUp();
    if (HasFatalFailure())
      return;
    // The engine's own usage reader asks nobody outside the machine.
    std::ofstream(folder.path() / "data" / engine::plan_limits::k_test_settings_file)
        << R"({"claude_api":"https://127.0.0.1:9","time_limit_ms":2000})";
    sign_in(first, "sk-ant-oat01-used-up-first");
    sign_in(second, "sk-ant-oat01-second");
  }

  // The login file a Claude Code subscription sign-in leaves in its folder.
  static void sign_in(const fs::path& account, const std::string& token) {
    const long long expires = (static_cast<long long>(std::time(nullptr)) + 30 * 86'400) * 1000;
    std::ofstream out(account / ".credentials.json");
    out << R"({"claudeAiOauth":{"accessToken":")" << token << R"(","refreshToken":"sk-ant-ort01-mock","expiresAt":)"
        << expires << R"(,"scopes":["user:inference","user:profile"],"subscriptionType":"max"}})";
    out.close();
    fs::permissions(account / ".credentials.json", fs::perms::owner_read | fs::perms::owner_write);
  }

  std::size_t model_requests() const {
    const std::string log = server->requests();
    std::size_t count = 0;
    for (std::size_t at = log.find("POST /v1/messages"); at != std::string::npos;
         at = log.find("POST /v1/messages", at + 1))
      ++count;
    return count;
  }
};

// Claude Code answers a turn stopped at its usage limit with a reply that
// tells of the limit: the turn produced something, so the next account is
// asked to continue the conversation rather than sent the message again.
TEST_F(RealClaudePool, AUsageLimitOfTheRealClaudeCodeMovesTheConversationToTheNextAccount) {
  ASSERT_TRUE(h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
    return ai.dispatch_draft(0, testing::draft_of("hello"), cx);
  }));
  const auto answered = [](const Thread& thread) {
    return !thread.busy && !thread.messages->empty() &&
           thread.messages->back().body.view() == "Hello from the loopback mock.";
  };
  ASSERT_TRUE(until(answered, std::chrono::seconds(120)))
      << "the second account answers; the server saw:\n" << server->requests() << h.read([](const Ai& ai, const fendrel::App&) {
           const Thread& thread = ai.threads[0];
           return thread.error.value_or("") + " / " + thread.status;
         });
  expect_switched(accounts::k_continue_prompt);
  const Account& used_up = account(first);
  // The server's reset is an hour on; the hold is at most that.
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  EXPECT_GT(used_up.held_until, now + 3000) << "held until the reset Claude Code reported";
  EXPECT_LE(used_up.held_until, now + 3700);
  EXPECT_EQ(account(second).held_until, 0u);
  EXPECT_GE(model_requests(), 2u) << server->requests();
}


// Starts the real program with the fake Claude Code, which notes its
// prompts in `prompts`, and sends "hello" from the composer.
void say_hello(desktop::testing::SidebarWindowRun& run, const desktop::testing::TempState& state,
               const fs::path& prompts) {
  ASSERT_TRUE(desktop::testing::agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                                                {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}}));
  desktop::testing::focus_composer(run);
  desktop::testing::agent_run_type(run, "hello");
  run.press("Return");
}

// A box of changed pixels between two shots, inside [x0, x1) × [0, y1),
// leaving out the pixels that change by themselves (the caret's blink).
struct Changed {
  int left = 0, top = 0, right = 0, bottom = 0, count = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};
Changed changed(const desktop::testing::SidebarShot& before, const desktop::testing::SidebarShot& after,
                const std::vector<bool>& noisy, int x0, int x1, int y1) {
  Changed box{x1, y1, x0, 0, 0};
  const int width = before.image.width;
  for (int y = 0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (!noisy[static_cast<std::size_t>(y * width + x)] && std::abs(before.luma(x, y) - after.luma(x, y)) > 12) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x + 1);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y + 1);
        ++box.count;
      }
  return box;
}

// The battery of the plan-limit chip, drawn in the danger red of a limit
// near its end: its middle, and the right edge of its red pixels.
struct Battery {
  int x = 0, y = 0, right = 0;
};
std::optional<Battery> battery_in(const desktop::testing::SidebarShot& shot, int footer_top) {
  std::vector<std::pair<int, int>> red;
  for (int y = footer_top; y < shot.image.height - 1; ++y)
    for (int x = shot.image.width / 2; x < shot.image.width - 1; ++x) {
      const fendrel::testing::ScreenColor c = shot.image.at(x, y);
      // Red, not the orange of the provider's mark or the accent, whose
      // lightest edges may still pass: the battery is the leftmost.
      if (c.r > c.g + 50 && std::abs(c.g - c.b) < 18)
        red.emplace_back(x, y);
    }
  if (red.empty())
    return std::nullopt;
  int left = shot.image.width, top = shot.image.height, right = 0, bottom = 0, count = 0;
  for (const auto& [x, y] : red)
    left = std::min(left, x);
  for (const auto& [x, y] : red)
    if (x < left + 14) {
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
      ++count;
    }
  if (count < 10)
    return std::nullopt;
  return Battery{(left + right) / 2, (top + bottom) / 2, right};
}

// The middle of the first run of grey ink right of `from` on the row band
// around `y`: the context meter's "{used} tokens", whose letters stand
// closer than the gap to the options toggle. A run with colour is the
// toggle's provider mark: no meter yet.
std::optional<int> text_after(const desktop::testing::SidebarShot& shot, int from, int y) {
  const int background = shot.luma(from + 2, y - 12);
  bool coloured = false;
  const auto ink = [&](int x) {
    bool found = false;
    for (int row = y - 6; row <= y + 6; ++row) {
      const fendrel::testing::ScreenColor c = shot.image.at(x, row);
      if (std::abs(shot.luma(x, row) - background) > 50) {
        found = true;
        coloured = coloured || std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 40;
      }
    }
    return found;
  };
  int x = from + 4;
  while (x < shot.image.width && !ink(x))
    ++x;
  if (x >= shot.image.width)
    return std::nullopt;
  const int start = x;
  int last = x;
  for (; x < shot.image.width && x - last <= 6; ++x)
    if (ink(x))
      last = x;
  if (coloured || last - start < 20)
    return std::nullopt;
  return (start + last) / 2;
}

// The real program with the fake Claude Code: the login's saved limits give
// the footer its battery at once, and the first answer's context report its
// meter. Each shows a small tooltip under the pointer and opens its card,
// a tall box above the footer, on a click; Escape closes it again.
TEST(FooterChipsRun, TheChipAndTheMeterShowTooltipsAndOpenTheirCards) {
  desktop::testing::TempState state;
  const fs::path prompts = state.root() / "prompts.jsonl";
  {
    Accounts registry = Accounts::load(state.data() / "accounts.json");
    Account* login = registry.find_mut(protocol::Provider::Claude, std::nullopt);
    ASSERT_NE(login, nullptr);
    const auto now = static_cast<std::uint64_t>(std::time(nullptr));
    login->limits = {engine::usage::Limit{"five_hour", "five_hour", 95.0, 300, now + 7200, std::nullopt, now}};
    registry.save();
  }
  desktop::testing::SidebarWindowRun run;
  ASSERT_NO_FATAL_FAILURE(say_hello(run, state, prompts));
  ASSERT_TRUE(desktop::testing::wait_for(
      [&] { return desktop::testing::received_prompts(prompts).size() == 1; }, std::chrono::seconds(60)))
      << run.stop();
  const int width = run.facts().width;
  const int footer_top = run.facts().height - 44;
  std::optional<Battery> battery;
  std::optional<int> meter;
  // Found twice at the same place: the footer has stopped moving.
  std::optional<std::pair<int, int>> before;
  ASSERT_TRUE(run.until([&](const desktop::testing::SidebarShot& shot) {
    battery = battery_in(shot, footer_top);
    meter = battery ? text_after(shot, battery->right, battery->y) : std::nullopt;
    const std::optional<std::pair<int, int>> now =
        meter ? std::optional<std::pair<int, int>>(std::pair{battery->x, *meter}) : std::nullopt;
    const bool steady = now && now == before;
    before = now;
    return steady;
  })) << "the battery and, right of it, the meter";

  fendrel::testing::XClient* x = *run.run().client();
  const auto point = [&](int at_x, int at_y) { x->move_pointer(run.facts().x + at_x, run.facts().y + at_y); };
  // Over the sidebar, where nothing of the boxes below is drawn.
  const auto away = [&] { point(130, run.facts().height / 2); };
  const int bottom = footer_top + 2;

  struct Control {
    const char* name;
    int x;
    int card;  // the card's width
  };
  const std::vector<Control> controls = {{"the plan-limit chip", battery->x, 248}, {"the context meter", *meter, 280}};
  for (const Control& control : controls) {
    away();
    const int x0 = std::max(control.x - 420, 0);
    // The window at rest, and the pixels that still change by themselves.
    std::optional<desktop::testing::SidebarShot> calm;
    std::vector<bool> noisy(static_cast<std::size_t>(width * run.facts().height), false);
    ASSERT_TRUE(desktop::testing::wait_for([&] {
      calm = run.shot();
      if (!calm)
        return false;
      std::fill(noisy.begin(), noisy.end(), false);
      int moving = 0;
      for (int look = 0; look < 5; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        std::optional<desktop::testing::SidebarShot> later = run.shot();
        if (!later)
          return false;
        for (int y = 0; y < bottom; ++y)
          for (int x1 = x0; x1 < width; ++x1)
            if (std::abs(calm->luma(x1, y) - later->luma(x1, y)) > 12 &&
                !noisy[static_cast<std::size_t>(y * width + x1)]) {
              noisy[static_cast<std::size_t>(y * width + x1)] = true;
              ++moving;
            }
      }
      return moving < 80;
    })) << "the window settles";
    const auto box_after = [&](const std::function<bool(const Changed&)>& wanted) {
      Changed seen;
      const bool shown = run.until([&](const desktop::testing::SidebarShot& shot) {
        seen = changed(*calm, shot, noisy, x0, width, bottom);
        return seen.count > 200 && wanted(seen);
      });
      EXPECT_TRUE(shown) << control.name << ": box " << seen.width() << "×" << seen.height() << " of " << seen.count;
      return seen;
    };
    const auto gone = [&] {
      return run.until([&](const desktop::testing::SidebarShot& shot) {
        return changed(*calm, shot, noisy, x0, width, bottom).count < 40;
      });
    };

    point(control.x, battery->y);
    const Changed tip = box_after([](const Changed& box) { return box.height() < 60; });
    EXPECT_LT(tip.height(), 60) << control.name << ": a tooltip line, not a card";
    away();
    ASSERT_TRUE(gone()) << control.name << ": the tooltip goes with the pointer";

    run.click(control.x, battery->y);
    away();
    const Changed card = box_after([](const Changed& box) { return box.height() > 90; });
    // Its surface may match the transcript's; its contents and rim span
    // nearly all of its width.
    EXPECT_GE(card.width(), control.card - 48) << control.name << " opens its card";
    EXPECT_LE(card.width(), control.card + 60) << control.name << ": the card's own width";
    EXPECT_LE(card.bottom, bottom) << control.name << ": the card stands above the footer";
    run.press("Escape");
    // The key gives the focus back to the control with its ring, which the
    // pointer's next move puts away: the look is then the calm one again.
    point(131, run.facts().height / 2);
    EXPECT_TRUE(gone()) << control.name << ": Escape closes the card";
    away();
  }
  EXPECT_EQ(run.close(), 0);
}

// The real program under a private X server: the default account is used
// up, so a message typed and sent with Enter goes out on it, fails, and is
// answered on the other account after the "Switched to" notice; the
// registry's file then holds the first account's hold.
TEST(PoolRun, TheRealProgramSwitchesAccountsAfterAUsageLimit) {
  desktop::testing::TempState state;
  const fs::path prompts = state.root() / "prompts.jsonl";
  fs::path folders[2];
  const char* const names[2] = {"0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210"};
  Accounts registry = Accounts::load(state.data() / "accounts.json");
  {
    // The folders as the program makes them, in the state's data folder.
    engine_turn::TurnEnvironment environment;
    environment.set("TAVROLITH_DATA_DIR", state.data().string());
    for (int i = 0; i < 2; ++i) {
      base::Result<fs::path> made = engine::accounts::create(protocol::Provider::Claude, names[i]);
      ASSERT_TRUE(made.has_value()) << made.error().message;
      folders[i] = *made;
    }
  }
  for (int i = 0; i < 2; ++i) {
    Account account;
    account.provider = protocol::Provider::Claude;
    account.dir = folders[i];
    account.label = i == 0 ? "first" : "second";
    account.identity = engine::accounts::Identity{account.label, account.label + "@example.com", std::nullopt};
    account.is_default = i == 0;
    registry.list.push_back(std::move(account));
  }
  registry.save();
  std::ofstream(folders[0] / k_limit_marker) << "used up\n";

  desktop::testing::SidebarWindowRun run;
  ASSERT_NO_FATAL_FAILURE(say_hello(run, state, prompts));
  ASSERT_TRUE(desktop::testing::wait_for(
      [&] { return desktop::testing::received_prompts(prompts).size() == 2; }, std::chrono::seconds(60)))
      << desktop::testing::received_prompts(prompts).size() << " prompts; " << run.stop();
  EXPECT_EQ(desktop::testing::received_prompts(prompts), (std::vector<std::string>{"hello", "hello"}))
      << "the same message, on each account";
  // The answer is saved with the thread once the turn has ended.
  const auto transcript = [&] {
    std::vector<std::string> bodies;
    base::Result<storage::sqlite::Connection> opened =
        storage::database::connection(state.data() / "conversations.sqlite3");
    if (!opened)
      return bodies;
    base::Result<storage::sqlite::Statement> select =
        opened->prepare("SELECT payload FROM conversation_messages ORDER BY thread, position");
    if (!select)
      return bodies;
    while (select->step().value_or(false))
      bodies.emplace_back(select->column_text(0));
    return bodies;
  };
  const auto answered = [&] {
    const std::vector<std::string> bodies = transcript();
    for (std::size_t i = 0; i + 1 < bodies.size(); ++i)
      if (bodies[i].find("Switched to second@example.com. first@example.com is at its usage limit until") !=
              std::string::npos &&
          bodies.back().find("\"Hello\"") != std::string::npos)
        return true;
    return false;
  };
  EXPECT_TRUE(desktop::testing::wait_for(answered, std::chrono::seconds(60))) << "the notice, then the answer";
  EXPECT_EQ(run.close(), 0);
  const Accounts saved = Accounts::load(state.data() / "accounts.json");
  const Account* first = saved.find(protocol::Provider::Claude, folders[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_GT(first->held_until, static_cast<std::uint64_t>(std::time(nullptr))) << "held until its reset";
  EXPECT_EQ(saved.find(protocol::Provider::Claude, folders[1])->held_until, 0u);
}

}  // namespace
}  // namespace desktop::ai
