// A generated agent reply for the text benchmarks: sections of a heading,
// prose with marks and links, a nested list, a table and a fenced code
// block, repeated until the reply reaches the size asked for.
#pragma once

#include <cstddef>
#include <string>

#include <fmt/format.h>

namespace bench {

// Section `n` of the reply.
inline std::string agent_reply_section(std::size_t n) {
  return fmt::format(
      "## Step {0}\n\n"
      "The **parser** now reads *item {0}* with `read_{0}()`; see [the docs](https://example.com/docs/{0} "
      "\"Docs {0}\") and ~~the old notes~~. It keeps the header as it was and checks the length before it "
      "reads the body, so a short file gives an error instead of a crash.\n\n"
      "- First point with **bold *and italic*** text\n"
      "- Second point\n"
      "  1. nested `a`\n"
      "  2. nested [link](#x{0})\n\n"
      "| Name | Value | Note |\n"
      "|:-----|------:|------|\n"
      "| alpha | {0} | *fine* |\n"
      "| beta | {1} | needs **care** |\n\n"
      "```cpp\n"
      "int f{0}(int x) {{\n"
      "  return x + {0};\n"
      "}}\n"
      "```\n\n",
      n, n * 2);
}

// A title, then whole sections until the reply holds at least `bytes`.
inline std::string agent_reply(std::size_t bytes) {
  std::string out = "# Changes\n\n";
  for (std::size_t n = 0; out.size() < bytes; ++n)
    out += agent_reply_section(n);
  return out;
}

}  // namespace bench
