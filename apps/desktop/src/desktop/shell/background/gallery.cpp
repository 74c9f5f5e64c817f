// The built-in gallery and the window's side of choosing a background: the
// thumbnails' decode, the grid of tiles, copying a gallery picture into the
// data folder, the user's own file through the system's chooser (or a
// typed path when there is none), removing the background, the "Play
// sound" switch and the settings page's Background block.
#include "desktop/shell/background/gallery.h"
#include "desktop/shell/background/path_field.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/bounded_file.h"
#include "base/private_folders.h"
#include "base/system.h"
#include "desktop/gallery_pictures/embedded_files.h"
#include "desktop/shell/background/wallpaper.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/settings_page/rows.h"
#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/app/async_context.h"
#include "fendrel/elements/img.h"
#include "fendrel/image/image.h"
#include "fendrel/platform/path_prompt.h"
#include "fendrel/window/window.h"
#include "fendrel_component/input/input.h"
#include "tavrolith_components/control/control.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/switches.h"

namespace desktop::shell::background {

namespace {

// A name without an embedded file becomes an empty span, so building the table cannot fail; a user
// of the picture has to cope with empty bytes.
std::span<const std::uint8_t> gallery_bytes(const std::string& path) {
  std::optional<std::span<const std::uint8_t>> bytes = gallery_pictures::embedded_file(path);
  return bytes ? *bytes : std::span<const std::uint8_t>();
}

// Names and titles are paired by position, so an insertion or a swap has to be made in both lists
// at the same place. Index 0 gives the name "ascii-01", the full picture "ascii-01.jpg", the
// thumbnail "thumbs/ascii-01.jpg" and the title "Dark plum character pattern".
std::array<Picture, k_gallery_size> gallery_table() {
  static constexpr std::array<std::string_view, k_gallery_size> k_names{
      "ascii-01", "ascii-02", "ascii-03", "ascii-04", "ascii-05", "ascii-06", "ascii-07", "ascii-08",
      "ascii-09", "ascii-10", "ascii-11", "ascii-12", "ascii-13", "ascii-14", "ascii-15", "ascii-16",
      "ascii-17", "ascii-18", "ascii-19", "ascii-20", "painted-01", "painted-02", "painted-03", "painted-04"};
  // What each picture shows, as its colours and its drawing read: the
  // "ascii" ones a field of characters over a soft colour blend, the
  // "painted" ones soft strokes over a blend.
  static constexpr std::array<std::string_view, k_gallery_size> k_titles{
      "Dark plum character pattern",
      "Dark purple character pattern",
      "Pink and lavender character pattern",
      "Dark teal and olive character pattern",
      "Dark rust character pattern",
      "Dark teal character pattern",
      "Pale blue character pattern",
      "Dark olive brown character pattern",
      "Dark violet character pattern",
      "Dark olive green character pattern",
      "Cream and yellow character pattern",
      "Dark navy character pattern",
      "Dark forest green character pattern",
      "Dark maroon character pattern",
      "Pale mint character pattern",
      "Dark green character pattern",
      "Dark copper character pattern",
      "Dark sea green character pattern",
      "Pale pink character pattern",
      "Deep green character pattern",
      "Green and teal strokes over gold and navy",
      "Green and blue strokes over plum",
      "Blue and teal strokes over violet",
      "Green strokes over sage"};
  std::array<Picture, k_gallery_size> table{};
  for (std::size_t i = 0; i < k_gallery_size; ++i) {
    const std::string name(k_names[i]);
    // The picture is given the entry of the static list and not the local `name`, which is gone at
    // the end of each turn of the loop.
    table[i] = Picture{k_names[i], gallery_bytes(name + ".jpg"), gallery_bytes("thumbs/" + name + ".jpg"), k_titles[i]};
  }
  return table;
}

// Turns an errno value into the system's wording; ENOENT, for example, reads as "No such file or
// directory" on Linux.
std::string gallery_errno_text(int code) { return std::error_code(code, std::generic_category()).message(); }

}  // namespace

std::span<const Picture, k_gallery_size> gallery() {
  // Built on the first call and kept for the life of the process. The language guarantees a single
  // initialisation even when the window's thread and the background thumbnail decode get here
  // together.
  static const std::array<Picture, k_gallery_size> table = gallery_table();
  return std::span<const Picture, k_gallery_size>(table);
}

// All or nothing: one thumbnail that cannot be recognised or decoded gives no list at all. The
// grid looks images up by picture index, so leaving a bad one out would shift every later
// thumbnail onto the wrong tile.
std::optional<std::vector<std::shared_ptr<const fendrel::RenderImage>>> decode_thumbnails() {
  std::vector<std::shared_ptr<const fendrel::RenderImage>> images;
  for (const Picture& picture : gallery()) {
    std::optional<fendrel::ImageDecoderFormat> format = fendrel::guess_image_format(picture.thumbnail);
    if (!format)
      return std::nullopt;
    base::Result<std::vector<fendrel::ImageFrame>> frames = fendrel::decode_static_image(picture.thumbnail, *format);
    // A decode that succeeds with no frames counts as a failure too, since there would be nothing
    // to draw.
    if (!frames || frames->empty())
      return std::nullopt;
    images.push_back(std::make_shared<const fendrel::RenderImage>(std::move(*frames), 1.0f));
  }
  return images;
}

// Puts a picture at `path` by writing a temporary file beside it and renaming that into place. It
// blocks on the file system, so `choose_gallery_background` runs it on the background executor.
// Choosing the same picture again normally ends at the size check.
base::Result<void> write_gallery_picture(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // 1. A file of the same size is taken as written; contents are not read.
  struct stat info {};
  // A missing file, something other than a regular file, or a size that differs goes on to a fresh
  // write, so a copy cut short at 10,000 of 80,000 bytes is replaced.
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) == bytes.size())
    return {};
  // 2. The folder, like every folder of the user's state, is the user's
  // alone.
  std::filesystem::path parent = path.parent_path();
  // A bare file name has no parent part; the current folder stands in, because an empty path names
  // no folder to create.
  if (parent.empty())
    parent = ".";
  if (base::Result<void> made = base::system::create_private_directories(parent); !made)
    return std::unexpected(std::move(made).error());
  // 3.
  const std::uint64_t n = WRITES.fetch_add(1, std::memory_order_seq_cst);
  std::filesystem::path part = path;
  // The running number keeps two writes in this process from sharing a temporary file: for
  // "ascii-01.jpg" and n = 7 the name is "ascii-01.7.part". It lies in the target's own folder, so
  // the rename need not cross file systems.
  part.replace_extension(std::to_string(n) + ".part");
  // 4.
  auto cleanup = [&](std::string text) -> base::Result<void> {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    return base::failure(std::move(text));
  };
  {
    // Mode 0600 keeps the file readable by the user alone, O_NOFOLLOW refuses a symbolic link at
    // the temporary name, and O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The text is made from errno before `cleanup` runs, because removing the file may change
    // errno.
    if (fd < 0)
      return cleanup(gallery_errno_text(errno));
    // Owns the descriptor for this block only, so after a successful write the file is closed
    // before it is renamed.
    const base::system::Fd out(fd);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (base::Result<void> written = base::system::write_all(out.get(), text); !written)
      return cleanup(written.error().message);
  }
  std::error_code renamed;
  // The rename replaces an older file in one step: a reader of `path` finds the old content or the
  // complete new one, never a half-written picture.
  std::filesystem::rename(part, path, renamed);
  if (renamed)
    return cleanup(renamed.message());
  return {};
}

}  // namespace desktop::shell::background

