// The real program's frames as the text check reads them. Started with
// FENDREL_TEXT_RECORD naming a folder, the program writes each window's last
// drawn frame there (fendrel/window/text_record_file.h): what it painted of
// text and icons, each with its clip and the element that painted it, and
// the opaque boxes between them. These read the newest frame back, run the
// check over it, and find where an element painted, so that a test can
// click it by its element id. Header-only and GoogleTest-free.
#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "desktop_testing/desktop_run.h"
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

// Where the element with the id `id` (or one inside it) painted its glyphs (or,
// with `icons`, its icons): the union of their visible parts; none when it
// painted none in the frame.
inline std::optional<PaintedBox> painted_place(const fendrel::SavedTextRecord& saved, std::string_view id,
                                               bool icons = false) {
  std::optional<PaintedBox> box;
  for (const fendrel::PaintedGlyph& g : icons ? saved.record.icons : saved.record.glyphs) {
    const auto owner = saved.record.owner_names.find(g.owner);
    if (owner == saved.record.owner_names.end() || !names_element(owner->second, id))
      continue;
    const float left = std::max(g.bounds.origin.x.value(), g.mask.origin.x.value());
    const float top = std::max(g.bounds.origin.y.value(), g.mask.origin.y.value());
    const float right = std::min(g.bounds.origin.x.value() + g.bounds.size.width.value(),
                                 g.mask.origin.x.value() + g.mask.size.width.value());
    const float bottom = std::min(g.bounds.origin.y.value() + g.bounds.size.height.value(),
                                  g.mask.origin.y.value() + g.mask.size.height.value());
    if (!(right > left) || !(bottom > top))
      continue;
    if (!box) {
      box = PaintedBox{left, top, right, bottom};
      continue;
    }
    box->left = std::min(box->left, left);
    box->top = std::min(box->top, top);
    box->right = std::max(box->right, right);
    box->bottom = std::max(box->bottom, bottom);
  }
  return box;
}

}  // namespace desktop::testing
