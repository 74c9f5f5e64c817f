// Injection layers: the embedded regions that the injection query finds in
// the main tree, each parsed with its own language and highlighted with
// that language's highlight query, within limits that bound the work on
// hostile documents; old layers are reused after edits.
#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "base/saturate.h"
#include "fendrel/util/log.h"
#include "fendrel_component/highlighter/highlighter.h"

namespace fendrel_component::highlighter {

namespace {

// Finds the embedded regions of a parsed document and turns each into a layer with its own tree. A
// computation first indexes the old layers, then walks the query matches: take_match settles the
// language and ranges, parses separate injections at once and gathers combined ones per language
// until the walk ends. add_layer either copies an old tree that still fits or calls
// parse_injection_layer. compute_layers tries the changed regions first when asked to, and falls
// back to the whole tree when a combined injection is involved. Running out of time gives no
// layers at all rather than a partial list.
std::atomic<std::uint64_t> g_injection_layer_parses{0};
std::atomic<std::uint64_t> g_injection_layer_parses_from_old{0};

// Orders by start, then by end, so (3,5) comes before (3,9) and equal sets of ranges end up in one
// order whatever order they were captured in.
bool injection_range_less(const TSRange& a, const TSRange& b) {
  return a.start_byte != b.start_byte ? a.start_byte < b.start_byte : a.end_byte < b.end_byte;
}

// Compares points as well as bytes: a space replaced by a newline earlier in the text leaves byte
// offsets alone but moves rows, and a tree with the old rows must not pass as current.
bool injection_range_equal(const TSRange& a, const TSRange& b) {
  return a.start_byte == b.start_byte && a.end_byte == b.end_byte && a.start_point.row == b.start_point.row &&
         a.start_point.column == b.start_point.column && a.end_point.row == b.end_point.row &&
         a.end_point.column == b.end_point.column;
}

bool injection_ranges_equal(const std::vector<TSRange>& a, const std::vector<TSRange>& b) {
  return std::ranges::equal(a, b, injection_range_equal);
}

// An inverted range counts as 0; a plain subtraction such as 3 - 5 would wrap to a huge unsigned
// length and break the byte totals.
std::size_t injection_range_length(const TSRange& range) {
  return range.end_byte > range.start_byte ? range.end_byte - range.start_byte : 0;
}

using InjectionByteKey = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The key depends on the order of the ranges, so callers pass them sorted. Points are left out: a
// lookup may find an old layer whose rows differ, and add_layer then uses its tree as a starting
// point instead of taking it as it stands.
InjectionByteKey injection_byte_key(const std::vector<TSRange>& ranges) {
  InjectionByteKey key;
  key.reserve(ranges.size());
  for (const TSRange& range : ranges)
    key.emplace_back(range.start_byte, range.end_byte);
  return key;
}

// One language's resolution within a computation.
struct InjectionResolved {
  fendrel::SharedString name;
  std::shared_ptr<const Query> query;
};

// The working state of one computation.
class InjectionComputation {
 public:
  // The computation keeps references to the data and the text and pointers into data.layers, so
  // both must outlive it and the layer list must not change meanwhile.
  InjectionComputation(InjectionParseData& data, const Rope& text, const ParseDeadline* deadline)
      : m_data(data), m_text(text), m_deadline(deadline) {
    // A combined layer is looked up by language alone, since its ranges may grow or shrink between
    // runs; a separate one must match in language and in every byte range.
    for (const ReusableInjectionLayer& layer : m_data.layers) {
      if (layer.combined)
        m_combined_reuse[std::string(layer.language.view())] = &layer;
      else
        m_separate_reuse[{std::string(layer.language.view()), injection_byte_key(layer.ranges)}] = &layer;
      // Seeding the cache from the old layers spares a registry parser and a query build for
      // languages that were already in use.
      if (layer.query)
        m_query_cache[std::string(layer.language.view())] = layer.query;
    }
  }

  // False once the deadline has passed.
  bool run(const TSTree* tree) {
    const TextProvider provider(m_text);
    const Query& query = *m_data.query;
    // The callback has no way to end the walk, so once time is out take_match returns at once for
    // the matches that remain.
    for_each_query_match(query, ts_tree_root_node(tree), std::nullopt, provider,
                         [&](const TSQueryMatch& match) { take_match(query, match); });
    if (m_out_of_time)
      return false;
    // Combined layers wait until the walk is over because a later match may still add ranges to
    // them.
    make_combined_layers();
    if (m_out_of_time)
      return false;
    // Separate layers were added before combined ones, and the stable sort keeps that order among
    // layers that start at the same byte.
    std::ranges::stable_sort(m_result, {}, &InjectionLayer::start_byte);
    return true;
  }

