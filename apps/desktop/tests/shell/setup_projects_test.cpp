// The setup's projects and import steps over the test platform, the fake
// engine and real folders in a temporary state folder: the age texts under
// two time zones, the folders offered, the picker's answers (links,
// relative paths, missing folders, files, a failure and the typed path),
// the chat searches one at a time, the default ticks, and the import into
// the projects' panels with its progress.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/shell/onboarding/setup.h"
#include "desktop/shell/open_project.h"
#include "fendrel/platform/path_prompt.h"
#include "setup_fixture.h"

namespace desktop::shell {
namespace {

using fendrel::Window;
using protocol::Provider;
using settings::SetupStep;
namespace ob = onboarding;
namespace command = protocol::command;
namespace event = protocol::event;
namespace fs = std::filesystem;

// Sets TZ for its lifetime and puts the old value back.
struct TimeZone {
  // Empty when TZ was not set at all, which differs from set to an empty string; the destructor
  // unsets the variable in that case instead of writing one.
  std::optional<std::string> saved;
  explicit TimeZone(const char* zone) {
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may no longer be valid once the variable changes.
    if (const char* old = std::getenv("TZ"))
      saved = old;
    setenv("TZ", zone, 1);
    // The C library reads TZ into its own state, so the change is applied here explicitly;
    // localtime_r, for one, need not look at the variable again by itself.
    tzset();
  }
  ~TimeZone() {
    if (saved)
      setenv("TZ", saved->c_str(), 1);
    else
      unsetenv("TZ");
    // Run after either branch, so the C library's zone state matches the restored environment for
    // the tests that follow.
    tzset();
  }
};

TEST(SetupProjects, TheAgeTextUnderTwoTimeZones) {
  constexpr std::int64_t now = 1'700'000'000;  // Nov 14, 2023, 22:13:20 UTC
  struct Case {
    // Seconds before `now`; a negative age is a time still to come.
    std::int64_t age;
    const char* utc;
    const char* east;  // three hours ahead
  };
  // The ages sit on both sides of each change of wording: 59 and 60 seconds, 3599 and 3600, 86399
  // and 86400, then 1209599 and 1209600, which is exactly 14 days and the first age written as a
  // date. The last row stands for the time -50000, which is 10:06:40 UTC on Dec 31, 1969, and
  // still the same day three hours east.
  const std::vector<Case> cases = {
      {0, "Just now", "Just now"},
      {59, "Just now", "Just now"},
      {60, "1 min ago", "1 min ago"},
      {3599, "59 min ago", "59 min ago"},
      {3600, "1 h ago", "1 h ago"},
      {86399, "23 h ago", "23 h ago"},
      {86400, "Yesterday", "Yesterday"},
      {172800, "2 days ago", "2 days ago"},
      {1209599, "13 days ago", "13 days ago"},
      // Oct 31, 22:13 UTC is already Nov 1 three hours east.
      {1209600, "Oct 31, 2023", "Nov 1, 2023"},
      {-3600, "Just now", "Just now"},                  // in the future
      {now + 50'000, "Dec 31, 1969", "Dec 31, 1969"},  // before 1970
  };
  // In a POSIX TZ string the offset is what is added to local time to get UTC, so "-3" lies three
  // hours east. Both strings carry their own offset and need no zone database.
  for (const char* zone : {"UTC0", "XST-3"}) {
    // Lives for one turn of the loop, so the old zone is back before the next one is set.
    TimeZone scoped(zone);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(zone) + " " + std::to_string(c.age));
      EXPECT_EQ(ob::ago(now - c.age, now), std::string(zone) == "UTC0" ? c.utc : c.east);
    }
  }
  // Holds the zone for the rest of the test, since the loop's own zones are gone by now.
  TimeZone utc("UTC0");
  // Times from a damaged session file: the far past has no calendar date
  // and the far future is "Just now"; neither overflows the difference.
  EXPECT_EQ(ob::ago(INT64_MIN, now), "");
  // The true difference here is 2^64 - 2, far more than a signed 64-bit value holds, so a plain
  // subtraction would be undefined behaviour.
  EXPECT_EQ(ob::ago(INT64_MIN + 1, INT64_MAX), "");
  EXPECT_EQ(ob::ago(INT64_MAX, now), "Just now");
  // The same in the other direction: INT64_MIN - INT64_MAX does not fit either, and the answer
  // must still be that of a future time.
  EXPECT_EQ(ob::ago(INT64_MAX, INT64_MIN), "Just now");
  // The summary joins the chat count and the age of the last use: one chat takes the singular, and
  // 120 seconds become "2 min ago".
  EXPECT_EQ(ob::folder_summary(protocol::KnownFolder{"/a", 1, now - 120, {}}, now), "1 chat \u00b7 2 min ago");
  EXPECT_EQ(ob::folder_summary(protocol::KnownFolder{"/a", 0, now, {}}, now), "0 chats \u00b7 Just now");
}

TEST(SetupProjects, ThePickerTileAndTheImportStepsWords) {
  using Folders = std::vector<fs::path>;
  // The first argument is the ticked folders, the second whether the picker is open. With neither,
  // the tile shows its invitation.
  EXPECT_EQ(ob::picker_texts({}, false),
            (std::pair<std::string, std::string>{"Choose folders\u2026", "Any folders on this computer. Each opens as its own tab."}));
  EXPECT_EQ(ob::picker_texts({}, true).first, "Choosing\u2026");
  // Ticked folders win over an open picker: the flag is true here, yet the tile names the folder.
  // pick() depends on this when it looks for the tile by its text.
  EXPECT_EQ(ob::picker_texts(Folders{"/src/app"}, true), (std::pair<std::string, std::string>{"app", "/src/app"}));
  // Several folders are named by their last path components, and the second line changes from the
  // path to a count.
  EXPECT_EQ(ob::picker_texts(Folders{"/src/app", "/src/site"}, false),
            (std::pair<std::string, std::string>{"app, site", "2 projects \u00b7 each opens as its own tab"}));

  // A single folder is called by its name; other counts, zero included, are put as a number of
  // projects.
  EXPECT_EQ(ob::import_place(Folders{"/src/app"}), "app");
  EXPECT_EQ(ob::import_place(Folders{"/src/app", "/src/site"}), "your 2 projects");
  EXPECT_EQ(ob::import_place({}), "your 0 projects");
  struct Case {
    // Empty until an import starts. Otherwise it holds the chats finished, the chats in total and
    // the chats really copied, in that order; a failed chat raises the first number but not the
    // last.
    std::optional<ob::ImportProgress> progress;
    bool searching;
    std::size_t selected, found, folders;
    const char* status;
  };
  // Progress outranks the searching flag, as the third row shows. While finished is below the
  // total, the text names the chat being worked on, finished plus one: {3, 5, 2} reads "Copying 4
  // of 5". Once they are equal, the copied number is reported. "chat" or "chats" follows that
  // number, while "group" or "groups" follows the folder count.
  const std::vector<Case> cases = {
      {std::nullopt, false, 3, 3, 1, "3 of 3 selected"},
      {std::nullopt, true, 3, 3, 1, "Looking through Claude Code and Codex\u2026"},
      {ob::ImportProgress{0, 3, 0}, true, 3, 3, 1, "Copying 1 of 3\u2026"},
      {ob::ImportProgress{3, 5, 2}, false, 5, 5, 2, "Copying 4 of 5\u2026"},
      {ob::ImportProgress{1, 1, 1}, false, 1, 4, 1, "1 chat copied into the Imported group"},
      {ob::ImportProgress{5, 5, 5}, false, 5, 5, 2, "5 chats copied into the Imported groups"},
      // A chat that failed is not counted as copied; its row shows the failure.
      {ob::ImportProgress{1, 1, 0}, false, 1, 1, 1, "0 chats copied into the Imported group"},
      {ob::ImportProgress{4, 4, 3}, false, 4, 4, 1, "3 chats copied into the Imported group"},
      {ob::ImportProgress{2, 2, 1}, false, 2, 2, 2, "1 chat copied into the Imported groups"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ob::import_status(c.progress, c.searching, c.selected, c.found, c.folders), c.status);
  // A running search hides the count, even with four chats already selected.
  EXPECT_EQ(ob::import_start_label(true, 4), "Finding chats\u2026");
  EXPECT_EQ(ob::import_start_label(false, 1), "Import 1 chat");
  EXPECT_EQ(ob::import_start_label(false, 0), "Import 0 chats");
  EXPECT_EQ(ob::import_start_label(false, 3), "Import 3 chats");
}

// The setup opened at the projects step, with real folders under the
// state folder and the test platform's folder picker.
struct ProjectsFixture : SetupFixture {
  // Opening this step takes check number 1 for the list of known folders, so the tests answer it
  // with FoldersListed{1, ...}.
  void SetUp() override { open_at(SetupStep::Project); }
  // Makes the folder and returns its canonical path, the form in which the setup keeps its
  // folders. Without this the comparisons would fail wherever the temporary folder is itself
  // reached through a link.
  fs::path made(const std::string& name) {
    const fs::path path = state.root() / "work" / name;
    fs::create_directories(path);
    return fs::canonical(path);
  }
  fendrel::testing::TestPlatform& platform() { return *cx->platform(); }
  // Needs an open prompt. A failed ASSERT in a helper leaves just the helper, so the calling test
  // goes on with its next line.
  void answer(std::vector<fs::path> paths) {
    ASSERT_TRUE(platform().answer_path_prompt(std::optional<std::vector<fs::path>>(std::move(paths))));
    frame();
  }
  // Clicks the picker tile, whatever it reads, and answers the picker.
  void pick(std::vector<fs::path> paths) {
    // Ticked folders and the picking flag are read before the click, because together they decide
    // the text by which the tile is found.
    const std::vector<fs::path> ticked = folders();
    const bool picking = with_setup([](ob::Setup& s) { return s.picking; });
    ASSERT_TRUE(click(ob::picker_texts(ticked, picking).first));
    answer(std::move(paths));
  }
  // Returns a copy, so a result kept by a test does not change with later ticks.
  std::vector<fs::path> folders() { return with_setup([](ob::Setup& s) { return s.folders; }); }
  std::optional<std::string> error() { return with_setup([](ob::Setup& s) { return s.folder_error; }); }
  // The labels of the ticked and unticked rows, in order.
  std::vector<std::pair<std::string, bool>> rows() {
    // Collects the check boxes in the order of the accessibility nodes, so a comparison with the
    // result checks the order of the rows as well as their ticks.
    std::vector<std::pair<std::string, bool>> out;
    for (const fendrel::A11yNode& found : nodes())
      if (found.role == fendrel::A11yRole::CheckBox && found.label)
        out.emplace_back(*found.label, found.toggled == fendrel::A11yToggled::True);
    return out;
  }
  // The Claude Code listing of the running search, and its answer.
  std::vector<command::ListSessions> listings() { return sent_of<command::ListSessions>(); }
  // Answers the newest request by its check number. A folder's search asks twice, first for Claude
  // Code and then for Codex, so a test calls this twice per folder before that finder is done.
  void answer_listing(std::vector<protocol::SavedSession> sessions, std::optional<std::string> error = std::nullopt) {
    const std::vector<command::ListSessions> asked = listings();
    ASSERT_FALSE(asked.empty());
    push(event::SessionsListed{asked.back().check, std::move(sessions), std::move(error)});
  }
  // Adds the folder directly, without the picker, for tests that are about what happens after a
  // folder is ticked.
  void tick(const fs::path& folder) {
    in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.add_setup_folder(folder, w, dcx); });
    frame();
  }
};