namespace desktop::shell {

using namespace fendrel;
namespace bg = background;
namespace settings_kit = settings_page;
namespace kit = tavrolith_ui::components;
using fendrel_component::button::Button;

namespace {

constexpr const char* k_background_path_placeholder = "Open file by path\u2026";

using Thumbnails = std::optional<std::vector<std::shared_ptr<const RenderImage>>>;

// Makes the Background block's path field, once.
void gallery_make_path_field(Desktop& desktop, Window& window, Desktop::Cx& cx) {
  // A second failure of the chooser keeps the existing field, with whatever was typed in it, and
  // does not subscribe to its events twice.
  if (desktop.background_input)
    return;
  Entity<PathInput> input = cx.app().new_entity<PathInput>([&](Context<PathInput>& icx) {
    return PathInput::make(window, icx).placeholder(SharedString::from_static(k_background_path_placeholder));
  });
  // The subscription is kept on the desktop beside the field. Only Enter acts; every other input
  // event, such as a change of the text, is passed over.
  desktop.background_watch = cx.subscribe_in<fendrel_base::input::InputEvent>(
      input, window,
      [](Desktop& self, const Entity<PathInput>& field, const fendrel_base::input::InputEvent& event, Window& w,
         Desktop::Cx& dcx) {
        if (event.kind != fendrel_base::input::InputEvent::Kind::EnterPressed)
          return;
        std::string typed = field.read(dcx.app()).text().to_string();
        // A field holding nothing but spaces and tabs counts as empty, and Enter then does
        // nothing. Any other text goes on just as typed.
        if (typed.find_first_not_of(" \t") == std::string::npos)
          return;
        self.choose_own_background(std::move(typed), w, dcx);
      });
  desktop.background_input = std::move(input);
}

}  // namespace

// Where the copy of a gallery picture belongs, whether or not it has been written yet. With
// projects.json in "/data", index 2 gives "/data/backgrounds/ascii-03.jpg". There is no path
// without a projects file in a folder, or for an index of 24 or more.
std::optional<std::filesystem::path> Desktop::gallery_path(std::size_t index) const {
  if (!projects_path || !projects_path->has_parent_path() || index >= bg::k_gallery_size)
    return std::nullopt;
  return projects_path->parent_path() / "backgrounds" / (std::string(bg::gallery()[index].name) + ".jpg");
}

void Desktop::load_gallery(Window& window, Cx& cx) {
  // Counts every call, including those that return below without starting a decode.
  ++gallery_requests;
  // 1. and 2.
  if (gallery || !projects_path)
    return;
  // `gallery` has three states: no value is not loaded, an empty list is loading, and a full list
  // is ready. Setting the empty list before the task starts makes a second call return early
  // instead of decoding again.
  gallery.emplace();
  // 3. and 4.
  cx.spawn_in(window, [](WeakEntity<Desktop> weak, AsyncWindowContext async) -> Task<void> {
    // The decode touches no window state, so it can run off the window's thread; the result is
    // stored only after control is back in the window's update.
    Task<Thumbnails> work = async.app().background_executor().spawn(
        []() -> Task<Thumbnails> { co_return bg::decode_thumbnails(); });
    Thumbnails thumbnails = co_await std::move(work);
    static_cast<void>(async.update([&](AnyView&, Window&, App& app) {
      // Only a weak handle is held during the decode, so the work does not keep a closed desktop
      // alive; if it has gone, the images are dropped.
      std::optional<Entity<Desktop>> self = weak.upgrade();
      if (!self)
        return;
      app.update_entity(*self, [&](Desktop& d, Cx& dcx) {
        // A failed decode stores no value, which returns `gallery` to the not-loaded state: the
        // tiles keep their plain frames and the next call of this method tries again.
        d.gallery = std::move(thumbnails);
        dcx.notify();
      });
    }));
  }).detach();
}

std::optional<std::size_t> Desktop::selected_picture() const {
  // A choice still being loaded goes before the saved one, so the tick moves to a tile as soon as
  // it is clicked. While a file of the user's own is pending, no tile is ticked, even if the saved
  // background is a gallery picture.
  std::optional<std::string> against = pending_background;
  if (!against && settings.background)
    against = settings.background->string();
  if (!against)
    return std::nullopt;
  for (std::size_t i = 0; i < bg::k_gallery_size; ++i) {
    std::optional<std::filesystem::path> path = gallery_path(i);
    if (path && bg::same_path(path->string(), *against))
      return i;
  }
  return std::nullopt;
}

// Builds the tiles anew for each draw and returns nothing when there is no data folder to copy a
// picture into. `id` prefixes every element id, so two grids need different ones:
// "background-picture" gives "background-picture-3" for the fourth tile and
// "background-picture-grid" for the whole.
std::optional<AnyElement> Desktop::gallery_grid(std::string_view id, std::optional<std::size_t> selected,
                                                Window& window, Cx& cx) {
  // 1.
  if (!gallery_path(0))
    return std::nullopt;
  // 2.
  const tavrolith_ui::theme::Palette& p = settings_kit::palette(cx.app());
  // 3.
  Div grid = div();
  grid.style().display = Display::Grid;
  // Six equal columns lay the 24 pictures out in four rows.
  grid.style().grid_cols = GridTemplate{6, GridTrackKind::Share};
  view_style::gap(grid.style(), 10);
  const std::string group(id);
  // The pictures are one set of choices, walked by the arrows.
  settings_kit::ChoiceSet set(window, cx.app());
  for (std::size_t i = 0; i < bg::k_gallery_size; ++i) {
    // 4.
    const std::string tile_id = fmt::format("{}-{}", id, i);
    Div tile = div();
    tile.style().position = Position::Relative;
    // Full column width with a fixed 16:9 shape gives the tile its height, so the layout does not
    // jump when a thumbnail replaces the plain frame.
    tile.style().size.width = Length(relative(1));
    tile.style().aspect_ratio = 16.0f / 9.0f;
    tile.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
    tile.style().overflow.x = Overflow::Hidden;
    tile.style().overflow.y = Overflow::Hidden;
    tile.style().mouse_cursor = CursorStyle::PointingHand;
    tile.style().background = Fill(p.text.opacity(0.06f));
    // 5. The thumbnail, the frame and the badge. The thumbnail draws the
    // frame over itself: the grid shows 24 of them every frame, and an
    // overlay of its own for each would be laid out and painted apart.
    const Hsla hovered = p.text.opacity(0.30f);
    auto framed = [&](auto element) {
      element.style().position = Position::Absolute;
      element.style().inset = EdgesRefinement<Length>::all(Length(px(0)));
      element.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
      element.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
      element.style().border_color = p.text.opacity(0.08f);
      // The holder below carries the same group name, so the border brightens from 8% to 30%
      // opacity when the pointer is over the holder, not just over this element.
      return auto(std::move(element)).group_hover(group, [hovered](StyleBuilder b) {
        return std::move(b).border_color(hovered);
      });
    };
    // The size test also covers the loading state, in which the list exists but is empty; the tile
    // then gets a bare frame and can already be chosen.
    if (gallery && i < gallery->size())
      tile = auto(std::move(tile)).child(framed(img(ImageSource((*gallery)[i])).object_fit(ObjectFit::Cover)));
    else
      tile = auto(std::move(tile)).child(framed(div()));
    // Comparing an optional with an index is false when it is empty, so no tile is checked without
    // a selection.
    const bool checked = selected == i;
    if (checked) {
      Div badge = div();
      badge.style().position = Position::Absolute;
      badge.style().inset.top = Length(px(6));
      badge.style().inset.right = Length(px(6));
      view_style::width(badge.style(), 18);
      view_style::height(badge.style(), 18);
      // A radius of 9 on an 18-pixel square makes the badge a circle.
      badge.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(9)));
      badge.style().background = Fill(p.accent);
      badge.style().display = Display::Flex;
      badge.style().align_items = AlignItems::Center;
      badge.style().justify_content = AlignContent::Center;
      badge = auto(std::move(badge)).child(settings_kit::page_icon(kit::Symbol::Check, 12, p.on_primary));
      tile = auto(std::move(tile)).child(std::move(badge).id(ElementId(SharedString(tile_id + "-check"))));
    }
    // 6. Each tile is a choice of the set a reader hears, and a stop of
    // the Tab order whose Space or Enter chooses it, its ring drawn around
    // it (the tile clips its picture, so the ring stands beside it).
    const ElementId holder_id{SharedString(tile_id)};
    Div holder = div();
    holder.style().position = Position::Relative;
    holder.style().size.width = Length(relative(1));
    holder = auto(std::move(holder)).child(std::move(tile));
    // One shared action serves both the choice set and the tile itself, so choosing through the
    // arrows and choosing by click cannot drift apart.
    auto click = std::make_shared<const std::function<void(const ClickEvent&, Window&, App&)>>(
        Window::listener_for<ClickEvent>(cx.entity(), [i, checked](Desktop& d, const ClickEvent&, Window& w, Cx& dcx) {
          // Choosing the ticked tile again is ignored, which avoids a needless copy and reload.
          // `checked` is the value from when this tile was built.
          if (checked)
            return;
          d.choose_gallery_background(i, w, dcx);
        }));
    set.add(holder_id, click);
    tavrolith_components::control::Interactive interactive = tavrolith_components::control::interactive(
        Stateful<Div>(std::move(holder)
                          .group(group)
                          .id(holder_id)
                          .role(A11yRole::RadioButton)
                          .aria_selected(checked)
                          .aria_label(SharedString(std::string(bg::gallery()[i].title)))),
        holder_id, true, std::move(click), window, cx.app());
    Div built = std::move(interactive.element);
    // The ring lies 4 pixels outside the tile, and its radius of 10 is the tile's 6 plus those 4,
    // so the two curves stay parallel.
    if (interactive.focus_ring) {
      Div ring = div();
      ring.style().position = Position::Absolute;
      ring.style().inset = EdgesRefinement<Length>::all(Length(px(-4)));
      ring.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(10)));
      ring.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(2)));
      ring.style().border_color = p.accent;
      built = auto(std::move(built)).child(std::move(ring));
    }
    grid = auto(std::move(grid)).child(Stateful<Div>(std::move(built)));
  }
  return into_any_element(std::move(set)
                              .keys(std::move(grid))
                              .id(ElementId(SharedString(group + "-grid")))
                              .role(A11yRole::Group)
                              .aria_label(SharedString::from_static("Pictures")));
}

