// What the transcript and the details panel show of a turn's file changes,
// and the text a line note or a quote puts into a draft.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/ai/changes/change_entry.h"
#include "engine/changes/change_set.h"
#include "fendrel/app/context.h"
#include "fendrel/element/any_element.h"
#include "fendrel/entity/entity.h"
#include "fendrel_base/input/base/state.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai::changes {

// One file of one change entry: the thread's id, the entry's turn and the
// file's index in the entry's list.
struct ChangeFileKey {
  std::uint64_t thread = 0;
  std::uint64_t turn = 0;
  std::size_t file = 0;

  friend bool operator==(const ChangeFileKey&, const ChangeFileKey&) = default;
};

// The one open note editor of the panel, under line `line` (counted from 0
// over the patch's lines) of the file of `key`. Dropping it ends the
// input's subscription.
struct LineNote {
  std::string context;
  fendrel::Entity<fendrel_base::input::InputBaseState<fendrel_base::input::InputMode>> input;
  ChangeFileKey key;
  std::size_t line = 0;
  fendrel::Subscription subscription;
};

// The message of an undo whose folder has no Files page.
inline constexpr std::string_view k_editor_unavailable = "The project's editor is unavailable.";

// "1 file changed", "0 files changed", "12 files changed".
std::string files_changed(std::uint64_t count);

// The "+n" and "−n" figures of the file at `index`, or "Undone" once it is
// undone; without an index the sums over all files, undone ones included.
fendrel::AnyElement line_counts(const std::vector<engine::changes::FileChange>& files, std::optional<std::size_t> index,
                                const tavrolith_ui::theme::Palette& palette);

// One file row of the transcript's change card: a dot, the path cut to
// one line and the file's figures.
fendrel::AnyElement card_row(const std::vector<engine::changes::FileChange>& files, std::size_t index,
                             const tavrolith_ui::theme::Palette& palette);

// The line a diff line stands for in the file: in the new file for added
// and context lines, in the old one for removed lines.
struct NoteLine {
  std::size_t number = 0;
  bool removed = false;

  friend bool operator==(const NoteLine&, const NoteLine&) = default;
};

// One item of the details panel's list. The panel builds only the items in
// view, so a turn of ten thousand files or a diff of many thousand lines
// costs what the screen shows. In the changes view `file` is the file's
// index; a diff line also keeps its index, its bytes in the patch and the
// file line a note on it names. In the work view `file` is the activity's
// index in the thread (or the reasoning message's position).
struct PanelRow {
  enum class Kind : std::uint8_t { Notice, File, Actions, Review, Summary, Line, Activity, Reasoning };
  Kind kind = Kind::Notice;
  std::size_t file = 0;
  std::size_t line = 0;
  std::size_t begin = 0;
  std::size_t length = 0;
  std::optional<NoteLine> number;
  // The last item of an expanded file's body, or the first of a work group
  // after the first.
  bool edge = false;

  friend bool operator==(const PanelRow&, const PanelRow&) = default;
};

// One entry per line of `patch` (as `base::unicode::lines` splits it): none for
// headers, lines before the first hunk and lines that are no diff line.
std::vector<std::optional<NoteLine>> note_lines(std::string_view patch);

// "File: {path}\nLine: {number}" with " (removed)" for a removed line.
std::string note_context(const std::filesystem::path& path, NoteLine line);

// The draft block of a note: the context, then "User comment: " and the
// trimmed note quoted and escaped onto one line. None for a blank note.
std::optional<std::string> note_block(std::string_view context, std::string_view note);

// `draft` with `block` appended: the draft without its trailing white
// space, a blank line and the block; just the block for an empty draft.
std::string append_to_draft(std::string_view draft, std::string_view block);

// The markdown quote of a selection: trimmed, each line behind "> " with
// its trailing white space removed. Empty for a blank selection.
std::string quote_text(std::string_view selection);

// The draft after quoting `selection` into `draft`: as `append_to_draft`,
// with two line feeds after the quote.
std::string quoted_draft(std::string_view draft, std::string_view selection);

// `text`, which rewrites the draft `draft`, with the draft's mention chips
// (`chips`, over `draft`; none when null) that lie wholly in the part of
// the draft `text` begins with: a quote or a note adds to the draft and
// keeps the chips the user put there.
fendrel_base::input::InputContent draft_content(const fendrel_base::input::InlineTokenStore* chips,
                                                std::string_view draft, std::string text);

}  // namespace desktop::ai::changes
