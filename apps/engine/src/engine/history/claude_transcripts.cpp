// Claude Code's transcript store: folders, sessions, times, prompts, titles.
#include "engine/history/claude_transcripts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <system_error>
#include <unordered_set>

#include "base/bounded_file.h"
#include "base/json/writer.h"
#include "base/text.h"
#include "engine/providers/claude/records.h"

namespace engine::history {

namespace fs = std::filesystem;

namespace {

// Reads a store of JSONL transcripts and derives project folders, session lists, titles, prompts
// and times from it. A project path becomes a key that names a folder; the folder's transcripts
// are listed newest first, and the first lines of each are searched for a working directory or a
// prompt. LineFile supplies those lines from one descriptor, sharing a buffer, a read position and
// a file offset between its methods. Its next() returns nothing both at the end and on a failure,
// so a caller that must tell them apart checks error() afterwards. Nothing is cached: every call
// reads the disk again.
constexpr std::size_t k_read_size = 8192;
constexpr std::int64_t k_one_day = 86400;
// Only this many bytes from the end of a transcript are searched for a timestamp, so the cost does
// not grow with the file.
constexpr std::size_t k_tail_size = 32768;
constexpr std::size_t k_title_lines = 500;
constexpr std::size_t k_cwd_lines = 50;
constexpr std::size_t k_cwd_files = 3;
constexpr std::size_t k_title_length = 80;

std::int64_t now_seconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// Removes every trailing slash or backslash, so a path of separators alone, such as "/", becomes
// empty; callers that build a path from the result must allow for that.
std::string_view trim_separators(std::string_view text) {
  while (!text.empty() && (text.back() == '/' || text.back() == '\\'))
    text.remove_suffix(1);
  return text;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

// The project key: one "-" for every character that is not an ASCII letter or
// digit, however many bytes it takes.
std::string project_key(std::string_view project_bytes) {
  std::string decoded = json::lossy_utf8(project_bytes);
  std::string_view text = trim_separators(decoded);
  std::string key;
  key.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // Steps by whole characters so that a letter of two or three bytes gives one "-".
    // "/home/me/my.app/" loses its last slash and becomes "-home-me-my-app". Different paths can
    // share a key: "/a/b" and "/a-b" both give "-a-b".
    auto point = unicode::decode(text, at);
    std::size_t length = point ? point->length : 1;
    unsigned char c = static_cast<unsigned char>(text[at]);
    bool kept = length == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    key += kept ? static_cast<char>(c) : '-';
    at += length;
  }
  return key;
}

// Modification time in whole seconds, 0 before the epoch; the entry itself,
// a symbolic link not followed.
std::optional<std::int64_t> entry_time(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return std::nullopt;
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(info.st_mtim.tv_sec));
}

// One session file: its time in seconds, its id (the file name without ".jsonl") and its path.
struct Transcript {
  std::int64_t updated = 0;
  std::string id;
  fs::path path;
};

// The entries of a project's folder that are sessions, with their times.
void session_files(const fs::path& folder, std::error_code& error, std::vector<Transcript>& out,
                   const std::unordered_set<std::string>* known) {
  // `error` reports only a folder that could not be opened. A failure while stepping through it
  // ends the loop below with the sessions gathered so far and leaves `error` clear.
  fs::directory_iterator listing(folder, error);
  if (error)
    return;
  for (fs::directory_iterator end; listing != end;) {
    const fs::path& path = listing->path();
    fs::path name = path.filename();
    std::string stem = name.stem().native();
    if (name.extension().native() == ".jsonl" && json::valid_utf8(stem) && !stem.starts_with("agent-") &&
        (known == nullptr || !known->contains(stem))) {
      if (auto time = entry_time(path))
        out.push_back({claude_updated(path, *time), std::move(stem), path});
    }
    // The non-throwing increment is used with an error code of its own, so a failed step ends the
    // listing instead of raising an exception.
    std::error_code step;
    listing.increment(step);
    if (step)
      break;
  }
  // Newest first: claude_folders() relies on this order for a folder's latest time, and
  // claude_sessions() for keeping the newest sessions under its cap.
  std::stable_sort(out.begin(), out.end(), [](const Transcript& a, const Transcript& b) { return a.updated > b.updated; });
}

// The first answer `pick` gives for one of the first `lines` JSON objects of
// `transcript`; nothing when the file cannot be read or none answers.
template <class Pick>
std::optional<std::string> first_answer(const fs::path& transcript, std::size_t lines, Pick pick) {
  LineFile file(transcript);
  if (!file.open())
    return std::nullopt;
  // Every line that next() hands out uses up one of the `lines`, even one that does not parse to
  // an object. Lines over the length limit are passed over inside next() and do not count.
  for (std::size_t read = 0; read < lines; ++read) {
    std::optional<std::string> line = file.next();
    if (!line)
      break;
    TranscriptLine parsed = parse_transcript_line(*line);
    if (!parsed.is_object())
      continue;
    if (std::optional<std::string> answer = pick(parsed))
      return answer;
  }
  return std::nullopt;
}

// An empty "cwd" counts as no answer, and the search goes on to the next line.
std::optional<std::string> session_cwd(const fs::path& transcript) {
  return first_answer(transcript, k_cwd_lines, [](const TranscriptLine& parsed) -> std::optional<std::string> {
    auto cwd = parsed.find("cwd");
    if (cwd != parsed.end() && cwd->is_string() && !cwd->get_ref<const std::string&>().empty())
      return cwd->get<std::string>();
    return std::nullopt;
  });
}

// The tags whose text is the system's, not the user's.
constexpr std::array<std::string_view, 19> k_wrapper_tags = {
    "bash-input",          "bash-stderr",           "bash-stdout",          "command-args",
    "command-name",        "command-message",       "local-command-caveat", "local-command-stderr",
    "local-command-stdout", "agent-message",        "teammate-message",     "cross-session-message",
    "system-reminder",     "fork-boilerplate",      "task-notification",    "user-memory-input",
    "user-prompt-submit-hook", "mcp-polling-update", "mcp-resource-update"};

// Matched against the output of probe_of(), which is in lower case, so each entry must be in lower
// case too and no longer than the 120 characters taken there.
constexpr std::array<std::string_view, 7> k_notice_starts = {
    "<channel source=",
    "[request interrupted",
    "no response requested.",
    "a message arrived from ",
    "another claude session sent a message",
    "caveat: the messages below were generated by the user while running local commands",
    "this session is being continued from a previous conversation"};

// Text without leading white space.
std::string_view trim_start(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    auto point = unicode::decode(text, at);
    if (!point || !unicode::is_white_space(point->value))
      break;
    at += point->length;
  }
  return text.substr(at);
}