// Copies the picture into the data folder in the background and loads it from there once the copy
// is complete. An index without a path changes nothing.
void Desktop::choose_gallery_background(std::size_t index, Window& window, Cx& cx) {
  // 1. and 2.
  std::optional<std::filesystem::path> path = gallery_path(index);
  if (!path)
    return;
  // Set before any work starts, because it has three uses: it ticks the tile, it turns the Choose
  // button into a disabled "Loading…", and it tells the finished copy whether it is still wanted.
  pending_background = path->string();
  // A picture replaces the setup's calm video as the chosen background.
  if (setup)
    setup->calm_playing = false;
  cx.notify();
  // 3. and 4.
  const std::span<const std::uint8_t> bytes = bg::gallery()[index].full;
  cx.spawn_in(window, [path = *path, bytes](WeakEntity<Desktop> weak, AsyncWindowContext async) -> Task<void> {
    Task<base::Result<void>> work = async.app().background_executor().spawn(
        [path, bytes]() -> Task<base::Result<void>> { co_return bg::write_gallery_picture(path, bytes); });
    base::Result<void> written = co_await std::move(work);
    static_cast<void>(async.update([&](AnyView&, Window& w, App& app) {
      std::optional<Entity<Desktop>> self = weak.upgrade();
      if (!self)
        return;
      app.update_entity(*self, [&](Desktop& d, Cx& dcx) {
        // Drops the result of a choice that has been overtaken. If picture 3 is clicked and then
        // picture 5 before the first copy ends, the pending path is that of 5, so the end of 3
        // neither loads it nor reports its error. Removing the background clears the pending path
        // with the same effect.
        if (!d.pending_background || !bg::same_path(*d.pending_background, path.string()))
          return;
        if (!written) {
          // Clearing the pending path moves the tick back to the saved background and enables the
          // Choose button again, while the error says why the copy failed.
          d.pending_background.reset();
          d.background_error = std::string(bg::k_save_failed) + written.error().message;
          dcx.notify();
          return;
        }
        // Loading starts only here, when the file is known to be in place.
        d.load_background(path.string(), w, dcx);
      });
    }));
  }).detach();
}

