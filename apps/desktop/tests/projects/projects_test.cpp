// projects.json: the reader's filters, the merge of two and three windows'
// changes (in one process and in real child processes), the lock file and
// the refusals that never overwrite a file.
#include "desktop/projects/projects.h"

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop_testing/state_files.h"
#include "support/temp_folder.h"

namespace desktop::projects {
namespace {

using desktop::testing::file_bytes;
using desktop::testing::file_mode;
using desktop::testing::temporary_files;
using desktop::testing::write_bytes;

Project tab(std::filesystem::path path, Mode mode = Mode::Ai, bool sidebar = true) {
  return Project{std::move(path), mode, sidebar};
}

// The path is pasted in without escaping, so it must hold no quote, backslash or control character
// unless the test wants broken JSON.
std::string tab_json(const std::string& path, const char* mode = "Ai") {
  return R"({"path": ")" + path + R"(", "mode": ")" + mode + R"(", "sidebar_open": true})";
}

// A data folder with project folders a, b and c in it.
struct ProjectsFixture : ::testing::Test {
  // The folder comes first because members are initialised in the order of their declaration and
  // the paths below are built from it.
  engine::test::TempFolder temp;
  // The constructor makes the three project folders but not "data", so a test that begins with a
  // save also covers making that folder.
  std::filesystem::path file = temp / "data/projects.json";
  std::filesystem::path a = temp / "w/a";
  std::filesystem::path b = temp / "w/b";
  std::filesystem::path c = temp / "w/c";

  ProjectsFixture() {
    for (const auto& folder : {a, b, c})
      std::filesystem::create_directories(folder);
  }

