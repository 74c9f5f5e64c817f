// The GitHub readings on real repositories in temporary folders: the target
// and base of a branch from git alone, and the issue and pull-request
// operations through a replacement runner that records what it is asked and
// plays answers (gh itself is never run here).
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/git_repo.h"
#include "support/temp_folder.h"

#include "engine/git/run.h"
#include "engine/github/gh.h"
#include "engine/github/issues.h"
#include "engine/github/pulls.h"

namespace engine::github {
namespace {

namespace fs = std::filesystem;

// What the player was asked, and what it answers next.
struct Played {
  std::vector<std::string> arguments;
  // Without a value no input was passed at all, which differs from an empty input.
  std::optional<std::string> input;
};
// Global because the player is a plain function with no state of its own. Both containers outlive
// a test, so the fixture's constructor empties them.
std::vector<Played> readings_played;
std::deque<Result<std::string>> readings_answers;

// Records the call before it looks for an answer, so a call that nobody prepared for still shows
// up in readings_played. Answers are used up in the order they were queued, and an empty queue
// gives a failure instead of blocking or crashing.
Result<std::string> readings_player(const fs::path&, std::vector<std::string> arguments,
                                    std::optional<std::string> input) {
  readings_played.push_back({std::move(arguments), std::move(input)});
  if (readings_answers.empty())
    return base::failure("no answer was set");
  Result<std::string> next = std::move(readings_answers.front());
  readings_answers.pop_front();
  return next;
}

// github::target yields a bare optional, so this wraps it in a Result to go through git::run and
// MUST. Folder and branch are taken by value, which lets the coroutine's frame own them while it
// is suspended.
boost::asio::awaitable<Result<std::optional<Target>>> readings_target(fs::path folder, std::string branch) {
  boost::asio::awaitable<std::optional<Target>> finding = github::target(std::move(folder), std::move(branch));
  co_return co_await std::move(finding);
}

class Readings : public ::testing::Test {
 protected:
  // repo is a member and so already exists here, with its first commit. Every test starts with
  // origin on github.com, but with no remote-tracking branch and no known default branch.
  Readings() {
    readings_played.clear();
    readings_answers.clear();
    repo.must({"remote", "add", "origin", "https://github.com/owner/name.git"});
  }
  // Adds to the queue without clearing it: an answer left unused by one call is played to the
  // next.
  void play(std::initializer_list<const char*> answers) {
    for (const char* answer : answers)
      readings_answers.emplace_back(std::string(answer));
  }
  std::optional<Target> target(const std::string& branch) {
    return MUST(git::run(readings_target(repo.path(), branch)));
  }
  Result<std::string> base(const std::string& branch, std::optional<std::string> asked) {
    return git::run(github::base(repo.path(), branch, std::move(asked)));
  }
  // A remote-tracking branch at HEAD, and origin's default branch.
  void track(const std::string& branch) { repo.must({"update-ref", "refs/remotes/origin/" + branch, "HEAD"}); }
  // Sets up what a clone would leave behind, by writing refs directly, so no remote is contacted.
  // It tracks the branch as well, which makes that branch count as published.
  void default_branch(const std::string& branch) {
    track(branch);
    repo.must({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/" + branch});
  }

  // The first commit is needed because track() points its refs at HEAD, which must resolve.
  test::GitRepo repo{test::GitRepo::Options{.first_commit = true}};
};

TEST_F(Readings, TargetChoosesTheRemoteHeadBaseAndPublishedFromGitAlone) {
  std::optional<Target> plain = target("main");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->remote, "origin");
  EXPECT_EQ(plain->repository, "owner/name");
  EXPECT_EQ(plain->head, "main");
  // The address alone gives the repository. With no refs under refs/remotes/origin, the base stays
  // unknown and the branch unpublished.
  EXPECT_EQ(plain->base, std::nullopt);
  EXPECT_FALSE(plain->published);

  // origin wins over a remote listed before it; the default branch is read.
  repo.must({"remote", "add", "aaa", "git@github.com:fork/name.git"});
  // One call changes two results: origin/HEAD supplies the base, and the new
  // refs/remotes/origin/main makes main published.
  default_branch("main");
  std::optional<Target> known = target("main");
  ASSERT_TRUE(known);
  EXPECT_EQ(known->remote, "origin");
  EXPECT_EQ(known->base, "main");
  EXPECT_TRUE(known->published);

  // The configured remote's upstream name counts, without asking git more.
  repo.must({"config", "branch.topic.remote", "aaa"});
  repo.must({"config", "branch.topic.merge", "refs/heads/feature/x"});
  std::optional<Target> upstream = target("topic");
  ASSERT_TRUE(upstream);
  EXPECT_EQ(upstream->remote, "aaa");
  EXPECT_EQ(upstream->repository, "fork/name");
  EXPECT_EQ(upstream->head, "feature/x");
  // Nothing was created under refs/remotes/aaa, so the configured upstream alone makes the branch
  // published. The base is unknown because only origin has a default branch here, and it is not
  // borrowed for aaa.
  EXPECT_TRUE(upstream->published);
  EXPECT_EQ(upstream->base, std::nullopt);

  // A merge value outside refs/heads/ gives the local name.
  repo.must({"config", "branch.topic.merge", "refs/tags/v1"});
  // With the upstream name refused, publication depends on a tracking ref for topic again, and
  // there is none.
  EXPECT_EQ(target("topic")->head, "topic");
  EXPECT_FALSE(target("topic")->published);

  // A configured remote that does not exist falls back to origin and its
  // merge value is ignored.
  repo.must({"config", "branch.other.remote", "gone"});
  repo.must({"config", "branch.other.merge", "refs/heads/elsewhere"});
  std::optional<Target> fallback = target("other");
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->remote, "origin");
  EXPECT_EQ(fallback->head, "other");
}

TEST_F(Readings, ARemoteOffGithubOrNoRemoteGivesNoTarget) {
  repo.must({"remote", "set-url", "origin", "https://gitlab.com/owner/name.git"});
  EXPECT_EQ(target("main"), std::nullopt);
  // The same situation is an empty target without an error, but a failure for base, which has to
  // name a ref.
  EXPECT_EQ(base("main", std::nullopt).error().message, "This repository has no github.com remote.");
  repo.must({"remote", "remove", "origin"});
  EXPECT_EQ(target("main"), std::nullopt);
  // A single remote of another name is chosen.
  repo.must({"remote", "add", "upstream", "https://github.com/up/name"});
  EXPECT_EQ(target("main")->remote, "upstream");
  // Also one whose name git would read as an option.
  repo.must({"remote", "remove", "upstream"});
  // Written as a config key because git remote add would parse --all as one of its own options.
  repo.must({"config", "remote.--all.url", "https://github.com/dash/name"});
  std::optional<Target> dashed = target("main");
  ASSERT_TRUE(dashed);
  EXPECT_EQ(dashed->remote, "--all");
  EXPECT_EQ(dashed->repository, "dash/name");
}

// Each step adds one ref and leaves the earlier ones, so the answers show the precedence: master
// alone is chosen, main then beats it, and trunk as the recorded default beats both.
TEST_F(Readings, BaseTriesTheAskedBranchAloneElseTheDefaultElseMainThenMaster) {
  const char* unknown = "Git does not know the default branch of origin. Fetch it first.";
  EXPECT_EQ(base("topic", std::nullopt).error().message, unknown);
  track("master");
  EXPECT_EQ(*base("topic", std::nullopt), "refs/remotes/origin/master");
  track("main");
  EXPECT_EQ(*base("topic", std::nullopt), "refs/remotes/origin/main");
  // main and master are both tracked by now, yet neither replaces the branch that was asked for.
  EXPECT_EQ(base("topic", "develop").error().message, unknown);
  track("develop");
  EXPECT_EQ(*base("topic", "develop"), "refs/remotes/origin/develop");
  default_branch("trunk");
  EXPECT_EQ(*base("topic", std::nullopt), "refs/remotes/origin/trunk");
}

TEST_F(Readings, IssuesAskGhExactlyAndReadItsAnswerStrictly) {
  // Rows may be objects or arrays in the order number, title, url. The unrequested "state" key is
  // skipped, white space around the list is allowed, and the body stays empty because a listing
  // does not ask for it.
  play({R"([{"number":7,"title":"Crash","url":"https://github.com/owner/name/issues/7","state":"OPEN"},)"
        R"( [8,"Array form","u8"]] )"});
  Result<std::optional<Issues>> listed = github::issues(readings_player, repo.path());
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  ASSERT_TRUE(*listed);
  EXPECT_EQ((*listed)->first, "owner/name");
  EXPECT_EQ((*listed)->second, (std::vector<Issue>{{7, "Crash", "https://github.com/owner/name/issues/7", ""},
                                                   {8, "Array form", "u8", ""}}));
  ASSERT_EQ(readings_played.size(), 1u);
  EXPECT_EQ(readings_played[0].arguments,
            (std::vector<std::string>{"issue", "list", "--repo=owner/name", "--state=open", "--limit=50",
                                      "--search=sort:updated-desc", "--json=number,title,url"}));
  EXPECT_EQ(readings_played[0].input, std::nullopt);

  play({"[]"});
  // An empty list still carries the repository, unlike the missing value given for another host
  // below.
  EXPECT_TRUE((*github::issues(readings_player, repo.path()))->second.empty());

  // Answers that cannot be read.
  for (const char* answer : {
           "not json",
           R"([{"number":1,"title":"t"}])",
           R"([{"number":1,"title":"t","url":"u","url":"v"}])",
           R"([{"number":18446744073709551616,"title":"t","url":"u"}])",
           R"([{"number":-1,"title":"t","url":"u"}])",
           R"([{"number":1,"title":null,"url":"u"}])",
           R"([[1,"t"]])",
           R"({"number":1,"title":"t","url":"u"})",
           R"([] x)",
       }) {
    // The answers fail in turn for broken JSON, a missing url, a repeated key, a number of 2^64
    // (one more than 64 bits hold), a negative number, a null title, an array row that is too
    // short, an object in place of the list, and text after the list. One bad row fails the whole
    // reading; no row is dropped quietly.
    play({answer});
    Result<std::optional<Issues>> bad = github::issues(readings_player, repo.path());
    ASSERT_FALSE(bad.has_value()) << answer;
    EXPECT_TRUE(bad.error().message.starts_with("GitHub CLI's answer could not be read: ")) << bad.error().message;
  }

  // The runner's message passes unchanged.
  readings_answers.emplace_back(base::failure(std::string(signed_out_message)));
  EXPECT_EQ(github::issues(readings_player, repo.path()).error().message, signed_out_message);

  // Another host: nothing, and gh is never asked.
  readings_played.clear();
  repo.must({"remote", "set-url", "origin", "https://gitlab.com/owner/name.git"});
  Result<std::optional<Issues>> none = github::issues(readings_player, repo.path());
  ASSERT_TRUE(none.has_value());
  // The result is a success that holds nothing, so a caller must check both layers before using
  // the list.
  EXPECT_FALSE(*none);
  EXPECT_TRUE(readings_played.empty());
}

TEST_F(Readings, OneIssueWithItsBody) {
  // Keys may come in any order, and an unknown key is skipped together with its nested value. The
  // body's escapes become raw control bytes, which are passed on unchanged, so whoever displays
  // the text receives them. Issue number 0 is accepted.
  play({R"({"body":"\u0001\u0002\u001b[31m","url":"u","title":"T","number":0,"extra":[1,{"a":2}]})"});
  Result<Issue> read = github::issue(readings_player, repo.path(), "owner/name", 0);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(*read, (Issue{0, "T", "u", "\x01\x02\x1b[31m"}));
  EXPECT_EQ(readings_played[0].arguments,
            (std::vector<std::string>{"issue", "view", "0", "--repo=owner/name", "--json=number,title,url,body"}));

  play({R"({"number":18446744073709551615,"title":"T","url":"u"})"});
  // 2^64 - 1 is the largest number that fits, one below the value refused in the listing. The
  // answer has no body, and that is not an error.
  EXPECT_EQ(github::issue(readings_player, repo.path(), "o/n", 1)->number, 18446744073709551615ull);

  readings_answers.emplace_back(base::failure("GraphQL: Could not resolve to an issue or pull request (repository.issue)"));
  // gh's wording for an unknown issue is replaced by one that names the number and repository
  // asked for.
  EXPECT_EQ(github::issue(readings_player, repo.path(), "owner/name", 12).error().message,
            "No issue #12 in owner/name.");
  play({R"({"number":1,"title":"T","url":"u"} {})"});
  // A complete object followed by a second one is refused, as with the text after the list of
  // issues.
  EXPECT_TRUE(github::issue(readings_player, repo.path(), "o/n", 1)
                  .error()
                  .message.starts_with("GitHub CLI's answer could not be read: "));
}

// The state is "all" so that merged and closed pull requests are found too. A fork may use the
// same branch name, which is why isCrossRepository is among the fields: the reading uses it to
// pass over such rows.
const std::vector<std::string> pr_list_arguments = {
    "pr", "list", "--repo=owner/name", "--head=topic", "--state=all", "--limit=20",
    "--json=number,title,url,state,isDraft,statusCheckRollup,headRefOid,isCrossRepository"};

TEST_F(Readings, BranchAsksForTheDefaultBranchOnlyWhereNeeded) {
  repo.must({"branch", "topic"});
  // Not published: nothing asked, also for the would-be base itself.
  Result<std::optional<Branch>> unpublished = github::branch(readings_player, repo.path(), "topic");
  ASSERT_TRUE(unpublished.has_value() && *unpublished);
  // The branch exists locally but has no tracking ref. That is a success with just the repository
  // filled in, not a failure.
  EXPECT_EQ(**unpublished, (Branch{.repository = "owner/name"}));
  EXPECT_TRUE(readings_played.empty());

  // Published, no default known: the repository view first, then the list.
  track("topic");
  // The answers are queued in the order of the questions. The spaces and newline around main are
  // trimmed before it becomes the base.
  play({"  main\n", "[]"});
  Result<std::optional<Branch>> asked = github::branch(readings_player, repo.path(), "topic");
  ASSERT_TRUE(asked.has_value()) << asked.error().message;
  EXPECT_EQ(**asked, (Branch{.repository = "owner/name", .base = "main"}));
  ASSERT_EQ(readings_played.size(), 2u);
  EXPECT_EQ(readings_played[0].arguments,
            (std::vector<std::string>{"repo", "view", "owner/name", "--json=defaultBranchRef",
                                      "--jq=.defaultBranchRef.name"}));
  EXPECT_EQ(readings_played[1].arguments, pr_list_arguments);

  // The caller's base saves the question.
  readings_played.clear();
  play({"[]"});
  // No ref for develop exists here; the name is used as given, without a check against git.
  EXPECT_EQ((*github::branch(readings_player, repo.path(), "topic", "develop"))->base, "develop");
  ASSERT_EQ(readings_played.size(), 1u);
  EXPECT_EQ(readings_played[0].arguments, pr_list_arguments);

  // The default branch itself: no list.
  readings_played.clear();
  default_branch("main");
  Result<std::optional<Branch>> on_base = github::branch(readings_player, repo.path(), "main");
  // default_branch also tracks main, so the branch is published and the default is known from git.
  // A branch has no pull request into itself, which makes the list pointless.
  EXPECT_EQ(**on_base, (Branch{.repository = "owner/name", .base = "main", .on_base = true}));
  EXPECT_TRUE(readings_played.empty());

  // A failing question fails the whole reading.
  repo.must({"symbolic-ref", "--delete", "refs/remotes/origin/HEAD"});
  readings_answers.emplace_back(base::failure("HTTP 502"));
  EXPECT_EQ(github::branch(readings_player, repo.path(), "topic").error().message, "HTTP 502");
}

TEST_F(Readings, BranchReadsTheFirstOwnPullRequestWithItsStateAndChecks) {
  repo.must({"branch", "topic"});
  track("topic");
  play({R"([{"number":1,"title":"fork","url":"f","state":"OPEN","isCrossRepository":true},
            {"number":2,"title":"own","url":"o","state":"merged","isDraft":true,"headRefOid":"abc",
             "statusCheckRollup":[
               {"status":"IN_PROGRESS","conclusion":"FAILURE","name":"a"},
               {"status":"COMPLETED","conclusion":"SKIPPED","name":"b"},
               {"status":"COMPLETED","conclusion":"STARTUP_FAILURE","name":"c"},
               {"status":"COMPLETED","conclusion":null,"name":"d"},
               {"state":"EXPECTED","context":"e"},
               {"state":"ERROR","context":"ci/f"},
               {"state":"FAILURE"},
               {"status":7,"state":"SUCCESS"},
               {"status":"COMPLETED","conclusion":"NEUTRAL"},
               {"state":"FAILURE","name":"","context":"ignored"},
               "odd", 5, null]},
            {"number":3,"title":"later","url":"l","state":"OPEN"}])"});
  Result<std::optional<Branch>> read = github::branch(readings_player, repo.path(), "topic", "main");
  ASSERT_TRUE(read.has_value()) << read.error().message;
  ASSERT_TRUE((*read)->pull_request);
  const PullRequest& pull = *(*read)->pull_request;
  // Row 1 comes from a fork and is passed over, row 2 is the first from the repository itself, and
  // row 3 is not considered.
  EXPECT_EQ(pull.number, 2u);
  // States are matched by exact case: "merged" is not MERGED, so the row counts as open and
  // isDraft then makes it a draft.
  EXPECT_EQ(pull.state, PullState::Draft);
  EXPECT_EQ(pull.commit, "abc");
  // These are SKIPPED, NEUTRAL and the row with "state":"SUCCESS", whose numeric status is
  // ignored.
  EXPECT_EQ(pull.passed, 3u);
  // Anything without a clear outcome counts as running: a, where IN_PROGRESS outweighs its FAILURE
  // conclusion, d with no conclusion, e with EXPECTED, and the three entries that are not objects.
  // With 3 passed and 4 failing, all 13 entries are accounted for.
  EXPECT_EQ(pull.running, 6u);
  // A failing check is labelled by its name, else its context, else "A check". An empty name still
  // counts as a name, so the last row gives "" and not "ignored".
  EXPECT_EQ(pull.failing, (std::vector<std::string>{"c", "ci/f", "A check", ""}));

  struct Case {
    const char* row;
    PullState state;
  };
  // Merged and closed win over the draft flag, which matters only for an open pull request. A null
  // statusCheckRollup is read as no checks, as is a missing one.
  for (const Case& c : {Case{R"("state":"MERGED","isDraft":true)", PullState::Merged},
                        Case{R"("state":"CLOSED","isDraft":true)", PullState::Closed},
                        Case{R"("state":"OPEN","isDraft":false)", PullState::Open},
                        Case{R"("state":"OPEN","isDraft":true,"statusCheckRollup":null)", PullState::Draft}}) {
    readings_answers.emplace_back(std::string(R"([{"number":9,"title":"t","url":"u",)") + c.row + "}]");
    Result<std::optional<Branch>> row = github::branch(readings_player, repo.path(), "topic", "main");
    ASSERT_TRUE(row.has_value()) << c.row << ": " << row.error().message;
    EXPECT_EQ((*row)->pull_request->state, c.state) << c.row;
    EXPECT_EQ((*row)->pull_request->passed + (*row)->pull_request->running, 0u);
  }

  play({R"([{"number":1,"title":"fork","url":"f","state":"OPEN","isCrossRepository":true}])"});
  // When only a fork's pull request matches, the reading succeeds without one.
  EXPECT_EQ((*github::branch(readings_player, repo.path(), "topic", "main"))->pull_request, std::nullopt);
  for (const char* answer : {"<html>", R"([{"number":1,"title":"t","url":"u"}])",
                             R"([{"number":1,"title":"t","url":"u","state":"OPEN","isDraft":"yes"}])",
                             R"([{"number":1.5,"title":"t","url":"u","state":"OPEN"}])",
                             R"([{"number":1,"title":"t","url":"u","state":"OPEN","headRefOid":null}])"}) {
    // Refused here are text that is not JSON, a missing state, a draft flag that is a string, a
    // fractional number and a null commit. Unlike statusCheckRollup, headRefOid may be left out
    // but not be null.
    play({answer});
    EXPECT_TRUE(github::branch(readings_player, repo.path(), "topic", "main")
                    .error()
                    .message.starts_with("GitHub CLI's answer could not be read: "))
        << answer;
  }
}

TEST_F(Readings, CreatePullRequestPassesTheBodyOnStandardInputOnly) {
  repo.must({"config", "branch.topic.remote", "origin"});
  // The upstream name differs from the local one, so --head must show remote-topic: that is the
  // name the branch has on the remote.
  repo.must({"config", "branch.topic.merge", "refs/heads/remote-topic"});
  for (bool draft : {false, true}) {
    readings_played.clear();
    // The body holds a line that looks like an option. It must arrive as input and leave the
    // argument list alone, so --draft is expected there only when draft is true.
    play({"https://github.com/owner/name/pull/3"});
    ASSERT_TRUE(github::create_pull_request(readings_player, repo.path(), "topic", "Fix it", "Body\n--draft", draft)
                    .has_value());
    std::vector<std::string> expected = {"pr", "create", "--repo=owner/name", "--head=remote-topic",
                                         "--title=Fix it", "--body-file=-"};
    if (draft)
      expected.emplace_back("--draft");
    ASSERT_EQ(readings_played.size(), 1u);
    EXPECT_EQ(readings_played[0].arguments, expected);
    EXPECT_EQ(readings_played[0].input, "Body\n--draft");
  }
  readings_answers.emplace_back(base::failure("must first push the current branch to a remote"));
  EXPECT_EQ(github::create_pull_request(readings_player, repo.path(), "topic", "t", "b", false).error().message,
            "must first push the current branch to a remote");
  // No answer is queued for this call. Had the runner been asked, the message would be "no answer
  // was set", so the remote is checked first.
  repo.must({"remote", "remove", "origin"});
  EXPECT_EQ(github::create_pull_request(readings_player, repo.path(), "topic", "t", "b", false).error().message,
            "This repository has no github.com remote.");
}

TEST_F(Readings, CommitsAndChangesAgainstTheBase) {
  default_branch("main");
  repo.must({"switch", "-q", "-c", "topic"});
  EXPECT_EQ(*github::commits(repo.path(), "topic"), std::vector<std::string>{});
  // Without commits the heading still gets one bare bullet. "Commits:\n" is 9 bytes, "- " is 2 and
  // the two newlines are 2, which makes the 13 compared.
  EXPECT_EQ(github::changes(repo.path(), "topic")->substr(0, 13), "Commits:\n- \n\n");
  repo.write("a.txt", std::string(150000, 'a') + "\n");
  repo.commit_all("Add a");
  repo.write("b.txt", std::string(150000, 'b') + "\n");
  repo.commit_all("Add b");
  // Commits are listed oldest first, and the text below uses the same order.
  EXPECT_EQ(*github::commits(repo.path(), "topic"), (std::vector<std::string>{"Add a", "Add b"}));
  Result<std::string> text = github::changes(repo.path(), "topic");
  ASSERT_TRUE(text.has_value()) << text.error().message;
  ASSERT_TRUE(text->starts_with("Commits:\n- Add a\n- Add b\n\ndiff --git a/a.txt b/a.txt\n")) << text->substr(0, 80);
  // Two files of 150001 bytes make the diff longer than changes_cap. The cap applies to the diff
  // alone: the list of commits comes on top of it and is kept whole.
  EXPECT_EQ(text->size(), std::string("Commits:\n- Add a\n- Add b\n\n").size() + changes_cap);
  EXPECT_EQ(github::commits(repo.path(), "topic", "nope").error().message,
            "Git does not know the default branch of origin. Fetch it first.");
}

std::string readings_file(const fs::path& file) {
  return test::GitRepo::read_file(file);
}

// The operations with the real runner and a fake gh first on PATH (git stays
// the real one): what reaches gh's command line and its standard input.
TEST_F(Readings, TheOperationsThroughTheRunnerAndAFakeGh) {
  test::TempFolder record;
  test::ScopedEnvironment environment;
  const char* path = std::getenv("PATH");
  // Only gh is replaced. git must still be found in the rest of PATH, since the operations run it
  // on the repository.
  environment.set("PATH", std::string(FAKE_GH_BIN) + ":" + (path ? path : "/usr/bin:/bin"));
  environment.set("FAKE_GH_RECORD", record.path().string());
  // Reads the record again on each call, so it shows the latest gh run. As in the recorder's
  // format, a NUL must follow every argument, including the last.
  auto arguments = [&] {
    std::vector<std::string> list;
    std::string bytes = readings_file(record / "args");
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t end = bytes.find('\0', at);
      list.push_back(bytes.substr(at, end - at));
      at = end + 1;
    }
    return list;
  };

  // The single quotes keep the shell from touching the JSON's double quotes, and the newline that
  // echo adds does not disturb the reading.
  environment.set("FAKE_GH_ANSWER", "echo '[{\"number\":3,\"title\":\"t\",\"url\":\"u\"}]'");
  Result<std::optional<Issues>> listed = github::issues(github::gh, repo.path());
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  EXPECT_EQ((*listed)->second.size(), 1u);
  EXPECT_EQ(arguments(), (std::vector<std::string>{"issue", "list", "--repo=owner/name", "--state=open",
                                                   "--limit=50", "--search=sort:updated-desc",
                                                   "--json=number,title,url"}));
  EXPECT_EQ(readings_file(record / "stdin"), "");

  // No upstream is configured for topic, so the local name is sent as the head.
  repo.must({"branch", "topic"});
  environment.set("FAKE_GH_ANSWER", "echo https://github.com/owner/name/pull/1");
  ASSERT_TRUE(github::create_pull_request(github::gh, repo.path(), "topic", "A title", "The body", true).has_value());
  EXPECT_EQ(arguments(), (std::vector<std::string>{"pr", "create", "--repo=owner/name", "--head=topic",
                                                   "--title=A title", "--body-file=-", "--draft"}));
  EXPECT_EQ(readings_file(record / "stdin"), "The body");

  environment.set("FAKE_GH_ANSWER", "echo 'To get started with GitHub CLI, please run:  gh auth login' >&2; exit 4");
  // The signed-out message passes through github::issue as it is; only an issue that gh could not
  // resolve is reworded as "No issue".
  EXPECT_EQ(github::issue(github::gh, repo.path(), "owner/name", 5).error().message,
            "GitHub CLI is signed out. Run gh auth login in a terminal.");
}

}  // namespace
}  // namespace engine::github
