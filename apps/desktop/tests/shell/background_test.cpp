// The background in a window of the test platform over real picture files:
// the order of loads, removals and blur changes, the gallery's copies in the
// data folder, the Background block, videos declined by this build's player,
// and the frame path that a player feeding frames meets.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "background_pictures.h"
#include "desktop/app_windows/app_windows.h"
#include "desktop/shell/background/gallery.h"
#include "desktop/shell/background/path_field.h"
#include "desktop/shell/background/video.h"
#include "desktop/shell/background/wallpaper.h"
#include "fendrel/testing/test_platform.h"
#include "settings_fixture.h"
#include "tavrolith_ui/components/rim.h"
#include "tavrolith_ui/soft/glass.h"

namespace desktop::shell {
namespace {

namespace bg = background;
namespace pics = background_test;
using fendrel::A11yRole;
using fendrel::Window;

// How many threads of this process carry the player's name.
int background_players() {
  int found = 0;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (dirent* entry = ::readdir(tasks)) {
      if (entry->d_name[0] == '.')
        continue;
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      found += name == bg::k_player_thread ? 1 : 0;
    }
    ::closedir(tasks);
  }
  return found;
}

struct BackgroundFixture : SettingsFixture {
  // A picture file of `width` × `height` in the state folder.
  std::filesystem::path picture(const std::string& name, std::uint32_t width, std::uint32_t height,
                                pics::Rgba colour = {30, 90, 160}) {
    return pics::write(state.root() / name, pics::png(width, height, pics::flat(width, height, colour)));
  }
  void load(const std::filesystem::path& path) {
    in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.load_background(path.string(), w, dcx); });
  }
  // Runs the window until `done` holds (at most 20 s on a loaded machine).
  template <class F>
  bool settle(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      frame();
      if (in_desktop([&](Desktop& d, Window&, Desktop::Cx&) { return done(d); }))
        return true;
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Waits until no player thread is left, then lets the window take what
  // they sent.
  void players_done() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (background_players() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(background_players(), 0);
    frame();
    frame();
  }
  std::optional<std::uint32_t> shown_width() {
    return in_desktop([](Desktop& d, Window&, Desktop::Cx&) -> std::optional<std::uint32_t> {
      if (!d.wallpaper || !d.wallpaper->image)
        return std::nullopt;
      return static_cast<std::uint32_t>(d.wallpaper->image->size(0).width.value());
    });
  }
  template <class T>
  T get(T Desktop::* field) {
    return in_desktop([&](Desktop& d, Window&, Desktop::Cx&) { return d.*field; });
  }
};

TEST_F(BackgroundFixture, ALoadInstallsRecordsAndTintsAndOnlyTheLastOfSeveralChoicesCounts) {
  open_page(R"("glass": {"blur": 0})");
  const auto first = picture("first.png", 300, 100);
  const auto second = picture("second.png", 200, 100);
  // Two quick choices: only the second is installed and saved.
  load(first);
  load(second);
  EXPECT_EQ(get(&Desktop::pending_background), second.string());
  frame();
  EXPECT_EQ(shown_width(), 200u);
  EXPECT_FALSE(get(&Desktop::pending_background));
  EXPECT_EQ(saved().background, second);
  with_app([&](fendrel::App& app) {
    const auto& glass = app.global<tavrolith_ui::soft::GlassImage>();
    EXPECT_TRUE(glass.image);
    EXPECT_TRUE(app.global<tavrolith_ui::theme::Palette>().glass);
  });
  // A failed load keeps the picture, the setting, and shows the message; a
  // later good one clears it.
  pics::write(state.root() / "text.jpg", pics::Bytes{'n', 'o'});
  load(state.root() / "text.jpg");
  frame();
  EXPECT_EQ(get(&Desktop::background_error), std::string(bg::k_load_failed));
  EXPECT_EQ(shown_width(), 200u);
  EXPECT_EQ(saved().background, second);
  EXPECT_TRUE(shown(std::string(bg::k_load_failed), A11yRole::Alert));
  load(first);
  frame();
  EXPECT_FALSE(get(&Desktop::background_error));
  EXPECT_EQ(shown_width(), 300u);
  // A removal during a load installs nothing.
  load(second);
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.remove_background(w, dcx); });
  frame();
  EXPECT_EQ(shown_width(), std::nullopt);
  EXPECT_FALSE(saved().background);
}