// The age counts back from the real clock, not from a fixed time, because the default ticks depend
// on how old a chat is at the moment the test runs.
protocol::SavedSession chat(std::string id, std::string title, std::int64_t age_days) {
  return protocol::SavedSession{std::move(id), std::move(title),
                                static_cast<std::int64_t>(ob::now_seconds()) - age_days * 86400};
}

TEST_F(ProjectsFixture, WhileScanningThreePlaceholdersShowAndAnEmptyListLeavesTheSectionOut) {
  EXPECT_TRUE(shown("Scanning for your existing projects\u2026", fendrel::A11yRole::Label));
  EXPECT_TRUE(rows().empty());
  // An empty answer is still an answer: it ends the scan, and the section's heading goes with the
  // placeholders.
  push(event::FoldersListed{1, {}});
  EXPECT_FALSE(shown("Scanning for your existing projects\u2026", fendrel::A11yRole::Label));
  EXPECT_FALSE(shown("Folders your agents already know"));
  EXPECT_TRUE(shown("Choose folders\u2026", fendrel::A11yRole::Button));
  EXPECT_TRUE(shown("I'll do this later", fendrel::A11yRole::Button));
}

TEST_F(ProjectsFixture, FiveOfSevenKnownFoldersShowAndATickedSixthIsInThePickedList) {
  // Seven real folders, two more than the step lists, so that k5 and k6 start out hidden.
  std::vector<protocol::KnownFolder> known;
  for (int i = 0; i < 7; ++i)
    known.push_back(protocol::KnownFolder{made("k" + std::to_string(i)), 2, 0, {Provider::Claude, Provider::Codex}});
  push(event::FoldersListed{1, known});
  EXPECT_EQ(rows(), (std::vector<std::pair<std::string, bool>>{
                        {"k0", false}, {"k1", false}, {"k2", false}, {"k3", false}, {"k4", false}}));
  // k5 is the sixth folder and has no row yet. Ticking it through the picker gives it a row of its
  // own above the five, which keep their places.
  pick({known[5].path});
  EXPECT_EQ(folders(), (std::vector<fs::path>{known[5].path}));
  EXPECT_EQ(rows(), (std::vector<std::pair<std::string, bool>>{
                        {"k5", true}, {"k0", false}, {"k1", false}, {"k2", false}, {"k3", false}, {"k4", false}}));
  // A known row's click ticks it in the known list only.
  ASSERT_TRUE(click("k1", fendrel::A11yRole::CheckBox));
  // Folders stay in the order in which they were ticked, not in the order of the known list.
  EXPECT_EQ(folders(), (std::vector<fs::path>{known[5].path, known[1].path}));
  EXPECT_EQ(rows(), (std::vector<std::pair<std::string, bool>>{
                        {"k5", true}, {"k0", false}, {"k1", true}, {"k2", false}, {"k3", false}, {"k4", false}}));
  EXPECT_TRUE(shown("k5, k1", fendrel::A11yRole::Button)) << "the tile names the ticked folders";
  // A click on a ticked row unticks it.
  ASSERT_TRUE(click("k5", fendrel::A11yRole::CheckBox));
  EXPECT_EQ(folders(), (std::vector<fs::path>{known[1].path}));
  // A known folder that no longer exists gives its message and is not ticked.
  fs::remove(known[3].path);
  // The row is still there because the list was answered before the folder was removed; whether
  // the folder exists is found out at the click.
  ASSERT_TRUE(click("k3", fendrel::A11yRole::CheckBox));
  EXPECT_EQ(error(), projects::cannot_open(known[3].path));
  EXPECT_EQ(folders(), (std::vector<fs::path>{known[1].path}));
}