  // Like run, but only for the matches that meet `regions` (the parts of the
  // text that an update changed); every old layer that meets none stands as
  // it is, already edited to follow the text. None when a combined
  // injection is met: those need the whole tree.
  std::optional<bool> run_within(const TSTree* tree, std::span<const std::pair<std::size_t, std::size_t>> regions) {
    const auto meets = [regions](const std::vector<TSRange>& ranges) {
      return std::ranges::any_of(ranges, [regions](const TSRange& range) {
        return std::ranges::any_of(regions, [&range](const std::pair<std::size_t, std::size_t>& region) {
          // Both ends are inclusive, so mere contact counts: with a region (10, 12), a range from
          // 5 to 10 meets it because 5 <= 12 and 10 >= 10. Text inserted right at the edge of a
          // layer can change that layer.
          return range.start_byte <= region.second && range.end_byte >= region.first;
        });
      });
    };
    // Layers that are skipped here are not kept; they come back only if a match in the regions
    // finds them again, and then their old tree is still available through m_separate_reuse.
    for (const ReusableInjectionLayer& layer : m_data.layers) {
      if (layer.combined)
        return std::nullopt;
      if (layer.touched || meets(layer.ranges) || !layer.tree || layer.ranges.empty())
        continue;
      InjectionLayer standing;
      standing.ranges = layer.ranges;
      standing.language = layer.language;
      standing.query = layer.query;
      // The tree is copied, not moved, because a combined injection met later makes the caller
      // start over with the same data.
      standing.tree = copy_tree(layer.tree.get());
      standing.start_byte = std::ranges::min(layer.ranges, {}, &TSRange::start_byte).start_byte;
      standing.end_byte = std::ranges::max(layer.ranges, {}, &TSRange::end_byte).end_byte;
      standing.touched = layer.touched;
      m_standing_keys.emplace(injection_byte_key(standing.ranges), m_standing.size());
      m_standing.push_back(std::move(standing));
    }
    // Standing layers count towards the limit on separate injections, so repeated small updates
    // cannot push the total past what a full run allows.
    m_separate_tried = m_standing.size();
    m_within = true;
    const TextProvider provider(m_text);
    const Query& query = *m_data.query;
    for (const auto& [start, end] : regions) {
      for_each_query_match(query, ts_tree_root_node(tree), std::pair(start, end), provider,
                           [&](const TSQueryMatch& match) { take_match(query, match); });
      // Checked after each region so that no further region is queried once the result is going to
      // be thrown away.
      if (m_met_combined)
        return std::nullopt;
    }
    if (m_out_of_time)
      return false;
    for (InjectionLayer& layer : m_standing) {
      // A layer whose tree was reset in take_match has been replaced by a fresh match and is left
      // out here.
      if (layer.tree)
        m_result.push_back(std::move(layer));
    }
    // The freshly matched layers are already in the result, so at an equal start byte they come
    // before the standing ones.
    std::ranges::stable_sort(m_result, {}, &InjectionLayer::start_byte);
    return true;
  }

  // Also true when the count lands exactly on the limit, even if no further match was turned away.
  bool capped() const { return m_separate_tried >= k_separate_injection_limit; }

  std::vector<InjectionLayer> take_result() { return std::move(m_result); }

