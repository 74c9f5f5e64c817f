// Reading the agents' request logs: the walk over their folders, the Claude
// Code and Codex line readers, the merge of repeated requests and the sums.
#include "desktop/ai/usage_history/usage_history.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "base/json/codec.h"
#include "base/json/value.h"
#include "base/json/writer.h"
#include "base/system.h"
#include "engine/history/claude_transcripts.h"

namespace desktop::ai::usage_history {

namespace fs = std::filesystem;

// The parts of a Claude Code transcript line that are counted.
struct ClaudeUsage {
  std::optional<std::uint64_t> input_tokens;
  std::optional<std::uint64_t> output_tokens;
  std::optional<std::uint64_t> cache_read_input_tokens;
  std::optional<std::uint64_t> cache_creation_input_tokens;
};

struct ClaudeMessage {
  // claude_file joins id with the line's requestId into the key that merge compares; without both,
  // the request stays unkeyed.
  std::optional<std::string> id;
  std::optional<std::string> model;
  std::optional<ClaudeUsage> usage;
};

struct ClaudeLine {
  std::optional<std::string> type;
  std::optional<std::string> timestamp;
  std::optional<std::string> cwd;
  std::optional<std::string> requestId;
  std::optional<ClaudeMessage> message;
};

}  // namespace desktop::ai::usage_history

namespace json = base::json;
namespace uh = desktop::ai::usage_history;

// C++ wants these specialisations in a namespace that encloses base::json::Record, and before the
// first json::decode<ClaudeLine>. A new counted field needs a member in its struct and an entry
// here.
template <>
struct base::json::Record<uh::ClaudeUsage> {
  static constexpr std::string_view name = "ClaudeUsage";
  static constexpr auto fields = std::make_tuple(
      json::field("input_tokens", &uh::ClaudeUsage::input_tokens),
      json::field("output_tokens", &uh::ClaudeUsage::output_tokens),
      json::field("cache_read_input_tokens", &uh::ClaudeUsage::cache_read_input_tokens),
      json::field("cache_creation_input_tokens", &uh::ClaudeUsage::cache_creation_input_tokens));
};

template <>
struct base::json::Record<uh::ClaudeMessage> {
  static constexpr std::string_view name = "ClaudeMessage";
  static constexpr auto fields = std::make_tuple(json::field("id", &uh::ClaudeMessage::id),
                                                 json::field("model", &uh::ClaudeMessage::model),
                                                 json::field("usage", &uh::ClaudeMessage::usage));
};

template <>
struct base::json::Record<uh::ClaudeLine> {
  static constexpr std::string_view name = "ClaudeLine";
  static constexpr auto fields = std::make_tuple(
      json::field("type", &uh::ClaudeLine::type), json::field("timestamp", &uh::ClaudeLine::timestamp),
      json::field("cwd", &uh::ClaudeLine::cwd), json::field("requestId", &uh::ClaudeLine::requestId),
      json::field("message", &uh::ClaudeLine::message));
};

namespace desktop::ai::usage_history {

namespace {

// Compares against max - b, which cannot wrap: with a = max - 1 and b = 3, a is above max - 3 and
// the result is max.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// One log file read line by line through a fixed buffer. The file is opened
// without following a link and without blocking, and read only while it is
// still a regular file, so a log swapped for a FIFO or a device is passed
// over rather than waited on. Over-long lines are dropped as they stream by.
class Lines {
 public:
  enum class Got { Line, End, Error };

  // An early return leaves m_fd unset, which open() reports to the caller. The type is taken from
  // the opened descriptor, so the file checked is the file read.
  explicit Lines(const fs::path& path) {
    auto fd = base::system::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (!fd)
      return;
    auto info = base::system::fstat(fd->get());
    if (!info || !S_ISREG(info->st_mode))
      return;
    m_fd = std::move(*fd);
    m_buffer.resize(k_read_buffer);
  }

  bool open() const { return m_fd.valid(); }

