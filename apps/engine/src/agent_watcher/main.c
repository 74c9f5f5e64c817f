/* tavrolith-agent-watcher: the watcher of one agent's process group, as the
 * process layer starts it (in the group already, every signal it may ignore
 * ignored, nothing open but the life line on its standard input). It waits
 * for the line's end of file, which comes when the program that started the
 * agent has ended, however it ended, and then ends the group: SIGTERM, the
 * grace, then SIGKILL, which ends the watcher too.
 *
 * A program of its own, so that the watcher holds a few hundred kilobytes
 * rather than a copy of the whole caller. Usage: agent-watcher GROUP GRACE_MS */
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

static int read_number(const char* text, long* value) {
  char* end = NULL;
  errno = 0;
  *value = strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0';
}

int main(int argc, char** argv) {
  long group = 0;
  long grace_ms = 0;
  if (argc != 3 || !read_number(argv[1], &group) || !read_number(argv[2], &grace_ms) || group <= 1 ||
      grace_ms < 0 || grace_ms > 60000)
    return 2;
  /* Named as the copy it replaces was, so that ps tells it from the engine. */
  (void)prctl(PR_SET_NAME, "agent-watcher", 0, 0, 0);
  /* Nothing is ever written to the line; a read returns only at its end. */
  for (;;) {
    char byte;
    ssize_t got = read(0, &byte, 1);
    if (got == 0)
      break;
    if (got < 0 && errno != EINTR)
      return 0;
  }
  (void)kill((pid_t)-group, SIGTERM);
  struct timespec left = {grace_ms / 1000, (grace_ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  (void)kill((pid_t)-group, SIGKILL);
  return 0;
}
