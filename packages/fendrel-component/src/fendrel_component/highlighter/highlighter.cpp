// The highlighter's construction, its queries and their text predicates,
// the rope as tree-sitter's input, and the updates that keep the tree (and
// the layers) following the text.
#include "fendrel_component/highlighter/highlighter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <utility>

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/json/writer.h"
#include "base/panic.h"
#include "base/saturate.h"
#include "fendrel/util/log.h"

namespace fendrel_component::highlighter {

namespace {

// Process-wide counters, touched by whichever thread compiles or compares. They order no other
// data, so relaxed increments are enough.
std::atomic<std::uint64_t> g_highlighter_regex_compilations{0};
std::atomic<std::uint64_t> g_highlighter_text_comparisons{0};

// The name in double quotes with JSON's escapes.
std::string highlighter_quoted(std::string_view text) {
  std::string out;
  base::json::Writer writer(out, base::json::Style::Compact);
  writer.string(text);
  return out;
}

// An error whose first line is `context`, its cause below it.
base::Error highlighter_context(std::string_view context, std::string_view cause) {
  return base::Error(fmt::format("{}\n\nCaused by:\n    {}", context, cause));
}

// Keeps what stands before the first line break, or the whole message when there is none. For an
// error from `highlighter_context` that is its context: "new query\n\nCaused by: ..." gives "new
// query".
std::string_view highlighter_outermost(std::string_view message) {
  return message.substr(0, message.find('\n'));
}

std::string_view highlighter_query_error_kind(TSQueryError error) {
  switch (error) {
    case TSQueryErrorNone:
      return "None";
    case TSQueryErrorSyntax:
      return "Syntax";
    case TSQueryErrorNodeType:
      return "NodeType";
    case TSQueryErrorField:
      return "Field";
    case TSQueryErrorCapture:
      return "Capture";
    case TSQueryErrorStructure:
      return "Structure";
    case TSQueryErrorLanguage:
      return "Language";
  }
  // Stands after the switch so that an error value without a case still gets a name.
  return "Unknown";
}

// tree-sitter's query error in its debug form, with the row and column of
// the offset and the offending text as its message.
std::string highlighter_query_error(std::string_view source, std::uint32_t offset, std::string_view kind,
                                    std::string_view message) {
  // The offset is clamped to the source, so the loop below stays in bounds. Row and column count
  // from zero and the column is in bytes: offset 4 in "a\nbcd" gives row 1, column 2.
  const std::size_t at = std::min<std::size_t>(offset, source.size());
  std::size_t row = 0;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (source[i] == '\n') {
      ++row;
      line_start = i + 1;
    }
  }
  return fmt::format("QueryError {{ row: {}, column: {}, offset: {}, message: {}, kind: {} }}", row, at - line_start,
                     at, highlighter_quoted(message), kind);
}

// tree-sitter's parse input over a rope: from a byte, the rest of the chunk
// that holds it; nothing at or past the end.
const char* highlighter_read_rope(void* payload, std::uint32_t byte, TSPoint, std::uint32_t* bytes_read) {
  // Tree-sitter hands back the payload set by the parse functions, which is the rope itself. The
  // returned pointer leads into the rope's chunk without a copy, so the rope must stay unchanged
  // while the parse runs.
  const Rope& rope = *static_cast<const Rope*>(payload);
  if (byte >= rope.len()) {
    *bytes_read = 0;
    return "";
  }
  // The byte asked for can lie inside a character, while the chunk walk begins at a character's
  // start. For byte 4 of a character that starts at 3, the walk starts at 3 and one byte is cut
  // off below.
  const std::size_t floor = rope.floor_boundary(byte);
  const std::optional<std::string_view> piece = rope.chunks_from(floor).next();
  if (!piece || piece->size() <= byte - floor) {
    *bytes_read = 0;
    return "";
  }
  const std::string_view rest = piece->substr(byte - floor);
  *bytes_read = base::saturate_cast<std::uint32_t>(rest.size());
  return rest.data();
}

// The progress check of one parse: stops it once the deadline passed or,
// for a layer, once its own limit has.
struct HighlighterParseProgress {
  // `clock`, `start` and `limit` work together for a layer's own limit, while `deadline` carries
  // its own clock. With neither set the parse is not stopped.
  const MonotonicClock* clock = nullptr;
  std::chrono::nanoseconds start{0};
  std::optional<std::chrono::nanoseconds> limit;
  const ParseDeadline* deadline = nullptr;
  bool timed_out = false;
};

// Called by tree-sitter during the parse; returning true halts it. `timed_out` records that the
// halt came from here, which the caller cannot tell from a null tree alone.
bool highlighter_parse_progress(TSParseState* state) {
  auto& progress = *static_cast<HighlighterParseProgress*>(state->payload);
  if (progress.deadline && progress.deadline->passed()) {
    progress.timed_out = true;
    return true;
  }
  if (progress.limit && progress.clock) {
    const std::chrono::nanoseconds now = (*progress.clock)();
    // A clock reading at or before `start` counts as no time passed, so the difference cannot go
    // negative. An elapsed time equal to the limit still goes on, as the test is strict.
    const std::chrono::nanoseconds elapsed = now > progress.start ? now - progress.start : std::chrono::nanoseconds(0);
    if (elapsed > *progress.limit) {
      progress.timed_out = true;
      return true;
    }
  }
  return false;
}

// Parses `text` with `parser` from `old_tree`, within the progress check;
// resets the parser after a stopped parse so the next starts afresh.
Tree highlighter_parse_rope(TSParser* parser, const TSTree* old_tree, const Rope& text,
                            HighlighterParseProgress& progress) {
  TSInput input{};
  // The payload field takes a pointer to non-const; the read callback casts it back to const and
  // does not write through it.
  input.payload = const_cast<Rope*>(&text);
  input.read = &highlighter_read_rope;
  // With UTF-8 input tree-sitter's byte offsets are the rope's own, so node ranges can index the
  // rope without conversion.
  input.encoding = TSInputEncodingUTF8;
  TSParseOptions options{};
  options.payload = &progress;
  options.progress_callback = &highlighter_parse_progress;
  Tree tree(ts_parser_parse_with_options(parser, old_tree, input, options));
  // A halted tree-sitter parser otherwise resumes the old parse on its next call, even for another
  // text. The flag is tested too, in case a tree came back although a stop was asked for.
  if (!tree || progress.timed_out)
    ts_parser_reset(parser);
  return tree;
}

}  // namespace

