// The commit box and the pull-request form over real repositories: the
// commit key, the write button's rules and its run with a fake agent
// program, written text that an undo takes back, the form prepared from the
// branch's subjects and created through a replacement GitHub runner; and
// the pure texts behind them.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/git/pull_request/form.h"
#include "desktop/github/readings.h"
#include "engine/github/gh.h"
#include "git/git_view_rig.h"
#include "support/environment.h"
#include "support/git_repo.h"

namespace desktop::git {
namespace {

using engine::test::GitRepo;
using testing::Cx;
using testing::GitHarness;

// The branch must start with exactly "tavrolith/issue-", then come an optional single plus and
// digits, ended by the end of the name or a dash. The digits are read as a number, so "007" gives
// 7. The largest 64-bit value, 18446744073709551615, is accepted, and one more overflows and gives
// no line, as do "7a", a second plus and an empty number.
TEST(GitCommitTexts, FixesReadsTheIssueNumberOfIssueBranches) {
  const struct {
    const char* branch;
    std::optional<std::string> line;
  } cases[] = {
      {"tavrolith/issue-7", "Fixes #7"},
      {"tavrolith/issue-42-login-form", "Fixes #42"},
      {"tavrolith/issue-+7-x", "Fixes #7"},
      {"tavrolith/issue-007", "Fixes #7"},
      {"tavrolith/issue-18446744073709551615", "Fixes #18446744073709551615"},
      {"tavrolith/issue-18446744073709551616", std::nullopt},
      {"tavrolith/issue-99999999999999999999", std::nullopt},
      {"tavrolith/issue-", std::nullopt},
      {"tavrolith/issue--7", std::nullopt},
      {"tavrolith/issue-+", std::nullopt},
      {"tavrolith/issue-++7", std::nullopt},
      {"tavrolith/issue-abc", std::nullopt},
      {"tavrolith/issue-7a", std::nullopt},
      {"tavrolith/issues-7", std::nullopt},
      {"feature/issue-7", std::nullopt},
      {"tavrolith/iss", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.branch);
    EXPECT_EQ(pull_request::fixes(c.branch), c.line);
  }
}

// The issue line counts as present only if it is a whole line of the body, with or without a
// carriage return at its end. So "Fixes #123" and "see Fixes #12 here" still get it added, after
// one blank line, while an empty body becomes just the line.
TEST(GitCommitTexts, TheIssueLineIsAddedOnceAndRepliesSplitAtTheFirstLineFeed) {
  const struct {
    const char* body;
    const char* filled;
  } lines[] = {
      {"", "Fixes #12"},
      {"word", "word\n\nFixes #12"},
      {"a\r\nFixes #12\r\nb", "a\r\nFixes #12\r\nb"},
      {"Fixes #12", "Fixes #12"},
      {"Fixes #123", "Fixes #123\n\nFixes #12"},
      {"see Fixes #12 here", "see Fixes #12 here\n\nFixes #12"},
  };
  for (const auto& c : lines) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(pull_request::with_line(c.body, "Fixes #12"), c.filled);
  }
  // The part before the first line feed and the part after it are each trimmed. That removes the
  // carriage return of a "\r\n" ending and the blank line before the body, and it turns a reply of
  // mere white space into two empty strings.
  const struct {
    const char* reply;
    const char* first;
    const char* rest;
  } replies[] = {
      {"Fix crash on start\n\nCheck the pointer first.", "Fix crash on start", "Check the pointer first."},
      {"One line only", "One line only", ""},
      {"Ends with a return\r\nbody", "Ends with a return", "body"},
      {"  \n \t ", "", ""},
      {"", "", ""},
  };
  for (const auto& c : replies) {
    SCOPED_TRACE(c.reply);
    const auto [first, rest] = split_reply(c.reply);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(GitCommitTexts, InitialsLabelsAndTooltips) {
  // The initials come from the first and the last word, so "Ann Marie Lee" gives AL, and a single
  // word gives one letter. Capitals follow Unicode: ß becomes SS, so that name gives three
  // letters. Its literal is split in two because a hex escape would otherwise take the following
  // "a" as another digit.
  const struct {
    const char* name;
    const char* initials;
  } names[] = {
      {"ann lee", "AL"},          {"  Ann   Marie  Lee ", "AL"}, {"Ann", "A"},
      {"", ""},                   {" \t ", ""},                  {"\xc3\x9f" "ara lee", "SSL"},
      {"\xc3\xa9lise", "\xc3\x89"}, {"\xd0\xb8\xd0\xb2\xd0\xb0\xd0\xbd", "\xd0\x98"},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(author_initials(c.name), c.initials);
  }
  EXPECT_EQ(author_tooltip({"Ann Lee", "ann@example.com", false}), "Committing as Ann Lee <ann@example.com>");
  EXPECT_EQ(author_tooltip({"Ann Lee", "", false}), "Committing as Ann Lee");

  Status st;
  st.branch = "main";
  EXPECT_EQ(commit_button_label(st, std::nullopt), "Commit to main");
  // A running operation's text wins over everything else, whatever the status says.
  EXPECT_EQ(commit_button_label(st, "Committing…"), "Committing…");
  // The branch is still set here, so this shows that the merge is named before it.
  st.operation = engine::git::Operation::Merge;
  EXPECT_EQ(commit_button_label(st, std::nullopt), "Commit merge");
  // With neither an operation nor a branch, as on a detached head, there is nothing to name. A
  // missing status gives the same plain label.
  st.operation.reset();
  st.branch.reset();
  EXPECT_EQ(commit_button_label(st, std::nullopt), "Commit");
  EXPECT_EQ(commit_button_label(std::nullopt, std::nullopt), "Commit");

  using engine::protocol::Provider;
  EXPECT_EQ(write_tooltip(Writer{Provider::Codex, std::nullopt}, "message"), "Write the message with Codex");
  // The model "opus" does not appear in the text; the provider alone is named.
  EXPECT_EQ(write_tooltip(Writer{Provider::Claude, "opus"}, "message"), "Write the message with Claude Code");
  EXPECT_EQ(write_tooltip(std::nullopt, "message"), "Select a Claude Code or Codex thread to write the message");
  EXPECT_EQ(write_tooltip(std::nullopt, "pull request"),
            "Select a Claude Code or Codex thread to write the pull request");
}

// The fake agent of the writer tests, answering with `answer` (shell code).
struct FakeWriter {
  std::filesystem::path record;
  engine::test::ScopedEnvironment environment;

  // Both providers are pointed at the same fake program, so a test can choose either writer. The
  // object must be made before the writer starts and kept until it has finished, since its
  // environment member holds the settings.
  FakeWriter(const std::filesystem::path& folder, const std::string& answer) : record(folder / "agent") {
    environment.set("TAVROLITH_CLAUDE", FAKE_AGENT);
    environment.set("TAVROLITH_CODEX", FAKE_AGENT);
    environment.set("FAKE_AGENT_RECORD", record.string());
    environment.set("FAKE_AGENT_ANSWER", answer);
  }
  // What the agent was given on standard input. If it never ran there is no file, and the result
  // is an empty string, so a search in it fails in the ordinary way.
  std::string input() const {
    std::ifstream in(record / "stdin");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

bool box_can_write(GitHarness& h) {
  return h.read([](const Git& g, const fendrel::App&) { return g.can_write(); });
}

void box_focus_summary(GitHarness& h) {
  h.update([](Git& g, fendrel::Window& w, Cx& c) {
    g.summary.update(c.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) { input.focus(w, icx.app()); });
  });
  h.settle();
}

TEST(GitCommitBox, AnEmptySummaryDisablesCommitAndTheCommitKeyCommitsTheTickedFile) {
  GitRepo repo({.first_commit = true});
  repo.write("a.txt", "a\n");
  repo.write("b.txt", "b\n");
  GitHarness h;
  h.open(repo.path());
  h.show();
  // Unticking b.txt leaves a.txt as the one file that the commit may take.
  h.update([](Git& g, fendrel::Window&, Cx&) { g.unchecked.insert("b.txt"); });
  box_focus_summary(h);
  h.keys("ctrl-enter");
  // The count is still that of the first commit, so the key did nothing while the summary was
  // empty.
  EXPECT_EQ(GitRepo::trimmed(repo.must({"rev-list", "--count", "HEAD"})), "1") << "nothing to commit with";

  h.keys("A d d space a");
  ASSERT_EQ(h.summary_text(), "Add a");
  ASSERT_TRUE(h.read([](const Git& g, const fendrel::App& app) { return g.can_commit(app); }));
  h.keys("ctrl-enter");
  EXPECT_EQ(GitRepo::trimmed(repo.must({"log", "-1", "--format=%s"})), "Add a");
  // The unticked file is still a change, which proves that it was left out of the commit.
  EXPECT_EQ(h.changed_paths(), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(h.summary_text(), "");
  const std::optional<fendrel::FocusId> focused =
      fendrel::testing::in_window(h.cx, *h.window, [](fendrel::Window& w, fendrel::App&) { return w.focused(); });
  EXPECT_EQ(focused, h.read([](const Git& g, const fendrel::App& app) {
    return std::optional<fendrel::FocusId>(g.summary.read(app).focus_handle().id());
  })) << "the summary keeps the focus for the next commit";

  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.undo_commit(w, c); });
  h.settle();
  EXPECT_EQ(GitRepo::trimmed(repo.must({"rev-list", "--count", "HEAD"})), "1");
  EXPECT_EQ(h.summary_text(), "Add a") << "the undone message returns";
}

// The steps build on each other: each refusal starts from a state that could otherwise write, so
// the one thing just changed must be its cause.
TEST(GitCommitBox, CanWriteFollowsItsFiveRules) {
  GitRepo repo({.first_commit = true});
  repo.write("a.txt", "a\n");
  GitHarness h;
  h.open(repo.path());
  EXPECT_FALSE(box_can_write(h)) << "no status yet, no writer";
  h.show();
  EXPECT_FALSE(box_can_write(h)) << "no writer chosen";
  h.update([](Git& g, fendrel::Window&, Cx&) { g.writer = Writer{engine::protocol::Provider::Codex, std::nullopt}; });
  EXPECT_TRUE(box_can_write(h));
  h.update([](Git& g, fendrel::Window&, Cx&) { g.busy = "Pulling…"; });
  EXPECT_FALSE(box_can_write(h)) << "an operation runs";
  // Busy is cleared in the same step that unticks the only change, so the refusal below cannot
  // come from the operation.
  h.update([](Git& g, fendrel::Window&, Cx&) {
    g.busy.reset();
    g.unchecked.insert("a.txt");
  });
  EXPECT_FALSE(box_can_write(h)) << "nothing ticked";

  // A merge writes from all its changes, ticked or not.
  repo.must({"add", "-A"});
  repo.must({"commit", "-q", "-m", "a"});
  testing::start_merge(repo);
  h.update([](Git& g, fendrel::Window&, Cx& c) {
    // Both files of the merge are unticked, which would refuse an ordinary commit as it did above.
    g.unchecked = {"main.txt", "topic.txt"};
    g.refresh(c);
  });
  h.settle();
  EXPECT_TRUE(box_can_write(h));

  // A rebase stopped at a conflict refuses, whatever is ticked.
  repo.must({"merge", "--abort"});
  repo.must({"switch", "-q", "-c", "side"});
  repo.write("main.txt", "side\n");
  repo.commit_all("Side");
  repo.must({"switch", "-q", "main"});
  repo.write("main.txt", "main again\n");
  repo.commit_all("Main again");
  repo.must({"switch", "-q", "side"});
  // side and main have each rewritten main.txt in their own way, so the rebase has to stop at a
  // conflict. A zero code would mean that the state under test was never reached.
  EXPECT_NE(repo.run({"rebase", "main"}).code, 0);
  h.update([](Git& g, fendrel::Window&, Cx& c) {
    // With nothing unticked, the refusal can only come from the rebase.
    g.unchecked.clear();
    g.refresh(c);
  });
  h.settle();
  ASSERT_TRUE(h.page().status && h.page().status->operation);
  EXPECT_FALSE(box_can_write(h));
}

TEST(GitCommitBox, TheWriterFillsTheInputsAndOneUndoBringsTypedTextBack) {
  GitRepo repo({.first_commit = true});
  repo.write("a.txt", "hello\n");
  // The agent waits for this file, which lets the test look at the running state for as long as it
  // needs. It lies beside the repository, so it is not taken for a change.
  const std::filesystem::path go = repo.path().parent_path() / "go";
  FakeWriter agent(repo.path().parent_path(),
                   "while [ ! -e '" + go.string() + "' ]; do sleep 0.02; done; "
                   "printf 'Fix crash on start\\n\\nCheck the pointer first.\\n'");
  GitHarness h;
  h.open(repo.path());
  h.show();
  h.update([](Git& g, fendrel::Window&, Cx&) { g.writer = Writer{engine::protocol::Provider::Claude, std::nullopt}; });
  box_focus_summary(h);
  h.keys("m i n e");
  ASSERT_EQ(h.summary_text(), "mine");

  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.write_message(w, c); });
  // Checked without settling: the busy text has to be there as soon as the call returns.
  EXPECT_EQ(h.page().busy, std::optional<std::string_view>("Writing message…"));
  EXPECT_FALSE(box_can_write(h)) << "a second run is refused while one runs";
  // The temporary stream closes at the end of the statement; from then on the waiting agent can go
  // on and answer.
  std::ofstream(go).put('\n');
  h.settle();
  EXPECT_FALSE(h.page().busy);
  EXPECT_FALSE(h.page().failure);
  EXPECT_EQ(h.summary_text(), "Fix crash on start");
  EXPECT_EQ(h.description_text(), "Check the pointer first.");
  EXPECT_NE(agent.input().find("+hello"), std::string::npos) << "the patch of the ticked change is the input";

