// Inserting, layering, sorting and replaying the primitives of a frame.
#include "fendrel/scene/scene.h"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "fendrel/scene/batch_iterator.h"
#include "fendrel/scene/draw_order_sort.h"
#include "fendrel/util/fatal.h"

namespace fendrel {

void Scene::clear() {
  m_thread_checker.check();
  m_paint_operations.clear();
  m_primitive_bounds.clear();
  m_layer_stack.clear();
  std::apply([](auto&... lists) { (lists.clear(), ...); }, m_lists);
}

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

template <class P>
void Scene::insert(P primitive) {
  m_thread_checker.check();
  Bounds<ScaledPixels> clipped = primitive.bounds.intersect(primitive.content_mask.bounds);
  // Nothing left to draw (a line counts as nothing): no order, no trace.
  if (clipped.is_empty())
    return;

  DrawOrder order;
  if (!m_layer_stack.empty())
    order = m_layer_stack.back();
  else if constexpr (std::is_same_v<P, Backdrop>)
    order = m_primitive_bounds.insert(backdrop_order_bounds(primitive));
  else
    order = m_primitive_bounds.insert(clipped);
  primitive.order = order;

  std::vector<P>& kind_list = list<P>();
  if constexpr (std::is_same_v<P, Path<ScaledPixels>>)
    primitive.id = kind_list.size();
  kind_list.push_back(primitive);
  m_paint_operations.emplace_back(std::in_place_type<Primitive>, std::move(primitive));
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
  m_paint_operations.emplace_back(StartLayer{bounds});
}

void Scene::pop_layer() {
  if (!m_layer_stack.empty())
    m_layer_stack.pop_back();
  m_paint_operations.emplace_back(EndLayer{});
}

void Scene::finish() {
  m_thread_checker.check();
  std::apply([this](auto&... lists) { (sort_by_draw_order(lists, m_sort_buffer), ...); }, m_lists);
}

BatchIterator Scene::batches() const { return BatchIterator(*this); }

void Scene::replay(std::size_t start, std::size_t end, const Scene& other) {
  if (&other == this)
    fatal("a scene cannot replay its own paint operations");
  if (start > end || end > other.m_paint_operations.size())
    fatal(fmt::format("replay range {}..{} outside the {} paint operations of the last scene", start, end,
                      other.m_paint_operations.size()));
  for (std::size_t i = start; i < end; ++i) {
    const PaintOperation& operation = other.m_paint_operations[i];
    if (const auto* primitive = std::get_if<Primitive>(&operation))
      insert_primitive(*primitive);
    else if (const auto* layer = std::get_if<StartLayer>(&operation))
      push_layer(layer->bounds);
    else
      pop_layer();
  }
}

}  // namespace fendrel
