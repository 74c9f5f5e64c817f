// The real program's frames as the text check reads them. Started with
// FENDREL_TEXT_RECORD naming a folder, the program writes each window's last
// drawn frame there (fendrel/window/text_record_file.h): what it painted of
// text and icons, each with its clip and the element that painted it, and
// the opaque boxes between them. These read the newest frame back, run the
// check over it, and find where an element painted, so that a test can
// click it by its element id. Header-only and GoogleTest-free.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/text_scene_check.h"
#include "fendrel/window/text_record_file.h"

namespace desktop::testing {

// The environment entry that makes the program write its frames.
inline constexpr const char* k_text_record = "FENDREL_TEXT_RECORD";

// The newest frame the program's windows wrote into `folder` (the highest
// frame number); none while nothing readable is there.
inline std::optional<fendrel::SavedTextRecord> program_text_record(const std::filesystem::path& folder) {
  std::optional<fendrel::SavedTextRecord> newest;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("window-") || !name.ends_with(".txt"))
      continue;
    base::Result<fendrel::SavedTextRecord> read = fendrel::parse_text_record(read_bytes(entry.path()));
    if (read && (!newest || read->frame > newest->frame))
      newest = std::move(*read);
  }
  return newest;
}

// The check's faults in the frame.
inline std::vector<std::string> program_text_faults(const fendrel::SavedTextRecord& saved) {
  return fendrel::testing::text_scene_faults(saved.record, saved.scale);
}

// A box of the window in its device pixels, which are the X server's.
struct PaintedBox {
  float left = 0, top = 0, right = 0, bottom = 0;
  std::pair<int, int> centre() const {
    return {static_cast<int>((left + right) / 2), static_cast<int>((top + bottom) / 2)};
  }
};

// Whether one of the innermost ids in an owner's name ("a/b/c") is `id`.
inline bool names_element(std::string_view name, std::string_view id) {
  while (!name.empty()) {
    const std::size_t slash = name.find('/');
    if (name.substr(0, slash) == id)
      return true;
    if (slash == std::string_view::npos)
      break;
    name.remove_prefix(slash + 1);
  }
  return false;
}

// The part of a painted glyph (or icon) that its clip lets show; none when
// nothing of it shows.
inline std::optional<PaintedBox> shown_part(const fendrel::PaintedGlyph& g) {
  const float left = std::max(g.bounds.origin.x.value(), g.mask.origin.x.value());
  const float top = std::max(g.bounds.origin.y.value(), g.mask.origin.y.value());
  const float right = std::min(g.bounds.origin.x.value() + g.bounds.size.width.value(),
                               g.mask.origin.x.value() + g.mask.size.width.value());
  const float bottom = std::min(g.bounds.origin.y.value() + g.bounds.size.height.value(),
                                g.mask.origin.y.value() + g.mask.size.height.value());
  if (!(right > left) || !(bottom > top))
    return std::nullopt;
  return PaintedBox{left, top, right, bottom};
}

// The union of the shown parts of the glyphs (or, with `icons`, the icons)
// whose owner's name `owned` accepts; none when none shows.
template <class F>
std::optional<PaintedBox> painted_union(const fendrel::SavedTextRecord& saved, F&& owned, bool icons = false) {
  std::optional<PaintedBox> box;
  for (const fendrel::PaintedGlyph& g : icons ? saved.record.icons : saved.record.glyphs) {
    const auto owner = saved.record.owner_names.find(g.owner);
    if (owner == saved.record.owner_names.end() || !owned(std::string_view(owner->second)))
      continue;
    const std::optional<PaintedBox> part = shown_part(g);
    if (!part)
      continue;
    if (!box) {
      box = part;
      continue;
    }
    box->left = std::min(box->left, part->left);
    box->top = std::min(box->top, part->top);
    box->right = std::max(box->right, part->right);
    box->bottom = std::max(box->bottom, part->bottom);
  }
  return box;
}

// Where the element with the id `id` (or one inside it) painted its glyphs (or,
// with `icons`, its icons): the union of their visible parts; none when it
// painted none in the frame.
inline std::optional<PaintedBox> painted_place(const fendrel::SavedTextRecord& saved, std::string_view id,
                                               bool icons = false) {
  return painted_union(saved, [&](std::string_view owner) { return names_element(owner, id); }, icons);
}

// How many glyphs (or icons) of owners that `owned` accepts show at least in
// part, and how many of those the clip cuts by more than the device pixel a
// raster reaches past its ink.
struct ShownMarks {
  std::size_t visible = 0;
  std::size_t cut = 0;
};
template <class F>
ShownMarks shown_marks(const fendrel::SavedTextRecord& saved, F&& owned, bool icons = false) {
  ShownMarks shown;
  const float slack = saved.scale;
  for (const fendrel::PaintedGlyph& g : icons ? saved.record.icons : saved.record.glyphs) {
    const auto owner = saved.record.owner_names.find(g.owner);
    if (owner == saved.record.owner_names.end() || !owned(std::string_view(owner->second)) || !shown_part(g))
      continue;
    ++shown.visible;
    const float x0 = g.bounds.origin.x.value(), y0 = g.bounds.origin.y.value();
    const float x1 = x0 + g.bounds.size.width.value(), y1 = y0 + g.bounds.size.height.value();
    const float m0 = g.mask.origin.x.value(), n0 = g.mask.origin.y.value();
    const float m1 = m0 + g.mask.size.width.value(), n1 = n0 + g.mask.size.height.value();
    shown.cut += x0 + slack < m0 || x1 - slack > m1 || y0 + slack < n0 || y1 - slack > n1;
  }
  return shown;
}

// The program's window started with FENDREL_TEXT_RECORD naming `folder`.
struct RecordedWindow : ProgramWindow {
  std::filesystem::path folder;

  // Starts `program` as `ProgramWindow::start` does, resized to `width` ×
  // `height`, writing its frames into `frames` (made here).
  base::Result<void> start_recording(const std::filesystem::path& program, const std::filesystem::path& frames,
                                     DesktopRunOptions options, int width, int height) {
    folder = frames;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    options.environment[k_text_record] = folder.string();
    return start(program, std::move(options), width, height, true);
  }

  // The newest frame once `ready` holds for it, it was drawn at rest (no
  // further frame asked for: no menu still fading in) and the window has
  // drawn no other for a quarter of a second (a blinking caret draws twice
  // a second); none when that never came.
  std::optional<fendrel::SavedTextRecord> settled(const std::function<bool(const fendrel::SavedTextRecord&)>& ready,
                                                  std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::optional<fendrel::SavedTextRecord> last;
    std::optional<fendrel::SavedTextRecord> found;
    const bool done = wait_for(
        [&] {
          std::optional<fendrel::SavedTextRecord> now = program_text_record(folder);
          if (!now)
            return false;
          const bool same = last && last->frame == now->frame;
          last = std::move(now);
          if (!same || !last->at_rest || !ready(*last))
            return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(250));
          std::optional<fendrel::SavedTextRecord> after = program_text_record(folder);
          if (!after || after->frame != last->frame)
            return false;
          found = std::move(after);
          return true;
        },
        limit);
    return done ? found : std::nullopt;
  }
  // A click in the middle of what the element `id` painted in `frame`.
  bool click_painted(const fendrel::SavedTextRecord& frame, std::string_view id, bool icons = false) {
    const std::optional<PaintedBox> box = painted_place(frame, id, icons);
    if (!box)
      return false;
    click(box->centre());
    return true;
  }
};

}  // namespace desktop::testing
