// The encoding of what the real program saves, driven through the keyboard: a mail draft saved
// untouched keeps its characters.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "e2e/e2e_support.h"

namespace {

using e2e::E2eTest;
using e2e::eventually;

const std::string cp1252_text =
    "\x93"
    "Caf\xE9\x94, cr\xE8me, \x95 d\xE9j\xE0 \x96 \xE9t\xE9 \xE0 la plage\n";
const std::string cp1252_as_utf8 =
    "\xE2\x80\x9C"
    "Caf\xC3\xA9\xE2\x80\x9D, cr\xC3\xA8me, \xE2\x80\xA2 d\xC3\xA9j\xC3\xA0 \xE2\x80\x93 "
    "\xC3\xA9t\xC3\xA9 \xC3\xA0 la plage\n";

class EncodingE2e : public E2eTest {
 protected:
  // Opens path in a window of its own and returns it.
  unsigned long open(const std::string& path, const std::string& name) {
    EXPECT_EQ(run({path}), 0) << log();
    unsigned long id = 0;
    eventually(15000, [&] {
      for (const e2e::XWin& w : windows_of(daemon.pid))
        if (w.name.find(name) != std::string::npos) id = w.id;
      return id != 0;
    });
    return id;
  }
  bool saved_as(const std::string& path, const std::string& bytes) {
    return eventually(10000, [&] { return read_file(path) == bytes; });
  }
};

// A Latin-1 mail draft (the Mail mode's files are UTF-8) saved without an edit: its
// Windows-1252 bytes become the characters they stood for, never emoji; with a byte that stands
// for none, the draft stays as it was, and the user is told why.
TEST_F(EncodingE2e, AMailDraftSavedUntouchedKeepsItsCharacters) {
  start_daemon();
  const std::string marker = "--text follows this line--\n";
  const std::string draft = data + "/draft", odd = data + "/odd-draft";
  write_file(draft, marker + cp1252_text);
  write_file(odd, marker + "caf\xE9 \x81 cr\xE8me d\xE9j\xE0 vu\n");
  unsigned long w = open(draft, "draft");
  ASSERT_NE(w, 0u) << log("daemon.log");
  keys(w, "ctrl+x ctrl+s");
  EXPECT_TRUE(saved_as(draft, marker + cp1252_as_utf8))
      << "on disk: " << testing::PrintToString(read_file(draft));
  unsigned long v = open(odd, "odd-draft");
  ASSERT_NE(v, 0u) << log("daemon.log");
  const std::string said =
      "ISO-8859 text kept in its encoding: byte 0x81 on line 2 stands for no character";
  EXPECT_TRUE(eventually(10000, [&] { return log("daemon.log").find(said) != std::string::npos; }))
      << log("daemon.log");
  keys(v, "ctrl+x ctrl+s");
  usleep(1000000);
  EXPECT_EQ(read_file(odd), marker + "caf\xE9 \x81 cr\xE8me d\xE9j\xE0 vu\n");
}

}  // namespace
