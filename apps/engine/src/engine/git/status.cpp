// The status reading: rev-parse, porcelain status version 2 and remote, the
// in-progress operation from the git folder; and the repositories of a folder.
#include "engine/git/status.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <charconv>
#include <limits>
#include <system_error>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/bounded_file.h"
#include "base/json/writer.h"
#include "base/text.h"
#include "engine/git/run.h"

namespace engine::git {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// MERGE_MSG is git's own prepared text; a larger one is not a merge message.
static constexpr std::uint64_t status_merge_message_limit = 1024 * 1024;

// Lines of `text`: each ends at a line feed, a carriage return before it is
// dropped, and a last line without a line feed counts.
static std::vector<std::string_view> status_lines(std::string_view text) {
  // The returned views point into `text`, which must outlive them. "a\r\nb" gives "a" and "b",
  // "a\n" gives one line, and an empty text gives none.
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(at, end - at);
    // The two positions differ only when a line feed was found. A carriage return at the very end
    // of the text, with no line feed after it, is therefore kept.
    if (next != at + line.size() && line.ends_with('\r'))
      line.remove_suffix(1);
    lines.push_back(line);
    at = next;
  }
  return lines;
}

// Answers with the work tree's top folder and the absolute git folder, in that order. An empty
// optional means that there is no repository to show; an error means that git itself failed.
asio::awaitable<Result<std::optional<std::pair<std::string, std::string>>>> discover(fs::path folder) {
  // Through exec rather than text: the two paths stay git's bytes, even ones
  // that end in a blank or are not UTF-8.
  asio::awaitable<Result<Captured>> asking =
      git::exec(folder, git::args({"rev-parse", "--show-toplevel", "--absolute-git-dir"}), std::nullopt,
                local_seconds, output_cap);
  Result<Captured> answer = co_await std::move(asking);
  if (!answer) {
    // Must come before git::outside, which also answers true when no ".git" is found on the way
    // up. A missing git would otherwise pass for a folder without a repository.
    if (answer.error().message == not_found_message)
      co_return std::unexpected(std::move(answer).error());
    if (git::outside(folder, answer.error().message))
      co_return std::nullopt;
    co_return std::unexpected(std::move(answer).error());
  }
  std::vector<std::string_view> lines = status_lines(answer->stdout);
  if (lines.size() < 2)
    co_return std::nullopt;
  // Exactly two lines means that neither path holds a line feed, so the split is certain.
  if (lines.size() == 2)
    co_return std::pair<std::string, std::string>(std::string(lines[0]), std::string(lines[1]));
  // A line feed in a folder's name: the two paths cannot be told apart in
  // one answer, so each is asked alone and only git's final line feed is cut.
  std::array<std::string, 2> paths;
  const std::array<const char*, 2> flags = {"--show-toplevel", "--absolute-git-dir"};
  for (std::size_t i = 0; i < flags.size(); ++i) {
    asio::awaitable<Result<Captured>> alone =
        git::exec(folder, git::args({"rev-parse", flags[i]}), std::nullopt, local_seconds, output_cap);
    Result<Captured> one = co_await std::move(alone);
    if (!one)
      co_return std::unexpected(std::move(one).error());
    std::string_view text = one->stdout;
    // git ends its answer with a line feed. Just that one byte is cut, so a path that itself ends
    // in a line feed keeps its own.
    if (!text.ends_with('\n'))
      co_return std::nullopt;
    text.remove_suffix(1);
    paths[i] = std::string(text);
  }
  co_return std::pair<std::string, std::string>(std::move(paths[0]), std::move(paths[1]));
}

// "+3" or "-1" without its sign: an unsigned 32-bit decimal, else 0.
static std::uint32_t status_count(std::string_view digits) {
  if (digits.starts_with('+'))
    digits.remove_prefix(1);
  std::uint32_t value = 0;
  // from_chars would stop quietly at the first non-digit, so "3x" is turned down here instead of
  // counting as 3. A value beyond 32 bits fails below and also gives 0.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size())
    return 0;
  return value;
}

// Splits at single spaces into at most `most` fields, the last the rest.
static std::vector<std::string_view> status_fields(std::string_view record, std::size_t most) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  // Stops one field short of `most`, so the rest goes into the last field uncut. With 9, eight
  // spaces are used as separators and a path such as "my file.txt" keeps its blank. A record with
  // fewer spaces gives fewer fields, which callers check.
  while (fields.size() + 1 < most) {
    std::size_t space = record.find(' ', at);
    if (space == std::string_view::npos)
      break;
    fields.push_back(record.substr(at, space - at));
    at = space + 1;
  }
  fields.push_back(record.substr(at));
  return fields;
}