// One picture drawn over the whole window: its opacity and its place in
// the atlas (which tells the pictures apart).
struct Covering {
  float opacity;
  fendrel::TileId tile;
};

// A new picture replaces the old one at once: the first frame after it
// loads draws the new one alone, whole.
TEST_F(BackgroundFixture, ANewPictureReplacesTheOldOneAtOnce) {
  open_page(R"("glass": {"blur": 0})", {fendrel::Pixels(640), fendrel::Pixels(400)}, false);
  // The frame's pictures that cover the window, bottom first.
  auto coverings = [&] {
    frame();
    std::vector<Covering> out;
    fendrel::testing::in_window(*cx, *window, [&](Window& w, fendrel::App&) {
      const float scale = w.scale_factor();
      for (const fendrel::PolychromeSprite& sprite : w.rendered_frame().scene.polychrome_sprites()) {
        const auto& b = sprite.bounds;
        const auto& mask = sprite.content_mask.bounds;
        if (b.origin.x.value() <= 0 && b.origin.y.value() <= 0 && b.size.width.value() >= 640 * scale &&
            b.size.height.value() >= 400 * scale && mask.size.width.value() >= 640 * scale &&
            mask.size.height.value() >= 400 * scale)
          out.push_back({sprite.opacity, sprite.tile.tile_id});
      }
    });
    return out;
  };
  load(picture("first.png", 300, 100, {200, 40, 40}));
  std::vector<Covering> drawn = coverings();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].opacity, 1.0f);
  const fendrel::TileId first = drawn[0].tile;
  const auto second = picture("second.png", 200, 100, {40, 40, 200});
  load(second);
  drawn = coverings();
  ASSERT_EQ(drawn.size(), 1u) << "the old picture is gone with the first frame of the new one";
  EXPECT_NE(drawn[0].tile, first);
  EXPECT_EQ(drawn[0].opacity, 1.0f);
  EXPECT_EQ(shown_width(), 200u);
  EXPECT_EQ(saved().background, second);
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.remove_background(w, dcx); });
  EXPECT_TRUE(coverings().empty());
}

TEST_F(BackgroundFixture, TheBlurRunsOneFrostAtATimeAndEndsAtItsLastValue) {
  open_page();
  load(picture("blue.png", 1280, 720));
  frame();
  ASSERT_EQ(shown_width(), 640u);
  const std::uint64_t before = get(&Desktop::frosts_started);
  // Twenty values while the first job runs: one job, then one for the last.
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
    for (std::uint8_t blur = 1; blur <= 20; ++blur) {
      d.settings.glass.blur = static_cast<std::uint8_t>(blur == 20 ? 0 : blur);
      d.reblur(w, dcx);
    }
  });
  EXPECT_EQ(get(&Desktop::frosts_started), before + 1);
  frame();
  EXPECT_EQ(get(&Desktop::frosts_started), before + 2);
  // The last value was 0: the sharp full picture.
  EXPECT_EQ(shown_width(), 1280u);
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, Desktop::Cx&) { return d.wallpaper->busy; }));
  // A blur change during a load: the picture comes frosted with the blur of
  // its start, and the next change frosts it again.
  in_desktop([](Desktop& d, Window&, Desktop::Cx&) { d.settings.glass.blur = 25; });
  load(picture("red.png", 1000, 500, {200, 0, 0}));
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
    d.settings.glass.blur = 0;
    d.reblur(w, dcx);
  });
  frame();
  EXPECT_EQ(shown_width(), 640u);
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.reblur(w, dcx); });
  frame();
  EXPECT_EQ(shown_width(), 1000u);
}

