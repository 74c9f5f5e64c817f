// Inserting, layering, sorting and replaying the primitives of a frame.
#include "fendrel/scene/scene.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "fendrel/scene/batch_iterator.h"
#include "fendrel/scene/draw_order_sort.h"
#include "fendrel/util/fatal.h"

namespace fendrel {

std::size_t Scene::primitive_count() const {
  return std::apply([](const auto&... lists) { return (lists.size() + ...); }, m_lists);
}

void Scene::insert_primitive(Primitive primitive) {
  std::visit([this](auto&& value) { insert(std::move(value)); }, std::move(primitive));
}

// The bounds with which a backdrop takes its order: its own bounds, not
// clipped, grown by what its blur and spread reach when `mode` is 0.
static Bounds<ScaledPixels> backdrop_order_bounds(const Backdrop& backdrop) {
  if (backdrop.mode != 0)
    return backdrop.bounds;
  ScaledPixels grow = backdrop.blur_radius * 3 + backdrop.spread + ScaledPixels(1);
  return backdrop.bounds.dilate(grow);
}

namespace {

// The kind number of primitive type `P`: its alternative in `Primitive`,
// which is also its list in the scene.
template <class P, std::size_t I = 0>
constexpr std::size_t kind_index() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, Primitive>, P>)
    return I;
  else
    return kind_index<P, I + 1>();
}

}  // namespace

void Scene::clear() {
  m_thread_checker.check();
  m_operation_count.value = 0;
  m_primitive_bounds.clear();
  m_layer_stack.clear();
  for (InsertedOrders& inserted : m_inserted_orders) {
    inserted.counts.clear();
    inserted.last = 0;
    inserted.in_order = true;
    inserted.placing = false;
  }
  std::apply([this](auto&... lists) { (reset_list(lists), ...); }, m_lists);
  m_lists_in_paint_order = true;
}

template <class P>
void Scene::reset_list(std::vector<P>& items) {
  if constexpr (k_counted_at_insert<P>) {
    InsertedOrders& inserted = m_inserted_orders[kind_index<P>()];
    if (!inserted.starts.empty()) {
      inserted.placing = true;
      inserted.next.assign(inserted.starts.begin(), inserted.starts.end() - 1);
      inserted.unfilled = inserted.starts.back();
      // The last frame's records stay until this frame's overwrite them;
      // a list of the same length as before is not touched here.
      items.resize(inserted.starts.back());
      return;
    }
  }
  items.clear();
}

std::uint32_t Scene::predicted_position(InsertedOrders& inserted, DrawOrder order) {
  if (order < inserted.next.size() && inserted.next[order] < inserted.starts[order + 1]) [[likely]] {
    --inserted.unfilled;
    return inserted.next[order]++;
  }
  stop_placing(inserted);
  return k_no_position;
}

// The records placed so far are counted per order, and the list counts as
// out of order: it has gaps, or records appended after the predicted ones,
// so `finish` sorts it.
void Scene::stop_placing(InsertedOrders& inserted) {
  inserted.placing = false;
  inserted.counts.resize(inserted.next.size());
  for (std::size_t order = 0; order < inserted.next.size(); ++order)
    inserted.counts[order] = inserted.next[order] - inserted.starts[order];
  inserted.in_order = false;
}

void Scene::grow_operations() {
  m_paint_operations.resize(std::max<std::size_t>(256, 2 * m_paint_operations.size()));
}

// Inline in each insert: a call per primitive costs more than the store.
template <class P>
[[gnu::always_inline]] inline void Scene::record(std::size_t index) {
  append_operation() = PaintOperation{.kind = PaintOperation::Kind::Primitive,
                                      .primitive_kind = static_cast<PrimitiveKind>(kind_index<P>()),
                                      .index = static_cast<std::uint32_t>(index),
                                      .bounds = {}};
}

// Orders never exceed the number of rectangles the bounds tree has numbered
// this frame, so the counts stay as long as the frame is large.
template <class P>
[[gnu::always_inline]] inline void Scene::count_inserted(DrawOrder order) {
  InsertedOrders& inserted = m_inserted_orders[kind_index<P>()];
  inserted.in_order = inserted.in_order & (inserted.last <= order);
  inserted.last = order;
  if (order >= inserted.counts.size()) [[unlikely]]
    grow_counts(inserted, order);
  ++inserted.counts[order];
}

void Scene::grow_counts(InsertedOrders& inserted, DrawOrder order) {
  inserted.counts.resize(std::size_t{order} + 1, 0);
}