TEST_F(ProjectsFixture, PickedFoldersAreCanonicalOnceEachAndTheBadOnesSayWhy) {
  push(event::FoldersListed{1, {}});
  const fs::path app = made("app");
  const fs::path link = state.root() / "work/link-to-app";
  // The link, the relative path and the trailing slash used below are all unequal to `app` as path
  // values, so a plain comparison would add the same folder four times.
  fs::create_directory_symlink(app, link);
  const fs::path relative = fs::relative(app, fs::current_path());
  // Makes sure that the relative case really tests a relative path.
  ASSERT_TRUE(relative.is_relative());
  // The prompt's options, and a second click while it is open.
  ASSERT_TRUE(click("Choose folders\u2026"));
  EXPECT_TRUE(shown("Choosing\u2026", fendrel::A11yRole::Button));
  ASSERT_TRUE(click("Choosing\u2026"));
  ASSERT_EQ(platform().path_prompts().size(), 1u) << "one picker at a time";
  EXPECT_EQ(platform().path_prompts()[0], (fendrel::PathPromptOptions{false, true, true, "Open projects"}));
  answer({app, link, relative, fs::path(app.string() + "/")});
  EXPECT_EQ(folders(), (std::vector<fs::path>{app})) << "one folder, however it was reached";
  EXPECT_FALSE(error());

  // The second of three is gone: the others are added, its message shows.
  const fs::path b = made("b"), gone = made("gone"), c = made("c");
  // Removed only after made() has returned, since a canonical path can be taken only of something
  // that exists.
  fs::remove(gone);
  pick({b, gone, c});
  // A bad entry is skipped without ending the loop over the answer: c comes after the missing
  // folder and is still added.
  EXPECT_EQ(folders(), (std::vector<fs::path>{app, b, c}));
  EXPECT_EQ(error(), projects::cannot_open(gone));
  EXPECT_TRUE(shown(projects::cannot_open(gone), fendrel::A11yRole::Alert));

  // A file, a FIFO and a link to a folder: only the folder counts, the last
  // message shows.
  const fs::path file = state.root() / "work/notes.txt";
  desktop::testing::write_bytes(file, "x");
  const fs::path fifo = state.root() / "work/pipe";
  // A FIFO exists and has a name like a folder's, but opening it for reading waits until a writer
  // comes. The check has to turn it down without hanging the window.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path d = made("d");
  const fs::path d_link = state.root() / "work/d-link";
  fs::create_directory_symlink(d, d_link);
  pick({file, d_link, fifo});
  // The folder reached through d-link is kept as d, its canonical path.
  EXPECT_EQ(folders(), (std::vector<fs::path>{app, b, c, d}));
  // The file failed too, but each failure replaces the message before it, and the FIFO came last.
  EXPECT_EQ(error(), projects::cannot_open(fifo));

  // A cancel clears "Choosing…" and the message.
  pick({});
  // The cancel is given here as an answer with an empty list. The four folders ticked before are
  // left alone.
  EXPECT_FALSE(with_setup([](ob::Setup& s) { return s.picking; }));
  EXPECT_FALSE(error());

  // A thousand folders that are not there: the step stays usable.
  std::vector<fs::path> many;
  for (int i = 0; i < 1000; ++i)
    many.push_back(state.root() / ("missing/" + std::to_string(i)));
  pick(many);
  EXPECT_EQ(error(), projects::cannot_open(many.back()));
  // Still app, b, c and d: none of the thousand was added.
  EXPECT_EQ(folders().size(), 4u);
  EXPECT_TRUE(shown("Continue", fendrel::A11yRole::Button));
}