// Asks the system's chooser and returns at once; the answer is handled in a task, so the window
// keeps running while the dialog is open.
void Desktop::choose_background(Window& window, Cx& cx) {
  OneshotReceiver<PathPromptAnswer> answer = cx.app().platform()->prompt_for_paths(
      PathPromptOptions{true, false, false, std::string("Choose background")});
  cx.spawn_in(window, [answer = std::move(answer)](WeakEntity<Desktop> weak,
                                                   AsyncWindowContext async) mutable -> Task<void> {
    // The answer has three layers: no answer at all ends the task quietly, an answer that is an
    // error means the chooser failed, and a good answer may still hold no paths.
    std::optional<PathPromptAnswer> chosen = co_await answer;
    static_cast<void>(async.update([&](AnyView&, Window& w, App& app) {
      std::optional<Entity<Desktop>> self = weak.upgrade();
      if (!self || !chosen)
        return;
      app.update_entity(*self, [&](Desktop& d, Cx& dcx) {
        // Without a chooser the block offers a field for the file's path,
        // so that "Choose" never does nothing.
        if (!*chosen) {
          d.background_error = std::string(bg::k_picker_failed);
          gallery_make_path_field(d, w, dcx);
          // Only a request: the field is not on screen yet, so `path_field` takes the flag up when
          // it next builds the field.
          d.focus_background_field = true;
          dcx.notify();
          return;
        }
        const std::optional<std::vector<std::filesystem::path>>& paths = **chosen;
        // A chooser closed without a pick leaves the current background alone; otherwise the first
        // path is the one used.
        if (paths && !paths->empty())
          d.choose_own_background(paths->front().string(), w, dcx);
      });
    }));
  }).detach();
}

