// A real agent's turn through the real engine, in a window of the test
// platform: the real Claude Code, against the loopback model server, runs
// one shell command that edits two files of a temporary repository once
// its permission card is allowed; the turn's changes card lists both, and
// undoing one from the details panel with the pointer restores it on disk
// while the other keeps the agent's edit.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/changes/changes.h"
#include "desktop/files/files.h"
#include "desktop/shell/look.h"
#include "tavrolith_ui/assets/assets.h"
#include "support/environment.h"
#include "support/fake_model_server.h"
#include "support/git_repo.h"
#include "support/temp_folder.h"
#include "../composer_window.h"
#include "../engine_turn_fixture.h"

namespace desktop::ai {
namespace {

using Cx = fendrel::Context<Ai>;
using engine::test::GitRepo;

class AgentUndo : public testing::ComposerWindowBase {
 protected:
  // Runs the application while the engine's envelopes arrive, stepping
  // the virtual clock over the pump's pauses, until `done` holds.
  bool settle_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      frame();
      if (done())
        return true;
      h.cx.advance_clock(std::chrono::milliseconds(8));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  engine::test::TempFolder home;
  engine_turn::TurnEnvironment environment;
};

TEST_F(AgentUndo, TheRealClaudeCodeEditsTwoFilesAndUndoingOneRestoresOnlyIt) {
  const std::filesystem::path claude = engine::test::agent_programs() / "claude";
  TAVROLITH_NEED_PROGRAM(claude);
  TAVROLITH_NEED_MODEL_SERVER();
  GitRepo repo;
  repo.write("one.txt", "one before\n");
  repo.write("two.txt", "two before\n");
  repo.must({"add", "."});
  repo.must({"commit", "-qm", "first"});
  // A command that writes, which Claude Code asks leave for.
  engine::test::FakeModelServer server(
      home.path() / "requests.log",
      "printf 'one by the agent\\n' > one.txt && printf 'two by the agent\\n' > two.txt && echo mock-tool-ran");
  ASSERT_TRUE(server.running()) << "the loopback model server did not start";
  std::filesystem::create_directories(home.path() / "data");
  for (const std::string& entry : engine::test::isolated_home(home.path() / "home")) {
    const std::size_t equals = entry.find('=');
    if (entry.substr(0, equals) != "PATH")
      environment.set(entry.substr(0, equals).c_str(), entry.substr(equals + 1));
  }
  environment.set("TAVROLITH_DATA_DIR", (home.path() / "data").string());
  environment.set("TAVROLITH_CLAUDE", claude.string());
  environment.set("ANTHROPIC_BASE_URL", server.base_url());
  environment.set("ANTHROPIC_API_KEY", "sk-ant-mock-000");
  environment.set("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
  engine::client::ClientOptions options;
  options.engine = std::filesystem::path(TAVROLITH_PROGRAM).parent_path() / "tavrolith-engine";
  const std::shared_ptr<EngineLink> link = client_link(engine::client::Client::start(std::move(options)));
  // The panel holds its Files page weakly, as the program's root view owns it.
  std::optional<fendrel::Entity<files::Files>> page;

  h.cx.update([](fendrel::App& app) {
    app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
    fendrel_component::init(app);
    shell::apply_look(shell::built_in_look(), app);
  });
  h.layers = true;
  h.open(repo.path(), std::nullopt, link);
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.threads[0].provider = engine::protocol::Provider::Claude;
    // The Files page of the folder, which the undo hands over to.
    page = cx.app().new_entity<files::Files>(
        [&](fendrel::Context<files::Files>& fcx) { return files::Files::make(repo.path(), window, fcx); });
    ai.file_pages.insert_or_assign(ai.project, page->downgrade());
    ai.threads[0].composer.update(cx.app(), [&](Composer& c, fendrel::Context<Composer>& icx) {
      c.set_value(std::string_view("USE_TOOL edit both files"), window, icx);
    });
    ai.focus_thread(window, cx);
  });
  frame();
  click("Send message");

  ASSERT_TRUE(settle_until([&] { return shown("Allow once"); }))
      << "the permission card shows\n" << server.requests();
  click("Allow once");
  ASSERT_TRUE(settle_until([&] { return at([](const Ai&, const Thread& t) { return !t.busy && !t.changes->empty(); }); }))
      << "the turn ends with its changes\n" << server.requests();
  EXPECT_EQ(repo.read("one.txt"), "one by the agent\n");
  EXPECT_EQ(repo.read("two.txt"), "two by the agent\n");
  at([](const Ai&, const Thread& t) {
    ASSERT_EQ(t.changes->size(), 1u);
    const auto& files = t.changes->front().changes.files;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, "one.txt");
    EXPECT_EQ(files[1].path, "two.txt");
    EXPECT_TRUE(files[0].undoable && files[1].undoable);
  });

  // The card names both files; a click on it opens the details panel.
  click("2 files changed · Show details");
  ASSERT_TRUE(shown("one.txt · Modified")) << "the details panel's changes view";
  EXPECT_TRUE(shown("two.txt · Modified"));
  click("one.txt · Modified");
  click("Undo file…");
  click("Confirm undo");
  ASSERT_TRUE(settle_until([&] {
    return at([](const Ai&, const Thread& t) { return t.changes->front().changes.files[0].undone; });
  })) << at([](const Ai& ai, const Thread&) { return ai.undo_message.value_or(""); });
  EXPECT_EQ(repo.read("one.txt"), "one before\n") << "the undone file has its bytes from before the turn";
  EXPECT_EQ(repo.read("two.txt"), "two by the agent\n") << "the other keeps the agent's edit";
  EXPECT_FALSE(at([](const Ai&, const Thread& t) { return t.changes->front().changes.files[1].undone; }));
}

}  // namespace
}  // namespace desktop::ai