 private:
  void take_match(const Query& query, const TSQueryMatch& match) {
    if (m_out_of_time)
      return;
    std::optional<std::string> language;
    bool combined = false;
    // A language set as a property of the pattern takes precedence over a captured name, which is
    // read only when no property gave one.
    for (const Query::Property& property : query.properties(match.pattern_index)) {
      if (property.key == "injection.language")
        language = property.value;
      else if (property.key == "injection.combined")
        combined = true;
    }
    // This comes before the language is resolved, so a combined pattern ends the partial run even
    // if its language would turn out to be unknown.
    if (combined && m_within) {
      m_met_combined = true;
      return;
    }
    // The limit holds for separate injections alone. Combined ones go on, since all their ranges
    // for a language end in one parse and have limits of their own.
    if (m_separate_tried >= k_separate_injection_limit && !combined)
      return;
    if (!language) {
      if (!m_data.language_capture_index)
        return;
      const TSQueryCapture* found = nullptr;
      for (std::uint16_t i = 0; i < match.capture_count; ++i) {
        if (match.captures[i].index == *m_data.language_capture_index) {
          found = &match.captures[i];
          break;
        }
      }
      if (!found)
        return;
      const std::size_t start = ts_node_start_byte(found->node);
      const std::size_t end = ts_node_end_byte(found->node);
      // The length is checked before any text is copied, so a huge capture costs nothing; the
      // check against the text length keeps the read inside the rope.
      if (start >= end || end - start > k_injection_name_limit || end > m_text.len())
        return;
      std::string name;
      ByteChunks chunks(m_text, start, end);
      while (const std::optional<std::string_view> piece = chunks.next())
        name.append(*piece);
      // The name is trimmed at both ends, so " rust\n" resolves as "rust"; a name of nothing but
      // blanks gives no layer.
      const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
      while (!name.empty() && space(name.back()))
        name.pop_back();
      std::size_t lead = 0;
      while (lead < name.size() && space(name[lead]))
        ++lead;
      name.erase(0, lead);
      if (name.empty())
        return;
      language = std::move(name);
    }
    const std::optional<InjectionResolved>& resolved = resolve_language(*language);
    if (!resolved)
      return;
    std::vector<TSRange> ranges;
    if (m_data.content_capture_index) {
      for (std::uint16_t i = 0; i < match.capture_count; ++i) {
        if (match.captures[i].index != *m_data.content_capture_index)
          continue;
        const TSNode node = match.captures[i].node;
        const TSRange range{ts_node_start_point(node), ts_node_end_point(node), ts_node_start_byte(node),
                            ts_node_end_byte(node)};
        // The filter gets the resolved name, not the requested one, because the test inside
        // compares against one exact language name.
        if (should_include_injection_range(resolved->name.view(), range, m_text))
          ranges.push_back(range);
      }
    }
    if (ranges.empty())
      return;
    // Sorted order is needed twice: for the reuse keys, and because tree-sitter rejects included
    // ranges that are not in ascending order.
    std::ranges::sort(ranges, injection_range_less);
    if (combined) {
      CombinedRanges& entry = combined_entry(resolved->name);
      for (const TSRange& range : ranges) {
        // A combined entry keeps what fits and drops the rest of this match's ranges, whereas a
        // separate injection over a limit is dropped whole below.
        if (entry.ranges.size() >= k_injection_range_limit)
          break;
        const std::size_t total = base::saturating_add(entry.total_bytes, injection_range_length(range));
        if (total > k_injection_byte_limit)
          break;
        entry.ranges.push_back(range);
        entry.total_bytes = total;
      }
      return;
    }
    std::size_t total = 0;
    for (const TSRange& range : ranges)
      total = base::saturating_add(total, injection_range_length(range));
    if (ranges.size() > k_injection_range_limit || total > k_injection_byte_limit)
      return;
    if (m_within) {
      // A match met in two regions is taken once; one over a standing
      // layer's ranges replaces it.
      InjectionByteKey key = injection_byte_key(ranges);
      // An injection that spans two changed regions is matched once for each; without this it
      // would be parsed and listed twice.
      if (!m_taken.insert(key).second)
        return;
      if (const auto standing = m_standing_keys.find(key); standing != m_standing_keys.end()) {
        // Clearing the tree marks the standing layer as replaced. Its place in the count is given
        // back and taken again just below, so with 5 layers standing the count goes 5, 4, 5.
        m_standing[standing->second].tree.reset();
        --m_separate_tried;
      }
    }
    // Counted before the parse, so attempts that fail use up the limit too; it bounds the work,
    // not just the number of layers.
    ++m_separate_tried;
    const ReusableInjectionLayer* old = nullptr;
    if (const auto found = m_separate_reuse.find({std::string(resolved->name.view()), injection_byte_key(ranges)});
        found != m_separate_reuse.end())
      old = found->second;
    add_layer(resolved->name, resolved->query, std::move(ranges), old, false);
  }