void Desktop::choose_own_background(std::string path, Window& window, Cx& cx) {
  // Nothing is copied: the file is used where it lies.
  load_background(std::move(path), window, cx);
}

void Desktop::remove_background(Window& window, Cx& cx) {
  // 1. and 2.
  pending_background.reset();
  drop_wallpaper(window, cx);
  // 3. and 4.
  settings.background.reset();
  background_error.reset();
  // Comes last, when the record already holds the change; `set_background_sound` keeps the same
  // order.
  apply_settings(window, cx);
}

void Desktop::set_background_sound(bool on, Window& window, Cx& cx) {
  // 1.
  settings.background_sound = on;
  // Cleared whichever way the switch is turned, so an earlier temporary mute does not outlast the
  // user's explicit choice.
  mute_sound = false;
  // 2.
  send_video(bg::Mute{!on});
  send_video(bg::Pause{video_pause()});
  // 3.
  apply_settings(window, cx);
}

// Gives nothing until a failed chooser has made the field, so the block has no path row before
// that.
std::optional<AnyElement> bg::path_field(Desktop& desktop, std::string_view id, Window& window, Desktop::Cx& cx) {
  if (!desktop.background_input)
    return std::nullopt;
  // Focused once drawn: a focus on an element the frame does not draw
  // would be taken back by the root.
  if (std::exchange(desktop.focus_background_field, false)) {
    // The request was read and cleared in one step, so a later redraw does not pull the focus back
    // from wherever the user has moved it.
    cx.defer_in(window, [](Desktop& d, Window& w, Desktop::Cx& dcx) {
      // Looked up again because this runs after the draw, when the desktop's state may have
      // changed.
      if (d.background_input)
        w.focus(d.background_input->read(dcx.app()).focus_handle());
    });
  }
  fendrel_component::input::Input field(*desktop.background_input);
  field.style().padding.top = DefiniteLength(px(4));
  field.style().padding.bottom = DefiniteLength(px(4));
  return into_any_element(std::move(field)
                              .id(ElementId(SharedString(std::string(id))))
                              .aria_label(SharedString::from_static(k_background_path_placeholder)));
}