// git writes the mode 000000 for a side on which the file does not exist. An empty text also
// counts as all zeros.
static bool status_all_zeros(std::string_view mode) {
  return std::all_of(mode.begin(), mode.end(), [](char c) { return c == '0'; });
}

// Works in two passes: the output is first cut into records, because a rename takes up two of
// them, and then each record is sorted by its first character. Untracked paths wait in their own
// list until all tracked changes are known. `root` is stored as given.
Status parse_status(std::string_view output, std::string root) {
  Status status;
  status.root = std::move(root);
  std::vector<std::string_view> untracked;
  std::vector<std::string_view> records;
  // The NUL that ends the last record adds no empty record after it, since the loop stops once
  // `at` reaches the end.
  for (std::size_t at = 0; at < output.size();) {
    std::size_t end = output.find('\0', at);
    if (end == std::string_view::npos)
      end = output.size();
    records.push_back(output.substr(at, end - at));
    at = end + 1;
  }
  for (std::size_t index = 0; index < records.size(); ++index) {
    std::string_view record = records[index];
    if (record.empty())
      continue;
    if (record.starts_with("# ")) {
      std::string_view header = record.substr(2);
      std::size_t space = header.find(' ');
      // Without a space, `space` is npos and the key is the whole header, with an empty value.
      std::string_view key = header.substr(0, space);
      std::string_view value = space == std::string_view::npos ? std::string_view() : header.substr(space + 1);
      // Names are shown, never handed back to git: lossy is safe here.
      if (key == "branch.oid") {
        if (value != "(initial)")
          status.oid = json::lossy_utf8(value);
      } else if (key == "branch.head") {
        if (value != "(detached)")
          status.branch = json::lossy_utf8(value);
      } else if (key == "branch.upstream") {
        status.upstream = json::lossy_utf8(value);
      } else if (key == "branch.ab") {
        // For "+3 -1" the tokens are "+3" and "-1", giving 3 ahead and 1 behind. The sign is cut
        // off before status_count sees the digits.
        for (std::string_view token : status_fields(value, std::numeric_limits<std::size_t>::max())) {
          if (token.starts_with('+'))
            status.ahead = status_count(token.substr(1));
          else if (token.starts_with('-'))
            status.behind = status_count(token.substr(1));
        }
      }
      continue;
    }
    switch (record.front()) {
      case '1': {
        // Eight fixed fields and then the path. Fields 3, 4 and 5 are the file's modes in HEAD,
        // the index and the work tree.
        std::vector<std::string_view> fields = status_fields(record, 9);
        if (fields.size() < 9)
          break;
        std::string_view xy = fields[1];
        ChangeKind kind = ChangeKind::Modified;
        // The order decides mixed cases. A file that is staged as new and then removed from the
        // work tree has zeros in both modes and counts as Added. The letters are consulted only
        // when both modes are present.
        if (status_all_zeros(fields[3]))
          kind = ChangeKind::Added;
        else if (status_all_zeros(fields[5]))
          kind = ChangeKind::Deleted;
        else if (xy.find('D') != std::string_view::npos)
          kind = ChangeKind::Deleted;
        else if (xy.find('T') != std::string_view::npos)
          kind = ChangeKind::TypeChanged;
        status.changes.push_back(Change{.path = std::string(fields[8]), .old_path = std::nullopt, .kind = kind});
        break;
      }
      case '2': {
        // git writes the former path as the next record.
        std::string_view former;
        // Taken before the fields are checked, so that even a record that is then skipped uses up
        // its former path. Left in place, that path would be read as a record of its own.
        if (index + 1 < records.size())
          former = records[++index];
        std::vector<std::string_view> fields = status_fields(record, 10);
        if (fields.size() <= 3)
          break;
        // The field before the path is the similarity score, such as "R100" or "C75", whose letter
        // tells a rename from a copy. The check above leaves at least four fields, so this index
        // is valid.
        std::string_view score = fields[fields.size() - 2];
        std::string_view xy = fields[1];
        ChangeKind kind = (!score.empty() && score.front() == 'C') || xy.find('C') != std::string_view::npos
                              ? ChangeKind::Copied
                              : ChangeKind::Renamed;
        status.changes.push_back(
            Change{.path = std::string(fields.back()), .old_path = std::string(former), .kind = kind});
        break;
      }
      case 'u': {
        // A conflicted entry lists three stages with a mode and an object name each, which puts
        // its path in the eleventh field.
        std::vector<std::string_view> fields = status_fields(record, 11);
        if (fields.size() < 11)
          break;
        status.changes.push_back(
            Change{.path = std::string(fields.back()), .old_path = std::nullopt, .kind = ChangeKind::Conflicted});
        break;
      }
      case '?':
        // The path starts after "? ". The length check matters because substr throws when its
        // start lies past the end.
        if (record.size() >= 2)
          untracked.push_back(record.substr(2));
        break;
      default:
        break;
    }
  }
  // A path deleted from the index but still in the work tree is reported
  // twice; it is shown once, as modified.
  std::vector<std::string_view> tracked;
  tracked.reserve(status.changes.size());
  for (const Change& change : status.changes)
    tracked.push_back(change.path);
  // `order` holds indexes into status.changes, sorted by path, so the changes themselves need not
  // move yet. For the paths "b", "a" it becomes 1, 0, and a search for "b" lands on position 1,
  // which leads back to change 0.
  std::vector<std::size_t> order(tracked.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return tracked[a] < tracked[b]; });
  // The views point into the tracked changes' own texts: nothing is added
  // to that list until the last lookup is done.
  std::vector<Change> untracked_changes;
  for (std::string_view path : untracked) {
    auto found = std::lower_bound(order.begin(), order.end(), path,
                                  [&](std::size_t i, std::string_view p) { return tracked[i] < p; });
    if (found != order.end() && tracked[*found] == path) {
      // Only the kind is changed. The path must stay untouched here, as both the views in
      // `tracked` and the sorted order depend on it.
      status.changes[*found].kind = ChangeKind::Modified;
      continue;
    }
    untracked_changes.push_back(Change{.path = std::string(path), .old_path = std::nullopt, .kind = ChangeKind::Untracked});
  }
  status.changes.insert(status.changes.end(), std::make_move_iterator(untracked_changes.begin()),
                        std::make_move_iterator(untracked_changes.end()));
  // Puts tracked and untracked changes into one list ordered by the bytes of their paths, so upper
  // case comes before lower case. Changes with equal paths keep their order.
  std::stable_sort(status.changes.begin(), status.changes.end(),
                   [](const Change& a, const Change& b) { return a.path < b.path; });
  return status;
}