  // The returned reference points into a vector and holds only until the next new language is
  // added, so it must not be kept from one match to the next.
  CombinedRanges& combined_entry(const fendrel::SharedString& language) {
    const std::string key(language.view());
    for (auto& [name, entry] : m_combined) {
      if (name.view() == key)
        return entry;
    }
    // Kept in the order of first match, so equal documents give equal layers.
    m_combined.emplace_back(language, CombinedRanges{});
    return m_combined.back().second;
  }

  void make_combined_layers() {
    for (auto& [language, entry] : m_combined) {
      if (m_out_of_time)
        return;
      if (entry.ranges.empty())
        continue;
      // Each match was sorted on its own, but matches need not arrive in text order, so the
      // gathered ranges are sorted again.
      std::ranges::sort(entry.ranges, injection_range_less);
      std::vector<TSRange> ranges;
      // For this language the text between ranges is included as well. Ranges 0-10 and 15-20
      // become 0-10, 10-15 and 15-20: the count goes from 1 to 3 and the total from 10 to 20.
      // Because gaps add to both, the limits are tested again, and a gap is added only together
      // with the range after it, so the list never ends in a gap.
      if (language.view() == "markdown_inline" && entry.ranges.size() > 1) {
        if (injection_range_length(entry.ranges.front()) > k_injection_byte_limit)
          continue;
        ranges.push_back(entry.ranges.front());
        std::size_t total = injection_range_length(entry.ranges.front());
        TSRange previous = entry.ranges.front();
        for (std::size_t i = 1; i < entry.ranges.size(); ++i) {
          const TSRange& range = entry.ranges[i];
          std::optional<TSRange> gap;
          if (previous.end_byte < range.start_byte)
            gap = TSRange{previous.end_point, range.start_point, previous.end_byte, range.start_byte};
          const std::size_t count = ranges.size() + (gap ? 2 : 1);
          std::size_t next_total = base::saturating_add(total, injection_range_length(range));
          if (gap)
            next_total = base::saturating_add(next_total, injection_range_length(*gap));
          if (count > k_injection_range_limit || next_total > k_injection_byte_limit)
            break;
          if (gap)
            ranges.push_back(*gap);
          ranges.push_back(range);
          total = next_total;
          previous = range;
        }
      } else {
        ranges = std::move(entry.ranges);
      }
      const std::string key(language.view());
      const ReusableInjectionLayer* old = nullptr;
      if (const auto found = m_combined_reuse.find(key); found != m_combined_reuse.end())
        old = found->second;
      // take_match resolved this language before it stored any range, which left its query in the
      // cache under the same name.
      const auto query = m_query_cache.find(key);
      if (query == m_query_cache.end())
        continue;
      add_layer(language, query->second, std::move(ranges), old, true);
    }
  }

  void add_layer(const fendrel::SharedString& language, const std::shared_ptr<const Query>& query,
                 std::vector<TSRange> ranges, const ReusableInjectionLayer* old, bool combined) {
    // A layer that no edit reached, over exactly the same ranges, is still
    // the tree of its text: it stands without a parse.
    if (old && !old->touched && old->tree && injection_ranges_equal(old->ranges, ranges)) {
      InjectionLayer layer;
      layer.start_byte = std::ranges::min(ranges, {}, &TSRange::start_byte).start_byte;
      layer.end_byte = std::ranges::max(ranges, {}, &TSRange::end_byte).end_byte;
      layer.ranges = std::move(ranges);
      layer.language = language;
      layer.query = query;
      layer.tree = copy_tree(old->tree.get());
      layer.combined = combined;
      m_result.push_back(std::move(layer));
      return;
    }
    // Tested after the reuse above, so unchanged layers cost no time check and only a layer that
    // needs a parse can end the run.
    if (m_deadline && m_deadline->passed()) {
      m_out_of_time = true;
      return;
    }
    std::optional<InjectionLayer> layer = SyntaxHighlighter::parse_injection_layer(
        language, query, std::move(ranges), old ? old->tree.get() : nullptr, combined, m_text, m_data.clock,
        m_deadline);
    // A layer that fails while time remains is simply left out and the others go on; a failure
    // with the deadline passed ends the whole computation.
    if (layer) {
      m_result.push_back(std::move(*layer));
    } else if (m_deadline && m_deadline->passed()) {
      m_out_of_time = true;
    }
  }

