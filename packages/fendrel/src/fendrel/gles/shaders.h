// The GLSL ES 3.00 sources of the renderer's programs. Each program is
// compiled from the shared prelude followed by its own stage source.
#pragma once

namespace fendrel::gles {

// "#version 300 es", precisions, and the helpers both stages share: HSLA to
// RGBA, rounded-rectangle distances, content-mask coverage, background fills.
extern const char k_shader_prelude[];
// What vertex stages add: the viewport, unit corners and the mapping from
// device pixels to clip space.
extern const char k_vertex_prelude[];

extern const char k_quad_vertex_shader[];
extern const char k_quad_fragment_shader[];
extern const char k_shadow_vertex_shader[];
extern const char k_shadow_fragment_shader[];
extern const char k_underline_vertex_shader[];
extern const char k_underline_fragment_shader[];
extern const char k_monochrome_sprite_vertex_shader[];
extern const char k_monochrome_sprite_fragment_shader[];
extern const char k_polychrome_sprite_vertex_shader[];
extern const char k_polychrome_sprite_fragment_shader[];
extern const char k_path_vertex_shader[];
extern const char k_path_fragment_shader[];
extern const char k_path_composite_vertex_shader[];
extern const char k_path_composite_fragment_shader[];

}  // namespace fendrel::gles
