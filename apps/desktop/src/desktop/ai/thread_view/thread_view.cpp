// The thread clock, date sections, and the rows of the thread list.
#include "desktop/ai/thread_view/thread_view.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <limits>
#include <memory>
#include <unordered_map>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/model.h"
#include "desktop/files/fs/text.h"
#include "engine/protocol/options.h"

namespace desktop::ai {

namespace {

// Null means the system clock. now() reads this on each call, and set_clock() can swap it from
// another thread, hence the atomic.
std::atomic<thread_view::Clock> g_thread_clock{nullptr};

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
std::int64_t civil_days(std::int64_t year, unsigned month, unsigned day) {
  // The year is counted from March, so January and February belong to the year before and the leap
  // day falls at its end. 1970-01-01 gives year 1969, era 4, year_of_era 369, day_of_year 306 and
  // day_of_era 135080; 4 * 146097 + 135080 - 719468 is 0.
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero, so a negative year is first moved down by 399 to get the
  // floor. That keeps year_of_era within 0 to 399 and its unsigned cast valid.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<std::uint64_t>(year - era * 400);
  const unsigned shifted = month > 2 ? month - 3 : month + 9;
  const std::uint64_t day_of_year = (153 * shifted + 2) / 5 + day - 1;
  const std::uint64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// The local time of a stamp, or none off the calendar.
std::optional<std::tm> local_time(std::int64_t stamp) {
  // Checked before the cast, which would change the value where time_t is narrower than 64 bits.
  if (stamp > std::numeric_limits<std::time_t>::max() || stamp < std::numeric_limits<std::time_t>::min())
    return std::nullopt;
  const auto seconds = static_cast<std::time_t>(stamp);
  std::tm local{};
  // The conversion fails when the year does not fit tm_year; callers then put the stamp under
  // "Older".
  if (localtime_r(&seconds, &local) == nullptr)
    return std::nullopt;
  return local;
}

// The local calendar day of a stamp, or none off the calendar.
std::optional<std::int64_t> local_day(std::int64_t stamp) {
  const std::optional<std::tm> local = local_time(stamp);
  if (!local)
    return std::nullopt;
  // tm_year counts from 1900 and tm_mon from 0, while civil_days takes the full year and months
  // from 1.
  return civil_days(static_cast<std::int64_t>(local->tm_year) + 1900, static_cast<unsigned>(local->tm_mon + 1),
                    static_cast<unsigned>(local->tm_mday));
}

constexpr std::int64_t k_day_seconds = 86400;

// Floor division by a positive divisor.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  // C++ division rounds toward zero, which would put stamps just before 1970 on the wrong day. For
  // -14400 / 86400, q is 0 with a remainder, so the result is -1.
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Takes how many calendar days ago a stamp was, not elapsed hours: 23:59 yesterday is 1 even at
// 00:01. A day in the future is negative and counts as today; 7 still gives bucket 2, 8 gives 3
// and 31 gives 4.
int bucket_of(std::int64_t d) {
  if (d <= 0)
    return 0;
  if (d == 1)
    return 1;
  if (d <= 7)
    return 2;
  if (d <= 30)
    return 3;
  return 4;
}

}  // namespace

// Today is worked out once, so all stamps put through one object are measured against the same
// day, even if midnight passes during the work.
thread_view::DateBuckets::DateBuckets(std::int64_t now) : m_today(::desktop::ai::local_day(now)) {}

// Gives the same day as the free local_day, but converts through the C library at most twice for a
// UTC day whose offset holds steady, however many stamps fall on it. Lookups fill m_offsets and
// m_last, so the object changes as it is used.
std::optional<std::int64_t> thread_view::DateBuckets::local_day(std::int64_t stamp) {
  // Far from the ends of the range only, so the day's ends never overflow.
  constexpr std::int64_t k_margin = 4 * k_day_seconds;
  if (stamp <= std::numeric_limits<std::int64_t>::min() + k_margin ||
      stamp >= std::numeric_limits<std::int64_t>::max() - k_margin)
    return ::desktop::ai::local_day(stamp);
  const std::int64_t utc_day = floor_div(stamp, k_day_seconds);
  // Lists come in time order mostly: the day before is often the day now.
  if (!m_last || m_last->first != utc_day) {
    // A new entry starts as none and stays so unless the check below finds one offset. That "none"
    // is remembered too, so a day with a clock change is not probed again.
    auto [at, fresh] = m_offsets.try_emplace(utc_day);
    if (fresh) {
      const std::optional<std::tm> first = local_time(utc_day * k_day_seconds);
      const std::optional<std::tm> last = local_time(utc_day * k_day_seconds + k_day_seconds - 1);
      // Equal offsets in the first and last second let the whole UTC day be handled by plain
      // arithmetic. When they differ, as on a daylight saving change, each stamp of that day takes
      // the full conversion.
      if (first && last && first->tm_gmtoff == last->tm_gmtoff)
        at->second = static_cast<std::int64_t>(first->tm_gmtoff);
    }
    m_last = std::pair{utc_day, at->second};
  }
  if (!m_last->second)
    return ::desktop::ai::local_day(stamp);
  // With an offset of 7200, stamp 82800 (23:00 UTC on day 0) becomes 90000, which is local day 1.
  // With -18000, stamp 3600 becomes -14400, which is day -1.
  return floor_div(stamp + *m_last->second, k_day_seconds);
}

// A stamp of zero or less counts as unset and goes to "Older", as does any stamp when today could
// not be worked out.
int thread_view::DateBuckets::bucket(std::int64_t stamp) {
  if (stamp <= 0 || !m_today)
    return 4;
  const std::optional<std::int64_t> day = local_day(stamp);
  if (!day)
    return 4;
  return bucket_of(*m_today - *day);
}

std::int64_t thread_view::now() {
  // Loaded once into a local, so the pointer tested is the one called even if set_clock() runs in
  // between.
  if (const Clock clock = g_thread_clock.load(std::memory_order_acquire))
    return clock();
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Passing null goes back to the system clock. The release store pairs with the acquire load in
// now(), so whatever the caller prepared for the clock is visible when it is called.
void thread_view::set_clock(Clock clock) { g_thread_clock.store(clock, std::memory_order_release); }

// For a single stamp: it reads the clock and converts both times on each call. Passes over many
// threads use DateBuckets, which gives the same buckets.
int thread_view::date_bucket(std::int64_t stamp) {
  if (stamp <= 0)
    return 4;
  const std::optional<std::int64_t> day = local_day(stamp);
  const std::optional<std::int64_t> today = local_day(now());
  if (!day || !today)
    return 4;
  return bucket_of(*today - *day);
}

// Turns each run of blanks into one space and drops those at both ends, so "  a  b " becomes "a b"
// with a count of 3. The count is of code points written, the joining spaces included.
std::string thread_view::collapse_blanks(std::string_view text, BlankTest blank, std::size_t* characters) {
  std::string out;
  out.reserve(text.size());
  std::size_t count = 0;
  bool pending_space = false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // U8_NEXT works with 32-bit offsets, so the length is clamped to what they can hold.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::int32_t at = 0;
  while (at < length) {
    const std::int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    // U8_NEXT gives a negative value for malformed bytes; the test sees them as -1 and decides
    // whether they are blank.
    if (blank(c < 0 ? -1 : c)) {
      // The space is only noted here and written before the next character that is not blank.
      // Leading blanks find `out` empty and trailing ones meet no further character, so neither
      // leaves a space.
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) {
      out.push_back(' ');
      ++count;
      pending_space = false;
    }
    out.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
    ++count;
  }
  if (characters)
    *characters = count;
  return out;
}

// Cuts a title to at most `most` user-perceived characters and adds an ellipsis when something was
// cut. Should ICU fail, the whole cleaned line is returned rather than a cut that might split a
// character.
std::string thread_view::row_title(std::string_view title, std::size_t most) {
  // Control characters and line breaks read as blanks on a row's one line.
  std::string line = collapse_blanks(files::fs::lossy(title), [](std::int32_t c) {
    return c < 0 || u_isUWhiteSpace(c) || u_charType(c) == U_CONTROL_CHAR || u_charType(c) == U_LINE_SEPARATOR ||
           u_charType(c) == U_PARAGRAPH_SEPARATOR;
  });
  // Cheap bound first: fewer code points than `most` cannot be more graphemes.
  if (line.size() <= most)
    return line;
  UErrorCode status = U_ZERO_ERROR;
  // ICU calls do nothing once the status holds a failure, so one check after both opens is enough.
  // `breaks` is declared after `ut` and so is closed first, while the text it reads is still open.
  std::unique_ptr<UText, decltype(&utext_close)> ut(
      utext_openUTF8(nullptr, line.data(), static_cast<std::int64_t>(line.size()), &status), &utext_close);
  std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status),
                                                                 &ubrk_close);
  if (U_FAILURE(status))
    return line;
  ubrk_setUText(breaks.get(), ut.get(), &status);
  if (U_FAILURE(status))
    return line;
  // Boundaries over a UTF-8 UText are byte offsets, so they can index `line` directly. After
  // `most` steps the boundary is the end of the last character kept; if that is the end of the
  // line, nothing has to be cut.
  std::int32_t boundary = ubrk_first(breaks.get());
  for (std::size_t count = 0; count < most && boundary != UBRK_DONE; ++count)
    boundary = ubrk_next(breaks.get());
  if (boundary == UBRK_DONE || static_cast<std::size_t>(boundary) >= line.size())
    return line;
  line.resize(static_cast<std::size_t>(boundary));
  // A cut right after a word would leave a space before the ellipsis: "ab cd" with `most` 3 is cut
  // to "ab " and ends as "ab…".
  while (!line.empty() && line.back() == ' ')
    line.pop_back();
  return line + "…";
}

std::string_view thread_view::date_label(int bucket) {
  switch (bucket) {
    case 0: return "Today";
    case 1: return "Yesterday";
    case 2: return "Previous 7 days";
    case 3: return "Previous 30 days";
    default: return "Older";
  }
}

// ---------------------------------------------------------------------------
// Listed threads and their order.

std::vector<std::size_t> Ai::sorted_threads() const {
  // Each thread's keys copied once into a compact record, so that the sort
  // reads neither the threads nor a lower-cased title more than once.
  struct Keyed {
    // Pinned threads first, by rank; then the ordering's stamp (newest
    // first) or title, then the id.
    bool unpinned = true;
    std::uint64_t rank = 0;
    std::int64_t stamp = 0;
    std::uint64_t id = 0;
    // The place in `threads`, which is what callers get back; `id` serves only to break ties.
    std::size_t index = 0;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(threads.size());
  const thread_view::SortBy sort = thread_view.sort;
  for (std::size_t i = 0; i < threads.size(); ++i) {
    const Thread& thread = threads[i];
    if (thread.archived != thread_view.archived)
      continue;
    // Activity earlier than the creation time is ignored. section_code() takes its date from the
    // same formula; if the two differed, threads would sit under dates that do not match their
    // order.
    const std::int64_t stamp =
        sort == thread_view::SortBy::Activity ? std::max(thread.created, thread.activity) : thread.created;
    keyed.push_back(Keyed{!thread.pinned, thread.pinned ? thread.pin_rank : 0, stamp, thread.id, i});
  }
  // Only called when the two differ in pinning or rank. Unpinned threads all carry rank 0, so
  // between them the comparison falls through to title or stamp.
  const auto pins = [](const Keyed& a, const Keyed& b) {
    if (a.unpinned != b.unpinned)
      return b.unpinned;
    return a.rank < b.rank;
  };
  if (sort == thread_view::SortBy::Name) {
    // Lower-cased once per thread, not once per comparison.
    std::vector<std::string> titles(threads.size());
    // Filled for the listed threads only but indexed by place in `threads`, so the comparison
    // finds a title without a lookup.
    for (const Keyed& k : keyed)
      titles[k.index] = files::fs::lower(files::fs::lossy(threads[k.index].title.view()));
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
      if (a.unpinned != b.unpinned || a.rank != b.rank)
        return pins(a, b);
      const int order = titles[a.index].compare(titles[b.index]);
      if (order != 0)
        return order < 0;
      return a.id < b.id;
    });
  } else {
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
      if (a.unpinned != b.unpinned || a.rank != b.rank)
        return pins(a, b);
      if (a.stamp != b.stamp)
        return a.stamp > b.stamp;
      // Between equal stamps the larger id comes first, while equal names put the smaller id
      // first. The id settles the order, so ties do not move between calls.
      return a.id > b.id;
    });
  }
  std::vector<std::size_t> listed;
  listed.reserve(keyed.size());
  for (const Keyed& k : keyed)
    listed.push_back(k.index);
  return listed;
}