// The operation whose mark is in the git folder; the first present wins.
static std::optional<Operation> status_operation(const fs::path& git_folder) {
  struct Mark {
    const char* entry;
    Operation operation;
  };
  // The order matters when several marks exist at once: with both "rebase-merge" and
  // "CHERRY_PICK_HEAD" present, the answer is Rebase. Both rebase folders stand for the same
  // operation.
  for (Mark mark : {Mark{"MERGE_HEAD", Operation::Merge}, Mark{"rebase-merge", Operation::Rebase},
                    Mark{"rebase-apply", Operation::Rebase}, Mark{"CHERRY_PICK_HEAD", Operation::CherryPick},
                    Mark{"REVERT_HEAD", Operation::Revert}}) {
    std::error_code error;
    fs::file_status found = fs::status(git_folder / mark.entry, error);
    if (!error && fs::exists(found))
      return mark.operation;
  }
  return std::nullopt;
}

// Gives the prepared message without its "#" lines and outer white space. A file that cannot be
// read, is not valid UTF-8 or holds nothing else gives no message, never an error.
static std::optional<std::string> status_merge_message(const fs::path& git_folder) {
  Result<std::string> text = base::read_whole_file(git_folder / "MERGE_MSG", status_merge_message_limit);
  if (!text || !json::valid_utf8(*text))
    return std::nullopt;
  std::string kept;
  bool first = true;
  for (std::string_view line : status_lines(*text)) {
    if (line.starts_with('#'))
      continue;
    // A flag rather than a test for an empty `kept`: the first kept line may itself be blank, and
    // the line after it still needs its separator.
    if (!first)
      kept.push_back('\n');
    kept.append(line);
    first = false;
  }
  std::string_view trimmed = unicode::trim(kept);
  if (trimmed.empty())
    return std::nullopt;
  return std::string(trimmed);
}

// A conflicted file larger than this is not searched for markers.
static constexpr std::uint64_t status_marker_file_limit = 256ull * 1024 * 1024;

// Whether `bytes` hold a line that opens or closes a conflict.
static bool status_has_marker(std::string_view bytes) {
  std::string text = json::lossy_utf8(bytes);
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r'))
      line.remove_suffix(1);
    // The blank after the seven signs is part of the match. A row of "=======" does not count,
    // since it can also be an underline in ordinary text.
    if (line.size() >= 8 && (line.starts_with("<<<<<<< ") || line.starts_with(">>>>>>> ")))
      return true;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return false;
}

