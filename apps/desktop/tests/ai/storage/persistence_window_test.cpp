// The real program under a private X server over a data folder holding a
// prepared conversations file, with the real engine and the engine tests'
// stand-in for Claude Code: the saved threads and the active thread's newest
// page are shown; a thread saved while its turn ran comes back interrupted
// with the continue question, whose Continue sends the continue prompt to
// the agent; and a change made just before the window closes is written
// before the window goes.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>

#include "ai/agent_run.h"
#include "ai/sidebar_window.h"
#include "desktop/ai/storage/database.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/text_record.h"

namespace desktop {
namespace {

namespace storage = ai::storage;
using desktop::testing::SidebarShot;

constexpr int k_persistence_title_bar = 44;

// The continue prompt's opening words, as the agent receives them.
constexpr const char* k_persistence_continue = "Your previous turn was interrupted.";

struct PersistenceWindow {
  testing::TempState state;
  std::filesystem::path project = state.root() / "work" / "api";
  std::filesystem::path file = state.data() / "conversations.sqlite3";
  std::filesystem::path prompts = state.root() / "prompts.jsonl";

  void prepare() {
    testing::write_agent_tab(state.data(), project);
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // A thread of 100 messages that was running when the program ended.
    storage::SavedThread running;
    running.id = 1;
    running.title = "Run the test suite";
    running.named = true;
    running.created = running.activity = now - 600;
    running.provider = engine::protocol::Provider::Claude;
    running.busy = true;
    running.status = "Running tests";
    running.turn = 1;
    running.session_id = "fake-session-1";
    running.last_submission = ai::queue::Draft{"Run the test suite", {}, std::nullopt, {}};
    std::vector<storage::SavedMessage> messages;
    for (int i = 0; i < 100; ++i)
      messages.push_back(storage::SavedMessage{i % 2 == 0 ? ai::Role::User : ai::Role::Assistant,
                                               fendrel::SharedString("Saved message " + std::to_string(i)), {}, {},
                                               now - 600, 0});
    running.messages = storage::Shared<storage::SavedMessage>(std::move(messages));
    storage::SavedThread older;
    older.id = 2;
    older.title = "Review the storage layer";
    older.named = true;
    older.created = older.activity = now - 2 * 86400;
    older.provider = engine::protocol::Provider::Claude;
    storage::Snapshot snapshot;
    snapshot.threads = {running, older};
    snapshot.active = 1;
    snapshot.next_id = 3;
    snapshot.imports_settled = true;
    base::Result<std::int64_t> saved = storage::database::save(file, project.native(), 0, snapshot, std::nullopt);
    ASSERT_TRUE(saved.has_value()) << saved.error().message;
  }
  std::map<std::string, std::string> environment() const {
    return {{"TAVROLITH_CLAUDE", TAVROLITH_FAKE_CLAUDE}, {"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}};
  }
  std::string received() const {
    std::ifstream in(prompts);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The project's row as the program left it.
  std::pair<std::int64_t, std::optional<storage::Snapshot>> stored() const { return testing::stored_row(file); }
};

std::string data_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rows of text in the read-out beside the sidebar.
int persistence_text_lines(const SidebarShot& shot) {
  int lines = 0;
  bool inside = false;
  for (int y = shot.top; y < shot.image.height - 20; ++y) {
    int ink = 0;
    for (int x = 270; x < 700; ++x)
      ink += shot.luma(x, y) < 110;
    const bool text = ink > 3;
    lines += text && !inside;
    inside = text;
  }
  return lines;
}

TEST(PersistenceWindow, ASavedConversationComesBackAndContinuesAndACloseWritesTheLastChange) {
  PersistenceWindow data;
  data.prepare();
  testing::SidebarWindowRun run(k_persistence_title_bar);
  ASSERT_TRUE(run.start(TAVROLITH_PROGRAM, {}, data.environment()));

  // The two saved threads and the active one's newest page, under the
  // continue question, whose Continue is the one dark pill.
  std::optional<std::pair<int, int>> pill;
  ASSERT_TRUE(run.until([&](const SidebarShot& s) {
    pill = testing::primary_pill(s.image);
    return pill && s.titled(0) && s.titled(1) && !s.titled(2);
  })) << run.stop();
  EXPECT_EQ(data.received(), "") << "nothing goes out by itself";
  // The restart's repairs are saved: the turn no longer runs, with the
  // interrupted status. The repair marks it unseen, but it is the current
  // thread in the focused window, so the panel shows it and it is seen.
  EXPECT_TRUE(testing::wait_for([&] {
    const auto [revision, snapshot] = data.stored();
    return revision >= 2 && snapshot && !snapshot->threads[0].busy && !snapshot->threads[0].unseen &&
           snapshot->threads[0].last_outcome == engine::protocol::TurnStatus::Interrupted &&
           snapshot->threads[0].status == "Interrupted when this project closed. Send a follow-up to continue.";
  })) << [&] {
    const auto [revision, snapshot] = data.stored();
    if (!snapshot)
      return std::string("nothing stored");
    const storage::SavedThread& t = snapshot->threads[0];
    return "revision " + std::to_string(revision) + (t.busy ? ", busy" : "") + (t.unseen ? ", unseen" : "") +
           ", status " + t.status;
  }();
  run.click_at(*pill);
  EXPECT_TRUE(run.until([](const SidebarShot& s) { return persistence_text_lines(s) > 10; }))
      << "the newest page fills the read-out";
  ASSERT_TRUE(testing::wait_for([&] { return data.received().find(k_persistence_continue) != std::string::npos; },
                                std::chrono::seconds(60)))
      << "Continue sends the continue prompt; the agent received: " << data.received();
  // The continued turn ends and is saved.
  ASSERT_TRUE(testing::wait_for(
      [&] {
        const auto [revision, snapshot] = data.stored();
        return snapshot && !snapshot->threads[0].busy && snapshot->threads[0].turn == 2 &&
               snapshot->threads[0].history_start == 102;
      },
      std::chrono::seconds(60)));
  const std::int64_t before = data.stored().first;

  // A new thread, and the window closed at once: the close writes it.
  run.click_new_thread();
  EXPECT_EQ(run.close(), 0);
  const auto [revision, snapshot] = data.stored();
  EXPECT_GT(revision, before);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->threads.size(), 3u);
  EXPECT_EQ(snapshot->threads[1].last_outcome, engine::protocol::TurnStatus::Completed);
}

// The start time of process `pid` (field 22 of /proc/<pid>/stat, in clock
// ticks since boot), so that a signal reaches the program this test started
// and no other process that took its number since.
std::optional<unsigned long long> persistence_start_time(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 > stat.size())
    return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int number = 3; number <= 22; ++number)
    if (!(fields >> field))
      return std::nullopt;
  return std::stoull(field);
}

bool persistence_signal(pid_t pid, unsigned long long started, int signal) {
  return persistence_start_time(pid) == started && ::kill(pid, signal) == 0;
}

// A turn cut off by kill -9, and the next start, with keys typed one by one
// from the moment the window exists, across the continue question's
// opening and on after it shows, spaces among them, and Return: every key
// reaches the composer, in order, and Return sends the draft; no Space or
// Return answers the question, which still shows, and nothing is
// continued.
TEST(PersistenceWindow, KeysTypedAsTheQuestionOpensAfterAKilledTurnAllReachTheComposer) {
  desktop::testing::TempState state;
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  const std::filesystem::path file = state.data() / "conversations.sqlite3";
  const std::map<std::string, std::string> environment = {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}};
  {
    testing::SidebarWindowRun first(k_persistence_title_bar);
    ASSERT_TRUE(testing::agent_run_start(first, state, TAVROLITH_FAKE_CLAUDE, environment));
    testing::focus_composer(first);
    testing::agent_run_type(first, "HANG on the build");
    first.press("Return");
    ASSERT_TRUE(testing::wait_for([&] { return testing::prompt_received(prompts, "HANG on the build"); },
                                  std::chrono::seconds(60)));
    ASSERT_TRUE(testing::wait_for(
        [&] {
          const auto [revision, snapshot] = testing::stored_row(file);
          return snapshot && !snapshot->threads.empty() && snapshot->threads[0].busy &&
                 snapshot->threads[0].session_id.has_value();
        },
        std::chrono::seconds(60)))
        << "the running turn is saved";
    const pid_t program = first.run().pid();
    const std::optional<unsigned long long> started = persistence_start_time(program);
    ASSERT_TRUE(started && persistence_signal(program, *started, SIGKILL));
    static_cast<void>(first.run().wait(std::chrono::seconds(60)));
  }

