// Find in thread: the state the panel keeps for the find bar, and the pure
// rules it is built on (the highlight ranges of a query in a text, the
// step from one match to the next).
//
// Threading: `Find` lives on the main thread inside the panel; the free
// functions are pure and safe anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/entity/entity.h"
#include "fendrel/executor/task.h"
#include "fendrel/style/highlight.h"
#include "fendrel_base/text/state.h"

namespace desktop::ai {

namespace find {

// The byte ranges of the non-overlapping occurrences of `query` in `text`,
// leftmost first. They are looked for in the lower-cased text when lower-
// casing keeps the text's byte length (so the ranges fit the text as
// shown), else in the text as written. None for an empty query.
std::vector<fendrel::ByteRange> query_ranges(std::string_view text, std::string_view query);

// The match after `current` among `matches` (ascending positions) towards
// older or newer messages, wrapping at both ends; the newest match when
// `current` is unset or no longer a match; none without matches.
std::optional<std::uint64_t> step(const std::vector<std::uint64_t>& matches, std::optional<std::uint64_t> current,
                                  bool older);

// The find bar's count: empty for an empty query, "No results" without a
// match, "3/7" while the current match is among the matches (counted from
// the newest, the order in which Enter steps), else the number of matches.
std::string count_label(bool empty_query, const std::vector<std::uint64_t>& matches,
                        std::optional<std::uint64_t> current);

// The text view that carries found-word highlights, with the query and the
// length of its rendered text they were made for.
struct Marked {
  fendrel::WeakEntity<fendrel_base::text::state::TextViewState> view;
  std::string query;
  std::size_t length = 0;
};

}  // namespace find

struct Find {
  // The find bar is open.
  bool shown = false;
  // The match the user is on, by message position.
  std::optional<std::uint64_t> current;
  // A message the transcript is to scroll to, by its position in the whole
  // history; the next frame carries it out, or keeps it while older pages
  // load.
  std::optional<std::uint64_t> reveal;
  // Matches among the saved messages before the first loaded one, from the
  // last search of the conversations file, ascending.
  std::vector<std::uint64_t> earlier;
  // The thread and query (trimmed, lower-cased) that `earlier` belongs to.
  std::uint64_t thread = 0;
  std::string query;
  // Why the last search of the saved messages failed.
  std::optional<std::string> error;
  // The search of the saved messages waiting or running; dropping it
  // cancels it.
  std::optional<fendrel::Task<void>> search;
  // Only touched on the main thread, so it needs no lock of its own.
  std::optional<find::Marked> marked;
};

}  // namespace desktop::ai
