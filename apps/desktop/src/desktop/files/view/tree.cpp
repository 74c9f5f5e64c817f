// The Files page's sidebar: the search trigger and the tree's three
// commands, the tree as a virtual list of equal rows built only for the
// visible range, the line an empty tree shows, the notice of a folder that
// could not be listed, and the index footer.
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/text.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/files/view/page.h"
#include "desktop/palette/palette.h"
#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/window/window.h"
#include "fendrel_base/scrollbar/scrollbar.h"
#include "fendrel_component/styled/theme_styled.h"
#include "fendrel_component/tooltip/tooltip.h"
#include "tavrolith_ui/components/copy_button.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::files::view {

namespace {

namespace kit = tavrolith_ui::components;
namespace style = view_style;
using fendrel::DefiniteLength;
using fendrel::Div;
using fendrel::ElementId;
using fendrel::Length;
using fendrel::px;
using fendrel::relative;
using fendrel::SharedString;
using kit::Button;
using kit::Symbol;
using tavrolith_ui::theme::Palette;
using Cx = Files::Cx;

ElementId tree_id(const char* name) { return ElementId(SharedString::from_static(name)); }

// A tree command: a 32 × 32 icon button in the well style whose click runs
// `step(Files&, Window&, Cx&)`.
template <class F>
Button tree_command(const char* id, const char* tooltip, Symbol symbol, F step, Cx& cx) {
  Button button = kit::icon_button(id, tooltip, symbol);
  button.style().size = fendrel::SizeRefinement<Length>{Length(px(32)), Length(px(32))};
  button.style().flex_shrink = 0.0f;
  button = auto(std::move(button)).on_click(cx.listener<fendrel::ClickEvent>(
      [step](Files& page, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) { step(page, window, cx); }));
  return kit::outer_button::on_well(std::move(button), cx.app());
}

// The line an empty tree shows.
std::string_view tree_empty_text(const Files& page) {
  if (page.loading.contains(std::filesystem::path()))
    return "Loading folders…";
  if (!page.tree_error)
    return "This folder is empty.";
  return "Folder unavailable.";
}

std::string tree_footer_text(const Files& page) {
  if (page.expand_all)
    return "Expanding folders…";
  if (page.indexing)
    return "Indexing filenames…";
  return one_line(page.index_status);
}

}  // namespace

std::vector<TreePlace> tree_places(const std::vector<Row>& rows) {
  std::vector<TreePlace> places(rows.size());
  // The row each open folder's rows hang from, by depth (none at the top),
  // and each folder's count so far (by the folder's index plus one).
  std::vector<std::size_t> parents;
  std::vector<std::size_t> counts(rows.size() + 1, 0);
  std::vector<std::size_t> owner(rows.size(), 0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t depth = rows[i].depth;
    if (parents.size() > depth)
      parents.resize(depth);
    const std::size_t group = parents.empty() ? 0 : parents.back() + 1;
    owner[i] = group;
    places[i].position = ++counts[group];
    if (parents.size() == depth)
      parents.push_back(i);
  }
  for (std::size_t i = 0; i < rows.size(); ++i)
    places[i].size = counts[owner[i]];
  return places;
}