namespace {

// A thread's section without its texts, so a pass over the list makes no
// text for a thread whose section it has met already.
enum class SectionKind : std::uint8_t { Pinned, Date, Provider, Group, Ungrouped, Snoozed, Settled, Working, Inbox };
// Must equal the number of SectionKind values: thread_rows() sizes its table of fixed sections by
// it and indexes that table by kind, so a new kind needs this raised.
constexpr std::size_t k_section_kinds = 9;
// Room for the largest number a kind carries: a provider or a date bucket.
constexpr std::size_t k_section_numbers = 16;

struct SectionCode {
  SectionKind kind = SectionKind::Pinned;
  // The date bucket or the provider.
  std::uint32_t number = 0;
};

// Returns none only when the list is not grouped. thread_rows() and section() both decide through
// here, which keeps a thread's header and its section in agreement.
std::optional<SectionCode> section_code(const Thread& thread, const thread_view::ThreadView& view,
                                        thread_view::DateBuckets& buckets, std::int64_t now) {
  using thread_view::GroupBy;
  switch (view.group) {
    case GroupBy::None: return std::nullopt;
    // The order of these tests is the precedence: a pinned thread that is snoozed shows under
    // Snoozed, not Pinned. Snoozing ends at the exact second of snoozed_until, and a busy thread
    // with something in `pending` stays in Inbox.
    case GroupBy::Inbox:
      if (thread.snoozed_until > now)
        return SectionCode{SectionKind::Snoozed};
      if (thread.settled)
        return SectionCode{SectionKind::Settled};
      if (thread.pinned)
        return SectionCode{SectionKind::Pinned};
      if (thread.busy && thread.pending.empty())
        return SectionCode{SectionKind::Working};
      return SectionCode{SectionKind::Inbox};
    case GroupBy::Date:
    case GroupBy::Custom:
    case GroupBy::Provider: break;
  }
  if (thread.pinned)
    return SectionCode{SectionKind::Pinned};
  switch (view.group) {
    case GroupBy::Date: {
      const std::int64_t stamp =
          view.sort == thread_view::SortBy::Activity ? std::max(thread.created, thread.activity) : thread.created;
      return SectionCode{SectionKind::Date, static_cast<std::uint32_t>(buckets.bucket(stamp))};
    }
    case GroupBy::Custom: return SectionCode{thread.group ? SectionKind::Group : SectionKind::Ungrouped};
    case GroupBy::Provider: return SectionCode{SectionKind::Provider, static_cast<std::uint32_t>(thread.provider)};
    case GroupBy::None:
    case GroupBy::Inbox: break;
  }
  return std::nullopt;
}

// The first text is the key that folding, the saved order and the keyboard's place go by, so
// changing one loses what was stored under it. The second is the label shown.
std::pair<std::string, fendrel::SharedString> section_texts(SectionCode code, const Thread& thread) {
  using fendrel::SharedString;
  switch (code.kind) {
    case SectionKind::Pinned: return {"pinned", SharedString::from_static("Pinned")};
    case SectionKind::Date: {
      const int bucket = static_cast<int>(code.number);
      return {"date:" + std::to_string(bucket), SharedString(thread_view::date_label(bucket))};
    }
    case SectionKind::Provider: {
      const auto provider = static_cast<engine::protocol::Provider>(code.number);
      return {"provider:" + std::string(base::json::Codec<engine::protocol::Provider>::text(provider)),
              SharedString(engine::protocol::display_name(provider))};
    }
    // The prefix keeps a custom group named "pinned" apart from the Pinned section. The group is
    // set here because section_code() gives this kind only to threads that have one.
    case SectionKind::Group: return {"group:" + std::string(thread.group->view()), *thread.group};
    case SectionKind::Ungrouped: return {"ungrouped", SharedString::from_static("No group")};
    case SectionKind::Snoozed: return {"snoozed", SharedString::from_static("Snoozed")};
    case SectionKind::Settled: return {"settled", SharedString::from_static("Settled")};
    case SectionKind::Working: return {"working", SharedString::from_static("Working")};
    case SectionKind::Inbox: return {"inbox", SharedString::from_static("Inbox")};
  }
  return {"inbox", SharedString::from_static("Inbox")};
}

}  // namespace

