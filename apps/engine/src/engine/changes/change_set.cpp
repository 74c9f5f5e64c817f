// Change records: naming changed files so that their report can be written,
// and telling the changes of a turn from its two snapshots.
#include "engine/changes/change_set.h"

#include <string_view>
#include <utility>

#include "engine/changes/line_diff.h"
#include "base/json/writer.h"
#include "engine/base_names.h"

namespace engine::changes {

namespace {

constexpr std::string_view unavailable_patch =
    "Text diff and undo unavailable: binary, unreadable, over 256 KiB, or snapshot storage limit.";
constexpr std::string_view no_lines_patch = "File existence or permissions changed; no text lines changed.";

constexpr std::string_view observed_sentence =
    "Changes observed during this turn. Other edits made during the turn may be included. Ignored files, "
    "links, build output, and app state are excluded.";
constexpr std::string_view incomplete_sentence = "The scan was incomplete; this list may omit changes.";
constexpr std::string_view metadata_sentence = "Some files have metadata only; their contents were not captured.";
constexpr std::string_view overlap_sentence =
    "Another conversation overlapped in this folder. Undo is unavailable for this turn.";

}  // namespace

static bool unchanged(const State& before, const State& after) {
  if (before.text && after.text)
    return *before.text == *after.text && before.mode == after.mode;
  if (before.size != after.size || before.mode != after.mode)
    return false;
  if (before.text.has_value() != after.text.has_value())
    return false;
  // Neither text was kept: the time stamp is the only witness of a new content.
  return before.modified == after.modified;
}

static void append_sentence(std::string& notice, std::string_view sentence) {
  if (!notice.empty())
    notice += ' ';
  notice += sentence;
}

std::filesystem::path writable_path(const std::filesystem::path& raw) {
  const std::string& text = raw.native();
  if (json::valid_utf8(text))
    return raw;
  return std::filesystem::path(json::lossy_utf8(text));
}

FileChange FileChange::for_path(const std::filesystem::path& raw, ChangeKind kind) {
  FileChange change;
  change.path = writable_path(raw);
  change.kind = kind;
  return change;
}

void FileChange::build_diff(std::chrono::steady_clock::duration time_limit, DisplayLimits display) {
  const std::string_view old_text = before ? std::string_view(*before) : std::string_view();
  const std::string_view new_text = after ? std::string_view(*after) : std::string_view();
  const LineDiff diff = diff_lines(old_text, new_text, time_limit);
  additions = diff.additions();
  deletions = diff.deletions();
  const std::string name = writable_path(path).native();
  const std::string_view old_name = kind == ChangeKind::Added ? std::string_view("/dev/null") : name;
  const std::string_view new_name = kind == ChangeKind::Deleted ? std::string_view("/dev/null") : name;
  patch = cut_for_display(unified_diff(diff, old_name, new_name, 3), display);
  if (patch.empty())
    patch = no_lines_patch;
}

ChangeSet compare_snapshots(const Snapshot& before, const Snapshot& after, bool overlapping,
                            const ChangeSetLimits& limits) {
  ChangeSet result;
  result.overlapping = overlapping;
  bool cut = false;
  std::uint64_t budget_used = 0;

  // Both maps are ordered by path, so one merging pass visits their union in
  // path order without building it.
  auto b_it = before.files.begin();
  auto a_it = after.files.begin();
  while (b_it != before.files.end() || a_it != after.files.end()) {
    const State* b = nullptr;
    const State* a = nullptr;
    const std::filesystem::path* path = nullptr;
    // Most paths are on both sides, and equal texts name equal paths, which
    // settles them without comparing component by component.
    const bool same = b_it != before.files.end() && a_it != after.files.end() &&
                      b_it->first.native() == a_it->first.native();
    if (same) {
      path = &b_it->first;
      b = &b_it->second;
      a = &a_it->second;
      ++b_it;
      ++a_it;
    } else if (a_it == after.files.end() || (b_it != before.files.end() && b_it->first < a_it->first)) {
      path = &b_it->first;
      b = &b_it->second;
      ++b_it;
    } else if (b_it == before.files.end() || a_it->first < b_it->first) {
      path = &a_it->first;
      a = &a_it->second;
      ++a_it;
    } else {
      path = &b_it->first;
      b = &b_it->second;
      a = &a_it->second;
      ++b_it;
      ++a_it;
    }

    // An unchanged file is passed over whatever the rules say, and telling
    // that from the kept texts is far cheaper than asking every folder's
    // rules about each of thousands of paths.
    if (b && a && unchanged(*b, *a))
      continue;
    if (before.ignored(*path) || after.ignored(*path))
      continue;
    // A walk that stopped early says nothing about the files it did not reach.
    if (!b && !before.complete)
      continue;
    if (!a && !after.complete)
      continue;
    if (result.files.size() >= limits.max_files) {
      cut = true;
      break;
    }

    const ChangeKind kind = !b ? ChangeKind::Added : !a ? ChangeKind::Deleted : ChangeKind::Modified;
    FileChange change = FileChange::for_path(*path, kind);
    if (b)
      change.before_mode = b->mode;
    if (a)
      change.after_mode = a->mode;

    const bool texts_kept = (!b || b->text) && (!a || a->text);
    std::uint64_t text_bytes = 0;
    if (b && b->text)
      text_bytes += b->text->size();
    if (a && a->text)
      text_bytes += a->text->size();
    const bool included = texts_kept && budget_used + text_bytes <= limits.max_text_bytes;

    // A name that is not UTF-8 travels replaced, and an undo by the replaced
    // name would write, or refuse on, a file the turn never touched.
    change.undoable = included && !overlapping && change.path == *path &&
                      (kind != ChangeKind::Modified || change.before_mode == change.after_mode);
    if (included) {
      budget_used += text_bytes;
      if (b)
        change.before = b->text->str();
      if (a)
        change.after = a->text->str();
      change.build_diff(limits.diff_time_limit, limits.display);
    } else {
      change.patch = unavailable_patch;
    }
    change.undone = false;
    result.files.push_back(std::move(change));
  }

  append_sentence(result.notice, observed_sentence);
  if (cut)
    append_sentence(result.notice, "Showing the first " + std::to_string(limits.max_files) + " changed files.");
  if (!before.complete || !after.complete) {
    append_sentence(result.notice, incomplete_sentence);
    for (FileChange& change : result.files) change.undoable = false;
  }
  if (before.omitted + after.omitted > 0)
    append_sentence(result.notice, metadata_sentence);
  if (overlapping)
    append_sentence(result.notice, overlap_sentence);
  if (before.notice)
    append_sentence(result.notice, *before.notice);
  else if (after.notice)
    append_sentence(result.notice, *after.notice);
  return result;
}

ChangeSet finish_snapshot(Snapshot before, bool overlapping, const SnapshotLimits& snapshot_limits,
                          const ChangeSetLimits& limits) {
  const Snapshot after = Snapshot::capture(before.root, snapshot_limits, &before);
  return compare_snapshots(before, after, overlapping, limits);
}

}  // namespace engine::changes
