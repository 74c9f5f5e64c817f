// The layout engine bridge.
#include "fendrel/tamsel/tamsel_layout_engine.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "fendrel/style/style.h"
#include "fendrel/tamsel/style_conversion.h"
#include "fendrel/util/fatal.h"
#include "fendrel/window/device_pixels.h"

namespace fendrel {

namespace {

// A measured leaf's context: its measure function, owned by the tree.
//
// Threading: main-thread-only.
class TamselNodeContext final : public layout::NodeContext {
 public:
  explicit TamselNodeContext(MeasureFn measure) : m_measure(std::move(measure)) {}
  MeasureFn& measure() { return m_measure; }

 private:
  MeasureFn m_measure;
};

[[noreturn]] void library_error(std::string_view description) {
  fatal(fmt::format("we should avoid tamsel layout errors by construction if possible: {}", description));
}

}  // namespace

// Converts between the engine's device pixels and the measure functions'
// logical pixels, and rounds measured sizes up to whole device pixels.
//
// Threading: main-thread-only; lives on the stack of one compute_layout.
class TamselLayoutEngine::MeasureAdapter final : public layout::Measurer {
 public:
  MeasureAdapter(float scale_factor, Window& window, App& app) : m_scale(scale_factor), m_window(window), m_app(app) {}

  Size<float> measure(layout::NodeId, layout::NodeContext& context, const layout::NodeStyle&,
                      const layout::OptionalSize& known, const layout::AvailableSize& available) override {
    auto& leaf = static_cast<TamselNodeContext&>(context);
    Size<std::optional<Pixels>> logical_known{
        known.width ? std::optional(Pixels(*known.width / m_scale)) : std::nullopt,
        known.height ? std::optional(Pixels(*known.height / m_scale)) : std::nullopt};
    auto to_logical = [this](layout::AvailableSpace space) {
      switch (space.kind()) {
        case layout::AvailableSpace::Kind::Definite:
          return AvailableSpace::definite(Pixels(*space.definite_amount() / m_scale));
        case layout::AvailableSpace::Kind::MinContent:
          return AvailableSpace::min_content();
        case layout::AvailableSpace::Kind::MaxContent:
          return AvailableSpace::max_content();
      }
      std::unreachable();
    };
    Size<AvailableSpace> logical_available{to_logical(available.width), to_logical(available.height)};
    Size<Pixels> size = leaf.measure()(logical_known, logical_available, m_window, m_app);
    // A measured leaf never gets less room than its content asked for: clamp
    // at zero (NaN counts as zero), scale, round up.
    auto to_device = [this](Pixels value) {
      float logical = value.value() > 0 ? value.value() : 0.0f;
      return std::ceil(logical * m_scale);
    };
    return {to_device(size.width), to_device(size.height)};
  }