template <class P>
void Scene::insert(P&& primitive) {
  using Kind = std::remove_cvref_t<P>;
  m_thread_checker.check();
  Bounds<ScaledPixels> clipped = primitive.bounds.intersect(primitive.content_mask.bounds);
  // Nothing left to draw (a line counts as nothing): no order, no trace.
  if (clipped.is_empty())
    return;

  DrawOrder order;
  if (!m_layer_stack.empty())
    order = m_layer_stack.back();
  else if constexpr (std::is_same_v<Kind, Backdrop>)
    order = m_primitive_bounds.insert(backdrop_order_bounds(primitive));
  else
    order = m_primitive_bounds.insert(clipped);

  std::vector<Kind>& kind_list = list<Kind>();
  if constexpr (k_counted_at_insert<Kind>) {
    InsertedOrders& inserted = m_inserted_orders[kind_index<Kind>()];
    if (inserted.placing) {
      if (const std::uint32_t at = predicted_position(inserted, order); at != k_no_position) {
        Kind& placed = kind_list[at];
        placed = std::forward<P>(primitive);
        placed.order = order;
        record<Kind>(at);
        return;
      }
    }
  }
  Kind& stored = kind_list.emplace_back(std::forward<P>(primitive));
  stored.order = order;
  if constexpr (std::is_same_v<Kind, Path<ScaledPixels>>)
    stored.id = kind_list.size() - 1;
  if constexpr (k_counted_at_insert<Kind>)
    count_inserted<Kind>(order);
  record<Kind>(kind_list.size() - 1);
}

void Scene::insert_primitive(const Shadow& shadow) { insert(shadow); }
void Scene::insert_primitive(const Quad& quad) { insert(quad); }
void Scene::insert_primitive(Path<ScaledPixels> path) { insert(std::move(path)); }
void Scene::insert_primitive(const Underline& underline) { insert(underline); }
void Scene::insert_primitive(const MonochromeSprite& sprite) { insert(sprite); }
void Scene::insert_primitive(const SubpixelSprite& sprite) { insert(sprite); }
void Scene::insert_primitive(const PolychromeSprite& sprite) { insert(sprite); }
void Scene::insert_primitive(const PaintSurface& surface) { insert(surface); }
void Scene::insert_primitive(const Backdrop& backdrop) { insert(backdrop); }

void Scene::push_layer(const Bounds<ScaledPixels>& bounds) {
  m_thread_checker.check();
  m_layer_stack.push_back(m_primitive_bounds.insert(bounds));
  PaintOperation operation;
  operation.kind = PaintOperation::Kind::StartLayer;
  operation.bounds = bounds;
  append_operation() = operation;
}

void Scene::pop_layer() {
  if (!m_layer_stack.empty())
    m_layer_stack.pop_back();
  PaintOperation operation;
  operation.kind = PaintOperation::Kind::EndLayer;
  append_operation() = operation;
}

// The counts become each order's first position; then every paint operation,
// in order, moves its record to the next free position of its order in the
// kind's spare list and takes that position. The operations name each
// list's records front to back, so the copy is stable.
std::array<bool, k_primitive_kind_count> Scene::sort_counted_kinds() {
  std::array<bool, k_primitive_kind_count> counted{};
  std::array<bool, k_primitive_kind_count> sorted{};
  bool any = false;
  std::apply(
      [&](auto&... lists) {
        auto prepare = [&]<class P>(std::vector<P>&) {
          constexpr std::size_t kind = kind_index<P>();
          if constexpr (k_counted_at_insert<P>) {
            counted[kind] = true;
            InsertedOrders& inserted = m_inserted_orders[kind];
            if (inserted.placing) {
              inserted.placing = false;
              // Every predicted position filled and nothing more: the list
              // is in drawing order already, and the next frame can place
              // its records the same way.
              if (inserted.unfilled == 0)
                return;
              stop_placing(inserted);
            }
            if (inserted.in_order) {
              inserted.starts.clear();
              return;
            }
            std::uint32_t next = 0;
            for (std::uint32_t& count : inserted.counts)
              next += std::exchange(count, next);
            // The first positions, for the next frame to place its records.
            if (next != 0) {
              inserted.starts.assign(inserted.counts.begin(), inserted.counts.end());
              inserted.starts.push_back(next);
            } else {
              inserted.starts.clear();
            }
            // The records alone: a list that was placed into may hold gaps.
            std::get<std::vector<P>>(m_spare_lists).resize(next);
            sorted[kind] = true;
            any = true;
          }
        };
        (prepare(lists), ...);
      },
      m_lists);
  if (!any)
    return counted;

  auto place = [&]<class P>(PaintOperation& operation) {
    if constexpr (k_counted_at_insert<P>) {
      const P& item = list<P>()[operation.index];
      const std::uint32_t position = m_inserted_orders[kind_index<P>()].counts[item.order]++;
      std::get<std::vector<P>>(m_spare_lists)[position] = item;
      operation.index = position;
    }
  };
  for (PaintOperation& operation : operations()) {
    const auto kind = static_cast<std::size_t>(operation.primitive_kind);
    if (operation.kind != PaintOperation::Kind::Primitive || !sorted[kind])
      continue;
    // Quads are the bulk of a frame: their case first, without the dispatch.
    if (operation.primitive_kind == PrimitiveKind::Quad)
      place.operator()<Quad>(operation);
    else
      with_primitive_type(operation.primitive_kind, [&]<class P>(const P*) { place.operator()<P>(operation); });
  }
  std::apply(
      [&](auto&... lists) {
        auto swap_in = [&]<class P>(std::vector<P>& items) {
          if constexpr (k_counted_at_insert<P>) {
            if (sorted[kind_index<P>()])
              items.swap(std::get<std::vector<P>>(m_spare_lists));
          }
        };
        (swap_in(lists), ...);
      },
      m_lists);
  return counted;
}