TEST_F(BackgroundFixture, AGalleryTileIsCopiedIntoTheDataFolderAndRecordedOnceInstalled) {
  open_page();
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.load_gallery(w, dcx); });
  frame();
  ASSERT_TRUE(get(&Desktop::gallery));
  EXPECT_EQ(get(&Desktop::gallery)->size(), bg::k_gallery_size);
  const std::filesystem::path copy = data() / "backgrounds" / "ascii-03.jpg";
  reveal("Pink and lavender character pattern");
  ASSERT_TRUE(click("Pink and lavender character pattern", fendrel::A11yRole::RadioButton));
  frame();
  ASSERT_TRUE(std::filesystem::exists(copy));
  // The copy and its folder are the user's alone, as all of the user's state.
  EXPECT_EQ(std::filesystem::status(copy.parent_path()).permissions(), std::filesystem::perms::owner_all);
  EXPECT_EQ(std::filesystem::status(copy).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const auto& full = bg::gallery()[2].full;
  EXPECT_EQ(desktop::testing::file_bytes(copy), std::string(full.begin(), full.end()));
  EXPECT_EQ(shown_width(), 640u);
  EXPECT_EQ(saved().background, copy);
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, Desktop::Cx&) { return d.selected_picture(); }), 2u);
  EXPECT_TRUE(shown("Change"));
  // The checked tile does nothing.
  const std::uint64_t writes = bg::WRITES.load();
  ASSERT_TRUE(click("Pink and lavender character pattern", fendrel::A11yRole::RadioButton));
  EXPECT_FALSE(get(&Desktop::pending_background));
  EXPECT_EQ(bg::WRITES.load(), writes);
  // A same-sized file at another tile's path is used as it is: here a
  // picture of other contents padded to the size.
  const auto& other = bg::gallery()[4].full;
  pics::Bytes padded = pics::png(64, 36, pics::flat(64, 36, {250, 250, 0}));
  padded.resize(other.size(), 0);
  pics::write(data() / "backgrounds" / "ascii-05.jpg", padded);
  ASSERT_TRUE(click_shown("Dark rust character pattern", fendrel::A11yRole::RadioButton));
  frame();
  EXPECT_EQ(desktop::testing::file_bytes(data() / "backgrounds" / "ascii-05.jpg"),
            std::string(padded.begin(), padded.end()));
  EXPECT_EQ(shown_width(), 640u);
  EXPECT_EQ(saved().background, data() / "backgrounds" / "ascii-05.jpg");
  // Remove: no picture, no setting, the copies stay.
  ASSERT_TRUE(click_shown("Remove"));
  EXPECT_EQ(shown_width(), std::nullopt);
  EXPECT_FALSE(saved().background);
  EXPECT_TRUE(std::filesystem::exists(copy));
  EXPECT_TRUE(shown("Choose"));
  EXPECT_FALSE(shown("Remove"));
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, Desktop::Cx&) { return d.selected_picture(); }));
}

TEST_F(BackgroundFixture, AGalleryPictureThatCannotBeSavedSaysSoAndChangesNothing) {
  open_page();
  // The gallery folder's place is taken by a file: no folder can be made.
  pics::write(data() / "backgrounds", pics::Bytes{'x'});
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.choose_gallery_background(0, w, dcx); });
  EXPECT_EQ(get(&Desktop::pending_background), (data() / "backgrounds" / "ascii-01.jpg").string());
  frame();
  const std::optional<std::string> error = get(&Desktop::background_error);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with(bg::k_save_failed)) << *error;
  EXPECT_GT(error->size(), bg::k_save_failed.size());
  EXPECT_FALSE(get(&Desktop::pending_background));
  EXPECT_FALSE(saved().background);
  // With a read-only data folder the system's permission text follows (not
  // for root, whom no permission stops).
  if (::geteuid() != 0) {
    std::filesystem::remove(data() / "backgrounds");
    std::filesystem::permissions(data(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.choose_gallery_background(1, w, dcx); });
    frame();
    std::filesystem::permissions(data(), std::filesystem::perms::owner_all);
    EXPECT_EQ(get(&Desktop::background_error), std::string(bg::k_save_failed) + "Permission denied");
  }
}

