// Inline objects: a link chip, a formula or any other custom node that a
// markdown extension draws inside a line of text, where it sits like one
// large glyph. The flow measures each object once per layout (its size and
// baseline, from its own element or else from its fallback label), places it
// on a line, and draws it through `InlineObject`, which also takes part in
// the view's link clicks, double and triple clicks and accessibility tree.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "fendrel/a11y/a11y_node.h"
#include "fendrel/element/element.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/style/text_style.h"
#include "fendrel/window/hitbox.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/inline_element.h"
#include "fendrel_base/text/link_click.h"

namespace fendrel_base::text {

// What an inline renderer is told of the text run its object sits in: the
// run's style (already restyled by the marks over the object), its font size
// and line height in pixels and the rem size. Plain value.
class InlineRenderContext {
 public:
  fendrel::TextStyle text_style;
  fendrel::Pixels font_size;
  fendrel::Pixels line_height;
  fendrel::Pixels rem_size;
};

// The element of a measured object, laid out while measuring and taken out
// once, when the flow draws it.
using InlineElementCell = std::shared_ptr<std::optional<fendrel::AnyElement>>;

// One object measured for one layout. Copies share the element cell.
//
// Threading: main-thread-only (the cell holds an element of the frame).
struct MeasuredInlineObject {
  // The style of the run the object sits in.
  fendrel::TextStyle text_style;
  // The fallback label, line breaks turned into spaces.
  fendrel::SharedString text;
  // Null when the object is drawn as its label.
  InlineElementCell element;
  fendrel::Pixels width;
  fendrel::Pixels height;
  // From the top edge to the baseline.
  fendrel::Pixels baseline;
  fendrel::Pixels font_size;

  // Measures `label` shaped as one line in `style` and, when `element` is
  // given, lays the element out at its natural size under that style. The
  // element is kept only when its size and baseline are usable (finite,
  // positive, the baseline within the element); otherwise the label's
  // measurement stands, so an object always gets a size.
  static MeasuredInlineObject measure(std::string_view label, std::optional<InlineElement> element,
                                      const fendrel::TextStyle& style, fendrel::Window& window, fendrel::App& app);
};

// Draws one placed object. Built by the flow's prepaint every frame.
//
// Threading: main-thread-only.
class InlineObject {
 public:
  using RequestLayoutState = fendrel::NoState;
  using PrepaintState = fendrel::Hitbox;

  MeasuredInlineObject measured;
  fendrel::ElementId element_id = fendrel::ElementId::integer(0);
  // What a double click selects.
  fendrel::SharedString text;
  fendrel::SharedString label;
  std::optional<LinkMark> link;
  // Shared with the paragraph's node, so that copying finds a selected
  // object.
  SharedFlag selected;
  // The element laid out while measuring, or the label's box.
  std::optional<fendrel::AnyElement> element;
  // The element was laid out while measuring.
  bool prelaid = false;
  // The object's column over its visual line, and the whole line, in
  // window coordinates.
  fendrel::Bounds<fendrel::Pixels> line_bounds;
  fendrel::Bounds<fendrel::Pixels> full_line_bounds;
  std::shared_ptr<const LinkHandler> on_link_click;

  InlineObject(InlineObject&&) noexcept = default;
  InlineObject& operator=(InlineObject&&) noexcept = default;
  explicit InlineObject(MeasuredInlineObject object) : measured(std::move(object)) {}

  // --- The element contract

  std::optional<fendrel::ElementId> id() const { return element_id; }
  std::pair<fendrel::LayoutId, fendrel::NoState> request_layout(const std::optional<fendrel::GlobalElementId>& id,
                                                                fendrel::Window& window, fendrel::App& app);
  fendrel::Hitbox prepaint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
                           fendrel::NoState& state, fendrel::Window& window, fendrel::App& app);
  void paint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
             fendrel::NoState& state, fendrel::Hitbox& hitbox, fendrel::Window& window, fendrel::App& app);

  // A read-only container named by the label. The framework folds generic
  // containers into their parent's node, so the label shows only where a
  // caller asks for the node itself.
  std::optional<fendrel::A11yRole> a11y_role() const { return fendrel::A11yRole::GenericContainer; }
  void write_a11y_info(fendrel::A11yNode& node) const;
};

}  // namespace fendrel_base::text
