// The gallery's `token-lines` view: read-only lines of text holding inline
// token chips, wrapped at the window's width with every chip kept whole as
// one unbreakable box. Mentions are rounded pills drawn by the view's own
// chip renderer; file chips are the default chip, which shows only the
// label (the file's name, not the path that stands for it in the text).
// `--text FILE` replaces the sample with a file's text, its `@label`
// mentions turned into tokens.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fendrel/view/any_view.h"
#include "fendrel_base/input/base/inline_token.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_base::gallery {

// A text and the tokens placed in it, in order. Plain value.
struct TokenText {
  std::string text;
  std::vector<input::InlineTokenSpan> spans;
};

// `text` (UTF-8) with its mentions as tokens. A mention is an "@" at the
// start of the text or right after white space, followed by one or more
// characters that are not white space (Unicode White_Space), up to the next
// white space or the end: "me@example.com" holds none. Its token has the id
// "mention:" + the characters after the "@", the mention as its text and
// those characters as its label. A mention that would make no valid token
// (a control character in it) or whose end would split a grapheme cluster
// stays plain text.
TokenText mention_tokens(std::string text);

// One chip box as the last frame laid it out. Plain value.
struct TokenChipPlace {
  std::string label;
  // The wrap row it sits on, counted from 1 over the whole text.
  std::size_t row = 0;
  // From the left edge of the text column, and its width.
  float x = 0;
  float width = 0;
  // The box covers the token's whole range: the chip was not split.
  bool whole = false;
};

// What the view showed at its last frame, read by tests. Plain value.
struct TokenLinesSnapshot {
  // The width the lines were wrapped at.
  float wrap_width = 0;
  // Wrap rows over all lines.
  std::size_t rows = 0;
  // One entry per chip box, in text order.
  std::vector<TokenChipPlace> chips;
  // The buffer lines as shown, without their line breaks.
  std::vector<std::string> lines;
};

// The view's root for the gallery's table: the sample text, or the text the
// command line gave (`GalleryInput::text`).
fendrel::AnyView make_token_lines_view(fendrel::App& app);

// The state behind a root made by `make_token_lines_view`; none for another
// view or before the first frame.
std::optional<TokenLinesSnapshot> token_lines_snapshot(fendrel::App& app, const fendrel::AnyView& root);

}  // namespace fendrel_base::gallery
