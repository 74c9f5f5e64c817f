// The real program under a private X server, over the real engine and the
// real Claude Code against the loopback model server: a prompt with the
// server's tool marker has the agent run one shell command that edits two
// files of a temporary repository once the approval card's Allow once is
// clicked, and the turn ends with both edits on disk. Started again on the
// saved thread, clicks on the changes card, the first file, "Undo file…"
// and "Confirm undo" put that file back, and the other keeps the agent's
// edit.
//
// Where to click, and what the window shows once a click has landed, come
// from the program's own window drawn headless over a copy of the saved
// state folder, conversations included, with the same clicks.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "../agent_run.h"
#include "desktop/ai/changes/change_entry.h"
#include "desktop/ai/storage/database.h"
#include "desktop/shell/desktop.h"
#include "desktop_testing/temp_state.h"
#include "fendrel_base/root/root.h"
#include "gallery/window_gallery.h"
#include "support/environment.h"
#include "support/fake_model_server.h"
#include "support/git_repo.h"

namespace desktop {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using testing::SidebarShot;
using testing::SidebarWindowRun;
using testing::WindowFacts;

constexpr int k_title_bar = 44;

// The program's window over the state folder `data` after `script`, drawn
// headless with its accessibility tree: the gallery's desktop view, but with
// the conversations of `data` open, as the program opens them. `data` is a
// copy; what the window writes stays there.
std::optional<HeadlessRunResult> saved_window(const std::filesystem::path& data, const std::string& script) {
  gallery::GalleryShell shell = gallery::desktop_gallery_shell();
  shell.make_root = [data](const fendrel_base::gallery::GalleryView&, fendrel::Window& window, fendrel::App& app) {
    fendrel::Entity<shell::Desktop> desktop = app.new_entity<shell::Desktop>([&](fendrel::Context<shell::Desktop>& cx) {
      shell::Desktop made = shell::Desktop::with_state(data / "projects.json", window, cx);
      made.projects_path.reset();
      made.settings_path.reset();
      return made;
    });
    fendrel::AnyView view(std::move(desktop));
    return fendrel::AnyView(app.new_entity<fendrel_base::root::Root>(
        [&](fendrel::Context<fendrel_base::root::Root>& cx) { return fendrel_base::root::Root(std::move(view), window, cx); }));
  };
  return testing::desktop_view_window(shell, script, true);
}

// The change entry of the first turn as the program saved it, read with a
// connection of the test's own; none while it cannot be read.
std::optional<ai::changes::ChangeEntry> saved_change(const std::filesystem::path& file) {
  base::Result<ai::storage::sqlite::Connection> connection = ai::storage::sqlite::Connection::open(file.native());
  if (!connection)
    return std::nullopt;
  connection->busy_timeout(1000);
  base::Result<ai::storage::sqlite::Statement> select =
      connection->prepare("SELECT payload FROM conversation_items WHERE kind=1 ORDER BY position LIMIT 1");
  if (!select || !select->step().value_or(false))
    return std::nullopt;
  base::Result<ai::changes::ChangeEntry> entry =
      ai::storage::database::decode<ai::changes::ChangeEntry>(select->column_text(0));
  return entry ? std::optional(std::move(*entry)) : std::nullopt;
}

TEST(AgentUndoRun, AClickOnAllowOnceLetsTheAgentEditTwoFilesAndClicksInTheDetailsPanelUndoOne) {
  const std::filesystem::path claude = engine::test::agent_programs() / "claude";
  TAVROLITH_NEED_PROGRAM(claude);
  TAVROLITH_NEED_MODEL_SERVER();
  testing::TempState state;
  engine::test::GitRepo repo;
  repo.write("one.txt", "one before\n");
  repo.write("two.txt", "two before\n");
  repo.commit_all("First");
  engine::test::FakeModelServer server(
      state.root() / "requests.log",
      "printf 'one by the agent\\n' > one.txt && printf 'two by the agent\\n' > two.txt && echo mock-tool-ran");
  ASSERT_TRUE(server.running()) << "the loopback model server did not start";
  const std::map<std::string, std::string> environment = testing::loopback_claude_environment(state, server);
  testing::write_agent_tab(state.data(), repo.path());
  testing::write_bytes(state.data() / "ai-preferences.json", R"({"provider": "claude"})");

  // The turn: the prompt, a click on the approval card's Allow once, the
  // command's edits.
  {
    SidebarWindowRun run(k_title_bar);
    ASSERT_TRUE(testing::agent_run_start(run, state, claude, environment));
    const testing::ComposerBand band = testing::composer_band_of(run.facts());
    // Typed once the composer's input has the keyboard: the prompt starts
    // a turn (the stop square, or already the approval card's pill, shows).
    testing::focus_composer(run);
    testing::agent_run_type(run, "USE_TOOL edit both files");
    run.press("Return");
    ASSERT_TRUE(run.until(
        [&](const SidebarShot& shot) {
          return testing::stop_square(shot, band).has_value() || testing::primary_pill(shot.image).has_value();
        },
        std::chrono::seconds(120)))
        << "the prompt starts a turn\n" << run.stop();
    std::optional<std::pair<int, int>> allow;
    ASSERT_TRUE(run.until(
        [&](const SidebarShot& shot) {
          allow = testing::primary_pill(shot.image);
          return allow.has_value();
        },
        std::chrono::seconds(180)))
        << "the approval card\n" << server.requests() << run.stop();
    run.click_at(*allow);
    ASSERT_TRUE(testing::wait_for([&] { return repo.read("two.txt") == "two by the agent\n"; }, std::chrono::seconds(120)))
        << "the allowed command ran\n" << server.requests() << run.stop();
    ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return !testing::stop_square(shot, band); },
                          std::chrono::seconds(180)))
        << "the turn ends";
    EXPECT_EQ(repo.read("one.txt"), "one by the agent\n");
    EXPECT_EQ(run.close(), 0);
  }

  // The window drawn over copies of what the program saved as it closed,
  // with each click followed by the pointer's move to a bare part of the
  // transcript, as the real window's clicks are: the card, the first
  // file's block opened, and its undo asked for. Nothing is confirmed
  // there, so the files stay as they are.
  const std::filesystem::path saved = state.root() / "saved";
  std::filesystem::copy(state.data(), saved, std::filesystem::copy_options::recursive);
  int copies = 0;
  const auto drawn = [&](const std::string& script) {
    const std::filesystem::path copy = state.root() / ("drawn-" + std::to_string(++copies));
    std::filesystem::copy(saved, copy, std::filesystem::copy_options::recursive);
    return saved_window(copy, "wait 1500" + script);
  };
  constexpr std::pair<int, int> k_rest{560, 600};
  const std::string rest = "; move " + std::to_string(k_rest.first) + "," + std::to_string(k_rest.second) + "; wait 1000";
  const std::optional<HeadlessRunResult> loaded = drawn("");
  ASSERT_TRUE(loaded);
  const std::optional<fendrel::A11yRect> card = testing::gallery_place(*loaded, "2 files changed · Show details");
  ASSERT_TRUE(card) << "the saved thread shows its changes card" << testing::gallery_labels(*loaded);
  const std::string open_card = "; click " + testing::gallery_point(*card) + rest;
  const std::optional<HeadlessRunResult> opened = drawn(open_card);
  ASSERT_TRUE(opened);
  const std::optional<fendrel::A11yRect> file = testing::gallery_place(*opened, "one.txt · Modified");
  const std::optional<fendrel::A11yRect> close = testing::gallery_place(*opened, "Close details");
  ASSERT_TRUE(file && close && testing::gallery_place(*opened, "two.txt · Modified"))
      << "the card opens the details panel's changes view" << testing::gallery_labels(*opened);
  const std::string open_file = open_card + "; click " + testing::gallery_point(*file) + rest;
  const std::optional<HeadlessRunResult> expanded = drawn(open_file);
  ASSERT_TRUE(expanded);
  const std::optional<fendrel::A11yRect> undo = testing::gallery_place(*expanded, "Undo file…");
  ASSERT_TRUE(undo) << "the open block offers its undo" << testing::gallery_labels(*expanded);
  const std::optional<HeadlessRunResult> asked = drawn(open_file + "; click " + testing::gallery_point(*undo) + rest);
  ASSERT_TRUE(asked);
  const std::optional<fendrel::A11yRect> confirm = testing::gallery_place(*asked, "Confirm undo");
  ASSERT_TRUE(confirm) << "the undo asks first" << testing::gallery_labels(*asked);
  EXPECT_EQ(repo.read("one.txt"), "one by the agent\n") << "the drawn window changed no file";

  // The program again, on the saved thread: each click once the window
  // shows what the drawn window showed before it. The window draws what its
  // headless twin draws to the pixel, so the comparisons are strict: a
  // panel still sliding in, or a block not yet open, differs by a few lines
  // of text only.
  {
    SidebarWindowRun run(k_title_bar);
    ASSERT_TRUE(testing::agent_run_start(run, state, claude, environment));
    fendrel::testing::XClient& x = *run.run().client().value();
    const WindowFacts& facts = run.facts();
    // From `place`'s left and top to its right and `bottom`.
    const auto shows = [&](const HeadlessRunResult& picture, const fendrel::A11yRect& place, float bottom) {
      return testing::gallery_matches(x, facts, picture.pixels, static_cast<int>(place.x0), static_cast<int>(place.y0),
                                      static_cast<int>(place.x1 - place.x0), static_cast<int>(bottom - place.y0), 0.005);
    };
    // The details panel, from its top to `bottom`.
    const fendrel::A11yRect panel{file->x0 - 8, close->y0 - 8, close->x1 + 8, 0};
    const auto click = [&](const fendrel::A11yRect& place) {
      x.move_pointer(facts.x + static_cast<int>((place.x0 + place.x1) / 2),
                     facts.y + static_cast<int>((place.y0 + place.y1) / 2));
      x.button(1, true);
      x.button(1, false);
      x.move_pointer(facts.x + k_rest.first, facts.y + k_rest.second);
    };
    ASSERT_TRUE(testing::wait_for([&] { return shows(*loaded, *card, card->y1); }, std::chrono::seconds(60)))
        << "the saved thread's changes card\n" << run.stop();
    click(*card);
    ASSERT_TRUE(testing::wait_for([&] { return shows(*opened, panel, file->y1 + 40); }))
        << "the details panel lists the turn's files\n" << run.stop();
    click(*file);
    ASSERT_TRUE(testing::wait_for([&] { return shows(*expanded, panel, undo->y1 + 120); }))
        << "the file's block opens with its diff and its undo\n" << run.stop();
    click(*undo);
    ASSERT_TRUE(testing::wait_for([&] { return shows(*asked, panel, confirm->y1 + 8); }))
        << "the undo asks first\n" << run.stop();
    EXPECT_EQ(repo.read("one.txt"), "one by the agent\n") << "asking changes nothing";
    click(*confirm);
    ASSERT_TRUE(testing::wait_for([&] { return repo.read("one.txt") == "one before\n"; }))
        << "the confirmed undo restores the file's bytes from before the turn\n" << run.stop();
    EXPECT_EQ(repo.read("two.txt"), "two by the agent\n") << "the other file keeps the agent's edit";
    // The undo is saved with the thread before the window is closed: a
    // window still undoing a file keeps itself open.
    EXPECT_TRUE(testing::wait_for([&] {
      const std::optional<ai::changes::ChangeEntry> entry = saved_change(state.data() / "conversations.sqlite3");
      return entry && entry->changes.files.size() == 2 && entry->changes.files[0].undone &&
             !entry->changes.files[1].undone;
    })) << "the thread's change entry is saved with the first file undone";
    EXPECT_EQ(run.close(), 0);
  }
}

}  // namespace
}  // namespace desktop
