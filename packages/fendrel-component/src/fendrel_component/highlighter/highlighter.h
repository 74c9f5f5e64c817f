// The tree-sitter highlighter of one language: the text it was last given,
// that text's syntax tree, the compiled queries and one parse per embedded
// language (injection layers). It re-parses incrementally after edits,
// within an optional time budget, and turns captures into contiguous styled
// byte ranges; it also reads foldable line ranges out of a tree.
//
// Threading: a highlighter is used on its owner's thread only. Work that
// leaves it (a background parse, `compute_injection_layers`) gets copies of
// the tree and layers, clones of the rope and shared handles of the
// compiled queries, which are only read once built.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "base/result.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/highlight.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/editor/display_map/fold_map.h"
#include "fendrel_base/input/editor/language.h"
#include "fendrel_component/highlighter/registry.h"

namespace re2 {
class RE2;
}  // namespace re2

namespace fendrel_component::highlighter {

using fendrel_base::input::FoldRange;
using fendrel_base::input::HighlightStyleResolver;
using fendrel_base::input::InputEdit;
using fendrel_base::input::Rope;

// The log target of every highlighter message.
inline constexpr std::string_view k_highlighter_log_target = "fendrel_component::highlighter";

// Owns a tree-sitter tree.
struct TreeDeleter {
  void operator()(TSTree* tree) const noexcept { ts_tree_delete(tree); }
};
using Tree = std::unique_ptr<TSTree, TreeDeleter>;
// A copy sharing the tree's nodes (cheap); none for none.
Tree copy_tree(const TSTree* tree);

// A monotonic clock reading in nanoseconds. Tests hand in their own.
using MonotonicClock = std::function<std::chrono::nanoseconds()>;
// The steady clock.
MonotonicClock steady_monotonic_clock();

// ---------------------------------------------------------------------------
// Node text

// The bytes of start..end of a rope as successive pieces of its chunks: the
// first starts at `start`, each ends at its chunk's end or at `end`, and
// none passes the rope's end. Reads the rope it was given; keep it alive.
class ByteChunks {
 public:
  ByteChunks(const Rope& rope, std::size_t start, std::size_t end);
  std::optional<std::string_view> next();

 private:
  Rope::Chunks m_chunks;
  std::string_view m_pending;
  std::size_t m_left;
};

// Node text read from a rope for the text predicates.
class TextProvider {
 public:
  explicit TextProvider(const Rope& rope) : m_rope(&rope) {}
  ByteChunks text(TSNode node) const;
  // The node's whole text: a view into the rope when one chunk holds it,
  // else the pieces joined into `scratch`.
  std::string_view joined(TSNode node, std::string& scratch) const;
  const Rope& rope() const { return *m_rope; }

 private:
  const Rope* m_rope;
};

// ---------------------------------------------------------------------------
// Queries

// One compiled tree-sitter query with its patterns' text predicates (each
// regular expression compiled once, here) and "#set!" properties. Other
// predicates are kept and not evaluated. Not copyable; shared read-only
// through std::shared_ptr<const Query>, so several threads may run it, each
// with its own cursor.
class Query {
 public:
  struct Property {
    std::string key;
    std::optional<std::string> value;
  };
  // A predicate that is not evaluated ("#is-not?", "#lua-match?", …), kept
  // with its name and its arguments' texts (captures as "@name").
  struct OtherPredicate {
    std::string name;
    std::vector<std::string> arguments;
  };

  // Compiles `source`. The error is tree-sitter's in its debug form:
  // "QueryError { row: R, column: C, offset: O, message: \"…\", kind: K }".
  // A text predicate with arguments of the wrong kind or number is a
  // predicate error of the same form. A regular expression that the engine
  // refuses is logged once (here) and never holds.
  static base::Result<Query> compile(const TSLanguage* language, std::string_view source);
  // The process's one compiled copy of `source` for `grammar`, made on the
  // first request, with the patterns that start before byte `inactive_before`
  // stopped. A refused text is compiled again on every request, so each
  // caller gets its error (and its log) as `compile` gives them.
  static base::Result<std::shared_ptr<const Query>> shared(const registry::Grammar& grammar, std::string_view source,
                                                           std::uint32_t inactive_before = 0);

