// Streamed text from Muse Code to the desktop: our stand-in for Muse Code
// writes 200,000 item/delta notifications of one message as fast as it can,
// and the real engine carries them from the agent's pipe through the Muse
// driver, which keeps the message's whole text as it grows, to its own
// standard output, next to `jq -c .` reading the very same lines in the same
// run.
#include "agent_stream.h"

int main(int argc, char** argv) {
  return agent_stream::run_pair(argc, argv, "TAVROLITH_MUSE", TAVROLITH_FAKE_MUSE, "muse", 200000);
}
