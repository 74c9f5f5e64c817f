// A Claude Code transcript of any content, read as the history readers read
// it: the session's title, its time from the file's tail, its place in the
// project's session list, and the whole conversation; and each line on its
// own as a prompt and a title.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/system.h"
#include "engine/history/claude_conversation.h"
#include "engine/history/claude_transcripts.h"
#include "fuzz/fuzz_target.h"

namespace {

constexpr std::string_view k_project = "/work/project";
constexpr std::string_view k_session = "0195f0a1-7c2b-7000-8000-000000000001";

// A home of Claude Code's with one project folder, made once per process and
// removed at its exit.
const std::filesystem::path& fuzz_home() {
  static const std::filesystem::path* home = [] {
    auto* path = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                           ("tavrolith-fuzz-claude-" + std::to_string(base::system::getpid())));
    std::filesystem::create_directories(*path / "projects" / "-work-project");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*home, ignored);
    });
    return path;
  }();
  return *home;
}

}  // namespace

FUZZ_TARGET(claude_transcript) {
  std::string_view content = base::fuzz::text(input);
  const std::filesystem::path& home = fuzz_home();
  const std::filesystem::path transcript = home / "projects" / "-work-project" / (std::string(k_session) + ".jsonl");
  {
    std::ofstream out(transcript, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  (void)engine::history::claude_title(transcript);
  // A modification time far ahead sends the reader to the file's last lines.
  const std::int64_t now = 1767225600;
  std::int64_t updated = engine::history::claude_updated(transcript, now + 86400 * 30, now);
  FUZZ_CHECK(updated <= now);
  (void)engine::history::claude_sessions(home, k_project, {});
  (void)engine::history::claude_conversation(home, k_project, k_session);
  std::string_view rest = content;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    engine::history::TranscriptLine line = engine::history::parse_transcript_line(rest.substr(0, end));
    if (std::optional<std::string> prompt = engine::history::claude_prompt(line))
      (void)engine::history::title(*prompt);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
}