// The first `count` characters of `text`, ASCII letters made lower case.
std::string probe_of(std::string_view text, std::size_t count) {
  std::string probe;
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
    auto point = unicode::decode(text, at);
    std::size_t length = point ? point->length : 1;
    for (std::size_t i = 0; i < length; ++i) {
      char c = text[at + i];
      probe += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    at += length;
  }
  return probe;
}

// Compares the whole tag name, which ends at ">" or white space, so "<bash-input>" and
// "<bash-input x" match but "<bash-inputs>" does not. A prompt that merely starts with some other
// tag is still the user's.
bool is_wrapper(std::string_view probe) {
  if (!probe.starts_with('<'))
    return false;
  std::string_view rest = probe.substr(1);
  std::size_t end = 0;
  while (end < rest.size()) {
    auto point = unicode::decode(rest, end);
    if (!point)
      break;
    if (point->value == '>' || unicode::is_white_space(point->value))
      break;
    end += point->length;
  }
  std::string_view tag = rest.substr(0, end);
  return std::find(k_wrapper_tags.begin(), k_wrapper_tags.end(), tag) != k_wrapper_tags.end();
}

// Reads exactly `count` digits. `ok` is only ever set to false, so a caller can make several calls
// and test it once; a short text fails instead of being read past its end.
int digits(std::string_view text, std::size_t at, std::size_t count, bool& ok) {
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (at + i >= text.size() || text[at + i] < '0' || text[at + i] > '9') {
      ok = false;
      return 0;
    }
    value = value * 10 + (text[at + i] - '0');
  }
  return value;
}

// Days from 1970-01-01 to a civil date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Counts years from March, which puts a leap day at the end of the year. For 1970-01-01 the year
  // becomes 1969, in era 4 with year_of_era 369 and day_of_year 306; day_of_era is 135080, and 4 *
  // 146097 + 135080 - 719468 gives 0.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

}  // namespace

