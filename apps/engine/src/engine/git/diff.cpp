// Diffs: git's unified diff parsed into numbered lines, or a file read from
// the disk as wholly added.
#include "engine/git/diff.h"

#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "base/bounded_file.h"
#include "base/json/writer.h"
#include "base/text.h"

namespace engine::git {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// Turns a changed file into a Diff by one of two routes: git's output goes through diff_run into
// parse_diff, or file_diff reads the file from the disk and numbers its lines as added.
// change_diff and commit_diff pick the route and build the arguments, and patch calls change_diff
// for one change after another and writes the results back as text. States that are not errors,
// such as a deleted or an empty file, come back as notes, so a failed Result means that a command
// or a read failed.
static Diff diff_note(std::string text) {
  return Diff{Diff::Note{std::move(text)}};
}

// Both routes use this, so the remark reads the same whether git or the disk gave the file. It has
// no numbers because it is not a line of either version.
DiffLine no_newline() {
  return DiffLine{.kind = LineKind::NoNewline, .old_line = std::nullopt, .new_line = std::nullopt,
                  .text = "No newline at end of file"};
}

std::vector<std::string> diff_args(std::vector<std::string> prefix, const Change& change) {
  std::vector<std::string> arguments = std::move(prefix);
  // Color codes would hide the first character that parse_diff goes by, and an external diff or
  // text conversion would replace the output it expects. After "--", a path that begins with a
  // dash is not taken for an option.
  for (const char* option : {"--no-color", "--no-ext-diff", "--no-textconv", "--find-renames", "--"})
    arguments.emplace_back(option);
  arguments.push_back(change.path);
  // The paths limit what git compares: with the new path alone, it could not pair a rename and
  // would show the file as wholly added.
  if (change.old_path)
    arguments.push_back(*change.old_path);
  return arguments;
}

// A hunk range's start ("-3,2" gives 3); 1 when it does not read.
static std::uint32_t diff_range_start(std::string_view range) {
  if (range.empty())
    return 1;
  range.remove_prefix(1);
  // git leaves out a count of one; without a comma the whole rest is kept, so "+12" gives 12.
  range = range.substr(0, range.find(','));
  if (range.starts_with('+'))
    range.remove_prefix(1);
  if (range.empty() || range.find_first_not_of("0123456789") != std::string_view::npos)
    return 1;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(range.data(), range.data() + range.size(), value);
  // Digits alone can still overflow 32 bits: "+4294967296" gives 1.
  if (error != std::errc() || end != range.data() + range.size())
    return 1;
  return value;
}

Diff parse_diff(const Captured& output) {
  // Output that was cut may end inside a line or a hunk, so none of it is parsed.
  if (output.truncated)
    return Diff{Diff::TooLarge{}};
  std::string text = json::lossy_utf8(output.stdout);
  std::vector<DiffLine> lines;
  bool in_hunk = false;
  std::uint32_t old_counter = 0;
  std::uint32_t new_counter = 0;
  bool binary = false;
  bool renamed = false;
  std::optional<std::string> old_mode;
  std::optional<std::string> new_mode;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Body lines of a hunk start with a space, a plus, a minus or a backslash, so "diff " and "@@
    // " at the start of a line can only be headers. Leaving the hunk here keeps the next "---" and
    // "+++" lines from being read as removed and added ones.
    if (line.starts_with("diff ")) {
      in_hunk = false;
    } else if (line.starts_with("@@ ")) {
      // "@@ -3,2 +5,4 @@ int main()" gives the ranges "-3,2" and "+5,4", so the counters start at
      // 3 and 5.
      std::string_view ranges = line.substr(3);
      std::size_t space = ranges.find(' ');
      std::string_view old_range = ranges.substr(0, space);
      std::string_view new_range;
      if (space != std::string_view::npos) {
        new_range = ranges.substr(space + 1);
        new_range = new_range.substr(0, new_range.find(' '));
      }
      old_counter = diff_range_start(old_range);
      new_counter = diff_range_start(new_range);
      lines.push_back(DiffLine{.kind = LineKind::Hunk, .old_line = std::nullopt, .new_line = std::nullopt,
                               .text = git::shorten(line)});
      in_hunk = true;
    } else if (in_hunk) {
      // An empty line has no first character for the code below to read.
      if (line.empty())
        continue;
      std::string body = git::shorten(line.substr(1));
      // From counters 3 and 5, the lines " a", "-b", "+c" get old 3 and new 5, then old 4, then
      // new 6.
      switch (line.front()) {
        case ' ':
          lines.push_back(DiffLine{.kind = LineKind::Context, .old_line = old_counter, .new_line = new_counter,
                                   .text = std::move(body)});
          ++old_counter;
          ++new_counter;
          break;
        case '+':
          lines.push_back(DiffLine{.kind = LineKind::Added, .old_line = std::nullopt, .new_line = new_counter,
                                   .text = std::move(body)});
          ++new_counter;
          break;
        case '-':
          lines.push_back(DiffLine{.kind = LineKind::Removed, .old_line = old_counter, .new_line = std::nullopt,
                                   .text = std::move(body)});
          ++old_counter;
          break;
        case '\\':
          // The text after the backslash is replaced by the fixed wording, and neither counter
          // moves.
          lines.push_back(git::no_newline());
          break;
        default:
          break;
      }
    } else if (line.starts_with("Binary files ") || line == "GIT binary patch") {
      binary = true;
    } else if (line.starts_with("rename from ")) {
      renamed = true;
    } else if (line.starts_with("old mode ")) {
      old_mode = std::string(unicode::trim(line.substr(9)));
    } else if (line.starts_with("new mode ")) {
      new_mode = std::string(unicode::trim(line.substr(9)));
    }
  }
  // The order decides what is reported when several things changed: lines win over the rest, and a
  // renamed file whose mode changed too gets the mode note.
  if (!lines.empty())
    return Diff{Diff::Lines{std::move(lines)}};
  if (binary)
    return Diff{Diff::Binary{}};
  if (old_mode && new_mode)
    return diff_note(fmt::format("File mode changed from {} to {}.", *old_mode, *new_mode));
  if (renamed)
    return diff_note("Renamed without content changes.");
  return diff_note("No content changes.");
}

