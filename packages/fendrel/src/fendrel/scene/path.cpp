// Scaling paths from logical to scaled pixels.
#include "fendrel/scene/path.h"

namespace fendrel {

// Builds a separate scaled copy and leaves the source path untouched; bounds are multiplied
// directly, not regrown from the vertices.
template <class T>
Path<ScaledPixels> Path<T>::scale(float factor) const
  requires std::same_as<T, Pixels>
{
  Path<ScaledPixels> scaled;
  scaled.id = id;
  scaled.order = order;
  scaled.bounds = bounds.scale(factor);
  scaled.content_mask = {content_mask.bounds.scale(factor)};
  scaled.color = color;
  scaled.start = start.scale(factor);
  scaled.vertices.reserve(vertices.size());
  for (const PathVertex<T>& vertex : vertices)
    scaled.vertices.push_back({vertex.xy_position.scale(factor), vertex.st_position, {vertex.content_mask.bounds.scale(factor)}});
  return scaled;
}

// Pairs with the header's extern declarations, which rely on these instantiations; the
// ScaledPixels one omits scale, whose constraint it fails.
template struct Path<Pixels>;
template struct Path<ScaledPixels>;

}  // namespace fendrel
