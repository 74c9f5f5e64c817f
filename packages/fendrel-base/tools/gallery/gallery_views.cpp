// The table of gallery views: a new view is one make function and one entry.
#include "gallery_views.h"

#include <cstdio>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "arcs_view.h"
#include "controls_view.h"
#include "display_map_view.h"
#include "document_outline_view.h"
#include "form_view.h"
#include "fendrel/app/context.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/root/root.h"
#include "gallery_style.h"
#include "input_state_view.h"
#include "links_view.h"
#include "markdown_fixture_view.h"
#include "markdown_mixed_view.h"
#include "markdown_select_view.h"
#include "modal_view.h"
#include "motion_view.h"
#include "overlays_view.h"
#include "scrolling_view.h"
#include "selection_view.h"
#include "stream_view.h"
#include "text_input_views.h"
#include "token_lines_view.h"

namespace fendrel_base::gallery {

using namespace fendrel;

namespace {

// Lists the gallery's views, each with its name, description, opening size and make function, for
// the functions below to turn into window contents. An entry is picked by name or through the
// shell, `start_gallery` prepares the App, and `make_gallery_root` then calls the entry's make
// function and wraps the result. The order here is the order of registration in the shell. A name
// has to be unique, since the lookup stops at the first match.
constexpr GalleryView k_views[] = {
    {"controls",
     "buttons, checkboxes, switches, progress bars and sliders in each of their states",
     {Pixels(600), Pixels(400)},
     &make_controls_view},
    {"motion",
     "easing curves, a spring that follows clicks, a transition sent back mid-way, an enter effect and the "
     "reduced-motion flag",
     {Pixels(600), Pixels(330)},
     &make_motion_view},
    {"arcs",
     "the plot arc: full and thin rings, a progress ring, pie slices, sectors with pad gaps (held to 80 % of a "
     "thin sector on a small inner circle) and a progress ring stepping from 0 to 120 % of a turn",
     {Pixels(720), Pixels(340)},
     &make_arcs_view},
    {"scrolling",
     "overlay scrollbars in each show mode, a wide table in a scrolling page, a virtual list of 100,000 rows and "
     "a list picked by dragging that scrolls past its edges",
     {Pixels(740), Pixels(530)},
     &make_scrolling_view},
    {"modal",
     "a title band with its own button, a dialog that refuses OK until its box is checked, a side sheet and a "
     "dialog opened inside the sheet",
     {Pixels(600), Pixels(400)},
     &make_modal_view},
    {"overlays",
     "a toolbar whose tooltips follow the pointer, popovers at the window's four edges, a hover card, and toast "
     "stacks at the top right and the bottom left",
     {Pixels(760), Pixels(460)},
     &make_overlays_view},
    {"display-map",
     "5,000 generated lines soft-wrapped at the window's width with a hanging indent, spaces and tabs marked, "
     "blocks folded by buttons in a gutter and a wheel that scrolls by display rows",
     {Pixels(720), Pixels(460)},
     &make_display_map_view},
    {"token-lines",
     "lines of text holding mention pills and default file chips, wrapped at the window's width with every chip "
     "kept whole",
     {Pixels(600), Pixels(300)},
     &make_token_lines_view},
    {"input-state",
     "a single-line input, a text area, a code editor and a number field shown as read-outs of their state (the "
     "text with its carets and composition, the undo and redo depths, the last event, the caret's blink and the "
     "cursors with the x they keep), with buttons that type, paste, undo and redo through each input's pipeline; a "
     "focused read-out takes typing, compositions, ctrl-v, arrows (ctrl by words, shift to select) and ctrl-alt-up "
     "or -down to add a cursor; the code editor has a find field (preset by --find) with \"Replace\" and "
     "\"Replace all\" buttons",
     {Pixels(640), Pixels(720)},
     &make_input_state_view},
    {"single-line",
     "a single-line input's text element in four boxes: empty and focused with its placeholder (or the --text "
     "file), filled with a composition underlined, masked as bullets and disabled; a pressed box takes typing",
     {Pixels(560), Pixels(260)},
     &make_single_line_view},
    {"text-area",
     "a text area's text element in four boxes: empty and focused with its placeholder (or the --text file), "
     "filled with soft-wrapped text and a composition underlined, masked as bullets and disabled, then mentions "
     "shown as chips that wrap whole; a pressed box takes typing",
     {Pixels(560), Pixels(560)},
     &make_text_area_view},
    {"code-editor",
     "a code editor's text element, without a highlighter, in four boxes: empty and focused with its placeholder "
     "(or the --text file), filled with soft-wrapped text and a composition underlined, masked as bullets and "
     "disabled, then code with line numbers, a selection and a second caret (once focused), find matches, indent "
     "guides, a folded block and a framed range; a pressed box takes typing",
     {Pixels(560), Pixels(660)},
     &make_code_editor_view},
    {"form",
     "a single-line input, a text area, a code editor (without a highlighter) and a masked input that take the "
     "keyboard, and a button, in that tab order; the single-line input has the focus (or the one --focus names), "
     "and --text NAME=FILE presets an input",
     {Pixels(560), Pixels(460)},
     &make_form_view},
    {"document-outline",
     "a rich-text document as the HTML or markdown reader made it (its own sample, the --html or --markdown "
     "file, or the --stream file fed piece by piece to a streaming text view, under the generation it shows), "
     "one block to a row indented by nesting, with the block's kind and its text drawn with its marks",
     {Pixels(640), Pixels(840)},
     &make_document_outline_view},
    {"markdown-fixture",
     "a rich-text view of headings, a paragraph with marks, a link and inline code, a quote, a rule, nested, "
     "numbered and task lists, a code block with a test highlighter and a Copy action, and a custom note block "
     "(or the --markdown file; --dark draws it in dark colours)",
     {Pixels(640), Pixels(700)},
     &make_markdown_fixture_view},
    {"markdown-mixed",
     "a scrolling page of rich text: paragraphs mixing inline code, pictures from data URLs beside their words "
     "and link chips drawn by a markdown extension, a linked picture whose clicks a callback prints "
     "(\"link: URL\"), a table sharing the column by its text and a measured one wider than the window that "
     "scrolls sideways",
     {Pixels(640), Pixels(720)},
     &make_markdown_mixed_view},
    {"markdown-select",
     "one rich-text view to select and copy from: a paragraph with an https link and a file link, a code block, "
     "a list, a table and paragraphs below the fold, and a \"Copy mode\" button that switches copying between "
     "plain text and markdown source; --find TEXT highlights every match of TEXT, scrolls to the first and adds a "
     "\"Next\" button that goes on to the next",
     {Pixels(640), Pixels(600)},
     &make_markdown_select_view},
    {"links",
     "an agent's message with a mail link, a web link and a file link, each a paragraph of its own; without a "
     "link handler a click opens the mail and web links with the desktop's default program and refuses the file "
     "link",
     {Pixels(560), Pixels(200)},
     &make_links_view},
    {"stream",
     "a rich-text view in list mode fed from the output of --stream-command \"PROGRAM ARGS\", each read appended "
     "as it arrives, scrollable by wheel and scrollbar while it grows",
     {Pixels(640), Pixels(600)},
     &make_stream_view},
    {"selection",
     "three stacked labels, a paragraph, a box of text with a button inside, a scroll area of 300 rows and a "
     "rich-text view in list mode, all one selectable document: a drag runs from label to label, a double press "
     "selects a word, a triple press a line, shift extends, a drag held past the edge of the rows or the text view "
     "scrolls it, and ctrl-c copies the pieces in order; a dialog and a side sheet (with a dialog of its own) keep "
     "a selection of their own text",
     {Pixels(760), Pixels(740)},
     &make_selection_view},
};

// A wrapper that draws its view unchanged and uses the render itself as the moment to look at the
// reduced-motion flag. It subscribes to nothing, so a change is logged at the next render and not
// before.
struct GalleryRoot {
  AnyView view;
  // The flag at the last render; before the first, the default (off), so a
  // setting that arrived before the first frame is logged too.
  bool reduced = false;

