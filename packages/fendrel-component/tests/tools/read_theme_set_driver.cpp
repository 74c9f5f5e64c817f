// Runs the gallery's theme-set check on its own, as
// `fendrel-component-gallery --read-theme-set FILE` does, for the tests.
#include <iostream>

#include "read_theme_set.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: read_theme_set_driver FILE\n";
    return 1;
  }
  return fendrel_component::tools::read_theme_set_main(argv[1], std::cout, std::cerr);
}