  // The next line without its "\n"; a line that is not UTF-8 counts as a
  // read error, as the agents never write one.
  Got next(std::string& line) {
    // A line may span several buffer fills, so it is collected in pieces: a piece ends at a
    // newline or at the end of the buffered bytes, after which the loop refills. Callers check
    // open() first.
    line.clear();
    bool skipping = false;
    for (;;) {
      const char* begin = m_buffer.data() + m_position;
      const char* end = m_buffer.data() + m_end;
      const char* newline = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
      const char* stop = newline ? newline : end;
      const std::size_t piece = static_cast<std::size_t>(stop - begin);
      // Tested before appending, so line holds at most k_line_limit bytes, and one of exactly that
      // length is still returned. Past it the storage is released and the rest streams by
      // unstored.
      if (!skipping && line.size() + piece > k_line_limit) {
        skipping = true;
        line.clear();
        line.shrink_to_fit();
      }
      if (!skipping)
        line.append(begin, piece);
      m_position = static_cast<std::size_t>(stop - m_buffer.data());
      if (newline) {
        ++m_position;
        // The newline ends the over-long line; the loop goes on to the line after it rather than
        // returning an empty one.
        if (skipping) {
          skipping = false;
          continue;
        }
        return checked(line);
      }
      // A last line without a newline is still handed out; the next call then finds nothing left
      // and returns End.
      if (m_ended)
        return line.empty() || skipping ? Got::End : checked(line);
      auto got = base::system::read(m_fd.get(), std::span<char>(m_buffer.data(), m_buffer.size()));
      if (!got)
        return Got::Error;
      m_position = 0;
      m_end = *got;
      if (*got == 0)
        m_ended = true;
    }
  }

 private:
  static Got checked(const std::string& line) { return json::valid_utf8(line) ? Got::Line : Got::Error; }