  // Reads through parse, not load: parse keeps tabs whose folder is missing, so a test sees the
  // record as it was written.
  Projects read_back() { return Projects::parse(file_bytes(file)).value(); }
};

// A missing file is a normal first start and succeeds, unlike the files further down that exist
// but cannot be read or parsed.
TEST_F(ProjectsFixture, NoFileIsAnEmptyRecord) {
  const Projects read = Projects::load(file).value();
  EXPECT_TRUE(read.tabs.empty());
  EXPECT_EQ(read.active, std::nullopt);
  EXPECT_TRUE(read.recent.empty());
}

TEST_F(ProjectsFixture, ReadingFiltersTabsAndFollowsTheActiveFolder) {
  const std::string relative = "relative/b";
  // The relative folder really exists, so its tab can only be dropped for being relative.
  std::filesystem::create_directories(std::filesystem::current_path() / relative);
  struct Case {
    std::string json;
    std::vector<std::filesystem::path> tabs;
    std::optional<std::uint64_t> active;
    const char* why;
  };
  const std::string A = a.string(), B = b.string(), gone = (temp / "w/gone").string();
  // The active index counts tabs in the file, so it has to be moved when tabs before it are
  // dropped. With A, gone and B and active 2, the active folder is B, which ends at index 1. When
  // the index is out of range or its folder was dropped, the first kept tab is active, and with no
  // tab kept there is no active one.
  const std::vector<Case> cases = {
      {"{\"tabs\": [" + tab_json(A) + "," + tab_json(B) + "], \"active\": 3, \"recent\": []}", {a, b}, 0,
       "an active index past the tabs reads 0"},
      {"{\"tabs\": [" + tab_json(gone) + "], \"active\": 3, \"recent\": []}", {}, std::nullopt,
       "no tab kept: active null"},
      {"{\"tabs\": [" + tab_json(A) + "," + tab_json(A + "/") + "," + tab_json(relative) + "], \"recent\": []}", {a},
       0, "a trailing separator names the same folder; a relative path is dropped"},
      {"{\"tabs\": [" + tab_json(A) + "," + tab_json(gone) + "," + tab_json(B) + "], \"active\": 2, \"recent\": []}",
       {a, b}, 1, "the active tab follows its folder"},
      {"{\"tabs\": [" + tab_json("") + "," + tab_json(B) + "], \"active\": 0, \"recent\": []}", {b}, 0,
       "the active folder was dropped: 0"},
      {"{\"tabs\": [], \"recent\": [], \"more\": {\"x\": [1]}}", {}, std::nullopt,
       "no active key reads null; unknown keys are skipped"},
  };
  for (const Case& c : cases) {
    write_bytes(file, c.json);
    base::Result<Projects> read = Projects::load(file);
    ASSERT_TRUE(read) << c.why << ": " << read.error().message;
    std::vector<std::filesystem::path> paths;
    for (const Project& p : read->tabs)
      paths.push_back(p.path);
    EXPECT_EQ(paths, c.tabs) << c.why;
    EXPECT_EQ(read->active, c.active) << c.why;
  }
  std::filesystem::remove_all(std::filesystem::current_path() / "relative");
}

TEST_F(ProjectsFixture, ALinkToAFolderIsAFolderAndAFileIsNot) {
  std::filesystem::create_directory_symlink(a, temp / "w/link");
  write_bytes(temp / "w/file", "x");
  write_bytes(file, "{\"tabs\": [" + tab_json((temp / "w/link").string()) + "," + tab_json((temp / "w/file").string()) +
                        "], \"recent\": []}");
  const Projects read = Projects::load(file).value();
  ASSERT_EQ(read.tabs.size(), 1u);
  // The link's own path is kept; it is not replaced by the folder it leads to.
  EXPECT_EQ(read.tabs[0].path, temp / "w/link");
}

TEST_F(ProjectsFixture, RecentEntriesAreFilteredWithoutTheExistenceTestAndCutTo20) {
  std::string recent;
  for (int i = 0; i < 25; ++i)
    recent += (i ? "," : "") + tab_json("/gone/" + std::to_string(i));
  // The list starts with "/gone/0/" and a relative path, followed by "/gone/0" to "/gone/24". The
  // relative one is dropped and "/gone/0" repeats the first, so "/gone/1" to "/gone/19" fill
  // places 1 to 19 and the last five are cut. The first spelling of a folder wins, with its
  // trailing separator. None of these folders exists, which does not matter for recent entries.
  write_bytes(file, "{\"tabs\": [], \"recent\": [" + tab_json("/gone/0/") + "," + tab_json("rel") + "," + recent + "]}");
  const Projects read = Projects::load(file).value();
  ASSERT_EQ(read.recent.size(), 20u);
  EXPECT_EQ(read.recent[0].path, "/gone/0/");
  EXPECT_EQ(read.recent[1].path, "/gone/1");
  EXPECT_EQ(read.recent[19].path, "/gone/19");
}

TEST_F(ProjectsFixture, InvalidFilesAreRefusedWithTheInvalidMessageAndLeftAlone) {
  const std::string A = a.string();
  // One bad entry refuses the whole file; it is not skipped like a tab whose folder is gone.
  // "tabs" and "recent" are both required, while "active" may be absent but not negative or a
  // string.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no recent key", "{\"tabs\": []}"},
      {"no tabs key", "{\"recent\": []}"},
      {"a tab without mode", R"({"tabs": [{"path": "/x", "sidebar_open": true}], "recent": []})"},
      {"a tab without path", R"({"tabs": [{"mode": "Ai", "sidebar_open": true}], "recent": []})"},
      {"a tab without sidebar flag", R"({"tabs": [{"path": "/x", "mode": "Ai"}], "recent": []})"},
      {"an unknown mode", "{\"tabs\": [" + tab_json(A, "Chat") + "], \"recent\": []}"},
      {"a mode in lower case", "{\"tabs\": [" + tab_json(A, "ai") + "], \"recent\": []}"},
      {"a repeated key", R"({"tabs": [], "tabs": [], "recent": []})"},
      {"a negative active", R"({"tabs": [], "active": -1, "recent": []})"},
      {"a string active", R"({"tabs": [], "active": "0", "recent": []})"},
      {"empty", ""},
      {"cut", R"({"tabs": [{"path": "/x", "mo)"},
      {"nested 200 deep", "{\"tabs\": " + std::string(200, '[') + std::string(200, ']') + ", \"recent\": []}"},
      {"not UTF-8", "{\"tabs\": [], \"recent\": [{\"path\": \"/\xff\", \"mode\": \"Ai\", \"sidebar_open\": true}]}"},
  };
  for (const auto& [why, bytes] : cases) {
    write_bytes(file, bytes);
    base::Result<Projects> read = Projects::load(file);
    ASSERT_FALSE(read) << why;
    EXPECT_EQ(read.error().message, k_invalid) << why;
    // The bytes are compared after the load, because a reader that replaced a bad file with an
    // empty record would lose the user's tabs.
    EXPECT_EQ(file_bytes(file), bytes) << why;
  }
}

TEST_F(ProjectsFixture, UnreadableFilesAreRefusedWithTheReadMessage) {
  std::filesystem::create_directories(temp / "folder.json");
  // An ordinary blocking open of a FIFO waits for a writer, and none comes here, so a reader that
  // does not guard against it would hang. "/dev/zero" is the opposite case, a file whose reading
  // never ends.
  ASSERT_EQ(::mkfifo((temp / "fifo.json").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", temp / "zero.json");
  {
    // Seeking to 64 MiB and writing one byte makes a file of 67,108,865 bytes without writing its
    // content. The stream closes at the end of this block, so the byte is on its way to the file
    // before the load.
    std::ofstream big(temp / "big.json");
    big.seekp(64ll << 20);
    big << '}';
  }
  for (const char* name : {"folder.json", "fifo.json", "zero.json", "big.json"}) {
    base::Result<Projects> read = Projects::load(temp / name);
    ASSERT_FALSE(read) << name;
    EXPECT_EQ(read.error().message, k_unreadable) << name;
  }
}

TEST(Projects, RememberMovesAFolderToTheFrontAndKeepsTwenty) {
  Projects projects;
  // Each call puts its folder at the front, so the list runs from "/r/19" down to "/r/0". One more
  // folder pushes out "/r/0" and leaves "/r/1" last.
  for (int i = 0; i < 20; ++i)
    Projects::remember(projects, tab("/r/" + std::to_string(i)));
  EXPECT_EQ(projects.recent.front().path, "/r/19");
  Projects::remember(projects, tab("/r/new"));
  ASSERT_EQ(projects.recent.size(), 20u);
  EXPECT_EQ(projects.recent.back().path, "/r/1") << "the oldest entry fell off";
  // "/r/5/" names the same folder as "/r/5", so the old entry goes and the count stays at 20. The
  // entry at the front carries the new spelling, mode and sidebar flag.
  Projects::remember(projects, tab("/r/5/", Mode::Git, false));
  ASSERT_EQ(projects.recent.size(), 20u);
  EXPECT_EQ(projects.recent.front(), tab("/r/5/", Mode::Git, false));
  EXPECT_EQ(std::count_if(projects.recent.begin(), projects.recent.end(),
                          [](const Project& p) { return same_folder(p.path, "/r/5"); }),
            1);
}

TEST_F(ProjectsFixture, TwoWindowsKeepEachOthersTabsAndClosingOneRemovesOnlyIt) {
  // The third argument of save is the window's own previous record. An empty one means that the
  // window has saved nothing yet, so all its tabs count as new. The second save therefore adds c
  // behind a and b, and its active index 0 becomes 2 in the merged list.
  Projects window_a{{tab(a), tab(b)}, 0, {tab(a)}};
  Projects window_b{{tab(c)}, 0, {tab(c)}};
  ASSERT_TRUE(Projects::save(window_a, file, {}));
  ASSERT_TRUE(Projects::save(window_b, file, {}));
  Projects disk = read_back();
  ASSERT_EQ(disk.tabs.size(), 3u);
  EXPECT_EQ(disk.tabs[2].path, c);
  EXPECT_EQ(disk.active, 2u) << "the saving window's active tab";
  ASSERT_GE(disk.recent.size(), 2u);
  EXPECT_EQ(disk.recent[0].path, c) << "the saving window's newest folder is first";

  // A closes b. Its base is its own last record, never the merged file.
  Projects closed = window_a;
  // b is in the base but not in the new record, so this window closed it. c is in neither, so it
  // belongs to another window and stays. With the merged file as the base, c would look closed as
  // well.
  closed.tabs.pop_back();
  ASSERT_TRUE(Projects::save(closed, file, window_a));
  disk = read_back();
  ASSERT_EQ(disk.tabs.size(), 2u);
  EXPECT_EQ(disk.tabs[0].path, a);
  EXPECT_EQ(disk.tabs[1].path, c);
  // A saves again with nothing changed: c stays.
  ASSERT_TRUE(Projects::save(closed, file, closed));
  EXPECT_EQ(read_back().tabs.size(), 2u);
  // The lock file stays behind after a save, and only its owner can read or write it.
  EXPECT_EQ(file_mode(lock_path(file)), 0600);
  EXPECT_EQ(lock_path(file), temp / "data/projects.json.lock");
  EXPECT_TRUE(temporary_files(file.parent_path()).empty());
}

TEST_F(ProjectsFixture, AnotherWindowsChangeOfTheOtherFieldSurvives) {
  const Projects start{{tab(a)}, 0, {}};
  ASSERT_TRUE(Projects::save(start, file, {}));
  // A switches the mode; B, which never changed a, saves afterwards.
  Projects window_a = start;
  window_a.tabs[0].mode = Mode::Git;
  ASSERT_TRUE(Projects::save(window_a, file, start));
  // The base and the new record both say Ai, so this save changes nothing about a, and the Git on
  // the disk stands.
  ASSERT_TRUE(Projects::save(start, file, start));
  EXPECT_EQ(read_back().tabs[0].mode, Mode::Git) << "B's unchanged tab does not undo A's mode";
  // A hides the sidebar, B switches the mode: both changes stay.
  const Projects now = read_back();
  // Both windows start from the same record and each changes one field. The merge goes field by
  // field: a tab written whole by the second save would bring the sidebar back.
  Projects sidebar = now, mode = now;
  sidebar.tabs[0].sidebar_open = false;
  mode.tabs[0].mode = Mode::Terminal;
  ASSERT_TRUE(Projects::save(sidebar, file, now));
  ASSERT_TRUE(Projects::save(mode, file, now));
  const Projects disk = read_back();
  EXPECT_EQ(disk.tabs[0].mode, Mode::Terminal);
  EXPECT_FALSE(disk.tabs[0].sidebar_open);
}

TEST_F(ProjectsFixture, TheActiveTabIsAlwaysKeptAndAnUnchangedTabIsNotAddedBack) {
  const Projects window{{tab(a), tab(b)}, 1, {}};
  ASSERT_TRUE(Projects::save(window, file, {}));
  // Another window removed both tabs meanwhile.
  write_bytes(file, R"({"tabs": [], "active": null, "recent": []})");
  // Base and record are equal, so a counts as removed by the other window and is not added again.
  // b is this window's active tab and has to be in the file, where it is now alone, so the active
  // index goes from 1 to 0.
  ASSERT_TRUE(Projects::save(window, file, window));
  const Projects disk = read_back();
  ASSERT_EQ(disk.tabs.size(), 1u) << "a is unchanged and stays out; the active b comes back";
  EXPECT_EQ(disk.tabs[0].path, b);
  EXPECT_EQ(disk.active, 0u);
}

TEST_F(ProjectsFixture, RecentEntriesOfThisWindowAreMergedNewestFirst) {
  ASSERT_TRUE(Projects::save(Projects{{}, std::nullopt, {tab("/r/x"), tab("/r/y")}}, file, {}));
  const Projects base{{}, std::nullopt, {tab("/r/a")}};
  // Only "/r/b" is missing from the base, so it alone is remembered, in front of the x and y
  // already on the disk.
  ASSERT_TRUE(Projects::save(Projects{{}, std::nullopt, {tab("/r/b"), tab("/r/a")}}, file, base));
  const Projects disk = read_back();
  std::vector<std::filesystem::path> paths;
  for (const Project& p : disk.recent)
    paths.push_back(p.path);
  EXPECT_EQ(paths, (std::vector<std::filesystem::path>{"/r/b", "/r/x", "/r/y"}))
      << "a was already in the base and is not remembered again; b is at the front";
}

TEST_F(ProjectsFixture, ACorruptFileIsNeverOverwritten) {
  write_bytes(file, "{\"tabs\": [");
  // Repeated tries must not wear the refusal down: each one gives the same error and leaves the
  // cut-off bytes as they are.
  for (int attempt = 0; attempt < 3; ++attempt) {
    base::Result<void> saved = Projects::save(Projects{{tab(a)}, 0, {tab(a)}}, file, {});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, k_save_error);
    EXPECT_EQ(file_bytes(file), "{\"tabs\": [");
  }
  EXPECT_TRUE(temporary_files(file.parent_path()).empty());
  std::filesystem::remove(file);
  // Once the file is gone the save starts from an empty record, so it works again without a
  // restart.
  EXPECT_TRUE(Projects::save(Projects{{tab(a)}, 0, {tab(a)}}, file, {})) << "repaired by removing it";
}

TEST_F(ProjectsFixture, SavesFailWithTheSaveMessageAndLeaveEveryFileAsItWas) {
  ASSERT_TRUE(Projects::save(Projects{{tab(a)}, 0, {}}, file, {}));
  // The first save succeeds to give the file a content, against which each refused save below is
  // compared.
  const std::string before = file_bytes(file);
  // A path that is not UTF-8 cannot be written.
  base::Result<void> saved = Projects::save(Projects{{tab("/w/\xff")}, 0, {}}, file, {});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, k_save_error);
  EXPECT_EQ(file_bytes(file), before);
  // A lock file that is a link or a folder.
  write_bytes(temp / "elsewhere", "keep");
  for (bool folder : {false, true}) {
    // Clears the lock file of an earlier save, or the link of the round before. remove_all takes
    // away the link itself, not what it leads to.
    std::filesystem::remove_all(lock_path(file));
    if (folder)
      std::filesystem::create_directory(lock_path(file));
    else
      std::filesystem::create_symlink(temp / "elsewhere", lock_path(file));
    saved = Projects::save(Projects{{tab(b)}, 0, {}}, file, {});
    ASSERT_FALSE(saved) << (folder ? "folder" : "link");
    EXPECT_EQ(saved.error().message, k_save_error);
    EXPECT_EQ(file_bytes(file), before);
  }
  // The link was not followed to write: the file it leads to still has its content.
  EXPECT_EQ(file_bytes(temp / "elsewhere"), "keep");
  EXPECT_TRUE(temporary_files(file.parent_path()).empty());
}

// A test of tab folders that never answers for one folder, as a dead network
// mount would: the window is not held up past the limit and keeps the tab.
TEST_F(ProjectsFixture, ATabWhoseFolderTestHangsIsKeptAfterTheLimitAndMarkedUntested) {
  write_bytes(file, "{\"tabs\": [" + tab_json(a.string()) + "," + tab_json("/mnt/dead") + "," +
                        tab_json((temp / "w/gone").string()) + "], \"active\": 1, \"recent\": []}");
  auto release = std::make_shared<std::promise<void>>();
  // The test function holds its own copy of the shared future, so it can go on waiting after load
  // has given up on it.
  std::shared_future<void> released = release->get_future().share();
  LoadOptions options;
  options.limit = std::chrono::milliseconds(200);
  // Load returns while this call is still waiting, so it runs on another thread, and what it
  // captures must not depend on the life of the caller's variables.
  options.test = [released](const std::filesystem::path& path) {
    if (path == "/mnt/dead")
      released.wait();
    return is_folder(path);
  };
  std::vector<std::filesystem::path> untested;
  const Projects read = Projects::load(file, options, &untested).value();
  // Lets the waiting call end. It stands before the assertions, so that a failed one cannot leave
  // that call waiting for good.
  release->set_value();
  // The folder "w/gone" does not exist and would normally be dropped. It comes after the hanging
  // one, so nobody has tested it, and an unanswered tab is kept rather than lost. a was answered
  // before the hang and is therefore not in the untested list. With no tab dropped, the active
  // index stays 1.
  ASSERT_EQ(read.tabs.size(), 3u) << "the tabs after the hanging one are not answered either, so they stay";
  EXPECT_EQ(read.tabs[1].path, "/mnt/dead");
  EXPECT_EQ(read.active, 1u);
  EXPECT_EQ(untested, (std::vector<std::filesystem::path>{"/mnt/dead", temp / "w/gone"}));
}

// Real processes saving different changes in a loop: every plain read sees
// a whole file, and each one's last change is kept.
void save_in_children(int children, int rounds) {
  engine::test::TempFolder temp;
  const auto file = temp / "data/projects.json";
  std::vector<pid_t> pids;
  for (int child = 0; child < children; ++child) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit below, so it neither runs the rest of the tests nor destroys
    // its copy of the temporary folder, which would delete the files the other processes are
    // using.
    if (pid == 0) {
      const std::filesystem::path own = temp / ("w/" + std::to_string(child));
      Projects base;
      // The exit status tells the parent what went wrong: 1 for a refused save, 2 for a read that
      // found no file or one that does not parse. The loop ends at the first failure, so a later
      // round cannot cover it.
      int status = 0;
      for (int round = 0; round < rounds && status == 0; ++round) {
        // Each round changes both the mode and the sidebar flag of the child's one tab, so every
        // save has something to merge.
        Projects current{{tab(own, static_cast<Mode>(round % 5), round % 2 == 0)}, 0, {tab(own)}};
        if (!Projects::save(current, file, base))
          status = 1;
        // The base is what this child saved last, not what the file holds, so the other children's
        // tabs are never taken for its own.
        base = current;
        // The file was just saved, so finding none is a failure too. Other children may be saving
        // at this moment, and a half-written file would fail to parse.
        base::Result<std::optional<std::string>> bytes = state_file::read(file);
        if (!bytes || !*bytes || !Projects::parse(**bytes))
          status = 2;
      }
      ::_exit(status);
    }
    pids.push_back(pid);
  }
  // All children have to end before the file is read, as only then is each one's last change
  // final.
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
  const Projects disk = Projects::parse(file_bytes(file)).value();
  // The tab folders are never made, which parse does not mind. One tab for each child shows that
  // none was lost and none was added twice.
  ASSERT_EQ(disk.tabs.size(), static_cast<std::size_t>(children));
  const int last = rounds - 1;
  for (int child = 0; child < children; ++child) {
    const std::filesystem::path own = temp / ("w/" + std::to_string(child));
    auto it = std::find_if(disk.tabs.begin(), disk.tabs.end(), [&](const Project& p) { return p.path == own; });
    ASSERT_NE(it, disk.tabs.end()) << child;
    // With 30 rounds the last is number 29, which gives mode 29 % 5 = 4 and, as 29 is odd, a
    // closed sidebar.
    EXPECT_EQ(*it, tab(own, static_cast<Mode>(last % 5), last % 2 == 0)) << child;
  }
  EXPECT_TRUE(temporary_files(file.parent_path()).empty());
}

TEST(ProjectsProcesses, TwoAndThreeProcessesSavingInALoopKeepEachOnesLastChange) {
  // Two processes give the plain race. A third adds the case where two others wait or save while
  // one holds the file.
  save_in_children(2, 30);
  save_in_children(3, 30);
}

}  // namespace
}  // namespace desktop::projects