  box_focus_summary(h);
  // The reply must have replaced the summary as a single edit. If clearing and filling were two
  // steps, one undo would leave the field empty.
  h.keys("ctrl-z");
  EXPECT_EQ(h.summary_text(), "mine") << "one undo brings the typed text back";
}

// The two cases fail differently: the first program succeeds but prints only white space, the
// second ends with code 3. In both the typed summary must survive.
TEST(GitCommitBox, AWriterFailureOrABlankReplyIsTheNoteAndTheInputsStay) {
  GitRepo repo({.first_commit = true});
  repo.write("a.txt", "hello\n");
  const struct {
    const char* answer;
    const char* note;
  } cases[] = {
      {"printf '   \\n\\t\\n'", "Claude Code could not write: the reply was empty."},
      {"echo 'agent broke' >&2; exit 3", "Claude Code could not write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Made before the harness, so the variables are set before the view can start anything, and
    // the harness goes away first.
    FakeWriter agent(repo.path().parent_path(), c.answer);
    GitHarness h;
    h.open(repo.path());
    h.show();
    h.update([](Git& g, fendrel::Window&, Cx&) { g.writer = Writer{engine::protocol::Provider::Claude, std::nullopt}; });
    h.type_summary("kept");
    h.update([](Git& g, fendrel::Window& w, Cx& c) { g.write_message(w, c); });
    h.settle();
    ASSERT_TRUE(h.page().failure);
    // A search, not a comparison, because the second case lists just the start of its note.
    EXPECT_NE(h.page().failure->find(c.note), std::string::npos) << *h.page().failure;
    EXPECT_EQ(h.summary_text(), "kept");
  }
}

// The replacement GitHub tool: records each call and answers from a script
// of (argument prefix, answer) rules.
struct GhCall {
  std::vector<std::string> arguments;
  // Empty when the call passed no standard input at all, which is not the same as passing an empty
  // text.
  std::optional<std::string> input;
};
// The state is global because the replacement is handed over as a plain function pointer, which
// cannot capture anything. The lock guards the list and the flag, so calls may also come from
// another thread.
std::mutex g_gh_lock;
std::vector<GhCall> g_gh_calls;
bool g_gh_signed_out = false;

// Each call is recorded before it is answered, so refused ones are listed too. Signed out,
// everything fails; signed in, "pr create" gives an address and every other call fails, including
// the readings of the branch.
base::Result<std::string> box_gh(const std::filesystem::path&, std::vector<std::string> arguments,
                                 std::optional<std::string> input) {
  std::lock_guard lock(g_gh_lock);
  g_gh_calls.push_back({arguments, input});
  if (g_gh_signed_out)
    return base::failure(std::string(engine::github::signed_out_message));
  if (!arguments.empty() && arguments[0] == "pr" && arguments.size() > 1 && arguments[1] == "create")
    return std::string("https://github.com/o/r/pull/5");
  return base::failure(std::string(engine::github::failed_message));
}

// Copies the matching calls out under the lock. Do not call it while holding g_gh_lock: the mutex
// is not recursive, and the thread would wait for itself.
std::vector<GhCall> box_creates() {
  std::lock_guard lock(g_gh_lock);
  std::vector<GhCall> out;
  for (const GhCall& call : g_gh_calls)
    if (call.arguments.size() > 1 && call.arguments[0] == "pr" && call.arguments[1] == "create")
      out.push_back(call);
  return out;
}

// A repository on an issue branch with a GitHub remote, its base "main"
// known to git, and `subjects` committed on the branch.
void box_issue_branch(GitRepo& repo, const std::vector<std::string>& subjects) {
  repo.must({"remote", "add", "origin", "https://github.com/o/r.git"});
  // Writes the remote-tracking reference by hand, so the base is known without a fetch or a
  // network.
  repo.must({"update-ref", "refs/remotes/origin/main", "HEAD"});
  // Marks main as the remote's default branch, from which the base can be told.
  repo.must({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main"});
  repo.must({"switch", "-q", "-c", "tavrolith/issue-12-login"});
  // Each subject gets a file of its own and one commit, in the order given. With no subjects the
  // branch stays level with its base.
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    repo.write("f" + std::to_string(i) + ".txt", subjects[i]);
    repo.commit_all(subjects[i]);
  }
}

std::string box_title(GitHarness& h) {
  return h.read([](const Git& g, const fendrel::App& app) {
    return g.form ? g.form->title.read(app).text().to_string() : std::string("<no form>");
  });
}
std::string box_body(GitHarness& h) {
  return h.read([](const Git& g, const fendrel::App& app) {
    return g.form ? g.form->body.read(app).text().to_string() : std::string("<no form>");
  });
}

// One commit gives its subject as the title and leaves only the issue line for the body. With
// several, the oldest gives the title and all of them are listed in the body, oldest first.
TEST(GitPullRequestForm, PreparedFromTheSubjectsWithTheIssueLineOnce) {
  const struct {
    std::vector<std::string> subjects;
    const char* title;
    const char* body;
  } cases[] = {
      {{"Only one"}, "Only one", "Fixes #12"},
      {{"a", "b", "c"}, "a", "- a\n- b\n- c\n\nFixes #12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    GitRepo repo({.first_commit = true});
    box_issue_branch(repo, c.subjects);
    GitHarness h;
    h.open(repo.path());
    h.show();
    h.update([](Git& g, fendrel::Window& w, Cx& c) { g.open_pull_request(w, c); });
    h.settle();
    ASSERT_FALSE(h.page().failure) << *h.page().failure;
    EXPECT_EQ(box_title(h), c.title);
    EXPECT_EQ(box_body(h), c.body);
    // The body passed in already holds the issue line, so filling must find it and leave the text
    // alone.
    h.update([](Git& g, fendrel::Window& w, Cx& c) { g.fill_pull_request("again", "Fixes #12", w, c); });
    EXPECT_EQ(box_body(h), "Fixes #12") << "the line is not added twice";
  }

  // A branch with nothing its base lacks opens no form.
  GitRepo repo({.first_commit = true});
  // No subjects: the branch and origin/main are the same commit, so there is nothing to propose.
  box_issue_branch(repo, {});
  GitHarness h;
  h.open(repo.path());
  h.show();
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.open_pull_request(w, c); });
  h.settle();
  EXPECT_FALSE(h.page().form);
  EXPECT_EQ(h.page().failure, std::optional<std::string>(pull_request::k_no_commits_message));
}

TEST(GitPullRequestForm, TheWriterFillsBothFieldsAndTypedTextComesBackWithUndo) {
  GitRepo repo({.first_commit = true});
  box_issue_branch(repo, {"Add login"});
  FakeWriter agent(repo.path().parent_path(), "printf 'Login form\\n\\nAdds the form.\\n'");
  GitHarness h;
  h.open(repo.path());
  h.show();
  h.update([](Git& g, fendrel::Window& w, Cx& c) {
    g.writer = Writer{engine::protocol::Provider::Codex, std::nullopt};
    g.open_pull_request(w, c);
  });
  h.settle();
  ASSERT_EQ(box_title(h), "Add login");
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.write_pull_request(w, c); });
  h.settle();
  ASSERT_FALSE(h.page().failure) << *h.page().failure;
  EXPECT_EQ(box_title(h), "Login form");
  // The agent's body did not mention the issue, so the line was added after a blank one.
  EXPECT_EQ(box_body(h), "Adds the form.\n\nFixes #12");
  // The subject of the branch's commit is part of what the agent is given to write from.
  EXPECT_NE(agent.input().find("Add login"), std::string::npos);
  // The focus picks the field to undo: the key has to reach the title for its own history to be
  // used.
  h.update([](Git& g, fendrel::Window& w, Cx& c) {
    g.form->title.update(c.app(), [&](pull_request::TitleInput& input, fendrel::Context<pull_request::TitleInput>& icx) {
      input.focus(w, icx.app());
    });
  });
  h.keys("ctrl-z");
  EXPECT_EQ(box_title(h), "Add login");
}