  // Failures are remembered too, so a document that names an unknown language in a thousand blocks
  // asks the registry once. Results are kept by requested name and queries by the configured name,
  // so two requested names with one configuration share a query.
  const std::optional<InjectionResolved>& resolve_language(const std::string& requested) {
    if (const auto cached = m_resolved.find(requested); cached != m_resolved.end())
      return cached->second;
    std::optional<InjectionResolved> result;
    LanguageRegistry& registry = LanguageRegistry::singleton();
    if (const std::optional<registry::LanguageConfig> config = registry.language(requested)) {
      const std::string name(config->name.view());
      if (const auto query = m_query_cache.find(name); query != m_query_cache.end()) {
        result = InjectionResolved{config->name, query->second};
      } else if (base::Result<ParserAndGrammar> made = registry.parser(requested)) {
        // Only the grammar is needed to build the query; parse_injection_layer gets a parser of
        // its own for each layer.
        made->parser.reset();
        base::Result<std::shared_ptr<const Query>> compiled = Query::shared(made->grammar, config->highlights.view());
        if (!compiled) {
          fendrel::log_error(k_highlighter_log_target, "failed to build injection query for \"{}\": {}", requested,
                             compiled.error().message);
        } else {
          // The cache takes its copy first, because the next line moves the pointer out.
          m_query_cache[name] = *compiled;
          result = InjectionResolved{config->name, std::move(*compiled)};
        }
      }
    }
    return m_resolved.emplace(requested, std::move(result)).first->second;
  }