TEST_F(ProjectsFixture, AFailedPickerOffersAPathFieldWhoseEnterAddsTheFolder) {
  push(event::FoldersListed{1, {}});
  ASSERT_TRUE(click("Choose folders\u2026"));
  // The picker fails instead of answering. The step then shows its own wording, not the
  // platform's, and leaves the picking state so that the tile can be used again.
  ASSERT_TRUE(platform().answer_path_prompt(base::failure(fendrel::k_no_path_prompt)));
  frame();
  EXPECT_EQ(error(), "Could not open the folder picker. Please try again.");
  EXPECT_FALSE(with_setup([](ob::Setup& s) { return s.picking; }));
  // An ASSERT, because the lines below dereference path_input.
  ASSERT_TRUE(with_setup([](ob::Setup& s) { return s.path_input.has_value(); }));
  frame();
  EXPECT_TRUE(in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
    return w.focused() == d.setup->path_input->read(dcx.app()).focus_handle().id();
  })) << "the field takes the keys";
  const fs::path typed = made("typed");
  // The text is put into the field directly; only the Enter goes through the window's key
  // handling.
  in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
    d.setup->path_input->update(dcx.app(), [&](PathInput& field, fendrel::Context<PathInput>& icx) {
      field.set_value(typed.string(), w, icx);
    });
  });
  keys("enter");
  EXPECT_EQ(folders(), (std::vector<fs::path>{typed}));
  EXPECT_FALSE(error()) << "a success after the failure";
}

