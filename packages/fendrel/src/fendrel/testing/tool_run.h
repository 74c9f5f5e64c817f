// Runs one of a package's command-line tools from a test, through the
// shell, with its standard output and error captured together.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace fendrel::testing {

// Plain value.
struct ToolRun {
  std::string output;
  int status = -1;  // as from pclose; -1 when the shell could not be started
};

// Runs `program` followed by `arguments`, which the shell splits into words.
inline ToolRun run_tool(std::string_view program, const std::string& arguments) {
  std::string command = std::string(program) + " " + arguments + " 2>&1";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return run;
  char buffer[4096];
  std::size_t read;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    run.output.append(buffer, read);
  run.status = pclose(pipe);
  return run;
}

}  // namespace fendrel::testing
