// The background views: a window's Desktop given a gallery picture, its
// thumbnails and the state chosen, drawn as its Background block alone or
// as an empty window in front of the picture.
#include "background_view.h"

#include <algorithm>
#include <string>
#include <utility>

#include "desktop/shell/background/gallery.h"
#include "desktop/shell/background/video.h"
#include "desktop/shell/background/wallpaper.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/look.h"
#include "desktop/shell/settings_page/rows.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/img.h"
#include "fendrel/image/image.h"
#include "fendrel_base/root/root.h"

namespace desktop::gallery {

using namespace fendrel;
namespace bg = shell::background;

namespace {

// Where the views pretend the data folder is; nothing is written there.
constexpr const char* k_background_data = "/home/ann/.local/share/tavrolith/projects.json";

// Gallery picture `index` loaded as the window would, frosted at `blur`.
std::optional<bg::Wallpaper> background_gallery_wallpaper(std::size_t index, std::uint8_t blur) {
  // The index counts from zero and is not checked, so it must name a picture the gallery has; the
  // callers pass 6 and 11, the seventh and the twelfth picture.
  const bg::Picture& picture = bg::gallery()[index];
  // A picture that does not decode, or decodes to no frame, gives no wallpaper; the callers then
  // leave the window without a picture instead of stopping.
  base::Result<std::vector<ImageFrame>> frames = decode_static_image(picture.full, ImageDecoderFormat::Jpeg);
  if (!frames || frames->empty())
    return std::nullopt;
  ImageFrame& frame = frames->front();
  // The pixels are moved out of the frame, so `frame` must not be read for them after this line.
  bg::Pixels pixels{frame.width, frame.height, std::move(frame.pixels)};
  // Bytes 0 and 2 of each four-byte pixel trade places, which turns (10, 20, 30, 255) into (30,
  // 20, 10, 255). The test on i + 3 keeps the swap inside the buffer if its length is no multiple
  // of four.
  for (std::size_t i = 0; i + 3 < pixels.rgba.size(); i += 4)
    std::swap(pixels.rgba[i], pixels.rgba[i + 2]);
  base::Result<bg::Source> source = bg::make_source(std::move(pixels));
  if (!source)
    return std::nullopt;
  // The source is shared and const because the frosting reads it and the returned wallpaper holds
  // it as well; the handle is moved only in the last line, after frost() has had it.
  auto shared = std::make_shared<const bg::Source>(std::move(*source));
  bg::Frosted frosted = bg::frost(shared, blur);
  return bg::Wallpaper{std::move(frosted.image), frosted.backdrop, std::nullopt, std::move(shared), false};
}

// Both makers below get their window record here. with_state() runs without a path, so it is given
// no file to load, and the pretended path is set afterwards.
Entity<shell::Desktop> background_desktop(settings::ThemeChoice theme, bool dark, Window& window, App& app) {
  return app.new_entity<shell::Desktop>([&](Context<shell::Desktop>& cx) {
    shell::Desktop made = shell::Desktop::with_state(std::nullopt, window, cx);
    made.settings.theme = theme;
    made.settings.dark = dark;
    made.projects_path = std::filesystem::path(k_background_data);
    made.gallery = bg::decode_thumbnails();
    return made;
  });
}

// Draws only the desktop's Background block, and the page's failure line
// above it while there is one.
struct BackgroundBlockView {
  // A strong handle: the block keeps its desktop alive, since nothing else holds it once the maker
  // has returned.
  Entity<shell::Desktop> desktop;

  // Children are added in painting order: picture, veil, failure line, block. A child added before
  // the picture would be covered by it.
  Div render(Window& window, Context<BackgroundBlockView>& cx) {
    App& app = cx.app();
    const tavrolith_ui::theme::Palette& p = shell::settings_page::palette(app);
    Div page = div();
    page.style().size.width = Length(relative(1));
    page.style().size.height = Length(relative(1));
    page.style().display = Display::Flex;
    page.style().flex_direction = FlexDirection::Column;
    page.style().padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(24)));
    page.style().background = Fill(p.center);
    page.style().text.color = p.text;
    // The page stands on the picture, as in the window, so that its glass
    // colours are seen over what they are made for.
    if (const auto& wallpaper = desktop.read(app).wallpaper; wallpaper && wallpaper->image) {
      // Relative makes the page the frame that the absolute picture and veil are measured against;
      // being absolute, the two take no room in the column, and the block still starts at the top.
      page.style().position = Position::Relative;
      Img picture = img(ImageSource(wallpaper->image)).object_fit(ObjectFit::Cover);
      picture.style().position = Position::Absolute;
      picture.style().inset = EdgesRefinement<Length>::all(Length(px(0)));
      picture.style().size.width = Length(relative(1));
      picture.style().size.height = Length(relative(1));
      Div veil = div();
      veil.style().position = Position::Absolute;
      veil.style().inset = EdgesRefinement<Length>::all(Length(px(0)));
      veil.style().background = Fill(p.tint);
      // auto(std::move(page)) moves the page into a temporary, child() works on that, and the
      // result is assigned back, so the page is not read and written by the same move.
      page = auto(std::move(page)).child(std::move(picture)).child(std::move(veil));
    }
    // Copied, not referenced, because the update further down gets the same desktop to change.
    const std::optional<std::string> error = desktop.read(app).background_error;
    if (error) {
      Div line = shell::settings_page::text_line(SharedString(*error), 13, p.danger);
      line.style().margin.bottom = Length(px(12));
      page = auto(std::move(page)).child(std::move(line));
    }
    // The block is built inside update() since background_setting() is a method of the desktop and
    // needs the desktop's own context, not this view's.
    AnyElement block = desktop.update(app, [&](shell::Desktop& d, Context<shell::Desktop>& dcx) {
      return d.background_setting(window, dcx);
    });
    return std::move(page).child(std::move(block));
  }
};

