// A window's text records written out for a check made by another process.
// With FENDREL_TEXT_RECORD=<folder> in the environment every window records
// the text it paints (fendrel/window/text_record.h) and, after each frame it
// draws, writes that frame's records to "window-<id>.txt" in the folder: the
// real program's frames can then be checked by a test that drives it from
// outside, as the gallery's are checked in process. The file is replaced
// whole (written aside, then renamed), so a reader never sees half a frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "fendrel/window/text_record.h"

namespace fendrel {

// The folder FENDREL_TEXT_RECORD names (read once per process); none when
// it is unset or empty.
const std::optional<std::filesystem::path>& text_record_folder();
// Writes the records into `folder` from now on (none stops the writing), in
// place of the folder the environment named: a test reads its own windows'
// frames as a check from outside reads the program's. Windows opened
// afterwards record their text when there is a folder. Main thread only.
void set_text_record_folder(std::optional<std::filesystem::path> folder);

// One frame's records as written: the frame's number among the window's
// drawn frames and the scale it was drawn at. Plain value.
struct SavedTextRecord {
  std::uint64_t frame = 0;
  float scale = 1.0f;
  // No further frame was asked for when this one was drawn: nothing on the
  // screen was moving.
  bool at_rest = true;
  TextRecord record;
};

// The text form of a frame's records: a header line, then one line per owner, glyph
// and cover. Element ids keep their text; a line break in one becomes a
// space.
std::string format_text_record(const TextRecord& record, std::uint64_t frame, float scale, bool at_rest = true);
// Reads what `format_text_record` wrote; a line it cannot read is an error
// that names it.
base::Result<SavedTextRecord> parse_text_record(std::string_view text);

// Writes a frame's records as `folder`/window-<window>.txt, replacing the
// file whole.
base::Result<void> write_text_record(const std::filesystem::path& folder, std::uint64_t window,
                                     const TextRecord& record, std::uint64_t frame, float scale,
                                     bool at_rest = true);

}  // namespace fendrel