  AnyElement render(Window&, Context<GalleryRoot>& cx) {
    const bool now = cx.app().reduced_motion();
    // Comparing with the last render keeps the log to one line per change. With the setting
    // already on at start-up, the first render sees false against true and prints "reduce-motion:
    // on"; the second sees true against true and prints nothing. A flag that is off from the start
    // prints nothing at all.
    if (reduced != now) {
      std::fputs(now ? "reduce-motion: on\n" : "reduce-motion: off\n", stderr);
      std::fflush(stderr);
    }
    reduced = now;
    return into_any_element(view);
  }
};

// The demo root plugin that every gallery window has: a badge in the root's
// overlay layer naming the window's size as the plugin saw it before the
// frame, the window's background on the root container, and a frame around
// everything from `wrap_root`.
struct DemoRootPlugin {
  // Carries the size from `before_render` to `render`, which leaves its own Window parameter
  // unused.
  Size<Pixels> viewport{};

  static DemoRootPlugin build(Window&, Context<DemoRootPlugin>&) { return {}; }

  // Overwrites the size on every call, so after a resize the badge follows with the next frame.
  void before_render(Window& window, Context<DemoRootPlugin>&) { viewport = window.viewport_size(); }

  // Assigns the style field directly, which replaces a background set earlier. The colour is the
  // one `view_page` paints, so an area that a view leaves uncovered looks the same.
  void style(Stateful<Div>& container, Window&, Context<DemoRootPlugin>&) {
    container.style().background = Fill(k_backdrop);
  }

