// The X clipboard and selection with other programs (xclip): these tests own the
// display's clipboard, so they run alone.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include "gui/events_fixture.h"
#include "support/test_env.h"
#include "widget/QuelmWidget.h"

namespace {

using namespace events_test;

class EventsXClipboard : public EventsFixture {
 protected:
  // What a paste from the clipboard brings back.
  std::string clipboard() {
    W::clipboard_buffer.clear();
    bool got = w->capture_clipboard(1.0);
    w->capture_paste = 0;
    return got ? W::clipboard_buffer : "<nothing>";
  }
};

TEST_F(EventsXClipboard, AltClickPastesTheClipboard) {
  set_text("|word here", true);
  draw();
  click_at(0);
  fake_now += 100;
  int x, y;
  at(0, x, y);
  press(x, y);  // double click: "word" is copied
  release(x, y);
  EXPECT_EQ(selection(), "word");
  fake_now += 1000;
  at(9, x, y);
  click_at(9);  // point to the end, the selection goes
  fake_now += 1000;
  press(x, y, 1, FL_ALT);  // Option-click: the clipboard comes in as a paste
  release(x, y, 1, FL_ALT);
  settle();
  EXPECT_EQ(text(true), "word hereword|");
}

// ---- The clipboard as another program sees it ----

// Runs xclip to read a selection while the toolkit answers its requests.
bool xclip_read(const char* selection, std::string& out) {
  std::string path = quelm_test::make_temp_dir("xclip") + "/out";
  pid_t pid = fork();
  if (pid == 0) {
    FILE* f = freopen(path.c_str(), "w", stdout);
    if (!f) _exit(127);
    execlp("xclip", "xclip", "-o", "-selection", selection, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return false;
  int status = 0;
  for (int i = 0; i < 500; i++) {
    Fl::wait(0.01);
    if (waitpid(pid, &status, WNOHANG) == pid) {
      out = quelm_test::read_file(path);
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

// Lets the toolkit run until done() holds or seconds have passed; false on time-out.
template <typename Done>
bool wait_until(Done done, double seconds = 10.0) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    Fl::wait(0.01);
  }
  return true;
}

// Puts text on a selection from another program (xclip serves it until it loses it). xclip
// returns at once and takes the selection in a child of its own, when that child runs: other
// programs are sure to be served the text only once one of them has been.
bool xclip_write(const char* selection, const std::string& text) {
  std::string path = quelm_test::make_temp_dir("xclip") + "/in";
  quelm_test::write_file(path, text);
  std::string cmd =
      std::string("xclip -i -selection ") + selection + " " + path + " >/dev/null 2>&1 </dev/null";
  if (system(cmd.c_str()) != 0) return false;
  std::string got;
  return wait_until([&] { return xclip_read(selection, got) && got == text; });
}

TEST_F(EventsXClipboard, APasteFromAnotherProgramArrivesLater) {
  if (system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "xclip missing";
  ASSERT_TRUE(xclip_write("clipboard", "caf\xc3\xa9"));
  set_text("|", true);
  draw();
  // Option-click asks for the clipboard; the text comes as a later paste event.
  press(20, 10, 1, FL_ALT);
  release(20, 10, 1, FL_ALT);
  // How much later depends on how busy the machine is: wait for it, bounded.
  EXPECT_TRUE(wait_until([this] { return !text().empty(); }));
  EXPECT_EQ(text(true), "caf\xe9|");
  // A capture waits for it, within its time.
  EXPECT_TRUE(w->capture_clipboard(10.0));
  EXPECT_EQ(W::clipboard_buffer, "caf\xc3\xa9");
  EXPECT_EQ(text(true), "caf\xe9|");
  w->capture_paste = 0;
  // Taking the clipboard back lets xclip end.
  w->copy_to_clipboard(w->buf_start, 1);
  settle();
}

TEST_F(EventsXClipboard, AnotherProgramSeesSpacesForSoftBreaks) {
  if (system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "xclip missing";
  set_text("|alpha beta gamma delta\nnext", true);
  // Fold the paragraph as wrapping would.
  for (size_t i : {5u, 16u}) {
    w->buf_start[i] = '\n';
    w->attr_start[i] = StyleAttr::SOFT_BREAK;
  }
  w->lines_dirty = 1;
  draw();
  // A triple click copies the whole folded line.
  int x, y;
  at(2, x, y);
  press(x, y);
  release(x, y);
  fake_now += 100;
  press(x, y);
  release(x, y);
  fake_now += 100;
  press(x, y);
  release(x, y);
  std::string got;
  ASSERT_TRUE(xclip_read("clipboard", got));
  EXPECT_EQ(got, "alpha beta gamma delta");
  ASSERT_TRUE(xclip_read("primary", got));
  EXPECT_EQ(got, "alpha beta gamma delta");
  EXPECT_EQ(w->buf_start[5], '\n');
  EXPECT_EQ(w->attr_start[16], StyleAttr::SOFT_BREAK);
}

// ---- Large pastes: another program sends them in pieces ----

// UTF-8 text of exactly n bytes, in lines holding an é, and what it becomes in the buffer.
void large_text(size_t n, std::string& utf8, std::string& internal) {
  const std::string line = "caf\xc3\xa9 au lait\n";
  utf8.clear();
  while (utf8.size() + line.size() <= n) utf8 += line;
  utf8.append(n - utf8.size(), 'x');
  internal.clear();
  for (size_t i = 0; i < utf8.size(); i++) {
    if (utf8[i] == '\xc3') {
      internal += '\xe9';
      i++;
    } else {
      internal += utf8[i];
    }
  }
}

TEST_F(EventsXClipboard, APasteOfAnySizeGoesInWhole) {
  if (system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "xclip missing";
  // The largest a sender puts in one piece, then past it: the pieces must make one paste.
  for (size_t n : {size_t(1) << 20, (size_t(1) << 20) - 1, (size_t(4) << 20) + 1}) {
    SCOPED_TRACE(n);
    std::string utf8, internal;
    large_text(n, utf8, internal);
    ASSERT_TRUE(xclip_write("clipboard", utf8));
    set_text("<|>", true);
    draw();
    press(20, 10, 1, FL_ALT);  // Option-click pastes the clipboard
    release(20, 10, 1, FL_ALT);
    EXPECT_TRUE(wait_until([this] { return text().size() > 2; }));
    EXPECT_EQ(text().size(), internal.size() + 2);
    EXPECT_TRUE(text(true) == "<" + internal + "|>") << "the paste differs";
  }
  w->copy_to_clipboard(w->buf_start, 1);
  settle();
}

TEST_F(EventsXClipboard, APasteOverTheBoundIsRefusedWhole) {
  if (system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "xclip missing";
  W::max_paste_bytes = size_t(2) << 20;
  std::string utf8, internal;
  large_text((size_t(2) << 20) + 1, utf8, internal);
  ASSERT_TRUE(xclip_write("clipboard", utf8));
  set_text("<|>", true);
  draw();
  W::last_message.clear();
  w->paste_cmd(0, nullptr);
  EXPECT_TRUE(wait_until([] { return !W::last_message.empty(); }));
  EXPECT_EQ(W::last_message, "Paste refused: longer than 2097152 bytes");
  EXPECT_EQ(text(true), "<|>");
  // Within the bound, the same text goes in.
  W::max_paste_bytes = size_t(3) << 20;
  w->paste_cmd(0, nullptr);
  EXPECT_TRUE(wait_until([this] { return text().size() > 2; }));
  EXPECT_TRUE(text(true) == "<" + internal + "|>") << "the paste differs";
  w->copy_to_clipboard(w->buf_start, 1);
  settle();
}

// ---- Pasted text and the file's encoding ----

// A file is saved in one encoding: text pasted into an ASCII or Latin-1 buffer that only
// UTF-8 can hold makes the buffer UTF-8 (and says so); Latin-1 text keeps it as it was.
TEST_F(EventsXClipboard, PastedTextTheEncodingCannotHoldMakesTheBufferUtf8) {
  if (system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "xclip missing";
  const std::string dir = quelm_test::make_temp_dir("paste-utf8");
  struct Case {
    const char* file;    // the file as it was
    const char* pasted;  // UTF-8 from another program
    const char* saved;   // the file after the paste at its end and a save
    bool utf8;
  } cases[] = {
      {"plain ascii\n",
       "Gr\xc3\xbc\xc3\x9f"
       "e, \xe2\x82\xac and \xe6\x97\xa5\xe6\x9c\xac",
       "plain ascii\nGr\xc3\xbc\xc3\x9f"
       "e, \xe2\x82\xac and \xe6\x97\xa5\xe6\x9c\xac",
       true},
      {"caf\xe9\n", "\xf0\x9f\x98\x80 ok", "caf\xc3\xa9\n\xf0\x9f\x98\x80 ok", true},
      // Latin-1 and the euro sign fit the file as it is.
      {"caf\xe9\n",
       "Gr\xc3\xbc\xc3\x9f"
       "e \xe2\x82\xac",
       "caf\xe9\nGr\xfc\xdf"
       "e \xa4",
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const std::string path = dir + "/f" + std::to_string(n++) + ".txt";
    ASSERT_TRUE(quelm_test::write_file(path, c.file));
    FILE* fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    ASSERT_TRUE(w->load_file(fp, path.c_str(), false));
    fclose(fp);
    ASSERT_EQ(w->utf8_mode, 0);
    w->move_point(w->buf_end);
    ASSERT_TRUE(xclip_write("clipboard", c.pasted));
    W::last_message.clear();
    size_t before = text().size();
    w->paste_cmd(0, nullptr);
    EXPECT_TRUE(wait_until([&] { return text().size() > before; }));
    EXPECT_EQ(w->utf8_mode != 0, c.utf8);
    if (c.utf8) {
      EXPECT_EQ(W::last_message, "Buffer converted to UTF-8: the inserted text needs it");
    }
    std::string why;
    ASSERT_TRUE(w->save_file(path.c_str(), &why)) << why;
    EXPECT_EQ(quelm_test::read_file(path), c.saved);
  }
  w->copy_to_clipboard(w->buf_start, 1);
  settle();
}

}  // namespace