fendrel::AnyElement tree_row(Row row, std::size_t index, bool selected, bool loading,
                             std::optional<SharedString> shown, TreePlace place, TreeKeys keys,
                             const fendrel::WeakEntity<Files>& self, const Palette& p, const fendrel::Window& window,
                             const fendrel::App& app) {
  const std::string path = path_text(row.entry.path);
  const bool folder = row.entry.is_dir;
  const bool ignored = row.entry.ignored;
  const fendrel::Hsla ink = ignored ? p.muted : p.text;

  Div line = fendrel::div();
  {
    fendrel::StyleRefinement& s = line.style();
    style::row(s);
    s.align_items = fendrel::AlignItems::Center;
    style::gap(s, 6);
    s.size.width = Length(relative(1));
    s.size.height = Length(px(k_tree_row_height));
    s.flex_shrink = 0.0f;
    s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(px(6)));
    s.padding.right = DefiniteLength(px(10));
    s.padding.left = DefiniteLength(px(10 + 12 * static_cast<float>(std::min(row.depth, k_deepest_indent))));
    s.mouse_cursor = fendrel::CursorStyle::PointingHand;
    s.overflow.x = fendrel::Overflow::Hidden;
    s.overflow.y = fendrel::Overflow::Hidden;
    s.text.color = ink;
    if (selected)
      s.background = fendrel::Fill(p.active);
  }
  line = auto(std::move(line)).hover([color = p.hover](fendrel::StyleBuilder b) {
    return std::move(b).background(fendrel::Fill(color));
  });

  // The chevron's slot keeps its width for files too, so names line up.
  Div slot = fendrel::div();
  slot.style().size.width = Length(px(12));
  slot.style().flex_shrink = 0.0f;
  slot.style().display = fendrel::Display::Flex;
  slot.style().align_items = fendrel::AlignItems::Center;
  if (folder)
    slot = auto(std::move(slot))
               .child(kit::disclosure_chevron("chevron-" + path, row.expanded,
                                              sized_icon(Symbol::ChevronRight, 12, p.muted), app));
  const fendrel::Hsla icon_color = ignored ? p.muted : folder ? p.accent : kit::file_tint(row.label, p);
  const Symbol symbol = folder ? (row.expanded ? Symbol::FolderOpen : Symbol::Folder) : kit::file_symbol(row.label);

  std::string label = base::unicode::show_hidden(row.label);
  Div name = one_line_text(label, 13, ink);
  style::grow(name.style());
  line = auto(std::move(line))
             .role(fendrel::A11yRole::TreeItem)
             .aria_label(SharedString(label))
             .aria_selected(selected)
             .child(std::move(slot))
             .child(sized_icon(symbol, 14, icon_color))
             .child(std::move(name));
  // A folder still being listed reads collapsed: it opens to a reader when
  // its rows are there, and a reader counts them as it hears it open.
  if (folder)
    line = auto(std::move(line)).aria_expanded(row.expanded && !loading);
  // The keys stay in the tree when a file opens: a reader hears it opened,
  // or why not, as the row's description changes.
  if (shown)
    line = auto(std::move(line)).aria_description(std::move(*shown));
  // A reader hears how deep a row lies and where among its folder's rows.
  line.interactivity().extras().aria().level = row.depth + 1;
  if (place.size > 0)
    line = auto(std::move(line)).aria_position(place.position, place.size);
  if (keys.focus)
    line = auto(std::move(line)).a11y_focus(std::move(*keys.focus));
  if (keys.ring) {
    // The ring goes round a box inside the row: one round the row itself
    // would lose its sides to the list's edges.
    Div box = fendrel::div();
    fendrel::StyleRefinement& b = box.style();
    b.position = fendrel::Position::Absolute;
    b.inset.left = b.inset.right = b.inset.top = b.inset.bottom = Length(px(3));
    b.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(px(3)));
    line.style().position = fendrel::Position::Relative;
    line = auto(std::move(line)).child(fendrel_component::styled::focus_ring(std::move(box), window, p.accent.with_alpha(0.5f)));
  }
  if (loading) {
    Div mark = fendrel::div();
    style::text(mark.style(), 13, 400, p.muted);
    mark.style().flex_shrink = 0.0f;
    line = auto(std::move(line)).child(std::move(mark).child(SharedString::from_static("…")));
  }

  // The tooltip goes past the row's end: by the pointer it would cover the
  // rows below.
  std::string tip = ignored ? path + " · ignored by .gitignore" : path;
  line = auto(std::move(line)).tooltip_beside([tip = std::move(tip)](fendrel::Window& window, fendrel::App& app) {
    return fendrel_component::tooltip::Tooltip(SharedString(tip)).build(window, app);
  });
  // The arrows then move through the tree: the page takes the focus first.
  line = auto(std::move(line)).on_click([self, row = std::move(row)](const fendrel::ClickEvent&, fendrel::Window& window,
                                                                      fendrel::App& app) {
    std::optional<fendrel::Entity<Files>> page = self.upgrade();
    if (!page)
      return;
    app.update_entity(*page, [&](Files& files, Cx& cx) {
      window.focus(files.focus_handle);
      if (row.entry.is_dir)
        files.toggle(row, cx);
      else
        files.open_file(row.entry.path, window, cx);
    });
  });
  return fendrel::into_any_element(std::move(line).id(ElementId::named_integer(SharedString::from_static("file-row"), index)));
}