  // The frame is drawn over the content's edge rather than around it, so
  // every view keeps its layout.
  AnyElement wrap_root(AnyElement element, const root::Root&, Window&, Context<DemoRootPlugin>&) {
    // The line is an empty box with a border. Being absolute, it takes no room in the layout, and
    // the four zero insets stretch it to the edges of the frame; without them it would have no
    // content to give it a size.
    Div line = div().border_widths(AbsoluteLength(px(1))).border_color(k_faint);
    line.style().position = Position::Absolute;
    line.style().inset.top = px_length(0);
    line.style().inset.right = px_length(0);
    line.style().inset.bottom = px_length(0);
    line.style().inset.left = px_length(0);
    // The frame is the positioned parent that the line's insets refer to, and it fills the space
    // it is given so that the element keeps the full size. The line is added after the element
    // because later children are painted on top.
    Div frame = div()
                    .position(Position::Relative)
                    .size(Size<Length>{fraction(1), fraction(1)})
                    .child(std::move(element))
                    .child(std::move(line));
    return into_any_element(std::move(frame));
  }

  Div render(Window&, Context<DemoRootPlugin>&) {
    // The size is printed without decimals, rounded: a viewport of 599.6 by 400 logical pixels
    // reads "root 600×400".
    Div badge = div()
                    .padding(DefiniteLength(px(3)))
                    .corner_radii(AbsoluteLength(px(4)))
                    .background(Fill(k_accent_soft))
                    .text(text_of(k_ink, 10))
                    .child(SharedString(fmt::format("root {:.0f}\u00d7{:.0f}", viewport.width.value(),
                                                    viewport.height.value())));
    // Pinned 6 pixels from the right and bottom edges. Left and top stay unset, so the badge is as
    // large as its text and padding make it, and being absolute it pushes nothing aside.
    badge.style().position = Position::Absolute;
    badge.style().inset.right = px_length(6);
    badge.style().inset.bottom = px_length(6);
    return badge;
  }
};

}  // namespace

void start_gallery(App& app, GalleryInput input) {
  fendrel_base::init(app);
  // The make functions are handed nothing but the App, so this global is how the command line's
  // input reaches them. It has to be set before `make_gallery_root` calls `view.make`.
  app.set_global(std::move(input));
  root::Root::register_plugin<DemoRootPlugin>(app, &DemoRootPlugin::build);
}

// Builds from the inside out: the view itself, the logging GalleryRoot around it, then the
// `root::Root` that goes into the window. `made` receives the innermost one, because functions
// such as `form_snapshot` expect the view itself and give none for a wrapper. Call `start_gallery`
// on the same App first.
AnyView make_gallery_root(const GalleryView& view, Window& window, App& app, std::optional<AnyView>* made) {
  AnyView content = view.make(app);
  if (made)
    *made = content;
  // Both build callbacks capture locals by reference, so they have to run before this function
  // returns. This one copies `content` into the entity; the next moves `logging` out and can
  // therefore run just once.
  AnyView logging = AnyView(
      app.new_entity<GalleryRoot>([&](Context<GalleryRoot>&) { return GalleryRoot{content}; }));
  return AnyView(app.new_entity<root::Root>(
      [&](Context<root::Root>& cx) { return root::Root(std::move(logging), window, cx); }));
}

// The span refers to the static table, so it and pointers to its entries stay valid for the whole
// run of the program.
std::span<const GalleryView> gallery_views() { return k_views; }

// Matches the whole name exactly, case included: "text-area" finds its entry, while "Text-Area",
// "text" and an empty name give null. The pointer leads into the static table, so the caller
// doesn't own it.
const GalleryView* find_gallery_view(std::string_view name) {
  for (const GalleryView& view : k_views) {
    if (view.name == name)
      return &view;
  }
  return nullptr;
}

GalleryShell base_gallery_shell(const GalleryInput& input) {
  GalleryShell shell;
  shell.program = "fendrel-base-gallery";
  // Has to be the name of an entry in `k_views`; renaming that entry means changing this too.
  shell.default_view = "controls";
  for (const GalleryView& view : k_views)
    shell.add_view(view);
  // Holds a reference and copies the input when the shell starts, not when it is made. Values
  // written to `input` in between, for example while options are parsed, still reach the views,
  // and a temporary passed as `input` would be gone by then.
  shell.start = [&input](App& app) { start_gallery(app, input); };
  // A lambda rather than the function itself, because a default argument isn't part of a
  // function's type: `make_gallery_root` takes four parameters and the call here passes three,
  // leaving `made` null.
  shell.make_root = [](const GalleryView& view, Window& window, App& app) {
    return make_gallery_root(view, window, app);
  };
  return shell;
}

// Fills a short-lived shell with the program name alone, without views, `start` or `make_root`.
// The name is also written in `base_gallery_shell`, so change both together to keep them equal.
WindowOptions gallery_window_options(const GalleryView& view, Size<Pixels> size) {
  GalleryShell shell;
  shell.program = "fendrel-base-gallery";
  return shell_window_options(shell, view, size);
}

}  // namespace fendrel_base::gallery