// Runs one parse under a shared deadline, a limit of its own, both or neither. `timed_out` is
// overwritten on each call, so callers can tell a stop by time from another failed parse.
Tree detail::parse_rope(TSParser* parser, const TSTree* old_tree, const Rope& text, const ParseDeadline* deadline,
                        const MonotonicClock* clock, std::optional<std::chrono::nanoseconds> limit, bool& timed_out) {
  HighlighterParseProgress progress;
  progress.deadline = deadline;
  progress.clock = clock;
  progress.limit = limit;
  // The limit counts from here. Without both a clock and a limit the progress check does not use
  // `start`, so the clock is left unread.
  if (clock && limit)
    progress.start = (*clock)();
  Tree tree = highlighter_parse_rope(parser, old_tree, text, progress);
  timed_out = progress.timed_out;
  return tree;
}

namespace {

bool highlighter_stop_requested(TSParseState* state) {
  // The flag carries no data besides itself, so a relaxed read will do; the parse may run a little
  // further before it sees the change.
  return static_cast<const std::atomic<bool>*>(state->payload)->load(std::memory_order_relaxed);
}

}  // namespace

// The variant for a background parse: another thread sets `stop`, and the progress callback polls
// it. `stop` must outlive the call, since its address is the payload.
Tree detail::parse_rope_until(TSParser* parser, const TSTree* old_tree, const Rope& text,
                              const std::atomic<bool>& stop) {
  TSInput input{};
  input.payload = const_cast<Rope*>(&text);
  input.read = &highlighter_read_rope;
  input.encoding = TSInputEncodingUTF8;
  TSParseOptions options{};
  options.payload = const_cast<std::atomic<bool>*>(&stop);
  options.progress_callback = &highlighter_stop_requested;
  Tree tree(ts_parser_parse_with_options(parser, old_tree, input, options));
  // Clears the halted parse, so that a later call with this parser does not resume it on another
  // text.
  if (!tree)
    ts_parser_reset(parser);
  return tree;
}

// A tree-sitter copy shares its nodes by reference count, so it is cheap, yet it can be edited or
// used on another thread independently of the original. A null tree gives a null copy.
Tree copy_tree(const TSTree* tree) { return Tree(tree ? ts_tree_copy(tree) : nullptr); }

MonotonicClock steady_monotonic_clock() {
  // The steady clock does not jump when the system time is set, so budgets measured with it hold.
  return [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  };
}

bool ParseDeadline::passed() const {
  // A deadline without a clock does not pass, which makes a default one mean no time limit.
  if (!clock)
    return false;
  const std::chrono::nanoseconds now = clock();
  const std::chrono::nanoseconds elapsed = now > start ? now - start : std::chrono::nanoseconds(0);
  return elapsed > budget;
}

// ---------------------------------------------------------------------------
// Node text

ByteChunks::ByteChunks(const Rope& rope, std::size_t start, std::size_t end)
    : m_chunks(rope.chunks_from(rope.floor_boundary(std::min(start, rope.len())))), m_left(0) {
  // Both ends are clamped to the rope and the start to the end, so a reversed range or one past
  // the text comes out empty with `m_left` at 0.
  const std::size_t clamped_end = std::min(end, rope.len());
  const std::size_t clamped_start = std::min(start, clamped_end);
  const std::size_t floor = rope.floor_boundary(clamped_start);
  m_left = clamped_end - clamped_start;
  // The walk starts at the character's start; drop the bytes before `start`.
  std::size_t skip = clamped_start - floor;
  // Skips whole pieces until the one holding `start`. With `start` at 5 in a character that begins
  // at 3, two bytes go: from a piece of 10 bytes the last 8 become `m_pending`. A piece used up
  // exactly leaves nothing pending, and `next` fetches the following one.
  while (skip > 0) {
    const std::optional<std::string_view> piece = m_chunks.next();
    if (!piece) {
      m_left = 0;
      break;
    }
    if (piece->size() > skip) {
      m_pending = piece->substr(skip);
      break;
    }
    skip -= piece->size();
  }
}

std::optional<std::string_view> ByteChunks::next() {
  if (m_left == 0)
    return std::nullopt;
  std::string_view piece;
  // The remainder the constructor cut comes first. The exchange empties it, so it is handed out
  // once.
  if (!m_pending.empty()) {
    piece = std::exchange(m_pending, std::string_view());
  } else {
    const std::optional<std::string_view> next = m_chunks.next();
    // An empty piece ends the walk like a missing one; `m_left` goes to 0 so that later calls stop
    // at once.
    if (!next || next->empty()) {
      m_left = 0;
      return std::nullopt;
    }
    piece = *next;
  }
  // The last chunk may run past the range; cutting it to `m_left` ends the text exactly at the
  // range's end.
  piece = piece.substr(0, m_left);
  m_left -= piece.size();
  return piece;
}

ByteChunks TextProvider::text(TSNode node) const {
  return ByteChunks(*m_rope, ts_node_start_byte(node), ts_node_end_byte(node));
}

// Gives a node's text as one view. Text within one chunk is returned straight from the rope and
// `scratch` is left alone; text over several chunks is gathered in `scratch`. The view therefore
// lasts no longer than the rope's chunk or the next use of `scratch`.
std::string_view TextProvider::joined(TSNode node, std::string& scratch) const {
  ByteChunks chunks = text(node);
  const std::optional<std::string_view> first = chunks.next();
  if (!first)
    return {};
  std::optional<std::string_view> second = chunks.next();
  if (!second)
    return *first;
  scratch.assign(*first);
  for (; second; second = chunks.next())
    scratch.append(*second);
  return scratch;
}

