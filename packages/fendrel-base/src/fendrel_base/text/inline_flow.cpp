/*
 * Lays out mixed text, objects and images as wrapped lines and draws them as child elements.
 * request_layout reduces the items to what affects measurement, renders the objects, builds a
 * cache key and registers a measure function. That function finds or makes a layout for a given
 * wrap width and records it in a cell shared with prepaint. prepaint turns the chosen layout's
 * fragments into positioned children, and paint draws them in fragment order. Layouts and the
 * per-fragment selection states live in a shared frame state, which outlives the frame when the
 * element has an id. The three phases must run in that order, since prepaint moves the rendered
 * objects out of the layout.
 */
#include "fendrel_base/text/inline_flow.h"

#include <algorithm>

#include "fendrel/app/app.h"
#include "fendrel/color/background.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/img.h"
#include "fendrel/elements/text.h"
#include "fendrel/util/fatal.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/text/flow_layout.h"
#include "fendrel_base/text/inline.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text/utils.h"
#include "fendrel_base/theme/theme.h"

namespace fendrel_base::text::inline_flow {

using fendrel::AnyElement;
using fendrel::AvailableSpace;
using fendrel::Bounds;
using fendrel::Pixels;
using fendrel::px;

// ---------------------------------------------------------------------------
// Items and keys

MeasureItem MeasureItem::from(const InlineFlowItem& item) {
  // Backgrounds, the reveal and the selection state are left out on purpose: they change the
  // drawing but not the geometry, so a change in them keeps the cached layouts. prepaint reads
  // them from the live items instead.
  if (const auto* text = std::get_if<TextItem>(&item.value))
    return {Text{text->links, text->highlights, text->text}};
  if (const auto* object = std::get_if<ObjectItem>(&item.value))
    return {Object{object->highlight, object->text, object->render, object->object_id}};
  // The last alternative is taken without a test: a new kind of item must get its own branch
  // above, or std::get throws here.
  const ImageItem& image = std::get<ImageItem>(item.value);
  return {Image{image.source, image.width, image.height, fendrel::SharedString(image.label)}};
}

// Text counts its bytes, while an object or an image counts as one unit whatever its label or
// text: "abc" gives 3, an image gives 1.
std::size_t MeasureItem::length() const {
  if (const auto* text = std::get_if<Text>(&value))
    return text->text.size();
  return 1;
}

// Decides whether layouts of an earlier frame may be used again, so it must return false for a
// difference that could move a fragment.
bool operator==(const MeasureItem& a, const MeasureItem& b) {
  if (a.value.index() != b.value.index())
    return false;
  if (const auto* text = std::get_if<MeasureItem::Text>(&a.value)) {
    const auto& other = std::get<MeasureItem::Text>(b.value);
    return text->text == other.text && text->links == other.links && text->highlights == other.highlights;
  }
  // Source and label are not compared. Their effect on the layout is the measured size, which the
  // key compares in object_sizes, and the picture drawn comes from the current item.
  if (const auto* image = std::get_if<MeasureItem::Image>(&a.value)) {
    const auto& other = std::get<MeasureItem::Image>(b.value);
    return image->width == other.width && image->height == other.height;
  }
  // Objects are unequal even to themselves, so a flow that holds one drops its kept layouts at
  // each request. It has to: a layout owns the rendered elements, and prepaint moves them out,
  // which leaves nothing to draw in a later frame.
  return false;
}

// The image sizes are part of the key, so a picture whose measured size changes, for example from
// 16 by 16 to 300 by 200, forces a new layout although the items compare equal.
bool operator==(const FlowLayoutKey& a, const FlowLayoutKey& b) {
  return a.items == b.items && a.object_sizes == b.object_sizes && a.text_style == b.text_style &&
         a.rem_size == b.rem_size && a.line_height == b.line_height;
}

// ---------------------------------------------------------------------------
// The element

namespace {

using SharedFrameState = std::shared_ptr<InlineFlowFrameState>;
using LayoutCell = std::shared_ptr<std::shared_ptr<const InlineFlowLayout>>;

// What the measure function needs; one shared block, so the function stays
// small enough to be kept inline by the layout engine.
struct FlowMeasureInputs {
  fendrel::TextStyle text_style;
  // Parallel to the key's items: index i belongs to item i, and entries for text and images are
  // empty.
  std::vector<std::optional<MeasuredInlineObject>> objects;
  SharedFrameState frame_state;
  // A cell holding a pointer: the measure function replaces the inner pointer, and prepaint sees
  // the change through its own share of the cell.
  LayoutCell last_layout;
  // Taken at request time, because measuring runs later, when the window's rem size may be another
  // one.
  Pixels rem_size;
};

// A refinement that sets every field of `style`: pushed, it makes `style`
// the window's text style again.
fendrel::TextStyleRefinement flow_full_refinement(const fendrel::TextStyle& style) {
  return style.subtract(fendrel::TextStyleRefinement{});
}

// The object's run style: the text style restyled by the marks over it.
fendrel::TextStyle flow_object_style(const fendrel::TextStyle& base, const fendrel::HighlightStyle& highlight) {
  fendrel::TextStyle style = base;
  style.highlight(highlight);
  return style;
}

// The kept layout for `wrap_width`, else a new one, kept as the newest of
// at most three; either way it becomes this frame's layout.
std::shared_ptr<const InlineFlowLayout> flow_layout_for(FlowMeasureInputs& inputs, std::optional<Pixels> wrap_width,
                                                        fendrel::Window& window, fendrel::App& app) {
  InlineFlowFrameState& kept = *inputs.frame_state;
  // A hit does not move the layout to the back, so the order stays that of creation, not of last
  // use.
  for (const std::shared_ptr<const InlineFlowLayout>& layout : kept.layouts) {
    // The comparison is exact, and an absent width, meaning no wrapping, matches only another
    // absent width.
    if (layout->wrap_width == wrap_width) {
      *inputs.last_layout = layout;
      return layout;
    }
  }
  if (!kept.key)
    fendrel::fatal("set by request_layout");
  // Lays out under the rem size of the request, so that the result agrees with the key it is
  // stored under.
  auto layout = std::make_shared<const InlineFlowLayout>(window.with_rem_size(inputs.rem_size, [&] {
    // Items and image sizes come from the kept key, while the objects come from this frame's
    // inputs, because they hold elements rendered for this frame.
    return layout_measured_flow(kept.key->items, kept.key->object_sizes, inputs.objects, wrap_width,
                                inputs.text_style, window, app);
  }));
  *inputs.last_layout = layout;
  // Makes room before adding. With layouts for 300, 200 and no width kept, a request for 150 drops
  // the one for 300.
  if (kept.layouts.size() >= InlineFlowFrameState::k_kept_layouts)
    kept.layouts.erase(kept.layouts.begin());
  kept.layouts.push_back(layout);
  return layout;
}

}  // namespace

// Carries the request's results to prepaint. It shares its blocks with the measure function, so
// both work on the same kept layouts and the same cell.
struct InlineFlow::LayoutState {
  fendrel::TextStyle text_style;
  Pixels rem_size;
  SharedFrameState frame_state;
  // Still holds null at prepaint if the measure function was not called.
  LayoutCell last_layout;
  // For a layout engine that sized the flow without measuring it.
  std::shared_ptr<FlowMeasureInputs> inputs;
};

// Gives one entry per item so that indexes match the items. Objects stay empty here, as
// prepare_objects measures them separately.
std::vector<std::optional<fendrel::Size<Pixels>>> flow_image_sizes(std::span<const MeasureItem> items,
                                                                   fendrel::Window& window, fendrel::App& app,
                                                                   Pixels line_height, Pixels rem_size) {
  std::vector<std::optional<fendrel::Size<Pixels>>> sizes;
  sizes.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (const auto* image = std::get_if<MeasureItem::Image>(&items[i].value))
      sizes.emplace_back(measure_image_size(i, *image, window, app, line_height, rem_size));
    else
      sizes.emplace_back(std::nullopt);
  }
  return sizes;
}