// Parses without exceptions: a malformed line gives a discarded value, for which is_object() is
// false, so callers test that before looking up members. Bytes that are not UTF-8 are replaced
// first, as the parser would otherwise reject the line.
TranscriptLine parse_transcript_line(std::string_view line) {
  if (json::valid_utf8(line))
    return TranscriptLine::parse(line, nullptr, false);
  return TranscriptLine::parse(json::lossy_utf8(line), nullptr, false);
}

namespace {

// The system's own words for a failed call: the wrappers name the call
// first ("open: Permission denied"), which the user has no use for.
std::string system_text(const Error& error) {
  std::string_view text = error.message;
  std::size_t colon = text.find(": ");
  if (colon != std::string_view::npos &&
      std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon),
                  [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }))
    text.remove_prefix(colon + 2);
  return std::string(text);
}

}  // namespace

// A failed open leaves the descriptor invalid and the reason in m_error; next() then returns
// nothing at once.
LineFile::LineFile(const fs::path& path, std::size_t line_limit) : m_limit(line_limit) {
  Result<base::RegularFile> opened = base::open_regular_file(path);
  if (!opened) {
    m_error = system_text(opened.error());
    return;
  }
  m_fd = std::move(opened->fd);
}

// Drops the consumed front of the buffer, then appends one read. It returns false both at the end
// of the file and on a failure, and only m_error tells them apart.
bool LineFile::fill() {
  if (m_position > 0) {
    m_buffer.erase(0, m_position);
    // m_searched is an index into the same buffer, so it has to move back with the erased bytes.
    // It is never below m_position, hence no wrap below zero.
    m_searched -= m_position;
    m_position = 0;
  }
  std::size_t held = m_buffer.size();
  m_buffer.resize(held + k_read_size);
  Result<std::size_t> got = system::read(m_fd.get(), std::span<char>(m_buffer.data() + held, k_read_size));
  if (!got) {
    m_error = system_text(got.error());
    // A half-read line is thrown away on a failure, so it cannot be mistaken for a last line
    // without a line end.
    m_buffer.clear();
    m_searched = 0;
    m_ended = true;
    return false;
  }
  m_buffer.resize(held + *got);
  // Kept in step with the descriptor's own position, because skip_line() passes it to seek_data()
  // as the place to search from.
  m_offset += static_cast<off_t>(*got);
  if (*got == 0)
    m_ended = true;
  return *got > 0;
}

// Reads on to the end of a line that has outgrown the limit without storing it, so memory use
// stays bounded. Called only when the buffer holds no line end after m_position, which is why the
// whole buffer can be dropped.
void LineFile::skip_line() {
  ++m_skipped;
  m_buffer.clear();
  m_position = 0;
  m_searched = 0;
  std::array<char, 65536> chunk;
  for (;;) {
    // A hole of a sparse file reads as zeros, never as a line end: go
    // straight to the next stretch that holds data. Where the file system
    // cannot tell, the whole file counts as data and is read.
    Result<std::optional<off_t>> data = system::seek_data(m_fd.get(), m_offset);
    if (data && !*data) {
      m_ended = true;
      return;
    }
    if (data)
      m_offset = **data;
    Result<std::size_t> got = system::read(m_fd.get(), chunk);
    if (!got) {
      m_error = system_text(got.error());
      m_ended = true;
      return;
    }
    m_offset += static_cast<off_t>(*got);
    if (*got == 0) {
      m_ended = true;
      return;
    }
    std::string_view read(chunk.data(), *got);
    if (std::size_t newline = read.find('\n'); newline != std::string_view::npos) {
      // The rest of the chunk already belongs to the following lines and has left the descriptor,
      // so it must go into the buffer or those lines would be lost.
      m_buffer.assign(read.substr(newline + 1));
      return;
    }
  }
}

