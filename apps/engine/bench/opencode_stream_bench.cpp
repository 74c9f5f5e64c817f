// Streamed text from an OpenCode server to the desktop: our fake OpenCode 2
// server sends 200,000 session.text.delta events on its event stream as fast
// as it can, and the real engine carries them from the server's socket
// through its relay and the OpenCode driver to its own standard output, next
// to `jq -c .` reading the very same event payloads in the same run. The
// warm-up turn opens the fake's first session and every timed turn continues
// it, so the server keeps running between turns.
#include "agent_stream.h"

int main(int argc, char** argv) {
  return agent_stream::run_pair(argc, argv, "TAVROLITH_OPENCODE", TAVROLITH_FAKE_OPENCODE, "opencode", 200000,
                                R"(,"resume":"ses_000001")");
}
