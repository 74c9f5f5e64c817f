// Labels: a main text, optionally followed by a muted secondary text,
// maskable as bullets, with the places where a search text occurs coloured
// (matched without regard to case, exactly on the matched characters).
#pragma once

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/highlight.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::label {

// The search text of a label and where it may match. Plain value.
struct HighlightsMatch {
  enum class Kind : std::uint8_t {
    // Only at the very start of the text.
    Prefix,
    // Every occurrence, overlapping ones included.
    Anywhere,
  };
  Kind kind = Kind::Anywhere;
  fendrel::SharedString text;

  static HighlightsMatch prefix(fendrel::SharedString text) { return {Kind::Prefix, std::move(text)}; }
  static HighlightsMatch anywhere(fendrel::SharedString text) { return {Kind::Anywhere, std::move(text)}; }
};

// The byte ranges of `text` where `match` occurs, case-insensitively. Both
// texts are read lossily when they are not UTF-8; every range covers whole
// characters of `text` (lower-cased one character at a time, with a map
// back to the original offsets, so characters whose lower case is longer or
// shorter keep their place).
std::vector<fendrel::ByteRange> match_ranges(std::string_view text, const HighlightsMatch& match);

// The label component. Plain value, consumed by `render`.
class Label : public fendrel::Styled<Label> {
 public:
  explicit Label(fendrel::SharedString label) : m_label(std::move(label)) {}

  Label&& secondary(fendrel::SharedString text) && {
    m_secondary = std::move(text);
    return std::move(*this);
  }
  Label&& masked(bool masked) && {
    m_masked = masked;
    return std::move(*this);
  }
  Label&& highlights_text(HighlightsMatch match) && {
    m_highlights_text = std::move(match);
    return std::move(*this);
  }

  // The main text, or the main text, one space and the secondary text.
  fendrel::SharedString full_text() const;
  // The text shown and its highlights as render gives them: the full text
  // read lossily (or one bullet per character when masked), the secondary
  // range in "muted.foreground" and the matches in "base.blue", combined.
  std::pair<fendrel::SharedString, std::vector<fendrel::HighlightedRange>> displayed(fendrel::Hsla muted,
                                                                                     fendrel::Hsla blue) const;

  fendrel::StyleRefinement& style() { return m_style; }

  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::StyleRefinement m_style;
  fendrel::SharedString m_label;
  std::optional<fendrel::SharedString> m_secondary;
  bool m_masked = false;
  std::optional<HighlightsMatch> m_highlights_text;
};

}  // namespace fendrel_component::label
