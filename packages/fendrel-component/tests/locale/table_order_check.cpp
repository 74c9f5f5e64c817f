// Compiled at configure time, three ways, to show that the tables' order is
// checked by the compiler: TABLE_ORDER_CASE 0 is a well-ordered table and
// must compile (so the other two fail for their order alone, not for a
// missing header), 1 is out of order and 2 repeats a key; both must not.
#include "fendrel_component/translation_table.h"

using fendrel_component::locale::keys_strictly_ascending;
using fendrel_component::locale::TranslationEntry;

#if TABLE_ORDER_CASE == 0
constexpr TranslationEntry k_table[] = {{"Input.Copy", "Copy"}, {"Input.Cut", "Cut"}, {"List.search_placeholder", "Search..."}};
#elif TABLE_ORDER_CASE == 1
constexpr TranslationEntry k_table[] = {{"Input.Cut", "Cut"}, {"Input.Copy", "Copy"}, {"List.search_placeholder", "Search..."}};
#else
constexpr TranslationEntry k_table[] = {{"Input.Copy", "Copy"}, {"Input.Copy", "Kopie"}, {"List.search_placeholder", "Search..."}};
#endif

static_assert(keys_strictly_ascending(k_table), "the table is sorted with no key repeated");

int main() { return 0; }
