// Streamed text from Claude Code to the desktop: the fake Claude Code writes
// 200,000 text deltas as fast as it can, and the real engine carries them from
// the agent's pipe to its own standard output, next to `jq -c .` reading the
// very same lines in the same run.
#include "agent_stream.h"

int main(int argc, char** argv) {
  return agent_stream::run_pair(argc, argv, "TAVROLITH_CLAUDE", TAVROLITH_FAKE_CLAUDE, "claude", 200000);
}