TEST(GitPullRequestForm, CreateSendsTheDraftFlagLastAndTheBodyOnStandardInput) {
  GitRepo repo({.first_commit = true});
  box_issue_branch(repo, {"Add login"});
  // Published, so that its reading asks the tool.
  repo.must({"update-ref", "refs/remotes/origin/tavrolith/issue-12-login", "HEAD"});
  repo.must({"branch", "-q", "--set-upstream-to=origin/tavrolith/issue-12-login"});
  {
    // The calls and the flag outlive a single test, so they are set here and not taken as they
    // were left.
    std::lock_guard lock(g_gh_lock);
    g_gh_calls.clear();
    g_gh_signed_out = true;
  }
  GitHarness h;
  h.open(repo.path());
  // Installed before the view is shown, so that its first reading of the published branch already
  // goes to the replacement and not to a real tool.
  h.cx.update([](fendrel::App& app) { github::set_cli(&box_gh, app); });
  h.show();
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.open_pull_request(w, c); });
  h.settle();
  ASSERT_TRUE(h.page().form);

  // A title of spaces does nothing.
  h.update([](Git& g, fendrel::Window& w, Cx& c) {
    put_text(g.form->title, "   ", w, c.app());
    g.create_pull_request(w, c);
  });
  // Checked without settling, as a started creation would show its busy text at once.
  EXPECT_FALSE(h.page().busy);

  // Signed out: the tool's message is the note and the form stays.
  h.update([](Git& g, fendrel::Window& w, Cx& c) {
    put_text(g.form->title, "Login \x01form", w, c.app());
    g.form->draft = true;
    g.create_pull_request(w, c);
  });
  h.settle();
  EXPECT_EQ(h.page().failure, std::optional<std::string>(engine::github::signed_out_message));
  EXPECT_TRUE(h.page().form);

  {
    // The flag and the list change together, so the calls counted below belong to the second
    // attempt alone.
    std::lock_guard lock(g_gh_lock);
    g_gh_signed_out = false;
    g_gh_calls.clear();
  }
  // Nothing is typed again: the title and the draft choice must have survived the failed attempt
  // in the open form.
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.create_pull_request(w, c); });
  h.settle();
  const std::vector<GhCall> creates = box_creates();
  ASSERT_EQ(creates.size(), 1u);
  // The draft flag was set before the first attempt, so finding it here also shows that the form
  // kept it.
  EXPECT_EQ(creates[0].arguments.back(), "--draft");
  EXPECT_EQ(creates[0].input, std::optional<std::string>("Fixes #12"));
  for (const std::string& argument : creates[0].arguments)
    EXPECT_EQ(argument.find("Fixes #12"), std::string::npos) << "the body goes only on standard input";
  EXPECT_FALSE(h.page().form);
  EXPECT_FALSE(h.page().failure);
  // Taken after box_creates has returned, because that function takes the same lock.
  std::lock_guard lock(g_gh_lock);
  // The list holds more than the creation itself, so the view asked the tool something else as
  // well.
  EXPECT_GT(g_gh_calls.size(), creates.size()) << "a fresh reading of the branch follows";
}

}  // namespace
}  // namespace desktop::git