// ---------------------------------------------------------------------------
// Queries

struct Query::TextPredicate {
  // The kind decides which operand counts: Eq compares with `other_capture` when set and else with
  // `value`, Match runs `regex`, and AnyOf searches `values`.
  enum class Kind : std::uint8_t { Eq, Match, AnyOf };
  Kind kind = Kind::Eq;
  bool negated = false;
  // "any-" forms hold when one node of the capture does; the others need
  // every node.
  bool any = false;
  std::uint32_t capture = 0;
  std::optional<std::uint32_t> other_capture;
  std::string value;
  std::vector<std::string> values;
  // Null when the engine refused the pattern: the predicate never holds.
  std::shared_ptr<const re2::RE2> regex;
};

// Takes the tree-sitter query and leaves null behind, so the moved-from object's destructor does
// not delete it a second time.
Query::Query(Query&& other) noexcept
    : m_query(std::exchange(other.m_query, nullptr)),
      m_text_predicates(std::move(other.m_text_predicates)),
      m_properties(std::move(other.m_properties)),
      m_other_predicates(std::move(other.m_other_predicates)),
      m_capture_names(std::move(other.m_capture_names)),
      m_regex_count(other.m_regex_count) {}

Query& Query::operator=(Query&& other) noexcept {
  // Without this test a self-assignment would delete the query and then keep the dangling
  // pointer's replacement, null.
  if (this != &other) {
    if (m_query)
      ts_query_delete(m_query);
    m_query = std::exchange(other.m_query, nullptr);
    m_text_predicates = std::move(other.m_text_predicates);
    m_properties = std::move(other.m_properties);
    m_other_predicates = std::move(other.m_other_predicates);
    m_capture_names = std::move(other.m_capture_names);
    m_regex_count = other.m_regex_count;
  }
  return *this;
}

Query::~Query() {
  if (m_query)
    ts_query_delete(m_query);
}

std::uint64_t Query::regex_compilations() { return g_highlighter_regex_compilations.load(); }

// Compiles the source with tree-sitter, then sorts each pattern's predicates into three lists:
// text predicates that `satisfies` tests, `set!` properties, and the others, which are kept for
// callers to read. A malformed predicate of a known name fails the whole query.
base::Result<Query> Query::compile(const TSLanguage* language, std::string_view source) {
  std::uint32_t error_offset = 0;
  TSQueryError error_kind = TSQueryErrorNone;
  TSQuery* compiled = ts_query_new(language, source.data(), base::saturate_cast<std::uint32_t>(source.size()),
                                   &error_offset, &error_kind);
  if (!compiled) {
    // tree-sitter's message names the text at the offset.
    const std::size_t at = std::min<std::size_t>(error_offset, source.size());
    // The quoted text stops at the end of the line or after 40 bytes, whichever comes first, to
    // keep the message on one line.
    std::size_t end = at;
    while (end < source.size() && end - at < 40 && source[end] != '\n')
      ++end;
    return std::unexpected(base::Error(highlighter_query_error(
        source, error_offset, highlighter_query_error_kind(error_kind),
        fmt::format("Invalid {} at {}", highlighter_query_error_kind(error_kind), source.substr(at, end - at)))));
  }
  Query query;
  // From here the Query owns the compiled object, so the early returns below free it through the
  // destructor.
  query.m_query = compiled;
  const std::uint32_t captures = ts_query_capture_count(compiled);
  query.m_capture_names.reserve(captures);
  for (std::uint32_t index = 0; index < captures; ++index)
    query.m_capture_names.emplace_back(query.capture_name(index));

  const std::uint32_t patterns = ts_query_pattern_count(compiled);
  // The three lists are indexed by pattern number, so each needs one entry per pattern, even for
  // patterns without predicates.
  query.m_text_predicates.resize(patterns);
  query.m_properties.resize(patterns);
  query.m_other_predicates.resize(patterns);
  // The views point into memory of the compiled query; what is stored in the lists below is copied
  // into strings first.
  const auto string_of = [compiled](std::uint32_t id) {
    std::uint32_t length = 0;
    const char* text = ts_query_string_value_for_id(compiled, id, &length);
    return std::string_view(text, length);
  };
  for (std::uint32_t pattern = 0; pattern < patterns; ++pattern) {
    std::uint32_t step_count = 0;
    const TSQueryPredicateStep* steps = ts_query_predicates_for_pattern(compiled, pattern, &step_count);
    std::size_t begin = 0;
    while (begin < step_count) {
      // Tree-sitter gives a pattern's predicates as one flat run of steps, each predicate closed
      // by a Done step. For `#eq? @a "x"` the steps are string, capture, string, Done: the span
      // covers three and `begin` moves on to 4.
      std::size_t end = begin;
      while (end < step_count && steps[end].type != TSQueryPredicateStepTypeDone)
        ++end;
      const std::span<const TSQueryPredicateStep> predicate(steps + begin, end - begin);
      begin = end + 1;
      if (predicate.empty() || predicate[0].type != TSQueryPredicateStepTypeString)
        continue;
      const std::string_view name = string_of(predicate[0].value_id);
      const std::span<const TSQueryPredicateStep> arguments = predicate.subspan(1);
      const auto fail = [&](std::string_view why) {
        // A step has no position of its own, so the error points at the start of the pattern that
        // holds the predicate.
        const std::uint32_t at = ts_query_start_byte_for_pattern(compiled, pattern);
        return std::unexpected(base::Error(highlighter_query_error(
            source, at, "Predicate", fmt::format("#{} {} in pattern {}", name, why, pattern))));
      };
      if (name == "set!") {
        if (arguments.empty() || arguments.size() > 2 ||
            std::ranges::any_of(arguments, [](const auto& s) { return s.type != TSQueryPredicateStepTypeString; }))
          return fail("takes a key and an optional value");
        // With a key alone the value stays empty, so callers can tell a bare `set!` from one with
        // an empty string.
        Property property{std::string(string_of(arguments[0].value_id)), std::nullopt};
        if (arguments.size() == 2)
          property.value = std::string(string_of(arguments[1].value_id));
        query.m_properties[pattern].push_back(std::move(property));
        continue;
      }
      const bool eq = name == "eq?" || name == "not-eq?" || name == "any-eq?" || name == "any-not-eq?";
      const bool match = name == "match?" || name == "not-match?" || name == "any-match?" || name == "any-not-match?";
      const bool any_of = name == "any-of?" || name == "not-any-of?";
      if (!eq && !match && !any_of) {
        // A name not handled here is no error. The predicate is stored and `satisfies` does not
        // test it; its capture arguments get an "@" in front to set them apart from plain strings.
        OtherPredicate other{std::string(name), {}};
        for (const TSQueryPredicateStep& step : arguments)
          other.arguments.push_back(step.type == TSQueryPredicateStepTypeCapture
                                        ? "@" + std::string(query.capture_name(step.value_id))
                                        : std::string(string_of(step.value_id)));
        query.m_other_predicates[pattern].push_back(std::move(other));
        continue;
      }
      TextPredicate text;
      // Negation and quantifier are read from the name: "any-not-eq?" sets both flags, "not-eq?"
      // just `negated`. In "any-of?" the "any" speaks of the strings and not of the nodes, so it
      // leaves `any` unset.
      text.negated = name.find("not-") != std::string_view::npos;
      text.any = name.starts_with("any-") && !any_of;
      if (arguments.empty() || arguments[0].type != TSQueryPredicateStepTypeCapture)
        return fail("takes a capture first");
      text.capture = arguments[0].value_id;
      if (eq || match) {
        if (arguments.size() != 2)
          return fail("takes two arguments");
        // An equality may name a second capture, resolved for each match. A regex has to be a
        // string, as it is compiled here, once for the query.
        if (arguments[1].type == TSQueryPredicateStepTypeCapture) {
          if (match)
            return fail("takes a string second");
          text.other_capture = arguments[1].value_id;
        } else {
          text.value = std::string(string_of(arguments[1].value_id));
        }
      }
      if (eq) {
        text.kind = TextPredicate::Kind::Eq;
      } else if (match) {
        text.kind = TextPredicate::Kind::Match;
        re2::RE2::Options options;
        // RE2's own error logging is off because a refused pattern is reported below with its
        // predicate's name.
        options.set_log_errors(false);
        auto regex = std::make_shared<re2::RE2>(text.value, options);
        // Counted before the result is tested, so refused patterns count as compilations too.
        ++query.m_regex_count;
        g_highlighter_regex_compilations.fetch_add(1, std::memory_order_relaxed);
        if (regex->ok()) {
          text.regex = std::move(regex);
        } else {
          // A refused pattern costs just its own predicate: the query still compiles, `regex`
          // stays null, and the matches this predicate would have to pass are dropped.
          fendrel::log_error(k_highlighter_log_target,
                             "the pattern {} of a #{} predicate is refused ({}); the predicate never holds",
                             highlighter_quoted(text.value), name, regex->error());
        }
      } else {
        text.kind = TextPredicate::Kind::AnyOf;
        if (arguments.size() < 2)
          return fail("takes a capture and at least one string");
        for (const TSQueryPredicateStep& step : arguments.subspan(1)) {
          if (step.type != TSQueryPredicateStepTypeString)
            return fail("takes strings after its capture");
          text.values.emplace_back(string_of(step.value_id));
        }
      }
      query.m_text_predicates[pattern].push_back(std::move(text));
    }
  }
  return query;
}

