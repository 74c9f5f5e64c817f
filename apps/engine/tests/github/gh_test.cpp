// The gh runner against a fake gh first on PATH (its command line, its
// environment, its input, the caps, the failure wording, the time limit and
// the process group it leaves: nothing), and against the real gh, signed out.
#include "engine/github/gh.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/processes.h"
#include "support/temp_folder.h"

#include "engine/base_names.h"

namespace engine::github {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, the same as an empty file. Binary mode
// keeps NUL and carriage return bytes as they were recorded.
std::string gh_test_read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FakeGh : public ::testing::Test {
 protected:
  // The fake's folder goes in front, so a lookup of gh finds it before an installed one. The rest
  // of PATH stays because the answers are shell commands that need sleep, head and tr. The default
  // answer lets a test run gh without choosing one.
  FakeGh() {
    const char* path = std::getenv("PATH");
    m_environment.set("PATH", std::string(FAKE_GH_BIN) + ":" + (path ? path : "/usr/bin:/bin"));
    m_environment.set("FAKE_GH_RECORD", record().string());
    answer("exit 0");
  }

  fs::path record() const { return m_folder / "record"; }
  fs::path work() const { return m_folder.path(); }
  void answer(const std::string& shell) { m_environment.set("FAKE_GH_ANSWER", shell); }

  // Arguments are recorded with a NUL after each, so empty ones survive: "pr\0\0-x\0" gives "pr",
  // "" and "-x". The last argument needs its NUL too, because the loop steps past each one to find
  // the next start.
  std::vector<std::string> recorded_arguments() const {
    std::vector<std::string> arguments;
    std::string bytes = gh_test_read(record() / "args");
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t end = bytes.find('\0', at);
      arguments.push_back(bytes.substr(at, end - at));
      at = end + 1;
    }
    return arguments;
  }

 private:
  // Declared before m_environment, so it is built first and destroyed last: FAKE_GH_RECORD points
  // into this folder.
  test::TempFolder m_folder;
  test::ScopedEnvironment m_environment;
};

TEST_F(FakeGh, ArgumentsEnvironmentFolderAndInputReachGh) {
  // The shell's printf turns \377 into the byte 0xFF, which is not valid UTF-8 and comes back as
  // U+FFFD (EF BF BD). The outer blanks and newlines are trimmed, the inner text is kept.
  answer("printf '  out \\377put\\n\\n'");
  // A space, an empty string and a leading dash would each be lost or changed if the arguments
  // were joined into one shell line.
  Result<std::string> result = github::gh(work(), {"pr", "create", "--title=a b", "", "-x"}, "the body\n");
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(*result, "out \xEF\xBF\xBDput");
  EXPECT_EQ(recorded_arguments(), (std::vector<std::string>{"pr", "create", "--title=a b", "", "-x"}));
  EXPECT_EQ(gh_test_read(record() / "env"), "GH_PROMPT_DISABLED=1\nGH_NO_UPDATE_NOTIFIER=1\nNO_COLOR=1\n");
  std::string folder = gh_test_read(record() / "folder");
  // The record ends in one byte that is not part of the path, cut off here. The temporary folder
  // may be reached through a symbolic link, hence the canonical form.
  EXPECT_EQ(fs::path(folder.substr(0, folder.size() - 1)), fs::canonical(work()));
  EXPECT_EQ(gh_test_read(record() / "stdin"), "the body\n");

  // Without an input gh sees the end of its input at once.
  ASSERT_TRUE(github::gh(work(), {"issue", "list"}, std::nullopt).has_value());
  // The first run left "the body\n" in this file, so an empty one shows that the second run wrote
  // its own record.
  EXPECT_EQ(gh_test_read(record() / "stdin"), "");
}

TEST_F(FakeGh, FailuresAreWordedFromTheExitCodeAndStandardError) {
  struct Case {
    const char* answer;
    const char* message;
  };
  // Exit code 4 or a mention of gh auth login on standard error means signed out. Otherwise the
  // first three lines that are not blank are trimmed and joined: " one \r\n\n two\nthree  \nfour"
  // gives "one\ntwo\nthree". With no such line the general message stands, and standard output is
  // not quoted.
  const Case cases[] = {
      {"exit 4", "GitHub CLI is signed out. Run gh auth login in a terminal."},
      {"echo 'To get started, run: gh auth login' >&2; exit 1",
       "GitHub CLI is signed out. Run gh auth login in a terminal."},
      {"printf '\\n  \\n\\t\\n' >&2; exit 1", "GitHub CLI failed."},
      {"exit 2", "GitHub CLI failed."},
      {"printf ' one \\r\\n\\n two\\nthree  \\nfour\\nfive\\n' >&2; exit 1", "one\ntwo\nthree"},
      {"echo 'HTTP 404: Not Found' >&2; echo ignored; exit 1", "HTTP 404: Not Found"},
      // A signal: never the code-4 rule, only standard error.
      {"echo 'killed here' >&2; kill -9 $$", "killed here"},
  };
  for (const Case& c : cases) {
    answer(c.answer);
    Result<std::string> result = github::gh(work(), {"api"}, std::nullopt);
    ASSERT_FALSE(result.has_value()) << c.answer;
    EXPECT_EQ(result.error().message, c.message) << c.answer;
  }
  // No exit code stands for a run that did not exit by itself, as with the signal above. Code 4
  // decides whatever the text says.
  EXPECT_EQ(github::failure(std::nullopt, ""), "GitHub CLI failed.");
  EXPECT_EQ(github::failure(4, "anything"), "GitHub CLI is signed out. Run gh auth login in a terminal.");
}

