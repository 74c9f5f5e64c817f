// The headers that most of the desktop's test files include, compiled once
// for all the desktop's test programs (tavrolith_shared_test_headers in
// apps/desktop/CMakeLists.txt): each test unit would otherwise parse the
// agent panel, the framework and GoogleTest again, a third of its compile.
// Only headers whose meaning does not depend on a program's own macros
// belong here (a build path, say), since every program reads the same copy.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/shell/look.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"
#include "tavrolith_ui/theme/palette.h"
