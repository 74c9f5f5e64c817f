// A window's background picture: decoding a file off the interface thread,
// scaling it, frosting it for the glass panels, the two colours the theme
// takes from it, and the record a window keeps of what it shows.
//
// Threading: `load`, `frost` and `backdrop` are pure and run on any thread;
// a `Wallpaper` lives on the interface thread in its window's `Desktop`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "fendrel/asset_cache/render_image.h"
#include "fendrel/executor/channel.h"
#include "fendrel/executor/instant.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::shell::background {

// The one message for every file that cannot be shown.
inline constexpr std::string_view k_load_failed =
    "Could not read that file. Choose a PNG, JPEG, WebP, BMP, or GIF image, or an MP4, MOV, WebM, MKV, WMV, or AVI "
    "video.";
// The most bytes a background file may hold; checked before reading.
inline constexpr std::uint64_t k_max_file_bytes = std::uint64_t{200} * 1024 * 1024;
// The longer side of the kept picture and of the copy that is frosted.
inline constexpr std::uint32_t k_full_side = 2560;
inline constexpr std::uint32_t k_small_side = 640;

// Straight 8-bit RGBA pixels, rows top to bottom. Plain value.
struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The decoded picture, kept so that a new blur needs no second decode.
// Immutable once made; shared between the wallpaper and frost jobs.
struct Source {
  Pixels full;
  Pixels small;
};

// A message to a playing video.
struct Mute {
  bool value = false;
};
struct Pause {
  bool value = false;
};
struct Blur {
  std::uint8_t value = 0;
};
using Command = std::variant<Mute, Pause, Blur>;

// The window's handle on a started video: dropping it closes the command
// channel, which tells the player to stop.
struct Video {
  fendrel::Sender<Command> commands;
  std::uint64_t id = 0;
};

// One installed background.
struct Wallpaper {
  std::shared_ptr<const fendrel::RenderImage> image;
  tavrolith_ui::theme::Backdrop backdrop;
  std::optional<Video> video;
  std::shared_ptr<const Source> source;
  // A re-frost started by a blur change is running.
  bool busy = false;
};

// What a frost makes: the picture to show and its colours.
struct Frosted {
  std::shared_ptr<const fendrel::RenderImage> image;
  tavrolith_ui::theme::Backdrop backdrop;
};

// The picture's size scaled to fit within `side` × `side`, aspect kept,
// each side rounded and at least 1 pixel. With `enlarge` false a picture
// that already fits keeps its size.
std::pair<std::uint32_t, std::uint32_t> fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t side,
                                                   bool enlarge);

// Builds the source from decoded RGBA pixels: `full` capped at 2560 on the
// longer side, `small` at exactly 640 on it. Fails for a picture of no
// pixels.
base::Result<Source> make_source(Pixels picture);

// Decodes, orients, scales and frosts the picture at `path`; the message is
// `k_load_failed` for every failure. Blocking.
std::variant<Wallpaper, std::string> load(const std::filesystem::path& path, std::uint8_t blur);

// The shown picture for `blur` (the frosted 640 copy, or `full` when the
// blur is 0) and its colours.
Frosted frost(const std::shared_ptr<const Source>& source, std::uint8_t blur);

// The picture scaled to `width` × `height` with the linear (triangle)
// filter, edges clamped; a translucent picture is weighted by its alpha.
Pixels scale(const Pixels& from, std::uint32_t width, std::uint32_t height);

// The light and the dark colour of RGB (or RGBA, `stride` 4) pixels: the
// 98th and 2nd percentile by luminance. At least one pixel.
tavrolith_ui::theme::Backdrop backdrop(std::span<const std::uint8_t> pixels, std::size_t stride = 3);

// In place: three box passes approximating a Gaussian of standard
// deviation `sigma`, each horizontal then vertical, edges clamped.
void box_blur(Pixels& picture, float sigma);

// Whether the extension of the path's last component, in any ASCII case,
// names a video: mp4, m4v, mov, webm, mkv, wmv or avi.
bool is_video_path(std::string_view path);

// Whether two background paths name the same file: the same text, or the
// same components.
bool same_path(std::string_view a, std::string_view b);

}  // namespace desktop::shell::background