TEST_F(ProjectsFixture, SearchesRunOneAtATimeAndUntickingDropsOne) {
  push(event::FoldersListed{1, {}});
  const fs::path a = made("a"), b = made("b");
  tick(a);
  tick(b);
  std::vector<command::ListSessions> asked = listings();
  ASSERT_EQ(asked.size(), 1u) << "one search at a time";
  EXPECT_EQ(asked[0].provider, Provider::Claude);
  EXPECT_EQ(asked[0].cwd, a);
  // Checks of folders and of chats draw their numbers from one counter: 1 went to the known
  // folders, 2 goes to a, and 3 to b further down.
  EXPECT_EQ(asked[0].check, 2u) << "the folders check took 1";
  // Unticking the folder being searched drops its search; the next starts.
  ASSERT_TRUE(click("a", fendrel::A11yRole::CheckBox));
  asked = listings();
  ASSERT_EQ(asked.size(), 2u);
  // b had to wait although it was ticked before a was dropped; no new tick is needed to start it.
  EXPECT_EQ(asked[1].cwd, b);
  EXPECT_EQ(asked[1].check, 3u);
  // A stale answer for the dropped search is ignored.
  push(event::SessionsListed{2, {chat("old", "Old", 1)}, std::nullopt});
  // Just b's finder is left and it holds no results, so the answer numbered 2 was neither given to
  // b nor brought a back.
  EXPECT_TRUE(with_setup([](ob::Setup& s) { return s.finders.size() == 1 && s.finders[0].second.results.empty(); }));
  answer_listing({});
  answer_listing({});
  EXPECT_TRUE(with_setup([](ob::Setup& s) { return s.finders[0].second.done(); }));
  // Only searches that found nothing: Continue goes to the done step.
  ASSERT_TRUE(click("Continue"));
  // The import step is passed over, as it would have nothing to list.
  EXPECT_EQ(step(), SetupStep::Done);
}

// "I'll do this later" drops the ticked folders and their searches and
// goes to the done step with nothing to open.
TEST_F(ProjectsFixture, IllDoThisLaterDropsTheTickedFoldersAndTheirSearches) {
  push(event::FoldersListed{1, {}});
  const fs::path a = made("a");
  pick({a});
  ASSERT_EQ(folders(), (std::vector<fs::path>{a}));
  // Checked first so that the empty finders at the end prove something: there was a search to
  // drop.
  ASSERT_TRUE(with_setup([](ob::Setup& s) { return !s.finders.empty(); })) << "the ticked folder is searched";
  ASSERT_TRUE(click("I'll do this later"));
  EXPECT_EQ(step(), SetupStep::Done);
  EXPECT_TRUE(folders().empty());
  EXPECT_TRUE(with_setup([](ob::Setup& s) { return s.finders.empty(); }));
}

