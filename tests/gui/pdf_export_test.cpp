// The PDF export through a real widget: a coloured C buffer and a long one exported,
// their pages counted and drawn with poppler's tools, failures that leave no file,
// and the view command with the user's viewer.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "modes/logic/QuelmMode.h"
#include "support/test_env.h"
#include "support/view_pdf.h"
#include "support/widget_fixture.h"
#include "widget/logic/picture.h"
#include "text/logic/types.h"

namespace {

bool have_tool(const char* name) {
  std::string line = std::string("command -v ") + name + " >/dev/null 2>&1";
  return system(line.c_str()) == 0;
}

// The output of a shell line (short outputs only).
std::string run(const std::string& line) {
  std::string out;
  FILE* fp = popen(line.c_str(), "r");
  if (!fp) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, fp)) > 0) out.append(buf, n);
  pclose(fp);
  return out;
}

int page_count(const std::string& pdf) {
  std::string info = run("pdfinfo '" + pdf + "' 2>/dev/null");
  size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : atoi(info.c_str() + at + 6);
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

class PdfExport : public quelm_test::WidgetFixture {
 protected:
  QuelmMode mode_{"PdfTest"};
  QuelmMode* saved_main_ = nullptr;
  QuelmMode* saved_mode_ = nullptr;
  unsigned short saved_styles_[32] = {};
  std::string dir_;

  void SetUp() override {
    WidgetFixture::SetUp();
    dir_ = quelm_test::make_temp_dir("pdf");
    saved_main_ = w->main_mode;
    saved_mode_ = w->mode;
    memcpy(saved_styles_, w->styles, sizeof saved_styles_);
    // Style 0 plain text, 2 keywords in bold red, 3 comments in italic blue.
    mode_.pdf_font[0] = 0;
    mode_.pdf_font[2] = 1;
    mode_.pdf_font[3] = 2;
    mode_.pdf_colour[0] = 0x00000000;
    mode_.pdf_colour[2] = 0xE0000000;
    mode_.pdf_colour[3] = 0x0000E000;
    w->styles[2] = StyleDescriptor::make(1, 2);
    w->styles[3] = StyleDescriptor::make(2, 3);
    w->main_mode = w->mode = &mode_;
  }
  void TearDown() override {
    w->main_mode = saved_main_;
    w->mode = saved_mode_;
    memcpy(w->styles, saved_styles_, sizeof saved_styles_);
    w->file_flags = 0;
    quelm_test::remove_tree(dir_);
    WidgetFixture::TearDown();
  }
  // Gives the bytes of [from, from + n) the style.
  void style(size_t from, size_t n, int s) {
    for (size_t i = 0; i < n; i++) w->attr_start[from + i] = static_cast<unsigned char>(s);
  }
  void coloured_c_buffer() {
    const std::string text =
        "int main(void)\n{\n\treturn 0; /* done */\n}\n\x01 ctrl\tafter tab\n"
        "\x80 smile \xAB quoted \xBB \xA4 \xAA\n"
        "folded here\ncaf\xC3\xA9 \xE2\x82\xAC\n" +
        std::string(300, 'x') + "\n";
    set_text(text);
    w->utf8_mode = 1;                  // 0x80 is an emoji
    style(0, 3, 2);                    // int
    style(text.find("return"), 6, 2);  // return
    style(text.find("/*"), 10, 3);     // the comment
    w->attr_start[text.find("folded here") + 11] = StyleAttr::SOFT_BREAK;
  }
};

TEST_F(PdfExport, ColouredCBufferGivesOnePageWithItsTextAndColours) {
  if (!have_tool("pdfinfo") || !have_tool("pdftoppm") || !have_tool("pdftotext"))
    GTEST_SKIP() << "poppler-utils is not installed (scripts/setup installs it)";
  coloured_c_buffer();
  const std::string pdf = dir_ + "/main.pdf";
  ASSERT_TRUE(w->export_to_PDF(pdf.c_str()));
  EXPECT_EQ(quelm_test::read_file(pdf).compare(0, 5, "%PDF-"), 0);
  EXPECT_EQ(page_count(pdf), 1);

  std::string text = run("pdftotext -layout '" + pdf + "' - 2>/dev/null");
  EXPECT_NE(text.find("int main(void)"), std::string::npos) << text;
  EXPECT_NE(text.find("return 0; /* done */"), std::string::npos) << text;
  EXPECT_NE(text.find("^A ctrl"), std::string::npos) << text;
  const size_t folded = text.find("folded here");
  ASSERT_NE(folded, std::string::npos) << text;
  EXPECT_EQ(text.find("\xC2\xB6", folded), folded + 11) << "soft break mark: " << text;
  EXPECT_NE(text.find("caf\xC3\xA9 \xE2\x82\xAC"), std::string::npos) << "UTF-8 text: " << text;
  const size_t last = text.find("after tab");
  ASSERT_NE(last, std::string::npos) << "text after a TAB: " << text;
  EXPECT_NE(text.find('1', last), std::string::npos) << "page number: " << text;

  // Page 1 drawn into the build directory, to be looked at, and its colours checked.
  const std::string png_stem = std::string(QUELM_BINARY_DIR) + "/pdf_export_page";
  ASSERT_EQ(
      system(
          ("pdftoppm -png -r 100 -f 1 -l 1 -singlefile '" + pdf + "' '" + png_stem + "'").c_str()),
      0);
  std::string png = quelm_test::read_file(png_stem + ".png");
  RgbaPicture pic;
  ASSERT_TRUE(decode_png(reinterpret_cast<const unsigned char*>(png.data()), png.size(), pic));
  int red = 0, blue = 0, black = 0;
  for (size_t i = 0; i + 3 < pic.pixels.size(); i += 4) {
    int r = pic.pixels[i], g = pic.pixels[i + 1], b = pic.pixels[i + 2];
    if (r > 150 && g < 90 && b < 90) red++;
    if (b > 150 && r < 90 && g < 90) blue++;
    if (r < 60 && g < 60 && b < 60) black++;
  }
  EXPECT_GT(red, 20) << "keywords in the PDF colour of their style";
  EXPECT_GT(blue, 20) << "the comment in its colour";
  EXPECT_GT(black, 200) << "text and frame in black";
}

TEST_F(PdfExport, LongBufferFillsPagesAndAnEmptyOneStillGivesAPage) {
  if (!have_tool("pdfinfo")) GTEST_SKIP() << "poppler-utils is not installed";
  QuelmWidget::pdf_font_size = 11;
  QuelmWidget::pdf_vmargin = 25;
  std::string text;
  // 11 points per line on 700 points of page: 63 lines a page, so 200 lines take 4.
  for (int i = 1; i <= 200; i++) text += "line " + std::to_string(i) + "\n";
  text.pop_back();
  set_text(text);
  const std::string pdf = dir_ + "/long.pdf";
  ASSERT_TRUE(w->export_to_PDF(pdf.c_str()));
  EXPECT_EQ(page_count(pdf), 4);
  if (have_tool("pdftotext")) {
    std::string p4 = run("pdftotext -f 4 -l 4 '" + pdf + "' - 2>/dev/null");
    EXPECT_NE(p4.find("line 200"), std::string::npos);
    EXPECT_NE(p4.find("4"), std::string::npos);
  }

  set_text("");
  ASSERT_TRUE(w->export_to_PDF(pdf.c_str()));
  EXPECT_EQ(page_count(pdf), 1);
}

// A line longer than the text area is cut, not wrapped, before the PDF library sees it: its
// strings have a limit (65,535 bytes), and the part past the edge would not show anyway.
TEST_F(PdfExport, LongLinesAreCutAtThePageEdge) {
  if (!have_tool("pdfinfo") || !have_tool("pdftotext"))
    GTEST_SKIP() << "poppler-utils is not installed";
  auto repeat = [](const std::string& unit, size_t n) {
    std::string s;
    while (s.size() < n) s += unit;
    return s;
  };
  struct {
    const char* what;
    std::string line;
    const char* shown;  // the start of the line as the page shows it
  } cases[] = {
      {"70,000 bytes", std::string(70000, 'x'), "xxxxxxxxxx"},
      {"400,000 bytes", repeat("word ", 400000), "word word word"},
      {"400,000 bytes of tabs and control bytes", repeat("a\t\x01", 400000), "a"},
      {"400,000 bytes of styled runs", repeat("ab", 400000), "abababab"},
  };
  const std::string pdf = dir_ + "/wide.pdf";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_text("first\n" + c.line + "\nlast\n");
    if (std::string(c.what).find("styled") != std::string::npos)
      for (size_t i = 6; i < 6 + c.line.size(); i += 2) style(i, 1, 2);  // a run per byte
    QuelmWidget::last_message.clear();
    ASSERT_TRUE(w->export_pdf_reporting(pdf, false)) << QuelmWidget::last_message;
    EXPECT_EQ(page_count(pdf), 1);
    std::string text = run("pdftotext -layout '" + pdf + "' - 2>/dev/null");
    EXPECT_NE(text.find(std::string("first\n") + c.shown), std::string::npos)
        << text.substr(0, 300);
    EXPECT_NE(text.find("last"), std::string::npos);
    // What is past the edge is not in the file: a page's worth of text, not the line.
    EXPECT_LT(quelm_test::read_file(pdf).size(), 40000u);
  }
}