 private:
  float m_scale;
  Window& m_window;
  App& m_app;
};

template <class T>
bool TamselLayoutEngine::SlotTable<T>::insert(std::uint32_t slot, T value) {
  if (slot >= m_stamps.size()) {
    std::size_t size = std::max<std::size_t>(slot + 1, m_stamps.size() * 2);
    m_stamps.resize(size, 0);
    m_values.resize(size);
  }
  bool was_empty = m_stamps[slot] != m_epoch;
  m_stamps[slot] = m_epoch;
  m_values[slot] = value;
  return was_empty;
}

TamselLayoutEngine::TamselLayoutEngine() : m_tree(16) {}
TamselLayoutEngine::~TamselLayoutEngine() = default;

LayoutId TamselLayoutEngine::request_layout(const Style& style, Pixels rem_size, float scale_factor,
                                            std::span<const LayoutId> children) {
  auto write = [&](layout::NodeStyle& node) { to_tamsel(style, rem_size, scale_factor, node); };
  if (children.empty())
    return LayoutId(m_tree.new_leaf_written(write));
  // A nested computation may request nodes while an outer one is building
  // its child list, so the list is copied out of the shared scratch first.
  std::vector<layout::NodeId> nodes = std::move(m_child_scratch);
  nodes.clear();
  for (LayoutId child : children)
    nodes.push_back(child.node());
  base::Result<layout::NodeId> node = m_tree.new_node_written(write, nodes);
  m_child_scratch = std::move(nodes);
  if (!node)
    library_error(node.error().message);
  return LayoutId(*node);
}

LayoutId TamselLayoutEngine::request_measured_layout(const Style& style, Pixels rem_size, float scale_factor,
                                                     MeasureFn measure) {
  return LayoutId(m_tree.new_leaf_written(
      [&](layout::NodeStyle& node) { to_tamsel(style, rem_size, scale_factor, node); },
      std::make_unique<TamselNodeContext>(std::move(measure))));
}

void TamselLayoutEngine::check_not_in_computed_subtree(LayoutId id, const char* operation) const {
  LayoutId root(m_tree.root_of(id.node()));
  if (std::find(m_computing.begin(), m_computing.end(), root) != m_computing.end())
    fatal(
        fmt::format("{} of layout id {:#x} while its root is being laid out: a measure function may only lay out "
                    "another root",
                    operation, id.value()));
}

void TamselLayoutEngine::compute_layout(LayoutId root, Size<AvailableSpace> available, float scale_factor,
                                        Window& window, App& app) {
  (void)m_tree.style(root.node());  // stops the program on a stale id
  layout::NodeIndex root_index = root.node().index();
  check_not_computing(root, "compute_layout");

  // 1. A root laid out again forgets the bounds of its own subtree only.
  if (!m_computed_roots.insert(root_index, true)) {
    m_scratch_stack.push_back(root);
    while (!m_scratch_stack.empty()) {
      LayoutId node = m_scratch_stack.back();
      m_scratch_stack.pop_back();
      m_placements.erase(node.node().index());
      for (layout::NodeIndex child : m_tree.child_indices(node.node()))
        m_scratch_stack.push_back(LayoutId(m_tree.id_of(child)));
    }
  }

  // 2. The space in device pixels, unsnapped.
  const float scale = scale_factor;
  auto to_device = [scale](AvailableSpace space) {
    switch (space.kind()) {
      case AvailableSpace::Kind::Definite:
        return layout::AvailableSpace::definite(space.amount().value() * scale);
      case AvailableSpace::Kind::MinContent:
        return layout::AvailableSpace::min_content();
      case AvailableSpace::Kind::MaxContent:
        return layout::AvailableSpace::max_content();
    }
    std::unreachable();
  };

  // 3. Compute, measuring leaves through the adapter.
  MeasureAdapter adapter(scale, window, app);
  m_computing.push_back(root);
  struct PopOnExit {
    std::vector<LayoutId>& stack;
    ~PopOnExit() { stack.pop_back(); }
  } pop{m_computing};
  m_tree.compute_layout(root.node(), {to_device(available.width), to_device(available.height)}, adapter);
}

bool TamselLayoutEngine::is_absolute(LayoutId id) const { return m_tree.style(id.node()).is_absolute(); }

Bounds<Pixels> TamselLayoutEngine::layout_bounds(LayoutId id, float scale_factor) {
  if (!m_tree.contains(id.node()))
    (void)m_tree.style(id.node());  // stops the program on a stale id
  layout::NodeIndex index = id.node().index();
  if (const Placement* placed = m_placements.find(index))
    return placed->bounds;
  check_not_computing(id, "layout_bounds");

  // Elements ask for their bounds parents first, so the parent's origin is
  // nearly always known already.
  layout::NodeIndex parent = m_tree.parent_index(index);
  if (parent == layout::no_node)
    return place(index, nullptr, scale_factor);
  if (const Placement* placed = m_placements.find(parent))
    return place(index, &placed->origin, scale_factor);

  // 1-3. Otherwise walk up to the first ancestor whose origin is known, then
  //      come back down, so each node's bounds are computed once.
  std::size_t base = m_index_stack.size();
  layout::NodeIndex at = index;
  for (;;) {
    m_index_stack.push_back(at);
    layout::NodeIndex above = m_tree.parent_index(at);
    if (above == layout::no_node || m_placements.contains(above))
      break;
    at = above;
  }
  Bounds<Pixels> result;
  while (m_index_stack.size() > base) {
    layout::NodeIndex node = m_index_stack.back();
    m_index_stack.pop_back();
    const Point<float>* parent_origin = nullptr;
    if (layout::NodeIndex above = m_tree.parent_index(node); above != layout::no_node) {
      const Placement* placed = m_placements.find(above);
      if (!placed)
        fatal("parent absolute outer origin should be cached");
      parent_origin = &placed->origin;
    }
    result = place(node, parent_origin, scale_factor);
  }
  return result;
}

Bounds<Pixels> TamselLayoutEngine::place(layout::NodeIndex node, const Point<float>* parent_origin,
                                         float scale_factor) {
  const layout::NodeLayout& layout = m_tree.layout_at(node);
  Point<float> origin = layout.location;
  if (parent_origin)
    origin = {origin.x + parent_origin->x, origin.y + parent_origin->y};
  // 4-6. Snap both corners; the size is the distance between them. The
  //      unsnapped origin is kept for the children. The four coordinates
  //      are rounded and scaled back together, one vector operation each,
  //      with the same rule as one at a time.
  using device_pixels::detail::Floats4;
  const Floats4 corners = device_pixels::detail::round_half_toward_zero4(
      Floats4{origin.x, origin.y, origin.x + layout.size.width, origin.y + layout.size.height});
  const Floats4 logical =
      Floats4{corners[0], corners[1], corners[2] - corners[0], corners[3] - corners[1]} / scale_factor;
  Bounds<Pixels> result{{Pixels(logical[0]), Pixels(logical[1])}, {Pixels(logical[2]), Pixels(logical[3])}};
  m_placements.insert(node, {result, origin});
  return result;
}

void TamselLayoutEngine::stretch_auto_size_to_fill(LayoutId id, Size<Pixels> size, float scale_factor) {
  const layout::NodeStyle& current = m_tree.style(id.node());
  check_not_computing(id, "stretch_auto_size_to_fill");
  if (!current.size.width.is_auto() && !current.size.height.is_auto())
    return;
  layout::NodeStyle copy = current;
  if (copy.size.width.is_auto())
    copy.size.width = layout::Dimension::length(device_pixels::round_half_toward_zero(size.width.value() * scale_factor));
  if (copy.size.height.is_auto())
    copy.size.height = layout::Dimension::length(device_pixels::round_half_toward_zero(size.height.value() * scale_factor));
  m_tree.set_style(id.node(), std::move(copy));
}

void TamselLayoutEngine::clear() {
  if (!m_computing.empty())
    fatal("the layout engine cannot be cleared while a layout is being computed");
  m_tree.clear();
  m_placements.clear();
  m_computed_roots.clear();
}

Bounds<float> TamselLayoutEngine::unrounded_layout(LayoutId id) const {
  const layout::NodeLayout& layout = m_tree.layout(id.node());
  return {layout.location, layout.size};
}

}  // namespace fendrel
