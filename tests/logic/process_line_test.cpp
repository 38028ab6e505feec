// The shell line of process-buffer: substitutions, suffix removal and quoting.
#include <gtest/gtest.h>

#include "widget/logic/process_line.h"

namespace {

const char* const TAIL = " </dev/zero >/dev/null 2>&1";

TEST(ProcessLine, Table) {
  struct Case {
    const char* command;
    const char* dir;
    const char* name;
    std::string line;
  } cases[] = {
      {"make", "/src", "/src/x.c", std::string("cd '/src'; make") + TAIL},
      {"cc %f", "/src", "/src/x.c", std::string("cd '/src'; cc '/src/x.c'") + TAIL},
      {"cmd %b -o", "/src", "/src/x.c", std::string("cd '/src'; cmd '/src/x' -o") + TAIL},
      // Only the suffix of the last component goes: a '.' in a directory stays.
      {"cmd %b", "/a.d", "/a.d/Makefile", std::string("cd '/a.d'; cmd '/a.d/Makefile'") + TAIL},
      {"cmd %b", "/a.d", "/a.d/x.tar.gz", std::string("cd '/a.d'; cmd '/a.d/x.tar'") + TAIL},
      // Blanks, ';' and quotes in paths stay inside their word.
      {"cmd %b", "/t/a b;rm", "/t/a b;rm/x.c",
       std::string("cd '/t/a b;rm'; cmd '/t/a b;rm/x'") + TAIL},
      {"cmd %f", "/t/it's", "/t/it's/$(id).c",
       std::string("cd '/t/it'\\''s'; cmd '/t/it'\\''s/$(id).c'") + TAIL},
      // A leading "~" is the home directory (it would not expand inside quotes).
      {"cmd %f", "~/w", "~/w/x.c", std::string("cd '/home/u/w'; cmd '/home/u/w/x.c'") + TAIL},
      {"cmd %f", "~", "~/x.c", std::string("cd '/home/u'; cmd '/home/u/x.c'") + TAIL},
      {"cmd %f", "~bob", "/x.c", std::string("cd '~bob'; cmd '/x.c'") + TAIL},
      // Another letter: the whole command, then the name and the rest.
      {"cmd %x end", "/s", "/s/y.c", std::string("cd '/s'; cmd %x end'/s/y.c' end") + TAIL},
      {"cmd %", "/s", "/s/y.c", std::string("cd '/s'; cmd %'/s/y.c'") + TAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(file_commands::process_line(c.command, c.dir, c.name, "/home/u"), c.line);
  }
}

}  // namespace
