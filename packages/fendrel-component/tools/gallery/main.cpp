// fendrel-component-gallery: the component library's pieces in named views,
// in a window or headless into a PNG and an accessibility tree; or, with
// --read-theme-set FILE, a check of one theme-set file that opens no window,
// --resolve-theme FILE NAME, one theme's resolved colours, --parse LANG
// FILE, one file parsed with a catalogue language's grammar, and --highlight
// LANG FILE, the styled segments of one file.
#include <iostream>
#include <string_view>

#include "gallery_views.h"
#include "highlight_file.h"
#include "parse_language.h"
#include "read_theme_set.h"
#include "resolve_theme.h"

int main(int argc, char** argv) {
  fendrel_base::gallery::GalleryShell shell = fendrel_component::gallery::component_gallery_shell();
  for (int index = 1; index < argc; ++index) {
    if (std::string_view(argv[index]) != "--resolve-theme")
      continue;
    if (argc != 4 || index != 1) {
      std::cerr << shell.program << ": --resolve-theme takes one file and one theme name and no other argument\n"
                << shell.usage;
      return 1;
    }
    return fendrel_component::tools::resolve_theme_main(argv[2], argv[3], std::cout, std::cerr);
  }
  for (int index = 1; index < argc; ++index) {
    if (std::string_view(argv[index]) != "--read-theme-set")
      continue;
    if (argc != 3 || index != 1) {
      std::cerr << shell.program << ": --read-theme-set takes one file and no other argument\n" << shell.usage;
      return 1;
    }
    return fendrel_component::tools::read_theme_set_main(argv[2], std::cout, std::cerr);
  }
  for (int index = 1; index < argc; ++index) {
    if (std::string_view(argv[index]) != "--parse")
      continue;
    if (argc != 4 || index != 1) {
      std::cerr << shell.program << ": --parse takes one language and one file and no other argument\n" << shell.usage;
      return 1;
    }
    return fendrel_component::tools::parse_language_main(argv[2], argv[3], std::cout, std::cerr);
  }
  for (int index = 1; index < argc; ++index) {
    if (std::string_view(argv[index]) != "--highlight")
      continue;
    if (argc != 4 || index != 1) {
      std::cerr << shell.program << ": --highlight takes one language and one file and no other argument\n"
                << shell.usage;
      return 1;
    }
    return fendrel_component::tools::highlight_file_main(argv[2], argv[3], std::cout, std::cerr);
  }
  return fendrel_base::gallery::gallery_main(shell, argc, argv);
}
