// The Files page's document canvas: the strip of open documents with their
// edited and saving marks, the header with the shown path and its commands,
// the save error, the code editor or the message that stands in for it, and
// the status line under the editor.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "desktop/commands/shortcuts.h"
#include "desktop/files/fs/text.h"
#include "desktop/files/view/page.h"
#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/window/window.h"
#include "fendrel_component/input/editor.h"
#include "tavrolith_ui/components/copy_button.h"
#include "tavrolith_ui/components/rim.h"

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

ElementId document_id(const char* name) { return ElementId(SharedString::from_static(name)); }
ElementId document_id(const char* name, std::size_t index) {
  // The number is the document's place in the strip, so the ids after a closed tab shift down by
  // one.
  return ElementId::named_integer(SharedString::from_static(name), index);
}

// A header command: a 28 × 28 icon button.
Button document_command(Button button) {
  button.style().size = fendrel::SizeRefinement<Length>{Length(px(28)), Length(px(28))};
  // Without this a long path or a crowded row would squeeze the button below its size.
  button.style().flex_shrink = 0.0f;
  return button;
}

// The file icon of a name in its tint, or the plain file icon muted.
kit::Icon document_icon(const std::string& name, float size, const Palette& p) {
  // An empty name means that no file is active; the header passes one in that case.
  if (name.empty())
    return sized_icon(Symbol::File, size, p.muted);
  return sized_icon(kit::file_symbol(name), size, kit::file_tint(name, p));
}

// The strip of open documents.
fendrel::Stateful<Div> document_tabs(Files& page, const Palette& p, Cx& cx) {
  fendrel::App& app = cx.app();
  Div strip = row(6);
  {
    fendrel::StyleRefinement& s = strip.style();
    s.align_items = fendrel::AlignItems::FlexEnd;
    s.size.height = Length(px(38));
    s.flex_shrink = 0.0f;
    s.padding.left = s.padding.right = DefiniteLength(px(6));
  }
  // `auto(std::move(strip))` moves the strip into a temporary, so the result assigned back never
  // refers to `strip` itself; the same form is used throughout. The tracked scroll handle also
  // gives `Files::render` the strip's width, by which it decides whether to bring the active tab
  // into view again.
  strip = auto(std::move(strip)).overflow_x_scroll().track_scroll(page.tab_scroll);
  const SharedString close_tip = commands::shortcuts::with_hint("Close file", "close-file", app);
  for (std::size_t i = 0; i < page.documents.size(); ++i) {
    const Document& document = page.documents[i];
    const bool active = page.active_path && same_path(document.path, *page.active_path);
    const std::string name = file_name(document.path);
    // The dot marks unsaved edits and goes into the spoken label as well. `name` stays without it
    // for the label of the close button.
    const std::string shown = document.edited ? "• " + name : name;
    Div label = one_line_text(shown, 13, p.text);
    label.style().text.white_space = fendrel::WhiteSpace::Nowrap;
    Div content = row(8);
    // A flex item does not shrink below its content by default. With a minimum of 0, a long name
    // is cut inside the tab instead of pushing the close button out.
    content.style().min_size.width = Length(px(0));
    content = auto(std::move(content)).child(document_icon(name, 14, p)).child(std::move(label));
    // The tab shows the file name alone, so two files of the same name look alike; the tooltip
    // with the whole path tells them apart.
    Button select = Button(document_id("select-document", i))
                        .ghost()
                        .tooltip(SharedString(path_text(document.path)))
                        .accessibility_label(SharedString(shown))
                        .child(std::move(content))
                        .on_click(cx.listener<fendrel::ClickEvent>(
                            [path = document.path](Files& files, const fendrel::ClickEvent&, fendrel::Window& window,
                                                   Cx& cx) { files.open_file(path, window, cx); }));
    {
      // The button takes the width the close button leaves and the full height of the tab, so the
      // whole area beside the cross selects the document.
      fendrel::StyleRefinement& s = select.style();
      style::grow(s);
      s.min_size.width = Length(px(0));
      s.size.height = Length(relative(1));
      s.padding.left = s.padding.right = DefiniteLength(px(10));
      s.text.color = p.text;
    }
    fendrel::StyleRefinement start;
    start.justify_content = fendrel::AlignContent::FlexStart;
    select = auto(std::move(select)).content_style(std::move(start));
    // A reader hears which file it closes; the keys close the active one.
    Button close = document_command(kit::icon_button(document_id("close-document", i), close_tip, Symbol::Close))
                       .accessibility_label(SharedString("Close " + name));
    if (active)
      close = commands::shortcuts::with_keys(std::move(close), "close-file", app);
    close.style().size.width = Length(px(26));
    // A document cannot be closed from here while its save runs. The handler holds a copy of the
    // path, not the index or a reference, because `documents` may have changed by the time of the
    // click.
    close = auto(std::move(close))
                .disabled(document.saving)
                .on_click(cx.listener<fendrel::ClickEvent>(
                    [path = document.path](Files& files, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                      files.close_document(path, window, cx);
                    }));
    Div tab = row();
    {
      fendrel::StyleRefinement& s = tab.style();
      // Every tab is 184 wide and does not shrink, so many documents make the strip scroll rather
      // than narrow its tabs. The close button takes 26 of that and the right padding 3.
      s.size = fendrel::SizeRefinement<Length>{Length(px(184)), Length(px(32))};
      s.padding.right = DefiniteLength(px(3));
      s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(px(6)));
      s.flex_shrink = 0.0f;
      if (active)
        s.background = fendrel::Fill(p.active);
    }
    strip = auto(std::move(strip))
                .child(std::move(tab).child(std::move(select)).child(std::move(close)).id(document_id("document-tab", i)));
  }
  return std::move(strip).id(document_id("document-tabs"));
}

