// The author's configuration lines, the avatar's address and file name, and
// the checks of the private cache folder.
#include "engine/git/author.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/temp_folder.h"

#include "engine/base_names.h"

namespace engine::git {
namespace {

namespace fs = std::filesystem;

// A blank name erases an earlier one: "user.name Ann" followed by a bare "user.name" gives no
// author, while a name set again after a blank one counts. An address alone does not make an
// author, but a name alone does, with an empty address. Blanks and a carriage return around a
// value are cut off.
TEST(GitParseAuthor, LaterValuesWinAndANameIsNeeded) {
  struct Case {
    std::string lines;
    std::optional<Author> author;
  };
  // The GitHub flag comes from remote URLs, not from a name, an address or a remote's own name,
  // and the host must be in lower case, so "GitHub.com" leaves it false. Unlike the name, it is
  // not undone by a later value: "/local" after a GitHub URL keeps it true.
  for (const Case& c : {
           Case{"user.name System\nuser.email s@x\nuser.name  Repo Name \r\n", Author{"Repo Name", "s@x", false}},
           Case{"user.name Ann", Author{"Ann", "", false}},
           Case{"user.name    \nuser.email a@x", std::nullopt},
           Case{"user.name Ann\nuser.name", std::nullopt},
           Case{"user.name\nuser.name Back", Author{"Back", "", false}},
           Case{"user.email a@x\nremote.origin.url git@github.com:o/r.git", std::nullopt},
           Case{"user.name Ann\nremote.origin.url https://GitHub.com/o/r", Author{"Ann", "", false}},
           Case{"user.name Ann\nremote.origin.url https://github.com/o/r\nremote.b.url /local",
                Author{"Ann", "", true}},
           Case{"user.name github.com\nuser.email me@github.com", Author{"github.com", "me@github.com", false}},
           Case{"user.name Ann\nremote.github.com.url", Author{"Ann", "", false}},
           Case{"", std::nullopt},
       }) {
    EXPECT_EQ(git::parse_author(c.lines), c.author) << c.lines;
  }
}

// The short form needs one or more digits, and nothing else, before the plus sign:
// "12345678+someone" gives /u/12345678, while "+x" and "12a4+x" fall back to the encoded address.
TEST(GitAvatarUrl, NoReplyAddressesByNumberElseTheEncodedAddress) {
  AvatarService service{.origin = "https://pictures.test", .github_host = "github.com",
                        .noreply_domain = "users.noreply.github.com"};
  struct Case {
    std::string email;
    std::string url;
  };
  // The encoding covers every byte, letters and digits too, in upper-case hex: "a@b" becomes
  // %61%40%62, and a two-byte UTF-8 letter becomes two escapes.
  for (const Case& c : {
           Case{"12345678+someone@users.noreply.github.com", "https://pictures.test/u/12345678?s=96"},
           Case{"someone@users.noreply.github.com",
                "https://pictures.test/u/e?email=%73%6F%6D%65%6F%6E%65%40%75%73%65%72%73%2E%6E%6F%72%65%70%6C%79%2E"
                "%67%69%74%68%75%62%2E%63%6F%6D&s=96"},
           Case{"+x@users.noreply.github.com",
                "https://pictures.test/u/e?email=%2B%78%40%75%73%65%72%73%2E%6E%6F%72%65%70%6C%79%2E%67%69%74%68%75"
                "%62%2E%63%6F%6D&s=96"},
           Case{"12a4+x@users.noreply.github.com",
                "https://pictures.test/u/e?email=%31%32%61%34%2B%78%40%75%73%65%72%73%2E%6E%6F%72%65%70%6C%79%2E%67"
                "%69%74%68%75%62%2E%63%6F%6D&s=96"},
           Case{"a@b", "https://pictures.test/u/e?email=%61%40%62&s=96"},
           Case{"", "https://pictures.test/u/e?email=&s=96"},
           Case{"\xC3\xA9 &", "https://pictures.test/u/e?email=%C3%A9%20%26&s=96"},
       }) {
    EXPECT_EQ(git::avatar_url(c.email, service), c.url) << c.email;
  }
}

TEST(GitAvatarFileName, IsTheSipHashOfTheAddressAndAMarkByte) {
  // SipHash-1-3 with zero keys over the address's bytes and 0xFF, worked out
  // apart from the code under test.
  EXPECT_EQ(git::avatar_file_name("ann@example.com"), "tavrolith-avatar-738d8d024159fa4f");
  // The download test in author_repo_test.cpp expects this same name for "a@b", so a change to the
  // hash or the prefix has to be made in both places.
  EXPECT_EQ(git::avatar_file_name("a@b"), "tavrolith-avatar-ab3e8890f8133402");
  EXPECT_EQ(git::avatar_file_name(""), "tavrolith-avatar-30406ea523c53def");
}

// Both variables point below the temporary folder, at places not yet made, so avatar_folder() has
// to create the whole path and the user's real cache stays out of it. m_environment is declared
// last and so is destroyed before the folder its values point to.
class GitAvatarFolder : public ::testing::Test {
 protected:
  GitAvatarFolder() {
    m_environment.set("XDG_CACHE_HOME", (m_folder / "cache").string());
    m_environment.set("HOME", (m_folder / "home").string());
  }
  fs::path expected() const { return m_folder / "cache/tavrolith/avatars"; }

