// The commit box: the message inputs, the commit of the ticked changes (or
// of a merge in progress), the undo of the commit made here, and discarding
// one file's changes after a question.
#include "desktop/git/git.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "base/text.h"
#include "engine/git/commit.h"
#include "engine/git/undo.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"

namespace desktop::git {

namespace {

// `text` without white space at its end; leading indentation stays.
std::string_view commit_trim_end(std::string_view text) {
  // Turns the two message inputs into a commit and keeps a way back from it. `commit` hands `run`
  // a job with copies of the message and changes, and the step that follows stores the hash and
  // texts in `last_commit`, from which `undo_commit` later refills the inputs. `discard` puts a
  // question first and starts its job only on the second answer. The jobs get the repository's top
  // as their argument and do not touch the entity; the steps after them do.
  const std::string_view trimmed = base::unicode::trim(text);
  if (trimmed.empty())
    return {};
  // `trimmed` is a view into `text`, so the pointer difference is the length of the leading white
  // space. For two spaces, "fix" and a newline that is 2, and 2 + 3 keeps the first five
  // characters.
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

// The summary, the description and the whole message of the inputs.
struct CommitMessage {
  std::string summary;
  std::string description;
  std::string message;
};

CommitMessage commit_message(const Git& git, const fendrel::App& app) {
  CommitMessage out;
  // Held in named strings because trimming returns views into them.
  const std::string summary_text = git.summary.read(app).text().to_string();
  const std::string description_text = git.description.read(app).text().to_string();
  out.summary = std::string(base::unicode::trim(summary_text));
  out.description = std::string(commit_trim_end(description_text));
  out.message = out.summary;
  // Git separates the summary from the body by a blank line. With a blank description the message
  // is the summary alone, without trailing newlines.
  if (!base::unicode::is_blank(out.description))
    out.message += "\n\n" + out.description;
  return out;
}

// The name the question shows: the last part of the path.
std::string commit_file_name(std::string_view path) {
  // A path may name a folder and end in a slash: "out/gen/" gives "gen", not an empty name.
  while (!path.empty() && path.back() == '/')
    path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

fendrel::Task<void> commit_discard_question(fendrel::WeakEntity<Git> weak, fendrel::AsyncWindowContext async,
                                            fendrel::OneshotReceiver<std::size_t> answer, Change change) {
  // The index follows the order of `answers` in `discard`: 0 is "Cancel", 1 is "Discard changes".
  // Reordering them means changing the test below as well.
  std::optional<std::size_t> chosen = co_await std::move(answer);
  // "Cancel", or the question closed without an answer.
  if (!chosen || *chosen != 1)
    co_return;
  static_cast<void>(async.app().update_in(weak, [&](Git& git, fendrel::Window& window, Git::Cx& cx) {
    git.run<std::monostate>(
        "Discarding…",
        [change = std::move(change)](const std::filesystem::path& top) {
          return no_value(engine::git::discard(top, {change}));
        },
        [](Git& git, std::monostate, fendrel::Window&, Git::Cx& cx) {
          // No branch is passed, so `files_changed` falls back on the one in the status.
          git.files_changed(std::nullopt, cx);
        },
        window, cx);
  }));
}

}  // namespace

void Git::set_message(std::string_view summary_text, std::string_view description_text, fendrel::Window& window,
                      Cx& cx) {
  put_text(summary, summary_text, window, cx.app());
  put_text(description, description_text, window, cx.app());
}

bool Git::can_commit(const fendrel::App& app) const {
  // Also what lets `commit` read `status` without a check of its own.
  if (!status || busy)
    return false;
  if (base::unicode::is_blank(summary.read(app).text().to_string()))
    return false;
  // A merge needs only its summary, whatever is ticked: the commit itself
  // says which file still holds conflict markers.
  if (status->operation)
    return *status->operation == engine::git::Operation::Merge;
  return !checked().empty();
}

void Git::commit(fendrel::Window& window, Cx& cx) {
  // Tested again here, so a call that does not come from an enabled button is held to the same
  // conditions.
  if (!can_commit(cx.app()))
    return;
  CommitMessage message = commit_message(*this, cx.app());
  // An empty `operation` compares unequal to `Merge`, so an ordinary commit yields false here.
  const bool merge = status->operation == engine::git::Operation::Merge;
  // A merge takes every change in the status; the ticks choose files only for an ordinary commit.
  std::vector<Change> changes = merge ? status->changes : checked();
  // The job copies `message.message` while the step after it moves out the summary and
  // description. These are separate fields, so the order in which the arguments are evaluated does
  // not matter.
  run<std::string>(
      "Committing…",
      [changes = std::move(changes), text = message.message, merge](const std::filesystem::path& top) {
        return merge ? engine::git::commit_merge(top, changes, text) : engine::git::commit(top, changes, text);
      },
      [summary_text = std::move(message.summary), description_text = std::move(message.description), merge](
          Git& git, std::string hash, fendrel::Window& window, Cx& cx) mutable {
        // A merge commit leaves nothing to undo from here, and it also clears the record of an
        // earlier commit, which is no longer the latest.
        if (merge)
          git.last_commit.reset();
        else
          git.last_commit = LastCommit{std::string(base::unicode::trim(hash)), std::move(summary_text),
                                       std::move(description_text)};
        // Clearing the inputs loses nothing, as the texts in `last_commit` were captured when the
        // commit began.
        git.set_message("", "", window, cx);
        // The next message starts where the last one was typed.
        git.summary.update(cx.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
          input.focus(window, icx.app());
        });
      },
      window, cx);
}

void Git::undo_commit(fendrel::Window& window, Cx& cx) {
  if (!last_commit || !status)
    return;
  run<std::monostate>(
      "Undoing…",
      [hash = last_commit->hash](const std::filesystem::path& top) {
        return no_value(engine::git::undo_commit(top, hash));
      },
      [](Git& git, std::monostate, fendrel::Window& window, Cx& cx) {
        // Takes the record and empties it in one step, so the same commit cannot be undone twice.
        // If it was cleared in the meantime, the inputs are left as they are.
        std::optional<LastCommit> undone = std::exchange(git.last_commit, std::nullopt);
        if (undone)
          git.set_message(undone->summary, undone->description, window, cx);
      },
      window, cx);
}

void Git::discard(std::string path, fendrel::Window& window, Cx& cx) {
  // Refused before the question is put, with a message, so that nobody confirms something that
  // cannot start.
  if (responding) {
    failure = std::string(k_wait_message);
    cx.notify();
    return;
  }
  if (!status)
    return;
  const Change* found = find_change(*status, path);
  if (!found)
    return;
  const std::string message = "Discard changes to " + commit_file_name(path) + "?";
  constexpr std::array<std::string_view, 2> answers{"Cancel", "Discard changes"};
  fendrel::OneshotReceiver<std::size_t> answer =
      window.prompt(fendrel::PromptLevel::Warning, message,
                    "The file returns to the last commit, or is deleted if it is new. This can't be undone.", answers,
                    cx.app());
  // The question can stay open while the status is read again, so the task owns a copy of the
  // change and not the pointer into `status`.
  cx.spawn_in(window, [answer = std::move(answer), change = *found](fendrel::WeakEntity<Git> weak,
                                                                   fendrel::AsyncWindowContext async) mutable {
      return commit_discard_question(std::move(weak), std::move(async), std::move(answer), std::move(change));
    })
      .detach();
}

}  // namespace desktop::git
