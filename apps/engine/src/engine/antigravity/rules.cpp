/*
 * Builds one instruction text from the GEMINI.md and AGENTS.md files between a repository's root
 * and a folder. rules first lists the folder and its ancestors, picks the root with has_git, then
 * walks back down and loads each accepted file through read_prefix. A running total shrinks the
 * share left for later files, so files near the root are served first. Files that are missing,
 * unreadable or unsuitable are passed over without an error.
 */
#include "engine/antigravity/rules.h"

#include <algorithm>
#include <span>
#include <cerrno>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/bounded_file.h"
#include "base/json/writer.h"
#include "base/system.h"
#include "base/text.h"
#include "engine/base_names.h"

namespace engine::antigravity {

namespace fs = std::filesystem;

namespace {

// Up to `limit` bytes of the file from its start; nothing when it cannot be
// opened or read.
std::optional<std::string> read_prefix(const fs::path& file, std::size_t limit) {
  // A project's file: a FIFO or a device put in its place is refused
  // without waiting on it.
  Result<base::RegularFile> opened = base::open_regular_file(file);
  if (!opened)
    return std::nullopt;
  std::string bytes(limit, '\0');
  std::size_t filled = 0;
  // One read may return fewer bytes than asked for, so reading goes on until the buffer is full or
  // the file ends.
  while (filled < bytes.size()) {
    Result<std::size_t> got = system::read(opened->fd.get(), std::span<char>(bytes.data() + filled, bytes.size() - filled));
    if (!got)
      return std::nullopt;
    if (*got == 0)
      break;
    filled += *got;
  }
  bytes.resize(filled);
  return bytes;
}

// Whether `path` is `root` or lies below it, component by component.
bool inside(const fs::path& path, const fs::path& root) {
  // Comparing components and not characters keeps /a/bc from counting as inside /a/b.
  auto [root_end, path_at] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  (void)path_at;
  return root_end == root.end();
}

// Accepts a .git of any type, so a worktree, where it is a plain file, is recognised as well.
bool has_git(const fs::path& folder) {
  std::error_code error;
  fs::file_status found = fs::status(folder / ".git", error);
  return !error && fs::exists(found);
}

}  // namespace

std::string rules(const fs::path& folder) {
  std::error_code error;
  fs::path start = fs::absolute(folder, error);
  if (error)
    return {};
  // The folder and its ancestors, nearest first.
  std::vector<fs::path> chain;
  for (fs::path at = start.lexically_normal();;) {
    // A normalized path may keep a trailing slash: "/a/b/" has an empty file name and "/a/b" as
    // its parent, so without this step the folder would enter the chain twice.
    if (!at.empty() && !at.has_filename() && at != at.root_path())
      at = at.parent_path();
    chain.push_back(at);
    fs::path parent = at.parent_path();
    if (parent == at || parent.empty())
      break;
    at = parent;
  }
  std::size_t root_index = 0;
  bool found = false;
  for (std::size_t i = 0; i < chain.size() && !found; ++i) {
    if (has_git(chain[i])) {
      root_index = i;
      found = true;
    }
  }
  fs::path root = fs::canonical(chain[root_index], error);
  if (error)
    return {};

  std::vector<std::string> sections;
  std::vector<std::string> notes;
  std::set<fs::path> taken;
  std::size_t total = 0;
  // Counts down from the root, the higher index, to the folder at 0. Testing before the decrement
  // keeps the unsigned index from wrapping.
  for (std::size_t i = root_index + 1; i-- > 0;) {
    for (const char* name : {"GEMINI.md", "AGENTS.md"}) {
      std::error_code candidate_error;
      fs::path file = fs::canonical(chain[i] / name, candidate_error);
      if (candidate_error || !inside(file, root))
        continue;
      if (!fs::is_regular_file(fs::status(file, candidate_error)) || candidate_error)
        continue;
      // Paths are canonical here, so an AGENTS.md that links to the GEMINI.md beside it is taken
      // once.
      if (!taken.insert(file).second)
        continue;
      std::string header = "Instructions from " + file.native() + ":\n";
      // The 2 stands for the blank-line separator. With a total of 70000 and a header of 100
      // bytes, used is 70102 and 9898 bytes remain, which then replaces the 24000 limit.
      const std::size_t used = total + 2 + header.size();
      const std::size_t remaining = used < k_rules_budget ? k_rules_budget - used : 0;
      const std::size_t limit = std::min(k_rules_file_limit, remaining);
      // The extra byte tells a file that exactly fills its share from one that exceeds it.
      std::optional<std::string> bytes = read_prefix(file, limit + 1);
      if (!bytes)
        continue;
      std::string kept = std::move(*bytes);
      if (kept.size() > limit) {
        notes.push_back("Additional instructions: " + file.native());
        // With a limit of 0, limit - 1 would wrap and search the whole string. When no line feed
        // is found, nothing of the file is kept.
        std::size_t line_feed = limit == 0 ? std::string::npos : kept.rfind('\n', limit - 1);
        kept.resize(line_feed == std::string::npos ? 0 : line_feed);
      }
      // Checked after the cut, so bytes beyond it cannot disqualify the file. The note was added
      // earlier and stays even when the section is dropped here.
      if (!json::valid_utf8(kept) || kept.find('\0') != std::string::npos || unicode::is_blank(kept))
        continue;
      std::string section = header + std::string(unicode::trim(kept));
      total += section.size() + 2;
      sections.push_back(std::move(section));
    }
  }

  std::string text;
  // Notes follow all sections and are not counted in the total.
  for (const std::vector<std::string>* part : {&sections, &notes}) {
    for (const std::string& piece : *part) {
      if (!text.empty())
        text += "\n\n";
      text += piece;
    }
  }
  return text;
}

}  // namespace engine::antigravity
