// What drawing a paragraph keeps and shares: the cached plain render of its
// marks and links, the highlight of one mark, and the element id its image
// and flow forms carry.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/element_id.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/inline_runs.h"
#include "fendrel_base/text/leaf_key.h"
#include "fendrel_base/text/range_highlight.h"
#include "fendrel_base/text/reveal.h"
#include "fendrel_base/text/stream_fade.h"
#include "fendrel_base/text/style.h"

namespace fendrel {
class App;
}

namespace fendrel_base::text {

// A paragraph's marks turned into highlights and links, kept in its render
// cache until its inline nodes, the view's style or the monospace family
// change. Immutable once shared.
struct ParagraphRender {
  // Over the whole paragraph text; links already coloured.
  std::vector<HighlightEntry> highlights;
  // As written: reference links are resolved on every render.
  std::vector<LinkEntry> links;
  fendrel::SharedString text;
  fendrel::SharedString mono_font_family;
  std::shared_ptr<const TextViewStyle> style;
};

// The highlight of one mark: bold, italic, strikethrough and underline;
// inline code in the style's code look (its own background, or the style's
// code background), the monospace family and 0.875 of the font size; the
// mark's own background over all of it.
InlineHighlight mark_highlight(const TextMark& mark, const NodeContext& context, fendrel::App& app);

// `links` with every reference link whose identifier the context defines
// replaced by a copy of the definition; the others stay as written.
std::vector<LinkEntry> resolve_reference_links(std::vector<LinkEntry> links, const NodeContext& context);

// The id of a paragraph's image or flow form: the key's block start and
// index as two little-endian 64-bit numbers and four zero bytes, or "p"
// without a key.
fendrel::ElementId paragraph_element_id(const std::optional<TextLeafKey>& key);

// This frame's fades of the leaf `key` (the first entry of the context's
// fade frame with that key), in leaf offsets; none without a key or frame.
LeafFades leaf_fades(const std::optional<TextLeafKey>& key, const NodeContext& context);
// The range highlights of the leaf `key`, in leaf offsets; none without a
// key or highlights.
LeafHighlights leaf_range_highlights(const std::optional<TextLeafKey>& key, const NodeContext& context);

}  // namespace fendrel_base::text