TEST_F(BackgroundFixture, WithoutAChooserTheBlockOffersAPathFieldWhoseEnterLoadsThePicture) {
  open_page(R"("glass": {"blur": 0})");
  fendrel::testing::TestPlatform& platform = *cx->platform();
  // A cancel shows nothing.
  ASSERT_TRUE(click_shown("Choose"));
  ASSERT_EQ(platform.path_prompts().size(), 1u);
  EXPECT_EQ(platform.path_prompts()[0], (fendrel::PathPromptOptions{true, false, false, "Choose background"}));
  ASSERT_TRUE(platform.answer_path_prompt(std::optional<std::vector<std::filesystem::path>>()));
  frame();
  EXPECT_FALSE(get(&Desktop::background_error));
  EXPECT_FALSE(get(&Desktop::background_input));
  // A chooser that fails: its text, and the field.
  ASSERT_TRUE(click_shown("Choose"));
  ASSERT_TRUE(platform.answer_path_prompt(base::failure(fendrel::k_no_path_prompt)));
  frame();
  EXPECT_EQ(get(&Desktop::background_error), std::string(bg::k_picker_failed));
  ASSERT_TRUE(get(&Desktop::background_input));
  const auto path = picture("typed.png", 320, 180);
  frame();
  // The field has the keys.
  EXPECT_TRUE(in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
    return w.focused() == std::optional<fendrel::FocusId>(d.background_input->read(dcx.app()).focus_handle().id());
  }));
  in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
    d.background_input->update(dcx.app(), [&](PathInput& field, fendrel::Context<PathInput>& icx) {
      field.set_value(path.string(), w, icx);
    });
  });
  keys("enter");
  ASSERT_TRUE(cx->dispatcher()->run_until([&] { return !get(&Desktop::pending_background); }));
  frame();
  EXPECT_EQ(shown_width(), 320u);
  EXPECT_FALSE(get(&Desktop::background_error));
  // The file is used where it lies: its own path is recorded and nothing
  // is copied into the data folder.
  const auto nothing_copied = [&] {
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(data() / "backgrounds", missing))
      ADD_FAILURE() << "copied: " << entry.path();
  };
  EXPECT_EQ(saved().background, path);
  nothing_copied();
  const auto picked = picture("picked.png", 360, 180);
  ASSERT_TRUE(click_shown("Change"));
  ASSERT_TRUE(platform.answer_path_prompt(std::optional<std::vector<std::filesystem::path>>({picked})));
  ASSERT_TRUE(cx->dispatcher()->run_until([&] { return !get(&Desktop::pending_background); }));
  frame();
  EXPECT_EQ(shown_width(), 360u);
  EXPECT_EQ(saved().background, picked);
  nothing_copied();
  std::filesystem::remove(path);

  // A file that is not there is the one message of a file that cannot be
  // shown, and keeps the background.
  in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.choose_own_background(path.string(), w, dcx); });
  ASSERT_TRUE(cx->dispatcher()->run_until([&] { return !get(&Desktop::pending_background); }));
  EXPECT_EQ(get(&Desktop::background_error), std::string(bg::k_load_failed));
  EXPECT_EQ(shown_width(), 360u);
}

