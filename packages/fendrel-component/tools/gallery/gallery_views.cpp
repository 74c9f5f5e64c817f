// The component gallery's table of views: a new view is one make function
// and one registration.
#include "gallery_views.h"

#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "buttons_view.h"
#include "code_view.h"
#include "colours_view.h"
#include "dialogs_view.h"
#include "editor_view.h"
#include "highlight_view.h"
#include "icons_view.h"
#include "inputs_view.h"
#include "list_view.h"
#include "languages_view.h"
#include "menus_view.h"
#include "notifications_view.h"
#include "overlays_view.h"
#include "theme_switch_view.h"
#include "text_view.h"
#include "theme_view.h"
#include "window_frame_view.h"
#include "window_view.h"
#include "toggles_view.h"
#include "touch_view.h"
#include "fendrel/app/app.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"
#include "fendrel_component/icon/builtin_assets.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::gallery {

using namespace fendrel;

namespace {

// Fills a GalleryShell with the component gallery's usage text, option handling, start-up and
// table of views. The callbacks share option values through shared pointers: parse_option writes
// them, check_options and prepare test and complete them, and start publishes them as application
// globals. prepare therefore has to run before start, or the text for the editor view would miss
// its global. The usage text is a plain constant, so a change to the options in parse_option must
// be made here by hand as well.
constexpr const char* k_usage =
    "usage: fendrel-component-gallery [--view NAME] [--size WxH] [--scale S] [--reduce-motion] [--theme light|dark] "
    "[--shimmer-at MS] [--language NAME] [--text FILE] [--generate-lines N] [--paste-log] [--fake-language-server] "
    "[--headless [--png OUT.png] [--a11y OUT.json] [--script STEPS] | --list]\n"
    "       fendrel-component-gallery --read-theme-set FILE\n"
    "       fendrel-component-gallery --resolve-theme FILE NAME\n"
    "       fendrel-component-gallery --parse LANGUAGE FILE\n"
    "       fendrel-component-gallery --highlight LANGUAGE FILE\n"
    "without --headless the view opens in a window, drawn at the desktop's scale or at --scale;\n"
    "--a11y writes the accessibility tree of the last frame and implies --headless;\n"
    "--script runs input before the last frame is taken (headless only);\n"
    "--reduce-motion turns the user's reduced-motion setting on before the first frame;\n"
    "--theme starts in the light (the default) or the dark theme, before the first frame;\n"
    "--shimmer-at draws the \"text\" view's shimmers standing where they are MS milliseconds in;\n"
    "--paste-log prints on standard error what each paste hook of the \"inputs\" view is offered and its answer;\n"
    "--fake-language-server gives the \"inputs\" view's code editor stand-in language sources: completion\n"
    "with documentation, two code actions (ctrl-.), hover text and an error and a hint diagnostic;\n"
    "--language, --text and --generate-lines give the \"editor\" view its language (rust by default), the\n"
    "text of FILE, or N generated lines of Rust;\n"
    "--read-theme-set reads a theme-set file and prints its themes as JSON, or its first fault;\n"
    "--resolve-theme prints the 139 colours of the theme NAME of a theme-set file, resolved over the\n"
    "built-in theme of its mode, as JSON;\n"
    "--parse parses FILE with the grammar of LANGUAGE (a catalogue name or alias) and prints the language,\n"
    "the root node's kind, the node count and whether the tree holds an error;\n"
    "--highlight prints FILE's styled segments in LANGUAGE as JSON lines: start, end and the colour the\n"
    "built-in light theme gives.\n";

}  // namespace