  InjectionParseData& m_data;
  const Rope& m_text;
  const ParseDeadline* m_deadline;
  // The pointers in both reuse maps refer to elements of m_data.layers and own nothing.
  std::map<std::pair<std::string, InjectionByteKey>, const ReusableInjectionLayer*> m_separate_reuse;
  std::unordered_map<std::string, const ReusableInjectionLayer*> m_combined_reuse;
  std::unordered_map<std::string, std::shared_ptr<const Query>> m_query_cache;
  std::unordered_map<std::string, std::optional<InjectionResolved>> m_resolved;
  std::vector<std::pair<fendrel::SharedString, CombinedRanges>> m_combined;
  std::vector<InjectionLayer> m_result;
  std::size_t m_separate_tried = 0;
  bool m_out_of_time = false;
  // Within changed regions only: the old layers that stand, by their ranges,
  // and the ranges taken so far.
  bool m_within = false;
  bool m_met_combined = false;
  std::vector<InjectionLayer> m_standing;
  std::map<InjectionByteKey, std::size_t> m_standing_keys;
  std::set<InjectionByteKey> m_taken;
};

}  // namespace

InjectionLayer InjectionLayer::clone() const {
  // The values are given by position and must follow the order in which the struct declares its
  // fields.
  return InjectionLayer{ranges, language, query, copy_tree(tree.get()), start_byte, end_byte, combined, touched};
}

ReusableInjectionLayer ReusableInjectionLayer::moved_from(InjectionLayer&& layer) {
  // The start and end bytes are not carried over; they are worked out from the ranges again when a
  // new layer is made.
  return ReusableInjectionLayer{std::move(layer.ranges), std::move(layer.language), std::move(layer.query),
                                std::move(layer.tree), layer.combined, layer.touched};
}

ReusableInjectionLayer ReusableInjectionLayer::copied_from(const InjectionLayer& layer) {
  return ReusableInjectionLayer{layer.ranges, layer.language, layer.query, copy_tree(layer.tree.get()),
                                layer.combined, layer.touched};
}

bool should_include_injection_range(std::string_view language, const TSRange& range, const Rope& text) {
  if (language != "markdown_inline")
    return true;
  // Inline text without one of these characters gets no layer, which saves a parse: "plain words"
  // is left out, "some *bold* words" is kept. Each mark is a single byte, so searching chunk by
  // chunk cannot miss one at a chunk boundary.
  constexpr std::string_view k_markup = "!$()*<>[]_`~";
  ByteChunks chunks(text, range.start_byte, range.end_byte);
  while (const std::optional<std::string_view> piece = chunks.next()) {
    if (piece->find_first_of(k_markup) != std::string_view::npos)
      return true;
  }
  return false;
}

// The parser reads the whole text limited to the included ranges, so node offsets in the layer's
// tree are offsets in the document and need no shifting.
std::optional<InjectionLayer> SyntaxHighlighter::parse_injection_layer(
    const fendrel::SharedString& language, std::shared_ptr<const Query> query, std::vector<TSRange> ranges,
    const TSTree* old_tree, bool combined, const Rope& text, const MonotonicClock& clock,
    const ParseDeadline* deadline) {
  base::Result<ParserAndGrammar> made = LanguageRegistry::singleton().parser(language.view());
  if (!made)
    return std::nullopt;
  if (!set_language(made->parser.get(), made->grammar))
    return std::nullopt;
  // An empty list must stop here, because tree-sitter takes zero included ranges to mean the
  // entire document.
  if (ranges.empty())
    return std::nullopt;
  // This fails when ranges overlap or are out of order, and the injection then gets no layer.
  if (!ts_parser_set_included_ranges(made->parser.get(), ranges.data(),
                                     base::saturate_cast<std::uint32_t>(ranges.size())))
    return std::nullopt;
  // Counted once the parser is ready but before it runs, so a parse that times out is included.
  g_injection_layer_parses.fetch_add(1, std::memory_order_relaxed);
  if (old_tree)
    g_injection_layer_parses_from_old.fetch_add(1, std::memory_order_relaxed);
  bool timed_out = false;
  Tree tree = detail::parse_rope(made->parser.get(), old_tree, text, deadline, &clock, k_injection_parse_limit,
                                 timed_out);
  if (!tree || timed_out)
    return std::nullopt;
  InjectionLayer layer;
  // The bounds are read before the ranges are moved into the layer.
  layer.start_byte = std::ranges::min(ranges, {}, &TSRange::start_byte).start_byte;
  layer.end_byte = std::ranges::max(ranges, {}, &TSRange::end_byte).end_byte;
  layer.ranges = std::move(ranges);
  layer.language = language;
  layer.query = std::move(query);
  layer.tree = std::move(tree);
  layer.combined = combined;
  return layer;
}

detail::InjectionOutcome detail::compute_layers(InjectionParseData data, const TSTree* tree, const Rope& text,
                                                const ParseDeadline* deadline,
                                                std::span<const std::pair<std::size_t, std::size_t>> regions,
                                                bool within) {
  InjectionOutcome outcome;
  if (!data.query || !tree)
    return outcome;
  if (within) {
    InjectionComputation computation(data, text, deadline);
    // An empty optional means the partial run could not answer, and control falls through to the
    // full run; false means time ran out, which is final.
    if (const std::optional<bool> done = computation.run_within(tree, regions)) {
      outcome.complete = *done;
      outcome.capped = computation.capped();
      if (*done)
        outcome.layers = computation.take_result();
      return outcome;
    }
  }
  // A new object is used so that nothing gathered by the abandoned partial run leaks into the full
  // one.
  InjectionComputation computation(data, text, deadline);
  outcome.complete = computation.run(tree);
  outcome.capped = computation.capped();
  if (outcome.complete)
    outcome.layers = computation.take_result();
  return outcome;
}

SyntaxHighlighter::LayerParseCounts SyntaxHighlighter::layer_parse_counts() {
  // The two counters are loaded one after the other, so while other threads are parsing the pair
  // may not belong to a single moment.
  return {g_injection_layer_parses.load(), g_injection_layer_parses_from_old.load()};
}

std::vector<InjectionLayer> SyntaxHighlighter::compute_injection_layers(InjectionParseData data, const TSTree* tree,
                                                                        const Rope& text) {
  // Without a deadline the computation cannot run out of time, so the optional holds a value and
  // may be dereferenced.
  return std::move(*compute_injection_layers(std::move(data), tree, text, nullptr));
}

std::optional<std::vector<InjectionLayer>> SyntaxHighlighter::compute_injection_layers(InjectionParseData data,
                                                                                       const TSTree* tree,
                                                                                       const Rope& text,
                                                                                       const ParseDeadline* deadline) {
  // No query or no tree is a finished result with no layers; an empty optional is kept for running
  // out of time.
  if (!data.query || !tree)
    return std::vector<InjectionLayer>{};
  InjectionComputation computation(data, text, deadline);
  if (!computation.run(tree))
    return std::nullopt;
  return computation.take_result();
}

}  // namespace fendrel_component::highlighter
