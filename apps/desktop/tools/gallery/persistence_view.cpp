// The gallery view "persistence": the agent panel over the fake engine in
// one of its storage states, or over a copy of a real conversations file.
#include "persistence_view.h"

#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/storage/database.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel_base/root/root.h"
#include "panel_core.h"
#include "sidebar_view.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

namespace protocol = engine::protocol;

constexpr const char* k_persistence_project = "/home/ann/web";
constexpr const char* k_persistence_file = "conversations.sqlite3";

std::int64_t persistence_clock() { return k_sidebar_sample_now; }

struct PersistenceFrame {
  AnyView panel;
  Div render(Window&, Context<PersistenceFrame>& cx) { return panel_frame(cx.app()).child(panel); }
};

// The project the copied file holds first, or none.
std::optional<std::string> first_project(const std::filesystem::path& file) {
  base::Result<ai::storage::sqlite::Connection> connection = ai::storage::sqlite::Connection::open(file.native());
  if (!connection)
    return std::nullopt;
  base::Result<ai::storage::sqlite::Statement> select =
      connection->prepare("SELECT project FROM conversations ORDER BY project LIMIT 1");
  if (!select)
    return std::nullopt;
  base::Result<bool> row = select->step();
  if (!row || !*row)
    return std::nullopt;
  return std::string(select->column_text(0));
}

// Copies the file and its log; false when there is no file to copy.
bool copy_conversations(const std::filesystem::path& data, const std::filesystem::path& scratch) {
  std::error_code error;
  const std::filesystem::path from = data / k_persistence_file;
  if (!std::filesystem::is_regular_file(from, error))
    return false;
  std::filesystem::copy_file(from, scratch / k_persistence_file, std::filesystem::copy_options::overwrite_existing,
                             error);
  if (error)
    return false;
  const std::filesystem::path log = data / (std::string(k_persistence_file) + "-wal");
  if (std::filesystem::is_regular_file(log, error))
    std::filesystem::copy_file(log, scratch / (std::string(k_persistence_file) + "-wal"),
                               std::filesystem::copy_options::overwrite_existing, error);
  return true;
}

void persistence_messages(ai::Thread& thread) {
  std::vector<ai::Message>& messages = thread.messages.mut();
  messages.push_back(ai::Message{ai::Role::User, SharedString("Why does the watcher test fail on CI?"), {}, {},
                                 k_sidebar_sample_now - 600, 0});
  messages.push_back(ai::Message{ai::Role::Assistant,
                                 SharedString("It waits on a fixed sleep; on a loaded machine the event comes later. "
                                              "Polling for the file with a deadline fixes it."),
                                 std::string("1:m1"), {}, k_sidebar_sample_now - 590, k_sidebar_sample_now - 580});
}

ai::Ai persistence_panel(const PersistenceSample& sample, std::shared_ptr<ai::EngineLink> link, Window& window,
                         Context<ai::Ai>& cx) {
  const std::filesystem::path file = sample.scratch / k_persistence_file;
  if (sample.data && copy_conversations(*sample.data, sample.scratch)) {
    const std::string project = first_project(file).value_or(k_persistence_project);
    return ai::Ai::make(project, std::move(link), file, window, cx);
  }
  if (sample.state == "loading") {
    ai::Ai made = ai::Ai::make(k_persistence_project, std::move(link), file, window, cx);
    // The load never ends: the view holds its first state.
    made.persistence->load_task.reset();
    return made;
  }
  ai::Ai made = ai::Ai::make(k_persistence_project, std::move(link), std::nullopt, window, cx);
  if (sample.state == "load-failed") {
    made.persistence.emplace(file);
    made.persistence->loading = false;
    made.persistence->failed = true;
    made.persistence->error = std::string(ai::storage::database::k_newer);
    return made;
  }
  SidebarSample threads;
  threads.project = k_persistence_project;
  fill_sidebar_sample(made, threads, window, cx);
  ai::Thread& current = made.threads[made.selected];
  made.persistence.emplace(file);
  made.persistence->loading = false;
  made.persistence->revision = 4;
  if (sample.state == "save-failed") {
    persistence_messages(current);
    made.persistence->saved = made.snapshot(cx.app());
    made.persistence->error = std::string(ai::storage::database::k_conflict);
  } else {
    // Its latest messages are in; the page before them is being read.
    persistence_messages(current);
    current.history_start = 120;
    current.loading_history = true;
    made.persistence->saved = made.snapshot(cx.app());
    // The file holds that snapshot, so that the saves the fake engine's first
    // events bring land as they would: against a revision no file holds they
    // would fail, and whether the frame showed that notice would depend on
    // how fast the machine drew it.
    const base::Result<std::int64_t> written = ai::storage::database::save(
        file, k_persistence_project, 0, *made.persistence->saved, std::nullopt);
    if (written)
      made.persistence->revision = *written;
  }
  return made;
}

}  // namespace

AnyView make_persistence_view(const PersistenceSample& sample, Window& window, App& app) {
  ai::thread_view::set_clock(&persistence_clock);
  std::shared_ptr<ai::EngineLink> link = testing::FakeEngine::make();
  Entity<ai::Ai> panel =
      app.new_entity<ai::Ai>([&](Context<ai::Ai>& cx) { return persistence_panel(sample, link, window, cx); });
  AnyView view(std::move(panel));
  AnyView frame(
      app.new_entity<PersistenceFrame>([&](Context<PersistenceFrame>&) { return PersistenceFrame{std::move(view)}; }));
  return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(frame), window, cx);
  }));
}

}  // namespace desktop::gallery
