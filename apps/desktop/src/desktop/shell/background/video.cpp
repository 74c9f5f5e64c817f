// The player thread as this build runs it, and the window's watcher of a
// video's frames with the commands a playing video is sent.
#include "desktop/shell/background/video.h"

#include <pthread.h>

#include <atomic>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "desktop/shell/desktop.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/soft/glass.h"

namespace desktop::shell::background {

void run_player(PlayerStart start) {
  static_cast<void>(start.frames.send(FrameMessage(std::string(k_video_declined))));
  // Both ends go with `start`.
}

std::uint64_t next_video_id() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_seq_cst);
}

bool start_player_thread(PlayerStart& start) {
  try {
    std::thread player([start = std::move(start)]() mutable {
      pthread_setname_np(pthread_self(), std::string(k_player_thread).c_str());
      run_player(std::move(start));
    });
    player.detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

PlayerStarter& player_starter() {
  static PlayerStarter starter = &start_player_thread;
  return starter;
}

}  // namespace desktop::shell::background

namespace desktop::shell {

using fendrel::App;
using fendrel::Window;
namespace bg = background;

bool Desktop::video_covered_at(fendrel::WindowVisibility visibility) const {
  if (visibility != fendrel::WindowVisibility::Visible)
    return true;
  return setup && setup->calm_playing && setup->step != settings::SetupStep::Look;
}

bool Desktop::video_pause() const {
  if (video_covered)
    return true;
  return inactive && (settings.background_sound ? mute_sound : true);
}

void Desktop::send_video(bg::Command command) {
  if (wallpaper && wallpaper->video)
    static_cast<void>(wallpaper->video->commands.send(command));
}

void Desktop::play_background(std::string path, Window& window, Cx& cx) {
  // 1. and 2.
  const std::uint64_t id = bg::next_video_id();
  auto [commands, player_commands] = fendrel::channel<bg::Command>();
  auto [frames, watcher_frames] = fendrel::bounded_channel<bg::FrameMessage>(1);
  // 3. A thread that cannot start drops its values, which closes the
  // frame channel: the watcher then ends without a word.
  {
    bg::PlayerStart start{path, std::move(player_commands), std::move(frames),
                          settings.background_sound ? mute_sound : true, settings.glass.blur};
    static_cast<void>(bg::player_starter()(start));
  }
  // 4.
  watch_video(std::move(path), bg::Video{std::move(commands), id}, std::move(watcher_frames), window, cx);
}

void Desktop::watch_video(std::string path, bg::Video video, fendrel::BoundedReceiver<bg::FrameMessage> frames,
                          Window& window, Cx& cx) {
  std::erase_if(video_watchers, [](const fendrel::Task<void>& watcher) { return watcher.is_ready(); });
  video_watchers.push_back(cx.spawn_in(window,
              [path = std::move(path), held = std::optional<bg::Video>(std::move(video)),
               frames = std::move(frames)](fendrel::WeakEntity<Desktop> weak,
                                           fendrel::AsyncWindowContext async) mutable -> fendrel::Task<void> {
                const std::uint64_t id = held->id;
                for (;;) {
                  std::optional<bg::FrameMessage> message = co_await frames.recv();
                  if (!message)
                    break;
                  bool more = false;
                  static_cast<void>(async.update([&](fendrel::AnyView&, Window& w, App& app) {
                    std::optional<fendrel::Entity<Desktop>> self = weak.upgrade();
                    if (!self)
                      return;
                    app.update_entity(*self, [&](Desktop& d, Cx& dcx) {
                      more = d.video_message(path, id, held, std::move(*message), w, dcx);
                    });
                  }));
                  if (!more)
                    break;
                }
                // The frame end and any handle still held go with the task.
              }));
}

bool Desktop::video_message(const std::string& path, std::uint64_t id, std::optional<bg::Video>& held,
                            bg::FrameMessage message, Window& window, Cx& cx) {
  App& app = cx.app();
  auto image_of = [](bg::Frame& frame) {
    std::vector<fendrel::ImageFrame> frames;
    frame.image.delay = fendrel::FrameDelay{0, 1};
    frame.image.left = 0;
    frame.image.top = 0;
    frames.push_back(std::move(frame.image));
    return std::make_shared<const fendrel::RenderImage>(std::move(frames), 1.0f);
  };
  if (held) {
    // No frame of this video is installed yet.
    bg::Video video = std::move(*held);
    held.reset();
    // 1. Superseded or removed.
    if (!pending_background || !bg::same_path(*pending_background, path))
      return false;
    // 2. Declined: the old background and its setting stay. The setup's
    // calm video declined is no choice made: its tile gives the choice
    // back to the background shown, so moving on saves nothing of it.
    if (std::string* error = std::get_if<std::string>(&message)) {
      pending_background.reset();
      if (setup && setup->welcome_video && bg::same_path(setup->welcome_video->string(), path))
        setup->calm_playing = false;
      background_error = std::move(*error);
      cx.notify();
      return false;
    }
    // 3. The first frame installs the video as the wallpaper.
    bg::Frame& frame = std::get<bg::Frame>(message);
    bg::Wallpaper next;
    next.image = image_of(frame);
    if (frame.colours)
      next.backdrop = *frame.colours;
    next.video = std::move(video);
    show_wallpaper(path, std::move(next), window, cx);
    video_covered = video_covered_at(window.visibility());
    send_video(bg::Pause{video_pause()});
    cx.notify();
    return true;
  }
  // After the first frame. 1. Replaced by another background.
  if (!wallpaper || !wallpaper->video || wallpaper->video->id != id)
    return false;
  // 2. An error keeps the last frame.
  if (std::string* error = std::get_if<std::string>(&message)) {
    background_error = std::move(*error);
    cx.notify();
    return false;
  }
  // 3. A later frame replaces the picture.
  bg::Frame& frame = std::get<bg::Frame>(message);
  std::shared_ptr<const fendrel::RenderImage> old = std::exchange(wallpaper->image, image_of(frame));
  if (old)
    app.drop_image(std::move(old), &window);
  if (frame.colours) {
    wallpaper->backdrop = *frame.colours;
    apply_backdrop(window, cx);
  } else {
    app.set_global(tavrolith_ui::soft::GlassImage{wallpaper->image});
  }
  cx.notify();
  return true;
}

}  // namespace desktop::shell
