// The gallery views of window backgrounds: "background-block", the settings
// page's Background block in one state, and "wallpaper", an empty window in
// front of a frosted gallery picture.
#pragma once

#include <cstdint>
#include <string_view>

#include "desktop/settings/settings.h"
#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace desktop::gallery {

// The Background block's states: no background, a picture, a picture
// loading, the chooser failed (its message and the path field), a video
// declined, and a playing video with its "Play sound" row.
inline constexpr std::string_view k_background_states[] = {"none",  "picture",        "loading",
                                                           "error", "video-declined", "video"};
bool is_background_state(std::string_view name);

fendrel::AnyView make_background_block(std::string_view state, settings::ThemeChoice theme, bool dark,
                                       fendrel::Window& window, fendrel::App& app);

// An empty window in front of gallery picture 7, frosted at `blur`, with the
// theme tinted by it.
fendrel::AnyView make_wallpaper_view(settings::ThemeChoice theme, bool dark, std::uint8_t blur, fendrel::Window& window,
                                     fendrel::App& app);

}  // namespace desktop::gallery
