// Real git repositories in a temporary folder, for the tests of the git
// operations and of the desktop's source-control page. Every git the test
// starts (the helper's own and the code's under test) sees fixed authors,
// committers and dates, a default branch of "main", and configuration files
// of the test only: the user's global and system git settings never reach it.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/temp_folder.h"

#include "engine/base_names.h"

extern char** environ;

namespace engine::test {

class GitRepo {
 public:
  struct Options {
    // A bare repository beside the work tree, added as "origin".
    bool remote = false;
    // Makes a first commit of one file, "README.md".
    bool first_commit = false;
  };

  // What one git command of the helper left.
  struct Ran {
    int code = -1;
    std::string out;
    std::string err;
  };

  GitRepo() : GitRepo(Options{}) {}
  explicit GitRepo(Options options) {
    std::filesystem::create_directories(m_folder / "config");
    std::filesystem::create_directories(m_folder / "home");
    std::filesystem::create_directories(m_folder / "work");
    write_file(global_config(),
               "[init]\n\tdefaultBranch = main\n"
               "[user]\n\tname = Test Author\n\temail = author@example.com\n"
               "[commit]\n\tgpgsign = false\n"
               "[tag]\n\tgpgsign = false\n"
               "[core]\n\tautocrlf = false\n"
               "[advice]\n\tdetachedHead = false\n");
    write_file(m_folder / "config/system", "");
    m_environment.set("GIT_CONFIG_GLOBAL", global_config().string());
    m_environment.set("GIT_CONFIG_SYSTEM", (m_folder / "config/system").string());
    m_environment.set("GIT_CONFIG_NOSYSTEM", "1");
    m_environment.set("HOME", (m_folder / "home").string());
    m_environment.set("XDG_CONFIG_HOME", (m_folder / "home/.config").string());
    m_environment.set("GIT_CEILING_DIRECTORIES", m_folder.path().string());
    m_environment.set("GIT_AUTHOR_NAME", "Test Author");
    m_environment.set("GIT_AUTHOR_EMAIL", "author@example.com");
    m_environment.set("GIT_AUTHOR_DATE", "1700000000 +0000");
    m_environment.set("GIT_COMMITTER_NAME", "Test Committer");
    m_environment.set("GIT_COMMITTER_EMAIL", "committer@example.com");
    m_environment.set("GIT_COMMITTER_DATE", "1700000000 +0000");
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY",
                             "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_NAMESPACE", "GIT_CONFIG",
                             "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT", "GIT_EDITOR", "GIT_SEQUENCE_EDITOR"})
      m_environment.unset(name);
    m_environment.set("GIT_EDITOR", "true");
    m_environment.set("GIT_SEQUENCE_EDITOR", "true");
    must({"init", "-q"});
    if (options.remote) {
      must_in(m_folder.path(), {"init", "-q", "--bare", remote().string()});
      must({"remote", "add", "origin", remote().string()});
    }
    if (options.first_commit) {
      write("README.md", "hello\n");
      commit_all("First");
    }
  }
  GitRepo(const GitRepo&) = delete;
  GitRepo& operator=(const GitRepo&) = delete;

  // The work tree.
  const std::filesystem::path path() const { return m_folder / "work"; }
  std::filesystem::path operator/(std::string_view relative) const { return path() / relative; }
  // The bare repository of `Options::remote`.
  std::filesystem::path remote() const { return m_folder / "remote.git"; }
  // A folder of the test beside the work tree, for clones and the like.
  std::filesystem::path scratch(std::string_view name) const { return m_folder / name; }
  std::filesystem::path global_config() const { return m_folder / "config/global"; }
  ScopedEnvironment& environment() { return m_environment; }

  // git in `folder` with `arguments` and `input` on standard input.
  Ran run_in(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
             std::string_view input = {}) const {
    Ran ran;
    std::filesystem::path in = m_folder / "config/.in";
    std::filesystem::path out = m_folder / "config/.out";
    std::filesystem::path err = m_folder / "config/.err";
    write_file(in, input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> line = {"git", "-c", "core.quotepath=false"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : line)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int started = posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
      return ran;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ran.out = read_file(out);
    ran.err = read_file(err);
    return ran;
  }
  Ran run(const std::vector<std::string>& arguments, std::string_view input = {}) const {
    return run_in(path(), arguments, input);
  }

  // git that must succeed; its standard output.
  std::string must_in(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                      std::string_view input = {}) const {
    Ran ran = run_in(folder, arguments, input);
    EXPECT_EQ(ran.code, 0) << join(arguments) << ": " << ran.err;
    return ran.out;
  }
  std::string must(const std::vector<std::string>& arguments, std::string_view input = {}) const {
    return must_in(path(), arguments, input);
  }

  // Writes a file of the work tree, making its folders.
  void write(std::string_view relative, std::string_view content) const {
    std::filesystem::path file = path() / relative;
    std::filesystem::create_directories(file.parent_path());
    write_file(file, content);
  }
  std::string read(std::string_view relative) const { return read_file(path() / relative); }

  // Stages everything and commits; the new commit's hash.
  std::string commit_all(std::string_view message) const {
    must({"add", "-A"});
    must({"commit", "-q", "--allow-empty", "-m", std::string(message)});
    return head();
  }
  std::string head() const { return trimmed(must({"rev-parse", "HEAD"})); }

  // An executable hook of the repository.
  void hook(std::string_view name, std::string_view script) const {
    std::filesystem::path file = path() / ".git/hooks" / name;
    std::filesystem::create_directories(file.parent_path());
    write_file(file, "#!/bin/sh\n" + std::string(script));
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }

  static void write_file(const std::filesystem::path& file, std::string_view content) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  static std::string read_file(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
  }
  static std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
    return text;
  }

 private:
  static std::string join(const std::vector<std::string>& words) {
    std::string line = "git";
    for (const std::string& word : words)
      line += " " + word;
    return line;
  }

  TempFolder m_folder;
  ScopedEnvironment m_environment;
};

}  // namespace engine::test
