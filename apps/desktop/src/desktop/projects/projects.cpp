// projects.json: the reader's filters, the merging writer and the folder
// operations.
#include "desktop/projects/projects.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "base/json/writer.h"
#include "base/panic.h"
#include "base/system.h"
#include "desktop/state_file/state_file.h"
#include "engine/accounts/private_files.h"

namespace desktop::projects {

namespace {

// One component of a path as `same_folder` compares them.
std::vector<std::string_view> components(std::string_view path) {
  // The parts are views into `path`, so they are valid only while the caller's string lives.
  // "/a//b/./c/" gives "/", "a", "b", "c"; ".." is kept as it stands, so "/a/../b" is not the same
  // as "/b".
  std::vector<std::string_view> out;
  std::size_t at = 0;
  // Any run of leading slashes becomes the single part "/", which keeps "/a" apart from the
  // relative "a".
  if (path.starts_with('/')) {
    out.push_back("/");
    at = path.find_first_not_of('/');
    if (at == std::string_view::npos)
      return out;
  }
  bool first = true;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos)
      end = path.size();
    const std::string_view part = path.substr(at, end - at);
    // Doubled and trailing slashes produce empty parts, which are skipped.
    if (!part.empty()) {
      // "." counts only as the very first component of a relative path.
      if (part != "." || (first && out.empty()))
        out.push_back(part);
      first = false;
    }
    at = end + 1;
  }
  return out;
}

// Looks only at the text and never at the disk. The empty test must come first, as `front()` needs
// a character.
bool is_absolute_path(const std::filesystem::path& path) {
  return !path.empty() && path.native().front() == '/';
}

// Compares with `same_folder`, so "/a/" finds "/a". The template keeps the constness of the list:
// `merge` writes through the iterator it gets for `disk.tabs`.
template <class Range>
auto find_folder(Range& projects, const std::filesystem::path& path) {
  return std::find_if(projects.begin(), projects.end(),
                      [&](const Project& project) { return same_folder(project.path, path); });
}

// The answers of one background job that tests every tab's folder; what has
// not answered when the caller stops waiting stays empty. Shared between
// the waiting caller and the job, which may outlive it.
struct FolderAnswers {
  // Guards `answers` and `answered`, which the job writes while the caller may be reading.
  std::mutex mutex;
  std::condition_variable changed;
  // One slot per path, in the order of the paths. It gets its full size before the job starts and
  // is not resized afterwards.
  std::vector<std::optional<bool>> answers;
  std::size_t answered = 0;
};

// The paths are tested one after another, so one that blocks leaves itself and all later ones
// without an answer. If the second of three hangs past the limit, the result is {true, empty,
// empty} for an existing first folder.
std::vector<std::optional<bool>> test_folders(std::vector<std::filesystem::path> paths, const LoadOptions& options) {
  if (paths.empty())
    return {};
  auto state = std::make_shared<FolderAnswers>();
  state->answers.resize(paths.size());
  FolderTest test = options.test ? options.test : FolderTest(&is_folder);
  // Everything is captured by value: the job is detached and may still run after this function and
  // its `options` are gone.
  std::thread([state, paths = std::move(paths), test = std::move(test)] {
    base::set_thread_name("project folders");
    for (std::size_t index = 0; index < paths.size(); ++index) {
      // Runs without the lock, so a test that hangs cannot keep the caller from giving up on time.
      const bool answer = test(paths[index]);
      std::lock_guard lock(state->mutex);
      state->answers[index] = answer;
      ++state->answered;
      state->changed.notify_all();
    }
  }).detach();
  std::unique_lock lock(state->mutex);
  // The predicate covers a job that finished before the wait began, and spurious wake-ups. The
  // outcome of the wait is not needed, since unanswered slots show a timeout.
  state->changed.wait_for(lock, options.limit, [&] { return state->answered == state->answers.size(); });
  // Copied while the lock is held and not moved out, because a late job still writes into the
  // shared vector.
  return state->answers;
}

// Returns a copy of the path, so it stays valid while the callers drop or add tabs.
std::optional<std::filesystem::path> active_folder(const Projects& projects) {
  if (const Project* tab = projects.active_tab())
    return tab->path;
  return std::nullopt;
}

}  // namespace

const Project* Projects::active_tab() const {
  // An index past the end, such as 3 with two tabs, counts as no active tab. The pointer returned
  // below holds only until `tabs` changes.
  if (!active || *active >= tabs.size())
    return nullptr;
  return &tabs[static_cast<std::size_t>(*active)];
}

base::Result<Projects> Projects::parse(std::string_view bytes) {
  base::Result<Projects> projects = base::json::decode<Projects>(bytes);
  if (!projects)
    return base::failure(std::string(k_invalid));
  return projects;
}

