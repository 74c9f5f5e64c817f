// How the thread list is arranged, and the clock of thread times.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/codec.h"
#include "fendrel/shared_string/shared_string.h"

namespace desktop::ai::thread_view {

enum class GroupBy { None, Date, Custom, Inbox, Provider };
enum class SortBy { Created, Activity, Name };

struct ThreadView {
  // Archived threads are shown.
  bool archived = false;
  GroupBy group = GroupBy::None;
  SortBy sort = SortBy::Created;
  // Section keys.
  std::set<std::string> collapsed;
  // Per grouping, the chosen order of its sections.
  std::vector<std::pair<std::string, std::vector<std::string>>> order;

  // Back to the default arrangement; folded sections stay folded.
  void reset() {
    archived = false;
    sort = SortBy::Created;
    group = GroupBy::None;
    order.clear();
  }

  // Whether the list is arranged otherwise than by default: what lights the
  // Arrange trigger and offers its Reset. A folded section counts, even
  // one of a grouping no longer shown, so the trigger tells that folds are
  // kept; a Reset keeps them, and the trigger stays lit after it. A chosen
  // section order alone does not count.
  bool arranged() const {
    return archived || sort != SortBy::Created || group != GroupBy::None || !collapsed.empty();
  }

  friend bool operator==(const ThreadView&, const ThreadView&) = default;
};

// Whole seconds since 1970-01-01 00:00 UTC, the fraction dropped. Read from
// the system clock unless a test clock is set.
std::int64_t now();

// The clock `now` reads; nullptr restores the system clock. Meant for tests,
// which set it before the panel runs.
using Clock = std::int64_t (*)();
void set_clock(Clock clock);

// The date section of a stamp: 0 today (or later), 1 yesterday, 2 the
// previous 7 days, 3 the previous 30 days, 4 older, never or off the
// calendar. Days are calendar days in the local time zone.
int date_bucket(std::int64_t stamp);

// The date sections of many stamps against one reading of the clock: the
// same answers as `date_bucket`, with today's date read once and each UTC
// day's offset from UTC read once when it is the same at both ends of that
// day (a day with a change of offset reads every stamp on its own).
// Threading: one thread; meant for one pass over a list.
class DateBuckets {
 public:
  DateBuckets() : DateBuckets(now()) {}
  explicit DateBuckets(std::int64_t now);
  int bucket(std::int64_t stamp);

 private:
  std::optional<std::int64_t> local_day(std::int64_t stamp);

  std::optional<std::int64_t> m_today;
  // UTC day → its offset from UTC in seconds, or none for a day whose
  // offset changes (or that is off the calendar).
  std::unordered_map<std::int64_t, std::optional<std::int64_t>> m_offsets;
  // The day looked up last and its offset.
  std::optional<std::pair<std::int64_t, std::optional<std::int64_t>>> m_last;
};

// `text` with every run of blank code points made one space and the ends
// trimmed; `blank` is asked about each code point (-1 for a malformed
// sequence, which is otherwise kept as its bytes). `characters`, when
// given, gets the code points of the result, a malformed sequence counting
// as one.
using BlankTest = bool (*)(std::int32_t code_point);
std::string collapse_blanks(std::string_view text, BlankTest blank, std::size_t* characters = nullptr);

// A thread's title as its row shows it: one line, with control characters
// and line breaks as spaces, white-space runs as one space, the ends trimmed,
// bytes that are not UTF-8 replaced, and past `most` graphemes cut on a
// grapheme boundary with an ellipsis.
std::string row_title(std::string_view title, std::size_t most = 120);

// The label of a date section.
std::string_view date_label(int bucket);

// The items in the user's saved order of their keys: items whose key is
// listed come in the order of the list; each other item follows the item that
// came just before it in the input (the first at the very front). Every item
// is returned once.
template <class Item, class KeyOf>
std::vector<Item> arrange(std::vector<Item> items, const std::vector<std::string>& order, KeyOf key_of) {
  if (order.empty() || items.empty())
    return items;
  const std::size_t count = items.size();
  // Each item's rank in `order` (its key's first place), or none.
  std::vector<std::optional<std::size_t>> rank(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view key = key_of(items[i]);
    const auto at = std::find(order.begin(), order.end(), key);
    if (at != order.end())
      rank[i] = static_cast<std::size_t>(at - order.begin());
  }
  std::vector<std::size_t> placed;
  placed.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    if (rank[i])
      placed.push_back(i);
  std::stable_sort(placed.begin(), placed.end(), [&](std::size_t a, std::size_t b) { return *rank[a] < *rank[b]; });
  for (std::size_t i = 0; i < count; ++i) {
    if (rank[i])
      continue;
    if (i == 0) {
      placed.insert(placed.begin(), i);
      continue;
    }
    const auto before = std::find(placed.begin(), placed.end(), i - 1);
    placed.insert(before + 1, i);
  }
  std::vector<Item> out;
  out.reserve(count);
  for (std::size_t i : placed)
    out.push_back(std::move(items[i]));
  return out;
}

}  // namespace desktop::ai::thread_view

namespace desktop::ai {

// One row of the thread list.
struct ThreadRow {
  // A section header; `count` is its thread rows, children included, folded
  // or not. `group` is the custom group's name for a "group:" key.
  struct Section {
    std::string key;
    fendrel::SharedString label;
    std::optional<fendrel::SharedString> group;
    std::size_t count = 0;
    friend bool operator==(const Section&, const Section&) = default;
  };
  // A thread at the top level, by its index in the panel's threads.
  struct Thread {
    std::size_t index = 0;
    friend bool operator==(const Thread&, const Thread&) = default;
  };
  // A fork shown under its parent.
  struct Child {
    std::size_t index = 0;
    friend bool operator==(const Child&, const Child&) = default;
  };
  std::variant<Section, Thread, Child> row;

  // The index of the row's thread, at the top level or under its parent;
  // none for a section header.
  std::optional<std::size_t> thread_index() const {
    if (const auto* top = std::get_if<Thread>(&row))
      return top->index;
    if (const auto* child = std::get_if<Child>(&row))
      return child->index;
    return std::nullopt;
  }

  friend bool operator==(const ThreadRow&, const ThreadRow&) = default;
};

}  // namespace desktop::ai