TEST_F(BackgroundFixture, EveryVideoIsDeclinedWhileThePictureAndItsSettingStay) {
  open_page(R"("glass": {"blur": 0})");
  const auto still = picture("still.png", 400, 200);
  load(still);
  frame();
  ASSERT_EQ(shown_width(), 400u);
  // Paths that are no video files at all: the player goes by the name.
  ASSERT_EQ(::mkfifo((state.root() / "pipe.mp4").c_str(), 0600), 0);
  std::filesystem::create_directories(state.root() / "folder.webm");
  for (const std::string name : {"clip.MOV", "pipe.mp4", "folder.webm", "gone.mkv"}) {
    SCOPED_TRACE(name);
    if (name == "clip.MOV")
      pics::write(state.root() / name, pics::Bytes{0, 0, 0, 0x18, 'f', 't', 'y', 'p'});
    load(state.root() / name);
    EXPECT_EQ(get(&Desktop::pending_background), (state.root() / name).string());
    ASSERT_TRUE(settle([](Desktop& d) { return !d.pending_background; }));
    EXPECT_EQ(get(&Desktop::background_error), std::string(bg::k_video_declined));
    EXPECT_TRUE(shown(std::string(bg::k_video_declined), A11yRole::Alert));
    EXPECT_EQ(shown_width(), 400u);
    EXPECT_EQ(saved().background, still);
  }
  // A video, then a picture before the message: the picture, no message.
  in_desktop([](Desktop& d, Window&, Desktop::Cx&) { d.background_error.reset(); });
  load(state.root() / "clip.MOV");
  const auto next = picture("next.png", 500, 250);
  load(next);
  players_done();
  EXPECT_EQ(shown_width(), 500u);
  EXPECT_FALSE(get(&Desktop::background_error));
  // Removing right after choosing a video: no message.
  load(state.root() / "clip.MOV");
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.remove_background(w, dcx); });
  players_done();
  EXPECT_FALSE(get(&Desktop::background_error));
  EXPECT_EQ(shown_width(), std::nullopt);
}

TEST_F(BackgroundFixture, EachVideoHasItsOwnIdAndThreadAndAThreadThatCannotStartReportsNothing) {
  open_page();
  static int starts = 0;  // NOLINT: read by the starter below
  starts = 0;
  bg::player_starter() = [](bg::PlayerStart& start) {
    ++starts;
    return bg::start_player_thread(start);
  };
  const std::uint64_t before = bg::next_video_id();
  load(state.root() / "a.mp4");
  load(state.root() / "b.mp4");
  EXPECT_EQ(bg::next_video_id(), before + 3);
  EXPECT_EQ(starts, 2);
  players_done();
  EXPECT_EQ(get(&Desktop::background_error), std::string(bg::k_video_declined));
  // A thread that cannot start: the path stays pending, nothing is said.
  in_desktop([](Desktop& d, Window&, Desktop::Cx&) { d.background_error.reset(); });
  bg::player_starter() = [](bg::PlayerStart&) { return false; };
  load(state.root() / "c.mp4");
  frame();
  frame();
  bg::player_starter() = &bg::start_player_thread;
  EXPECT_EQ(get(&Desktop::pending_background), (state.root() / "c.mp4").string());
  EXPECT_FALSE(get(&Desktop::background_error));
  // Meanwhile the choose button reads "Loading…" and cannot be clicked.
  ASSERT_TRUE(click_shown("Loading\u2026"));
  EXPECT_EQ(cx->platform()->path_prompts().size(), 0u);
}

TEST_F(BackgroundFixture, AWindowOpenedWithASavedVideoStartsWithoutOneAndShowsTheMessage) {
  open_page(R"("background": ")" + (state.root() / "saved.webm").string() + "\"");
  ASSERT_TRUE(settle([](Desktop& d) { return d.background_error.has_value(); }));
  EXPECT_EQ(get(&Desktop::background_error), std::string(bg::k_video_declined));
  EXPECT_EQ(shown_width(), std::nullopt);
  EXPECT_TRUE(shown(std::string(bg::k_video_declined), A11yRole::Alert));
  EXPECT_EQ(saved().background, state.root() / "saved.webm");
  // A saved picture is loaded at the window's start the same way.
}

