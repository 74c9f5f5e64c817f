// Forming batches from the sorted lists of a scene.
#include "fendrel/scene/batch_iterator.h"

#include <span>
#include <utility>

#include "fendrel/scene/scene.h"

namespace fendrel {

template <class P>
static std::span<const P> list_of(const Scene& scene) {
  if constexpr (std::is_same_v<P, Shadow>)
    return scene.shadows();
  else if constexpr (std::is_same_v<P, Quad>)
    return scene.quads();
  else if constexpr (std::is_same_v<P, Path<ScaledPixels>>)
    return scene.paths();
  else if constexpr (std::is_same_v<P, Underline>)
    return scene.underlines();
  else if constexpr (std::is_same_v<P, MonochromeSprite>)
    return scene.monochrome_sprites();
  else if constexpr (std::is_same_v<P, SubpixelSprite>)
    return scene.subpixel_sprites();
  else if constexpr (std::is_same_v<P, PolychromeSprite>)
    return scene.polychrome_sprites();
  else if constexpr (std::is_same_v<P, PaintSurface>)
    return scene.surfaces();
  else
    return scene.backdrops();
}

// `with_primitive_type` for a kind given as a list index.
template <class F>
static decltype(auto) with_kind(std::size_t kind, F&& f) {
  return with_primitive_type(static_cast<PrimitiveKind>(kind), std::forward<F>(f));
}

BatchIterator::BatchIterator(const Scene& scene) : m_scene(&scene) {
  for (std::size_t kind = 0; kind < k_primitive_kind_count; ++kind)
    m_sizes[kind] = with_kind(kind, [&]<class P>(const P*) {
      return static_cast<std::uint32_t>(list_of<P>(scene).size());
    });
}

DrawOrder BatchIterator::next_order(std::size_t kind) const {
  return with_kind(kind, [&]<class P>(const P*) { return list_of<P>(*m_scene)[m_cursors[kind]].order; });
}

// (order, kind) as one number, so that comparing them compares order first.
static std::uint64_t draw_key(DrawOrder order, std::size_t kind) {
  return (std::uint64_t{order} << 8) | kind;
}

template <class P>
void BatchIterator::take_run(std::size_t kind, std::uint64_t limit, std::optional<AtlasTextureId>& texture_id) {
  std::span<const P> items = list_of<P>(*m_scene);
  std::uint32_t cursor = m_cursors[kind];
  if constexpr (requires { items[0].tile; })
    texture_id = items[cursor].tile.texture_id;
  // The first element always belongs: it is the lowest of all kinds.
  ++cursor;
  for (; cursor < m_sizes[kind]; ++cursor) {
    const P& item = items[cursor];
    if (draw_key(item.order, kind) >= limit)
      break;
    if constexpr (requires { item.tile; }) {
      if (!(item.tile.texture_id == *texture_id))
        break;
    }
  }
  m_cursors[kind] = cursor;
}

std::optional<PrimitiveBatch> BatchIterator::next() {
  for (;;) {
    // The lowest and second-lowest (order, kind) keys among the kinds that
    // have elements left. A used-up kind takes no part, so even an element of
    // the largest order is never mistaken for the end; with no second kind
    // the limit stays above every key.
    std::size_t first = k_primitive_kind_count;
    std::uint64_t first_key = UINT64_MAX;
    std::uint64_t second_key = UINT64_MAX;
    for (std::size_t kind = 0; kind < k_primitive_kind_count; ++kind) {
      if (m_cursors[kind] >= m_sizes[kind])
        continue;
      std::uint64_t key = draw_key(next_order(kind), kind);
      if (key < first_key) {
        second_key = first_key;
        first = kind;
        first_key = key;
      } else if (key < second_key) {
        second_key = key;
      }
    }
    if (first == k_primitive_kind_count)
      return std::nullopt;

    PrimitiveBatch batch;
    batch.kind = static_cast<PrimitiveKind>(first);
    batch.start = m_cursors[first];
    with_kind(first, [&]<class P>(const P*) { take_run<P>(first, second_key, batch.texture_id); });
    batch.end = m_cursors[first];
    if (batch.kind == PrimitiveKind::Backdrop)
      continue;
    return batch;
  }
}

}  // namespace fendrel