// Hands out the next line without its line end, reading more only when the buffer holds no
// complete line. Empty lines are returned as empty strings, and a last line without a line end is
// returned too.
std::optional<std::string> LineFile::next() {
  if (!m_fd.valid())
    return std::nullopt;
  for (;;) {
    // Starts where the last search stopped, so a long line that arrives in many reads is not
    // scanned from its beginning each time.
    std::size_t newline = m_buffer.find('\n', std::max(m_position, m_searched));
    if (newline == std::string::npos)
      m_searched = m_buffer.size();
    if (newline != std::string::npos || m_ended) {
      if (newline == std::string::npos) {
        if (m_position >= m_buffer.size() || !m_error.empty())
          return std::nullopt;
        newline = m_buffer.size();
      }
      // Catches a line that is over the limit but lies wholly in the buffer; one still unfinished
      // is caught by the check below. A line of exactly m_limit bytes passes, and a "\r" counts
      // towards its length.
      if (newline - m_position > m_limit) {
        m_position = std::min(newline + 1, m_buffer.size());
        m_searched = m_position;
        ++m_skipped;
        continue;
      }
      std::string line = m_buffer.substr(m_position, newline - m_position);
      m_position = std::min(newline + 1, m_buffer.size());
      m_searched = m_position;
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      return line;
    }
    if (m_buffer.size() - m_position > m_limit) {
      skip_line();
      if (!m_error.empty())
        return std::nullopt;
      continue;
    }
    // At a plain end of file fill() returns false without an error, and the loop runs once more to
    // hand out what is left in the buffer.
    if (!fill() && !m_error.empty())
      return std::nullopt;
  }
}

// An empty CLAUDE_CONFIG_DIR counts as unset. Without it and HOME there is no home to name.
std::optional<fs::path> claude_home() {
  if (const char* configured = std::getenv("CLAUDE_CONFIG_DIR"); configured && *configured)
    return fs::path(configured);
  if (const char* home = std::getenv("HOME"))
    return fs::path(home) / ".claude";
  return std::nullopt;
}

// Unlike project_key(), this keeps the path readable: only trailing separators go and invalid
// UTF-8 is replaced, so "/a/b/" and "/a/b" compare equal.
std::string folder_key(std::string_view path_bytes) {
  std::string decoded = json::lossy_utf8(path_bytes);
  decoded.resize(trim_separators(decoded).size());
  return decoded;
}

// The exact name is tried first; only when it is no directory are the entries compared with ASCII
// case ignored.
std::optional<fs::path> claude_folder(const fs::path& home, std::string_view project_bytes) {
  std::string key = project_key(project_bytes);
  fs::path projects = home / "projects";
  std::error_code error;
  fs::path exact = projects / key;
  // An empty key would make `exact` the projects folder itself, so it must not be accepted here.
  // It matches no entry below either, and the answer is nothing.
  if (!key.empty() && fs::is_directory(exact, error))
    return exact;
  fs::directory_iterator listing(projects, error);
  if (error)
    return std::nullopt;
  for (fs::directory_iterator end; listing != end;) {
    std::string name = json::lossy_utf8(listing->path().filename().native());
    if (ascii_equal_ignoring_case(name, key))
      return listing->path();
    std::error_code step;
    listing.increment(step);
    if (step)
      break;
  }
  return std::nullopt;
}

// The folder name cannot be turned back into a path, as many characters become "-". The path is
// therefore taken from the "cwd" in the newest sessions, at most k_cwd_files of them, and a folder
// where none has one is left out.
std::vector<FolderRow> claude_folders(const fs::path& home) {
  std::vector<FolderRow> rows;
  std::error_code error;
  fs::directory_iterator listing(home / "projects", error);
  if (error)
    return rows;
  for (fs::directory_iterator end; listing != end;) {
    std::vector<Transcript> sessions;
    std::error_code unlisted;
    session_files(listing->path(), unlisted, sessions, nullptr);
    // A plain file among the projects fails to list as a directory and is skipped, without ending
    // the whole listing.
    if (!unlisted && !sessions.empty()) {
      std::optional<std::string> cwd;
      for (std::size_t i = 0; i < sessions.size() && i < k_cwd_files && !cwd; ++i)
        cwd = session_cwd(sessions[i].path);
      if (cwd)
        rows.push_back({protocol::Provider::Claude, fs::path(*cwd), sessions.size(), sessions.front().updated});
    }
    std::error_code step;
    listing.increment(step);
    if (step)
      break;
  }
  return rows;
}

// A project without a folder gives an empty list, not a failure. Sessions in `known` are left out
// before any transcript is read for a title.
Result<std::vector<protocol::SavedSession>> claude_sessions(const fs::path& home, std::string_view project_bytes,
                                                            const std::vector<std::string>& known) {
  std::vector<protocol::SavedSession> listed;
  std::optional<fs::path> folder = claude_folder(home, project_bytes);
  if (!folder)
    return listed;
  std::unordered_set<std::string> known_ids(known.begin(), known.end());
  std::vector<Transcript> sessions;
  std::error_code error;
  session_files(*folder, error, sessions, &known_ids);
  if (error)
    return failure(std::string(k_claude_sessions_unreadable) + error.message());
  for (Transcript& session : sessions) {
    if (listed.size() >= k_session_cap)
      break;
    // A session without a usable prompt is left out and does not count towards the cap, so an
    // older one can take its place.
    if (std::optional<std::string> named = claude_title(session.path))
      listed.push_back({std::move(session.id), std::move(*named), session.updated});
  }
  return listed;
}