TEST_F(ProjectsFixture, ChatsThatAnOpenProjectAlreadyHoldsAreLeftOut) {
  push(event::FoldersListed{1, {}});
  const fs::path a = made("a");
  // Opens the folder as a project and marks its first thread as imported from the chat
  // "held-before". ASSERT needs a function returning void, so neither lambda here returns a value.
  in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
    d.set_project(a, w, dcx);
    std::optional<fendrel::Entity<ai::Ai>> panel = d.ai(w, dcx);
    ASSERT_TRUE(panel);
    panel->update(dcx.app(), [](ai::Ai& shown, fendrel::Context<ai::Ai>&) {
      ASSERT_FALSE(shown.threads.empty()) << "a new panel starts with its draft thread";
      shown.threads.front().imported = "held-before";
    });
  });
  frame();
  // The trailing slash makes the path differ from the project's own, so the held chats are found
  // only if the folder is made canonical first.
  tick(fs::path(a.string() + "/"));
  const std::vector<command::ListSessions> asked = listings();
  ASSERT_EQ(asked.size(), 1u);
  // The ids travel with the request, so the chats already held are named to the engine when the
  // search is made.
  EXPECT_EQ(asked[0].known, (std::vector<std::string>{"held-before"}));
}

TEST_F(ProjectsFixture, OneFolderWithThreeChatsTicksTheRecentOnesUntilTheFirstClick) {
  push(event::FoldersListed{1, {}});
  const fs::path a = made("a");
  tick(a);
  // The first title carries a terminal colour escape and a line break, as a saved chat's title
  // may. The hex escape ends at the "[", which is no hex digit. The second listing stays
  // unanswered for now.
  answer_listing({chat("c1", "Fix the\x1b[31m build\nnow", 1), chat("c2", "Add tests", 3)});
  ASSERT_TRUE(click("Continue"));
  EXPECT_EQ(step(), SetupStep::Import) << "a search still runs";
  EXPECT_TRUE(shown("Finding chats\u2026", fendrel::A11yRole::Button));
  answer_listing({chat("x1", "Old codex chat", 45)});
  // Chats 1 and 3 days old start ticked and the one from 45 days ago does not, although it arrived
  // after the step was opened.
  EXPECT_TRUE(shown("2 of 3 selected", fendrel::A11yRole::Label)) << "the 45-day-old chat starts unticked";
  EXPECT_TRUE(shown("Import 2 chats", fendrel::A11yRole::Button));
  std::vector<std::string> titles;
  for (const fendrel::A11yNode& found : nodes())
    if (found.role == fendrel::A11yRole::CheckBox && found.label)
      titles.push_back(*found.label);
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[0].find('\n'), std::string::npos) << "one line";
  EXPECT_EQ(titles[0].find('\x1b'), std::string::npos) << "no escape reaches the screen";
  EXPECT_EQ(titles[1], "Add tests");
  EXPECT_EQ(titles[2], "Old codex chat");
  // Ticks set by default do not count as the user's; this flag tells them apart from choices made
  // by clicking.
  EXPECT_TRUE(with_setup([](ob::Setup& s) { return !s.chats_touched; }));

  ASSERT_TRUE(click("Select all"));
  EXPECT_TRUE(shown("3 of 3 selected", fendrel::A11yRole::Label));
  EXPECT_TRUE(shown("Import 3 chats", fendrel::A11yRole::Button));
  EXPECT_TRUE(shown("Select none", fendrel::A11yRole::Button));
  ASSERT_TRUE(click("Add tests", fendrel::A11yRole::CheckBox));
  ASSERT_TRUE(click("Old codex chat", fendrel::A11yRole::CheckBox));
  // Of the three chats, two were unticked, which leaves c1 as the one to import.
  EXPECT_TRUE(shown("Import 1 chat", fendrel::A11yRole::Button));

  // Import pressed twice: one import of the one ticked chat.
  ASSERT_TRUE(click("Import 1 chat"));
  // The second press is made as a direct call, which must find the import already under way and
  // change nothing.
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.start_import(w, dcx); });
  frame();
  EXPECT_EQ(with_setup([](ob::Setup& s) { return s.importing.size(); }), 1u);
  // The panel is looked up by the folder's canonical path. The test against end() comes first in
  // the chain, so a missing panel gives false instead of a bad read.
  EXPECT_TRUE(in_desktop([&](Desktop& d, Window&, Desktop::Cx& dcx) {
    const auto panel = d.ais.find(a);
    return panel != d.ais.end() && panel->second.read(dcx.app()).import.rows.size() == 1 &&
           panel->second.read(dcx.app()).import.rows.contains("c1");
  }));
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, Desktop::Cx&) { return d.projects.tabs.size(); }), 1u);
  EXPECT_FALSE(shown("Back", fendrel::A11yRole::Button)) << "frozen once started";
  EXPECT_FALSE(shown("Skip", fendrel::A11yRole::Button));
  EXPECT_TRUE(shown("Continue", fendrel::A11yRole::Button));
  // Nothing has finished yet, and the text counts the chat in hand: zero plus one, of one.
  EXPECT_TRUE(shown("Copying 1 of 1\u2026", fendrel::A11yRole::Label));
  EXPECT_TRUE(in_desktop([](Desktop& d, Window& w, Desktop::Cx&) { return w.focused() == d.setup->focus.id(); }));
}

