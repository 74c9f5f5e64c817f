// The code editor's diagnostics: errors, warnings, information and hints in
// the shape a language server reports them, held against a snapshot of the
// text in a sum tree ordered by byte range, so that the visible lines and the
// offset under the pointer find theirs in one pass down the tree.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json/forward.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/highlight.h"
#include "fendrel/util/sum_tree.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/base/rope_ext.h"

namespace fendrel_base::input {

// A language-server range: from `start` to `end` in lines and characters.
// Plain value.
struct PositionRange {
  Position start;
  Position end;

  friend constexpr bool operator==(const PositionRange&, const PositionRange&) = default;
};

// How grave a diagnostic is. A language server's own hint value (4), or any
// other, is read as a hint wherever colours are chosen.
enum class DiagnosticSeverity : std::uint8_t { Hint = 0, Error = 1, Warning = 2, Information = 3 };

// A place in some document: its URI and a range in it. Plain value.
struct DiagnosticLocation {
  fendrel::SharedString uri;
  PositionRange range;

  friend bool operator==(const DiagnosticLocation&, const DiagnosticLocation&) = default;
};

// Another place that a diagnostic points at, with what it says there.
// Plain value.
struct DiagnosticRelatedInformation {
  DiagnosticLocation location;
  fendrel::SharedString message;

  friend bool operator==(const DiagnosticRelatedInformation&, const DiagnosticRelatedInformation&) = default;
};

// One diagnostic as a language server reports it, fields in its order. The
// description's link is kept as its text. Two diagnostics are equal when
// every field is: lists element by element, JSON data by value, and an
// absent field equals only an absent one. Plain value.
struct Diagnostic {
  PositionRange range;
  DiagnosticSeverity severity = DiagnosticSeverity::Error;
  std::optional<fendrel::SharedString> code;
  std::optional<fendrel::SharedString> code_description;
  std::optional<fendrel::SharedString> source;
  fendrel::SharedString message;
  std::optional<std::vector<DiagnosticRelatedInformation>> related_information;
  std::optional<std::vector<std::uint32_t>> tags;
  std::optional<base::json::Value> data;

  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

// What a run of entries sums up to: how many there are, the greatest start
// (that of the last, since entries come by start) and the greatest end.
// Plain value; also the dimension that the set's cursor measures. A seek
// compares its target with the position just past the entry it weighs, so
// with the greatest end taken over everything passed it stops on the same
// entry as with that entry's own greatest end: the first one whose end
// reaches the target.
struct DiagnosticSummary {
  std::uint64_t count = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  void add_summary(const DiagnosticSummary& other) {
    if (other.count == 0)
      return;
    count += other.count;
    start = other.start;
    end = std::max(end, other.end);
  }

  friend constexpr bool operator==(const DiagnosticSummary&, const DiagnosticSummary&) = default;
};

// A diagnostic and the byte range [start, end) it covers in the set's text
// snapshot; queries work on this range only, and the diagnostic's own range
// travels along unchanged. Plain value.
struct DiagnosticEntry {
  Diagnostic diagnostic;
  fendrel::ByteRange range;

  DiagnosticSummary summary() const { return {1, range.start, range.end}; }

  friend bool operator==(const DiagnosticEntry&, const DiagnosticEntry&) = default;
};

using DiagnosticTree = fendrel::SumTree<DiagnosticEntry, DiagnosticSummary>;

// The diagnostics of one text. A change of the text does not move them: the
// editor resets the set with the new text instead, which drops them all.
//
// Nothing here fails: a query range given backwards is read as the empty
// range at its start, and positions past a line's end or the text's end land
// on that end. Entries handed out stay valid while the set is not changed.
//
// Threading: used only on the thread that owns its editor.
class DiagnosticSet {
 public:
  // The entries of one range query, found lazily: the first entry that ends
  // at or after the query's start, then every following entry as long as it
  // starts before the query's end. Walks the set's nodes, which it shares, so
  // it builds no list. Single-sequence; consumed once.
  class Entries {
   public:
    // The next entry; null when the sequence has ended.
    const DiagnosticEntry* next();

    class Iterator {
     public:
      using value_type = DiagnosticEntry;
      using difference_type = std::ptrdiff_t;

      Iterator() = default;
      explicit Iterator(Entries& owner) : m_owner(&owner), m_current(owner.next()) {}

      const DiagnosticEntry& operator*() const { return *m_current; }
      const DiagnosticEntry* operator->() const { return m_current; }
      Iterator& operator++() {
        m_current = m_owner->next();
        return *this;
      }
      void operator++(int) { ++*this; }
      friend bool operator==(const Iterator& it, std::default_sentinel_t) { return it.m_current == nullptr; }

     private:
      Entries* m_owner = nullptr;
      const DiagnosticEntry* m_current = nullptr;
    };

    Iterator begin() { return Iterator(*this); }
    std::default_sentinel_t end() { return std::default_sentinel; }

   private:
    friend class DiagnosticSet;

    Entries(DiagnosticTree::Cursor<DiagnosticSummary> cursor, std::uint64_t end)
        : m_cursor(std::move(cursor)), m_end(end) {}

    DiagnosticTree::Cursor<DiagnosticSummary> m_cursor;
    std::uint64_t m_end = 0;
    bool m_started = false;
    bool m_done = false;
  };

  // An empty set over `text`.
  explicit DiagnosticSet(Rope text = {}) : m_text(std::move(text)) {}

  // Holds `text` from now on and drops every entry.
  void reset(Rope text);

  // Puts `diagnostics` in place of every entry, each at the byte range its
  // positions give against the text snapshot (an end before the start is
  // read as the start), in order of start; diagnostics with equal starts
  // keep the order they were given in.
  void set_diagnostics(std::vector<Diagnostic> diagnostics);
  // Adds one diagnostic the same way, after the entries that start where it
  // starts or before.
  void insert(Diagnostic diagnostic);

  const Rope& text() const { return m_text; }
  const DiagnosticTree& diagnostics() const { return m_diagnostics; }
  std::size_t len() const { return m_diagnostics.summary().count; }
  bool is_empty() const { return m_diagnostics.is_empty(); }

  // The entries that meet [start, end), in order; see `Entries`. An entry
  // that ends exactly at `start` is yielded, one that starts at `end` is
  // not, and an empty query range yields the entries around it.
  Entries range(std::uint64_t start, std::uint64_t end) const;

  // The first entry, in order, with start ≤ offset ≤ end; null for none.
  const DiagnosticEntry* for_offset(std::uint64_t offset) const;

 private:
  DiagnosticEntry entry_for(Diagnostic diagnostic) const;

  Rope m_text;
  DiagnosticTree m_diagnostics;
};

}  // namespace fendrel_base::input
