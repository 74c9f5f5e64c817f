// The gallery views "palette" and "past-chats".
#include "search_views.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/ai/storage/database.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel_base/root/root.h"
#include "desktop/ai/search/search.h"
#include "agent_view.h"
#include "sidebar_view.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

namespace protocol = engine::protocol;

constexpr const char* k_search_project = "/home/ann/web";
constexpr const char* k_search_file = "conversations.sqlite3";

std::int64_t search_clock() { return k_sidebar_sample_now; }


// Two threads hold the word in a message in memory; two more only in
// messages the file keeps, which the saved-message search finds.
void search_messages(ai::Ai& panel) {
  struct Said {
    std::size_t thread;
    const char* prompt;
    const char* reply;
  };
  static constexpr Said k_said[] = {
      {2, "Why is the build slow on CI?", "The parser runs twice for every header; caching its output halves it."},
      {5, "Which tests are flaky?", "Only the watcher test; the parser tests pass every run."},
      {8, "Where does start-up spend its time?", "Mostly in the config parser, which reads every file twice."},
      {10, "Can the protocol carry comments?", "Yes, if the parser skips lines that start with a hash."},
  };
  for (const Said& said : k_said) {
    ai::Thread& thread = panel.threads[said.thread];
    std::vector<ai::Message>& messages = thread.messages.mut();
    messages.push_back(agent_message(ai::Role::User, said.prompt, "", 3600));
    messages.push_back(agent_message(ai::Role::Assistant, said.reply, "1:m" + std::to_string(said.thread), 3580));
    thread.turn = 1;
  }
}

ai::Ai palette_panel(const std::string& query, const std::filesystem::path& scratch,
                     std::shared_ptr<ai::EngineLink> link, Window& window, Context<ai::Ai>& cx) {
  ai::Ai made = ai::Ai::make(k_search_project, std::move(link), std::nullopt, window, cx);
  SidebarSample sample;
  sample.project = k_search_project;
  sample.threads = 24;
  fill_sidebar_sample(made, sample, window, cx);
  search_messages(made);
  const std::filesystem::path file = scratch / k_search_file;
  made.persistence.emplace(file);
  made.persistence->loading = false;
  made.persistence->saved = made.snapshot(cx.app());
  const base::Result<std::int64_t> written =
      ai::storage::database::save(file, k_search_project, 0, *made.persistence->saved, std::nullopt);
  if (written)
    made.persistence->revision = *written;
  // The last two are paged out: only the file holds their messages.
  for (const std::size_t index : {std::size_t{8}, std::size_t{10}}) {
    ai::Thread& thread = made.threads[index];
    thread.history_start = thread.messages->size();
    thread.messages.mut().clear();
  }
  if (query.starts_with('#')) {
    // The list is in, as gh would have given it.
    made.issues.requested = true;
    made.issues.repository = "ann/web";
    made.issues.issues = {
        {41, "The parser drops the last line of a file without a newline", "https://github.com/ann/web/issues/41", {}},
        {38, "Settings: the theme switch forgets its choice", "https://github.com/ann/web/issues/38", {}}};
  }
  return made;
}

}  // namespace

SearchHost make_palette_view(std::string query, const std::filesystem::path& scratch, Window& window, App& app) {
  ai::thread_view::set_clock(&search_clock);
  std::shared_ptr<ai::EngineLink> link = testing::FakeEngine::make();
  Entity<ai::Ai> panel = app.new_entity<ai::Ai>([&](Context<ai::Ai>& cx) {
    ai::Ai made = palette_panel(query, scratch, std::move(link), window, cx);
    // The palette opens once the panel is in its window, as Control+K
    // opens it; typing the query starts its searches.
    cx.defer_in(window, [query](ai::Ai& ai, Window& w, ai::Ai::Cx& pcx) {
      ai.open_search(w, pcx);
      ai.search_input.update(pcx.app(), [&](ai::Ai::TextInput& input, Context<ai::Ai::TextInput>& icx) {
        input.set_value(query, w, icx);
        input.move_to_end(w, icx);
      });
      ai.search_changed(w, pcx);
      // Files come from the project's index, which the gallery has none
      // of: two names stand in for its answer.
      if (!query.starts_with('#') && !query.starts_with('>')) {
        ai.file_search.query = ai::search::query(query);
        ai.file_search.files = {"src/parser.rs", "tests/parser_test.rs"};
      }
    });
    return made;
  });
  AnyView view(panel);
  AnyView root(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(view), window, cx);
  }));
  return SearchHost{std::move(root), std::move(panel)};
}

AnyView make_past_chats_view(std::string_view state, Window& window, App& app) {
  ai::thread_view::set_clock(&search_clock);
  static const char* const k_titles[] = {"Fix the flaky watcher test",     "Why is the parser slow on large files?",
                                         "Write the release notes for 2.4", "Port the build to presets",
                                         "Explain the event pump"};
  std::vector<std::pair<protocol::Provider, protocol::SavedSession>> sessions;
  for (int i = 0; i < 5; ++i) {
    protocol::SavedSession session;
    session.id = "session-" + std::to_string(i + 1);
    session.title = k_titles[i];
    session.updated = k_sidebar_sample_now - 5400 * (i + 1) * (i + 1);
    sessions.emplace_back(protocol::Provider::Claude, std::move(session));
  }
  std::shared_ptr<ai::EngineLink> link = testing::FakeEngine::make();
  const bool dialog = state == "dialog";
  const bool copying = state == "copying";
  Entity<ai::Ai> panel = app.new_entity<ai::Ai>([&](Context<ai::Ai>& cx) {
    ai::Ai made = ai::Ai::make(k_search_project, std::move(link), std::nullopt, window, cx);
    SidebarSample sample;
    sample.project = k_search_project;
    fill_sidebar_sample(made, sample, window, cx);
    ai::Thread& current = made.threads[made.selected];
    current.messages.mut().clear();
    current.history_start = 0;
    current.busy = false;
    current.provider = protocol::Provider::Claude;
    if (!dialog) {
      ai::import::Finder finder = ai::import::Finder::make(made.project, {}, 1);
      // Both agents were asked: the listing is complete.
      finder.stage = 2;
      finder.results = sessions;
      made.import.finder = std::move(finder);
      // Two of the five chosen chats are in, the third is being opened:
      // the card turns into its progress, with the spinner in its badge.
      if (copying) {
        for (std::size_t i = 0; i < sessions.size(); ++i) {
          const ai::ImportRow row = i < 2    ? ai::ImportRow::Imported
                                    : i == 2 ? ai::ImportRow::Opening
                                             : ai::ImportRow::Queued;
          made.import.rows.emplace(sessions[i].second.id, ai::ImportEntry{row, sessions[i], std::nullopt});
          made.import.order.push_back(sessions[i].second.id);
        }
      }
      return made;
    }
    // The dialog layer exists once the root does.
    cx.defer_in(window, [sessions](ai::Ai& ai, Window& w, ai::Ai::Cx& pcx) {
      ai.open_outside(w, pcx);
      // The listing's answer, as the engine gives it.
      ai.outside.waiting = false;
      ai.outside.listing = protocol::Provider::Claude;
      ai.outside.sessions = sessions;
      pcx.notify();
    });
    return made;
  });
  AnyView view(std::move(panel));
  return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(view), window, cx);
  }));
}

}  // namespace desktop::gallery
