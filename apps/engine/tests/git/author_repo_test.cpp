// The author over real git configurations, and the avatar through the real
// curl against an HTTPS server on 127.0.0.1.
#include "engine/git/author.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/fake_https_server.h"
#include "support/git_repo.h"

#include "engine/base_names.h"

namespace engine::git {
namespace {

namespace fs = std::filesystem;

TEST(GitAuthorRepo, ReadsTheEffectiveConfiguration) {
  test::GitRepo repo({.first_commit = true});
  // The helper's global configuration names "Test Author".
  EXPECT_EQ(git::author(repo.path()), (Author{"Test Author", "author@example.com", false}));
  repo.must({"config", "user.name", "Repository Name"});
  EXPECT_EQ(git::author(repo.path()), (Author{"Repository Name", "author@example.com", false}));
  repo.must({"remote", "add", "mirror", "https://GITHUB.COM/o/r.git"});
  EXPECT_FALSE(git::author(repo.path())->github);
  repo.must({"remote", "add", "origin", "git@github.com:o/r.git"});
  EXPECT_TRUE(git::author(repo.path())->github);
  repo.must({"config", "user.name", ""});
  EXPECT_FALSE(git::author(repo.path()));
  repo.must({"config", "--unset", "user.name"});
  repo.must({"config", "--global", "--unset", "user.name"});
  EXPECT_FALSE(git::author(repo.path()));
  EXPECT_FALSE(git::author(repo.scratch("missing")));
}

// A PNG header of the given width, then a little more.
std::string author_png(std::uint32_t width) {
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  for (int shift = 24; shift >= 0; shift -= 8)
    png.push_back(static_cast<char>((width >> shift) & 0xFF));
  png += std::string("\0\0\0\x60\x08\x06\0\0\0rest", 13);
  return png;
}

void author_set_age(const fs::path& file, std::int64_t seconds) {
  struct timeval times[2];
  auto now = std::chrono::system_clock::now();
  auto then = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() - seconds;
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(then);
  times[0].tv_usec = times[1].tv_usec = 0;
  ASSERT_EQ(::lutimes(file.c_str(), times), 0);
}

class GitAvatarRepo : public ::testing::Test {
 protected:
  GitAvatarRepo() : m_certificates(test::TestCertificates::make(m_keys.path())), m_server(m_certificates) {
    m_environment.set("XDG_CACHE_HOME", (m_folder / "cache").string());
    m_environment.set("TMPDIR", (m_folder / "tmp").string());
    m_environment.set("CURL_CA_BUNDLE", m_certificates.ca_file.string());
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      m_environment.unset(proxy);
    fs::create_directories(m_folder / "tmp");
    m_service.origin = m_server.base();
  }
  fs::path cache() const { return m_folder / "cache/tavrolith/avatars"; }
  fs::path cached(std::string_view email) const { return cache() / git::avatar_file_name(email); }
  // Requests in all, across the answers laid down.
  std::size_t asked() const { return m_asked + m_server.requests().size(); }
  // Replaces every answer of the server with `answer` for `target`.
  void play(const std::string& target, int status, std::string body) {
    m_asked += m_server.requests().size();
    m_server.clear();
    m_server.answer(target, test::Answer{.status = status, .headers = {}, .body = std::move(body)});
  }
  // Nothing of the avatar code outside its own folder, and no download
  // file left behind in it.
  void expect_clean() const {
    EXPECT_TRUE(fs::is_empty(m_folder / "tmp"));
    for (const auto& entry : fs::directory_iterator(cache()))
      EXPECT_FALSE(entry.path().native().ends_with(".part")) << entry.path();
  }

