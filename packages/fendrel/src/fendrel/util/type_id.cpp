// Demangled type names.
#include "fendrel/util/type_id.h"

#include <cstdlib>
#include <memory>

#include <cxxabi.h>

namespace fendrel {

// Asks the C++ ABI runtime to demangle the type's name, and returns the raw name when that fails.
std::string demangled_type_name(const std::type_info& type) {
  int status = 0;
  // The demangler allocates this buffer with malloc, so it must be released with free, not delete.
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   &std::free);
  if (status != 0 || !name)
    return type.name();
  return name.get();
}

}  // namespace fendrel