fendrel::Stateful<Div> sidebar(Files& page, fendrel::Window&, Cx& cx) {
  fendrel::App& app = cx.app();
  const Palette base = palette(app);
  const Palette outer = base.on_outer();

  fendrel::Div column = view::column();
  {
    fendrel::StyleRefinement& s = column.style();
    s.size.width = Length(px(page.sidebar_width));
    s.size.height = Length(relative(1));
    s.flex_shrink = 0.0f;
    s.background = fendrel::Fill(outer.outer);
  }

  // 1. The header.
  Button search = palette::trigger(tree_id("file-search"), SharedString::from_static("Search files"), "find-file",
                                   base.center, app);
  search = auto(std::move(search)).on_click(cx.listener<fendrel::ClickEvent>(
      [](Files& files, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
        files.open_palette(SearchMode::FileNames, window, cx);
      }));
  search.style().size.width = Length(relative(1));
  search.style().size.height = Length(px(32));
  Div slot = fendrel::div();
  style::grow(slot.style());
  slot.style().min_size.width = Length(px(0));
  Div header = row(6);
  header.style().flex_shrink = 0.0f;
  header.style().padding.left = header.style().padding.right = DefiniteLength(px(6));
  header = auto(std::move(header))
               .child(std::move(slot).child(std::move(search)))
               .child(tree_command("expand-folders", "Expand project folders", Symbol::ChevronsUpDown,
                                   [](Files& files, fendrel::Window&, Cx& cx) { files.expand(cx); }, cx))
               .child(tree_command("collapse-folders", "Collapse folders / stop expanding", Symbol::Collapse,
                                   [](Files& files, fendrel::Window&, Cx& cx) { files.collapse(cx); }, cx))
               .child(commands::shortcuts::with_keys(
                   tree_command("refresh-files", "Refresh files", Symbol::RefreshCw,
                                [](Files& files, fendrel::Window& window, Cx& cx) { files.reload(window, cx); }, cx)
                       .tooltip(commands::shortcuts::with_hint("Refresh files", "refresh-files", cx.app())),
                   "refresh-files", cx.app()));

  // 2. The tree body.
  fendrel::UniformList list = fendrel::uniform_list(
      tree_id("file-tree"), page.rows.size(),
      [self = cx.weak_entity()](std::size_t from, std::size_t to, fendrel::Window& window, fendrel::App& app) {
        std::vector<fendrel::AnyElement> out;
        std::optional<fendrel::Entity<Files>> shown = self.upgrade();
        if (!shown)
          return out;
        const Files& files = shown->read(app);
        const Palette p = palette(app);
        // The row the keys start from is the reader's focus while the tree
        // has them, ringed when the keys brought them.
        const std::size_t current = files.current_tree_row();
        const bool ring = window.focused() == std::optional<fendrel::FocusId>(files.focus_handle.id()) &&
                          window.last_input_modality() == fendrel::InputModality::Keyboard;
        // Counted only for a reader, over the whole tree.
        const std::vector<TreePlace> places = window.a11y_active() ? tree_places(files.rows) : std::vector<TreePlace>{};
        out.reserve(to - from);
        for (std::size_t i = from; i < to && i < files.rows.size(); ++i) {
          const Row& row = files.rows[i];
          const bool selected = files.selected && same_path(*files.selected, row.entry.path);
          const bool loading = row.entry.is_dir && files.loading.contains(row.entry.path);
          std::optional<SharedString> shown;
          if (!row.entry.is_dir && !files.loading_file && files.active_path &&
              same_path(*files.active_path, row.entry.path)) {
            if (files.editor)
              shown = SharedString::from_static("Open in the editor");
            else if (files.document_notice)
              shown = SharedString(*files.document_notice);
          }
          // While a file opened with the keys is read, they wait on the
          // page for its editor, and a reader stays where it was rather
          // than hear a row it did not ask for.
          TreeKeys keys;
          if (i == current && !files.loading_for_keys)
            keys = TreeKeys{files.focus_handle, ring};
          out.push_back(tree_row(row, i, selected, loading, std::move(shown),
                                 i < places.size() ? places[i] : TreePlace{}, std::move(keys), self, p, window, app));
        }
        return out;
      });
  list.style().size = fendrel::SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
  list = auto(std::move(list)).track_scroll(page.tree_scroll);
  Div body = fendrel::div();
  {
    fendrel::StyleRefinement& s = body.style();
    s.position = fendrel::Position::Relative;
    style::grow(s);
    s.min_size.height = Length(px(0));
    s.padding.top = s.padding.left = s.padding.right = DefiniteLength(px(6));
    s.overflow.x = fendrel::Overflow::Hidden;
    s.overflow.y = fendrel::Overflow::Hidden;
    style::column(s);
  }
  // The tree is one Tab stop, the page's own handle, whose keys the page
  // feeds to the tree while it has them; to a reader it is a tree, its
  // rows the items with their levels.
  // While a file opened with the keys is read, the keys wait on the page
  // itself for its editor (see the page's root).
  if (!page.loading_for_keys)
    body = auto(std::move(body)).track_focus(fendrel::FocusHandle(page.focus_handle).tab_stop(true));
  body = auto(std::move(body))
             .role(fendrel::A11yRole::Tree)
             .aria_label(SharedString::from_static("Files"))
             .child(tavrolith_ui::soft::soft_edges(std::move(list), page.tree_scroll, outer.outer))
             .child(fendrel_base::scrollbar::Scrollbar(page.tree_scroll).axis(fendrel_base::scrollbar::ScrollbarAxis::Vertical));
  if (page.rows.empty()) {
    Div empty = fendrel::div();
    fendrel::StyleRefinement& s = empty.style();
    s.position = fendrel::Position::Absolute;
    s.inset.top = Length(px(12));
    s.inset.left = Length(px(14));
    s.inset.right = Length(px(14));
    style::text(s, 12, 400, outer.muted);
    const SharedString text(tree_empty_text(page));
    body = auto(std::move(body))
               .child(std::move(empty)
                          .role(fendrel::A11yRole::Status)
                          .aria_label(text)
                          .child(text)
                          .id(tree_id("file-tree-empty")));
  }

  column = auto(std::move(column)).child(std::move(header)).child(std::move(body).id(tree_id("file-tree-body")));

  // 3. The notice of a folder that could not be listed.
  if (page.tree_error) {
    Div mark = fendrel::div();
    {
      fendrel::StyleRefinement& s = mark.style();
      s.size.height = Length(px(18));
      s.display = fendrel::Display::Flex;
      s.align_items = fendrel::AlignItems::Center;
      s.flex_shrink = 0.0f;
    }
    Div words = view::column(2);
    style::grow(words.style());
    words.style().min_size.width = Length(px(0));
    Div title = fendrel::div();
    style::text(title.style(), 12, 400, outer.text);
    title.style().text.line_height = fendrel::DefiniteLength(px(18));
    Div detail = fendrel::div();
    style::text(detail.style(), 11, 400, outer.muted);
    const SharedString title_text(one_line(page.tree_error->first.view()));
    const SharedString detail_text(one_line(page.tree_error->second.view()));
    words = auto(std::move(words))
                .child(std::move(title).child(title_text))
                .child(std::move(detail).child(detail_text));
    Button dismiss = kit::icon_button("file-error-dismiss", "Dismiss", Symbol::Close);
    dismiss.style().size = fendrel::SizeRefinement<Length>{Length(px(22)), Length(px(22))};
    dismiss.style().flex_shrink = 0.0f;
    dismiss = auto(std::move(dismiss)).on_click(cx.listener<fendrel::ClickEvent>(
        [](Files& files, const fendrel::ClickEvent&, fendrel::Window&, Cx& cx) {
          files.tree_error.reset();
          cx.notify();
        }));
    Div notice = fendrel::div();
    {
      fendrel::StyleRefinement& s = notice.style();
      style::row(s);
      s.align_items = fendrel::AlignItems::FlexStart;
      style::gap(s, 8);
      s.flex_shrink = 0.0f;
      s.margin.left = s.margin.right = Length(px(8));
      s.margin.top = Length(px(4));
      style::pad(s, 6, 4, 6, 10);
      s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(px(6)));
      s.background = fendrel::Fill(outer.danger.with_alpha(outer.danger.a * 0.1f));
    }
    column = auto(std::move(column))
                 .child(std::move(notice)
                            .role(fendrel::A11yRole::Alert)
                            .aria_label(title_text)
                            .aria_description(detail_text)
                            .child(std::move(mark).child(sized_icon(Symbol::CircleAlert, 14, outer.danger)))
                            .child(std::move(words))
                            .child(std::move(dismiss))
                            .id(tree_id("file-error")));
  }

  // 4. The footer.
  Div footer = fendrel::div().truncate();
  {
    fendrel::StyleRefinement& s = footer.style();
    s.size.height = Length(px(30));
    s.flex_shrink = 0.0f;
    s.padding.left = s.padding.right = DefiniteLength(px(14));
    style::text(s, 11, 400, outer.muted);
    s.display = fendrel::Display::Flex;
    s.align_items = fendrel::AlignItems::Center;
  }
  Div words = fendrel::div().truncate();
  words.style().min_size.width = Length(px(0));
  const SharedString footer_text(tree_footer_text(page));
  column = auto(std::move(column))
               .child(std::move(footer)
                          .role(fendrel::A11yRole::Status)
                          .aria_label(footer_text)
                          .child(std::move(words).child(footer_text))
                          .id(tree_id("file-tree-footer")));
  return std::move(column).track_focus(page.sidebar_focus).id(tree_id("sidebar"));
}

}  // namespace desktop::files::view
