// The setup's agents, projects and import steps through the real engine
// program, in a temporary HOME holding the engine tests' stand-in for
// Claude Code on the PATH and two Claude Code transcripts of one folder:
// the agent is found, the folder is offered, its two chats are listed and
// copied into the tab's Imported group. A run that ends while the second
// chat is being copied keeps the first; the next start reopens the setup at
// the projects step and offers only the chat not yet copied.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/engine_link.h"
#include "desktop/ai/storage/database.h"
#include "history/transcript_files.h"
#include "setup_fixture.h"

namespace desktop::shell {
namespace {

using fendrel::Window;
using protocol::Provider;
using settings::SetupStep;
namespace ob = onboarding;
namespace fs = std::filesystem;

// The real link, which can hold back the answers of session openings after
// the first: the copy of the second chat then never ends, as in a program
// that is stopped while it copies.
class HeldLink final : public ai::EngineLink {
 public:
  HeldLink(std::shared_ptr<ai::EngineLink> inner, bool hold) : m_inner(std::move(inner)), m_hold(hold) {}

  std::unique_ptr<ai::EnginePage> subscribe() override { return std::make_unique<Page>(m_inner->subscribe(), this); }

  // How many openings were answered, and how many are held back.
  std::pair<int, int> openings() {
    std::lock_guard lock(m_mutex);
    return {m_opened, m_held};
  }

 private:
  // Whether the envelope reaches the page.
  bool pass(const protocol::Envelope& envelope) {
    if (!std::holds_alternative<protocol::event::SessionOpened>(envelope.event))
      return true;
    std::lock_guard lock(m_mutex);
    if (m_hold && m_opened >= 1) {
      ++m_held;
      return false;
    }
    ++m_opened;
    return true;
  }

  struct Page final : ai::EnginePage {
    Page(std::unique_ptr<ai::EnginePage> page, HeldLink* owner) : inner(std::move(page)), link(owner) {}
    std::uint64_t id() const override { return inner->id(); }
    base::Result<void> send(protocol::Command command) override { return inner->send(std::move(command)); }
    engine::runtime::TryRecvResult<protocol::Envelope> try_recv() override {
      for (;;) {
        engine::runtime::TryRecvResult<protocol::Envelope> next = inner->try_recv();
        if (!next || link->pass(*next))
          return next;
      }
    }
    std::size_t queued() const override { return inner->queued(); }
    void set_waker(std::function<void()> waker) override { inner->set_waker(std::move(waker)); }
    void close() override { inner->close(); }
    std::unique_ptr<ai::EnginePage> inner;
    HeldLink* link;
  };

  std::shared_ptr<ai::EngineLink> m_inner;
  const bool m_hold;
  std::mutex m_mutex;
  int m_opened = 0;
  int m_held = 0;
};

struct SetupImportEngine : SetupFixture {
  fs::path bin;
  fs::path shop;
  std::optional<std::string> old_path;
  std::shared_ptr<HeldLink> link;

  void SetUp() override {
    // The stand-in answers to its command name on the PATH, as an installed
    // Claude Code does.
    bin = state.root() / "bin";
    fs::create_directories(bin);
    fs::create_symlink(TAVROLITH_FAKE_CLAUDE, bin / "claude");
    if (const char* path = std::getenv("PATH"))
      old_path = path;
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    ::unsetenv("TAVROLITH_CLAUDE");
    shop = state.root() / "work" / "shop";
    fs::create_directories(shop);
    shop = fs::canonical(shop);
    transcript("aa11-0001", "Fix the checkout", 7200);
    transcript("bb22-0002", "Add a price filter", 3600);
  }
  void TearDown() override {
    stop();
    if (old_path)
      ::setenv("PATH", old_path->c_str(), 1);
  }

  // A Claude Code transcript of the folder, `age` seconds old.
  void transcript(const std::string& id, const std::string& prompt, std::int64_t age) {
    std::string key;
    for (char c : shop.string())
      key += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    const fs::path file = state.home() / ".claude/projects" / key / (id + ".jsonl");
    engine::test::Line first = engine::test::user_line("u-" + id, nullptr, prompt);
    first["cwd"] = shop.string();
    engine::test::write_transcript(file, {first, engine::test::assistant_line("a-" + id, "u-" + id, "On it")});
    engine::test::set_mtime(file, engine::test::seconds_now() - age);
  }

  // A start of the program: a new application over the same state folder
  // and a new engine, whose pages hold back later openings when `hold`.
  void start(bool hold) {
    a11y_on = false;
    engine::client::ClientOptions options;
    options.engine = fs::path(TAVROLITH_PROGRAM).parent_path() / "tavrolith-engine";
    link = std::make_shared<HeldLink>(ai::client_link(engine::client::Client::start(std::move(options))), hold);
    if (!cx)
      cx.emplace();
    cx->update([&](fendrel::App& app) { app.set_global(PanelEngine{link}); });
    open_window({fendrel::Pixels(1360), fendrel::Pixels(860)});
  }
  // The end of the program: its windows, panels and engine go at once.
  void stop() {
    window.reset();
    desktop.reset();
    cx.reset();
    link.reset();
  }