base::Result<Projects> Projects::load(const std::filesystem::path& path, const LoadOptions& options,
                                      std::vector<std::filesystem::path>* untested) {
  base::Result<std::optional<std::string>> bytes = state_file::read(path);
  if (!bytes)
    return base::failure(std::string(k_unreadable));
  // A file that does not exist is no error and gives an empty state; only a failed read was
  // refused above.
  if (!*bytes)
    return Projects{};
  Projects file = TRY(parse(**bytes));
  // The active tab is remembered by folder because dropping tabs shifts the indexes. With /a, /b,
  // /c, active 2 and /a gone, /c is found again at 1.
  const std::optional<std::filesystem::path> remembered = active_folder(file);

  std::vector<std::filesystem::path> candidates;
  for (const Project& tab : file.tabs) {
    // Must be the same filter as in the loop below, which pairs tabs with answers by counting.
    if (is_absolute_path(tab.path))
      candidates.push_back(tab.path);
  }
  const std::vector<std::optional<bool>> answers = test_folders(candidates, options);

  Projects out;
  std::size_t candidate = 0;
  for (const Project& tab : file.tabs) {
    if (!is_absolute_path(tab.path))
      continue;
    // Advances for every absolute tab, before the duplicate check can skip it; otherwise later
    // tabs would get their neighbour's answer.
    const std::optional<bool> exists = answers[candidate++];
    if (find_folder(out.tabs, tab.path) != out.tabs.end())
      continue;
    // A tab whose folder is gone is simply dropped.
    if (exists == false)
      continue;
    // An unanswered tab is kept, since a slow disk does not prove the folder gone. The caller
    // learns of it if it passed a list.
    if (!exists && untested)
      untested->push_back(tab.path);
    out.tabs.push_back(tab);
  }
  if (remembered) {
    if (auto it = find_folder(out.tabs, *remembered); it != out.tabs.end())
      out.active = static_cast<std::uint64_t>(it - out.tabs.begin());
  }
  // Reached when nothing was active or the active folder was dropped. With no tabs left, `active`
  // stays empty.
  if (!out.active && !out.tabs.empty())
    out.active = 0;
  // Recent folders are not tested on disk, so one that is gone stays listed.
  for (const Project& entry : file.recent) {
    if (!is_absolute_path(entry.path) || find_folder(out.recent, entry.path) != out.recent.end())
      continue;
    out.recent.push_back(entry);
  }
  // Cut after filtering, so that relative and repeated entries do not use up places.
  if (out.recent.size() > k_recent_limit)
    out.recent.resize(k_recent_limit);
  return out;
}

// Moves a folder to the front or adds it there, replacing its older entry. `project` is taken by
// value, so a caller may pass an element of this same list although the erase would destroy it.
void Projects::remember(Projects& projects, Project project) {
  std::erase_if(projects.recent, [&](const Project& entry) { return same_folder(entry.path, project.path); });
  projects.recent.insert(projects.recent.begin(), std::move(project));
  if (projects.recent.size() > k_recent_limit)
    projects.recent.resize(k_recent_limit);
}

base::Result<std::string> Projects::encode() const {
  return base::json::encode(*this, base::json::Style::Pretty);
}

std::filesystem::path lock_path(const std::filesystem::path& path) {
  std::filesystem::path lock = path;
  // Replaces ".json" and adds to it: "projects.json" gives "projects.json.lock" in the same
  // folder.
  lock.replace_extension("json.lock");
  return lock;
}

