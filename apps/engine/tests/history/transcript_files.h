// Claude Code project trees made by the tests: a home with "projects",
// transcripts written line by line as Claude Code writes them, and times set
// on the files.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine::test {

using Line = nlohmann::ordered_json;

// A user line of the main chain whose content is `content` (a string or an
// array of blocks).
inline Line user_line(const std::string& uuid, const Line& parent, const Line& content) {
  return {{"type", "user"}, {"uuid", uuid}, {"parentUuid", parent},
          {"cwd", "/srv/app"}, {"message", {{"role", "user"}, {"content", content}}}};
}

inline Line assistant_line(const std::string& uuid, const Line& parent, const std::string& text) {
  Line content = Line::array();
  if (!text.empty())
    content.push_back({{"type", "text"}, {"text", text}});
  else
    content.push_back({{"type", "tool_use"}, {"id", "tool-" + uuid}, {"name", "Bash"}, {"input", Line::object()}});
  return {{"type", "assistant"}, {"uuid", uuid}, {"parentUuid", parent},
          {"message", {{"role", "assistant"}, {"content", content}}}};
}

inline Line tool_result_line(const std::string& uuid, const Line& parent) {
  return user_line(uuid, parent, Line::array({{{"type", "tool_result"}, {"tool_use_id", "t"}, {"content", "ok"}}}));
}

// Writes `lines` as a transcript, each followed by `ending`.
inline void write_transcript(const std::filesystem::path& path, const std::vector<Line>& lines,
                             const std::string& ending = "\n") {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  for (const Line& line : lines)
    out << line.dump() << ending;
}

inline void append_raw(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// Sets the modification time (and access time) in seconds since the epoch.
inline void set_mtime(const std::filesystem::path& path, std::int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = seconds;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline std::int64_t seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace engine::test