TEST_F(ProjectsFixture, ALongChatListBuildsOnlyTheRowsNearTheViewAndScrollsToItsEnd) {
  push(event::FoldersListed{1, {}});
  tick(made("a"));
  std::vector<protocol::SavedSession> many;
  for (int i = 0; i < 150; ++i)
    many.push_back(chat("c" + std::to_string(i), "Chat " + std::to_string(i), 0));
  answer_listing(many);
  answer_listing({});
  go(SetupStep::Import);
  // Counts the chat rows that were really built, telling them from other check boxes by the "Chat
  // " prefix.
  const auto rows_built = [&] {
    std::size_t built = 0;
    for (const fendrel::A11yNode& found : nodes())
      built += found.role == fendrel::A11yRole::CheckBox && found.label && found.label->starts_with("Chat ") ? 1 : 0;
    return built;
  };
  // The count covers all the chats, while the rows built are only those near the view.
  EXPECT_TRUE(shown("150 of 150 selected", fendrel::A11yRole::Label));
  EXPECT_TRUE(shown("Chat 0", fendrel::A11yRole::CheckBox));
  EXPECT_FALSE(shown("Chat 149", fendrel::A11yRole::CheckBox));
  const std::size_t built = rows_built();
  EXPECT_GT(built, 10u) << "the view and more";
  EXPECT_LT(built, 60u) << "not the whole list";
  // Wheel turns down the body until it stands at its end: the rows follow,
  // to the last one.
  bool last = false;
  // Where the last row stood after the previous turn; empty while that row was not built.
  std::optional<double> was;
  // At most 80 turns of 400 pixels, so a list that never comes to rest fails the test instead of
  // looping for ever.
  for (int turn = 0; turn < 80 && !last; ++turn) {
    test_window().simulate_input(fendrel::ScrollWheelEvent{
        fendrel::Point<fendrel::Pixels>{fendrel::px(680), fendrel::px(400)},
        fendrel::ScrollDelta::pixels(fendrel::Point<fendrel::Pixels>{fendrel::px(0), fendrel::px(-400)}),
        {},
        fendrel::TouchPhase::Moved});
    frame();
    const std::optional<fendrel::A11yNode> found = node("Chat 149", fendrel::A11yRole::CheckBox);
    const std::optional<double> now = found && found->bounds ? std::optional(found->bounds->y1) : std::nullopt;
    // The end is reached when a turn leaves the last row where it was. Its first appearance is not
    // enough, because `was` is still empty then and the row may be built before it is in view.
    last = now && was && *now == *was;
    was = now;
  }
  ASSERT_TRUE(last) << "the list scrolls to its end";
  const std::optional<fendrel::A11yNode> end = node("Chat 149", fendrel::A11yRole::CheckBox);
  ASSERT_TRUE(end && end->bounds);
  EXPECT_LT(end->bounds->y1, 860) << "the last row is in view";
  EXPECT_FALSE(shown("Chat 0", fendrel::A11yRole::CheckBox)) << "the first rows are no longer built";
  EXPECT_LT(rows_built(), 60u);
  // A click on a built row still toggles its own chat.
  ASSERT_TRUE(click("Chat 149", fendrel::A11yRole::CheckBox));
  // Checked by id: if the rows were counted from the first one built instead of from the start of
  // the list, the click would have changed another chat.
  EXPECT_FALSE(with_setup([](ob::Setup& s) { return s.chosen_chats.contains("c149"); }));
  EXPECT_EQ(with_setup([](ob::Setup& s) { return s.chosen_chats.size(); }), 149u);
}

