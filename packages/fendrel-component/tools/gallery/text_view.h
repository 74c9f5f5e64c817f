// The gallery view "text": key caps, shimmering lines, labels and
// separators. With a fixed shimmer time (--shimmer-at MS) every shimmer is
// drawn where it would stand at that time, so the view's pictures are the
// same at every run.
#pragma once

#include <optional>

#include "fendrel/executor/instant.h"
#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}

namespace fendrel_component::gallery {

// The time at which the "text" view's shimmers stand still; an application
// global, absent while they move.
struct TextViewShimmerTime {
  std::optional<fendrel::Duration> at;
};

fendrel::AnyView make_text_view(fendrel::App& app);

}  // namespace fendrel_component::gallery