// Both public makers return through here, so that either view stands in a window root. The lambda
// captures the parameters by reference and moves the view, so it can run once only.
AnyView background_rooted(AnyView view, Window& window, App& app) {
  return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(view), window, cx);
  }));
}

}  // namespace

// The match is exact. The gallery's default state "empty" is not in the list, so the caller turns
// it into "none" before it asks for the block.
bool is_background_state(std::string_view name) {
  return std::find(std::begin(k_background_states), std::end(k_background_states), name) !=
         std::end(k_background_states);
}

// The look goes both to the app, whose palette the block is drawn with, and into the desktop's own
// settings; if the two differed, the page would show one theme and its settings another.
AnyView make_background_block(std::string_view state, settings::ThemeChoice theme, bool dark, Window& window,
                              App& app) {
  settings::Settings look = shell::built_in_look();
  look.theme = theme;
  look.dark = dark;
  shell::apply_look(look, app);
  Entity<shell::Desktop> desktop = background_desktop(theme, dark, window, app);
  desktop.update(app, [&](shell::Desktop& d, Context<shell::Desktop>& cx) {
    const std::optional<std::filesystem::path> chosen = d.gallery_path(6);
    // The states "picture", "loading", "error" and "video-declined" all stand on the chosen
    // picture; "none" has no picture, and "video" gets its own frame below.
    if (state != "none" && state != "video") {
      d.wallpaper = background_gallery_wallpaper(6, 25);
      d.settings.background = chosen;
      d.apply_backdrop(window, cx);
    }
    if (state == "loading")
      d.pending_background = d.gallery_path(2)->string();
    if (state == "error") {
      d.background_error = std::string(fendrel::k_no_path_prompt);
      // The chooser failed: the block offers its path field.
      d.choose_background(window, cx);
    }
    if (state == "video-declined")
      d.background_error = std::string(bg::k_video_declined);
    if (state == "video") {
      // A frame fed to the watcher as a decoding player would send it.
      const std::string path = "/home/ann/Videos/waves.mp4";
      // No player runs here: the watch is handed one end of each channel, and this function plays
      // the other side by sending a single frame.
      auto [commands, player_commands] = channel<bg::Command>();
      // Room for one message is enough, as one frame is sent and it may wait there until the
      // watcher reads it.
      auto [frames, watcher_frames] = bounded_channel<bg::FrameMessage>(1);
      d.pending_background = path;
      d.watch_video(path, bg::Video{std::move(commands), 0}, std::move(watcher_frames), window, cx);
      std::optional<bg::Wallpaper> picture = background_gallery_wallpaper(11, 25);
      if (picture) {
        bg::Frame frame;
        // Size and bytes are both those of frame 0 and must stay so, or the pixel count would not
        // fit the width and height.
        const Size<DevicePixels> size = picture->image->size(0);
        frame.image.width = static_cast<std::uint32_t>(size.width.value());
        frame.image.height = static_cast<std::uint32_t>(size.height.value());
        const std::span<const std::uint8_t> bytes = picture->image->as_bytes(0);
        // The bytes are copied because the span points into `picture`, which ends with this block.
        frame.image.pixels.assign(bytes.begin(), bytes.end());
        frame.colours = picture->backdrop;
        static_cast<void>(frames.send(bg::FrameMessage(std::move(frame))));
      }
    }
  });
  if (state == "error") {
    // The test platform's and the headless chooser's answer: none.
  }
  AnyView block(app.new_entity<BackgroundBlockView>(
      [&](Context<BackgroundBlockView>&) { return BackgroundBlockView{std::move(desktop)}; }));
  return background_rooted(std::move(block), window, app);
}

// The blur is set in three places, the app's look, the desktop's settings and the frosted picture,
// so that the theme's tint and the picture agree.
AnyView make_wallpaper_view(settings::ThemeChoice theme, bool dark, std::uint8_t blur, Window& window, App& app) {
  settings::Settings look = shell::built_in_look();
  look.theme = theme;
  look.dark = dark;
  look.glass.blur = blur;
  shell::apply_look(look, app);
  Entity<shell::Desktop> desktop = background_desktop(theme, dark, window, app);
  desktop.update(app, [&](shell::Desktop& d, Context<shell::Desktop>& cx) {
    d.settings.glass.blur = blur;
    d.wallpaper = background_gallery_wallpaper(6, blur);
    d.apply_backdrop(window, cx);
  });
  return background_rooted(AnyView(std::move(desktop)), window, app);
}

}  // namespace desktop::gallery
