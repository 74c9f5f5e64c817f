// The synchronisation button: its state for each kind of status, and its
// actions against a local bare remote: publish, push, pull, fetch, a pull of
// a diverged branch, and a pull while an agent works in the folder.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git_fixture.h"
#include "support/git_repo.h"

namespace desktop::git::sync_tests {

using engine::test::GitRepo;
using testing::Cx;
using testing::GitHarness;
using tavrolith_ui::components::Symbol;

// The refresh comes first, so the state is worked out from a status read after the caller's last
// git command, not from the one the page already held. The result is empty while the page has no
// status, so a caller that uses it without asserting counts on an open, readable repository.
std::optional<SyncState> sync_state_of(GitHarness& h) {
  h.update([](Git& g, fendrel::Window&, Cx& c) { g.refresh(c); });
  h.settle();
  return h.read([](const Git& g, const fendrel::App&) { return g.sync_state(); });
}

// Settling inside the press lets the operation and the reading after it end before this returns,
// so a caller can check the failure note, the label and the remote straight away.
void sync_press(GitHarness& h) {
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.sync(w, c); });
  h.settle();
}

// A second clone of the remote that adds a commit there.
void sync_commit_elsewhere(const GitRepo& repo, const char* name) {
  // The clone is named after the file, so each call needs a file name of its own. A repeated name
  // would find the earlier clone, write the same bytes again and leave git nothing to commit.
  const std::filesystem::path clone = repo.scratch(std::string("clone-") + name);
  if (!std::filesystem::exists(clone))
    repo.must_in(repo.scratch(""), {"clone", "-q", repo.remote().string(), clone.string()});
  // A clone left by an earlier call may be behind the remote, which would then refuse its push. On
  // a fresh clone this changes nothing.
  repo.must_in(clone, {"pull", "-q", "--ff-only"});
  GitRepo::write_file(clone / name, "elsewhere\n");
  repo.must_in(clone, {"add", "-A"});
  repo.must_in(clone, {"commit", "-q", "-m", name});
  // Only the remote moves here. The tested repository's origin/main stays where it was until
  // something fetches, which is why the page still offers a fetch right after this call.
  repo.must_in(clone, {"push", "-q"});
}

TEST(GitSync, TheStateFollowsTheStatusAlone) {
  // Statuses are filled in by hand, so each case sets exactly the fields the state may depend on
  // and no git process takes part.
  const auto status = [](std::vector<std::string> remotes, std::optional<std::string> branch,
                         std::optional<std::string> upstream, std::uint32_t ahead, std::uint32_t behind, bool head) {
    Status s;
    s.root = "/r";
    s.remotes = std::move(remotes);
    s.branch = std::move(branch);
    s.upstream = std::move(upstream);
    s.ahead = ahead;
    s.behind = behind;
    // The commit id is what tells a branch with commits from a new one. Without it the expected
    // hint is "Commit before publishing" and there is no action.
    if (head)
      s.oid = std::string(40, 'a');
    return s;
  };
  struct StateCase {
    const char* why;
    Status status;
    SyncState expected;
  };
  // The cases fix an order of precedence. No remote wins even at 3 behind; behind wins over ahead,
  // so 3 ahead and 2 behind gives a pull with count 2; ahead alone pushes. The remote in the label
  // is the upstream's part before its first slash: "origin/feature/x" gives origin, and "up/main"
  // gives up although only origin is listed.
  const std::vector<StateCase> cases = {
      {"no remote, whatever the upstream", status({}, "main", "origin/main", 0, 3, true),
       {"No remote", "Add a remote in Terminal to publish", std::nullopt, std::nullopt, Symbol::ArrowUp}},
      {"behind 2 and ahead 3 pulls", status({"origin"}, "main", "origin/feature/x", 3, 2, true),
       {"Pull origin", "2 commits to bring in", Sync{Sync::Pull{}}, 2, Symbol::ArrowDown}},
      {"behind 1", status({"origin"}, "main", "origin/main", 0, 1, true),
       {"Pull origin", "1 commit to bring in", Sync{Sync::Pull{}}, 1, Symbol::ArrowDown}},
      {"ahead 2", status({"origin"}, "main", "up/main", 2, 0, true),
       {"Push up", "2 commits to send", Sync{Sync::Push{}}, 2, Symbol::ArrowUp}},
      {"level with the upstream", status({"origin"}, "main", "origin/main", 0, 0, true),
       {"Fetch origin", "Check for new commits", Sync{Sync::Fetch{}}, std::nullopt, Symbol::RefreshCw}},
      {"an upstream and a detached head", status({"origin"}, std::nullopt, "origin/main", 0, 4, true),
       {"Fetch origin", "Check for new commits", Sync{Sync::Fetch{}}, std::nullopt, Symbol::RefreshCw}},
      {"a new branch without commits", status({"origin"}, "main", std::nullopt, 0, 0, false),
       {"Publish branch", "Commit before publishing", std::nullopt, std::nullopt, Symbol::ArrowUp}},
      {"publishes to origin when listed", status({"upstream", "origin"}, "topic", std::nullopt, 0, 0, true),
       {"Publish branch", "Create topic on origin", Sync{Sync::Publish{"origin", "topic"}}, std::nullopt,
        Symbol::ArrowUp}},
      {"else to the first remote", status({"upstream", "fork"}, "topic", std::nullopt, 0, 0, true),
       {"Publish branch", "Create topic on upstream", Sync{Sync::Publish{"upstream", "topic"}}, std::nullopt,
        Symbol::ArrowUp}},
      {"a detached head fetches the remote by name", status({"fork", "origin"}, std::nullopt, std::nullopt, 0, 0, true),
       {"Fetch origin", "Check for new commits", Sync{Sync::Fetch{"origin"}}, std::nullopt, Symbol::RefreshCw}},
  };
  GitHarness h;
  h.open("/tmp");
  EXPECT_FALSE(h.read([](const Git& g, const fendrel::App&) { return g.sync_state(); })) << "no status, no state";
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.why);
    h.update([&](Git& g, fendrel::Window&, Cx&) { g.status = c.status; });
    EXPECT_EQ(h.read([](const Git& g, const fendrel::App&) { return g.sync_state(); }), c.expected);
  }
  // Pressing a state without an action does nothing.
  h.update([&](Git& g, fendrel::Window& w, Cx& c) {
    // The first case has no remote and so no action. The press has to return before it takes the
    // label, or the page would stay busy with nothing running.
    g.status = cases[0].status;
    g.sync(w, c);
    EXPECT_FALSE(g.busy);
  });
}