// Lists the conflicted paths whose files still hold markers, in the order of `changes`. The paths
// are joined to `folder`, so it has to be the folder they are relative to.
std::vector<std::string> unresolved(const fs::path& folder, const std::vector<Change>& changes) {
  std::vector<std::string> paths;
  for (const Change& change : changes) {
    if (change.kind != ChangeKind::Conflicted)
      continue;
    Result<std::string> bytes = base::read_whole_file(folder / fs::path(change.path), status_marker_file_limit);
    // A file that cannot be read, for example one that was deleted to settle the conflict, is not
    // listed.
    if (bytes && status_has_marker(*bytes))
      paths.push_back(change.path);
  }
  return paths;
}

// Finds the repository, lists its changes, then its remotes, and last reads the git folder for an
// operation in progress. The first git command that fails ends the reading with its error, so a
// Status is never returned half filled.
static asio::awaitable<Result<std::optional<Status>>> status_body(fs::path folder) {
  asio::awaitable<Result<std::optional<std::pair<std::string, std::string>>>> finding = git::discover(folder);
  Result<std::optional<std::pair<std::string, std::string>>> found = co_await std::move(finding);
  if (!found)
    co_return std::unexpected(std::move(found).error());
  if (!*found)
    co_return std::nullopt;
  // The commands below run in `root`, not in the folder asked about, so a call from a subfolder
  // gives the same status as one from the top.
  auto [root, git_folder] = std::move(**found);

  // A submodule's own work tree is not looked into: git would run a status
  // there under the submodule's configuration, whose filters are not this
  // repository's. A submodule at another commit still shows.
  asio::awaitable<Result<Captured>> listing =
      git::exec(root,
                git::args({"status", "--porcelain=v2", "--branch", "-z", "--untracked-files=all",
                           "--ignore-submodules=dirty"}),
                std::nullopt, local_seconds, output_cap);
  Result<Captured> listed = co_await std::move(listing);
  if (!listed)
    co_return std::unexpected(std::move(listed).error());
  // Output cut at the cap may end in the middle of a path, and parse_status would take the stump
  // for a real file. The whole reading fails instead.
  if (listed->truncated)
    co_return failure(std::string(too_many_changes_message));

  asio::awaitable<Result<std::string>> naming = git::text(root, git::args({"remote"}), local_seconds);
  Result<std::string> remotes = co_await std::move(naming);
  if (!remotes)
    co_return std::unexpected(std::move(remotes).error());

  Status status = git::parse_status(listed->stdout, root);
  for (std::string_view remote : status_lines(*remotes))
    status.remotes.emplace_back(remote);
  // `git_folder` comes from git itself, so the marks are also found in a linked work tree, where
  // ".git" is a file and not a folder.
  status.operation = status_operation(git_folder);
  // git also leaves a MERGE_MSG for a cherry-pick or a revert, so the file is read only when a
  // merge is under way.
  if (status.operation == Operation::Merge)
    status.merge_message = status_merge_message(git_folder);
  co_return status;
}

// Blocks until the body is done. The result has three outcomes: an error, an empty optional for no
// repository, or the status.
Result<std::optional<Status>> status(const fs::path& folder) {
  return git::run(status_body(folder));
}

// The folder named by the first ".git" file at or above `folder`, when that
// folder does not exist. A ".git" folder found first ends the search.
static std::optional<std::string> status_missing_link(const fs::path& folder) {
  for (fs::path visited = folder;; visited = visited.parent_path()) {
    std::error_code error;
    fs::file_status found = fs::status(visited / ".git", error);
    if (!error && fs::is_directory(found))
      return std::nullopt;
    if (!error && fs::is_regular_file(found)) {
      // git's own form: one line "gitdir: <path>".
      Result<std::string> bytes = base::read_whole_file(visited / ".git", 65536);
      if (!bytes || !bytes->starts_with("gitdir: "))
        return std::nullopt;
      // 8 is the length of "gitdir: ". The path then runs to the first line feed, or to the end of
      // the file when there is none.
      std::string_view named = std::string_view(*bytes).substr(8);
      named = named.substr(0, named.find('\n'));
      if (named.ends_with('\r'))
        named.remove_suffix(1);
      fs::path target(named);
      // A relative target is resolved against the folder that holds the ".git" file, as git does.
      // An error while looking leaves open whether the target exists, so it is not reported as
      // missing.
      if (fs::exists(target.is_absolute() ? target : visited / target, error) || error)
        return std::nullopt;
      // Returned as written in the file, so a relative target stays relative.
      return std::string(named);
    }
    // The parent of "/" is "/" itself, which ends an absolute path. A relative one such as "a/b"
    // goes through "a" to the empty path, where ".git" in the current folder is still checked.
    if (visited.empty() || visited.parent_path() == visited)
      return std::nullopt;
  }
}