  base::system::Fd m_fd;
  std::string m_buffer;
  // Bytes not yet handed out lie from m_position up to m_end; those past m_end are stale and must
  // not be scanned.
  std::size_t m_position = 0;
  std::size_t m_end = 0;
  bool m_ended = false;
};

// The date is the local one: 23:30 UTC falls on the next day where the clock is two hours ahead.
std::optional<Date> timestamp_date(std::string_view text) {
  std::optional<std::int64_t> seconds = engine::history::parse_rfc3339(text);
  if (!seconds)
    return std::nullopt;
  return local_date(*seconds);
}

// The last dot decides, in exact case: "a.jsonl" is a log, while "a.jsonl.bak" and a file named
// just ".jsonl" are not.
bool is_log_name(const fs::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && std::string_view(name).substr(dot + 1) == "jsonl";
}

bool timespec_before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// Takes and returns null, so path_of can chain lookups: a missing key or a step that is not an
// object makes the rest null. The pointer refers into the given value and lasts no longer than it.
const json::Value* member(const json::Value* value, std::string_view key) {
  if (!value || !value->is_object())
    return nullptr;
  auto found = value->find(key);
  return found == value->end() ? nullptr : &*found;
}

const json::Value* path_of(const json::Value& root, std::initializer_list<std::string_view> keys) {
  const json::Value* at = &root;
  for (std::string_view key : keys)
    at = member(at, key);
  return at;
}

std::optional<std::string> text_at(const json::Value& root, std::initializer_list<std::string_view> keys) {
  const json::Value* at = path_of(root, keys);
  if (!at || !at->is_string())
    return std::nullopt;
  return at->get<std::string>();
}

// Accepts a non-negative integer whether it is stored as signed or unsigned. A negative number, a
// fraction or a string gives nothing rather than a converted count.
std::optional<std::uint64_t> unsigned_at(const json::Value& root, std::string_view key) {
  const json::Value* at = member(&root, key);
  if (!at || !at->is_number_integer())
    return std::nullopt;
  if (at->is_number_unsigned())
    return at->get<std::uint64_t>();
  const std::int64_t signed_value = at->get<std::int64_t>();
  if (signed_value < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(signed_value);
}

// True when none of the five counts fell. codex_line relies on this before subtracting, as a
// smaller count would wrap.
bool at_least(const Raw& now, const Raw& before) {
  for (std::size_t i = 0; i < now.size(); ++i)
    if (now[i] < before[i])
      return false;
  return true;
}

// What one Codex file remembers between its lines.
struct CodexFile {
  // Set by session_meta and turn_context lines and used by the token events after them, so lines
  // must be handled in file order.
  std::string folder;
  std::string model;
  std::string turn;
  std::optional<Raw> previous;
};

using EventKey = std::tuple<std::string, std::optional<Raw>, std::optional<Raw>>;

// Turns a token event into at most one request; the two context line types just update file. The
// last usage is taken as it stands when present, while a total alone needs the previous total
// subtracted.
void codex_line(const json::Value& line, CodexFile& file, std::set<EventKey>& seen, Date start,
                std::vector<Request>& out) {
  const std::optional<std::string> type = text_at(line, {"type"});
  if (!type)
    return;
  if (*type == "session_meta") {
    if (auto cwd = text_at(line, {"payload", "cwd"}))
      file.folder = *cwd;
    return;
  }
  if (*type == "turn_context") {
    if (auto cwd = text_at(line, {"payload", "cwd"}))
      file.folder = *cwd;
    if (auto model = text_at(line, {"payload", "model"}))
      file.model = *model;
    // Cleared when the line has no turn_id, unlike folder and model, so later events are not keyed
    // under the previous turn.
    file.turn = text_at(line, {"payload", "turn_id"}).value_or("");
    return;
  }
  if (*type != "event_msg" || text_at(line, {"payload", "type"}) != "token_count")
    return;
  const json::Value* total_value = path_of(line, {"payload", "info", "total_token_usage"});
  const json::Value* last_value = path_of(line, {"payload", "info", "last_token_usage"});
  const std::optional<Raw> total = total_value ? raw(*total_value) : std::nullopt;
  const std::optional<Raw> last = last_value ? raw(*last_value) : std::nullopt;
  // An unchanged total means nothing new was used, so the repeated report is dropped even if it
  // carries a last usage.
  if (total && file.previous && *total == *file.previous)
    return;
  std::uint64_t input = 0, cached = 0, output = 0;
  if (last) {
    input = (*last)[0], cached = (*last)[1], output = (*last)[2];
  } else if (!total) {
    return;
  } else {
    input = (*total)[0], cached = (*total)[1], output = (*total)[2];
    // From input 1000, cached 400, output 50 to 1500, 700, 80 the event counts 500, 300, 30. If
    // any count fell, the new total is taken whole.
    if (file.previous && at_least(*total, *file.previous)) {
      input -= (*file.previous)[0];
      cached -= (*file.previous)[1];
      output -= (*file.previous)[2];
    }
  }
  // Stored before the date and duplicate checks, so an event older than the window still serves as
  // the base for the first one inside it.
  if (total)
    file.previous = total;
  const std::string timestamp = text_at(line, {"timestamp"}).value_or("");
  // With a total and a turn the key leaves out the timestamp, so a copy of the event matches even
  // when its time differs.
  EventKey key{total && !file.turn.empty() ? file.turn : timestamp, total, last};
  const std::optional<Date> date = timestamp_date(timestamp);
  if (!date || std::chrono::sys_days(*date) < std::chrono::sys_days(start))
    return;
  if (!seen.insert(std::move(key)).second)
    return;
  // Input is stored without its cached part: 500 with 300 cached becomes input 200 and cache_read
  // 300. The cap keeps the subtraction from wrapping when cached exceeds input. The final 0 is
  // cache_write, which Raw has no count for.
  cached = std::min(cached, input);
  out.push_back(Request{file.model, file.folder, Tokens{input - cached, output, cached, 0}, *date});
}

template <class Key>
std::vector<std::pair<Key, Tokens>> sorted_by_sum(std::map<Key, Tokens> table) {
  std::vector<std::pair<Key, Tokens>> rows(std::make_move_iterator(table.begin()), std::make_move_iterator(table.end()));
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.second.sum() > b.second.sum(); });
  return rows;
}

}  // namespace