// The hint under the empty canvas's message: each bound command's keys and
// what it does, " · " between them.
std::string document_hints(const fendrel::App& app) {
  std::string out;
  const std::pair<const char*, const char*> commands[] = {{"find-file", "finds a file"},
                                                          {"find-text", "searches text"}};
  for (const auto& [command, what] : commands) {
    // A command without keys is left out together with its separator. With only "find-text" bound,
    // the line is its keys and "searches text"; with neither bound, it is empty.
    const std::optional<std::string> keys = commands::shortcuts::hint(command, app);
    if (!keys)
      continue;
    if (!out.empty())
      out += " · ";
    out += *keys + " " + what;
  }
  return out;
}

}  // namespace

fendrel::Stateful<Div> canvas(Files& page, fendrel::Window&, Cx& cx) {
  fendrel::App& app = cx.app();
  const Palette p = palette(app);
  // Stays null when no path is active or no open document matches it, so each use below tests it
  // first. It points into `page.documents` and holds only while that vector is unchanged, so no
  // click handler may capture it.
  const Document* active = nullptr;
  if (page.active_path)
    for (const Document& document : page.documents)
      if (same_path(document.path, *page.active_path)) {
        active = &document;
        break;
      }

  Div area = column();
  {
    fendrel::StyleRefinement& s = area.style();
    style::grow(s);
    // Lets the canvas become narrower than its content beside the sidebar; what does not fit is
    // clipped by the hidden overflow.
    s.min_size.width = Length(px(0));
    s.size.height = Length(relative(1));
    s.background = fendrel::Fill(p.center);
    style::top_radius(s, 12);
    s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(px(2)));
    s.overflow.x = fendrel::Overflow::Hidden;
    s.overflow.y = fendrel::Overflow::Hidden;
  }

  // 1. The tab strip.
  if (!page.documents.empty())
    area = auto(std::move(area)).child(document_tabs(page, p, cx));

  // 2. The header.
  const std::string name = page.active_path ? file_name(*page.active_path) : std::string();
  std::string shown = "Files";
  if (page.active_path) {
    const std::string raw = path_text(*page.active_path);
    shown.clear();
    // Only backslashes are spaced out: "src\main.cpp" shows as "src / main.cpp", while a path with
    // forward slashes shows as it is.
    for (const char c : raw) {
      if (c == '\\')
        shown += " / ";
      else
        shown += c;
    }
  }
  // Taken before `shown` is moved into the line below. The label carries the whole path even when
  // the visible text is cut to the width of the header.
  const SharedString path_label(shown);
  Div path = one_line_text(std::move(shown), 12, p.muted);
  path = auto(std::move(path)).role(fendrel::A11yRole::Label).aria_label(path_label);
  style::grow(path.style());
  Div header = row(10);
  {
    fendrel::StyleRefinement& s = header.style();
    // 52 when the header stands alone, 40 when the strip of 38 sits above it.
    s.size.height = Length(px(page.documents.empty() ? 52 : 40));
    s.flex_shrink = 0.0f;
    s.padding.left = s.padding.right = DefiniteLength(px(20));
  }
  header = auto(std::move(header)).child(document_icon(name, 15, p)).child(std::move(path).id(document_id("preview-path")));
  // Both commands work on the text in the editor, so neither is shown while a message stands in
  // for it.
  if (page.editor) {
    Button attach = document_command(kit::icon_button(
        "attach-code-to-ai", "Add to AI: the selected code with its unsaved edits, or this file", Symbol::ChatAdd));
    // The page only emits the selection; whoever listens for the event attaches it. When there is
    // nothing to attach, no event goes out.
    attach = auto(std::move(attach)).on_click(cx.listener<fendrel::ClickEvent>(
        [](Files& files, const fendrel::ClickEvent&, fendrel::Window&, Cx& cx) {
          if (std::optional<AttachSelection> attached = files.selection_context(cx.app()))
            cx.emit(std::move(*attached));
        }));
    // Off while a save runs, even if the document still counts as edited, so the button cannot
    // start a second save over the first.
    const bool can_save = active && active->edited && !active->saving;
    Button save = document_command(
        kit::icon_button("save-file", commands::shortcuts::with_hint("Save file", "save-file", app), Symbol::Save));
    save = commands::shortcuts::with_keys(std::move(save), "save-file", app);
    save = auto(std::move(save))
               .accessibility_label(SharedString::from_static("Save file"))
               .disabled(!can_save)
               .on_click(cx.listener<fendrel::ClickEvent>(
                   [](Files& files, const fendrel::ClickEvent&, fendrel::Window&, Cx& cx) { files.save_current(cx); }));
    header = auto(std::move(header)).child(std::move(attach)).child(std::move(save));
  }
  if (page.active_path) {
    // The name as it is, not as it is shown.
    std::string copied = fs::lossy(*page.active_path);
    std::replace(copied.begin(), copied.end(), '\\', '/');
    Button copy = document_command(kit::icon_button("copy-file-path", "Copy relative file path", Symbol::Copy));
    header = auto(std::move(header)).child(kit::CopyButton("copy-file-path", std::move(copied), std::move(copy)));
  }
  area = auto(std::move(area)).child(std::move(header));

  // 3. The save error.
  if (active && active->save_error) {
    Div error = fendrel::div();
    {
      fendrel::StyleRefinement& s = error.style();
      s.flex_shrink = 0.0f;
      style::pad(s, 10, 20, 10, 20);
      style::text(s, 12, 400, p.danger);
    }
    // `one_line` turns control characters into spaces, so an error of several lines reads as one.
    // The label and the visible child share this text.
    const SharedString text(one_line(*active->save_error));
    area = auto(std::move(area))
               .child(std::move(error).role(fendrel::A11yRole::Alert).aria_label(text).child(text).id(document_id("save-error")));
  }

  // 4. The body: the editor, or the message that stands in for it.
  Div body = fendrel::div();
  {
    fendrel::StyleRefinement& s = body.style();
    style::grow(s);
    // Lets the body shrink below the height of its content. Otherwise a long file could push the
    // status line out of the panel.
    s.min_size.height = Length(px(0));
    s.size.width = Length(relative(1));
    s.overflow.x = fendrel::Overflow::Hidden;
    s.overflow.y = fendrel::Overflow::Hidden;
    style::column(s);
  }
  if (page.editor) {
    // The editor is read-only only while the active file is the one `ai_undo_path` names. Other
    // documents stay editable, and the test is made again at each render.
    const bool reserved = page.ai_undo_path && page.active_path && same_path(*page.ai_undo_path, *page.active_path);
    fendrel_component::input::Editor editor(*page.editor);
    style::full(editor.style());
    body = auto(std::move(body))
               .child(std::move(editor)
                          .aria_label(SharedString::from_static("File editor"))
                          .bordered(false)
                          .readonly(reserved));
  } else {
    std::string message = "Open a file to get started";
    // Loading comes before a notice, so a notice still held from earlier does not cover the file
    // being read. The default text is left for when neither applies.
    if (page.loading_file)
      message = "Loading file…";
    else if (page.document_notice)
      message = one_line(*page.document_notice);
    // The message is a status for screen readers, so a change such as from loading to a notice can
    // be announced without moving the focus.
    Div text = fendrel::div();
    text.style().text.color = p.muted;
    text.style().text.text_align = fendrel::TextAlign::Center;
    Div inner = column(14);
    inner.style().align_items = fendrel::AlignItems::Center;
    inner.style().max_size.width = Length(px(380));
    inner = auto(std::move(inner))
                .child(sized_icon(page.active_path ? Symbol::File : Symbol::Folder, 32, p.muted))
                .child(std::move(text)
                           .role(fendrel::A11yRole::Status)
                           .aria_label(SharedString(message))
                           .child(SharedString(message))
                           .id(document_id("preview-message")));
    // The hints are about finding a file, so they show only while no path is active. With one, the
    // message above speaks for that file.
    if (!page.active_path) {
      Div hints = fendrel::div();
      style::text(hints.style(), 12, 400, p.muted);
      const SharedString keys(document_hints(app));
      inner = auto(std::move(inner))
                  .child(std::move(hints).role(fendrel::A11yRole::Label).aria_label(keys).child(keys).id(
                      document_id("preview-hints")));
    }
    Div centre = fendrel::div();
    {
      fendrel::StyleRefinement& s = centre.style();
      style::grow(s);
      s.display = fendrel::Display::Flex;
      s.align_items = fendrel::AlignItems::Center;
      s.justify_content = fendrel::AlignContent::Center;
      style::pad(s, 24, 24, 24, 24);
    }
    body = auto(std::move(body)).child(std::move(centre).child(std::move(inner)));
  }
  area = auto(std::move(area)).child(std::move(body));

  // 5. The status line.
  if (page.editor) {
    // An active path with no matching document counts as plain text.
    const std::string_view language = active ? active->language : std::string_view("plaintext");
    std::string state;
    // Saving is tested first: an edited document being saved reads "Saving…", and "Unsaved
    // changes" only if it is still edited once the save has ended.
    if (active)
      state = active->saving ? "Saving…" : active->edited ? "Unsaved changes" : "Saved";
    Div status = row();
    {
      fendrel::StyleRefinement& s = status.style();
      s.size.height = Length(px(28));
      s.flex_shrink = 0.0f;
      s.padding.left = s.padding.right = DefiniteLength(px(20));
      style::text(s, 11, 400, p.muted);
    }
    const SharedString text(std::string(language) + " · UTF-8 · " + state);
    area = auto(std::move(area))
               .child(std::move(status).role(fendrel::A11yRole::Status).aria_label(text).child(text).id(
                   document_id("document-status")));
  }

  // 6. The panel's notches, over everything.
  area = auto(std::move(area)).child(kit::panel_notches(app));
  return std::move(area).id(document_id("workspace-canvas"));
}

}  // namespace desktop::files::view