  Query(Query&&) noexcept;
  Query& operator=(Query&&) noexcept;
  ~Query();

  const TSQuery* get() const { return m_query; }
  std::uint32_t pattern_count() const;
  // The byte where pattern `pattern` starts in the source.
  std::uint32_t start_byte_for_pattern(std::uint32_t pattern) const;
  // Patterns 0..count-1 stop matching.
  void disable_patterns_below(std::uint32_t count);

  std::optional<std::uint32_t> capture_index(std::string_view name) const;
  std::string_view capture_name(std::uint32_t index) const;
  // The capture's name as a shared string, made once per capture.
  const fendrel::SharedString& shared_capture_name(std::uint32_t index) const;

  std::span<const Property> properties(std::uint32_t pattern) const;
  const Property* property(std::uint32_t pattern, std::string_view key) const;
  std::span<const OtherPredicate> other_predicates(std::uint32_t pattern) const;

  // Whether the text predicates of the match's pattern hold.
  bool satisfies(const TSQueryMatch& match, const TextProvider& text) const;

  // The regular expressions this query compiled, refused ones included.
  std::size_t compiled_regex_count() const { return m_regex_count; }
  // Regular expressions compiled by every query of the process so far.
  static std::uint64_t regex_compilations();

 private:
  struct TextPredicate;
  Query() = default;

  TSQuery* m_query = nullptr;
  std::vector<std::vector<TextPredicate>> m_text_predicates;
  std::vector<std::vector<Property>> m_properties;
  std::vector<std::vector<OtherPredicate>> m_other_predicates;
  std::vector<fendrel::SharedString> m_capture_names;
  std::size_t m_regex_count = 0;
};

// Calls `each(match)` for every match of `query` on `node` (within
// start..end when given) whose text predicates hold, in cursor order.
void for_each_query_match(const Query& query, TSNode node, std::optional<std::pair<std::size_t, std::size_t>> bytes,
                          const TextProvider& text, const std::function<void(const TSQueryMatch&)>& each);

// ---------------------------------------------------------------------------
// Injection layers

// One parsed embedded region. `tree` is always present; `start_byte` and
// `end_byte` are the smallest start and the largest end over `ranges`,
// which are sorted by start then end. `touched` tells that an edit reached
// into the ranges since the tree was parsed. Move-only value.
struct InjectionLayer {
  std::vector<TSRange> ranges;
  fendrel::SharedString language;
  std::shared_ptr<const Query> query;
  Tree tree;
  std::size_t start_byte = 0;
  std::size_t end_byte = 0;
  bool combined = false;
  bool touched = false;

  // A copy that shares the tree's nodes and the query.
  InjectionLayer clone() const;
};

// A layer of an earlier computation offered for reuse.
struct ReusableInjectionLayer {
  std::vector<TSRange> ranges;
  fendrel::SharedString language;
  std::shared_ptr<const Query> query;
  Tree tree;
  bool combined = false;
  bool touched = false;

  static ReusableInjectionLayer moved_from(InjectionLayer&& layer);
  static ReusableInjectionLayer copied_from(const InjectionLayer& layer);
};

// Everything `compute_injection_layers` needs, away from the highlighter.
struct InjectionParseData {
  std::vector<ReusableInjectionLayer> layers;
  std::optional<std::uint32_t> content_capture_index;
  std::optional<std::uint32_t> language_capture_index;
  std::shared_ptr<const Query> query;
  // Reads the time for the layers' parse limits.
  MonotonicClock clock = steady_monotonic_clock();
};

// A combined injection being collected.
struct CombinedRanges {
  std::vector<TSRange> ranges;
  std::size_t total_bytes = 0;
};

// The limits that bound the work on hostile documents.
inline constexpr std::size_t k_injection_name_limit = 64;
inline constexpr std::size_t k_separate_injection_limit = 512;
inline constexpr std::size_t k_injection_range_limit = 4096;
inline constexpr std::size_t k_injection_byte_limit = 524288;
inline constexpr std::chrono::nanoseconds k_injection_parse_limit = std::chrono::milliseconds(20);

// A time limit shared by every parse of one update: the main tree's and its
// layers'.
struct ParseDeadline {
  MonotonicClock clock;
  std::chrono::nanoseconds start{0};
  std::chrono::nanoseconds budget{0};