// Runs the renderers and measures their results, one slot per item. The caller must do this anew
// for each request, since the elements it yields can be drawn once.
std::vector<std::optional<MeasuredInlineObject>> prepare_objects(std::span<const MeasureItem> items,
                                                                 const fendrel::TextStyle& text_style,
                                                                 fendrel::Pixels rem_size, fendrel::Window& window,
                                                                 fendrel::App& app) {
  std::vector<std::optional<MeasuredInlineObject>> objects(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto* object = std::get_if<MeasureItem::Object>(&items[i].value);
    if (object == nullptr)
      continue;
    const fendrel::TextStyle style = flow_object_style(text_style, object->highlight);
    InlineRenderContext context;
    context.text_style = style;
    context.font_size = style.font_size_in_pixels(rem_size);
    // The line height is rounded to whole pixels, the font size is not: 22.4 becomes 22.
    context.line_height = px(std::round(style.line_height_in_pixels(rem_size).value()));
    context.rem_size = rem_size;
    const fendrel::ElementId object_id =
        fendrel::ElementId::named_integer(fendrel::SharedString::from_static("inline-object"), object->object_id);
    // Puts what the renderer creates under the object's own id, so that two objects in one flow do
    // not share element ids. prepaint gives the drawn object the same id.
    window.push_element_id(object_id);
    const fendrel::TextStyleRefinement refinement = flow_full_refinement(style);
    // Both the renderer and the measuring run inside this scope, so an element that reads the
    // window's text style sees the marks over the object.
    objects[i] = window.with_text_style(&refinement, [&] {
      std::optional<InlineElement> rendered;
      // Without a renderer, the optional stays empty and the object is measured from its text
      // alone.
      if (object->render)
        rendered = (*object->render)(context, window, app);
      return MeasuredInlineObject::measure(object->text.view(), std::move(rendered), style, window, app);
    });
    // Pairs with the push above; leaving the loop body between the two would put later elements
    // under the wrong id.
    window.pop_element_id();
  }
  return objects;
}

