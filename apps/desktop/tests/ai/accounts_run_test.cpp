// The pool's rotation through the real engine: two signed-in pooled Claude
// Code accounts in folders of their own, the engine tests' fake Claude Code
// refusing every turn of a folder that holds its usage-limit marker. A turn
// on the used-up account fails, the thread moves on with the "Switched to"
// notice and the same message is answered on the other account; with both
// used up the thread keeps its error and nothing more goes out. The same
// in the real program under a private X server, typed into through XTest.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agent_run.h"
#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/storage/database.h"
#include "desktop/ai/storage/sqlite.h"
#include "desktop_testing/temp_state.h"
#include "engine/accounts/accounts.h"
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
  h.read([&](const Ai& ai, const fendrel::App&) {
    const Thread& thread = ai.threads[0];
    EXPECT_TRUE(accounts::same_folder(thread.options.account, second));
    const std::vector<Message>& messages = *thread.messages;
    ASSERT_GE(messages.size(), 3u);
    EXPECT_TRUE(messages[messages.size() - 3].body.view().starts_with(
        "Switched to second@example.com. first@example.com is at its usage limit until "))
        << messages[messages.size() - 3].body.view();
    EXPECT_EQ(messages[messages.size() - 2].body.view(), "hello") << "the same message, sent again";
    EXPECT_FALSE(thread.error.has_value());
  });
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
  ASSERT_TRUE(desktop::testing::agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                                                {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}}));
  desktop::testing::focus_composer(run);
  desktop::testing::agent_run_type(run, "hello");
  run.press("Return");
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
