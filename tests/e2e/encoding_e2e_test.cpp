// The encoding of what the real program saves, driven through the keyboard and the clipboard
// of the X server: a yank or a paste beyond Latin-1 makes a Latin-1 file UTF-8, with its
// Windows-1252 bytes as the characters they stood for; a file whose bytes cannot all be
// written in UTF-8 takes nothing and says why; a mail draft saved untouched keeps its characters.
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
const std::string zhe = "\xD0\xB6";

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
  // Gives the clipboard text from another program: xclip serves it until another program
  // (the editor's copy-buffer, at the end) takes the clipboard.
  bool clipboard(const std::string& text) {
    write_file(data + "/clip", text);
    if (system(("xclip -i -selection clipboard " + data + "/clip >/dev/null 2>&1 </dev/null")
                   .c_str()) != 0)
      return false;
    return eventually(5000, [&] {
      return system(("xclip -o -selection clipboard >" + data + "/clip.out 2>/dev/null").c_str()) ==
                 0 &&
             read_file(data + "/clip.out") == text;
    });
  }
  bool saved_as(const std::string& path, const std::string& bytes) {
    return eventually(10000, [&] { return read_file(path) == bytes; });
  }
};

TEST_F(EncodingE2e, AYankOrAPasteBeyondLatin1MakesTheFileUtf8WithItsCharacters) {
  if (system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "xclip missing";
  start_daemon();
  const std::string from = data + "/from.txt", latin = data + "/latin.txt",
                    quotes = data + "/quotes.txt";
  write_file(from, zhe + " \xE6\x97\xA5\n");
  write_file(latin, "caf\xE9 cr\xE8me\n");
  write_file(quotes, cp1252_text);

  // Killed in a UTF-8 file, yanked into a Latin-1 one.
  unsigned long a = open(from, "from.txt");
  ASSERT_NE(a, 0u) << log("daemon.log");
  keys(a, "ctrl+k");
  unsigned long b = open(latin, "latin.txt");
  ASSERT_NE(b, 0u) << log("daemon.log");
  keys(b, "ctrl+y ctrl+x ctrl+s");
  EXPECT_TRUE(saved_as(latin, zhe + " \xE6\x97\xA5" + "caf\xC3\xA9 cr\xC3\xA8me\n"))
      << "on disk: " << testing::PrintToString(read_file(latin));

  // Pasted from another program into a file of Windows-1252 bytes.
  ASSERT_TRUE(clipboard(zhe));
  unsigned long c = open(quotes, "quotes.txt");
  ASSERT_NE(c, 0u) << log("daemon.log");
  keys(c, "shift+ctrl+v");
  usleep(500000);  // the paste arrives as an event of its own
  keys(c, "ctrl+x ctrl+s");
  EXPECT_TRUE(saved_as(quotes, zhe + cp1252_as_utf8))
      << "on disk: " << testing::PrintToString(read_file(quotes));
  EXPECT_EQ(read_file(from), zhe + " \xE6\x97\xA5\n");
  keys(c, "shift+ctrl+c");  // copy-buffer: xclip's clipboard ends
}

TEST_F(EncodingE2e, AFileWithABytePastWindows1252TakesNothingAndSaysWhy) {
  if (system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "xclip missing";
  start_daemon();
  const std::string odd = data + "/odd.txt";
  const std::string bytes = "caf\xE9 cr\xE8me \x81 d\xE9j\xE0 vu\n";
  write_file(odd, bytes);
  ASSERT_TRUE(clipboard(zhe));
  unsigned long w = open(odd, "odd.txt");
  ASSERT_NE(w, 0u) << log("daemon.log");
  keys(w, "shift+ctrl+v");
  const std::string said =
      "Nothing inserted: the text needs UTF-8, but byte 0x81 on line 1 stands for no character";
  EXPECT_TRUE(eventually(10000, [&] { return log("daemon.log").find(said) != std::string::npos; }))
      << log("daemon.log");
  keys(w, "ctrl+x ctrl+s");
  usleep(1000000);
  EXPECT_EQ(read_file(odd), bytes);
  keys(w, "shift+ctrl+c");  // copy-buffer: xclip's clipboard ends
}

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
