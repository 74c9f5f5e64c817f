// Video backgrounds: the player thread that makes a video's frames and the
// watcher on the window that installs them. This build decodes no video: its
// player answers every path with `k_video_declined`, and the window keeps
// the background it had.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "desktop/shell/background/wallpaper.h"
#include "fendrel/executor/bounded_channel.h"
#include "fendrel/image/image.h"

namespace desktop::shell::background {

inline constexpr std::string_view k_video_declined = "Video backgrounds need Windows or macOS.";
// The name of every player thread.
inline constexpr std::string_view k_player_thread = "background video";

// One decoded frame: BGRA pixels and, on a video's first frame, its colours.
struct Frame {
  fendrel::ImageFrame image;
  std::optional<tavrolith_ui::theme::Backdrop> colours;
};
// What the player hands the window: a frame or an error message.
using FrameMessage = std::variant<Frame, std::string>;

// What a started player thread is given.
struct PlayerStart {
  std::string path;
  fendrel::Receiver<Command> commands;
  fendrel::BoundedSender<FrameMessage> frames;
  bool muted = true;
  std::uint8_t blur = 0;
};

// The player as it runs on this build: declines the video on the frame
// channel and ends, dropping both ends. Opens nothing, reads no command.
void run_player(PlayerStart start);

// Takes the next id of the process-wide video counter.
std::uint64_t next_video_id();

// Starts the player thread, detached and named "background video"; false
// when no thread could be made (the start's values are dropped then). A
// test may replace the starter to make a start fail.
using PlayerStarter = bool (*)(PlayerStart& start);
bool start_player_thread(PlayerStart& start);
PlayerStarter& player_starter();

}  // namespace desktop::shell::background