// Returns a compiled query from a process-wide cache or compiles and stores it. The key is the
// grammar's address, `inactive_before` and the full source. Patterns that start before that byte
// are switched off. A failed compile is not stored, so the next call tries again.
base::Result<std::shared_ptr<const Query>> Query::shared(const registry::Grammar& grammar, std::string_view source,
                                                         std::uint32_t inactive_before) {
  // Compiling a language's queries is most of what building a highlighter
  // costs, and every file of the language asks for the same text. The
  // entry holds its grammar, so no other grammar can come to its address.
  struct Entry {
    // `inactive_before` is part of the key because the same source with other patterns switched
    // off is a different query.
    registry::Grammar grammar;
    std::uint32_t inactive_before = 0;
    std::string source;
    std::shared_ptr<const Query> query;
  };
  struct Compiled {
    std::mutex mutex;
    std::vector<Entry> entries;
  };
  // Never destroyed: highlighters on other threads may still ask while the
  // process exits.
  static Compiled* const compiled = new Compiled;
  const auto find = [&]() -> std::shared_ptr<const Query> {
    // A linear search that expects the caller to hold the mutex; the compare of the long source
    // text comes last, after the two cheap ones.
    for (const Entry& entry : compiled->entries) {
      if (entry.grammar.get() == grammar.get() && entry.inactive_before == inactive_before && entry.source == source)
        return entry.query;
    }
    return nullptr;
  };
  {
    std::lock_guard lock(compiled->mutex);
    if (std::shared_ptr<const Query> found = find())
      return found;
  }
  // Compiled outside the lock, so one slow language holds up no other; of
  // two threads that compiled the same text, the first to store wins.
  base::Result<Query> made = compile(grammar.get(), source);
  if (!made)
    return std::unexpected(std::move(made).error());
  // Turns the byte offset into a number of patterns, relying on patterns being numbered in source
  // order. With starts at 0, 50 and 120 and an `inactive_before` of 100, the count stops at 2.
  std::uint32_t inactive = 0;
  while (inactive < made->pattern_count() && made->start_byte_for_pattern(inactive) < inactive_before)
    ++inactive;
  // This has to come before the query is wrapped as const and shared: it changes the query, and
  // tree-sitter cannot switch a pattern on again.
  made->disable_patterns_below(inactive);
  auto query = std::make_shared<const Query>(std::move(*made));
  std::lock_guard lock(compiled->mutex);
  // Another thread may have stored the same query during the compile. Taking that one keeps a
  // single shared object per key, and this thread's copy is dropped.
  if (std::shared_ptr<const Query> found = find())
    return found;
  compiled->entries.push_back(Entry{grammar, inactive_before, std::string(source), query});
  return query;
}