  test::TempFolder m_keys;
  test::TempFolder m_folder;
  test::ScopedEnvironment m_environment;
  test::TestCertificates m_certificates;
  test::FakeHttpsServer m_server;
  AvatarService m_service;
  std::size_t m_asked = 0;
};

TEST_F(GitAvatarRepo, DownloadsOnceAWeekAndKeepsTheStaleCopyOnFailure) {
  const std::string target = "/u/e?email=%61%40%62&s=96";
  play(target, 200, author_png(96));
  std::optional<fs::path> path = git::avatar("a@b", m_service);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, cache() / "tavrolith-avatar-ab3e8890f8133402");
  EXPECT_EQ(test::GitRepo::read_file(*path), author_png(96));
  EXPECT_EQ(asked(), 1u);

  // Fresh: no second request, also a second before the week is out.
  EXPECT_EQ(git::avatar("a@b", m_service), path);
  author_set_age(*path, avatar_fresh_seconds - 60);
  EXPECT_EQ(git::avatar("a@b", m_service), path);
  EXPECT_EQ(asked(), 1u);

  // Stale: asked again; a failing service leaves the old picture in use.
  author_set_age(*path, avatar_fresh_seconds + 1);
  play(target, 500, "no");
  EXPECT_EQ(git::avatar("a@b", m_service), path);
  EXPECT_EQ(asked(), 2u);
  EXPECT_EQ(test::GitRepo::read_file(*path), author_png(96));

  // A PNG of another width is not taken; any other picture is.
  play(target, 200, author_png(420));
  EXPECT_EQ(git::avatar("a@b", m_service), path);
  EXPECT_EQ(test::GitRepo::read_file(*path), author_png(96));
  play(target, 200, "GIF89a...");
  EXPECT_EQ(git::avatar("a@b", m_service), path);
  EXPECT_EQ(test::GitRepo::read_file(*path), "GIF89a...");
  EXPECT_EQ(asked(), 4u);

  // A time in the future counts as no copy.
  author_set_age(*path, -3600);
  play(target, 404, "");
  EXPECT_FALSE(git::avatar("a@b", m_service));
  expect_clean();
}

TEST_F(GitAvatarRepo, NoPictureWithoutADownload) {
  play("/u/e?email=%78%40%79&s=96", 200, "");
  EXPECT_FALSE(git::avatar("x@y", m_service));
  EXPECT_FALSE(fs::exists(cached("x@y")));
  play("/u/7?s=96", 200, "picture");
  EXPECT_EQ(git::avatar("7+me@users.noreply.github.com", m_service), cached("7+me@users.noreply.github.com"));
  expect_clean();
}

TEST_F(GitAvatarRepo, NeverFollowsOrWritesThroughALink) {
  play("/u/e?email=%61%40%62&s=96", 200, "picture");
  ASSERT_TRUE(git::avatar_folder());

  // A link planted under the cache file's name, to a file of someone else.
  fs::path victim = m_folder / "victim";
  test::GitRepo::write_file(victim, "victim's");
  fs::create_symlink(victim, cached("a@b"));
  std::optional<fs::path> path = git::avatar("a@b", m_service);
  ASSERT_TRUE(path);
  EXPECT_FALSE(fs::is_symlink(*path));
  EXPECT_EQ(test::GitRepo::read_file(*path), "picture");
  EXPECT_EQ(test::GitRepo::read_file(victim), "victim's");

  // The cache folder replaced by a link, or opened to others: nothing is read or written.
  fs::path elsewhere = m_folder / "elsewhere";
  fs::create_directories(elsewhere);
  fs::permissions(elsewhere, fs::perms::owner_all);
  fs::remove_all(cache());
  fs::create_directory_symlink(elsewhere, cache());
  std::size_t before = asked();
  EXPECT_FALSE(git::avatar("a@b", m_service));
  EXPECT_TRUE(fs::is_empty(elsewhere));
  fs::remove(cache());
  fs::create_directories(cache());
  fs::permissions(cache(), fs::perms::owner_all | fs::perms::group_all);
  EXPECT_FALSE(git::avatar("a@b", m_service));
  EXPECT_TRUE(fs::is_empty(cache()));
  EXPECT_EQ(asked(), before);
  EXPECT_TRUE(fs::is_empty(m_folder / "tmp"));
}

}  // namespace
}  // namespace engine::git