  // The chats the running or finished searches found, by id.
  std::vector<std::string> found() {
    return with_setup([](ob::Setup& s) {
      std::vector<std::string> ids;
      for (const auto& [folder, finder] : s.finders)
        for (const ai::import::Listed& chat : finder.results)
          ids.push_back(chat.second.id);
      return ids;
    });
  }
  bool searched() {
    return with_setup([](ob::Setup& s) {
      return !s.finders.empty() &&
             std::all_of(s.finders.begin(), s.finders.end(), [](const auto& entry) { return entry.second.done(); });
    });
  }
  template <class F>
  decltype(auto) with_panel(F&& f) {
    return in_desktop([&](Desktop& d, Window&, Desktop::Cx& dcx) -> decltype(auto) {
      const auto panel = d.ais.find(shop);
      if (panel == d.ais.end())
        ADD_FAILURE() << "no panel for the folder";
      return f(panel->second.read(dcx.app()));
    });
  }
  bool has_panel() {
    return in_desktop([&](Desktop& d, Window&, Desktop::Cx&) { return d.ais.contains(shop); });
  }
  // What the panel holds of the import, for a failure's message.
  std::string describe() {
    return with_panel([&](const ai::Ai& panel) {
      std::string out;
      for (const auto& [id, entry] : panel.import.rows)
        out += "\n" + id + ": " + std::to_string(static_cast<int>(entry.state)) + " " + entry.error.value_or("");
      for (const ai::Thread& thread : panel.threads)
        out += "\nthread " + std::string(thread.title.view()) + " " + thread.imported.value_or("-") + " " + (thread.group ? std::string(thread.group->view()) : "-");
      if (panel.persistence)
        out += "\nsaved " + std::to_string(panel.persistence->saved ? panel.persistence->saved->threads.size() : 0) +
               " saving " + std::to_string(panel.persistence->saving) + " " + panel.persistence->error.value_or("");
      return out;
    });
  }
  std::optional<ai::ImportRow> row(const ai::Ai& panel, const std::string& id) {
    const auto found = panel.import.rows.find(id);
    return found == panel.import.rows.end() ? std::nullopt : std::optional(found->second.state);
  }
  // The imported chats of the panel's Imported group, and those of its last
  // save.
  static std::vector<std::string> imported(const ai::Ai& panel) {
    std::vector<std::string> ids;
    for (const ai::Thread& thread : panel.threads)
      if (thread.imported && thread.group && thread.group->view() == "Imported")
        ids.push_back(*thread.imported);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  static std::vector<std::string> saved_imported(const ai::Ai& panel) {
    std::vector<std::string> ids;
    if (panel.persistence && panel.persistence->saved && !panel.persistence->saving)
      for (const ai::storage::SavedThread& thread : panel.persistence->saved->threads)
        if (thread.imported && thread.group == "Imported")
          ids.push_back(*thread.imported);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(SetupImportEngine, AStoppedImportKeepsTheCopiedChatAndTheNextStartOffersOnlyTheRest) {
  desktop::testing::write_bytes(data() / "settings.json", R"({"onboarding": {"version": 1, "step": "agents"}})");
  start(true);
  ASSERT_TRUE(has_setup());
  // The agents step: Claude Code is found installed.
  ASSERT_TRUE(pump_until([&] {
    return with_setup([](ob::Setup& s) {
      return std::any_of(s.statuses.begin(), s.statuses.end(), [](const protocol::ProviderStatus& status) {
        return status.provider == Provider::Claude && status.installation.state == protocol::CheckState::Passed;
      });
    });
  })) << "Claude Code is installed";

  // The projects step offers the folder the transcripts name.
  go(SetupStep::Project);
  ASSERT_TRUE(pump_until([&] {
    return with_setup([&](ob::Setup& s) {
      return s.agent_folders && std::any_of(s.agent_folders->begin(), s.agent_folders->end(),
                                            [&](const protocol::KnownFolder& known) {
                                              return projects::same_folder(known.path, shop);
                                            });
    });
  })) << "the folder is known";
  ASSERT_TRUE(click("shop", fendrel::A11yRole::CheckBox));
  ASSERT_TRUE(pump_until([&] { return searched(); }));
  std::vector<std::string> listed = found();
  EXPECT_EQ(listed, (std::vector<std::string>{"bb22-0002", "aa11-0001"})) << "newest first";
  EXPECT_EQ(with_setup([](ob::Setup& s) { return s.chosen_chats; }), (std::set<std::string>{"bb22-0002", "aa11-0001"}))
      << "both are recent";

  // Import: the folder opens as a tab and the first chat is copied; the
  // second's copy is still under way when the program ends.
  go(SetupStep::Import);
  ASSERT_TRUE(click("Import 2 chats"));
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, Desktop::Cx&) { return d.projects.tabs.size(); }), 1u);
  ASSERT_TRUE(has_panel());
  ASSERT_TRUE(pump_until([&] {
    return with_panel([&](const ai::Ai& panel) { return saved_imported(panel).size() == 1; });
  })) << "the first chat is copied and saved" << describe();
  const std::string first = with_panel([&](const ai::Ai& panel) { return saved_imported(panel).front(); });
  const std::string second = first == "bb22-0002" ? "aa11-0001" : "bb22-0002";
  with_panel([&](const ai::Ai& panel) {
    EXPECT_EQ(row(panel, first), ai::ImportRow::Imported);
    EXPECT_EQ(row(panel, second), ai::ImportRow::Opening);
  });
  EXPECT_TRUE(shown("Copying 2 of 2\u2026", fendrel::A11yRole::Label));
  EXPECT_EQ(link->openings().first, 1) << "one opening answered, the second's held back";
  EXPECT_EQ(record()->step, SetupStep::Import);
  stop();