std::uint32_t Query::pattern_count() const { return ts_query_pattern_count(m_query); }

std::uint32_t Query::start_byte_for_pattern(std::uint32_t pattern) const {
  return ts_query_start_byte_for_pattern(m_query, pattern);
}

void Query::disable_patterns_below(std::uint32_t count) {
  // A count above the number of patterns disables all of them and goes no further.
  for (std::uint32_t pattern = 0; pattern < count && pattern < pattern_count(); ++pattern)
    ts_query_disable_pattern(m_query, pattern);
}

// Nothing is returned for a name the query does not capture, which is how `build_for_language`
// learns that an injection query lacks a content or language capture.
std::optional<std::uint32_t> Query::capture_index(std::string_view name) const {
  for (std::uint32_t index = 0; index < m_capture_names.size(); ++index) {
    if (m_capture_names[index].view() == name)
      return index;
  }
  return std::nullopt;
}

// The view points into the compiled query and lasts as long as it does; an index tree-sitter does
// not know gives an empty view.
std::string_view Query::capture_name(std::uint32_t index) const {
  std::uint32_t length = 0;
  const char* text = ts_query_capture_name_for_id(m_query, index, &length);
  return text ? std::string_view(text, length) : std::string_view();
}

const fendrel::SharedString& Query::shared_capture_name(std::uint32_t index) const {
  // A static empty name lets the function return a reference even for an index out of range.
  static const fendrel::SharedString none;
  return index < m_capture_names.size() ? m_capture_names[index] : none;
}

std::span<const Query::Property> Query::properties(std::uint32_t pattern) const {
  if (pattern >= m_properties.size())
    return {};
  return m_properties[pattern];
}

const Query::Property* Query::property(std::uint32_t pattern, std::string_view key) const {
  // The first property with the key wins when a pattern sets it twice. The pointer leads into this
  // query's lists and must not outlive them.
  for (const Property& property : properties(pattern)) {
    if (property.key == key)
      return &property;
  }
  return nullptr;
}

std::span<const Query::OtherPredicate> Query::other_predicates(std::uint32_t pattern) const {
  if (pattern >= m_other_predicates.size())
    return {};
  return m_other_predicates[pattern];
}

// A match passes when each text predicate of its pattern holds, and the first that fails ends the
// test. A pattern without text predicates passes.
bool Query::satisfies(const TSQueryMatch& match, const TextProvider& text) const {
  if (match.pattern_index >= m_text_predicates.size())
    return true;
  std::string scratch;
  // A second buffer, because the compared capture's text must stay valid while `scratch` is
  // refilled for each node tested.
  std::string other_scratch;
  for (const TextPredicate& predicate : m_text_predicates[match.pattern_index]) {
    std::optional<std::string_view> other;
    if (predicate.other_capture) {
      for (std::uint16_t i = 0; i < match.capture_count; ++i) {
        // Just the first node of the second capture is compared with, even when the match holds
        // several.
        if (match.captures[i].index == *predicate.other_capture) {
          other = text.joined(match.captures[i].node, other_scratch);
          break;
        }
      }
    }
    const auto holds = [&](std::string_view node_text) {
      bool result = false;
      switch (predicate.kind) {
        case TextPredicate::Kind::Eq:
          // When the match lacks the second capture the comparison is false, so "eq?" fails and
          // "not-eq?" holds.
          result = predicate.other_capture ? (other && node_text == *other) : node_text == predicate.value;
          break;
        case TextPredicate::Kind::Match:
          if (!predicate.regex)
            return false;  // a refused pattern holds for nothing, negated or not
          // The pattern may match anywhere in the node's text; it needs its own "^" and "$" to
          // cover the whole of it.
          result = re2::RE2::PartialMatch(re2::StringPiece(node_text.data(), node_text.size()), *predicate.regex);
          break;
        case TextPredicate::Kind::AnyOf:
          result = std::ranges::find(predicate.values, node_text) != predicate.values.end();
          break;
      }
      // Flips the result for negated forms: the two differ when a plain test succeeds or a negated
      // one fails.
      return result != predicate.negated;
    };
    bool seen = false;
    bool all = true;
    bool some = false;
    for (std::uint16_t i = 0; i < match.capture_count; ++i) {
      if (match.captures[i].index != predicate.capture)
        continue;
      seen = true;
      const bool one = holds(text.joined(match.captures[i].node, scratch));
      all = all && one;
      some = some || one;
    }
    // A capture with no node in this match leaves its predicate satisfied. For nodes "a" and "b"
    // tested against "a", `all` is false and `some` true, so "eq?" fails and "any-eq?" holds.
    if (seen && !(predicate.any ? some : all))
      return false;
  }
  return true;
}

// Runs the query below `node` and passes on the matches whose text predicates hold. The match and
// its captures belong to the cursor and last until its next step, so `each` must copy what it
// wants to keep.
void for_each_query_match(const Query& query, TSNode node, std::optional<std::pair<std::size_t, std::size_t>> bytes,
                          const TextProvider& text, const std::function<void(const TSQueryMatch&)>& each) {
  TSQueryCursor* cursor = ts_query_cursor_new();
  // Limits the cursor to matches that overlap the bytes; ends beyond 32 bits are clamped, so the
  // largest size means up to the end.
  if (bytes) {
    ts_query_cursor_set_byte_range(cursor, base::saturate_cast<std::uint32_t>(bytes->first),
                                   base::saturate_cast<std::uint32_t>(bytes->second));
  }
  ts_query_cursor_exec(cursor, query.get(), node);
  TSQueryMatch match;
  while (ts_query_cursor_next_match(cursor, &match)) {
    if (query.satisfies(match, text))
      each(match);
  }
  ts_query_cursor_delete(cursor);
}

// ---------------------------------------------------------------------------
// Edits

