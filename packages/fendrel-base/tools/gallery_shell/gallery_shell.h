// The shell that every gallery program shares: its command line (--view,
// --list, --size, --scale, --headless with --png, --a11y and --script,
// --reduce-motion), the usage that a bad argument gets, and the two runs of
// a view: in a real SDL window, or headless on the GPU into a picture and an
// accessibility tree. A gallery program registers its views and its start-up
// with explicit calls and may add options of its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/geometry/size.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/view/any_view.h"
#include "fendrel/window/text_record.h"
#include "fendrel/window/window_options.h"
#include "gallery_script.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_base::gallery {

// One view: its name on the command line, what it shows, the logical size
// it is laid out for, how its root view is made, and who draws its window's
// decorations. Plain value.
struct GalleryView {
  std::string_view name;
  std::string_view description;
  fendrel::Size<fendrel::Pixels> size;
  fendrel::AnyView (*make)(fendrel::App& app);
  fendrel::WindowDecorations decorations = fendrel::WindowDecorations::Server;
};

// What a program brings to the shell. Main thread only.
struct GalleryShell {
  // The program's name, which starts its error lines, titles its windows and
  // is their application id.
  std::string program;
  // The view shown without --view.
  std::string default_view;
  // The usage text printed after an error line, ahead of the script steps'.
  std::string usage;
  // What every application does before its window opens (the base library's
  // start-up, the program's globals).
  std::function<void(fendrel::App&)> start;
  // The root view of a window that shows `view`; the view itself when unset.
  std::function<fendrel::AnyView(const GalleryView&, fendrel::Window&, fendrel::App&)> make_root;
  // An argument the shell does not know, with a way to take its value: true
  // when the program took it, false when it knows it neither.
  std::function<base::Result<bool>(std::string_view argument,
                                   const std::function<base::Result<std::string_view>()>& value)>
      parse_option;
  // After the whole line is read: checks of the program's own options that
  // need no view.
  std::function<base::Result<void>()> check_options;
  // Once the view is known, before it runs: the program reads what its
  // options name (files the view shows).
  std::function<base::Result<void>(const GalleryView&)> prepare;
  // Whether work that the window's view set going (a folder read, a
  // repository's status) has yet to show in it. The last frames of a
  // headless run wait for it to end, as for pictures still loading: such
  // work ends on a worker and only asks for a frame.
  std::function<bool(fendrel::App&)> settling;

  // Registers a view; `--list` prints them in this order.
  void add_view(GalleryView view);
  const std::vector<GalleryView>& views() const { return m_views; }
  // The view of that name, or null.
  const GalleryView* find_view(std::string_view name) const;

 private:
  std::vector<GalleryView> m_views;
};

// The shell's part of a command line. Plain value.
struct ShellOptions {
  bool headless = false;
  bool list = false;
  bool reduce_motion = false;
  std::optional<std::string> png;
  std::optional<std::string> a11y;
  std::optional<fendrel::Size<fendrel::Pixels>> size;
  std::optional<float> scale;
  std::string view;
  std::optional<std::vector<ScriptStep>> script;
};

// Reads argv[1…]; fails with one line that names the problem.
base::Result<ShellOptions> parse_shell_options(const GalleryShell& shell, int argc, char** argv);

// How a view runs headless. Plain value.
struct ShellRunOptions {
  float scale = 1;
  // The view's own size when none.
  std::optional<fendrel::Size<fendrel::Pixels>> size;
  std::vector<ScriptStep> script;
  // Connect an assistive technology to the window before its first frame.
  bool a11y = false;
  // The user's reduced-motion setting turned on before the first frame.
  bool reduce_motion = false;
  // Frames drawn on the GPU and the last one read back. Without it nothing
  // is rasterised: a run that only reads the accessibility tree spends most
  // of its time in the software rasteriser otherwise.
  bool pixels = true;
  // The last frame's glyphs and opaque boxes recorded for the text check.
  bool record_text = false;
};

// What the last frame showed. Plain value.
struct HeadlessRunResult {
  fendrel::headless::Pixmap pixels;
  // The last tree update the window sent (with `a11y` only).
  std::shared_ptr<const fendrel::A11yTreeUpdate> a11y;
  // The last frame's text records (with `record_text` only).
  fendrel::TextRecord text;
};

// The options of a window of `size` that shows `view`: titled
// "<program>: <view>", with the program as its application id.
fendrel::WindowOptions shell_window_options(const GalleryShell& shell, const GalleryView& view,
                                            fendrel::Size<fendrel::Pixels> size);

// Runs `view` on the headless GPU platform. Fails when no GPU context comes
// up, the window cannot open or a frame could not be drawn. Steps run one
// event per turn of the loop, so each event's frame is drawn before the next
// event, a step's platform calls (each in a turn of its own) before its
// events; waits run on the real clock. Input outside the window reaches the
// window like any other and hits nothing.
base::Result<HeadlessRunResult> run_shell_headless(const GalleryShell& shell, const GalleryView& view,
                                                   const ShellRunOptions& options);

// Opens `view` in an SDL window of `size` (the view's own when none), drawn
// at `scale` (the desktop's when none: the window's zoom makes up the
// difference and the window is sized so the view keeps its logical size).
// Returns when the window is closed; fails when no display answers or no
// window can be opened.
base::Result<void> run_shell_window(const GalleryShell& shell, const GalleryView& view,
                                    std::optional<fendrel::Size<fendrel::Pixels>> size, std::optional<float> scale,
                                    bool reduce_motion);

// The whole program: reads the command line, lists, or runs the chosen view
// headless or in a window. A bad command line prints "<program>: <problem>"
// and the usage to standard error and gives 1; success gives 0.
int gallery_main(GalleryShell& shell, int argc, char** argv);

}  // namespace fendrel_base::gallery