// The callbacks outlive this function, so they capture shared pointers by value; a reference to a
// local would dangle once the shell is returned.
GalleryShell component_gallery_shell() {
  GalleryShell shell;
  shell.program = "fendrel-component-gallery";
  // Has to be the name of a view registered below.
  shell.default_view = "colours";
  shell.usage = k_usage;
  // Every window starts through the component library's start-up, then
  // takes the theme --theme chose; its root is the base library's window
  // root, which gives it its component state.
  auto mode = std::make_shared<theme::ThemeMode>(theme::ThemeMode::Light);
  // Reads the mode when it is called, not now, so it sees what parse_option stored in the
  // meantime.
  shell.start = [mode](App& app) {
    // Set ahead of everything that could ask for an icon.
    app.set_asset_source(icon::builtin_asset_source());
    fendrel_component::init(app);
    // The library starts in the light theme, so only another choice needs a change, and it comes
    // after init because it changes the theme init set up.
    if (*mode != theme::ThemeMode::Light)
      theme::Theme::change(*mode, app);
  };
  // Makes the view first and then moves it into the root. A reader that starts from the window's
  // root view has to unwrap this layer, as dialogs_view_status does.
  shell.make_root = [](const GalleryView& view, Window& window, App& app) {
    AnyView content = view.make(app);
    return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
      return fendrel_base::root::Root(std::move(content), window, cx);
    }));
  };
  // Optional inside the pointer, so that --shimmer-at 0 is different from no option at all.
  auto shimmer_at = std::make_shared<std::optional<fendrel::Duration>>();
  // The "editor" view's language and text; the file is read once the view
  // is known.
  struct EditorOptions {
    // The part that start publishes; prepare fills in its text.
    EditorViewInput input;
    // Only the path from --text. The file is opened in prepare.
    std::optional<std::string> file;
    std::optional<std::size_t> lines;
  };
  auto editor = std::make_shared<EditorOptions>();
  auto inputs = std::make_shared<InputsViewOptions>();
  // A copy of the first start function, taken before the member is replaced below. The new
  // function calls this copy, so both run.
  const auto start = shell.start;
  shell.start = [start, shimmer_at, editor, inputs](App& app) {
    // Runs first, so the library is set up before the option globals are added.
    start(app);
    // Set on each start, with default values when no option was given, and copied as it stands at
    // this moment.
    app.set_global(*inputs);
    // The global exists only when the option was given, so its absence leaves the shimmers without
    // a fixed time.
    if (*shimmer_at)
      app.set_global(TextViewShimmerTime{*shimmer_at});
    // Published whichever view is chosen; make_editor reads it on the editor view's first frame.
    app.set_global(editor->input);
  };
  // Tests options against each other. parse_option sees one at a time and in whatever order they
  // come, so it cannot tell that the other will follow.
  shell.check_options = [editor]() -> base::Result<void> {
    if (editor->file && editor->lines)
      return base::failure("--text and --generate-lines cannot be given together");
    return {};
  };
  shell.prepare = [editor, inputs](const GalleryView& view) -> base::Result<void> {
    // Tested here because the view is known now, while during parsing --view may still be to come.
    if (inputs->fake_language_server && view.name != "inputs")
      return base::failure(
          fmt::format("--fake-language-server is read by the \"inputs\" view only, not by {}", view.name));
    // For other views the rest is skipped: a file given with --text is not opened and no lines are
    // generated.
    if (view.name != "editor")
      return {};
    // At most one of this and the next branch applies, because check_options refuses both
    // together.
    if (editor->lines)
      editor->input.text = generated_rust_lines(*editor->lines);
    if (editor->file) {
      // Binary mode keeps the file's bytes as they are, with no change to line endings.
      std::ifstream in(*editor->file, std::ios::binary);
      if (!in)
        return base::failure(fmt::format("--text: cannot read {}", *editor->file));
      // Copies the whole stream in one step. An empty file gives an empty string, which still
      // counts as a text given.
      std::ostringstream read;
      read << in.rdbuf();
      editor->input.text = std::move(read).str();
    }
    return {};
  };
  // Answers true when it took the argument, false when the argument is not one of its own, and a
  // failure when the value is bad. Options with a value fetch it by calling value(), and TRY
  // passes a failure there straight on; the plain switches do not call it, so they use up no
  // further argument.
  shell.parse_option = [mode, shimmer_at, editor, inputs](std::string_view argument,
                              const std::function<base::Result<std::string_view>()>& value) -> base::Result<bool> {
    if (argument == "--paste-log") {
      inputs->paste_log = true;
      return true;
    }
    if (argument == "--fake-language-server") {
      inputs->fake_language_server = true;
      return true;
    }
    if (argument == "--language") {
      // Copied into a string of its own, because the view returned by value() does not own its
      // characters. The name is not checked here.
      editor->input.language = std::string(TRY(value()));
      return true;
    }
    if (argument == "--text") {
      editor->file = std::string(TRY(value()));
      return true;
    }
    if (argument == "--generate-lines") {
      const std::string_view text = TRY(value());
      std::size_t lines = 0;
      // from_chars skips no spaces and takes no sign for an unsigned type, so an empty value, " 5"
      // and "-5" all end in an error.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), lines);
      // The test on end refuses trailing characters: for "12x" the parse stops at the x, before
      // the end of the text. A number too large for the type comes back as an error, and the limit
      // refuses 10000001. Zero passes and gives an empty text.
      if (error != std::errc() || end != text.data() + text.size() || lines > 10'000'000)
        return base::failure(fmt::format("--generate-lines takes a whole number up to 10000000, not {}", text));
      editor->lines = lines;
      return true;
    }
    if (argument == "--shimmer-at") {
      const std::string_view text = TRY(value());
      std::uint64_t ms = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
      // The same strict parse, with a limit of one day: 24 * 60 * 60 * 1000 is 86400000. So "1500"
      // is taken as one and a half seconds, while "1.5" is refused at the point.
      if (error != std::errc() || end != text.data() + text.size() || ms > 86'400'000)
        return base::failure(fmt::format("--shimmer-at takes a whole number of milliseconds, not {}", text));
      *shimmer_at = std::chrono::milliseconds(ms);
      return true;
    }
    // The last option tested, so everything else leaves here as not taken. A new option has to be
    // handled above this line or it is never reached.
    if (argument != "--theme")
      return false;
    // The word must match exactly; "Dark" is refused. The result goes through the shared pointer
    // to the first start function, which applies it.
    const std::string_view word = TRY(value());
    if (word == "light")
      *mode = theme::ThemeMode::Light;
    else if (word == "dark")
      *mode = theme::ThemeMode::Dark;
    else
      return base::failure(fmt::format("--theme takes light or dark, not {}", word));
    return true;
  };
  // Each entry gives a name, a description, a size and the function that make_root calls to build
  // the content. The function is passed as a pointer, so registering a view does not build it.
  shell.add_view({"colours",
                  "the built-in palette with its names, colour texts with their swatches or errors, gradients and "
                  "OKLab mixes",
                  {Pixels(900), Pixels(640)},
                  &make_colours_view});
  shell.add_view({"theme",
                  "every theme colour by its key: the token paint of \"Default Light\", \"Default Dark\" and a theme "
                  "with a gradient background",
                  {Pixels(1020), Pixels(600)},
                  &make_theme_view});
  shell.add_view({"theme-switch",
                  "a light/dark toggle over a scrollbar on a long list and a text view with a table and a code "
                  "block, all in the theme's colours",
                  {Pixels(680), Pixels(360)},
                  &make_theme_switch_view});
  shell.add_view({"text",
                  "key caps with a rebindable action, shimmering status lines, labels with secondary text, masking "
                  "and match highlights, and solid, dashed and labelled separators",
                  {Pixels(1000), Pixels(440)},
                  &make_text_view});
  shell.add_view({"icons",
                  "every built-in icon at four sizes in two colours, spinners, progress rings across the value "
                  "range and loading, a popover with and without a skin, and focusable boxes with the focus ring",
                  {Pixels(1200), Pixels(960)},
                  &make_icons_view});
  shell.add_view({"window",
                  "the window's component state: two inputs, stand-in dialogs and a sheet that give the focus back "
                  "when they close, a theme switch, and the active selection scope and the open dialogs",
                  {Pixels(640), Pixels(360)},
                  &make_window_view});
  shell.add_view({"buttons",
                  "every button family in every look with and without outline, sizes, roundings, icon-only "
                  "squares, the caret and a tinted hover group, with toggles for a skin and for bare buttons; each "
                  "box counts its button's clicks and the presses that reach it",
                  {Pixels(1080), Pixels(800)},
                  &make_buttons_view});
  shell.add_view({"toggles",
                  "check boxes, switches, sliders, a scrollable list, a menu with an overlay scrollbar and text "
                  "views, one fed a reply in chunks; every change prints its value",
                  {Pixels(1040), Pixels(520)},
                  &make_toggles_view});
  shell.add_view({"overlays",
                  "managed tooltips on a toolbar of buttons, check boxes and switches, popovers at the window's "
                  "edges with and without arrows, and a hover card on a button",
                  {Pixels(720), Pixels(420)},
                  &make_overlays_view});
  shell.add_view({"languages",
                  "the language catalogue: each language's name, its grammar or none, the grammar's ABI and the "
                  "sizes of its highlight, injection and locals queries",
                  {Pixels(760), Pixels(620)},
                  &make_languages_view});
  shell.add_view({"menus",
                  "popup menus in the window: a text area's context menu, a menu with icons, a checked and a "
                  "disabled entry, submenus three levels deep, a menu taller than the window and one at each corner",
                  {Pixels(1000), Pixels(420)},
                  &make_menus_view});
  shell.add_view({"notifications",
                  "toasts of each type and at each anchor, an action toast, a sticky one, repeated pushes under one "
                  "key and each delivery (in the window, on the desktop, both); clicks and closes are logged",
                  {Pixels(1100), Pixels(640)},
                  &make_notifications_view});
  shell.add_view({"dialogs",
                  "a field, a dialog whose OK is refused while its box is clear and which opens a second one, a "
                  "dialog in its trigger form, and a side sheet per window edge",
                  {Pixels(720), Pixels(480)},
                  &make_dialogs_view});
  shell.add_view({"highlight",
                  "a short highlighted sample in each language with a grammar, coloured by the built-in light "
                  "theme, each labelled with its language",
                  {Pixels(1100), Pixels(760)},
                  &make_highlight_view});
  // The only entry with a fifth value: this view draws its own frame, so it asks for client-side
  // decorations, and the others keep the default.
  shell.add_view({"window-frame",
                  "a window drawing its own frame: a title bar with three tabs and the window controls, a border "
                  "with its shadow and resize edges, and switches for the bar's ink and the theme",
                  {Pixels(640), Pixels(400)},
                  &make_window_frame_view,
                  WindowDecorations::Client});
  shell.add_view({"touch",
                  "touch text selection: selectable labels and a paragraph with the window's edit menu, a dialog "
                  "with selectable text, the simulated-touch switch, and a stand-in input with its handles and a "
                  "three-entry menu that prints its drags and entries",
                  {Pixels(640), Pixels(420)},
                  &make_touch_view});
  // prepare compares against this name. If it changes there and here differently,
  // --fake-language-server is refused for this view too.
  shell.add_view({"inputs",
                  "text fields at every size and in every state and purpose, text areas with token chips and paste "
                  "hooks that take or decline every paste (--paste-log prints them), and a code editor",
                  {Pixels(900), Pixels(620)},
                  &make_inputs_view});
  shell.add_view({"code",
                  "code blocks of a reply highlighted in their languages under the built-in light theme: python, "
                  "rust, markdown holding a nested fence, and a diff",
                  {Pixels(880), Pixels(420)},
                  &make_code_view});
  // prepare looks for this name before it fills in the text, so under another name the view would
  // open without the text from --text or --generate-lines.
  shell.add_view({"editor",
                  "a code editor highlighted as it is typed in; --language, --text and --generate-lines choose its "
                  "language and text",
                  {Pixels(720), Pixels(480)},
                  &make_editor_view});
  shell.add_view({"list",
                  "two lists of 10,000 rows over a fake delegate, one with a query field that filters by substring "
                  "and one without; up, down, enter and escape move, confirm and cancel",
                  {Pixels(720), Pixels(480)},
                  &make_list_view});
  // The shell goes out by value, and its callbacks take their shares of the option values with it.
  return shell;
}

}  // namespace fendrel_component::gallery