Result<Diff> file_diff(const fs::path& folder, const Change& change) {
  if (change.path.ends_with('/'))
    return diff_note("This folder is a separate repository.");
  fs::path file = folder / fs::path(change.path);
  // The error_code form reports a missing file here instead of throwing. Links are followed, so a
  // link without a target counts as deleted.
  std::error_code error;
  fs::file_status found = fs::status(file, error);
  if (error || !fs::exists(found))
    return diff_note("This file was deleted.");
  if (fs::is_regular_file(found)) {
    // Looking at the size first spares reading a large file; one of exactly 2097152 bytes is still
    // shown.
    std::uintmax_t size = fs::file_size(file, error);
    if (!error && size > diff_file_limit)
      return Diff{Diff::TooLarge{}};
  }
  // The bounded reader refuses what is not a regular file and a file that
  // grew past the limit since it was looked at.
  Result<std::string> read = base::read_whole_file(file, diff_file_limit);
  if (!read) {
    // The message is all that is compared to tell this case from other failures, so it must be
    // built by the same function that the reader uses.
    if (read.error().message == base::file_too_large_message(diff_file_limit))
      return Diff{Diff::TooLarge{}};
    return std::unexpected(std::move(read).error());
  }
  const std::string& bytes = *read;
  if (bytes.empty())
    return diff_note("This file is empty.");
  // Looks at the raw bytes, before the conversion to UTF-8. A NUL beyond the first 8000 bytes does
  // not make the file binary.
  if (std::string_view(bytes).substr(0, binary_probe).find('\0') != std::string_view::npos)
    return Diff{Diff::Binary{}};
  std::string text = json::lossy_utf8(bytes);
  // The pieces are views into `text`, which must stay unchanged until the lines are built.
  std::vector<std::string_view> pieces;
  // "a\r\nb\n" gives "a" and "b": the carriage return goes only when a line feed follows, and the
  // final line feed adds no empty piece.
  for (std::string_view rest = text; !rest.empty();) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r'))
      line.remove_suffix(1);
    pieces.push_back(line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  std::vector<DiffLine> lines;
  // Two more than the pieces: the hunk header and the possible remark at the end.
  lines.reserve(pieces.size() + 2);
  lines.push_back(DiffLine{.kind = LineKind::Hunk, .old_line = std::nullopt, .new_line = std::nullopt,
                           .text = fmt::format("@@ -0,0 +1,{} @@", pieces.size())});
  std::uint32_t number = 1;
  for (std::string_view piece : pieces)
    lines.push_back(DiffLine{.kind = LineKind::Added, .old_line = std::nullopt, .new_line = number++,
                             .text = git::shorten(piece)});
  // An empty file has already returned, so back() is valid.
  if (bytes.back() != '\n')
    lines.push_back(git::no_newline());
  return Diff{Diff::Lines{std::move(lines)}};
}

static asio::awaitable<Result<Diff>> diff_run(fs::path folder, std::vector<std::string> arguments) {
  asio::awaitable<Result<Captured>> running =
      git::exec(std::move(folder), std::move(arguments), std::nullopt, local_seconds, diff_cap);
  Result<Captured> ran = co_await std::move(running);
  if (!ran)
    co_return std::unexpected(std::move(ran).error());
  co_return git::parse_diff(*ran);
}

Result<Diff> change_diff(const fs::path& folder, const Change& change, bool head) {
  // Without HEAD git has nothing to compare with, and "git diff HEAD" does not list untracked
  // files.
  if (!head || change.kind == ChangeKind::Untracked)
    return git::file_diff(folder, change);
  // Not into a submodule's work tree, as the status reading does not go there.
  return git::run(diff_run(folder, git::diff_args({"diff", "HEAD", "--ignore-submodules=dirty"}, change)));
}

Result<Diff> commit_diff(const fs::path& folder, const Commit& commit, const Change& change) {
  std::vector<std::string> prefix;
  // The same choice between first parent and empty tree as in commit_changes. "diff-tree" needs
  // "-p" because it prints a raw listing by default.
  if (!commit.parents.empty())
    prefix = {"diff", commit.parents.front(), commit.hash};
  else
    prefix = {"diff-tree", "-p", "--root", "-r", "--no-commit-id", commit.hash};
  return git::run(diff_run(folder, git::diff_args(std::move(prefix), change)));
}

Result<std::string> patch(const fs::path& folder, const std::vector<Change>& changes, bool head,
                          std::uint64_t budget) {
  std::string text;
  for (const Change& change : changes) {
    // Checked only between changes, so the text can pass the budget by the last diff: with a
    // budget of 1000 and 990 bytes held, the next diff is still added whole.
    if (text.size() >= budget)
      break;
    // The patch is text for a writer: names that are not UTF-8 are shown lossily.
    std::string from = json::lossy_utf8(change.old_path ? *change.old_path : change.path);
    text += fmt::format("diff --git a/{} b/{}\n", from, json::lossy_utf8(change.path));
    switch (change.kind) {
      case ChangeKind::Added:
      case ChangeKind::Untracked:
        text += "new file\n";
        break;
      case ChangeKind::Deleted:
        text += "deleted file\n";
        break;
      case ChangeKind::Renamed:
        text += fmt::format("renamed from {}\n", from);
        break;
      case ChangeKind::Copied:
        text += fmt::format("copied from {}\n", from);
        break;
      default:
        break;
    }
    Result<Diff> diff = git::change_diff(folder, change, head);
    if (!diff)
      return std::unexpected(std::move(diff).error());
    if (const auto* lines = std::get_if<Diff::Lines>(&diff->form)) {
      for (const DiffLine& line : lines->lines) {
        // Puts back the first character that parsing took off. A hunk header kept its whole line
        // and needs none.
        switch (line.kind) {
          case LineKind::Hunk:
            break;
          case LineKind::Context:
            text += ' ';
            break;
          case LineKind::Added:
            text += '+';
            break;
          case LineKind::Removed:
            text += '-';
            break;
          case LineKind::NoNewline:
            text += "\\ ";
            break;
        }
        text += line.text;
        text += '\n';
      }
    } else if (const auto* note = std::get_if<Diff::Note>(&diff->form)) {
      text += note->text;
      text += '\n';
    } else if (std::holds_alternative<Diff::Binary>(diff->form)) {
      text += "Binary file\n";
    } else {
      // Diff::TooLarge is the one form left; a form added to the variant would land here too.
      text += "Too large to show\n";
    }
  }
  return text;
}

}  // namespace engine::git
