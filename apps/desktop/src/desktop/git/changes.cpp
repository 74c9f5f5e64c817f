// The changes tab: ticks, the selected change and its diff, moving through
// the lists with the keys, opening a file in the Files page, and telling the
// window that the files changed.
#include "desktop/git/git.h"

#include <algorithm>
#include <string>
#include <utility>

#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"

namespace desktop::git {

namespace {

using DiffResult = base::Result<engine::git::Diff>;

// Tracks which changes are ticked and which one is selected, and reads the selected change's diff
// away from the main thread. A selection clears the diff on show and calls `load_diff`, whose task
// computes on the background executor and then comes back to the entity to store the result. That
// result counts only while the generation and the selected path are still those it was started
// for. Ticks are kept inverted: `unchecked` holds the paths left out. Opening a file and reporting
// changed files end in events that the entity emits.
fendrel::Task<DiffResult> changes_diff_job(std::filesystem::path top, Change change, bool head) {
  co_return engine::git::change_diff(top, change, head);
}

fendrel::Task<void> changes_diff_task(fendrel::WeakEntity<Git> weak, fendrel::AsyncApp async,
                                      std::filesystem::path top, Change change, bool head, std::uint64_t started) {
  // Copied before `change` is moved into the job below, since the check after the wait still needs
  // it.
  const std::string path = change.path;
  fendrel::Task<DiffResult> job = async.background_executor().spawn(
      [top = std::move(top), change = std::move(change), head]() { return changes_diff_job(top, change, head); });
  DiffResult result = co_await std::move(job);
  static_cast<void>(async.update_entity(weak, [&](Git& git, Git::Cx& cx) {
    // Drops a late answer: if a.txt is selected and then b.txt, the diff of a.txt may land second
    // and must not replace that of b.txt. The generation covers the same path in another
    // repository, as `show` raises it on each switch.
    if (git.generation != started || git.selected != path)
      return;
    // A failed reading becomes a `Shown` too, so errors take the same path to the screen as diffs.
    Shown fresh = Shown::make(std::move(result));
    // The same diff read again changes nothing: no redraw, the scroll kept.
    if (git.shown && *git.shown == fresh)
      return;
    git.shown = std::move(fresh);
    cx.notify();
    git.finish_first_reading(cx);
  }));
}

// `file` without the leading components of `folder`, when it lies inside it
// component by component.
std::optional<std::filesystem::path> changes_inside(const std::filesystem::path& file,
                                                    const std::filesystem::path& folder) {
  // Compares whole components, not characters: /w/app/src/a.cpp inside /w/app gives src/a.cpp,
  // while /w/application/a.cpp is refused although its text begins the same way.
  auto part = file.begin();
  for (const std::filesystem::path& component : folder) {
    // A folder written with a trailing slash ends in an empty component, which must not count as a
    // mismatch.
    if (component.empty())
      continue;
    while (part != file.end() && part->empty())
      ++part;
    if (part == file.end() || *part != component)
      return std::nullopt;
    ++part;
  }
  std::filesystem::path rest;
  for (; part != file.end(); ++part) {
    if (!part->empty())
      rest /= *part;
  }
  // Nothing is left when `file` is the folder itself, and that does not count as lying inside it.
  if (rest.empty())
    return std::nullopt;
  return rest;
}

}  // namespace

Shown Shown::make(base::Result<engine::git::Diff> result) {
  if (!result)
    return Shown{Failed{std::move(result).error().message}};
  // Measured before the next line moves the diff out of `result`.
  const std::size_t widest = widest_line(*result);
  return Shown{Diff{std::move(*result), widest}};
}

// Returns the index of the widest line, not its width. A diff without lines gives 0, so the index
// is valid only when there is a line to look up.
std::size_t Shown::widest_line(const engine::git::Diff& diff) {
  const auto* lines = std::get_if<engine::git::Diff::Lines>(&diff.form);
  if (!lines)
    return 0;
  std::size_t widest = 0;
  std::size_t widest_columns = 0;
  for (std::size_t i = 0; i < lines->lines.size(); ++i) {
    std::size_t columns = 0;
    // Read as unsigned bytes so that the mask works on UTF-8: é is C3 A9, where C3 counts and the
    // continuation byte A9 does not. A tab followed by "ab" makes 4 + 1 + 1 = 6 columns. The four
    // has to agree with `k_tab_width`, which the drawn text uses.
    for (const unsigned char byte : lines->lines[i].text) {
      // Every byte that starts a character counts; a tab takes four.
      if (byte == '\t')
        columns += 4;
      else if ((byte & 0xC0) != 0x80)
        columns += 1;
    }
    // On a tie the later line wins: widths 3, 7, 7 give index 2.
    if (columns >= widest_columns) {
      widest_columns = columns;
      widest = i;
    }
  }
  return widest;
}

void Git::toggle_all(Cx& cx) {
  // One unticked path is enough for this to tick everything. With one of three changes unticked,
  // the first call ticks all three and the next unticks all three.
  if (!unchecked.empty()) {
    unchecked.clear();
  } else if (status) {
    for (const Change& change : status->changes)
      unchecked.insert(change.path);
  }
  cx.notify();
}

void Git::toggle_change(const std::string& path, Cx& cx) {
  if (const auto found = unchecked.find(path); found != unchecked.end())
    unchecked.erase(found);
  else
    unchecked.insert(path);
  cx.notify();
}

void Git::select_change(std::string path, fendrel::Window& window, Cx& cx) {
  // Comes before the early return, so that choosing the row already selected still brings the
  // keyboard focus back to the page.
  window.focus(focus);
  if (selected == path)
    return;
  selected = std::move(path);
  // Emptied first so that `load_diff` shows the loading state instead of the previous file's diff;
  // the new scroll handle starts the next diff at its top.
  shown.reset();
  diff_scroll = fendrel::UniformListScrollHandle();
  load_diff(cx);
  cx.notify();
}

void Git::move_selection(bool down, fendrel::Window& window, Cx& cx) {
  // Gives the row to move to: the first when nothing is selected, otherwise one step, stopping at
  // the ends. Of 5 rows, down from row 4 stays at 4 and up from row 0 stays at 0. `count` must not
  // be zero, as `count - 1` would wrap round; both lists return early when empty.
  const auto target = [&](std::size_t count, std::optional<std::size_t> current) -> std::size_t {
    if (!current)
      return 0;
    if (down)
      return std::min(*current + 1, count - 1);
    return *current == 0 ? 0 : *current - 1;
  };
  if (history_tab) {
    const std::vector<Commit>& commits = history.commits;
    if (commits.empty())
      return;
    std::optional<std::size_t> current;
    // Without a selection the loop never runs, which leaves `current` empty and leads to the first
    // row.
    for (std::size_t i = 0; i < commits.size() && history.selected; ++i) {
      if (commits[i].hash == *history.selected) {
        current = i;
        break;
      }
    }
    const std::size_t row = target(commits.size(), current);
    history_scroll.request_scroll_to_item(row, fendrel::ItemScrollAlignment::Nearest);
    select_commit(commits[row].hash, cx);
    return;
  }
  if (!status || status->changes.empty())
    return;
  const std::vector<Change>& changes = status->changes;
  std::optional<std::size_t> current;
  for (std::size_t i = 0; i < changes.size() && selected; ++i) {
    if (changes[i].path == *selected) {
      current = i;
      break;
    }
  }
  const std::size_t row = target(changes.size(), current);
  changes_scroll.request_scroll_to_item(row, fendrel::ItemScrollAlignment::Nearest);
  select_change(changes[row].path, window, cx);
}

void Git::load_diff(Cx& cx) {
  if (!selected || !status) {
    shown.reset();
    return;
  }
  const Change* found = find_change(*status, *selected);
  if (!found)
    return;
  // Only an empty view turns to loading. When the same change is read again, its old diff stays up
  // until the new one arrives, which avoids a flicker.
  if (!shown)
    shown = Shown{Shown::Loading{}};
  const std::uint64_t started = generation;
  // `found` points into `status`, which may be replaced while the task runs, so the change and the
  // root are captured as copies.
  cx.spawn([top = std::filesystem::path(status->root), change = *found, head = status->oid.has_value(), started,
            mark = mark_work()](fendrel::WeakEntity<Git> weak, fendrel::AsyncApp async) mutable {
      return marked(std::move(mark), changes_diff_task(std::move(weak), std::move(async), top, change, head, started));
    })
      .detach();
}

void Git::open_file(std::string path, Cx& cx) {
  if (!status)
    return;
  // The change's path is relative to the repository's top, which need not be the project folder.
  const std::filesystem::path joined = std::filesystem::path(status->root) / path;
  // The plain comparison goes first because it needs no disk access and also works for a deleted
  // file, for which `canonical` reports an error.
  std::optional<std::filesystem::path> relative = changes_inside(joined, folder);
  if (!relative) {
    // Through links: a project folder reached by a link, or a repository
    // whose top git reports with the links resolved.
    std::error_code file_error;
    std::error_code folder_error;
    const std::filesystem::path real_file = std::filesystem::canonical(joined, file_error);
    const std::filesystem::path real_folder = std::filesystem::canonical(folder, folder_error);
    if (!file_error && !folder_error)
      relative = changes_inside(real_file, real_folder);
  }
  if (!relative) {
    failure = std::string(k_outside_message);
    cx.notify();
    return;
  }
  cx.emit(GitEvent{GitEvent::OpenInFiles{std::move(*relative)}});
}

void Git::files_changed(std::optional<std::string> branch, Cx& cx) {
  std::optional<std::string> told;
  // A branch is told only when the repository is the project folder itself; for one nested deeper
  // the event carries the folder and no branch. A branch given by the caller wins over the one in
  // the last status.
  if (same_path(repo, folder))
    told = branch ? std::move(branch) : (status ? status->branch : std::nullopt);
  cx.emit(GitEvent{GitEvent::FilesChanged{folder, std::move(told)}});
}

}  // namespace desktop::git
