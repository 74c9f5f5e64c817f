// The parallel walk that builds the index, and the scored name search.
#include "desktop/files/fs/index.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <queue>
#include <thread>

#include "base/text.h"
#include "desktop/files/fs/text.h"
#include "engine/walk/walker.h"

namespace desktop::files::fs {

namespace stdfs = std::filesystem;

namespace {

// Walks a project on several threads into a sorted list of files, then ranks that list against a
// typed query. `SearchFile::make` stores each name lower-cased with forward slashes, and
// `normalize_query` treats the query alike, so `score` can compare plain bytes. `search` returns
// positions, which mean something only for the list it was given, and the list's order settles
// equal scores. Both the walk and the search poll a cancel flag.
std::size_t walker_threads() {
  const unsigned processors = std::thread::hardware_concurrency();
  if (processors == 0) return 2;
  return std::clamp<std::size_t>(processors, 2, 8);
}

// Applied to names and queries alike, so "src\main" typed with a backslash finds "src/main".
std::string slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

}  // namespace

SearchFile SearchFile::make(stdfs::path relative) {
  SearchFile file;
  file.display = slashes(lossy(relative));
  file.lower = fs::lower(file.display);
  // Moved last, since the display text is made from `relative`.
  file.path = std::move(relative);
  return file;
}

// The path settles names that differ only in case, so the order does not depend on which thread
// delivered a file first.
bool index_order(const SearchFile& a, const SearchFile& b) {
  if (a.lower != b.lower) return a.lower < b.lower;
  return a.path.compare(b.path) < 0;
}

// A cancelled walk still returns the files gathered so far, sorted, and does not set `truncated`
// for it; the caller has to consult its own flag.
Index index(const stdfs::path& root, std::shared_ptr<std::atomic<bool>> cancel) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point started = Clock::now();

  engine::walk::WalkOptions options;
  options.ignore_files = engine::walk::IgnoreFiles::GitIgnore;
  options.skipped_names = {".git", ".hg", ".svn"};
  options.threads = walker_threads();

  // Guards `files` alone; the flag and the counter are atomic. The sort below takes no lock, so it
  // relies on `run` returning only after the last visitor has finished.
  std::mutex mutex;
  std::vector<SearchFile> files;
  std::atomic<bool> truncated{false};
  std::atomic<std::size_t> unreadable{0};
  engine::walk::Walker walker(root, options);
  walker.run([&]() -> engine::walk::Visitor {
    return [&](const engine::walk::Entry& entry) {
      if (cancel->load(std::memory_order_relaxed) || truncated.load(std::memory_order_relaxed))
        return engine::walk::Visit::Quit;
      if (entry.kind == engine::walk::Kind::Error) {
        unreadable.fetch_add(1, std::memory_order_relaxed);
        return engine::walk::Visit::Continue;
      }
      if (entry.kind != engine::walk::Kind::File) return engine::walk::Visit::Continue;
      // Made outside the lock: the lower-casing is the costly part.
      SearchFile file = SearchFile::make(stdfs::path(std::string(entry.relative)));
      std::lock_guard lock(mutex);
      // Tested when one more file turns up, so a project with exactly `k_index_cap` files is not
      // marked truncated.
      if (files.size() >= k_index_cap) {
        truncated.store(true, std::memory_order_relaxed);
        return engine::walk::Visit::Quit;
      }
      files.push_back(std::move(file));
      return engine::walk::Visit::Continue;
    };
  });

  std::sort(files.begin(), files.end(), index_order);
  Index result;
  result.files = std::make_shared<const std::vector<SearchFile>>(std::move(files));
  result.unreadable = unreadable.load();
  result.truncated = truncated.load();
  const auto elapsed = Clock::now() - started;
  result.elapsed_ms =
      elapsed.count() < 0 ? 0 : static_cast<unsigned __int128>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  return result;
}

std::string normalize_query(std::string_view query) {
  return slashes(lower(base::unicode::trim(query)));
}