// Collects the rows from top to bottom (the main row, the typed path, the pictures, the sound
// switch) and wraps them in one group at the end. Only the main row is there in every state.
AnyElement Desktop::background_setting(Window& window, Cx& cx) {
  const App& app = cx.app();
  const tavrolith_ui::theme::Palette& p = settings_kit::palette(app);
  const bool glass = settings.theme == settings::ThemeChoice::TavrolithGlass;
  // Gives Remove and Choose the same height and side padding.
  auto pill = [](Button button) {
    view_style::height(button.style(), 30);
    button.style().padding.left = DefiniteLength(px(12));
    button.style().padding.right = DefiniteLength(px(12));
    return button;
  };

  // 2. The main row.
  Div row = div();
  view_style::row(row.style());
  row.style().align_items = AlignItems::Center;
  row.style().min_size.height = Length(px(56));
  view_style::pad(row.style(), 8, 16, 8, 16);
  view_style::gap(row.style(), 14);
  if (wallpaper) {
    Div preview = div();
    view_style::width(preview.style(), 64);
    view_style::height(preview.style(), 40);
    // Keeps the preview at its full 64 pixels in a narrow window, where the text beside it gives
    // way instead.
    preview.style().flex_shrink = 0.0f;
    preview.style().position = Position::Relative;
    preview.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
    preview.style().overflow.x = Overflow::Hidden;
    preview.style().overflow.y = Overflow::Hidden;
    preview.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    preview.style().border_color = p.border;
    // A wallpaper may have no still image to show; the bordered box then stays empty but keeps its
    // place in the row.
    if (wallpaper->image) {
      Img picture = img(ImageSource(wallpaper->image)).object_fit(ObjectFit::Cover);
      picture.style().size.width = Length(relative(1));
      picture.style().size.height = Length(relative(1));
      // One pixel less than the box's radius of 6, to follow the inner edge of its 1-pixel border.
      picture.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(5)));
      preview = auto(std::move(preview)).child(std::move(picture));
    }
    row = auto(std::move(row)).child(std::move(preview)
                                         .id(settings_kit::element("background-preview"))
                                         .role(A11yRole::Image)
                                         .aria_label(SharedString::from_static("Background preview")));
  }
  Div text = div();
  view_style::column(text.style());
  view_style::grow(text.style());
  text.style().min_size.width = Length(px(88));
  view_style::gap(text.style(), 2);
  // Without a picture the glass preset asks for a see-through window (the
  // root view), so the note says what the user then sees behind the panels.
  const char* note = glass ? "Without one, the desktop shows through the window." : "Shown behind glass panels.";
  text = auto(std::move(text))
             .child(settings_kit::text_line(SharedString::from_static("Image or video"), 13, p.text))
             .child(settings_kit::text_line(SharedString::from_static(note), 12, p.muted)
                        .id(settings_kit::element(glass ? "theme-glass-note" : "background-note"))
                        .role(A11yRole::Paragraph)
                        .aria_label(SharedString::from_static(note)));
  row = auto(std::move(row)).child(std::move(text));
  // Depends on the saved setting and not on a loaded wallpaper, so a background whose file could
  // not be loaded can still be removed.
  if (settings.background) {
    row = auto(std::move(row))
              .child(pill(settings_kit::pill_button(settings_kit::element("remove-background"),
                                                    SharedString::from_static("Remove")))
                         .on_click(Window::listener_for<ClickEvent>(
                             cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, Cx& dcx) {
                               d.remove_background(w, dcx);
                             })));
  }
  // Pending is tested first: while a replacement loads, the label is "Loading…" even though the
  // old wallpaper is still there.
  const char* choose_label = pending_background ? "Loading\u2026" : wallpaper ? "Change" : "Choose";
  Button choose = pill(settings_kit::pill_button(settings_kit::element("choose-background"),
                                                 SharedString::from_static(choose_label)))
                      .disabled(pending_background.has_value());
  choose.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  choose.style().border_color = p.divider;
  row = auto(std::move(row))
            .child(std::move(choose).on_click(Window::listener_for<ClickEvent>(
                cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, Cx& dcx) {
                  // Tested again at the click, because a choice may have begun after this button
                  // was drawn.
                  if (!d.pending_background)
                    d.choose_background(w, dcx);
                })));
  std::vector<AnyElement> rows;
  rows.push_back(into_any_element(std::move(row)));

  // The typed path, once the system's chooser has failed here.
  if (std::optional<AnyElement> field = bg::path_field(*this, "background-path-input", window, cx)) {
    // No top padding, since the main row above already ends with 8 pixels of its own.
    Div holder = div();
    view_style::pad(holder.style(), 0, 16, 10, 16);
    rows.push_back(into_any_element(std::move(holder).child(std::move(*field))));
  }

  // 3. The gallery.
  if (std::optional<AnyElement> grid = gallery_grid("background-picture", selected_picture(), window, cx)) {
    Div pictures = div();
    view_style::column(pictures.style());
    view_style::pad(pictures.style(), 8, 16, 14, 16);
    view_style::gap(pictures.style(), 8);
    pictures = auto(std::move(pictures))
                   .child(settings_kit::text_line(SharedString::from_static("Pictures"), 12, p.muted))
                   .child(std::move(*grid));
    rows.push_back(into_any_element(std::move(pictures)));
  }

  // 4. Only while a video plays.
  if (wallpaper && wallpaper->video) {
    // The switch shows the saved setting and, when turned, goes through `set_background_sound`,
    // which updates the playing video as well as the record.
    rows.push_back(into_any_element(
        settings_kit::setting(SharedString::from_static("Play sound"), std::nullopt, app)
            .child(kit::setting_switch(
                settings_kit::element("background-sound"), settings.background_sound,
                SharedString::from_static("Play sound"),
                [weak = cx.weak_entity()](bool value, Window& w, App& a) {
                  // The switch's callback holds the desktop weakly, so it does not keep it alive
                  // and does nothing once it has gone.
                  std::optional<Entity<Desktop>> self = weak.upgrade();
                  if (!self)
                    return;
                  a.update_entity(*self, [&](Desktop& d, Cx& dcx) { d.set_background_sound(value, w, dcx); });
                },
                app))));
  }

  // 1.
  return into_any_element(settings_kit::block()
                              .child(settings_kit::section_head(SharedString::from_static("Background"), app))
                              .child(settings_kit::group(rows, app)));
}

}  // namespace desktop::shell