void Scene::finish() {
  m_thread_checker.check();
  // Once sorted, the lists no longer follow the paint operations: a later
  // call (which finds them in order unless more was inserted) sorts the
  // general way.
  std::array<bool, k_primitive_kind_count> done{};
  if (m_lists_in_paint_order) {
    done = sort_counted_kinds();
    m_lists_in_paint_order = false;
  }
  std::array<bool, k_primitive_kind_count> moved{};
  bool any_moved = false;
  std::apply(
      [&](auto&... lists) {
        auto sort = [&]<class P>(std::vector<P>& items) {
          constexpr std::size_t kind = kind_index<P>();
          if (done[kind])
            return;
          if constexpr (std::is_trivially_copyable_v<P>)
            moved[kind] = sort_by_draw_order(items, std::get<std::vector<P>>(m_spare_lists), m_sort_buffer,
                                             &m_moved[kind]);
          else
            moved[kind] = sort_by_draw_order(items, m_sort_buffer, &m_moved[kind]);
          any_moved = any_moved || moved[kind];
        };
        (sort(lists), ...);
      },
      m_lists);
  if (!any_moved)
    return;
  for (PaintOperation& operation : operations()) {
    const auto kind = static_cast<std::size_t>(operation.primitive_kind);
    if (operation.kind == PaintOperation::Kind::Primitive && moved[kind])
      operation.index = m_moved[kind][operation.index];
  }
}

std::optional<Primitive> Scene::recorded_primitive(const PaintOperation& operation) const {
  if (operation.kind != PaintOperation::Kind::Primitive)
    return std::nullopt;
  return with_primitive_type(operation.primitive_kind, [&]<class P>(const P*) -> std::optional<Primitive> {
    const std::vector<P>& kind_list = list<P>();
    if (operation.index >= kind_list.size())
      fatal(fmt::format("paint operation names record {} of a list of {}", operation.index, kind_list.size()));
    return Primitive(std::in_place_type<P>, kind_list[operation.index]);
  });
}

BatchIterator Scene::batches() const { return BatchIterator(*this); }

void Scene::replay(std::size_t start, std::size_t end, const Scene& other) {
  if (&other == this)
    fatal("a scene cannot replay its own paint operations");
  if (start > end || end > other.m_operation_count.value)
    fatal(fmt::format("replay range {}..{} outside the {} paint operations of the last scene", start, end,
                      other.m_operation_count.value));
  for (std::size_t i = start; i < end; ++i) {
    const PaintOperation& operation = other.m_paint_operations[i];
    switch (operation.kind) {
      case PaintOperation::Kind::Primitive:
        with_primitive_type(operation.primitive_kind,
                            [&]<class P>(const P*) { insert(other.list<P>()[operation.index]); });
        break;
      case PaintOperation::Kind::StartLayer:
        push_layer(operation.bounds);
        break;
      case PaintOperation::Kind::EndLayer:
        pop_layer();
        break;
    }
  }
}

}  // namespace fendrel