std::optional<std::pair<std::string, fendrel::SharedString>> Ai::section(std::size_t index) const {
  thread_view::DateBuckets buckets;
  return section(index, buckets);
}

std::optional<std::pair<std::string, fendrel::SharedString>> Ai::section(std::size_t index,
                                                                          thread_view::DateBuckets& buckets) const {
  const std::optional<SectionCode> code = section_code(threads[index], thread_view, buckets, thread_view::now());
  if (!code)
    return std::nullopt;
  return section_texts(*code, threads[index]);
}

// Answers for one thread what thread_rows() works out for the whole list; the two sets of
// conditions must stay alike, or a thread would be drawn as a child while this says it has no
// parent.
std::optional<std::size_t> Ai::shown_parent(std::size_t index) const {
  const Thread& thread = threads[index];
  if (!thread.parent)
    return std::nullopt;
  for (std::size_t i = 0; i < threads.size(); ++i) {
    const Thread& parent = threads[i];
    if (parent.id != *thread.parent || i == index)
      continue;
    if (parent.parent || parent.archived != thread.archived || parent.pinned != thread.pinned ||
        parent.group != thread.group)
      return std::nullopt;
    if (thread_view.group == thread_view::GroupBy::Inbox || thread_view.group == thread_view::GroupBy::Provider) {
      // Both have a section here, since Inbox and Provider grouping give one to every thread, so
      // the optionals can be read unchecked.
      const auto mine = section(index);
      const auto theirs = section(i);
      if (mine->first != theirs->first || mine->second != theirs->second)
        return std::nullopt;
    }
    return i;
  }
  return std::nullopt;
}