namespace {

// Steps 3 to 9 of the merge: `disk` becomes the file's next content.
void merge(Projects& disk, const Projects& current, const Projects& base) {
  // Read before any tab is erased, while the index on disk still points at the right one.
  const std::optional<std::filesystem::path> disk_active = active_folder(disk);
  // Tabs closed here leave the file.
  for (const Project& tab : base.tabs) {
    // Only a tab that was in `base` can count as closed here. With base /a, /b, current /a and
    // disk /a, /b, /c, the file keeps /a and /c, the latter opened by another window.
    if (find_folder(current.tabs, tab.path) == current.tabs.end())
      std::erase_if(disk.tabs, [&](const Project& other) { return same_folder(other.path, tab.path); });
  }
  // Tabs opened or changed here; a field another window changed survives
  // when this window left it alone.
  for (const Project& tab : current.tabs) {
    const auto before = find_folder(base.tabs, tab.path);
    // An untouched tab is skipped entirely, so one that another window closed is not brought back
    // by this loop.
    if (before != base.tabs.end() && before->mode == tab.mode && before->sidebar_open == tab.sidebar_open)
      continue;
    const auto on_disk = find_folder(disk.tabs, tab.path);
    if (on_disk == disk.tabs.end()) {
      disk.tabs.push_back(tab);
    } else if (before == base.tabs.end()) {
      // Both sides opened the folder and there is no common earlier state, so this window's values
      // win.
      on_disk->mode = tab.mode;
      on_disk->sidebar_open = tab.sidebar_open;
    } else {
      if (before->mode != tab.mode)
        on_disk->mode = tab.mode;
      if (before->sidebar_open != tab.sidebar_open)
        on_disk->sidebar_open = tab.sidebar_open;
    }
  }
  const Project* active = current.active_tab();
  // The loop above skips unchanged tabs, so the active one may be missing if another window closed
  // it. It is added back because `active` must point at it.
  if (active && find_folder(disk.tabs, active->path) == disk.tabs.end())
    disk.tabs.push_back(*active);
  if (!current.recent.empty()) {
    // Walked from oldest to newest because `remember` puts each entry in front: new entries x, y
    // are added as y, then x, and end up as x, y.
    for (auto it = current.recent.rbegin(); it != current.recent.rend(); ++it) {
      if (std::find(base.recent.begin(), base.recent.end(), *it) == base.recent.end())
        Projects::remember(disk, *it);
    }
    // Brings this window's newest folder to the front even when it was already in `base`. The
    // entry on disk is preferred, which keeps fields another window changed.
    const auto newest = find_folder(disk.recent, current.recent.front().path);
    Project front = newest != disk.recent.end() ? *newest : current.recent.front();
    Projects::remember(disk, std::move(front));
  }
  // The old index may be wrong after the changes above. It is found again by folder: this window's
  // active tab first, then the file's former one, then the first tab.
  disk.active.reset();
  if (active) {
    if (auto it = find_folder(disk.tabs, active->path); it != disk.tabs.end())
      disk.active = static_cast<std::uint64_t>(it - disk.tabs.begin());
  }
  if (!disk.active && disk_active) {
    if (auto it = find_folder(disk.tabs, *disk_active); it != disk.tabs.end())
      disk.active = static_cast<std::uint64_t>(it - disk.tabs.begin());
  }
  if (!disk.active && !disk.tabs.empty())
    disk.active = 0;
}

base::Result<void> save_locked(const Projects& current, const std::filesystem::path& path, const Projects& base) {
  const std::filesystem::path folder = path.parent_path();
  // A bare file name such as "projects.json" has an empty parent path and ends up here.
  if (folder.empty())
    base::panic(fmt::format("projects.json needs a parent folder: {} (apps/desktop/src/desktop/projects)",
                            path.string()));
  TRY(engine::accounts::create_private_directories(folder));
  // Held until the function returns, so reading, merging and writing form one step. Without it two
  // writers could start from the same content and the later one would undo the other's change.
  const state_file::Lock lock = TRY(state_file::Lock::acquire(lock_path(path)));
  const std::optional<std::string> bytes = TRY(state_file::read(path));
  // A missing file counts as empty. One that cannot be parsed makes the save fail before anything
  // is written, so its content is left as it was.
  Projects disk = bytes ? TRY(Projects::parse(*bytes)) : Projects{};
  merge(disk, current, base);
  const std::string encoded = TRY(disk.encode());
  return state_file::write(path, encoded);
}

}  // namespace

base::Result<void> Projects::save(const Projects& current, const std::filesystem::path& path, const Projects& base) {
  // Whatever step failed, the caller gets the one fixed message.
  if (!save_locked(current, path, base))
    return base::failure(std::string(k_save_error));
  return {};
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Compares text only, without resolving links. Equal strings need no splitting; otherwise
  // "/a/b/" and "/a//b" match by their parts.
  return a.native() == b.native() || components(a.native()) == components(b.native());
}

std::string folder_name(const std::filesystem::path& path) {
  const std::vector<std::string_view> parts = components(path.native());
  if (!parts.empty()) {
    const std::string_view last = parts.back();
    // These parts name no folder, so the whole path is shown instead: "/srv/app/" gives "app", but
    // "/" and "a/.." come back whole.
    if (last != "/" && last != "." && last != "..")
      return base::json::lossy_utf8(last);
  }
  return base::json::lossy_utf8(path.native());
}

bool is_folder(const std::filesystem::path& path) {
  const base::Result<std::filesystem::file_status> status = base::system::status(path);
  // A status that cannot be read counts as no folder, whatever the reason.
  return status && status->type() == std::filesystem::file_type::directory;
}

std::string cannot_open(const std::filesystem::path& path) {
  return fmt::format("Can't open {}. The folder may have moved or be unavailable.",
                     base::json::lossy_utf8(path.native()));
}

base::Result<std::filesystem::path> resolve_folder(const std::filesystem::path& path) {
  // Names the path as the caller gave it, not the resolved one.
  const auto refuse = [&] { return base::failure(cannot_open(path)); };
  if (path.empty() || base::system::names_no_file(path))
    return refuse();
  std::error_code error;
  // The overload with an error code reports a missing path through `error` instead of throwing. An
  // existing path that is not a folder is caught by the check after it.
  std::filesystem::path canonical = std::filesystem::canonical(path, error);
  if (error || !is_folder(canonical))
    return refuse();
  return canonical;
}

}  // namespace desktop::projects