std::pair<fendrel::LayoutId, InlineFlow::RequestLayoutState> InlineFlow::request_layout(
    const std::optional<fendrel::GlobalElementId>& id, fendrel::Window& window, fendrel::App& app) {
  // 1. The frame state: kept under the element's id, else new each frame.
  SharedFrameState frame_state;
  if (id) {
    // The closure returns the same pointer twice, one for the caller and one to store, so changes
    // made during this frame are found again in the next.
    frame_state = window.with_element_state<SharedFrameState>(*id, [](std::optional<SharedFrameState> previous,
                                                                       fendrel::Window&) {
      SharedFrameState state = previous && *previous ? *previous : std::make_shared<InlineFlowFrameState>();
      return std::pair(state, state);
    });
  } else {
    frame_state = std::make_shared<InlineFlowFrameState>();
  }
  if (state_probe)
    *state_probe = frame_state;

  // 2-4. What the layout depends on.
  FlowLayoutKey key;
  key.items.reserve(m_items.size());
  for (const InlineFlowItem& item : m_items)
    key.items.push_back(MeasureItem::from(item));
  // Style, rem size and line height are read now, while the parent's settings are in force, and
  // the later phases use these copies.
  key.text_style = window.text_style();
  key.rem_size = window.rem_size();
  key.line_height = window.line_height();
  key.object_sizes = flow_image_sizes(key.items, window, app, key.line_height, key.rem_size);

  // 5. Objects, each rendered and measured in its run's style.
  auto inputs = std::make_shared<FlowMeasureInputs>();
  // Comes before the frame state is borrowed, so the renderers, which are outside code, do not run
  // while the flag is set.
  inputs->objects = prepare_objects(key.items, key.text_style, key.rem_size, window, app);

  // 6. Layouts made for another key are of no use.
  InlineFlowFrameState& kept = *frame_state;
  if (kept.borrowed)
    fendrel::fatal("inline flow frame state already borrowed");
  kept.borrowed = true;
  // The first request has no key; later ones keep the layouts only when the key is equal.
  if (!kept.key || !(*kept.key == key))
    kept.layouts.clear();
  // Must stay above the next statement, which moves the key away together with its style.
  inputs->text_style = key.text_style;
  kept.key = std::move(key);
  kept.borrowed = false;

  // 7-8. The measured leaf.
  inputs->frame_state = frame_state;
  // Starts out holding null, which is how prepaint tells that no measuring took place.
  inputs->last_layout = std::make_shared<std::shared_ptr<const InlineFlowLayout>>();
  inputs->rem_size = window.rem_size();
  auto state = std::make_shared<LayoutState>(
      LayoutState{inputs->text_style, inputs->rem_size, frame_state, inputs->last_layout, inputs});
  const fendrel::LayoutId layout_id = window.request_measured_layout(
      fendrel::Style{}, [inputs](fendrel::Size<std::optional<Pixels>> known, fendrel::Size<AvailableSpace> available,
                                 fendrel::Window& window, fendrel::App& app) -> fendrel::Size<Pixels> {
        // Stays empty for text that must not wrap and when the engine asks for a size with no
        // definite width; the flow is then laid out unwrapped. A known width wins over the
        // available one: with 320 known and 500 available, it wraps at 320.
        std::optional<Pixels> wrap_width;
        if (inputs->text_style.white_space != fendrel::WhiteSpace::Nowrap) {
          if (known.width)
            wrap_width = *known.width;
          else if (available.width.is_definite())
            wrap_width = available.width.amount();
        }
        return flow_layout_for(*inputs, wrap_width, window, app)->size;
      });
  return {layout_id, std::move(state)};
}