// Builds the list in steps: sort, give each thread a section, hang forks under their parents,
// collect the top-level threads by section, order the sections, then write the rows. Indices refer
// to `threads` and hold only until it changes.
std::vector<ThreadRow> Ai::thread_rows() const {
  constexpr std::size_t k_none = std::numeric_limits<std::size_t>::max();
  const std::vector<std::size_t> ordered = sorted_threads();
  const bool grouped = thread_view.group != thread_view::GroupBy::None;
  // Only these groupings demand that parent and child share a section. By date, a child stays with
  // its parent even if its own date falls in another bucket; custom groups are compared directly
  // below.
  const bool by_section = thread_view.group == thread_view::GroupBy::Inbox ||
                          thread_view.group == thread_view::GroupBy::Provider;

  // Each listed thread's section, as a place in a table of the distinct
  // sections met (R3 collects them in the order of the top-level threads
  // below, not of this table).
  struct Section {
    std::string key;
    fendrel::SharedString label;
  };
  std::vector<Section> table;
  std::vector<std::size_t> section_of(grouped ? threads.size() : 0, k_none);
  if (grouped) {
    // Fixed sections by kind and number; custom groups by name.
    std::array<std::size_t, k_section_kinds * k_section_numbers> fixed;
    fixed.fill(k_none);
    // The keys are views of the threads' own group names, which stay put because `threads` is not
    // changed here.
    std::unordered_map<std::string_view, std::size_t> groups;
    const std::int64_t now = thread_view::now();
    thread_view::DateBuckets buckets(now);
    for (std::size_t i : ordered) {
      const std::optional<SectionCode> code = section_code(threads[i], thread_view, buckets, now);
      if (!code)
        continue;
      std::size_t* slot = nullptr;
      if (code->kind == SectionKind::Group) {
        slot = &groups.try_emplace(threads[i].group->view(), k_none).first->second;
      } else {
        // Each kind owns 16 slots: Date is kind 1, so bucket 2 lands in slot 18. The bound keeps a
        // larger number inside its kind's slots.
        const std::size_t at = static_cast<std::size_t>(code->kind) * k_section_numbers +
                               std::min<std::size_t>(code->number, k_section_numbers - 1);
        slot = &fixed[at];
      }
      // Texts are made only for the first thread met in a section; later ones just reuse its place
      // in the table.
      if (*slot == k_none) {
        *slot = table.size();
        auto [key, label] = section_texts(*code, threads[i]);
        table.push_back(Section{std::move(key), std::move(label)});
      }
      section_of[i] = *slot;
    }
  }

  // The listed thread each named parent id belongs to, the first in the
  // list: a thread that is not listed cannot show a child (its archived
  // flag differs). Only the ids that forks name are looked up.
  std::unordered_map<std::uint64_t, std::size_t> parent_at;
  for (std::size_t i : ordered)
    if (threads[i].parent)
      parent_at.emplace(*threads[i].parent, k_none);
  if (!parent_at.empty()) {
    for (std::size_t i = 0; i < threads.size(); ++i) {
      if (threads[i].archived != thread_view.archived)
        continue;
      const auto named = parent_at.find(threads[i].id);
      if (named != parent_at.end() && named->second == k_none)
        named->second = i;
    }
  }

  // Children as linked lists through three arrays, in the order of L3.
  std::vector<std::size_t> first_child(threads.size(), k_none);
  std::vector<std::size_t> last_child(threads.size(), k_none);
  std::vector<std::size_t> next_child(threads.size(), k_none);
  std::vector<std::size_t> children(threads.size(), 0);
  std::vector<std::size_t> top;
  top.reserve(ordered.size());
  for (std::size_t i : ordered) {
    const Thread& thread = threads[i];
    std::size_t parent = k_none;
    if (thread.parent) {
      const auto found = parent_at.find(*thread.parent);
      // A thread naming itself as parent is listed at the top level instead of vanishing under
      // itself.
      if (found != parent_at.end() && found->second != k_none && found->second != i) {
        const Thread& p = threads[found->second];
        // A parent that is itself a fork shows no children, so a loop of
        // parents lists every thread of it at the top level.
        if (!p.parent && p.pinned == thread.pinned && p.group == thread.group &&
            (!by_section || section_of[i] == section_of[found->second]))
          parent = found->second;
      }
    }
    if (parent == k_none) {
      top.push_back(i);
      continue;
    }
    // Appending at the tail keeps children in sorted order. With 4 and then 7 under 2,
    // first_child[2] is 4, next_child[4] is 7, last_child[2] is 7 and children[2] is 2.
    if (first_child[parent] == k_none)
      first_child[parent] = i;
    else
      next_child[last_child[parent]] = i;
    last_child[parent] = i;
    ++children[parent];
  }

  std::vector<ThreadRow> rows;
  // One level is enough: a parent is accepted above only if it has no parent itself, so a child
  // never has children.
  const auto add_thread = [&](std::size_t i) {
    rows.push_back(ThreadRow{ThreadRow::Thread{i}});
    for (std::size_t child = first_child[i]; child != k_none; child = next_child[child])
      rows.push_back(ThreadRow{ThreadRow::Child{child}});
  };

  if (!grouped) {
    rows.reserve(ordered.size());
    for (std::size_t i : top)
      add_thread(i);
    return rows;
  }

  struct Collected {
    std::size_t section = 0;
    std::vector<std::size_t> members;
    int rank = 1;
    std::string text;
  };
  std::vector<Collected> collected;
  std::vector<std::size_t> collected_at(table.size(), k_none);
  // Only top-level threads bring a section into being, so a section whose threads are all shown as
  // children elsewhere gets no header.
  for (std::size_t i : top) {
    const std::size_t sec = section_of[i];
    if (sec == k_none)
      continue;
    if (collected_at[sec] == k_none) {
      collected_at[sec] = collected.size();
      collected.push_back(Collected{sec, {}, 1, {}});
    }
    collected[collected_at[sec]].members.push_back(i);
  }
  // The default order's pair, computed once per section.
  for (Collected& c : collected) {
    // Pinned comes first and Ungrouped, Snoozed and Settled last, with the rest between them by
    // text. Date keys sort as they are because buckets are single digits; other sections sort by
    // lower-cased label.
    const std::string& key = table[c.section].key;
    if (key == "pinned")
      c.rank = 0;
    else if (key.starts_with("date:"))
      c.text = key;
    else if (key == "ungrouped")
      c.rank = 2;
    else if (key == "snoozed")
      c.rank = 3;
    else if (key == "settled")
      c.rank = 4;
    else
      c.text = files::fs::lower(files::fs::lossy(table[c.section].label.view()));
  }
  std::stable_sort(collected.begin(), collected.end(), [](const Collected& a, const Collected& b) {
    if (a.rank != b.rank)
      return a.rank < b.rank;
    return a.text < b.text;
  });
  static const std::vector<std::string> no_order;
  const std::vector<std::string>* saved = &no_order;
  const std::string_view grouping = base::json::Codec<thread_view::GroupBy>::text(thread_view.group);
  for (const auto& [name, keys] : thread_view.order) {
    if (name == grouping) {
      saved = &keys;
      break;
    }
  }
  // The callback reads keys from `table`, so they may be moved into the rows only after this call.
  collected = thread_view::arrange(std::move(collected), *saved,
                                   [&](const Collected& c) -> std::string_view { return table[c.section].key; });

  rows.reserve(ordered.size() + collected.size());
  for (Collected& c : collected) {
    Section& sec = table[c.section];
    // Threads that wake soonest come first; those waking at the same time keep the list's order.
    // Children are not sorted here and follow their parents.
    if (sec.key == "snoozed")
      std::stable_sort(c.members.begin(), c.members.end(),
                       [&](std::size_t a, std::size_t b) { return threads[a].snoozed_until < threads[b].snoozed_until; });
    // Counts children as well, folded or not: two top-level threads, one with three children, give
    // (1 + 3) + (1 + 0) = 5.
    std::size_t count = 0;
    for (std::size_t i : c.members)
      count += 1 + children[i];
    std::optional<fendrel::SharedString> group;
    if (sec.key.starts_with("group:"))
      group = sec.label;
    // Looked up before the next line moves the key into the row. A folded section still gets its
    // header, so it can be unfolded.
    const bool folded = thread_view.collapsed.contains(sec.key);
    rows.push_back(ThreadRow{ThreadRow::Section{std::move(sec.key), std::move(sec.label), std::move(group), count}});
    if (folded)
      continue;
    for (std::size_t i : c.members)
      add_thread(i);
  }
  return rows;
}

// Threads in folded sections are left out, so stepping, Shift ranges and operations on marked
// threads reach only rows that are shown, in the order shown.
std::vector<std::size_t> Ai::visible_threads() const {
  std::vector<std::size_t> out;
  for (const ThreadRow& row : thread_rows()) {
    if (const std::optional<std::size_t> index = row.thread_index())
      out.push_back(*index);
  }
  return out;
}

}  // namespace desktop::ai
