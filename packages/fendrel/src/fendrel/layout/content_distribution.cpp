// Content distribution.
#include "fendrel/layout/content_distribution.h"

#include <utility>

namespace fendrel::layout {

Distribution distribute_free_space(AlignContent mode, float free, std::size_t count, Flow flow) {
  const bool reverse = flow == Flow::Reverse;
  auto n = static_cast<float>(count);
  switch (mode) {
    case AlignContent::FlexStart:
    case AlignContent::Stretch:
      return {};
    case AlignContent::FlexEnd:
      return {free, 0};
    case AlignContent::Start:
      // The flex code mirrors reverse-flow offsets, so all the free space must lead to reach the
      // physical start: a 30-pixel item in 100 has 70 free and lands at 100 - 70 - 30 = 0.
      return {reverse ? free : 0, 0};
    case AlignContent::End:
      return {reverse ? 0 : free, 0};
    case AlignContent::Center:
      return {free / 2, 0};
    case AlignContent::SpaceBetween:
      // The count test also keeps the divisor n - 1 from being zero.
      if (free <= 0 || count < 2)
        return {};
      return {0, free / (n - 1)};
    case AlignContent::SpaceAround:
      if (free < 0)
        return distribute_free_space(AlignContent::Start, free, count, flow);
      if (count < 1)
        return {free / 2, 0};
      // Half a share goes on either side of each thing: 60 free over 3 gives 10 leading and 20
      // between.
      return {free / n / 2, free / n};
    case AlignContent::SpaceEvenly:
      if (free < 0)
        return distribute_free_space(AlignContent::Start, free, count, flow);
      if (count < 1)
        return {free / 2, 0};
      return {free / (n + 1), free / (n + 1)};
  }
  std::unreachable();
}

}  // namespace fendrel::layout
