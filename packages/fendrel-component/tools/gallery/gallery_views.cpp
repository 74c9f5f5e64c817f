// The component gallery's table of views: a new view is one make function
// and one registration.
#include "gallery_views.h"

#include "colours_view.h"
#include "theme_view.h"
#include "fendrel/app/app.h"
#include "fendrel_base/global_state/init.h"

namespace fendrel_component::gallery {

using namespace fendrel;

namespace {

constexpr const char* k_usage =
    "usage: fendrel-component-gallery [--view NAME] [--size WxH] [--scale S] [--reduce-motion] "
    "[--headless [--png OUT.png] [--a11y OUT.json] [--script STEPS] | --list]\n"
    "       fendrel-component-gallery --read-theme-set FILE\n"
    "       fendrel-component-gallery --resolve-theme FILE NAME\n"
    "without --headless the view opens in a window, drawn at the desktop's scale or at --scale;\n"
    "--a11y writes the accessibility tree of the last frame and implies --headless;\n"
    "--script runs input before the last frame is taken (headless only);\n"
    "--reduce-motion turns the user's reduced-motion setting on before the first frame;\n"
    "--read-theme-set reads a theme-set file and prints its themes as JSON, or its first fault;\n"
    "--resolve-theme prints the 139 colours of the theme NAME of a theme-set file, resolved over the\n"
    "built-in theme of its mode, as JSON.\n";

}  // namespace

GalleryShell component_gallery_shell() {
  GalleryShell shell;
  shell.program = "fendrel-component-gallery";
  shell.default_view = "colours";
  shell.usage = k_usage;
  shell.start = [](App& app) { fendrel_base::init(app); };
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
  return shell;
}

}  // namespace fendrel_component::gallery