  // More than `budget` since `start`; a reading before the start counts as
  // none elapsed.
  bool passed() const;
};

namespace detail {
// Parses `text` from `old_tree` (edited to it, or none), reading the rope
// chunk by chunk. Stops, setting `timed_out`, once `deadline` passed or
// more than `limit` went by on `clock` since the parse began. A parser
// that stopped is reset, so the next parse starts afresh.
Tree parse_rope(TSParser* parser, const TSTree* old_tree, const Rope& text, const ParseDeadline* deadline,
                const MonotonicClock* clock, std::optional<std::chrono::nanoseconds> limit, bool& timed_out);
// The same without a time limit, stopped as soon as `stop` holds (read at
// each of tree-sitter's progress checks, from any thread).
Tree parse_rope_until(TSParser* parser, const TSTree* old_tree, const Rope& text, const std::atomic<bool>& stop);

// The layers of a computation, whether it finished within its deadline, and
// whether it met the limit of separate layers.
struct InjectionOutcome {
  std::vector<InjectionLayer> layers;
  bool complete = true;
  bool capped = false;
};
// compute_injection_layers; with `within`, only the matches that meet
// `regions` are looked for and the old layers that meet none stand, unless
// a combined injection is met (then the whole tree is queried).
InjectionOutcome compute_layers(InjectionParseData data, const TSTree* tree, const Rope& text,
                                const ParseDeadline* deadline,
                                std::span<const std::pair<std::size_t, std::size_t>> regions, bool within);
}  // namespace detail

// Whether a content range is kept: always, but for "markdown_inline" only
// when its text holds one of ! $ ( ) * < > [ ] _ ` ~.
bool should_include_injection_range(std::string_view language, const TSRange& range, const Rope& text);

// Moves a range by an edit as tree-sitter moves nodes: ends at or after the
// old end shift with it, ends inside the replaced text go to its start.
TSRange edit_range(const TSRange& range, const TSInputEdit& edit);

// The edit in tree-sitter's form (offsets and columns saturated to 32 bits).
TSInputEdit to_ts_edit(const InputEdit& edit);

// ---------------------------------------------------------------------------
// The highlighter

struct InjectionLayer;

class SyntaxHighlighter {
 public:
  // The highlighter of `language`, or the plain-text one: an unknown or
  // broken language logs "SyntaxHighlighter init failed, fallback to use
  // `text`, " and the error's outermost message, once.
  static SyntaxHighlighter create(std::string_view language);
  // The highlighter of `language`, or why there is none. The outermost
  // message of an error is its first line: "new query", "parse
  // set_language", or the registry's own message; the cause follows.
  static base::Result<SyntaxHighlighter> build_for_language(std::string_view language);

  SyntaxHighlighter(SyntaxHighlighter&&) noexcept = default;
  SyntaxHighlighter& operator=(SyntaxHighlighter&&) noexcept = default;
  ~SyntaxHighlighter() = default;

  // Brings the tree up to `text` after `edits` (in order, each in terms of
  // the text just before it). True when the tree and layers now match the
  // text or nothing needed parsing; false when a parse gave no tree or the
  // budget ran out (the tree is then the edited old tree, the layers edited
  // along). Edits that contradict the texts are never applied: the update
  // parses from scratch. The budget covers the layers too. An unchanged
  // text is parsed only when the tree lags it (after edit_tree or a false
  // result), from the tree as it stands. After edits of a current tree, and
  // unless the document has combined injections or met the limit of
  // separate layers, layers are looked for only where the text changed; the
  // others stand without a parse.
  bool update_edits(std::span<const InputEdit> edits, const Rope& text,
                    std::optional<std::chrono::nanoseconds> budget = std::nullopt);
  // Applies one edit (or, without one, drops the layers) and takes the text;
  // never parses.
  void edit_tree(const std::optional<InputEdit>& edit, const Rope& text);

