// The auto-closed bracket pairs an input tracks: the opening text a user
// typed and the closing text auto-closing inserted for it, and how they
// follow an edit of the text. The undo history keeps the list from before
// and after each step.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "fendrel/style/highlight.h"

namespace fendrel_base::input {

using fendrel::ByteRange;

struct AutoClosedPair {
  ByteRange open;
  ByteRange close;

  friend constexpr bool operator==(const AutoClosedPair&, const AutoClosedPair&) = default;
};

// An ordered list of pairs. Plain value.
class AutoClosedPairs {
 public:
  AutoClosedPairs() = default;
  explicit AutoClosedPairs(std::vector<AutoClosedPair> pairs) : m_pairs(std::move(pairs)) {}

  // The shared empty list, for inputs whose mode tracks no pairs.
  static const AutoClosedPairs& empty();

  // Moves or drops the pairs for an edit that replaces `edit` (in the text
  // of the moment, before the edit) and changes the text's length by
  // `delta`. A pair wholly after the edit moves by `delta`, one whose two
  // parts the edit falls between moves only its closing part, one wholly
  // before it stays; an edit that touches either part drops the pair.
  void adjust(ByteRange edit, std::ptrdiff_t delta);

  void push(AutoClosedPair pair) { m_pairs.push_back(pair); }
  const std::vector<AutoClosedPair>& pairs() const { return m_pairs; }
  bool is_empty() const { return m_pairs.empty(); }
  std::size_t size() const { return m_pairs.size(); }

  friend bool operator==(const AutoClosedPairs&, const AutoClosedPairs&) = default;

 private:
  std::vector<AutoClosedPair> m_pairs;
};

}  // namespace fendrel_base::input