// The forward pass finds the earliest end of a match, and the backward pass pulls the other bytes
// up close to it and adds the points. For "app" in "src/app.cpp" the length costs 2, the two "p"
// earn 36 each (22 adjacent, 14 in the file name) and the "a" after the slash earns 52, giving
// 122.
std::optional<std::int32_t> score(std::string_view lower, std::string_view query) {
  // An empty query matches everything, shorter names first: "a.c" scores -3.
  if (query.empty()) return -static_cast<std::int32_t>(std::min<std::size_t>(lower.size(), INT32_MAX));
  if (lower.empty()) return std::nullopt;
  // Forward: the first possible position of each byte in turn.
  // Names are short: one pass over the bytes beats a search call per byte.
  std::size_t last = 0;
  {
    std::size_t q = 0;
    const std::size_t wanted = query.size();
    const char* bytes = lower.data();
    const std::size_t length = lower.size();
    std::size_t i = 0;
    for (; i < length; ++i) {
      if (bytes[i] != query[q]) continue;
      if (++q == wanted) break;
    }
    if (q != wanted) return std::nullopt;
    last = i;
  }
  const auto slash = lower.rfind('/');
  const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  std::int64_t total = -static_cast<std::int64_t>(lower.size() / 4);
  // Backward: the right-most position of each byte at or before the cursor.
  std::size_t cursor = last;
  std::size_t next = 0;
  for (std::size_t q = query.size(); q-- > 0;) {
    std::size_t p = cursor;
    while (lower[p] != query[q]) --p;  // The forward pass proved a match exists.
    // The last query byte has no successor, so it is treated as adjacent and earns the full 22.
    if (q == query.size() - 1) next = p + 1;
    if (p + 1 == next) {
      total += 22;
    } else {
      // One skipped byte earns 9, and twelve or more cost 2, so a distant match is not punished
      // without end.
      const std::size_t gap = next - p - 1;
      total += 10 - static_cast<std::int64_t>(std::min<std::size_t>(gap, 12));
    }
    if (p >= name_start) total += 14;
    if (p == 0) {
      total += 16;
    } else {
      const char before = lower[p - 1];
      if (before == ' ' || before == '-' || before == '.' || before == '/' || before == '@' || before == '_')
        total += 16;
    }
    next = p;
    cursor = p == 0 ? 0 : p - 1;
  }
  // Rewards a query that is the whole file name, extension included.
  if (lower.substr(name_start) == query) total += 80;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(total, INT32_MIN, INT32_MAX));
}

std::vector<std::size_t> search(const std::vector<SearchFile>& files, std::string_view query,
                                const std::atomic<bool>& cancel) {
  const std::string normalized = normalize_query(query);
  struct Candidate {
    std::int32_t score;
    std::size_t position;
  };
  // "Better" is a higher score, then a smaller position; the heap keeps the
  // worst of the best on top.
  auto better = [](const Candidate& a, const Candidate& b) {
    return a.score != b.score ? a.score > b.score : a.position < b.position;
  };
  std::priority_queue<Candidate, std::vector<Candidate>, decltype(better)> heap(better);
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Polled once per 256 files to keep the check cheap. A cancelled search returns the same empty
    // list as one without matches.
    if (i % 256 == 0 && cancel.load(std::memory_order_relaxed)) return {};
    // The texts lie apart on the heap and each test is a chain of dependent
    // steps, so the next ones are fetched ahead.
    if (i + 8 < files.size()) __builtin_prefetch(files[i + 8].lower.data());
    const std::string& lower = files[i].lower;
    if (!normalized.empty() && lower.empty()) continue;
    const auto found = score(lower, normalized);
    if (!found) continue;
    const Candidate candidate{*found, i};
    if (heap.size() < k_search_results) {
      heap.push(candidate);
    } else if (better(candidate, heap.top())) {
      heap.pop();
      heap.push(candidate);
    }
  }
  std::vector<Candidate> best;
  best.reserve(heap.size());
  while (!heap.empty()) {
    best.push_back(heap.top());
    heap.pop();
  }
  // The heap gives up its worst entry first, so the results are put in best-first order here.
  std::sort(best.begin(), best.end(), better);
  std::vector<std::size_t> positions;
  positions.reserve(best.size());
  for (const Candidate& candidate : best) positions.push_back(candidate.position);
  return positions;
}

}  // namespace desktop::files::fs