// Builds the child for one image in the size the layout gave it. The child index serves as its
// element id, so the id shifts when the number of children before it changes.
AnyElement InlineFlow::image_element(const ImageItem& item, std::size_t child_index, Bounds<Pixels> bounds,
                                     fendrel::Window& window, fendrel::App& app) const {
  const fendrel::ElementId id = fendrel::ElementId::integer(child_index);
  // Generic because it finishes both the label box and the picture: it fixes the size and, for a
  // linked image, adds the pointing cursor and the same kind of listener for primary and auxiliary
  // clicks.
  auto sized = [&](auto element) {
    element.style().size.width = fendrel::Length(bounds.size.width);
    element.style().size.height = fendrel::Length(bounds.size.height);
    element.style().max_size.width = fendrel::Length(fendrel::relative(1.0f));
    if (!item.link)
      return fendrel::into_any_element(std::move(element));
    element.style().mouse_cursor = fendrel::CursorStyle::PointingHand;
    return fendrel::into_any_element(std::move(element)
                                         .on_click(linked_image_click_listener(item.link->url, m_on_link_click))
                                         .on_aux_click(linked_image_click_listener(item.link->url, m_on_link_click)));
  };
  const fendrel::SharedString label(item.label);
  // A refused picture was measured as its label: the label is drawn in its
  // place, on its line.
  if (!item.source || image_refused(item.source, window, app)) {
    fendrel::Div label_box = fendrel::div().id(id).child(label);
    label_box.style().overflow = {fendrel::Overflow::Hidden, fendrel::Overflow::Hidden};
    label_box.style().text.white_space = fendrel::WhiteSpace::Nowrap;
    return sized(std::move(label_box));
  }
  // The label also serves as the picture's fallback content.
  return sized(fendrel::img(*item.source).id(id).with_fallback(
      [label] { return fendrel::into_any_element(fendrel::div().child(label)); }));
}

