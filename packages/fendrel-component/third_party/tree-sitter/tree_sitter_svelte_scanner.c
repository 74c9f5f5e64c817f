// tree-sitter-svelte's external scanner, compiled in place of its own
// scanner.c: that scanner's tag map takes its table with calloc, outside the
// arena that its destroy releases, so every parser set to svelte leaked 24 KB.
// This unit keeps the scanner as it is and frees the table first.
#include <stdlib.h>

#define tree_sitter_svelte_external_scanner_destroy tavrolith_svelte_scanner_destroy_unpatched
#include "scanner.c"
#undef tree_sitter_svelte_external_scanner_destroy

void tree_sitter_svelte_external_scanner_destroy(void *payload) {
  Scanner *scanner = (Scanner *)payload;
  if (scanner && scanner->m) {
    free(scanner->m->data);
    scanner->m->data = NULL;
  }
  tavrolith_svelte_scanner_destroy_unpatched(payload);
}