std::uint64_t Tokens::sum() const {
  return add_saturating(add_saturating(input, output), add_saturating(cache_read, cache_write));
}

void Tokens::add(const Tokens& other) {
  input = add_saturating(input, other.input);
  output = add_saturating(output, other.output);
  cache_read = add_saturating(cache_read, other.cache_read);
  cache_write = add_saturating(cache_write, other.cache_write);
}

Roots Roots::system() {
  // A variable that is set names the folder; set but empty it names none,
  // rather than the current folder.
  // The home folder is the one the agents themselves take: USERPROFILE
  // when it is set, else HOME.
  const char* home = std::getenv("USERPROFILE");
  if (!home)
    home = std::getenv("HOME");
  auto root = [home](const char* variable, const char* below) -> std::optional<fs::path> {
    if (const char* value = std::getenv(variable))
      return *value ? std::optional<fs::path>(value) : std::nullopt;
    // Without a home there is no root, since the folder name alone would be a path relative to the
    // current folder.
    if (!home || !*home)
      return std::nullopt;
    return fs::path(home) / below;
  };
  return Roots{root("CLAUDE_CONFIG_DIR", ".claude"), root("CODEX_HOME", ".codex")};
}

std::optional<Date> local_date(std::int64_t seconds_since_epoch) {
  if (seconds_since_epoch < std::numeric_limits<std::time_t>::min() ||
      seconds_since_epoch > std::numeric_limits<std::time_t>::max())
    return std::nullopt;
  auto tm = base::system::localtime_r(static_cast<std::time_t>(seconds_since_epoch));
  if (!tm)
    return std::nullopt;
  // tm counts years from 1900 and months from 0, so tm_year 125 and tm_mon 2 mean March 2025.
  Date date{std::chrono::year(tm->tm_year + 1900), std::chrono::month(static_cast<unsigned>(tm->tm_mon + 1)),
            std::chrono::day(static_cast<unsigned>(tm->tm_mday))};
  if (!date.ok())
    return std::nullopt;
  return date;
}

Date local_today() {
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  // Falls back to the UTC date when the local one cannot be worked out.
  return local_date(static_cast<std::int64_t>(now))
      .value_or(Date(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())));
}

// Goes back 29 days because today is itself one of the 30: from 30 March the window starts on 1
// March.
Date start_date(Date today) { return Date(std::chrono::sys_days(today) - std::chrono::days(29)); }

