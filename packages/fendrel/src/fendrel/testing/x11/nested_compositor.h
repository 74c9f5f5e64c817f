// A Weston nested in a test's X server, readied for the test's XTest input.
#pragma once

#include "base/result.h"
#include "fendrel/testing/weston_server.h"
#include "fendrel/testing/x11/x_client.h"
#include "fendrel/testing/xvfb_server.h"

namespace fendrel::testing {

// Readies a Weston nested in the X server (its window the server's only
// one, at the screen's origin) for XTest input: the window takes the X
// input focus, as keys reach Weston's seat only then, and the X pointer
// waits outside it. Weston's X back end moves its own pointer by the X
// pointer's steps from where the pointer last entered its window, so a
// pointer inside from the start would leave every later move off by where
// it was. Fails when the screen leaves no room beside the window.
base::Result<void> ready_nested_compositor(XClient& client, const XvfbOptions& screen, const WestonOptions& output);

}  // namespace fendrel::testing