// One repository goes through every step, so the order matters: each step starts from the branch
// and remote the step before left behind.
TEST(GitSync, PublishPushPullAndFetchAgainstALocalRemote) {
  GitRepo repo({.remote = true, .first_commit = true});
  GitHarness h;
  h.open(repo.path());
  h.show();

  std::optional<SyncState> state = sync_state_of(h);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->label, "Publish branch");
  EXPECT_EQ(state->hint, "Create main on origin");
  sync_press(h);
  EXPECT_FALSE(h.page().failure);
  // The remote's own log is asked, so this checks what arrived there and not what the page
  // believes it sent.
  EXPECT_EQ(GitRepo::trimmed(repo.must_in(repo.remote(), {"log", "-1", "--format=%s", "main"})), "First");
  state = sync_state_of(h);
  EXPECT_EQ(state->label, "Fetch origin") << "published and level";

  repo.write("a.txt", "a\n");
  repo.commit_all("Second");
  state = sync_state_of(h);
  EXPECT_EQ(state->label, "Push origin");
  EXPECT_EQ(state->count, std::optional<std::uint32_t>(1));
  // Events of earlier steps are dropped, so that the check after the press sees only what the push
  // emitted.
  h.events.clear();
  sync_press(h);
  EXPECT_FALSE(h.page().failure);
  EXPECT_EQ(GitRepo::trimmed(repo.must_in(repo.remote(), {"log", "-1", "--format=%s", "main"})), "Second");
  EXPECT_TRUE(h.files_changed().empty()) << "a push changes no working file";

  // A commit made elsewhere: fetch finds it, pull brings it in.
  sync_commit_elsewhere(repo, "theirs.txt");
  EXPECT_EQ(sync_state_of(h)->label, "Fetch origin");
  sync_press(h);
  state = sync_state_of(h);
  EXPECT_EQ(state->label, "Pull origin");
  EXPECT_EQ(state->hint, "1 commit to bring in");

  // Not while an agent works in the folder.
  h.update([](Git& g, fendrel::Window& w, Cx& c) {
    // The flag is set and taken back within one update, so it covers this press alone and the pull
    // further down is let through.
    g.responding = true;
    g.sync(w, c);
    g.responding = false;
    EXPECT_FALSE(g.busy);
  });
  // The refused press leaves its reason in the note. The next pull has to clear it, which the
  // check after that press relies on.
  EXPECT_EQ(h.page().failure, std::optional<std::string>(k_wait_message));

  h.events.clear();
  sync_press(h);
  EXPECT_FALSE(h.page().failure);
  EXPECT_TRUE(std::filesystem::exists(repo / "theirs.txt"));
  EXPECT_FALSE(h.files_changed().empty()) << "a pull tells the shell";
  EXPECT_EQ(sync_state_of(h)->label, "Fetch origin");

  // Both sides changed: the pull offered fails with its sentence.
  sync_commit_elsewhere(repo, "more.txt");
  repo.write("mine.txt", "mine\n");
  repo.commit_all("Mine");
  // Fetched outside the page so that the next status shows 1 ahead and 1 behind. Without it the
  // branch would look only ahead, and the button would offer a push.
  repo.must({"fetch", "-q"});
  state = sync_state_of(h);
  EXPECT_EQ(state->label, "Pull origin");
  sync_press(h);
  EXPECT_EQ(h.page().failure,
            std::optional<std::string>("This branch and its upstream have both changed. Merge or rebase them in Terminal."));
  EXPECT_FALSE(h.page().busy);
}

}  // namespace desktop::git::sync_tests