TEST_F(FakeGh, OutputIsCappedAndALongRunIsStoppedWithItsGroup) {
  // 5 MiB of output keeps the first 4 MiB; the rest meets a closed pipe.
  answer("head -c 5242880 /dev/zero | tr '\\0' 'x'; exit 0");
  Result<std::string> big = github::gh(work(), {"api"}, std::nullopt);
  ASSERT_TRUE(big.has_value()) << big.error().message;
  // 4194304 is 4 * 1048576. Cutting the output is not a failure: the answer ends in exit 0, so the
  // run still succeeds.
  EXPECT_EQ(*big, std::string(4194304, 'x'));

  // The background sleep is a grandchild of the runner. Stopping gh alone would leave it alive, so
  // its pid is recorded for the check below.
  answer("sleep 60 & echo $! > \"$FAKE_GH_RECORD/grandchild\"; sleep 60");
  auto started = std::chrono::steady_clock::now();
  Result<std::string> slow = github::gh(work(), {"api"}, std::nullopt, Limits{.seconds = 1});
  ASSERT_FALSE(slow.has_value());
  EXPECT_EQ(slow.error().message, "GitHub CLI took too long and was stopped.");
  // Far below the 60 seconds of either sleep, yet loose enough for a slow machine with a limit of
  // 1 second.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  // The fake has run twice in this test, so the last pid recorded belongs to the slow run. That
  // pid also serves as the id of the process group below.
  std::vector<pid_t> gh = test::wait_for_pids(record() / "calls", std::chrono::seconds(5));
  std::vector<pid_t> grandchild = test::wait_for_pids(record() / "grandchild", std::chrono::seconds(5));
  ASSERT_FALSE(gh.empty());
  ASSERT_EQ(grandchild.size(), 1u);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Stopped processes may take a moment to disappear, so this polls for up to 10 seconds. The
  // checks afterwards still accept a group member that is listed but no longer running.
  while ((!test::not_running(grandchild[0]) || !test::group_members(gh.back()).empty()) &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(test::not_running(grandchild[0]));
  for (pid_t member : test::group_members(gh.back()))
    EXPECT_TRUE(test::not_running(member)) << member;
}

TEST_F(FakeGh, AMissingGhOrFolderIsNotFound) {
  EXPECT_EQ(github::gh(work() / "gone", {"api"}, std::nullopt).error().message,
            "GitHub CLI was not found. Install gh to use issues and pull requests.");
  test::TempFolder empty;
  test::ScopedEnvironment no_gh;
  // PATH is now one empty folder, which hides both the fake and an installed gh. The missing
  // working folder above gives the same message.
  no_gh.set("PATH", empty.path().string());
  EXPECT_EQ(github::gh(work(), {"api"}, std::nullopt).error().message,
            "GitHub CLI was not found. Install gh to use issues and pull requests.");
}

// The real gh with an empty configuration and no token: signed out, without
// reaching the network.
TEST(RealGh, AnEmptyConfigurationIsSignedOut) {
  bool found = false;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  // Walks PATH entry by entry: "/a::/b" tries "/a", skips the empty entry and tries "/b". After
  // the last entry there is no colon, so rest becomes empty and the loop ends.
  while (!found && !rest.empty()) {
    std::size_t colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    found = !folder.empty() && ::access((fs::path(folder) / "gh").c_str(), X_OK) == 0;
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  if (!found)
    GTEST_SKIP() << "gh is not installed (scripts/setup installs it)";
  test::TempFolder home;
  test::ScopedEnvironment environment;
  environment.set("GH_CONFIG_DIR", (home / "gh").string());
  environment.set("HOME", home.path().string());
  environment.set("XDG_CONFIG_HOME", (home / "config").string());
  // A token in the environment would sign gh in despite the empty configuration, and GH_HOST would
  // point it at another host.
  for (const char* name : {"GH_TOKEN", "GITHUB_TOKEN", "GH_ENTERPRISE_TOKEN", "GITHUB_ENTERPRISE_TOKEN", "GH_HOST"})
    environment.unset(name);
  // An unreachable proxy: should gh try the network after all, it fails here.
  environment.set("HTTPS_PROXY", "http://127.0.0.1:9");
  environment.set("HTTP_PROXY", "http://127.0.0.1:9");
  Result<std::string> result =
      github::gh(home.path(), {"issue", "list", "--repo=owner/name"}, std::nullopt, Limits{.seconds = 30});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "GitHub CLI is signed out. Run gh auth login in a terminal.");
}

}  // namespace
}  // namespace engine::github