std::vector<fs::path> logs(const std::vector<fs::path>& folders) {
  struct timespec cutoff {};
  ::clock_gettime(CLOCK_REALTIME, &cutoff);
  // k_log_age is 31 days, a day more than the window, so a log last written early on the window's
  // first date is still opened.
  cutoff.tv_sec -= static_cast<time_t>(k_log_age.count());
  std::vector<fs::path> found;
  std::vector<fs::path> stack(folders.rbegin(), folders.rend());
  while (!stack.empty()) {
    const fs::path folder = std::move(stack.back());
    stack.pop_back();
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error)
      continue;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
      if (error)
        break;
      const fs::directory_entry& entry = *entries;
      std::error_code type_error;
      // symlink_status does not follow links, so a link to a folder counts as neither folder nor
      // file here, and the walk cannot run in circles through it.
      const fs::file_status status = entry.symlink_status(type_error);
      if (type_error)
        continue;
      if (fs::is_directory(status)) {
        stack.push_back(entry.path());
        continue;
      }
      if (!fs::is_regular_file(status) || !is_log_name(entry.path()))
        continue;
      auto info = base::system::fstatat(AT_FDCWD, entry.path().c_str(), AT_SYMLINK_NOFOLLOW);
      if (!info || !S_ISREG(info->st_mode) || timespec_before(info->st_mtim, cutoff))
        continue;
      found.push_back(entry.path());
    }
    if (error)
      continue;
  }
  // The order affects the result: merge keeps the first copy of a request, and codex_files the
  // first copy of an event.
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<Keyed> claude_file(const fs::path& path, Date start) {
  std::vector<Keyed> out;
  Lines lines(path);
  if (!lines.open())
    return out;
  std::string line;
  while (lines.next(line) == Lines::Got::Line) {
    // A text search spares other lines the JSON decode. The words may also stand elsewhere in a
    // line, so the decoded type is checked again below.
    if (line.find("\"usage\"") == std::string::npos || line.find("\"assistant\"") == std::string::npos)
      continue;
    base::Result<ClaudeLine> decoded = json::decode<ClaudeLine>(line);
    if (!decoded || !decoded->message || decoded->type != "assistant" || !decoded->timestamp)
      continue;
    const std::optional<Date> date = timestamp_date(*decoded->timestamp);
    if (!date || std::chrono::sys_days(*date) < std::chrono::sys_days(start))
      continue;
    const ClaudeMessage& message = *decoded->message;
    Tokens tokens;
    if (message.usage) {
      tokens.input = message.usage->input_tokens.value_or(0);
      tokens.output = message.usage->output_tokens.value_or(0);
      tokens.cache_read = message.usage->cache_read_input_tokens.value_or(0);
      tokens.cache_write = message.usage->cache_creation_input_tokens.value_or(0);
    }
    std::optional<std::string> key;
    if (message.id && decoded->requestId)
      key = *message.id + ":" + *decoded->requestId;
    out.push_back(Keyed{std::move(key),
                        Request{message.model.value_or(""), decoded->cwd.value_or(""), tokens, *date}});
  }
  return out;
}

std::size_t worker_count() {
  const unsigned processors = std::thread::hardware_concurrency();
  if (processors == 0)
    return 2;
  return std::clamp<std::size_t>(processors, 2, 8);
}

// Several threads call read at once, so it must not change shared state unguarded, and an
// exception leaving it would end the process.
std::vector<std::vector<Keyed>> per_file(const std::vector<fs::path>& files, std::size_t workers,
                                         const std::function<std::vector<Keyed>(const fs::path&)>& read) {
  std::vector<std::vector<Keyed>> slots(files.size());
  const std::size_t count = std::min(std::max<std::size_t>(workers, 1), files.size());
  if (count == 0)
    return slots;
  std::atomic<std::size_t> next{0};
  std::vector<std::vector<std::pair<std::size_t, std::vector<Keyed>>>> results(count);
  {
    // The threads join as this block closes, so results is complete and no longer written to when
    // it is gathered below.
    std::vector<std::jthread> threads;
    threads.reserve(count);
    for (std::size_t t = 0; t < count; ++t)
      threads.emplace_back([&, t] {
        for (;;) {
          // Hands out each index once, so no file is read twice. Relaxed order is enough: a thread
          // writes to its own results[t], and the join makes those writes visible.
          const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
          if (index >= files.size())
            return;
          results[t].emplace_back(index, read(files[index]));
        }
      });
  }
  for (auto& list : results)
    for (auto& [index, requests] : list)
      slots[index] = std::move(requests);
  return slots;
}

