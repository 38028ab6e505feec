// The encoding of what the real program saves, driven through the keyboard and the clipboard
// of the X server: a yank or a paste beyond Latin-1 makes a Latin-1 file UTF-8, with its
// Windows-1252 bytes as the characters they stood for; a file whose bytes cannot all be
// written in UTF-8 takes nothing and says why; a mail draft saved untouched keeps its characters.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/sample_texts.h"

namespace {

using e2e::E2eTest;
using e2e::eventually;

using quelm_test::cp1252_as_utf8;
using quelm_test::cp1252_file;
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
  // The pixels (0xRRGGBB) of a window's rows [top, bottom) as the screen shows them, rows from
  // its top.
  std::vector<unsigned long> rows_of(unsigned long id, int top, int bottom, int width) {
    std::vector<unsigned long> out;
    int x = 0, y = 0, w = 0, h = 0;
    if (!geometry_of(id, x, y, w, h)) return out;
    Display* d = static_cast<Display*>(display);
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y + top, unsigned(width),
                            unsigned(bottom - top), AllPlanes, ZPixmap);
    if (!img) return out;
    for (int y = 0; y < bottom - top; y++)
      for (int x = 0; x < width; x++) out.push_back(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    return out;
  }
};

TEST_F(EncodingE2e, AYankOrAPasteBeyondLatin1MakesTheFileUtf8WithItsCharacters) {
  if (system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "xclip missing";
  start_daemon();
  const std::string from = data + "/from.txt", latin = data + "/latin.txt",
                    quotes = data + "/quotes.txt";
  write_file(from, zhe + " \xE6\x97\xA5\n");
  write_file(latin, "caf\xE9 cr\xE8me\n");
  write_file(quotes, cp1252_file);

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
  write_file(draft, marker + cp1252_file);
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

// A Windows-1252 file shown by the real program: its quotation marks, bullets and dashes are
// drawn as the same characters of a UTF-8 file are (the two windows show the same text, not
// the emoji of those codes), and the file saved untouched keeps every byte.
TEST_F(EncodingE2e, AWindows1252FileShowsItsCharactersAndIsSavedByteForByte) {
  start_daemon();
  // Three plain lines first: the line of the cursor, solid in the window with the focus only,
  // is left out of the comparison.
  const std::string head = "Notes\nof the day\n\n";
  std::string iso_text = head, utf8_text = head;
  for (int i = 0; i < 6; i++) {
    iso_text += cp1252_file;
    utf8_text += cp1252_as_utf8;
  }
  const std::string iso = data + "/iso.txt", utf8 = data + "/utf8.txt";
  write_file(iso, iso_text);
  write_file(utf8, utf8_text);
  unsigned long a = open(iso, "iso.txt");
  ASSERT_NE(a, 0u) << log("daemon.log");
  unsigned long b = open(utf8, "utf8.txt");
  ASSERT_NE(b, 0u) << log("daemon.log");
  // The About window of a first run would cover part of them.
  eventually(2000, [&] {
    for (const e2e::XWin& w : windows_of(daemon.pid, true))
      if (w.name == "About Quelm") close_window(w.id);
    return false;
  });
  // Side by side.
  int ax, ay, aw, ah, bx, by, bw, bh;
  ASSERT_TRUE(geometry_of(a, ax, ay, aw, ah));
  XMoveWindow(static_cast<Display*>(display), b, ax + aw + 20, ay);
  ASSERT_TRUE(eventually(5000, [&] { return geometry_of(b, bx, by, bw, bh) && bx > ax + aw; }));
  const int width = std::min(aw, bw), height = std::min(ah, bh);
  ASSERT_GT(height, 200);
  // Below the first three lines, above the banner; drawing and colouring may take a moment.
  const int top = height / 6, bottom = height - 40;
  std::vector<unsigned long> shown_iso, shown_utf8;
  EXPECT_TRUE(eventually(10000, [&] {
    shown_iso = rows_of(a, top, bottom, width);
    shown_utf8 = rows_of(b, top, bottom, width);
    return !shown_iso.empty() && shown_iso == shown_utf8;
  })) << "the Windows-1252 file is not drawn as its characters in UTF-8 are";
  // Some text was compared: the rows hold more than one colour.
  ASSERT_FALSE(shown_iso.empty());
  EXPECT_NE(std::count(shown_iso.begin(), shown_iso.end(), shown_iso[0]), long(shown_iso.size()));

  // Saved untouched (the save writes a new file in its place): the same bytes.
  struct stat before;
  ASSERT_EQ(stat(iso.c_str(), &before), 0);
  keys(a, "ctrl+x ctrl+s");
  EXPECT_TRUE(eventually(10000, [&] {
    struct stat now;
    return stat(iso.c_str(), &now) == 0 && now.st_ino != before.st_ino;
  })) << "the file was not saved";
  EXPECT_EQ(read_file(iso), iso_text);
}

}  // namespace