TSInputEdit to_ts_edit(const InputEdit& edit) {
  const auto point = [](const fendrel_base::input::TextPoint& p) {
    // Tree-sitter counts rows, columns and bytes in 32 bits; larger values are clamped here
    // instead of wrapping round to small ones.
    return TSPoint{base::saturate_cast<std::uint32_t>(p.row), base::saturate_cast<std::uint32_t>(p.column)};
  };
  return TSInputEdit{base::saturate_cast<std::uint32_t>(edit.start_byte),
                     base::saturate_cast<std::uint32_t>(edit.old_end_byte),
                     base::saturate_cast<std::uint32_t>(edit.new_end_byte),
                     point(edit.start_position),
                     point(edit.old_end_position),
                     point(edit.new_end_position)};
}

namespace {

// A point past the old end moved to where the new text ends.
TSPoint highlighter_shift_point(TSPoint point, const TSInputEdit& edit) {
  // On the old end's row the column moves too: with an old end at (2, 4) and a new end at (3, 1),
  // point (2, 9) becomes (3, 6). Further down just the row moves: (5, 7) becomes (6, 7).
  if (point.row == edit.old_end_point.row) {
    const std::uint32_t over = point.column >= edit.old_end_point.column ? point.column - edit.old_end_point.column : 0;
    return TSPoint{edit.new_end_point.row, edit.new_end_point.column + over};
  }
  return TSPoint{edit.new_end_point.row + (point.row - edit.old_end_point.row), point.column};
}

// True when every edit lies within the texts it names: a start at or before
// its old end and its new end, the old end within the text before it, the
// new end within the text after it, and the last text `new_length` long.
bool highlighter_edits_fit(std::span<const InputEdit> edits, std::size_t old_length, std::size_t new_length) {
  // Each edit is measured in the text the earlier ones left, so the length is carried along. From
  // 10 bytes, replacing 2 to 5 with text ending at 9 gives 10 - 3 + 7 = 14.
  std::size_t length = old_length;
  for (const InputEdit& edit : edits) {
    // Tested before the subtractions below, which are unsigned and would wrap for an edit in the
    // wrong order or past the text.
    if (edit.start_byte > edit.old_end_byte || edit.start_byte > edit.new_end_byte || edit.old_end_byte > length)
      return false;
    const std::size_t after = length - (edit.old_end_byte - edit.start_byte) + (edit.new_end_byte - edit.start_byte);
    if (edit.new_end_byte > after || after > std::numeric_limits<std::uint32_t>::max())
      return false;
    length = after;
  }
  // Edits that fit one by one but end at another length have missed a change, so they are refused
  // as well.
  return length == new_length;
}

// Whether the edit reaches into (or touches) one of the ranges.
bool highlighter_edit_touches(const std::vector<TSRange>& ranges, const TSInputEdit& edit) {
  return std::ranges::any_of(ranges, [&edit](const TSRange& range) {
    // Both comparisons include equality, so typing right at a range's start or end counts as
    // touching it.
    return edit.start_byte <= range.end_byte && edit.old_end_byte >= range.start_byte;
  });
}

}  // namespace