  test::TempFolder m_folder;
  test::ScopedEnvironment m_environment;
};

TEST_F(GitAvatarFolder, IsMadePrivate) {
  EXPECT_EQ(git::avatar_folder(), expected());
  // lstat reports on a link itself instead of its target, so a link in place of the folder would
  // not pass for a private one.
  struct stat info {};
  ASSERT_EQ(::lstat(expected().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::lstat(expected().parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The second call finds the folder there already and has to accept it as it is.
  EXPECT_EQ(git::avatar_folder(), expected());

  // Without XDG_CACHE_HOME (or with a relative one), under the home folder.
  m_environment.set("XDG_CACHE_HOME", "relative/cache");
  EXPECT_EQ(git::avatar_folder(), m_folder / "home/.cache/tavrolith/avatars");
  m_environment.unset("XDG_CACHE_HOME");
  EXPECT_EQ(git::avatar_folder(), m_folder / "home/.cache/tavrolith/avatars");
}

TEST_F(GitAvatarFolder, RefusesALinkAndOpenPermissions) {
  ASSERT_TRUE(git::avatar_folder());
  // Modes 0750 here and 0701 below: one bit for the group or for others is enough to be refused,
  // even if it only allows passing through.
  fs::permissions(expected(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_FALSE(git::avatar_folder());
  fs::permissions(expected(), fs::perms::owner_all | fs::perms::others_exec);
  EXPECT_FALSE(git::avatar_folder());
  // The folder is checked on each call, so the refusals above are not remembered once the mode is
  // back to 0700.
  fs::permissions(expected(), fs::perms::owner_all);
  EXPECT_TRUE(git::avatar_folder());

  // The folder replaced by a link to a private folder elsewhere.
  fs::path elsewhere = m_folder / "elsewhere";
  fs::create_directories(elsewhere);
  // The target gets mode 0700, so being reached through a link is the one thing left to refuse.
  fs::permissions(elsewhere, fs::perms::owner_all);
  fs::remove(expected());
  fs::create_directory_symlink(elsewhere, expected());
  EXPECT_FALSE(git::avatar_folder());

  // Our own folder above it as a link counts the same.
  fs::remove(expected());
  // Removing expected() above took away the link and left its target in place. The parent is now
  // swapped for a link as well, with a real "avatars" folder of mode 0700 behind it: the last part
  // of the path would pass alone, so the refusal has to come from looking at the parent.
  fs::path ours = expected().parent_path();
  fs::remove_all(ours);
  fs::create_directories(elsewhere / "avatars");
  fs::permissions(elsewhere / "avatars", fs::perms::owner_all);
  fs::create_directory_symlink(elsewhere, ours);
  EXPECT_FALSE(git::avatar_folder());
}

}  // namespace
}  // namespace engine::git