TEST_F(ProjectsFixture, TwoFoldersHaveHeadersOnlyWithResultsAndAnEmptySelectionOpensEveryTab) {
  push(event::FoldersListed{1, {}});
  const fs::path a = made("alpha"), b = made("beta");
  tick(a);
  tick(b);
  // The folders are searched in the order of their ticks, so the first two answers are alpha's and
  // the last two beta's.
  answer_listing({});
  answer_listing({});
  // At 40 days the chat is too old to start ticked, which gives a step with one result and an
  // empty selection.
  answer_listing({chat("b1", "Beta chat", 40)});
  answer_listing({});
  go(SetupStep::Import);
  EXPECT_FALSE(shown("alpha")) << "no header without results";
  EXPECT_TRUE(shown("beta"));
  EXPECT_TRUE(shown("0 of 1 selected", fendrel::A11yRole::Label));
  EXPECT_TRUE(shown("Import 0 chats", fendrel::A11yRole::Button));
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.start_import(w, dcx); });
  frame();
  in_desktop([&](Desktop& d, Window&, Desktop::Cx&) {
    ASSERT_EQ(d.projects.tabs.size(), 2u) << "every tab opens";
    // Beta's tab is opened after alpha's, so the import has to go back to the first folder at its
    // end.
    EXPECT_EQ(d.projects.active_tab()->path, a) << "the first folder active again";
    EXPECT_TRUE(d.setup->importing.empty()) << "nothing imported";
  });
}

TEST_F(ProjectsFixture, TheProgressAddsUpTheLivePanels) {
  push(event::FoldersListed{1, {}});
  const fs::path a = made("a"), b = made("b");
  tick(a);
  tick(b);
  answer_listing({chat("a1", "A1", 1), chat("a2", "A2", 1), chat("a3", "A3", 1)});
  answer_listing({});
  answer_listing({chat("b1", "B1", 1), chat("b2", "B2", 1)});
  answer_listing({});
  go(SetupStep::Import);
  EXPECT_TRUE(shown("5 of 5 selected", fendrel::A11yRole::Label));
  ASSERT_TRUE(click("Import 5 chats"));
  // Writes the row states straight into a folder's panel in place of the engine's copying, with b2
  // as the one failure. The panel must exist already, which the import has seen to, as find() is
  // not checked. notify() tells the panel's observers of the change.
  auto mark = [&](const fs::path& folder, std::vector<std::string> finished) {
    in_desktop([&](Desktop& d, Window&, Desktop::Cx& dcx) {
      d.ais.find(folder)->second.update(dcx.app(), [&](ai::Ai& panel, fendrel::Context<ai::Ai>& acx) {
        for (const std::string& id : finished)
          panel.import.rows[id].state = id == "b2" ? ai::ImportRow::Failed : ai::ImportRow::Imported;
        acx.notify();
      });
    });
    frame();
  };
  mark(a, {"a1"});
  mark(b, {"b1", "b2"});
  // Summed over both panels: a1, b1 and b2 are finished, out of three and two chats, and b2 was
  // not copied, hence {3, 5, 2}.
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, Desktop::Cx& dcx) { return d.import_progress(dcx.app()); }),
            (std::optional<ob::ImportProgress>{{3, 5, 2}}));
  EXPECT_TRUE(shown("Copying 4 of 5\u2026", fendrel::A11yRole::Label));
  mark(a, {"a2", "a3"});
  // b2 failed: four of the five were copied.
  EXPECT_TRUE(shown("4 chats copied into the Imported groups", fendrel::A11yRole::Label));
  // A panel that no longer exists is skipped.
  in_desktop([&](Desktop& d, Window&, Desktop::Cx&) { d.ais.erase(b); });
  frame();
  ASSERT_FALSE(with_setup([](ob::Setup& s) { return s.importing[1].first.upgrade().has_value(); }));
  // With b's panel gone, its two chats leave the total as well as the finished count; otherwise
  // the import could stand at 3 of 5 and never end.
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, Desktop::Cx& dcx) { return d.import_progress(dcx.app()); }),
            (std::optional<ob::ImportProgress>{{3, 3, 3}}));
  ASSERT_TRUE(click("Continue"));
  EXPECT_EQ(step(), SetupStep::Done);
}

TEST_F(ProjectsFixture, NoChatsAndASearchErrorShowTheNoteTheErrorAndOnlyContinue) {
  // The refusal covers just the tick: both of the folder's searches fail as they are sent, so the
  // finder ends with an error and no chats.
  setup_engine->fail_sends(std::string("The engine is busy."));
  const fs::path a = made("a");
  tick(a);
  // Sending works again from here, yet the error of the failed search stays with the finder and is
  // shown at the import step.
  setup_engine->fail_sends(std::nullopt);
  go(SetupStep::Import);
  // The note and the error appear side by side: an error does not hide that nothing was found, and
  // the note names the one folder searched.
  EXPECT_TRUE(shown("No past Claude Code or Codex chats were found for a.", fendrel::A11yRole::Label));
  EXPECT_TRUE(shown("The engine is busy.", fendrel::A11yRole::Label));
  EXPECT_TRUE(shown("Continue", fendrel::A11yRole::Button));
  EXPECT_FALSE(shown("Skip", fendrel::A11yRole::Button));
}

}  // namespace
}  // namespace desktop::shell