  // The next start: the setup reopens at the projects step with the tab
  // open and the copied chat in its Imported group.
  start(false);
  ASSERT_TRUE(has_setup());
  EXPECT_EQ(step(), SetupStep::Project);
  ASSERT_TRUE(pump_until([&] {
    return with_setup([](ob::Setup& s) { return s.agent_folders.has_value(); });
  }));
  ASSERT_TRUE(click("shop", fendrel::A11yRole::CheckBox));
  ASSERT_TRUE(pump_until([&] { return searched(); }));
  EXPECT_EQ(found(), std::vector<std::string>{second}) << "only the chat not yet copied";
  with_panel([&](const ai::Ai& panel) { EXPECT_EQ(imported(panel), std::vector<std::string>{first}); });

  // Importing it brings both chats into the Imported group.
  go(SetupStep::Import);
  ASSERT_TRUE(click("Import 1 chat"));
  ASSERT_TRUE(pump_until([&] {
    return with_panel([&](const ai::Ai& panel) { return saved_imported(panel).size() == 2; });
  })) << "the second chat is copied and saved";
  std::vector<std::string> both{"aa11-0001", "bb22-0002"};
  with_panel([&](const ai::Ai& panel) { EXPECT_EQ(imported(panel), both); });
  EXPECT_TRUE(shown("1 chat copied into the Imported group", fendrel::A11yRole::Label));
}

// The import opens the folder as a tab and queues its chats while the tab
// still reads its conversations; a file there that is another program's
// cannot be read, and the queued chats fail with that at once, the card
// offering the user its button to try them again, instead of waiting to be
// copied.
TEST_F(SetupImportEngine, ChatsQueuedWhileTheConversationsFailToLoadFailInsteadOfWaiting) {
  {
    auto foreign = ai::storage::sqlite::Connection::open((data() / "conversations.sqlite3").native());
    ASSERT_TRUE(foreign);
    ASSERT_TRUE(foreign->exec("CREATE TABLE notes(body TEXT); PRAGMA application_id=1234;"));
  }
  desktop::testing::write_bytes(data() / "settings.json", R"({"onboarding": {"version": 1, "step": "project"}})");
  start(false);
  ASSERT_TRUE(has_setup());
  ASSERT_TRUE(pump_until([&] { return with_setup([](ob::Setup& s) { return s.agent_folders.has_value(); }); }));
  ASSERT_TRUE(click("shop", fendrel::A11yRole::CheckBox));
  ASSERT_TRUE(pump_until([&] { return searched(); }));
  ASSERT_EQ(found().size(), 2u);
  go(SetupStep::Import);
  ASSERT_TRUE(click("Import 2 chats"));
  ASSERT_TRUE(has_panel());
  ASSERT_TRUE(pump_until([&] {
    return with_panel([&](const ai::Ai& panel) {
      return panel.import.rows.size() == 2 &&
             std::all_of(panel.import.rows.begin(), panel.import.rows.end(),
                         [](const auto& entry) { return entry.second.state == ai::ImportRow::Failed; });
    });
  })) << "both chats fail" << describe();
  with_panel([&](const ai::Ai& panel) {
    ASSERT_TRUE(panel.persistence);
    EXPECT_TRUE(panel.persistence->failed);
    EXPECT_EQ(panel.persistence->error, std::optional<std::string>(std::string(ai::storage::database::k_foreign)));
    for (const auto& [id, entry] : panel.import.rows)
      EXPECT_EQ(entry.error, std::optional<std::string>("The saved conversations could not be read.")) << id;
    EXPECT_EQ(imported(panel), std::vector<std::string>{});
  });
  EXPECT_FALSE(shown("Copying 1 of 2\u2026", fendrel::A11yRole::Label));
  // The status counts what was copied: none, not the two that failed.
  EXPECT_TRUE(shown("0 chats copied into the Imported group", fendrel::A11yRole::Label));
  EXPECT_FALSE(shown("2 chats copied into the Imported group", fendrel::A11yRole::Label));
  EXPECT_EQ(link->openings().first, 0) << "nothing was asked of the engine";
}

}  // namespace
}  // namespace desktop::shell
