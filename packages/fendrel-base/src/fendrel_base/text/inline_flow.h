// The element of a paragraph whose text flows around inline objects: images,
// the custom inline elements of markdown extensions (chips, formulas) and
// code spans on their rounded backgrounds. Its measure function breaks the
// items into lines (flow_layout.h) and keeps the layouts of the last three
// wrap widths per element; its prepaint turns every placed piece into a
// child: an `Inline` per text fragment (so fragments keep links, highlights
// and selection), an `InlineObject` per object and an `Img` per image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "fendrel/asset_cache/image_source.h"
#include "fendrel/element/element.h"
#include "fendrel/geometry/length.h"
#include "fendrel/geometry/size.h"
#include "fendrel/style/highlight.h"
#include "fendrel/style/text_style.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/inline_object.h"
#include "fendrel_base/text/inline_runs.h"
#include "fendrel_base/text/link_click.h"
#include "fendrel_base/text/reveal.h"

namespace fendrel_base::text::inline_flow {

// What an object item asks its markdown extension for, each time the flow
// is laid out.
using InlineObjectRender = std::function<std::optional<InlineElement>(const InlineRenderContext&, fendrel::Window&,
                                                                      fendrel::App&)>;
using BackgroundEntry = std::pair<fendrel::ByteRange, fendrel::Hsla>;

// A run of the paragraph's text between objects.
struct TextItem {
  fendrel::SharedString text;
  std::vector<LinkEntry> links;
  // Combined, within the text.
  std::vector<HighlightEntry> highlights;
  // The view's range highlights over the run.
  std::vector<BackgroundEntry> backgrounds;
  // The paragraph's state for this run: every fragment of the run widens
  // its selection with its own part.
  SharedInlineState state;
  // A pending reveal whose offset lies in the run, in the run's offsets:
  // the one fragment that holds it reports its line.
  std::optional<RevealAt> reveal;
};

// A custom inline node.
struct ObjectItem {
  // The marks over the object.
  fendrel::HighlightStyle highlight;
  // Measured and shown when the object renders no element of its own.
  fendrel::SharedString text;
  fendrel::SharedString label;
  std::optional<LinkMark> link;
  std::shared_ptr<const InlineObjectRender> render;
  SharedFlag selected;
  std::uint64_t object_id = 0;
};

// An inline image.
struct ImageItem {
  // None when the document's address may not be loaded: the label then
  // stands in, at its own size unless the document gives one.
  std::optional<fendrel::ImageSource> source;
  // The image's title, else its alternative text.
  std::string label;
  // Pixels, rems or a fraction of the line height.
  std::optional<fendrel::DefiniteLength> width;
  std::optional<fendrel::DefiniteLength> height;
  std::optional<LinkMark> link;
};

// One piece of a flow, in reading order. Plain value (objects share their
// callbacks and flags).
struct InlineFlowItem {
  std::variant<TextItem, ObjectItem, ImageItem> value;
};

// The part of an item that its layout depends on. Plain value.
struct MeasureItem {
  struct Text {
    std::vector<LinkEntry> links;
    std::vector<HighlightEntry> highlights;
    fendrel::SharedString text;
  };
  struct Object {
    fendrel::HighlightStyle highlight;
    fendrel::SharedString text;
    std::shared_ptr<const InlineObjectRender> render;
    std::uint64_t object_id = 0;
  };
  struct Image {
    std::optional<fendrel::ImageSource> source;
    std::optional<fendrel::DefiniteLength> width;
    std::optional<fendrel::DefiniteLength> height;
    fendrel::SharedString label;
  };
  std::variant<Text, Object, Image> value;

  static MeasureItem from(const InlineFlowItem& item);
  // Bytes of a text item, 1 for an object or an image.
  std::size_t length() const;

  // Texts equal by text, links and highlights; images by their requested
  // sizes (not their sources); objects never, since what they render may
  // change any frame.
  friend bool operator==(const MeasureItem& a, const MeasureItem& b);
};

// What a kept layout depends on. Plain value.
struct FlowLayoutKey {
  fendrel::TextStyle text_style;
  fendrel::Pixels rem_size;
  fendrel::Pixels line_height;
  std::vector<MeasureItem> items;
  // The measured size of each image item, none for the others.
  std::vector<std::optional<fendrel::Size<fendrel::Pixels>>> object_sizes;