InlineFlow::PrepaintState InlineFlow::prepaint(const std::optional<fendrel::GlobalElementId>&, Bounds<Pixels> bounds,
                                               RequestLayoutState& state, fendrel::Window& window, fendrel::App& app) {
  PrepaintState children;
  // The engine may have measured at several widths; the cell holds the layout of the latest call.
  std::shared_ptr<const InlineFlowLayout> layout = *state->last_layout;
  // A flow whose size was fixed from outside (a root, a box of definite
  // size) may never have been measured: it wraps at its own width.
  if (!layout) {
    std::optional<Pixels> wrap_width;
    if (state->text_style.white_space != fendrel::WhiteSpace::Nowrap)
      wrap_width = bounds.size.width;
    layout = flow_layout_for(*state->inputs, wrap_width, window, app);
  }
  InlineFlowFrameState& kept = *state->frame_state;
  const fendrel::Point<Pixels> origin = bounds.origin;
  // The flow's reveal goes to exactly one fragment: the first of those
  // whose item reveals that ends after its reveal offset, else the last of
  // them.
  std::optional<std::size_t> reveal_fragment;
  std::optional<std::size_t> last_revealing;
  // With fragments for bytes 0 to 10 and 12 to 20 and an offset of 11, the second is chosen, since
  // 20 is the first end past 11. For an offset of 25 no end is past it, so the last revealing
  // fragment is taken.
  for (std::size_t f = 0; f < layout->fragments.size(); ++f) {
    const auto* placed = std::get_if<PositionedText>(&layout->fragments[f]);
    if (placed == nullptr || placed->item_index >= m_items.size())
      continue;
    const auto* text = std::get_if<TextItem>(&m_items[placed->item_index].value);
    if (text == nullptr || !text->reveal)
      continue;
    last_revealing = f;
    if (!reveal_fragment && placed->source_range.end > text->reveal->offset)
      reveal_fragment = f;
  }
  if (!reveal_fragment)
    reveal_fragment = last_revealing;

  // Counts the text fragments placed so far. It picks their states, so objects and images in
  // between do not shift them.
  std::size_t k = 0;
  children.reserve(layout->fragments.size());
  for (const PositionedFragment& fragment : layout->fragments) {
    const std::size_t item_index = std::visit([](const auto& f) { return f.item_index; }, fragment);
    // A layout that points past the items does not belong to them, and going on would read outside
    // the vector.
    if (item_index >= m_items.size())
      fendrel::fatal("inline flow fragment past its items");
    const InlineFlowItem& item = m_items[item_index];

    if (const auto* placed = std::get_if<PositionedObject>(&fragment)) {
      const auto* object = std::get_if<ObjectItem>(&item.value);
      if (object == nullptr)
        continue;
      InlineObject drawn(placed->object);
      drawn.element_id =
          fendrel::ElementId::named_integer(fendrel::SharedString::from_static("inline-object"), object->object_id);
      drawn.text = object->text;
      drawn.label = object->label;
      drawn.link = object->link;
      drawn.selected = object->selected;
      drawn.on_link_click = m_on_link_click;
      // Fragment positions are relative to the flow; adding its origin turns them into window
      // coordinates.
      drawn.line_bounds = {{origin.x + placed->line_bounds.origin.x, origin.y + placed->line_bounds.origin.y},
                           placed->line_bounds.size};
      // Same line, but as wide as the whole flow instead of the line's own content.
      drawn.full_line_bounds = {{origin.x, origin.y + placed->line_bounds.origin.y},
                                {bounds.size.width, placed->line_bounds.size.height}};
      const MeasuredInlineObject& measured = placed->object;
      if (measured.element) {
        // An empty slot means that the element was already taken from this layout, so a second
        // prepaint on it stops the program.
        if (!measured.element->has_value())
          fendrel::fatal("inline element painted once per frame");
        drawn.element.emplace(std::move(**measured.element));
        // An optional that was moved from still reports a value, so without this reset the check
        // above could not notice a second use.
        measured.element->reset();
        drawn.prelaid = true;
      } else {
        // An object without an element is drawn as its text in a clipped box of the measured size.
        // The line height equals the box height, so the single line of text fills it.
        fendrel::Div box = fendrel::div();
        box.style().size = {fendrel::Length(measured.width), fendrel::Length(measured.height)};
        box.style().text.font_size = fendrel::AbsoluteLength(measured.font_size);
        box.style().text.line_height = fendrel::DefiniteLength(measured.height);
        box.style().text.white_space = fendrel::WhiteSpace::Nowrap;
        box.style().overflow = {fendrel::Overflow::Hidden, fendrel::Overflow::Hidden};
        box.push_child(fendrel::into_any_element(fendrel::StyledText(measured.text).with_runs(
            {fendrel::text_run_for(measured.text_style, measured.text.size())})));
        drawn.element.emplace(fendrel::into_any_element(std::move(box)));
      }
      AnyElement child = fendrel::into_any_element(std::move(drawn));
      child.prepaint_as_root({origin.x + placed->origin.x, origin.y + placed->origin.y},
                             {AvailableSpace::definite(measured.width), AvailableSpace::definite(measured.height)},
                             window, app);
      // The second member is a background box, which only some text fragments have.
      children.emplace_back(std::move(child), std::nullopt);
    } else if (const auto* placed = std::get_if<PositionedText>(&fragment)) {
      const auto* text = std::get_if<TextItem>(&item.value);
      if (text == nullptr)
        continue;
      // The state at position k is taken up again from the previous frame, which lets the run find
      // its retained text layout and its selection.
      if (kept.inline_states.size() <= k)
        kept.inline_states.resize(k + 1);
      SharedInlineState& fragment_state = kept.inline_states[k];
      if (!fragment_state)
        fragment_state = new_inline_state();
      // Must be set before the run is built: Inline's constructor copies this text and drops
      // highlights that do not fit it.
      fragment_state->lock()->text = placed->text;
      // A highlight with a size scale marks a fragment that gets two pixels of room on either
      // side: in one 60 wide, the text starts 2 in and gets 56.
      const bool boxed = std::ranges::any_of(placed->highlights,
                                             [](const HighlightEntry& h) { return h.second.size_scale.has_value(); });
      const Pixels inset = px(boxed ? 2.0f : 0.0f);
      Inline run(fragment_state, placed->links, placed->highlights, m_on_link_click);
      fendrel::TextStyle run_style = state->text_style;
      run_style.font_size = fendrel::AbsoluteLength(placed->font_size);
      // As high as the fragment, so the run's one row covers it exactly.
      run_style.line_height = fendrel::DefiniteLength(placed->bounds.size.height);
      // The flow has already broken the lines; wrapping again inside a fragment could split it
      // through a small rounding difference.
      run_style.white_space = fendrel::WhiteSpace::Nowrap;
      run.text_style = run_style;
      // The run's own state covers just this fragment. The item's state and the source range let
      // it relate its part to the whole paragraph.
      run.paragraph_state = text->state;
      run.fragment_range = placed->source_range;
      run.backgrounds = slice_ranges(text->backgrounds, placed->source_range.start, placed->source_range.end);
      const fendrel::Point<Pixels> at{origin.x + placed->bounds.origin.x + inset, origin.y + placed->bounds.origin.y};
      run.origin = at;
      run.line_bounds = Bounds<Pixels>{{origin.x, origin.y + placed->line_bounds.origin.y},
                                       {bounds.size.width, placed->line_bounds.size.height}};
      // The index comes from the fragment's address, which works because the loop goes over the
      // vector by reference. An empty reveal_fragment compares unequal to every index.
      if (reveal_fragment == static_cast<std::size_t>(&fragment - layout->fragments.data())) {
        // An offset before the fragment (in the white space a wrap took)
        // reveals its start.
        const std::size_t at_offset = std::min(text->reveal->offset, placed->source_range.end);
        // Turns an offset in the item's text into one in the fragment. For source bytes 12 to 20,
        // offset 11 gives 0, 15 gives 3, and 25 is first cut to 20 and gives 8.
        const std::size_t index = at_offset < placed->source_range.start ? 0 : at_offset - placed->source_range.start;
        run.reveal = RevealAt{text->reveal->slot, std::min(index, placed->text.size())};
      }
      const fendrel::TextStyleRefinement run_refinement = flow_full_refinement(run_style);
      AnyElement child = fendrel::into_any_element(std::move(run));
      // Brings back the rem size and style the layout was made with, so that the run is shaped
      // with the same values as the flow.
      window.with_rem_size(state->rem_size, [&] {
        window.with_text_style(&run_refinement, [&] {
          child.prepaint_as_root(at,
                                 {AvailableSpace::definite(placed->bounds.size.width - inset * 2.0f),
                                  AvailableSpace::definite(placed->bounds.size.height)},
                                 window, app);
        });
      });
      std::optional<std::pair<Bounds<Pixels>, fendrel::Hsla>> box;
      // The box is stored in window coordinates, because paint draws it without looking at the
      // layout or the origin again.
      if (placed->text_box)
        box = std::pair{Bounds<Pixels>{{origin.x + placed->text_box->first.origin.x,
                                        origin.y + placed->text_box->first.origin.y},
                                       placed->text_box->first.size},
                        placed->text_box->second};
      children.emplace_back(std::move(child), box);
      ++k;
    } else {
      const auto& placed_image = std::get<PositionedImage>(fragment);
      const auto* image = std::get_if<ImageItem>(&item.value);
      if (image == nullptr)
        continue;
      AnyElement child = image_element(*image, children.size(), placed_image.bounds, window, app);
      child.prepaint_as_root(
          {origin.x + placed_image.bounds.origin.x, origin.y + placed_image.bounds.origin.y},
          {AvailableSpace::definite(placed_image.bounds.size.width),
           AvailableSpace::definite(placed_image.bounds.size.height)},
          window, app);
      children.emplace_back(std::move(child), std::nullopt);
    }
  }
  // Drops the states of text fragments that no longer exist, for example after the flow got wider
  // and wraps into fewer pieces.
  kept.inline_states.resize(k);
  return children;
}

