// The one out-of-line piece of the style lengths: refusing a variant.
#include "fendrel/geometry/length.h"

#include "fendrel/util/fatal.h"

namespace fendrel::length_detail {

void wrong_variant(const char* message) { fatal(message); }

}  // namespace fendrel::length_detail