TEST_F(BackgroundFixture, SettingsHandedOverByAnotherWindowLoadFrostOrDropTheBackground) {
  open_page();
  const auto shared = picture("shared.png", 1280, 720);
  auto hand_over = [&](std::optional<std::filesystem::path> background, std::uint8_t blur) {
    in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
      settings::Settings next = d.settings;
      next.background = background;
      next.glass.blur = blur;
      d.take_settings(std::move(next), w, dcx);
    });
    frame();
  };
  // A new background: loaded.
  hand_over(shared, 25);
  EXPECT_EQ(shown_width(), 640u);
  // The same one with another blur: frosted again, without a new load.
  const std::uint64_t frosts = get(&Desktop::frosts_started);
  hand_over(shared, 0);
  EXPECT_EQ(get(&Desktop::frosts_started), frosts + 1);
  EXPECT_EQ(shown_width(), 1280u);
  // None: the picture goes.
  hand_over(std::nullopt, 0);
  EXPECT_EQ(shown_width(), std::nullopt);
  EXPECT_FALSE(get(&Desktop::pending_background));
}

// The frame path of a player that decodes: a test feeds the watcher.
struct VideoFeed {
  fendrel::Receiver<bg::Command> commands;
  std::optional<fendrel::BoundedSender<bg::FrameMessage>> frames;
};

bg::Frame background_frame(std::uint32_t width, std::uint8_t red, bool colours) {
  bg::Frame frame;
  frame.image.width = width;
  frame.image.height = 2;
  frame.image.pixels = pics::flat(width, 2, {0, 0, red});
  if (colours)
    frame.colours = tavrolith_ui::theme::Backdrop{fendrel::Hsla{0.1f, 0.5f, 0.2f, 1}, fendrel::Hsla{0.1f, 0.5f, 0.8f, 1}};
  return frame;
}

std::vector<bg::Command> background_drain(fendrel::Receiver<bg::Command>& commands) {
  std::vector<bg::Command> out;
  while (std::optional<bg::Command> c = commands.try_recv())
    out.push_back(*c);
  return out;
}

// A player still ending when its window goes: the window's going ends the
// watcher too, so a late frame finds nobody listening, and nothing is left
// woken on an executor that no longer runs (under the sanitizer the whole
// program would be reported lost at exit).
TEST_F(BackgroundFixture, AWatcherEndsWithItsWindowSoALatePlayerWakesNothing) {
  open_page();
  auto [commands, player_commands] = fendrel::channel<bg::Command>();
  auto [frames, watcher_frames] = fendrel::bounded_channel<bg::FrameMessage>(1);
  in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
    d.watch_video((state.root() / "late.mp4").string(), bg::Video{std::move(commands), 7}, std::move(watcher_frames),
                  w, dcx);
  });
  frame();
  desktop.reset();
  window.reset();
  cx.reset();
  EXPECT_FALSE(frames.send(background_frame(8, 10, false))) << "the watcher outlived its window";
}