// Moves a range along with an edit. For 10-20, replacing 5-8 by text ending at 12 gives 14-24;
// deleting 12-15 gives 10-17; deleting 15-25 cuts the range to 10-15.
TSRange edit_range(const TSRange& range, const TSInputEdit& edit) {
  TSRange out = range;
  // An end right at the edit's old end moves with it, so 3 bytes inserted at 20 widen 10-20 to
  // 10-23.
  if (range.end_byte >= edit.old_end_byte) {
    out.end_byte = base::saturate_cast<std::uint32_t>(std::uint64_t{edit.new_end_byte} + (range.end_byte - edit.old_end_byte));
    out.end_point = highlighter_shift_point(range.end_point, edit);
  } else if (range.end_byte > edit.start_byte) {
    out.end_byte = edit.start_byte;
    out.end_point = edit.start_point;
  }
  // A start at the old end moves as well, so 3 bytes inserted at 10 push 10-20 to 13-23 and stay
  // outside the range.
  if (range.start_byte >= edit.old_end_byte) {
    out.start_byte =
        base::saturate_cast<std::uint32_t>(std::uint64_t{edit.new_end_byte} + (range.start_byte - edit.old_end_byte));
    out.start_point = highlighter_shift_point(range.start_point, edit);
  } else if (range.start_byte > edit.start_byte) {
    out.start_byte = edit.start_byte;
    out.start_point = edit.start_point;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Construction

base::Result<SyntaxHighlighter> SyntaxHighlighter::build_for_language(std::string_view name) {
  LanguageRegistry& registry = LanguageRegistry::singleton();
  const std::optional<registry::LanguageConfig> config = registry.language(name);
  if (!config) {
    return base::failure(
        fmt::format("language {} is not registered in `LanguageRegistry`", highlighter_quoted(name)));
  }
  SyntaxHighlighter highlighter;
  highlighter.m_language = config->name;
  // A language without a parser is still a valid highlighter: `m_grammar` stays empty, and updates
  // then just store the text. For "diff" a line kind is set instead of a query.
  if (!registry.has_parser(name)) {
    highlighter.m_parser = Parser(ts_parser_new());
    if (config->name.view() == "diff")
      highlighter.m_line_kinds = LineKinds::Diff;
    return highlighter;
  }
  base::Result<ParserAndGrammar> made = registry.parser(name);
  if (!made)
    return std::unexpected(std::move(made).error());
  // Tree-sitter refuses a grammar whose ABI version is outside the range it was built for; the
  // error names the version and both bounds.
  if (!set_language(made->parser.get(), made->grammar)) {
    const std::uint32_t abi = made->grammar.abi_version();
    return std::unexpected(highlighter_context(
        "parse set_language", fmt::format("Incompatible language version {}. Expected minimum {}, maximum {}", abi,
                                          TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION, TREE_SITTER_LANGUAGE_VERSION)));
  }
  const std::string_view injections = config->injections.view();
  std::string joined;
  joined.reserve(injections.size() + config->locals.view().size() + config->highlights.view().size());
  // The injections must come first: their length is passed below as the byte before which patterns
  // are switched off. In another order that length would silence highlight or locals patterns
  // instead.
  joined.append(injections).append(config->locals.view()).append(config->highlights.view());
  // The injection patterns run as a query of their own; in the joined one
  // they stop.
  base::Result<std::shared_ptr<const Query>> query =
      Query::shared(made->grammar, joined, base::saturate_cast<std::uint32_t>(injections.size()));
  if (!query)
    return std::unexpected(highlighter_context("new query", query.error().message));
  if (!injections.empty()) {
    base::Result<std::shared_ptr<const Query>> alone = Query::shared(made->grammar, injections);
    // A failure here is not passed on: `m_injection_query` stays null and the highlighter works
    // without layers.
    if (alone) {
      // Capture numbers belong to one query, so these are looked up in the injection query they
      // are used with and not in the joined one.
      highlighter.m_injection_content_capture_index = (*alone)->capture_index("injection.content");
      highlighter.m_injection_language_capture_index = (*alone)->capture_index("injection.language");
      highlighter.m_injection_query = std::move(*alone);
    }
  }
  highlighter.m_query = std::move(*query);
  highlighter.m_parser = std::move(made->parser);
  highlighter.m_grammar = std::move(made->grammar);
  return highlighter;
}

// Does not fail for an unknown or unusable language but falls back to "text". That language has to
// be buildable, or the process panics.
SyntaxHighlighter SyntaxHighlighter::create(std::string_view language) {
  base::Result<SyntaxHighlighter> built = build_for_language(language);
  if (built)
    return std::move(*built);
  fendrel::log_warn(k_highlighter_log_target, "SyntaxHighlighter init failed, fallback to use `text`, {}",
                    highlighter_outermost(built.error().message));
  base::Result<SyntaxHighlighter> text = build_for_language("text");
  if (!text)
    base::panic("the plain-text highlighter cannot be built: " + text.error().message);
  return std::move(*text);
}

// ---------------------------------------------------------------------------
// Updates

std::uint64_t SyntaxHighlighter::text_content_comparisons() { return g_highlighter_text_comparisons.load(); }

// Goes from cheap to dear: the same snapshot is equal, different lengths are not, and just equal
// lengths from different snapshots need the bytes compared, which is what the counter counts.
bool SyntaxHighlighter::same_text(const Rope& text) const {
  if (m_text.same_snapshot(text))
    return true;
  if (m_text.len() != text.len())
    return false;
  g_highlighter_text_comparisons.fetch_add(1, std::memory_order_relaxed);
  return m_text == text;
}

void SyntaxHighlighter::edit_layers(const TSInputEdit& edit) {
  for (InjectionLayer& layer : m_layers) {
    // Must come before the ranges are moved below, because the edit's offsets refer to the text
    // before it. The mark stays set when a later edit misses the layer.
    if (highlighter_edit_touches(layer.ranges, edit))
      layer.touched = true;
    ts_tree_edit(layer.tree.get(), &edit);
    for (TSRange& range : layer.ranges)
      range = edit_range(range, edit);
    // The layer's bounds are recomputed as the smallest start and largest end of its moved ranges.
    // With no ranges there is no minimum to take, so the old bounds stay.
    if (!layer.ranges.empty()) {
      layer.start_byte = std::ranges::min(layer.ranges, {}, &TSRange::start_byte).start_byte;
      layer.end_byte = std::ranges::max(layer.ranges, {}, &TSRange::end_byte).end_byte;
    }
  }
}

// Brings tree and layers to `text`: adjusts the old tree by the edits, parses from it, then finds
// the injection layers again. True means they follow the text; false means the budget ran out or
// the parse failed, with `m_stale` set so that a later call with the same text carries on.
bool SyntaxHighlighter::update_edits(std::span<const InputEdit> edits, const Rope& text,
                                     std::optional<std::chrono::nanoseconds> budget) {
  const bool unchanged = same_text(text);
  // Equal text alone is not enough: a stale tree has been moved to this text but not parsed from
  // it.
  if (unchanged && !m_stale)
    return true;
  if (!m_grammar) {
    m_text = text;
    return true;
  }
  // A stale tree of this very text (after edit_tree or a parse that ran
  // out of time) is already edited to it: it is parsed as it stands.
  const bool fit = unchanged || highlighter_edits_fit(edits, m_text.len(), text.len());
  std::vector<TSInputEdit> applied;
  // Edits of a current tree applied one by one: the layers can then be
  // looked for where the text changed only.
  bool incremental = false;
  // Read before `m_tree` is moved away below; the changed ranges say what is new just when the old
  // tree was fully parsed.
  const bool was_current = !m_stale && m_tree != nullptr;
  if (unchanged && m_tree) {
    // Nothing to apply.
  } else if (!unchanged && !edits.empty() && fit) {
    incremental = true;
    // The order matters: each edit's offsets count in the text left by the one before. The layers
    // are moved here, the main tree further down from `applied`.
    for (const InputEdit& edit : edits) {
      applied.push_back(to_ts_edit(edit));
      edit_layers(applied.back());
    }
  } else {
    // The whole text is new, inserted before the old content.
    m_layers.clear();
    // Start and old end stay at 0, so the edit is an insertion of the full length at the very
    // beginning.
    TSInputEdit whole{};
    whole.new_end_byte = base::saturate_cast<std::uint32_t>(text.len());
    applied.push_back(whole);
  }
  Tree old = std::move(m_tree);
  // Edits that contradict the texts would corrupt the old tree: start from
  // the empty text's.
  if (!fit)
    old.reset();
  if (!old) {
    // Parsed without a limit, since empty text costs nearly nothing. Editing this tree by the
    // whole insertion gives the parse below an old tree whose length fits the text.
    const Rope empty;
    HighlighterParseProgress none;
    old = highlighter_parse_rope(m_parser.get(), nullptr, empty, none);
  }
  if (old) {
    for (const TSInputEdit& edit : applied)
      ts_tree_edit(old.get(), &edit);
  }
  std::optional<ParseDeadline> deadline;
  // The budget starts after the edits are applied, and the one deadline covers both the main parse
  // and the layers.
  if (budget)
    deadline = ParseDeadline{m_clock, m_clock(), *budget};
  HighlighterParseProgress progress;
  progress.deadline = deadline ? &*deadline : nullptr;
  Tree parsed = highlighter_parse_rope(m_parser.get(), old.get(), text, progress);
  // Stored even when the parse was stopped, because the old tree kept in that case has already
  // been edited to this text.
  m_text = text;
  if (!parsed || progress.timed_out) {
    // The next call then finds the text unchanged and parses from this tree without applying the
    // edits a second time.
    m_tree = std::move(old);
    m_stale = true;
    return false;
  }
  m_tree = std::move(parsed);
  m_stale = false;
  if (!m_injection_query) {
    m_layers.clear();
    return true;
  }
  // Within a budget the layers may not all be made: then the edited ones
  // stay, and the caller parses them later.
  std::vector<InjectionLayer> kept;
  // The layers are moved into `data` below, so what should survive a missed deadline has to be
  // cloned first. Without a budget this cost is saved.
  if (deadline) {
    kept.reserve(m_layers.size());
    for (const InjectionLayer& layer : m_layers)
      kept.push_back(layer.clone());
  }
  InjectionParseData data;
  data.content_capture_index = m_injection_content_capture_index;
  data.language_capture_index = m_injection_language_capture_index;
  data.query = m_injection_query;
  data.clock = m_clock;
  data.layers.reserve(m_layers.size());
  for (InjectionLayer& layer : m_layers)
    data.layers.push_back(ReusableInjectionLayer::moved_from(std::move(layer)));
  m_layers.clear();
  // Where the text changed: the ranges whose syntax differs between the
  // edited old tree and the new one, and the edits' new text (a change
  // inside one token may keep its syntax).
  const bool within = incremental && was_current && !m_layers_capped;
  std::vector<std::pair<std::size_t, std::size_t>> regions;
  if (within) {
    std::uint32_t count = 0;
    TSRange* changed = ts_tree_get_changed_ranges(old.get(), m_tree.get(), &count);
    for (std::uint32_t i = 0; i < count; ++i)
      regions.emplace_back(changed[i].start_byte, changed[i].end_byte);
    // Tree-sitter allocates the array and leaves it to the caller to free.
    std::free(changed);
    std::vector<TSRange> inserted;
    for (const TSInputEdit& edit : applied) {
      // Earlier insertions are moved by later edits so that they end in the final text's offsets:
      // one at 10-15 followed by 3 bytes inserted at 0 becomes 13-18.
      for (TSRange& range : inserted)
        range = edit_range(range, edit);
      inserted.push_back(TSRange{edit.start_point, edit.new_end_point, edit.start_byte, edit.new_end_byte});
    }
    for (const TSRange& range : inserted)
      regions.emplace_back(range.start_byte, range.end_byte);
  }
  detail::InjectionOutcome outcome = detail::compute_layers(std::move(data), m_tree.get(), m_text,
                                                            deadline ? &*deadline : nullptr, regions, within);
  if (!outcome.complete) {
    // The main tree is already new here, but staleness is set for the layers' sake. As the tree
    // then does not count as current, the next call searches all of it.
    m_layers = std::move(kept);
    m_stale = true;
    return false;
  }
  // Remembered for the next update, which may search the changed places alone just when this
  // search was not cut off by the limit.
  m_layers_capped = outcome.capped;
  m_layers = std::move(outcome.layers);
  return true;
}

// Moves tree and layers along with an edit without parsing, so their ranges stay usable until a
// later `update_edits` or `install` brings the parsed state.
void SyntaxHighlighter::edit_tree(const std::optional<InputEdit>& edit, const Rope& text) {
  if (edit) {
    const InputEdit one[] = {*edit};
    // The single edit must account for the full difference in length between the stored text and
    // the new one.
    if (highlighter_edits_fit(one, m_text.len(), text.len())) {
      const TSInputEdit ts = to_ts_edit(*edit);
      if (m_tree)
        ts_tree_edit(m_tree.get(), &ts);
      edit_layers(ts);
    } else {
      // An edit that contradicts the texts cannot move the old tree: drop it,
      // so the next update parses from scratch.
      m_tree.reset();
      m_layers.clear();
    }
  } else {
    m_layers.clear();
  }
  m_text = text;
  // Without a grammar there is no tree to catch up, so such a highlighter does not become stale.
  if (m_grammar)
    m_stale = true;
}

// Takes over a tree and layers computed elsewhere. `m_text` is left as it is, so the caller must
// make sure the tree was parsed from an equal text.
void SyntaxHighlighter::install(Tree tree, std::vector<InjectionLayer> layers) {
  if (!m_grammar)
    return;
  m_tree = std::move(tree);
  // Layers are dropped when there is no injection query, in line with `update_edits`, which keeps
  // none then either.
  m_layers = m_injection_query ? std::move(layers) : std::vector<InjectionLayer>{};
  m_stale = false;
  // Whether that computation met the limit is not known here: the next
  // update looks for layers over the whole tree.
  m_layers_capped = true;
}

// Gathers what a layer computation needs apart from this object. The layers are copied, where
// `update_edits` moves them, so the highlighter keeps its own while the copy is used. Without an
// injection query there is nothing to gather.
std::optional<InjectionParseData> SyntaxHighlighter::injection_parse_data() const {
  if (!m_injection_query)
    return std::nullopt;
  InjectionParseData data;
  data.layers.reserve(m_layers.size());
  for (const InjectionLayer& layer : m_layers)
    data.layers.push_back(ReusableInjectionLayer::copied_from(layer));
  data.content_capture_index = m_injection_content_capture_index;
  data.language_capture_index = m_injection_language_capture_index;
  data.query = m_injection_query;
  data.clock = m_clock;
  return data;
}

}  // namespace fendrel_component::highlighter