  friend bool operator==(const FlowLayoutKey& a, const FlowLayoutKey& b);
};

struct InlineFlowLayout;

// What a flow keeps per element id across frames; shared between the
// element's phases and its measure function within a frame.
//
// Threading: main-thread-only.
struct InlineFlowFrameState {
  std::optional<FlowLayoutKey> key;
  // One per text fragment, in fragment order: the k-th fragment keeps the
  // k-th state (and its retained text layout) from frame to frame.
  std::vector<SharedInlineState> inline_states;
  // Oldest first, at most `k_kept_layouts`.
  std::vector<std::shared_ptr<const InlineFlowLayout>> layouts;
  // Set while request layout works on the state.
  bool borrowed = false;

  static constexpr std::size_t k_kept_layouts = 3;
};

// The size of an image item before the flow is laid out: the document's
// width and height where given (pixels, rems times `rem_size`, fractions
// times `line_height`), keeping the picture's proportions when only one is
// given, and 0.75 line heights high without either. A requested size that is
// not finite or not positive counts as not given. The picture's own size is
// known once it has loaded; until then a given side makes the other one a
// line height (width given) or a square (height given). An image without a
// source, or whose picture was refused, is measured by its label instead.
fendrel::Size<fendrel::Pixels> measure_image_size(std::size_t index, const MeasureItem::Image& image,
                                                  fendrel::Window& window, fendrel::App& app,
                                                  fendrel::Pixels line_height, fendrel::Pixels rem_size);

// Whether the picture `source` names failed to load (too large to decode, a
// broken or missing file); none is not refused, nor is one still loading.
bool image_refused(const std::optional<fendrel::ImageSource>& source, fendrel::Window& window, fendrel::App& app);

// The size of each image item of `items` by `measure_image_size`, none for
// the other items: what a flow's layout takes as its object sizes.
std::vector<std::optional<fendrel::Size<fendrel::Pixels>>> flow_image_sizes(std::span<const MeasureItem> items,
                                                                            fendrel::Window& window, fendrel::App& app,
                                                                            fendrel::Pixels line_height,
                                                                            fendrel::Pixels rem_size);

// Each object item of `items` rendered and measured in its run's style, as
// a flow's request layout does; none for the other items.
std::vector<std::optional<MeasuredInlineObject>> prepare_objects(std::span<const MeasureItem> items,
                                                                 const fendrel::TextStyle& text_style,
                                                                 fendrel::Pixels rem_size, fendrel::Window& window,
                                                                 fendrel::App& app);

// The paragraph flow element; built afresh each frame and consumed by the
// frame's phases.
//
// Threading: main-thread-only.
class InlineFlow {
 public:
  struct LayoutState;
  using RequestLayoutState = std::shared_ptr<LayoutState>;
  // Each child with the code-span box painted under it.
  using PrepaintState = std::vector<std::pair<fendrel::AnyElement, std::optional<std::pair<fendrel::Bounds<fendrel::Pixels>, fendrel::Hsla>>>>;

  InlineFlow(std::vector<InlineFlowItem> items, std::optional<fendrel::ElementId> id,
             std::shared_ptr<const LinkHandler> on_link_click)
      : m_items(std::move(items)), m_id(std::move(id)), m_on_link_click(std::move(on_link_click)) {}
  InlineFlow(InlineFlow&&) noexcept = default;
  InlineFlow& operator=(InlineFlow&&) noexcept = default;

  const std::vector<InlineFlowItem>& items() const { return m_items; }

  // When set, request layout hands the frame state it uses here: tests and
  // tools look at what the flow keeps.
  std::shared_ptr<std::shared_ptr<InlineFlowFrameState>> state_probe;

  // --- The element contract

  std::optional<fendrel::ElementId> id() const { return m_id; }
  std::pair<fendrel::LayoutId, RequestLayoutState> request_layout(const std::optional<fendrel::GlobalElementId>& id,
                                                                  fendrel::Window& window, fendrel::App& app);
  PrepaintState prepaint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
                         RequestLayoutState& state, fendrel::Window& window, fendrel::App& app);
  void paint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
             RequestLayoutState& state, PrepaintState& children, fendrel::Window& window, fendrel::App& app);

 private:
  fendrel::AnyElement image_element(const ImageItem& item, std::size_t child_index, fendrel::Bounds<fendrel::Pixels> bounds,
                                    fendrel::Window& window, fendrel::App& app) const;

  std::vector<InlineFlowItem> m_items;
  std::optional<fendrel::ElementId> m_id;
  std::shared_ptr<const LinkHandler> m_on_link_click;
};

}  // namespace fendrel_base::text::inline_flow
