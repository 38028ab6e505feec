// The prompt line of the real program, typed into with real X key events.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"
#include "text/logic/file_forms.h"

namespace {

using e2e::E2eTest;
using e2e::eventually;

class PromptLine : public E2eTest {
 protected:
  // The name of the daemon's window id, empty when it has none.
  std::string title_of(unsigned long id) const {
    pid_t daemon_pid = e2e::listener_pid(port());
    for (const e2e::XWin& w : windows_of(daemon_pid))
      if (w.id == id) return w.name;
    return "";
  }
};

// ^X^F and a file's name typed in full, as everyone does first, open that very file: what
// completion added after each key does not get in the way, also for a name that begins
// another one.
TEST_F(PromptLine, ANameTypedInFullAfterOpenFileOpensThatFile) {
  std::string gz;
  ASSERT_TRUE(file_forms::gzip(reinterpret_cast<const unsigned char*>("zipped\n"), 7, gz));
  write_file(data + "/first.txt", "first\n");
  write_file(data + "/notes.txt", "notes\n");
  write_file(data + "/data.txt", "data\n");
  write_file(data + "/data.txt.gz", gz);
  EXPECT_EQ(run({data + "/first.txt"}), 0) << log();
  unsigned long win = 0;
  ASSERT_TRUE(eventually(20000, [&] {
    pid_t daemon_pid = e2e::listener_pid(port());
    if (daemon_pid <= 0) return false;
    for (const e2e::XWin& w : windows_of(daemon_pid))
      if (w.name.find("first.txt") != std::string::npos) win = w.id;
    return win != 0;
  })) << log();

  for (const char* name : {"notes.txt", "data.txt", "data.txt.gz", "first.txt"}) {
    SCOPED_TRACE(name);
    keys(win, "ctrl+x ctrl+f");
    type_text(win, name);
    keys(win, "Return");
    std::string want = data + "/" + name;
    EXPECT_TRUE(eventually(5000, [&] { return title_of(win) == want; }))
        << "title: '" << title_of(win) << "'";
    keys(win, "ctrl+g");  // ends a prompt left open, if any
  }
}

// ^X^O lists the history; a name typed there (its base name is enough) narrows the list and
// Return opens that file, not the first entry; Return with nothing typed opens nothing.
TEST_F(PromptLine, TheHistoryOpensTheFileTypedNotTheFirstEntry) {
  write_file(data + "/other.txt", "other\n");
  write_file(data + "/new.txt", "new\n");
  write_file(data + "/notes.txt", "notes\n");
  auto window_named = [&](const std::string& part) {
    unsigned long found = 0;
    EXPECT_TRUE(eventually(20000, [&] {
      pid_t daemon_pid = e2e::listener_pid(port());
      if (daemon_pid <= 0) return false;
      for (const e2e::XWin& w : windows_of(daemon_pid))
        if (w.name.find(part) != std::string::npos) found = w.id;
      return found != 0;
    })) << log();
    return found;
  };
  // Two files opened and closed: the history holds other.txt, then new.txt.
  for (const char* name : {"other.txt", "new.txt"}) {
    EXPECT_EQ(run({data + "/" + name}), 0) << log();
    unsigned long win = window_named(name);
    ASSERT_NE(win, 0u);
    close_window(win);
    ASSERT_TRUE(eventually(10000, [&] { return title_of(win).empty(); }));
  }
  EXPECT_EQ(run({data + "/notes.txt"}), 0) << log();
  unsigned long win = window_named("notes.txt");
  ASSERT_NE(win, 0u);
  const std::string notes = data + "/notes.txt";

  // Return with nothing typed: the buffer stays.
  keys(win, "ctrl+x ctrl+o");
  keys(win, "Return");
  EXPECT_FALSE(eventually(1500, [&] { return title_of(win) != notes; }))
      << "title: '" << title_of(win) << "'";
  keys(win, "ctrl+g");

  for (const char* typed : {"new", "ne", data.c_str()}) {
    SCOPED_TRACE(typed);
    keys(win, "ctrl+x ctrl+o");
    type_text(win, std::string(typed) == data ? data + "/new.txt" : typed);
    keys(win, "Return");
    EXPECT_TRUE(eventually(5000, [&] { return title_of(win) == data + "/new.txt"; }))
        << "title: '" << title_of(win) << "'";
    keys(win, "ctrl+g");  // ends a prompt left open, if any
    // Back to notes.txt for the next round.
    keys(win, "ctrl+x ctrl+f");
    type_text(win, "notes.txt");
    keys(win, "Return");
    ASSERT_TRUE(eventually(5000, [&] { return title_of(win) == notes; }));
  }
}

}  // namespace
