// Remote addresses against the GitHub repository rules: the three address
// forms, the ".git" and slash endings, and every way an address is refused.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/github/gh.h"

namespace engine::github {
namespace {

TEST(GithubRepository, AddressFormsAndEdgeCases) {
  struct Case {
    const char* address;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"https://github.com/owner/name.git", "owner/name"},
      {"https://github.com/owner/name", "owner/name"},
      {"https://github.com/owner/name/", "owner/name"},
      {"https://github.com/owner/name.git/", "owner/name"},
      {"https://github.com/owner/name///", "owner/name"},
      {"ssh://git@github.com/owner/name.git", "owner/name"},
      {"git@github.com:owner/name.git", "owner/name"},
      {"git@github.com:owner/name", "owner/name"},
      {"github.com/owner/name", "owner/name"},
      {"@github.com:a-b_c.d/x.y_z-1", "a-b_c.d/x.y_z-1"},
      {"  \thttps://github.com/owner/name.git\n ", "owner/name"},
      // ".git" alone is a name shorter than 4 bytes after the cut.
      {"https://github.com/owner/.git", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      // A longer host that only ends like the GitHub host.
      {"https://notgithub.com/owner/name", std::nullopt},
      {"git@evil-github.com:owner/name", std::nullopt},
      {"xgithub.com/owner/name", std::nullopt},
      {"https://github.company.com/owner/name", std::nullopt},
      {"https://github.com", std::nullopt},
      {"https://github.com:owner", std::nullopt},
      {"https://github.com/owner/name/extra", std::nullopt},
      {"https://github.com/owner", std::nullopt},
      {"https://github.com//name", std::nullopt},
      {"https://github.com/owner/", std::nullopt},
      {"https://github.com/-owner/name", std::nullopt},
      {"https://github.com/owner/-name", std::nullopt},
      {"https://github.com/own er/name", std::nullopt},
      {"https://github.com/owner/na me", std::nullopt},
      {"https://github.com/\xC3\xB6wner/name", std::nullopt},
      {"https://github.com/owner/name?x=1", std::nullopt},
      // Only the first occurrence counts, even when a later one would pass.
      {"https://mirror.example/github.com-x/https://github.com/owner/name", std::nullopt},
      {"https://gitlab.com/owner/name", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(github::repository(c.address), c.expected) << c.address;
}

TEST(GithubRepository, TheHostIsASetting) {
  Host host{.name = "git.example.org", .web = "https://git.example.org"};
  EXPECT_EQ(github::repository("git@git.example.org:team/tool.git", host), "team/tool");
  EXPECT_EQ(github::repository("https://github.com/owner/name", host), std::nullopt);
  EXPECT_EQ(github::no_remote_message(host), "This repository has no git.example.org remote.");
  EXPECT_EQ(github::no_remote_message(), "This repository has no github.com remote.");
}

}  // namespace
}  // namespace engine::github
