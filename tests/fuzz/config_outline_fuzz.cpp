// Fuzz target: any text through the outline that write-back uses to find an option's line
// (lines, their options and branches), with the checks write-back relies on.
#include <cstdint>
#include <string>
#include <vector>

#include "modes/logic/config_outline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < size; i++) {
    if (data[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += char(data[i]);
    }
  }
  if (!line.empty()) lines.push_back(line);
  std::vector<config_outline::Line> out = config_outline::outline(lines);
  if (out.size() != lines.size()) __builtin_trap();
  for (size_t i = 0; i < out.size(); i++) {
    // An option is only ever found where the line itself reads as its assignment.
    if (!out[i].option.empty() && config_outline::assigned_option(lines[i]) != out[i].option)
      __builtin_trap();
    config_outline::in_any_mode_block(out[i].branch);
  }
  return 0;
}
