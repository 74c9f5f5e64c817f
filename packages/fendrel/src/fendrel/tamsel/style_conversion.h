// Converting an element's `Style` into the layout engine's node style: rems
// to pixels, logical to device pixels snapped to whole device pixels,
// fractions kept as percentages, borders of at least one device pixel,
// simple grid templates expanded into tracks, border-box sizing.
#pragma once

#include "fendrel/geometry/edges.h"
#include "fendrel/geometry/length.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/layout/node_style.h"
#include "fendrel/style/style.h"

namespace fendrel {

// Absolute lengths: pixels times the scale, rems first times the rem size,
// snapped with round_half_toward_zero. Returns device pixels.
float to_tamsel(AbsoluteLength length, Pixels rem_size, float scale_factor);
// Absolute lengths as above; a fraction stays the same fraction.
layout::LengthPercentage to_tamsel(DefiniteLength length, Pixels rem_size, float scale_factor);
// Auto stays auto; otherwise as DefiniteLength.
layout::LengthPercentageAuto to_tamsel(Length length, Pixels rem_size, float scale_factor);
// A border width: zero stays zero; any other width (negative or NaN
// included) is at least one device pixel.
float border_to_tamsel(AbsoluteLength width, Pixels rem_size, float scale_factor);

Edges<layout::LengthPercentageAuto> to_tamsel(const Edges<Length>& edges, Pixels rem_size, float scale_factor);
Edges<layout::LengthPercentage> to_tamsel(const Edges<DefiniteLength>& edges, Pixels rem_size, float scale_factor);

// The whole node style. Reads `style` only; allocates only for the grid
// templates that are present.
layout::NodeStyle to_tamsel(const Style& style, Pixels rem_size, float scale_factor);
// As above, written over every field of `node`, whose track lists keep their
// buffers.
void to_tamsel(const Style& style, Pixels rem_size, float scale_factor, layout::NodeStyle& node);

// One repetition of `template_.repeat_count` tracks of its kind.
void grid_template_to_tamsel(const std::optional<GridTemplate>& template_, std::vector<layout::TrackSizing>& out);

}  // namespace fendrel
