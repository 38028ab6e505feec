// Where each option assignment of a configuration text stands: its line, the option it sets
// and the branch it is in (the mode block, the conditions and their then/else parts around
// it). Write-back finds an edited option's line again by these, whatever was added or moved
// around it since the text was read. No toolkit here.
#pragma once

#include <string>
#include <vector>

namespace config_outline {

struct Line {
  // The option set by an assignment that begins this line (its first word), else empty.
  std::string option;
  // The branch the line's statement stands in: one frame per enclosing "defmode" block or
  // "if" part, outermost first, with their conditions and names as written (blanks outside
  // strings dropped). Empty at the top level.
  std::string branch;
};

// One entry per line of lines. The scan follows the configuration language's statements
// (option values run to the end of the line, or on over a backslash-newline; strings and
// comments hide braces) and goes on over text it cannot read, a line at a time.
std::vector<Line> outline(const std::vector<std::string>& lines);

// The option name that a line's text begins with (an assignment "name = value" or
// "name: value" after blanks); empty when it begins with none.
std::string assigned_option(const std::string& line);

// Whether a branch lies inside the block of the mode named mode ("defmode" frame).
bool in_mode_block(const std::string& branch, const std::string& mode);
// Whether a branch lies inside any mode block.
bool in_any_mode_block(const std::string& branch);

}  // namespace config_outline
