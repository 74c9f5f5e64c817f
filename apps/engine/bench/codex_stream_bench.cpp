// Streamed text from Codex to the desktop: the fake Codex application server
// writes 200,000 item/agentMessage/delta notifications as fast as it can, and
// the real engine carries them from the agent's pipe to its own standard
// output, next to `jq -c .` reading the very same lines in the same run.
#include "agent_stream.h"

int main(int argc, char** argv) {
  return agent_stream::run_pair(argc, argv, "TAVROLITH_CODEX", TAVROLITH_FAKE_CODEX, "codex", 200000);
}
