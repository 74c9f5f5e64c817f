// The headers that most of the desktop library's files include, compiled
// once for the library's units in the test build (see
// tavrolith_library_headers in cmake/tavrolith.cmake): each of its units
// and each file compiled alone would otherwise parse the agent panel, the
// framework's window and the interface kit again, a fifth of its compile.
// Only headers whose meaning does not depend on a file's own macros belong
// here, since every file reads the same copy.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/result.h"
#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/shell/desktop.h"
#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"