// A request logged with output 1 and again with 250 becomes one request with output 250, not 251.
// The first copy gives the model, folder, date and place in the list.
std::vector<Request> merge(std::vector<std::vector<Keyed>> files) {
  std::vector<Request> requests;
  std::unordered_map<std::string, std::size_t> positions;
  for (auto& file : files)
    for (Keyed& keyed : file) {
      if (!keyed.key) {
        requests.push_back(std::move(keyed.request));
        continue;
      }
      // requests.size() is the index a new request is about to get, so its push_back must come
      // before any other. An index stays valid while the vector grows, as a pointer would not.
      auto [at, fresh] = positions.try_emplace(std::move(*keyed.key), requests.size());
      if (fresh) {
        requests.push_back(std::move(keyed.request));
        continue;
      }
      Tokens& kept = requests[at->second].tokens;
      const Tokens& other = keyed.request.tokens;
      kept.input = std::max(kept.input, other.input);
      kept.output = std::max(kept.output, other.output);
      kept.cache_read = std::max(kept.cache_read, other.cache_read);
      kept.cache_write = std::max(kept.cache_write, other.cache_write);
    }
  return requests;
}

std::optional<Raw> raw(const json::Value& value) {
  const std::optional<std::uint64_t> input = unsigned_at(value, "input_tokens");
  const std::optional<std::uint64_t> output = unsigned_at(value, "output_tokens");
  if (!input || !output)
    return std::nullopt;
  // codex_line reads positions 0, 1 and 2 as input, cached and output, so this order must hold.
  return Raw{*input, unsigned_at(value, "cached_input_tokens").value_or(0), *output,
             unsigned_at(value, "reasoning_output_tokens").value_or(0), unsigned_at(value, "total_tokens").value_or(0)};
}

std::vector<Request> codex_files(const std::vector<fs::path>& files, Date start) {
  std::vector<Request> out;
  // Shared by the files of this call, so an event repeated in a second log counts once. CodexFile
  // below starts anew for each file, so totals are not compared across files.
  std::set<EventKey> seen;
  std::string line;
  for (const fs::path& path : files) {
    Lines lines(path);
    if (!lines.open())
      continue;
    CodexFile file;
    while (lines.next(line) == Lines::Got::Line) {
      if (line.find("token_count") == std::string::npos && line.find("turn_context") == std::string::npos &&
          line.find("session_meta") == std::string::npos)
        continue;
      base::Result<json::Value> parsed = json::parse(line);
      if (!parsed)
        continue;
      codex_line(*parsed, file, seen, start, out);
    }
  }
  return out;
}

History summarize(const std::vector<Request>& requests) {
  History history;
  std::map<std::chrono::sys_days, Tokens> days;
  std::map<std::string, Tokens> models;
  std::map<std::string, Tokens> projects;
  for (const Request& request : requests) {
    // Skipped before the maps are touched, so a request without tokens makes no empty row for its
    // day, model or folder.
    if (request.tokens.sum() == 0)
      continue;
    history.total.add(request.tokens);
    days[std::chrono::sys_days(request.date)].add(request.tokens);
    models[request.model].add(request.tokens);
    projects[request.project].add(request.tokens);
  }
  for (auto it = days.rbegin(); it != days.rend(); ++it)
    history.days.emplace_back(Date(it->first), it->second);
  // std::map orders std::string byte by byte, so a stable sort by sum keeps
  // equal sums in name order.
  history.models = sorted_by_sum(std::move(models));
  history.projects = sorted_by_sum(std::move(projects));
  return history;
}

History read(const Roots& roots) {
  // Taken once, so both agents share one window even if midnight passes during the read.
  const Date start = start_date(local_today());
  std::vector<Request> requests;
  if (roots.claude) {
    const std::vector<fs::path> files = logs({*roots.claude / "projects"});
    // These files can be read in parallel because merge resolves duplicates afterwards; the Codex
    // reader updates its set of seen events as it goes and takes files one by one.
    requests = merge(per_file(files, worker_count(), [start](const fs::path& path) { return claude_file(path, start); }));
  }
  if (roots.codex) {
    std::vector<Request> codex = codex_files(logs({*roots.codex / "sessions", *roots.codex / "archived_sessions"}), start);
    requests.insert(requests.end(), std::make_move_iterator(codex.begin()), std::make_move_iterator(codex.end()));
  }
  return summarize(requests);
}

}  // namespace desktop::ai::usage_history
