// The gallery's source-control page: a generated repository per state, its
// status, history and branches read on the spot and applied to the page.
#include "git_view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "desktop/git/git.h"
#include "engine/git/commit.h"
#include "engine/git/diff.h"
#include "engine/git/history.h"
#include "engine/git/status.h"
#include "fendrel_base/root/root.h"

namespace desktop::gallery {

namespace {

// A path in single quotes for the shell.
std::string git_view_quoted(const std::filesystem::path& path) {
  // A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string out = "'";
  for (const char c : path.native())
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The environment every git of the sample runs in: no user configuration,
// fixed names, and commits two days old.
constexpr const char* k_git_view_env =
    "export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 HOME=/nonexistent "
    "GIT_AUTHOR_NAME='Ann Lee' GIT_AUTHOR_EMAIL=ann@example.com "
    "GIT_COMMITTER_NAME='Ann Lee' GIT_COMMITTER_EMAIL=ann@example.com; "
    "when=$(( $(date +%s) - 172800 )); export GIT_AUTHOR_DATE=\"$when +0000\" GIT_COMMITTER_DATE=\"$when +0000\"; "
    "g() { git -c init.defaultBranch=main -c user.name='Ann Lee' -c user.email=ann@example.com "
    "-c commit.gpgsign=false -c advice.detachedHead=false \"$@\" >/dev/null 2>&1; }; ";

// A repository with a few commits on "main".
constexpr const char* k_git_view_base =
    "g init -q && printf '# Orbit\\n' > README.md && mkdir -p src/api && printf 'a\\nb\\nc\\nd\\ne\\n' > src/api/routes.ts "
    "&& printf 'x\\n' > src/util.ts && printf 'y\\n' > old.txt && printf 'moved content\\nline\\nline\\n' > notes.md "
    "&& printf 't\\n' > link && printf 'base\\n' > config.json && g add -A && g commit -q -m 'Start the API server' "
    "&& printf 'x\\ny\\n' > src/util.ts && g commit -q -am 'Share the request helpers' "
    "&& printf 'base\\nmore\\n' > config.json && g commit -q -am 'Read the port from the settings'";

// Composes the shell script for one state: the environment, then the base commits, then what the
// state adds. Nothing runs here; prepare_git_sample does that.
std::string git_view_script(std::string_view state, const std::filesystem::path& folder) {
  const std::string repo = git_view_quoted(folder / "repo");
  // `set -e` ends the script at the first failing command, which is how a failure reaches the exit
  // code: `g` throws away all output of git.
  std::string script = std::string(k_git_view_env) + "set -e; ";
  // A commit shown with its date and hash needs the same ones every time.
  if (state == "commit-diff")
    script += "export GIT_AUTHOR_DATE='1772723220 +0000' GIT_COMMITTER_DATE='1772723220 +0000'; ";
  // Returns before the base commits are added, so the folder holds a file but no repository.
  if (state == "not-repository")
    return script + "mkdir -p " + repo + " && printf 'notes\\n' > " + repo + "/notes.txt";
  // Each repository is a folder inside "repo", while "repo" itself is none, so they have to be
  // searched for.
  if (state == "several-repositories") {
    for (const char* name : {"api-server", "web-client"})
      script += "mkdir -p " + git_view_quoted(folder / "repo" / name) + " && cd " +
                git_view_quoted(folder / "repo" / name) + " && " + k_git_view_base + "; ";
    return script;
  }
  script += "mkdir -p " + repo + " && cd " + repo + " && " + k_git_view_base + "; ";
  // "changes" stashes one text of config.json, commits another and pops the stash, which leaves a
  // conflict. `|| true` keeps that expected failure, like the one a merge may give, from ending
  // the script. "merge" stops before its commit, so the merge stays in progress. "ahead" and
  // "history" push first and commit twice afterwards, so main is two commits ahead of its remote.
  // "change-diff" ends its file without a line end.
  if (state == "changes")
    script +=
        "g config status.renames copies; printf 'a\\nb\\nc\\nd\\ne\\nf\\n' > src/api/routes.ts; "
        "cp src/api/routes.ts src/api/routes_v2.ts; g add src/api/routes.ts src/api/routes_v2.ts; "
        "g mv notes.md docs-notes.md; printf 'x\\ny\\nz\\n' > src/util.ts; rm old.txt; printf 'new\\n' > added.ts; "
        "g add added.ts; rm link; ln -s README.md link; printf 'draft\\n' > TODO.md; "
        "printf 'mine\\n' > config.json; g stash -q; printf 'theirs\\n' > config.json; g commit -q -am 'Change the "
        "port'; g stash pop -q || true";
  else if (state == "merge")
    script += "g switch -q -c topic && printf 't\\n' > topic.ts && g add -A && g commit -q -m 'Topic work' "
              "&& g switch -q main && printf 'm\\n' > main.ts && g add -A && g commit -q -m 'Main work' "
              "&& (g merge -q --no-ff --no-commit topic || true)";
  else if (state == "ahead" || state == "history")
    script += "g init -q --bare ../remote.git && g remote add origin ../remote.git && g push -q -u origin main "
              "&& printf 'z\\n' > src/extra.ts && g add -A && g commit -q -m 'Add the health check' "
              "&& printf 'w\\n' >> src/extra.ts && g commit -q -am 'Log slow requests'";
  else if (state == "commit-empty" || state == "commit-filled" || state == "commit-writing" || state == "last-commit")
    script += "printf 'x\\ny\\nz\\n' > src/util.ts; printf 'draft\\n' > TODO.md";
  else if (state == "pr-form" || state == "pr-form-draft")
    script += "g switch -q -c tavrolith/issue-42-login-form && printf 'login\\n' > src/login.ts && g add -A "
              "&& g commit -q -m 'Add the login form' && printf 'check\\n' >> src/login.ts "
              "&& g commit -q -am 'Check the password length'";
  else if (state == "change-diff")
    script += "printf 'a\\nB\\nc\\nd\\ne\\n\\tindented(x);\\n%s\\n' \"$(printf 'long%.0s' $(seq 1 60))\" "
              "> src/api/routes.ts && printf 'no newline' >> src/api/routes.ts";
  else if (state == "commit-diff")
    script += "printf 'a\\nb\\nC\\nd\\ne\\nf\\n' > src/api/routes.ts && printf 'new helper\\n' > src/help.ts "
              "&& g add -A && g commit -q -m 'Route the health check' -m 'The load balancer asks every few seconds.'";
  else if (state == "binary")
    script += "printf '\\211PNG\\r\\n\\032\\n\\000\\000' > logo.png";
  else if (state == "branch-menu" || state == "create-branch-error")
    script += "g branch bugfix/login && g branch Fix-Tabs && g branch release/1.2 && g branch feature/search";
  // A state without a branch above, such as "reading", gets the base repository with a clean
  // working tree.
  return script;
}

// What a command printed on its standard output.
std::string git_view_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  // A command that cannot be started gives an empty text, just like one that prints nothing. The
  // exit status is not passed on either.
  if (!pipe)
    return out;
  char buffer[4096];
  // Exactly `got` bytes are appended per read, so output longer than the buffer and output with
  // NUL bytes both arrive whole.
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

// The commit box, form and canvas of the states that show them, filled at
// once so that every picture is the same.
void git_view_fill(const std::string& chosen, const std::filesystem::path& shown, git::Git& g, fendrel::Window& window,
                   git::Git::Cx& cx) {
  using engine::protocol::Provider;
  // Everything below reads `g.status`, which is empty for a folder without a repository.
  if (!g.status)
    return;
  g.author = engine::git::Author{"Ann Lee", "ann@example.com", false};
  if (chosen == "binary")
    g.selected = "logo.png";
  if (g.selected) {
    // The diff is made only if the selected path is among the changes; otherwise `shown` keeps
    // what it had.
    if (const engine::git::Change* change = git::find_change(*g.status, *g.selected))
      g.shown = git::Shown::make(engine::git::change_diff(g.status->root, *change, g.status->oid.has_value()));
  }
  // Both states show the same message. They differ in the writer, and "commit-writing" also sets
  // the busy text, as if the message were still being written.
  if (chosen == "commit-filled" || chosen == "commit-writing") {
    g.writer = git::Writer{chosen == "commit-writing" ? Provider::Codex : Provider::Claude, std::nullopt};
    g.set_message("Share the request helpers", "Both routes read the port the same way.", window, cx);
    if (chosen == "commit-writing")
      g.busy = "Writing message…";
  }
  if (chosen == "last-commit") {
    // An unborn branch has no commit id, for which the empty text stands in.
    g.last_commit = git::LastCommit{g.status->oid.value_or(""), "Read the port from the settings", ""};
    g.failure = "error: cannot lock ref 'refs/heads/main': unable to create lock file";
  }
  if (chosen == "pr-form" || chosen == "pr-form-draft") {
    // A detached head has no branch to make a form from. The form has to exist before
    // fill_pull_request is called and `draft` is set on it.
    if (g.status->branch) {
      g.form = git::pull_request::Form::make(*g.status->branch, window, cx);
      g.writer = git::Writer{Provider::Claude, std::nullopt};
      g.fill_pull_request("Add the login form", "- Add the login form\n- Check the password length", window, cx);
      g.form->draft = chosen == "pr-form-draft";
    }
  }
  if (chosen == "commit-diff") {
    // Read directly instead of through the page's own loading, so the commit is in place for the
    // first picture. `loaded_head` records which head the list belongs to.
    if (base::Result<std::vector<engine::git::Commit>> commits = engine::git::history(shown, 0)) {
      g.history.commits = std::move(*commits);
      g.history.complete = true;
      g.history.loaded_head = g.status->oid;
    }
    g.history_tab = true;
    // The list would say how long ago, which changes from day to day; the
    // header's date is read in one zone wherever the picture is drawn.
    g.sidebar_open = false;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // The newest commit is the one the script adds last for this state, with a fixed date so that
    // its hash is the same on every run.
    if (!g.history.commits.empty()) {
      const engine::git::Commit& top = g.history.commits.front();
      g.history.selected = top.hash;
      g.history.files = engine::git::commit_changes(shown, top);
      // The first test asks whether reading the changes succeeded, the second whether there are
      // any; front() needs both.
      if (*g.history.files && !(*g.history.files)->empty()) {
        const engine::git::Change first = (*g.history.files)->front();
        g.history.file = first.path;
        g.history.shown = git::Shown::make(engine::git::commit_diff(shown, top, first));
      }
    }
  }
}

}  // namespace

bool is_git_state(std::string_view state) {
  return std::find(std::begin(k_git_states), std::end(k_git_states), state) != std::end(k_git_states);
}

base::Result<void> prepare_git_sample(std::string_view state, const std::filesystem::path& folder) {
  // An existing "repo" is reused without a look at which state it was made for, so each state
  // needs a folder of its own.
  if (std::filesystem::exists(folder / "repo"))
    return {};
  std::error_code made;
  // An error here is left to the script, whose own mkdir then fails and gives the exit code
  // checked below.
  std::filesystem::create_directories(folder, made);
  // std::system already passes its text to a shell, so the whole script is quoted once more to
  // reach the inner shell as a single argument. Quotes inside it, including those around paths,
  // are escaped by the same function.
  const std::string command = "/bin/sh -c " + git_view_quoted(git_view_script(state, folder));
  if (std::system(command.c_str()) != 0)
    return base::failure(fmt::format("cannot make the sample repository in {}", folder.string()));
  return {};
}

fendrel::AnyView make_git_view(std::string_view state, const std::filesystem::path& folder, fendrel::Window& window,
                               fendrel::App& app) {
  const std::filesystem::path project = folder / "repo";
  const std::string chosen(state);
  fendrel::Entity<git::Git> page = app.new_entity<git::Git>([&](fendrel::Context<git::Git>& cx) {
    git::Git made = git::Git::make(project, window, cx);
    return made;
  });
  // Everything is read and applied within this one update, so the page has reached its state
  // before the view is returned.
  page.update(app, [&](git::Git& g, git::Git::Cx& cx) {
    // Leaves before any status is applied, so the page stays as it was made.
    if (chosen == "reading")
      return;
    std::filesystem::path shown = project;
    if (chosen == "several-repositories") {
      for (const std::filesystem::path& path : engine::git::repositories(project)) {
        // The printed name ends with a line end, which is cut below. On a detached head git prints
        // nothing and the branch stays empty.
        const std::string branch =
            git_view_output("git -C " + git_view_quoted(path) + " branch --show-current 2>/dev/null");
        g.repos.push_back(git::Repo{path, fendrel::SharedString(branch.substr(0, branch.find('\n')))});
      }
      // The first repository found becomes the one shown, and the status and branch reads further
      // down use it instead of the project folder.
      if (!g.repos.empty())
        shown = g.repos.front().path;
      g.repo = shown;
    }
    if (chosen == "canvas-error") {
      // The failure is handed to the same method that takes a real status, so the page shows it as
      // it would a failed read.
      g.apply_status(base::Result<std::optional<engine::git::Status>>(base::failure(std::string("fatal: index file smaller than expected"))), {}, std::nullopt, window, cx);
      cx.notify();
      return;
    }
    g.apply_status(engine::git::status(shown), {}, std::nullopt, window, cx);
    // The canvas names the folder; the sample's own lies somewhere new on
    // every run, so the picture shows a fixed one.
    if (chosen == "not-repository")
      g.folder = "/home/ann/notes";
    // Has to follow apply_status, since it works from the status set there.
    git_view_fill(chosen, shown, g, window, cx);
    if (chosen == "history") {
      // If reading the history fails, the tab still opens, with the list the page already had.
      if (base::Result<std::vector<engine::git::Commit>> commits = engine::git::history(shown, 0)) {
        g.history.commits = std::move(*commits);
        g.history.complete = true;
        if (g.status)
          g.history.loaded_head = g.status->oid;
      }
      g.history_tab = true;
    }
    if (chosen == "branch-menu" || chosen == "create-branch-error") {
      g.branches.branches_open = true;
      std::vector<std::string> names;
      const std::string listed = git_view_output("git -C " + git_view_quoted(shown) +
                                                 " for-each-ref --format='%(refname:short)' refs/heads 2>/dev/null");
      // Splits one name per line. For "Fix-Tabs\nmain\n" `end` is 8, then 13, and `at` becomes 9,
      // then 14, the size, so no empty name follows the last line end. A last line without one is
      // taken up to the end of the text.
      for (std::size_t at = 0; at < listed.size();) {
        const std::size_t end = listed.find('\n', at);
        names.push_back(listed.substr(at, end - at));
        at = end == std::string::npos ? listed.size() : end + 1;
      }
      g.branches.branches = std::move(names);
      if (chosen == "branch-menu") {
        // The text "fix" occurs in "bugfix/login" and, with a capital, in "Fix-Tabs".
        g.branches.branch_search.update(app, [&](git::TextInput& input, fendrel::Context<git::TextInput>& icx) {
          input.set_value(std::string_view("fix"), window, icx);
        });
        g.branches.highlight = 1;
      } else {
        g.branches.creating_branch = true;
        g.branches.branch_name.update(app, [&](git::TextInput& input, fendrel::Context<git::TextInput>& icx) {
          input.set_value(std::string_view("bad..name"), window, icx);
        });
        // Git itself is asked, so the picture shows its real words. Two dots in a row are not
        // allowed in a branch name, so no branch is made. The message goes to standard error and
        // has to be redirected, as only standard output is read.
        std::string said = git_view_output("git -C " + git_view_quoted(shown) + " branch 'bad..name' 2>&1");
        // The final line end is cut so that the error does not end in an empty line.
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
          said.pop_back();
        g.branches.branch_error = said;
      }
    }
    if (chosen == "several-repositories")
      g.repos_open = true;
    cx.notify();
  });
  fendrel::AnyView view(page);
  return fendrel::AnyView(app.new_entity<fendrel_base::root::Root>([&](fendrel::Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(view), window, cx);
  }));
}

}  // namespace desktop::gallery