std::int64_t claude_updated(const fs::path& transcript, std::int64_t modified) {
  return claude_updated(transcript, modified, now_seconds());
}

// Corrects a modification time that lies more than a day ahead. With `now` 1000000, a time of
// 1050000 is returned as it is; 1200000 is replaced by the last timestamp in the file, say 990000,
// or by 1000000 when none is found.
std::int64_t claude_updated(const fs::path& transcript, std::int64_t modified, std::int64_t now) {
  std::int64_t m = std::max<std::int64_t>(0, modified);
  if (m <= now + k_one_day)
    return m;
  std::int64_t t = m;
  // Only a regular file, opened without blocking: a FIFO dated ahead must
  // not hold the listing.
  if (Result<base::RegularFile> file = base::open_regular_file(transcript)) {
    const int fd = file->fd.get();
    const off_t size = static_cast<off_t>(std::min<std::uint64_t>(file->size, std::numeric_limits<off_t>::max()));
    off_t start = std::max<off_t>(0, size - static_cast<off_t>(k_tail_size));
    std::string tail(static_cast<std::size_t>(size - start), '\0');
    std::size_t filled = 0;
    bool failed = false;
    while (filled < tail.size()) {
      // pread() may return fewer bytes than asked, so it is repeated from where it stopped. A file
      // that shrank meanwhile ends the loop at 0, and the resize below removes the unfilled zeros.
      ssize_t got = ::pread(fd, tail.data() + filled, tail.size() - filled, start + static_cast<off_t>(filled));
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0) {
        failed = true;
        break;
      }
      if (got == 0)
        break;
      filled += static_cast<std::size_t>(got);
    }
    tail.resize(filled);
    if (!failed) {
      // The tail can begin in the middle of a character, so it is made valid text before the
      // search.
      std::string text = json::lossy_utf8(tail);
      constexpr std::string_view marker = "\"timestamp\":\"";
      std::size_t at = text.size();
      while (at > 0) {
        // Searches backwards, so the last timestamp that parses wins; one that is cut off or
        // malformed moves the search to the marker before it.
        std::size_t found = text.rfind(marker, at - 1);
        if (found == std::string::npos)
          break;
        std::size_t begin = found + marker.size();
        std::size_t close = text.find('"', begin);
        if (close != std::string::npos) {
          if (auto parsed = parse_rfc3339(std::string_view(text).substr(begin, close - begin))) {
            t = *parsed;
            break;
          }
        }
        at = found;
      }
    }
  }
  return std::min(t, now);
}

std::optional<std::string> claude_title(const fs::path& transcript) {
  return first_answer(transcript, k_title_lines, [](const TranscriptLine& parsed) -> std::optional<std::string> {
    if (std::optional<std::string> prompt = claude_prompt(parsed))
      return title(*prompt);
    return std::nullopt;
  });
}

// Returns the text of a line the user typed, untrimmed, or nothing. The checks run from cheap to
// costly: type, flags, content shape, then the text itself. Both titles and conversation messages
// depend on it, so a rule changed here changes both.
std::optional<std::string> claude_prompt(const TranscriptLine& line) {
  if (!line.is_object())
    return std::nullopt;
  auto type = line.find("type");
  if (type == line.end() || !type->is_string() || type->get_ref<const std::string&>() != "user")
    return std::nullopt;
  if (is_true(line, "isMeta") || is_true(line, "isSidechain") || is_true(line, "isCompactSummary"))
    return std::nullopt;
  auto message = line.find("message");
  if (message == line.end() || !message->is_object())
    return std::nullopt;
  auto content = message->find("content");
  if (content == message->end())
    return std::nullopt;
  std::string text;
  if (content->is_string()) {
    text = content->get<std::string>();
  } else if (content->is_array()) {
    // Tool results are also stored as "user" lines; one such block rules out the whole line, even
    // if text stands beside it.
    if (providers::claude::has_tool_result(*content))
      return std::nullopt;
    bool first = true;
    for (const TranscriptLine& part : *content) {
      if (!part.is_object())
        continue;
      auto part_type = part.find("type");
      if (part_type == part.end() || !part_type->is_string())
        continue;
      if (part_type->get_ref<const std::string&>() != "text")
        continue;
      auto part_text = part.find("text");
      if (part_text == part.end() || !part_text->is_string())
        continue;
      if (!first)
        text += '\n';
      text += part_text->get_ref<const std::string&>();
      first = false;
    }
  } else {
    return std::nullopt;
  }
  // Only the start is compared, without leading white space and in lower case, so a long prompt is
  // not copied whole for the test.
  std::string probe = probe_of(trim_start(text), 120);
  if (is_wrapper(probe))
    return std::nullopt;
  for (std::string_view start : k_notice_starts) {
    if (probe.starts_with(start))
      return std::nullopt;
  }
  // Also covers content without a text block, such as a prompt made only of images.
  if (unicode::is_blank(text))
    return std::nullopt;
  return text;
}