void InlineFlow::paint(const std::optional<fendrel::GlobalElementId>&, Bounds<Pixels>, RequestLayoutState&,
                       PrepaintState& children, fendrel::Window& window, fendrel::App& app) {
  // The text fragments widen their item's selection with their own part as
  // they paint, so it starts empty; right after a style change they read it
  // back instead.
  const std::vector<fendrel::AnyEntity>& views = GlobalState::init(app).text_view_stack;
  std::optional<fendrel::Entity<state::TextViewState>> view;
  if (!views.empty())
    view = views.back().downcast<state::TextViewState>();
  // All items are cleared before the first child paints. One item may be spread over several
  // fragments, and clearing between them would erase what an earlier one had added.
  if (!view || !view->read(app).style_changed()) {
    for (const InlineFlowItem& item : m_items)
      if (const auto* text = std::get_if<TextItem>(&item.value); text != nullptr && text->state)
        text->state->lock()->selection.reset();
  }
  // Without a theme set in the app, the default small radius is used.
  const float radius = app.has_global<theme::Theme>() ? app.global<theme::Theme>().tokens.radius.small
                                                       : theme::RadiusTokens{}.small;
  for (auto& [child, box] : children) {
    // The box goes down before its child, so that the text lies on top of it.
    if (box) {
      fendrel::PaintQuad quad;
      quad.bounds = box->first;
      quad.corner_radii = fendrel::Corners<Pixels>::all(px(radius));
      quad.background = fendrel::solid_background(box->second);
      window.paint_quad(quad);
    }
    child.paint(window, app);
  }
}

}  // namespace fendrel_base::text::inline_flow