  // Copies of the layers, the capture indices and the injection query for a
  // computation elsewhere; none without an injection query.
  std::optional<InjectionParseData> injection_parse_data() const;
  // The layers of `tree` (the tree of `text`), sorted by start byte. Uses
  // only its arguments and the registry: runs on any thread.
  static std::vector<InjectionLayer> compute_injection_layers(InjectionParseData data, const TSTree* tree,
                                                              const Rope& text);
  // The same within `deadline`; none when it passed before every layer was
  // made.
  static std::optional<std::vector<InjectionLayer>> compute_injection_layers(InjectionParseData data,
                                                                             const TSTree* tree, const Rope& text,
                                                                             const ParseDeadline* deadline);
  static std::optional<InjectionLayer> parse_injection_layer(const fendrel::SharedString& language,
                                                             std::shared_ptr<const Query> query,
                                                             std::vector<TSRange> ranges, const TSTree* old_tree,
                                                             bool combined, const Rope& text,
                                                             const MonotonicClock& clock,
                                                             const ParseDeadline* deadline = nullptr);

  // The styled segments of `range`: in order, contiguous, non-empty (but
  // for an empty range) and covering exactly the range, each on the text's
  // character boundaries, past the end unstyled.
  std::vector<fendrel::HighlightedRange> styles(fendrel::ByteRange range,
                                                const HighlightStyleResolver& resolver) const;

  const fendrel::SharedString& language() const { return m_language; }
  const Rope& text() const { return m_text; }
  const TSTree* tree() const { return m_tree.get(); }
  Tree copy_of_tree() const { return copy_tree(m_tree.get()); }
  const std::vector<InjectionLayer>& injection_layers() const { return m_layers; }
  const Query* query() const { return m_query.get(); }
  const std::shared_ptr<const Query>& injection_query() const { return m_injection_query; }
  // Installs a background parse's result for the text it parsed.
  void install(Tree tree, std::vector<InjectionLayer> layers);

  // The clock of the budget and the layers' limits (the steady clock by
  // default).
  void set_clock(MonotonicClock clock) { m_clock = std::move(clock); }

  // How many updates compared two texts' bytes, process-wide (an unchanged
  // snapshot and texts of different lengths cost none).
  static std::uint64_t text_content_comparisons();
  // Injection layers parsed so far, process-wide, and how many of those
  // parses started from an old tree.
  struct LayerParseCounts {
    std::uint64_t parses = 0;
    std::uint64_t from_old_tree = 0;
  };
  static LayerParseCounts layer_parse_counts();

 private:
  enum class LineKinds : std::uint8_t { None, Diff };

  SyntaxHighlighter() = default;
  bool same_text(const Rope& text) const;
  void edit_layers(const TSInputEdit& edit);
  std::vector<fendrel::HighlightedRange> diff_styles(fendrel::ByteRange range,
                                                     const HighlightStyleResolver& resolver) const;

  fendrel::SharedString m_language;
  Rope m_text;
  Parser m_parser;
  std::optional<registry::Grammar> m_grammar;
  std::shared_ptr<const Query> m_query;
  std::shared_ptr<const Query> m_injection_query;
  std::optional<std::uint32_t> m_injection_content_capture_index;
  std::optional<std::uint32_t> m_injection_language_capture_index;
  Tree m_tree;
  std::vector<InjectionLayer> m_layers;
  LineKinds m_line_kinds = LineKinds::None;
  // The tree lags the text: edited along without a parse, or its parse
  // stopped. An update of the same text then parses it.
  bool m_stale = false;
  // The last layer computation met the limit of separate layers, so the
  // next one queries the whole tree again.
  bool m_layers_capped = false;
  MonotonicClock m_clock = steady_monotonic_clock();
};

// The merged segments of `range` from style entries (see `styles`).
std::vector<fendrel::HighlightedRange> unique_styles(fendrel::ByteRange range,
                                                     std::span<const fendrel::HighlightedRange> entries);

// The foldable line ranges of the named nodes below the root that overlap
// start_byte..end_byte and span three lines or more: sorted by start line,
// the first in document pre-order kept per start line. Walks with one cursor,
// however deep the tree.
std::vector<FoldRange> extract_fold_ranges_in_range(const TSTree* tree, std::size_t start_byte,
                                                    std::size_t end_byte);

}  // namespace fendrel_component::highlighter