// Uses the first line that is not blank, shortened to k_title_length characters, counted as
// characters and not bytes.
std::optional<std::string> title(std::string_view text) {
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t newline = text.find('\n', at);
    std::string_view line = text.substr(at, newline == std::string_view::npos ? std::string_view::npos : newline - at);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    line = unicode::trim(line);
    if (!line.empty()) {
      std::size_t characters = 0;
      std::size_t cut = line.size();
      for (std::size_t i = 0; i < line.size();) {
        auto point = unicode::decode(line, i);
        // Remembers where the 80th character begins. A line of 80 characters is returned whole;
        // one of 81 is cut to its first 79 plus the ellipsis, which makes 80 again and never
        // splits a character.
        if (characters == k_title_length - 1)
          cut = i;
        ++characters;
        i += point ? point->length : 1;
      }
      if (characters <= k_title_length)
        return std::string(line);
      return std::string(line.substr(0, cut)) + "\u2026";
    }
    if (newline == std::string_view::npos)
      break;
    at = newline + 1;
  }
  return std::nullopt;
}

// Gives seconds since 1970 in UTC, or nothing if any part is malformed or text follows the zone.
// The shortest form, "1970-01-01T00:00:00Z", has 20 characters, so the fixed positions below are
// within the text.
std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
  bool ok = true;
  if (text.size() < 20)
    return std::nullopt;
  int year = digits(text, 0, 4, ok);
  int month = digits(text, 5, 2, ok);
  int day = digits(text, 8, 2, ok);
  int hour = digits(text, 11, 2, ok);
  int minute = digits(text, 14, 2, ok);
  int second = digits(text, 17, 2, ok);
  if (!ok || text[4] != '-' || text[7] != '-' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ')
    return std::nullopt;
  static constexpr std::array<int, 12> k_days = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes k_days, and February is allowed 29 days here; the leap
  // test follows.
  if (month < 1 || month > 12 || day < 1 || day > k_days[static_cast<std::size_t>(month - 1)] || hour > 23 ||
      minute > 59 || second > 60)
    return std::nullopt;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap)
    return std::nullopt;
  std::size_t at = 19;
  // A fraction needs at least one digit and is then ignored, so "12.9" seconds counts as 12.
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
      ++at;
    if (at == start)
      return std::nullopt;
  }
  if (at >= text.size())
    return std::nullopt;
  std::int64_t offset = 0;
  if (text[at] == 'Z' || text[at] == 'z') {
    ++at;
  } else if (text[at] == '+' || text[at] == '-') {
    int sign = text[at] == '-' ? -1 : 1;
    int offset_hours = digits(text, at + 1, 2, ok);
    int offset_minutes = digits(text, at + 4, 2, ok);
    // The length is tested before text[at + 3] is read. "+02:00" takes six characters: sign, two
    // digits, colon, two digits.
    if (!ok || at + 3 >= text.size() || text[at + 3] != ':' || offset_hours > 23 || offset_minutes > 59)
      return std::nullopt;
    offset = sign * (offset_hours * 3600 + offset_minutes * 60);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size())
    return std::nullopt;
  std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // A leap second counts as the last second of its minute.
  std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + std::min(second, 59);
  // Local time is ahead of UTC by the offset, so it is subtracted: 1970-01-01T02:00:00+02:00 gives
  // 7200 - 7200 = 0.
  return seconds - offset;
}

}  // namespace engine::history
