// The encoding of a buffer: the bytes of an ISO-8859 file keep the characters they stood for
// (Windows-1252 in 0x80-0x9F) when the buffer becomes UTF-8, or the buffer stays as it is and
// says why.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "support/test_env.h"
#include "support/widget_fixture.h"

namespace {

using W = QuelmWidget;

// Cyrillic zhe, a space and a CJK ideograph: text no ISO-8859 file holds.
const std::string beyond = "\xD0\xB6 \xE6\x97\xA5";

// Latin-1 text with the Windows-1252 quotation marks, bullet and en dash: an ISO-8859 file.
const std::string cp1252_file =
    "\x93"
    "Caf\xE9\x94, cr\xE8me, \x95 d\xE9j\xE0 \x96 \xE9t\xE9 \xE0 la plage\n";
// The same characters in UTF-8.
const std::string cp1252_as_utf8 =
    "\xE2\x80\x9C"
    "Caf\xC3\xA9\xE2\x80\x9D, cr\xC3\xA8me, \xE2\x80\xA2 d\xC3\xA9j\xC3\xA0 \xE2\x80\x93 "
    "\xC3\xA9t\xC3\xA9 \xC3\xA0 la plage\n";
// An ISO-8859 file with a byte that Windows-1252 leaves undefined: it cannot become UTF-8.
const std::string undefined_file = "Caf\xE9 cr\xE8me \x81 d\xE9j\xE0 vu\n";

class Encoding : public quelm_test::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    dir = quelm_test::make_temp_dir("encoding");
    W::cur_killed_blk = 0;
    W::last_message.clear();
    mode = new QuelmMode("Words", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, -1, -1, -1, nullptr, nullptr,
                         -1, -1, -1);
    w->set_mode(mode, false);
  }
  void TearDown() override {
    WidgetFixture::TearDown();
    delete mode;
  }

  // The file at name holding bytes, loaded as the buffer (detected as a file is).
  void load(const std::string& bytes, const std::string& name = "f.txt") {
    path = dir + "/" + name;
    ASSERT_TRUE(quelm_test::write_file(path, bytes));
    FILE* fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    ASSERT_TRUE(w->load_file(fp, path.c_str(), false));
    fclose(fp);
    free(w->file_name);
    w->file_name = strdup(path.c_str());
    w->file_name_len = int(path.size());
  }
  std::string saved() {
    std::string why;
    EXPECT_TRUE(w->save_file(path.c_str(), &why)) << why;
    return quelm_test::read_file(path);
  }
  std::string dir, path;
  QuelmMode* mode = nullptr;
};

// A file read in a mode whose files are UTF-8 (the Mail mode): its Windows-1252 bytes are
// written as the characters they stood for, never as emoji; when one stands for none, the file
// stays in its encoding, saved byte for byte, and the user is told why.
TEST_F(Encoding, AModeInUtf8KeepsTheCharactersOfAnIsoFile) {
  mode->utf8 = true;
  const std::string marker = "--text follows this line--\n";
  struct Case {
    std::string file, saved, message;
  } cases[] = {
      {marker + cp1252_file, marker + cp1252_as_utf8, "UTF8 Unicode text"},
      {marker + undefined_file, marker + undefined_file,
       "ISO-8859 text kept in its encoding: byte 0x81 on line 2 stands for no character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    path = dir + "/draft";
    ASSERT_TRUE(quelm_test::write_file(path, c.file));
    FILE* fp = W::open_regular_file(path.c_str());
    ASSERT_NE(fp, nullptr);
    EXPECT_TRUE(w->load_opened_file(path.c_str(), fp, 1, mode));
    fclose(fp);
    EXPECT_EQ(w->modified, 0);
    EXPECT_EQ(W::last_message, c.message);
    EXPECT_EQ(saved(), c.saved);
  }
  // In a mode whose files are not UTF-8, the bytes stay as they are.
  mode->utf8 = false;
  for (const std::string& file : {cp1252_file, undefined_file}) {
    ASSERT_TRUE(quelm_test::write_file(path, file));
    FILE* fp = W::open_regular_file(path.c_str());
    ASSERT_NE(fp, nullptr);
    EXPECT_TRUE(w->load_opened_file(path.c_str(), fp, 1, mode));
    fclose(fp);
    EXPECT_EQ(saved(), file);
  }
}

// Installing another mode changes no character of a buffer that holds text: a mode whose files
// are UTF-8 converts an ISO-8859 one as a load does, and no mode takes a UTF-8 buffer back to
// ISO-8859 (where its characters beyond Latin-1 would stay in their UTF-8 bytes).
TEST_F(Encoding, InstallingAModeKeepsTheCharacters) {
  QuelmMode* utf8_mode = new QuelmMode("Mail", nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, -1, -1, -1, nullptr, nullptr, -1, -1, -1);
  utf8_mode->utf8 = true;
  load("caf\xC3\xA9 " + beyond + "\n");
  ASSERT_EQ(w->utf8_mode, 1);
  w->set_mode(mode, true);
  w->follow_mode_charset();
  EXPECT_EQ(w->utf8_mode, 1);
  EXPECT_EQ(saved(), "caf\xC3\xA9 " + beyond + "\n");

  load(cp1252_file);
  w->set_mode(utf8_mode, true);
  EXPECT_EQ(w->utf8_mode, 0);
  w->follow_mode_charset();
  EXPECT_EQ(w->utf8_mode, 1);
  EXPECT_EQ(W::last_message, "Buffer converted to UTF-8: the mode's files are UTF-8");
  EXPECT_EQ(saved(), cp1252_as_utf8);

  w->set_mode(mode, true);
  load(undefined_file);
  w->set_mode(utf8_mode, true);
  w->follow_mode_charset();
  EXPECT_EQ(w->utf8_mode, 0);
  EXPECT_EQ(W::last_message,
            "ISO-8859 text kept in its encoding: byte 0x81 on line 1 stands for no character");
  EXPECT_EQ(saved(), undefined_file);
  w->set_mode(mode, true);
  delete utf8_mode;
}

}  // namespace