  testing::SidebarWindowRun second(k_persistence_title_bar);
  ASSERT_TRUE(testing::agent_run_start(second, state, TAVROLITH_FAKE_CLAUDE, environment));
  second.x().focus(second.window());
  // The keyboard and the first frame, nothing more: from then on keys reach
  // the composer.
  ASSERT_TRUE(testing::wait_for([&] { return second.x().focused_window() == second.window(); }));
  ASSERT_TRUE(testing::wait_for([&] { return !testing::traced_frames(second.run()).empty(); })) << second.stop();
  // One key at a time, each followed by a look at the window, until the
  // question shows; then as many again after it.
  const std::string words = "early words typed on ";
  std::string typed;
  std::size_t after = 0;
  for (std::size_t i = 0; typed.size() < 4000 && after < 40; ++i) {
    const std::string key(1, words[i % words.size()]);
    testing::agent_run_type(second, key);
    typed += key;
    if (after > 0) {
      ++after;
      continue;
    }
    const std::optional<SidebarShot> seen = second.shot();
    if (seen && testing::primary_pill(seen->image))
      after = 1;
  }
  ASSERT_GT(after, 0u) << "the continue question never showed";
  second.press("Return");
  // The composer sends its draft without the spaces that end it.
  std::string sent = typed;
  while (!sent.empty() && sent.back() == ' ')
    sent.pop_back();
  ASSERT_TRUE(testing::wait_for([&] { return testing::prompt_received(prompts, sent); }, std::chrono::seconds(60)))
      << "every key reached the composer and Return sent them; typed \"" << typed << "\", the agent received: "
      << data_text(prompts);
  EXPECT_FALSE(testing::prompt_received(prompts, k_persistence_continue)) << "no key answered the question";
  EXPECT_TRUE(second.until([](const SidebarShot& s) { return testing::primary_pill(s.image).has_value(); }))
      << "the question still shows";
  // The draft's turn ends and is saved before the window closes.
  ASSERT_TRUE(testing::wait_for(
      [&] {
        const auto [revision, snapshot] = testing::stored_row(file);
        return snapshot && !snapshot->threads.empty() && !snapshot->threads[0].busy && snapshot->threads[0].turn == 2;
      },
      std::chrono::seconds(60)));
  EXPECT_EQ(second.close(), 0);
  EXPECT_FALSE(testing::prompt_received(prompts, k_persistence_continue)) << "nothing was continued";
}

// An older message that no longer reads: scrolled to the top, the page
// before the shown one fails to load, and the control over the transcript
// offers the retry with its icon.
TEST(PersistenceWindow, AnEarlierPageThatFailsToReadOffersTheRetryWithItsIcon) {
  PersistenceWindow data;
  data.prepare();
  {
    base::Result<storage::sqlite::Connection> connection = storage::database::connection(data.file);
    ASSERT_TRUE(connection.has_value());
    ASSERT_TRUE(connection->exec("UPDATE conversation_messages SET payload='{' WHERE thread=1 AND position=5"));
  }
  const std::filesystem::path frames = data.state.root() / "frames";
  std::filesystem::create_directories(frames);
  std::map<std::string, std::string> environment = data.environment();
  environment[testing::k_text_record] = frames.string();
  testing::SidebarWindowRun run(k_persistence_title_bar);
  ASSERT_TRUE(run.start(TAVROLITH_PROGRAM, {}, environment));
  ASSERT_TRUE(run.until([&](const SidebarShot& s) { return s.titled(0) && s.titled(1) && testing::primary_pill(s.image); }))
      << run.stop();
  // The restart's question about the interrupted chat holds the wheel:
  // Escape puts it away.
  run.press("Escape");
  ASSERT_TRUE(run.until([&](const SidebarShot& s) { return !testing::primary_pill(s.image); })) << run.stop();
  const auto label = [&] {
    const std::optional<fendrel::SavedTextRecord> frame = testing::program_text_record(frames);
    return frame ? testing::painted_place(*frame, "ai-history-more") : std::nullopt;
  };
  const auto icon = [&] {
    const std::optional<fendrel::SavedTextRecord> frame = testing::program_text_record(frames);
    return frame ? testing::painted_place(*frame, "ai-history-more", true) : std::nullopt;
  };
  // The wheel over the transcript, up until the control shows.
  fendrel::testing::XClient& x = run.x();
  x.move_pointer(run.facts().x + 700, run.facts().y + 300);
  const bool shown = testing::wait_for(
      [&] {
        for (int notch = 0; notch < 10; ++notch) {
          x.button(4, true);
          x.button(4, false);
        }
        return label().has_value();
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(shown) << "the control shows at the top\n" << run.stop();
  // The retry's label has some 37 letters where the count's has 21: the
  // read failed once it shows, beside the "refresh-cw" icon.
  const auto letters = [&] {
    const std::optional<fendrel::SavedTextRecord> frame = testing::program_text_record(frames);
    if (!frame)
      return std::size_t{0};
    return testing::shown_marks(*frame, [](std::string_view owner) {
             return testing::names_element(owner, "ai-history-more");
           }).visible;
  };
  ASSERT_TRUE(testing::wait_for([&] { return letters() >= 30 && icon(); }, std::chrono::seconds(30)))
      << "the control offers the retry with its icon (" << letters() << " letters)\n" << run.stop();
  EXPECT_EQ(run.close(), 0);
}

}  // namespace
}  // namespace desktop
