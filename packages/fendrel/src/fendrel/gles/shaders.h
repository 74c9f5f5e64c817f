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

// Each stage source is assembled from shared pieces (the interface both
// stages of a program declare, content-mask clipping, background fills,
// atlas coordinates) and the program's own body. Fragment sources carry their
// stage's prelude themselves; vertex sources expect `k_vertex_prelude` first.
extern const char* const k_quad_vertex_shader;
extern const char* const k_quad_fragment_shader;
// The quad fragment stage for solid fills and solid borders only.
extern const char* const k_plain_quad_fragment_shader;
extern const char* const k_shadow_vertex_shader;
extern const char* const k_shadow_fragment_shader;
extern const char* const k_underline_vertex_shader;
extern const char* const k_underline_fragment_shader;
extern const char* const k_monochrome_sprite_vertex_shader;
extern const char* const k_monochrome_sprite_fragment_shader;
extern const char* const k_polychrome_sprite_vertex_shader;
extern const char* const k_polychrome_sprite_fragment_shader;
extern const char* const k_path_vertex_shader;
extern const char* const k_path_fragment_shader;
extern const char* const k_path_composite_vertex_shader;
extern const char* const k_path_composite_fragment_shader;

}  // namespace fendrel::gles