// git prints one line for each question, in the order asked, such as "false" and then "true".
// absence relies on that order.
static asio::awaitable<Result<std::string>> status_kind_of(fs::path folder) {
  asio::awaitable<Result<std::string>> asking =
      git::text(std::move(folder), git::args({"rev-parse", "--is-bare-repository", "--is-inside-git-dir"}),
                local_seconds);
  co_return co_await std::move(asking);
}

// Asks git first and looks at ".git" files only when git fails, as it does when such a file points
// to a folder that is gone. An empty optional means that none of the three reasons applies.
std::optional<Absence> absence(const fs::path& folder) {
  Result<std::string> kind = git::run(status_kind_of(folder));
  if (kind) {
    std::vector<std::string_view> lines = status_lines(*kind);
    // Tested first because a bare repository is its own git folder: git answers "true" twice
    // there, and the result must be Bare.
    if (!lines.empty() && lines[0] == "true")
      return Absence{.kind = Absence::Kind::Bare, .target = {}};
    if (lines.size() >= 2 && lines[1] == "true")
      return Absence{.kind = Absence::Kind::GitFolder, .target = {}};
    return std::nullopt;
  }
  std::optional<std::string> missing = status_missing_link(folder);
  if (missing)
    return Absence{.kind = Absence::Kind::MissingGitFolder, .target = std::move(*missing)};
  return std::nullopt;
}

// Full Unicode lower-casing after a lossy decoding: the order of names.
static std::string status_sort_key(const fs::path& path) {
  std::string decoded = json::lossy_utf8(path.native());
  std::string lowered;
  // The root locale keeps the order the same whatever the system's language; under Turkish rules,
  // for instance, "I" would not become "i".
  icu::UnicodeString::fromUTF8(icu::StringPiece(decoded.data(), static_cast<std::int32_t>(decoded.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lowered);
  return lowered;
}

// Looks at the direct children of `folder` only, not deeper. A folder that cannot be opened gives
// an empty list, and an error on the way keeps what was found so far.
std::vector<fs::path> repositories(const fs::path& folder) {
  std::vector<std::pair<std::string, fs::path>> found;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error)
    return {};
  for (fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error)
      break;
    const fs::directory_entry& entry = *entries;
    std::error_code type_error;
    fs::file_status type = entry.symlink_status(type_error);
    // symlink_status does not follow links, so a link to a folder gets past this check, and the
    // ".git" lookup below then follows it. An entry whose type cannot be read is also tried.
    if (!type_error && fs::is_regular_file(type))
      continue;
    std::string name = json::lossy_utf8(entry.path().filename().native());
    if (name.starts_with('.') || name == "node_modules")
      continue;
    std::error_code git_error;
    // Existence is enough: ".git" is a folder in an ordinary clone and a file in a linked work
    // tree or a submodule.
    if (!fs::exists(entry.path() / ".git", git_error) || git_error)
      continue;
    // The key is made once per entry instead of in every comparison. It covers the whole path, but
    // all entries share the same parent, so the names decide.
    found.emplace_back(status_sort_key(entry.path()), entry.path());
  }
  // "App" and "app" have equal keys and stay in the order in which the directory listed them.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<fs::path> paths;
  paths.reserve(found.size());
  for (auto& [key, path] : found)
    paths.push_back(std::move(path));
  return paths;
}

// Writes each path followed by a 0 byte, the form that the other nul_list gives. Paths are copied
// as their raw bytes, so names that are not UTF-8 still match on disk.
std::string nul_list(const std::vector<Change>& changes) {
  std::string list;
  for (const Change& change : changes) {
    list.append(change.path);
    list.push_back('\0');
    // A rename or copy adds its former path right after the new one, so "old" renamed to "new"
    // gives "new", 0, "old", 0. With the new path alone, a command fed this list would miss the
    // removal of the old one.
    if ((change.kind == ChangeKind::Renamed || change.kind == ChangeKind::Copied) && change.old_path) {
      list.append(*change.old_path);
      list.push_back('\0');
    }
  }
  return list;
}

}  // namespace engine::git