// An ISO-8859 buffer's bytes 0x80-0x9F print as the Windows-1252 characters they stand for, as
// near as the ISO-8859-15 fonts come, and as the same characters of a UTF-8 buffer print; a byte
// that stands for none prints as the screen shows it, by its code.
TEST_F(PdfExport, AnIsoBuffersWindows1252CharactersPrintAsTheirNearestText) {
  if (!have_tool("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  const std::string iso =
      "\x93"
      "Caf\xE9\x94, cr\xE8me \x95 d\xE9j\xE0 \x96 \x97 \x91x\x92 \x85 \x80 5 \x8A\x9F \x99\n";
  const std::string utf8 =
      "\xE2\x80\x9C"
      "Caf\xE9\xE2\x80\x9D, cr\xE8me \xE2\x80\xA2 d\xE9j\xE0 \xE2\x80\x93 \xE2\x80\x94 "
      "\xE2\x80\x98x\xB4 \xE2\x80\xA6 \xA4 5 \xC5\xA0\xC5\xB8 \xE2\x84\xA2\n";
  const std::string printed =
      "\"Caf\xC3\xA9\", cr\xC3\xA8me \xC2\xB7 d\xC3\xA9j\xC3\xA0 - - 'x' ... \xE2\x82\xAC 5 "
      "\xC5\xA0\xC5\xB8 TM";
  const std::string pdf = dir_ + "/cp1252.pdf";
  for (bool from_iso : {true, false}) {
    SCOPED_TRACE(from_iso ? "ISO-8859 buffer" : "UTF-8 buffer");
    set_text((from_iso ? iso : utf8) + "byte \x81 of no character\n");
    w->utf8_mode = from_iso ? 0 : 1;
    ASSERT_TRUE(w->export_to_PDF(pdf.c_str()));
    std::string text = run("pdftotext -layout '" + pdf + "' - 2>/dev/null");
    EXPECT_NE(text.find(printed), std::string::npos) << text;
    if (from_iso) {
      EXPECT_NE(text.find("byte \\201 of no character"), std::string::npos) << text;
    }
  }
}

// A million lines make a document of many pages, and no line is lost on the way.
TEST_F(PdfExport, AMillionLineBufferIsExported) {
  if (!have_tool("pdfinfo") || !have_tool("pdftotext"))
    GTEST_SKIP() << "poppler-utils is not installed";
  std::string text;
  text.reserve(12000000);
  for (int i = 1; i <= 1000000; i++) text += "line " + std::to_string(i) + "\n";
  set_text(text);
  const std::string pdf = dir_ + "/million.pdf";
  QuelmWidget::last_message.clear();
  ASSERT_TRUE(w->export_pdf_reporting(pdf, false)) << QuelmWidget::last_message;
  const int pages = page_count(pdf);
  EXPECT_GT(pages, 10000);
  std::string last = run("pdftotext -f " + std::to_string(pages) + " -l " + std::to_string(pages) +
                         " '" + pdf + "' - 2>/dev/null");
  EXPECT_NE(last.find("line 1000000"), std::string::npos) << last;
}

TEST_F(PdfExport, CommandTakesItsQuotedArgumentAsTheFileName) {
  coloured_c_buffer();
  const std::string pdf = dir_ + "/named.pdf";
  std::string arg = " \"" + pdf + "\" ignored";
  EXPECT_TRUE(w->export_to_PDF(0, const_cast<char*>(arg.c_str())));
  EXPECT_EQ(quelm_test::read_file(pdf).compare(0, 5, "%PDF-"), 0);
}

TEST_F(PdfExport, AnUnwritablePlaceLeavesNoFileAndSaysWhy) {
  coloured_c_buffer();
  const std::string missing = dir_ + "/no/such/dir/out.pdf";
  QuelmWidget::last_message.clear();
  EXPECT_FALSE(w->export_to_PDF(0, const_cast<char*>(missing.c_str())));
  EXPECT_FALSE(exists(missing));
  EXPECT_NE(QuelmWidget::last_message.find("Cannot create '" + missing + "'"), std::string::npos)
      << QuelmWidget::last_message;
}

TEST_F(PdfExport, AFullFileSystemLeavesNoPartialFile) {
  const std::string mnt = dir_ + "/full";
  ASSERT_EQ(mkdir(mnt.c_str(), 0700), 0);
  if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=8k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount rights)";
  struct Unmount {
    std::string at;
    ~Unmount() { umount(at.c_str()); }
  } unmount{mnt};
  std::string text;
  for (int i = 0; i < 3000; i++)
    text += "a line of text that does not compress to nothing " + std::to_string(i * 7919) + "\n";
  set_text(text);
  const std::string pdf = mnt + "/big.pdf";
  QuelmWidget::last_message.clear();
  EXPECT_FALSE(w->export_to_PDF(0, const_cast<char*>(pdf.c_str())));
  EXPECT_EQ(run("ls -A '" + mnt + "'"), "");
  EXPECT_NE(QuelmWidget::last_message.find("Cannot create"), std::string::npos);
}

TEST_F(PdfExport, EncipheredBufferIsNotWrittenInPlain) {
  coloured_c_buffer();
  w->file_flags |= FF_CIPHER;
  const std::string pdf = dir_ + "/secret.pdf";
  QuelmWidget::last_message.clear();
  EXPECT_FALSE(w->export_to_PDF(0, const_cast<char*>(pdf.c_str())));
  EXPECT_FALSE(exists(pdf));
  EXPECT_EQ(QuelmWidget::last_message, "Enciphered buffer: not exported to PDF");
  QuelmWidget::pdf_viewer_cmd = const_cast<char*>("true");
  EXPECT_FALSE(w->view_PDF(0, nullptr));
}

// The view command writes the fixed name only when it is free or the user's own file, and
// then for the user's eyes alone; a link there (even the user's own) is left as it is and
// the buffer goes to a private file.
TEST_F(PdfExport, ViewWritesAFileOnlyTheUserReads) {
  coloured_c_buffer();
  QuelmWidget::pdf_viewer_cmd = nullptr;
  EXPECT_FALSE(w->view_PDF(0, nullptr));
  EXPECT_EQ(QuelmWidget::last_message, "No PDF viewer defined.");

  quelm_test::ViewFileLock lock;
  const char* fixed = quelm_test::VIEW_FILE;
  // The name is the machine's: another user's file there (their own view) is not taken away,
  // and the cases below need the name free or this user's.
  struct stat held;
  const long other = quelm_test::view_file_of_another_user();
  if (other >= 0 || (lstat(fixed, &held) == 0 && held.st_uid != geteuid() && unlink(fixed) != 0))
    GTEST_SKIP() << fixed << " belongs to user " << (other >= 0 ? other : long(held.st_uid))
                 << ": the fixed name cannot be made free for this test";
  const std::string victim = dir_ + "/victim";
  ASSERT_TRUE(quelm_test::write_file(victim, "keep"));
  const std::string viewer = quelm_test::recording_viewer(dir_);
  QuelmWidget::pdf_viewer_cmd = const_cast<char*>(viewer.c_str());
  const mode_t saved_umask = umask(022);
  struct {
    const char* what;
    bool link;        // the user's own link to victim at the fixed name
    bool old_public;  // an older file of the user's, readable by all, at the fixed name
    bool fixed_name;  // the fixed name is what the viewer gets
  } cases[] = {
      {"free", false, false, true},
      {"an older file of the user's", false, true, true},
      {"a link", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(fixed);
    if (c.link) {
      ASSERT_EQ(symlink(victim.c_str(), fixed), 0);
    }
    if (c.old_public) {
      ASSERT_TRUE(quelm_test::write_file(fixed, "old"));
      ASSERT_EQ(chmod(fixed, 0644), 0);
    }
    std::string shown = quelm_test::view_and_wait(w, dir_);
    ASSERT_FALSE(shown.empty()) << QuelmWidget::last_message;
    EXPECT_EQ(c.fixed_name, shown == fixed) << shown;
    struct stat st;
    ASSERT_EQ(lstat(shown.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(quelm_test::read_file(dir_ + "/copy.pdf").compare(0, 5, "%PDF-"), 0);
    EXPECT_EQ(quelm_test::read_file(victim), "keep");
    if (c.link) {
      ASSERT_EQ(lstat(fixed, &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    if (shown != fixed) unlink(shown.c_str());
  }
  umask(saved_umask);
}

}  // namespace