TEST_F(BackgroundFixture, FramesFedToTheWatcherInstallReplaceAndStopAsAPlayerWouldSee) {
  open_page();
  const std::string path = (state.root() / "feed.mp4").string();
  auto start_feed = [&](std::uint64_t id) {
    auto [commands, player_commands] = fendrel::channel<bg::Command>();
    auto [frames, watcher_frames] = fendrel::bounded_channel<bg::FrameMessage>(1);
    VideoFeed feed{std::move(player_commands), std::move(frames)};
    in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
      d.pending_background = path;
      d.watch_video(path, bg::Video{std::move(commands), id}, std::move(watcher_frames), w, dcx);
    });
    return feed;
  };
  EXPECT_FALSE(shown("Play sound", A11yRole::Switch));
  VideoFeed feed = start_feed(1000);
  // The first frame: installed with its colours, recorded, paused as the
  // window's state says.
  ASSERT_TRUE(feed.frames->send(background_frame(8, 10, true)));
  frame();
  EXPECT_EQ(shown_width(), 8u);
  EXPECT_EQ(saved().background, std::filesystem::path(path));
  const bool pause = in_desktop([](Desktop& d, Window&, Desktop::Cx&) { return d.video_pause(); });
  std::vector<bg::Command> sent = background_drain(feed.commands);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<bg::Pause>(sent[0]));
  EXPECT_EQ(std::get<bg::Pause>(sent[0]).value, pause);
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, Desktop::Cx&) { return d.wallpaper->backdrop.light.l; }), 0.8f);
  EXPECT_TRUE(shown("Play sound", A11yRole::Switch));
  // A later frame replaces the image; the old one is let go.
  std::weak_ptr<const fendrel::RenderImage> old =
      in_desktop([](Desktop& d, Window&, Desktop::Cx&) { return std::weak_ptr(d.wallpaper->image); });
  ASSERT_TRUE(feed.frames->send(background_frame(12, 20, false)));
  frame();
  EXPECT_EQ(shown_width(), 12u);
  EXPECT_TRUE(old.expired());
  with_app([&](fendrel::App& app) {
    EXPECT_EQ(app.global<tavrolith_ui::soft::GlassImage>().image->size(0).width.value(), 12);
  });
  // The commands of a playing video: the blur, the window's activation and
  // visibility, and the sound switch.
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
    d.settings.glass.blur = 40;
    d.reblur(w, dcx);
  });
  test_window().simulate_active_status_change(false);
  frame();
  test_window().simulate_visibility_change(fendrel::WindowVisibility::Hidden);
  frame();
  test_window().simulate_visibility_change(fendrel::WindowVisibility::Visible);
  frame();
  sent = background_drain(feed.commands);
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(std::get<bg::Blur>(sent[0]).value, 40);
  // Inactive with the sound off: paused; hidden: paused; shown again but
  // still inactive and silent: paused.
  for (std::size_t i = 1; i < sent.size(); ++i)
    EXPECT_TRUE(std::get<bg::Pause>(sent[i]).value) << i;
  ASSERT_TRUE(click_shown("Play sound", A11yRole::Switch));
  sent = background_drain(feed.commands);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(std::get<bg::Mute>(sent[0]).value);
  // With the sound on, an inactive window keeps playing.
  EXPECT_FALSE(std::get<bg::Pause>(sent[1]).value);
  EXPECT_TRUE(saved().background_sound);
  // An error after a frame keeps the last frame and shows the message; the
  // watcher ends, so later sends fail.
  ASSERT_TRUE(feed.frames->send(bg::FrameMessage(std::string("The video ended badly."))));
  frame();
  EXPECT_EQ(get(&Desktop::background_error), std::string("The video ended badly."));
  EXPECT_EQ(shown_width(), 12u);
  EXPECT_FALSE(feed.frames->send(background_frame(4, 1, false)));
  // A frame of a replaced video is dropped.
  VideoFeed second = start_feed(1001);
  ASSERT_TRUE(second.frames->send(background_frame(6, 30, true)));
  frame();
  ASSERT_EQ(shown_width(), 6u);
  load(picture("over.png", 300, 150));
  frame();
  ASSERT_EQ(shown_width(), 640u);
  ASSERT_TRUE(second.frames->send(background_frame(9, 40, false)));
  frame();
  EXPECT_EQ(shown_width(), 640u);
  EXPECT_FALSE(shown("Play sound", A11yRole::Switch));
}

// Coming back to the window plays the glass rims' glint once, as a new
// background does; going away plays nothing, and neither does coming back
// under reduced motion or while the rims are not drawn.
TEST_F(BackgroundFixture, ComingBackToTheWindowPlaysTheGlintUnlessMotionIsReducedOrNoRimIsDrawn) {
  struct Case {
    const char* what;
    const char* members;
    bool reduced;
    bool glint;
  };
  const Case cases[] = {
      {"rims drawn", R"("surfaces": {"glass_border": true, "border_brightness": 100})", false, true},
      {"reduced motion", R"("surfaces": {"glass_border": true, "border_brightness": 100})", true, false},
      {"no glass border", R"("surfaces": {"glass_border": false})", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Run : BackgroundFixture {
      void TestBody() override {}
    } run;
    run.open_page(c.members);
    auto glint = [&run] {
      return run.in_desktop([](Desktop&, Window&, Desktop::Cx& dcx) {
        const fendrel::App& app = dcx.app();
        return app.has_global<tavrolith_ui::components::Glint>() &&
               app.global<tavrolith_ui::components::Glint>().start.has_value();
      });
    };
    run.with_app([&](fendrel::App& app) {
      app.set_reduced_motion(c.reduced);
      if (app.has_global<tavrolith_ui::components::Glint>())
        app.remove_global<tavrolith_ui::components::Glint>();
    });
    run.test_window().simulate_active_status_change(false);
    run.frame();
    EXPECT_FALSE(glint()) << "going away plays nothing";
    run.test_window().simulate_active_status_change(true);
    run.frame();
    EXPECT_EQ(glint(), c.glint);
  }
}

// A window opened from this one shows its background too; when the window
// that plays the background's sound leaves, the next one's video takes the
// sound over and plays.
TEST_F(BackgroundFixture, ANewWindowShowsTheOpenersBackgroundAndTakesTheSoundWhenTheOpenerLeaves) {
  open_page();
  load(picture("shared.png", 300, 100));
  ASSERT_TRUE(settle([](Desktop& d) { return d.wallpaper && d.wallpaper->image; }));
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
    d.settings.background_sound = true;
    d.mute_sound = false;
    d.new_window(w, dcx);
  });
  frame();
  const std::vector<WindowDesktop> others = with_app([&](fendrel::App& app) { return app_windows::siblings(*window, app); });
  ASSERT_EQ(others.size(), 1u);
  const WindowDesktop second = others.front();
  const auto in_second = [&](auto&& f) {
    return fendrel::testing::in_window(*cx, second.first, [&](Window& w, fendrel::App& app) {
      return app.update_entity(second.second, [&](Desktop& d, Desktop::Cx& dcx) { return f(d, w, dcx); });
    });
  };
  const auto second_width = [&] {
    return in_second([](Desktop& d, Window&, Desktop::Cx&) -> std::optional<std::uint32_t> {
      if (!d.wallpaper || !d.wallpaper->image)
        return std::nullopt;
      return static_cast<std::uint32_t>(d.wallpaper->image->size(0).width.value());
    });
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!second_width() && std::chrono::steady_clock::now() < deadline) {
    cx->run_until_parked();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(second_width().has_value()) << "the opener's picture loads in the new window";
  EXPECT_FALSE(in_second([](Desktop& d, Window&, Desktop::Cx&) { return d.pending_background.has_value(); }));
  EXPECT_TRUE(in_second([](Desktop& d, Window&, Desktop::Cx&) { return d.mute_sound; })) << "one window plays the sound";

  // The new window plays a video of its own, silent; the opener leaves.
  auto [commands, player_commands] = fendrel::channel<bg::Command>();
  auto [frames, watcher_frames] = fendrel::bounded_channel<bg::FrameMessage>(1);
  const std::string path = (state.root() / "feed.mp4").string();
  in_second([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
    d.pending_background = path;
    d.watch_video(path, bg::Video{std::move(commands), 2000}, std::move(watcher_frames), w, dcx);
  });
  ASSERT_TRUE(frames.send(background_frame(8, 10, false)));
  cx->run_until_parked();
  background_drain(player_commands);
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.leave(w, dcx); });
  cx->run_until_parked();
  EXPECT_FALSE(in_second([](Desktop& d, Window&, Desktop::Cx&) { return d.mute_sound; }));
  const std::vector<bg::Command> sent = background_drain(player_commands);
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<bg::Mute>(sent[0]));
  EXPECT_FALSE(std::get<bg::Mute>(sent[0]).value) << "the sound is on in the next window";
  ASSERT_TRUE(std::holds_alternative<bg::Pause>(sent[1]));
  EXPECT_FALSE(std::get<bg::Pause>(sent[1]).value) << "with the sound on it plays";
}

}  // namespace
}  // namespace desktop::shell
