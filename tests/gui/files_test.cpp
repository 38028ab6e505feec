// Loading and saving a widget's buffer in every stored form: the round-trip
// matrix (checked with gzip and iconv), keys, damaged files and failing saves.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "shell/QuelmEdit.h"
#include "support/stored_forms.h"
#include "support/test_env.h"
#include "support/widget_fixture.h"
#include "widget/logic/charcode.h"
#include "widget/logic/cipher.h"
#include "text/logic/file_forms.h"

namespace {

using quelm_test::crypt_magic;
using quelm_test::encipher;
using quelm_test::gzip_bytes;
using quelm_test::stored_form;

// Runs a shell command through popen and returns everything it wrote to standard output, read in
// 4096-byte chunks until fread returns 0. If popen fails the result is empty. The status from
// pclose is dropped, so a failing command shows only as short or empty output.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Puts a CR before every LF, including one that already follows a CR, so callers pass LF-only
// text: "a\nb\n" becomes "a\r\nb\r\n".
std::string lf_to_crlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Each test gets a fresh temporary directory in dir. The key, the key prompt and last_message are
// static members of QuelmWidget, shared by every widget and every test, so they are reset both
// before and after each test.
class Files : public quelm_test::WidgetFixture {
 protected:
  std::string dir;

  void SetUp() override {
    WidgetFixture::SetUp();
    dir = quelm_test::make_temp_dir("files");
    // Dropping any key hashed by an earlier test keeps the "Key needed" cases from loading with
    // it.
    QuelmWidget::forget_crypt_key();
    // A default-constructed WindowServices supplies the default prompt, undoing any lambda an
    // earlier test installed.
    QuelmWidget::window_services.prompts.key_prompt = WindowServices().prompts.key_prompt;
    QuelmWidget::last_message.clear();
  }
  void TearDown() override {
    QuelmWidget::forget_crypt_key();
    QuelmWidget::window_services.prompts.key_prompt = WindowServices().prompts.key_prompt;
    // dir_umask points into a string owned by a test's stack, so it is cleared before that string
    // is gone.
    QuelmEdit::dir_umask = nullptr;
    WidgetFixture::TearDown();
  }

  // Opens the file in binary mode and hands the stream, with the path as its name, to load_file.
  // Returns false without calling load_file when the open fails. The stream is closed here, not by
  // load_file.
  bool load(QuelmWidget* v, const std::string& path, bool raw = false) {
    FILE* fp = fopen(path.c_str(), "rb");
    if (!fp) return false;
    bool ok = v->load_file(fp, path.c_str(), raw);
    fclose(fp);
    return ok;
  }
  // The same loader, aimed at the fixture's own widget w.
  bool load(const std::string& path, bool raw = false) { return load(w, path, raw); }

  // Copies the buffer bytes from buf_start to buf_end with no conversion, so CRs dropped or bytes
  // re-encoded by a load are visible to the checks.
  std::string text_of(QuelmWidget* v) const {
    return std::string(reinterpret_cast<const char*>(v->buf_start),
                       size_t(v->buf_end - v->buf_start));
  }

  // Gives the buffer a file name without loading anything; auto_save_file builds its "#" copy from
  // this name. The old name is freed, and the length is kept in step with the new string.
  void name_buffer(const std::string& path) {
    free(w->file_name);
    w->file_name = strdup(path.c_str());
    w->file_name_len = int(path.size());
  }
};

// One row of the round-trip matrix: the file type the load must detect, and the name iconv is
// given to read the saved plain file.
struct Encoding {
  const char* name;
  std::string lf_text;  // the file's bytes with LF line ends
  int type;
  const char* iconv_from;  // null: no outside check
};

// Covers 4 encodings, 2 line-end styles and 4 stored forms, so 32 saves in all. Each save is
// undone by hand, checked with gzip and iconv, then read back by a second widget and saved again.
TEST_F(Files, RoundTripMatrix) {
  // Three copies of every byte value from 0 to 255, then a newline, 769 bytes in all. It holds
  // NULs and lone CRs, so the load must find it binary.
  std::string bin;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 256; c++) bin += char(c);
  bin += "\n";
  const Encoding encodings[] = {
      {"ISO-8859-15", "Caf\xE9 \xE0 la cr\xE8me \xA4 10 \xAB ok \xBB\nd\xE9j\xE0 vu\n", FT_ISO8859,
       "ISO-8859-15"},
      {"UTF-8",
       "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\x93 \xC2\xA4 \xC3\x83\xC2\xA9\n"
       "\xC5\x93uvre \xE2\x80\x99 \xCE\xBC \xC2\x85\n",
       FT_UTF8, "UTF-8"},
      {"text", "plain ascii\nsecond line\tand a tab\n", FT_TEXT, "ASCII"},
      {"binary", bin, FT_BINARY, nullptr},
  };
  // Plain, gzip only, cipher only, and both. Each value is OR'd into file_flags before the save.
  const int forms[] = {0, FF_GZIP, FF_CIPHER, FF_GZIP | FF_CIPHER};
  // One key serves every enciphered form, and the checks below decipher with the same string.
  QuelmWidget::hash("matrix key");
  // n numbers the source files: one per encoding and line-end style, 8 in all.
  int n = 0;
  for (const Encoding& e : encodings) {
    for (bool crlf : {false, true}) {
      // Binary data keep their bytes: no line-end conversion is recorded for them.
      const bool converts_crlf = crlf && e.type != FT_BINARY;
      // With crlf every LF on disk is preceded by a CR.
      const std::string source = crlf ? lf_to_crlf(e.lf_text) : e.lf_text;
      const std::string plain = dir + "/src" + std::to_string(n++);
      ASSERT_TRUE(quelm_test::write_file(plain, source));
      for (int form : forms) {
        SCOPED_TRACE(std::string(e.name) + (crlf ? " CRLF" : " LF") + " form " +
                     std::to_string(form));
        // The file is reloaded for each form because the last pass OR'd a form bit into
        // file_flags. Loading the plain file resets the flags to what its bytes show.
        ASSERT_TRUE(load(plain));
        const std::string text = text_of(w);
        // A plain file gives the type alone, plus FT_CRLF when its line ends were converted. No
        // form bit is set.
        EXPECT_EQ(w->file_flags, e.type | (converts_crlf ? FT_CRLF : 0));
        EXPECT_EQ(w->crlf != 0, converts_crlf);
        EXPECT_EQ(w->utf8_mode != 0, e.type == FT_UTF8);
        if (converts_crlf) {
          // Every CR in these sources comes right before an LF, so after conversion none is left
          // in the buffer.
          EXPECT_EQ(text.find('\r'), std::string::npos);
        }

        // A form is chosen only by this bit; save_file reads file_flags to decide how to write.
        w->file_flags |= form;
        const std::string out = plain + "." + std::to_string(form);
        std::string why;
        ASSERT_TRUE(w->save_file(out.c_str(), &why)) << why;
        const std::string stored = quelm_test::read_file(out);

        // The bytes on disk, undone form by form, are the source byte for byte.
        std::string inner = stored;
        // The cipher is the outer layer: 4 magic bytes, then the enciphered payload. The test
        // undoes it with the same encipher helper, so applying it twice with one key gives the
        // input back.
        if (form & FF_CIPHER) {
          ASSERT_EQ(inner.substr(0, 4), crypt_magic());
          inner = encipher(inner.substr(4), "matrix key");
          // The first 8 bytes of the text must appear nowhere in the stored file.
          EXPECT_EQ(stored.find(text.substr(0, 8)), std::string::npos);
        }
        // gzip sits inside the cipher, so its header is checked on the deciphered bytes.
        if (form & FF_GZIP) {
          ASSERT_TRUE(file_forms::looks_like_gzip(
              reinterpret_cast<const unsigned char*>(inner.data()), inner.size()));
          // The gzip tool unpacks it (after deciphering, for both forms).
          ASSERT_TRUE(quelm_test::write_file(out + ".gz", inner));
          // The bytes are written to a ".gz" copy so the system gzip tool unpacks them,
          // independently of the editor's own code.
          inner = run("gzip -dc " + out + ".gz");
        }
        // With both layers undone the bytes equal the source, CRs included. A line-end conversion
        // made on load must be reversed on save.
        EXPECT_EQ(inner, source);
        // Only the plain form is a text file iconv can read, and binary data has no encoding to
        // check.
        if (form == 0 && e.iconv_from) {
          // The outside converter reads the file as the encoding it was found to be.
          std::string utf8 = run(std::string("iconv -f ") + e.iconv_from + " -t UTF-8 " + out);
          std::string expect =
              e.type == FT_ISO8859 ? run("iconv -f ISO-8859-15 -t UTF-8 " + plain) : source;
          EXPECT_EQ(utf8, expect);
          // If iconv failed twice, both strings would be empty and compare equal; this rules that
          // out.
          EXPECT_FALSE(utf8.empty());
        }

        // Read back in a second widget: same text, same flags, same bytes when saved.
        QuelmWidget other(0, 0, 200, 100);
        ASSERT_TRUE(load(&other, out));
        EXPECT_EQ(text_of(&other), text);
        EXPECT_EQ(other.file_flags, w->file_flags);
        EXPECT_EQ(other.crlf, w->crlf);
        EXPECT_EQ(other.utf8_mode, w->utf8_mode);
        // A well-formed file never leaves the widget read-only; contrast the damaged gzip test.
        EXPECT_EQ(other.read_only, 0);
        const std::string again = out + ".again";
        ASSERT_TRUE(other.save_file(again.c_str(), &why)) << why;
        // A second save must match the first byte for byte. This holds only if the load recovers
        // everything save uses: the flags, crlf and utf8_mode.
        EXPECT_EQ(quelm_test::read_file(again), stored);
      }
    }
  }
}

// Bytes enciphered outside the editor, with the magic put in front, must decipher with a key
// hashed from the same string.
TEST_F(Files, CipherFileWrittenElsewhereReads) {
  // Enciphered bytes computed by tests/tools/cipher_vectors.py (key "secret",
  // the first 48 bytes of its text).
  const unsigned char enciphered[48] = {0x91, 0x4A, 0xE3, 0x4D, 0xE6, 0x76, 0x9B, 0xF8, 0xEF, 0x82,
                                        0xE9, 0x75, 0x6E, 0x4B, 0xC8, 0xAB, 0x2B, 0x6C, 0x47, 0x94,
                                        0x10, 0x44, 0xE2, 0xB0, 0x11, 0x0D, 0x7C, 0x39, 0x12, 0x97,
                                        0x33, 0x21, 0xA1, 0x3C, 0xBC, 0x91, 0x77, 0x2E, 0x2D, 0x69,
                                        0x4F, 0x96, 0x2A, 0x5F, 0x98, 0x01, 0x5B, 0xF9};
  std::string path = dir + "/v.txt";
  ASSERT_TRUE(quelm_test::write_file(
      path, crypt_magic() + std::string(reinterpret_cast<const char*>(enciphered), 48)));
  QuelmWidget::hash("secret");
  ASSERT_TRUE(load(path));
  EXPECT_EQ(text_of(w), std::string("The quick brown fox jumps over the lazy dog.\nThe"));
  // A cipher-only file records FF_CIPHER next to its detected type, with no gzip bit.
  EXPECT_EQ(w->file_flags, FT_TEXT | FF_CIPHER);
}

TEST_F(Files, OneKeyPerProcess) {
  // After forget_crypt_key a zero first byte means no key. crypt_setup then fails, and get_key
  // returns null.
  EXPECT_EQ(QuelmWidget::crypt_key[0], 0);
  EXPECT_FALSE(QuelmWidget::crypt_setup());  // no key, no tables
  EXPECT_EQ(w->get_key(), nullptr);
  QuelmWidget::hash("");
  std::string empty(QuelmWidget::crypt_key);
  QuelmWidget::hash("zam-k7;6124p");
  EXPECT_EQ(std::string(QuelmWidget::crypt_key), empty);
  // Read as a C string, the key is exactly KEY_BYTES long, so it holds no zero byte before its
  // end.
  EXPECT_EQ(empty.size(), cipher::KEY_BYTES);
  // Setup can run again once the tables exist and still succeeds.
  EXPECT_TRUE(QuelmWidget::crypt_setup());
  EXPECT_TRUE(QuelmWidget::crypt_setup());
  // get_key returns the shared static key buffer itself, so every widget uses the same key.
  EXPECT_EQ(w->get_key(), QuelmWidget::crypt_key);
  // A new key replaces the old one for every later file.
  set_text("text\n");
  // encode_file builds the stored bytes in memory, so the results under two keys can be compared
  // without writing files.
  w->file_flags = FT_TEXT | FF_CIPHER;
  std::string a, b;
  ASSERT_TRUE(w->encode_file(a));
  QuelmWidget::hash("other");
  ASSERT_TRUE(w->encode_file(b));
  EXPECT_NE(a, b);
  // The new key applies at once: the output is the magic followed by the text enciphered with
  // "other".
  EXPECT_EQ(b, crypt_magic() + encipher("text\n", "other"));
}

TEST_F(Files, EncipheredFileWithoutKeyLoadsNothing) {
  std::string path = dir + "/secret.txt";
  ASSERT_TRUE(quelm_test::write_file(path, crypt_magic() + encipher("hidden text\n", "k")));
  // The "|" marks point, both here and in text(true).
  set_text("kept|", true);
  // The default prompt gives no key, so the load fails with "Key needed". The buffer and point are
  // left as they were.
  EXPECT_FALSE(load(path));
  EXPECT_EQ(QuelmWidget::last_message, "Key needed");
  EXPECT_EQ(text(true), "kept|");

  // A cancelled prompt is the same; a typed key is asked once for the process.
  static int asked;
  static const char* answer;
  asked = 0;
  answer = nullptr;
  // The prompt counts its calls and returns answer; a null answer counts as cancelled.
  QuelmWidget::window_services.prompts.key_prompt = [](QuelmWidget*) -> const char* {
    asked++;
    return answer;
  };
  // The prompt is asked once and returns null. The load fails and "kept" survives.
  EXPECT_FALSE(load(path));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(text(), "kept");
  answer = "k";
  // The typed key matches, so the file deciphers. The key is kept for the rest of the process.
  ASSERT_TRUE(load(path));
  EXPECT_EQ(text(), "hidden text\n");
  EXPECT_EQ(w->file_flags, FT_TEXT | FF_CIPHER);
  // A second load of the enciphered file reuses the kept key: asked stays at 2.
  ASSERT_TRUE(load(path));
  EXPECT_EQ(asked, 2);
}

// With no key, a save that needs the cipher is refused rather than written in plain. The old file
// keeps its bytes, and modified stays 1 so the edit is not taken as saved.
TEST_F(Files, EncipheredBufferIsNeverSavedPlain) {
  std::string path = dir + "/out.txt";
  ASSERT_TRUE(quelm_test::write_file(path, "previous contents"));
  set_text("secret words\n");
  w->file_flags = FT_TEXT | FF_CIPHER;
  // Both forms carry the cipher bit, so the refusal must not depend on gzip.
  for (int form : {int(FF_CIPHER), FF_CIPHER | FF_GZIP}) {
    w->file_flags = FT_TEXT | form;
    w->modified = 1;
    std::string why;
    EXPECT_FALSE(w->save_file(path.c_str(), &why));
    EXPECT_EQ(why, "Key needed");
    EXPECT_EQ(quelm_test::read_file(path), "previous contents");
    EXPECT_EQ(w->modified, 1);
  }
  // Auto-save refuses as well, and says so.
  name_buffer(path);
  EXPECT_FALSE(w->auto_save_file());
  // No "#" copy may exist, since it would hold the text in plain.
  EXPECT_NE(access((path + "#").c_str(), F_OK), 0);
  EXPECT_NE(QuelmWidget::last_message.find("Key needed"), std::string::npos);
}

// Standard error is captured around all three loads to show that none of them prints a warning.
TEST_F(Files, GzipEdgeCases) {
  testing::internal::CaptureStderr();
  // Several members, as `cat a.gz b.gz` makes.
  std::string multi = dir + "/multi.gz";
  // Two gzip members back to back. The loader must go on after the first member ends and join
  // their text.
  ASSERT_TRUE(quelm_test::write_file(multi, gzip_bytes("one\n") + gzip_bytes("two\n")));
  ASSERT_TRUE(load(multi));
  EXPECT_EQ(text(), "one\ntwo\n");
  EXPECT_EQ(w->file_flags, FT_TEXT | FF_GZIP);
  // 1 MB of zeros: a ratio far over 100:1 is no reason to distrust the file.
  std::string zeros = dir + "/zeros.gz";
  // 1 << 20 is 1048576 zero bytes, which compress to a tiny file.
  ASSERT_TRUE(quelm_test::write_file(zeros, gzip_bytes(std::string(1 << 20, '\0'))));
  ASSERT_TRUE(load(zeros));
  EXPECT_EQ(text(), std::string(1 << 20, '\0'));
  EXPECT_EQ(w->file_flags & FF_GZIP, FF_GZIP);
  // A high ratio does not make the load treat the file as damaged.
  EXPECT_EQ(w->read_only, 0);
  // A 10-byte file that starts like gzip is just bytes.
  std::string ten = dir + "/ten";
  // Ten bytes that begin like a gzip header but hold no data or trailer. They stay ordinary bytes:
  // no FF_GZIP and no error.
  const std::string ten_bytes("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  ASSERT_TRUE(quelm_test::write_file(ten, ten_bytes));
  ASSERT_TRUE(load(ten));
  EXPECT_EQ(text(), ten_bytes);
  EXPECT_EQ(w->file_flags & FF_GZIP, 0);
  EXPECT_EQ(w->read_only, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Files, DamagedGzipLoadsRawAndReadOnly) {
  std::string packed = gzip_bytes("some text\n");
  // In the gzip format the last four bytes of a member hold the unpacked size. Overwriting them
  // makes the trailer disagree with the data.
  std::string forged = packed.substr(0, packed.size() - 4) + std::string("\xFF\xFF\x00\x00", 4);
  std::string path = dir + "/bad.gz";
  ASSERT_TRUE(quelm_test::write_file(path, forged));
  testing::internal::CaptureStderr();
  // The load still succeeds, with the damaged bytes put in the buffer as they are.
  ASSERT_TRUE(load(path));
  // The message, and nothing else: no sizes for the developer.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Corrupted zip file: " + path + "\n");
  EXPECT_EQ(text(), forged);
  // FF_GZIP stays set, which is why the buffer must be made read-only below.
  EXPECT_EQ(w->file_flags & FF_GZIP, FF_GZIP);
  EXPECT_EQ(w->read_only, 1);  // a save would compress the gzip bytes a second time

  // Inside an enciphered file, a damaged gzip stream loads nothing.
  QuelmWidget::hash("k");
  std::string enc = dir + "/bad.enc";
  // This time the damaged gzip stream is wrapped in the cipher under the key just hashed.
  ASSERT_TRUE(quelm_test::write_file(enc, crypt_magic() + encipher(forged, "k")));
  set_text("kept");
  testing::internal::CaptureStderr();
  // Here the whole load fails. last_message names only the base name "bad.enc", while the stderr
  // message above gives the full path.
  EXPECT_FALSE(load(enc));
  // The captured output is discarded; only last_message is checked in this case.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(text(), "kept");
  EXPECT_EQ(QuelmWidget::last_message, "Corrupted zip file: bad.enc");
}

// A FIFO given to load_file and a directory given to insert_file are both refused, and the buffer
// keeps "kept".
TEST_F(Files, OnlyRegularFilesLoad) {
  set_text("kept");
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FILE* fp = fopen(fifo.c_str(), "r+");  // r+ does not block on a FIFO
  ASSERT_NE(fp, nullptr);
  EXPECT_FALSE(w->load_file(fp, fifo.c_str(), false));
  fclose(fp);
  // The message names the file by its base name.
  EXPECT_EQ(QuelmWidget::last_message, "Not a regular file: fifo");
  // The open itself succeeds, as the assert requires, so the refusal has to come from insert_file.
  fp = fopen(dir.c_str(), "r");
  ASSERT_NE(fp, nullptr);
  EXPECT_FALSE(w->insert_file(fp, dir.c_str(), false));
  fclose(fp);
  EXPECT_EQ(text(), "kept");
}

// Files whose line ends are mixed come back byte for byte when saved unedited, in every
// encoding: no line gains or loses a CR. Only a file whose every line ends in CR LF is shown
// without its CRs.
TEST_F(Files, MixedLineEndsRoundTripByteIdentical) {
  // One file of mixed line ends, and whether it should load with its CRs hidden.
  struct Case {
    const char* name;
    std::string bytes;
    bool crlf;  // shown without the CRs of its line ends
  };
  std::string many;
  // 200 lines ending in CR LF, used on both sides of a single lone LF.
  for (int i = 0; i < 200; i++) many += "line " + std::to_string(i) + "\r\n";
  const Case cases[] = {
      {"mostly CR LF, one lone LF", "a\r\nb\r\nc\nd\r\ne\r\n", false},
      {"long CR LF file, lone LF in the middle", many + "lone\n" + many, false},
      {"CR LF, lone LF last", "a\r\nb\r\nc\r\nd\n", false},
      {"CR LF, lone LF first", "\na\r\nb\r\nc\r\n", false},
      {"mostly LF, one CR LF", "a\nb\nc\r\nd\n", false},
      {"CR LF and a lone CR", "a\r\nb\rc\r\n", true},
      {"only CR LF, no final newline", "a\r\nb\r\nc", true},
      {"UTF-8, mostly CR LF, one lone LF", "\xC3\xA9t\xC3\xA9\r\n\xE2\x82\xAC\r\nx\ny\r\n", false},
      {"UTF-8, only CR LF", "\xC3\xA9t\xC3\xA9\r\n\xE2\x82\xAC\r\n", true},
      {"Latin-1, mostly CR LF, one lone LF", "caf\xE9\r\nd\xE9j\xE0\r\nvu\n\xAB x \xBB\r\n", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/mixed" + std::to_string(n++);
    ASSERT_TRUE(quelm_test::write_file(path, c.bytes));
    ASSERT_TRUE(load(path));
    // The CRs are hidden only when every LF has a CR before it. A lone CR elsewhere, or a last
    // line with no newline, does not prevent this.
    EXPECT_EQ(w->crlf != 0, c.crlf);
    // When the CRs are hidden no CR LF pair is left in the buffer; otherwise every pair stays in
    // the text as it was.
    EXPECT_EQ(text().find("\r\n") == std::string::npos, c.crlf);
    std::string why;
    ASSERT_TRUE(w->save_file((path + ".out").c_str(), &why)) << why;
    // Saved without an edit, the file is byte for byte what was read.
    EXPECT_EQ(quelm_test::read_file(path + ".out"), c.bytes);
  }
}

// The file holds CR LF pairs, a UTF-8 sequence and a gzip stream, and none of it is interpreted.
TEST_F(Files, RawLoadKeepsEveryByte) {
  std::string bytes = "a\r\nb\xC3\xA9\r\n" + gzip_bytes("x");
  std::string path = dir + "/raw";
  ASSERT_TRUE(quelm_test::write_file(path, bytes));
  ASSERT_TRUE(load(path, true));
  EXPECT_EQ(text(), bytes);
  // A raw load records FT_TEXT | FT_BINARY and turns on raw_display.
  EXPECT_EQ(w->file_flags, FT_TEXT | FT_BINARY);
  EXPECT_EQ(w->raw_display, 1);
  ASSERT_TRUE(w->save_file((path + ".out").c_str()));
  EXPECT_EQ(quelm_test::read_file(path + ".out"), bytes);
}

TEST_F(Files, LoadResetsThePositionsAndTheModifiedFlag) {
  std::string path = dir + "/a.txt";
  ASSERT_TRUE(quelm_test::write_file(path, "line one\nline two\n"));
  set_text("old te|xt");
  w->modified = 1;
  static int calls;
  calls = 0;
  // The callback counts only the calls that clear the modified state. It is captureless, so the
  // counter is static.
  w->modified_callback = [](QuelmWidget*, bool m) { calls += m ? 0 : 1; };
  name_buffer(path);
  ASSERT_TRUE(load(path));
  // The old text is gone and point sits at the start of the new text.
  EXPECT_EQ(text(true), "|line one\nline two\n");
  EXPECT_EQ(w->modified, 0);
  EXPECT_GE(calls, 1);
  EXPECT_EQ(w->the_mark, w->buf_start);
  // The mark and all seven saved positions go back to the start, so none points into the freed
  // text.
  for (int i = 0; i < 7; i++) EXPECT_EQ(w->saved_positions[i], w->buf_start);
  // The helper checks that the buffer's pointers and tables agree after the load.
  EXPECT_TRUE(quelm_test::buffer_invariants(w));
  // Cleared so the lambda is not called after this test.
  w->modified_callback = nullptr;
}

TEST_F(Files, WritingSoftBreaksEmojiAndLoneCR) {
  set_text("a\nb\n");
  // A soft-break attribute on the first "\n" makes it go out as a space. The second, real newline
  // is written as CR LF.
  w->attr_start[1] = StyleAttr::SOFT_BREAK;
  w->crlf = 1;
  w->file_flags = FT_TEXT | FT_CRLF;
  std::string path = dir + "/soft.txt";
  ASSERT_TRUE(w->save_file(path.c_str()));
  EXPECT_EQ(quelm_test::read_file(path), "a b\r\n");

  // In UTF-8 mode the buffer byte \x80 goes out as the four bytes expected below. The lone CR
  // stays a lone CR, and only the LF gains a CR.
  set_text(std::string("\x80 x\ry\n"));
  w->utf8_mode = 1;
  w->crlf = 1;
  w->file_flags = FT_UTF8 | FT_CRLF;
  ASSERT_TRUE(w->save_file(path.c_str()));
  EXPECT_EQ(quelm_test::read_file(path), "\xF0\x9F\x98\x80 x\ry\r\n");
}

// A 64 KB tmpfs needs the right to mount; without it the test is skipped.
TEST_F(Files, SavingOntoAFullFileSystemLosesNothing) {
  std::string mnt = quelm_test::make_temp_dir("fullfs");
  if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs: " << strerror(errno);
  // The guard unmounts when the test ends, even if an ASSERT leaves early.
  struct Unmount {
    std::string d;
    ~Unmount() { umount(d.c_str()); }
  } guard{mnt};
  std::string path = mnt + "/doc.txt";
  // The 30000-byte old file fits in 64 KB, but 100000 new bytes cannot, so the write fails
  // partway.
  std::string old(30000, 'o');
  ASSERT_TRUE(quelm_test::write_file(path, old));
  set_text(std::string(100000, 'n'));
  w->modified = 1;
  std::string why;
  EXPECT_FALSE(w->save_file(path.c_str(), &why));
  EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
  // The old contents are intact, so the save must not cut the file short before the new bytes are
  // fully written.
  EXPECT_EQ(quelm_test::read_file(path), old);
  EXPECT_EQ(w->modified, 1);
  // Auto-save reports the failure instead of claiming success.
  name_buffer(path);
  EXPECT_FALSE(w->auto_save_file());
  EXPECT_NE(QuelmWidget::last_message.find("Cannot auto-save in '" + path + "#'"),
            std::string::npos)
      << QuelmWidget::last_message;
}

TEST_F(Files, AutoSave) {
  // A buffer with no file name cannot be auto-saved, and the message says so.
  EXPECT_FALSE(w->auto_save_file());
  EXPECT_EQ(QuelmWidget::last_message, "Cannot auto-save the buffer: no filename provided");
  std::string path = dir + "/doc.txt";
  ASSERT_TRUE(quelm_test::write_file(path, "on disk"));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  set_text("edited text\n");
  // The copy is written in the buffer's form, so it is gzip'd here.
  w->file_flags = FT_TEXT | FF_GZIP;
  name_buffer(path);
  EXPECT_TRUE(w->auto_save_file());
  EXPECT_EQ(QuelmWidget::last_message, "auto saved in '" + path + "#'");
  EXPECT_EQ(run("gzip -dc '" + path + "#'"), "edited text\n");
  // Auto-save writes only the "#" copy and never the file itself.
  EXPECT_EQ(quelm_test::read_file(path), "on disk");
  struct stat st;
  ASSERT_EQ(stat((path + "#").c_str(), &st), 0);
  // The copy takes the file's mode 0640.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A copy left with other rights takes the file's rights again.
  ASSERT_EQ(chmod((path + "#").c_str(), 0666), 0);
  EXPECT_TRUE(w->auto_save_file());
  ASSERT_EQ(stat((path + "#").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Files, NewFilesTakeTheDirectoryUmask) {
  // The list gives the directory, then the umask in parentheses. New files there get 0666 & ~027 =
  // 0640.
  std::string list = dir + "(027)";
  QuelmEdit::dir_umask = list.data();
  set_text("x");
  ASSERT_TRUE(w->save_file((dir + "/new.txt").c_str()));
  struct stat st;
  ASSERT_EQ(stat((dir + "/new.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(w->decode_umask((dir + "/new.txt").c_str()), 027);
  // Private copies ask for their own mode.
  ASSERT_TRUE(w->save_file((dir + "/._#new.txt").c_str(), nullptr, 0600));
  ASSERT_EQ(stat((dir + "/._#new.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // A path outside every listed directory gets -1.
  EXPECT_EQ(w->decode_umask("/tmp/x"), -1);
}

TEST_F(Files, SnapshotGoesToTheUndoLog) {
  std::string path = dir + "/snap.txt";
  ASSERT_TRUE(quelm_test::write_file(path, "before"));
  std::vector<unsigned char> block;
  // preserve_file copies the file's current state into block.
  ASSERT_TRUE(file_forms::preserve_file(path.c_str(), block));
  uint64_t end = w->undo_end;
  w->log_saved_file(block);
  // Logging the block grows undo_end by a fixed 37 bytes plus the block's length.
  EXPECT_EQ(w->undo_end, end + 37 + block.size());
}

TEST_F(Files, InsertFileAtPoint) {
  std::string path = dir + "/ins.txt";
  // The inserted file is UTF-8 ("\xC3\xA9").
  ASSERT_TRUE(quelm_test::write_file(path, "caf\xC3\xA9 "));
  set_text("ab|cd", true);
  FILE* fp = fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  EXPECT_TRUE(w->insert_file(fp, path.c_str(), false));
  fclose(fp);
  // The buffer is not UTF-8, so the two-byte é becomes the single byte \xE9. Point ends up after
  // the inserted text.
  EXPECT_EQ(text(true), "abcaf\xE9 |cd");
  EXPECT_EQ(w->utf8_mode, 0) << "the buffer keeps its own encoding";
}

// ---- Enciphered text never reaches the disk in plain ----

// What a saved file holds once its cipher and gzip are undone; fails the test when
// the form is not the one expected (the cipher's magic bytes first).
std::string unstore(const std::string& stored, int form, const char* key) {
  std::string inner = stored;
  if (form & FF_CIPHER) {
    EXPECT_EQ(inner.substr(0, 4), crypt_magic()) << "the file is not enciphered";
    // When the magic is missing, the failure is already recorded, and an empty string is returned
    // instead of deciphering the wrong bytes.
    if (inner.substr(0, 4) != crypt_magic()) return std::string();
    inner = encipher(inner.substr(4), key);
  }
  if (form & FF_GZIP) {
    std::string text;
    // The unpacked text is capped at 1 << 20 bytes, and anything but OK fails the test.
    EXPECT_EQ(file_forms::gunzip(reinterpret_cast<const unsigned char*>(inner.data()), inner.size(),
                                 1 << 20, text),
              file_forms::Gunzip::OK);
    inner = text;
  }
  return inner;
}

// A file inserted into a loaded buffer takes on the buffer's encoding and line ends. It may add
// the cipher, but never takes away the buffer's own form.
TEST_F(Files, InsertingAFileKeepsTheBuffersForm) {
  const char* key = "insert key";
  QuelmWidget::hash(key);
  const std::string iso = "caf\xE9 secret\n", utf8 = "caf\xC3\xA9 secret\n";
  struct Case {
    const char* name;
    std::string buffer_file;  // plain bytes of the buffer's own file
    int form;                 // its storage form
    std::string inserted;     // plain bytes of the inserted file
    int inserted_form;
    bool raw;
    std::string saved;  // the plain bytes saved afterwards
    int saved_form;
  };
  const Case cases[] = {
      {"Latin-1 file into an enciphered Latin-1 buffer", iso, FF_CIPHER, "d\xE9j\xE0 vu\n", 0,
       false, iso + "d\xE9j\xE0 vu\n", FF_CIPHER},
      {"Latin-1 file into an enciphered gzip UTF-8 CRLF buffer", lf_to_crlf(utf8),
       FF_GZIP | FF_CIPHER, "d\xE9j\xE0 vu\n", 0, false,
       lf_to_crlf(utf8 + "d\xC3\xA9j\xC3\xA0 vu\n"), FF_GZIP | FF_CIPHER},
      {"UTF-8 CRLF file into an enciphered Latin-1 buffer", iso, FF_CIPHER,
       "d\xC3\xA9j\xC3\xA0 vu\r\n", 0, false, iso + "d\xE9j\xE0 vu\n", FF_CIPHER},
      {"UTF-8 CRLF file into a gzip UTF-8 buffer", utf8, FF_GZIP, "d\xC3\xA9j\xC3\xA0 vu\r\n", 0,
       false, utf8 + "d\xC3\xA9j\xC3\xA0 vu\n", FF_GZIP},
      {"raw insert into an enciphered UTF-8 CRLF buffer", lf_to_crlf(utf8), FF_CIPHER,
       "raw bytes\n", 0, true, lf_to_crlf(utf8 + "raw bytes\n"), FF_CIPHER},
      {"gzip file into an enciphered buffer", iso, FF_CIPHER, "packed\n", FF_GZIP, false,
       iso + "packed\n", FF_CIPHER},
      // Deciphered text does not go to disk in plain: the buffer becomes enciphered.
      {"enciphered file into a plain buffer", iso, 0, "d\xE9j\xE0 vu\n", FF_CIPHER, false,
       iso + "d\xE9j\xE0 vu\n", FF_CIPHER},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = dir + "/buffer" + std::to_string(n);
    const std::string ins = dir + "/inserted" + std::to_string(n++);
    // stored_form builds the bytes on disk for the given form, using the key hashed above.
    ASSERT_TRUE(quelm_test::write_file(base, stored_form(c.buffer_file, c.form, key)));
    ASSERT_TRUE(quelm_test::write_file(ins, stored_form(c.inserted, c.inserted_form, key)));
    ASSERT_TRUE(load(base));
    const int flags = w->file_flags;
    const unsigned char crlf = w->crlf, utf8_mode = w->utf8_mode, raw_display = w->raw_display;
    // The load must have found the buffer's own form from its bytes.
    ASSERT_EQ(flags & (FF_GZIP | FF_CIPHER), c.form);
    // point and attr_point move together to the end, so the insert appends.
    w->point = w->buf_end;
    w->attr_point = w->attr_end;
    FILE* fp = fopen(ins.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_TRUE(w->insert_file(fp, ins.c_str(), c.raw));
    fclose(fp);
    // The insert may only add form bits: those in saved_form but not in the buffer's form. Only
    // the last case adds one, FF_CIPHER. Inserting a gzip file adds nothing.
    EXPECT_EQ(w->file_flags, flags | (c.saved_form & ~c.form));
    // The buffer keeps its crlf, utf8_mode and raw_display, whatever the inserted file had.
    EXPECT_EQ(w->crlf, crlf);
    EXPECT_EQ(w->utf8_mode, utf8_mode);
    EXPECT_EQ(w->raw_display, raw_display);
    std::string why;
    ASSERT_TRUE(w->save_file(base.c_str(), &why)) << why;
    // Undone, the saved file is in the buffer's terms. A UTF-8 CRLF line put into a Latin-1 LF
    // buffer comes back as "d\xE9j\xE0 vu\n".
    EXPECT_EQ(unstore(quelm_test::read_file(base), c.saved_form, key), c.saved);
  }
}

// A view sharing w's buffer must report the same form and save the same bytes, whether it was made
// before or after the load.
TEST_F(Files, ASecondViewSavesInTheBuffersForm) {
  const char* key = "view key";
  QuelmWidget::hash(key);
  struct Case {
    const char* name;
    std::string file;  // plain bytes
    int form;
  };
  const Case cases[] = {
      {"enciphered Latin-1", "caf\xE9 secret\n", FF_CIPHER},
      {"enciphered gzip UTF-8 CRLF", "caf\xC3\xA9 secret\r\nline two\r\n", FF_GZIP | FF_CIPHER},
      {"gzip CRLF", "plain\r\ntext\r\n", FF_GZIP},
      {"UTF-8 CRLF", "caf\xC3\xA9\r\n", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (bool split_first : {true, false}) {
      SCOPED_TRACE(std::string(c.name) +
                   (split_first ? ", view made before" : ", view made after") + " the load");
      const std::string path = dir + "/view" + std::to_string(n++);
      const std::string stored = stored_form(c.file, c.form, key);
      ASSERT_TRUE(quelm_test::write_file(path, stored));
      QuelmWidget* v = nullptr;
      if (split_first) {
        // Passing w as the last argument makes the new widget a twin of w, as the ASSERT below
        // confirms.
        v = new QuelmWidget(0, 300, 800, 300, false, w);
        win->add(v);
      }
      // The file is always loaded through w, never through the view.
      ASSERT_TRUE(load(path));
      if (!split_first) {
        v = new QuelmWidget(0, 300, 800, 300, false, w);
        win->add(v);
      }
      ASSERT_EQ(v->twin, w);
      // Flags loaded through w must be visible in the view in both orders.
      EXPECT_EQ(v->file_flags, w->file_flags);
      EXPECT_EQ(v->crlf, w->crlf);
      EXPECT_EQ(v->utf8_mode, w->utf8_mode);
      // Saved from either view, the file is what it was.
      for (QuelmWidget* from : {v, w}) {
        std::string why;
        ASSERT_TRUE(from->save_file(path.c_str(), &why)) << why;
        const std::string now = quelm_test::read_file(path);
        EXPECT_EQ(unstore(now, c.form, key), c.file) << (from == v ? "second view" : "first view");
        // Saved from either view, the stored bytes are identical to the original.
        EXPECT_EQ(now, stored);
      }
      // The view is removed and freed in every pass, so each case starts with w alone.
      win->remove(v);
      delete v;
    }
  }
}

// ---- Odd files ----

TEST_F(Files, AnEmptyFileLoadsWithTheDefaultsOfItsMode) {
  // Each case loads a non-empty file first, then an empty one, and checks that nothing from the
  // first load carries over.
  QuelmWidget::hash("empty key");
  const std::string empty = dir + "/empty.txt";
  ASSERT_TRUE(quelm_test::write_file(empty, ""));
  const std::string empty_gz = dir + "/empty.gz";
  ASSERT_TRUE(quelm_test::write_file(empty_gz, gzip_bytes("")));
  struct Case {
    const char* name;
    std::string previous;  // the file loaded before
    bool raw;
    bool mode_utf8;  // the mode's default encoding
    // Points at the path of the file loaded second.
    const std::string* next;
    int flags;  // after the empty file
  };
  const Case cases[] = {
      {"after a UTF-8 CRLF file", "caf\xC3\xA9\r\nx\r\n", false, false, &empty, FT_TEXT},
      {"after a Latin-1 CRLF file", "caf\xE9\r\nx\r\n", false, false, &empty, FT_TEXT},
      {"after binary data", std::string("\x01\xFF\x02\xFE\x00\x03", 6), false, false, &empty,
       FT_TEXT},
      {"after a raw load", "a\r\nb\r\n", true, false, &empty, FT_TEXT},
      {"after an enciphered gzip file",
       crypt_magic() + encipher(gzip_bytes("caf\xC3\xA9\r\n"), "empty key"), false, false, &empty,
       FT_TEXT},
      {"in a mode whose files are UTF-8", "caf\xE9\r\nx\r\n", false, true, &empty, FT_TEXT},
      {"an empty gzip file", "caf\xC3\xA9\r\nx\r\n", false, false, &empty_gz, FT_TEXT | FF_GZIP},
  };
  // The mode's own setting is saved so it can be restored after the loop.
  const bool mode_utf8 = w->main_mode->utf8;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string prev = dir + "/prev" + std::to_string(n++);
    ASSERT_TRUE(quelm_test::write_file(prev, c.previous));
    // The mode's encoding is set before both loads, since an empty file takes its defaults from
    // it.
    w->main_mode->utf8 = c.mode_utf8;
    ASSERT_TRUE(load(prev, c.raw));
    // The empty file resets every setting: FT_TEXT (plus FF_GZIP for empty gzip), no CRLF, no raw
    // display, and the mode's encoding.
    ASSERT_TRUE(load(*c.next));
    EXPECT_EQ(text(), "");
    EXPECT_EQ(w->file_flags, c.flags);
    EXPECT_EQ(w->crlf, 0);
    EXPECT_EQ(w->utf8_mode, c.mode_utf8 ? 1 : 0);
    EXPECT_EQ(w->raw_display, 0);
    // Typed text goes out with plain line ends, in the mode's encoding.
    w->insert_string(reinterpret_cast<const unsigned char*>("a\xE9\nb\n"), 5);
    const std::string out = prev + ".out";
    ASSERT_TRUE(w->save_file(out.c_str()));
    std::string expect = c.mode_utf8 ? "a\xC3\xA9\nb\n" : "a\xE9\nb\n";
    std::string stored = quelm_test::read_file(out);
    // The key passed is unused, because only the gzip bit is undone.
    EXPECT_EQ(c.flags & FF_GZIP ? unstore(stored, FF_GZIP, "") : stored, expect);
  }
  // Restored because main_mode is shared with later tests.
  w->main_mode->utf8 = mode_utf8;
}

TEST_F(Files, FilesWithStrayBytesSaveUnchanged) {
  // UTF-8 text holding single bytes that are not UTF-8: opened and saved without an
  // edit, every file comes back byte for byte, in every stored form.
  const char* key = "stray key";
  QuelmWidget::hash(key);
  const std::string u = "na\xC3\xAFve caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC2\xA4\n";
  // Three stray bytes, at three places, with two line-end styles and four forms: 72 files in all.
  const char strays[] = {'\x85', '\xA4', '\xE9'};
  const int forms[] = {0, FF_GZIP, FF_CIPHER, FF_GZIP | FF_CIPHER};
  int n = 0;
  for (char stray : strays) {
    for (int where = 0; where < 3; where++) {
      for (bool crlf : {false, true}) {
        std::string b = std::string(1, stray);
        // where 0, 1 and 2 put the stray byte at the start, between the two copies of u, and at
        // the end.
        std::string file = where == 0 ? b + u + u : where == 1 ? u + b + u : u + u + b;
        if (crlf) file = lf_to_crlf(file);
        for (int form : forms) {
          SCOPED_TRACE(testing::PrintToString(file) + " form " + std::to_string(form));
          const std::string path = dir + "/stray" + std::to_string(n++);
          const std::string stored = stored_form(file, form, key);
          ASSERT_TRUE(quelm_test::write_file(path, stored));
          ASSERT_TRUE(load(path));
          // One stray byte anywhere keeps the whole file from being taken as UTF-8.
          EXPECT_EQ(w->utf8_mode, 0);
          EXPECT_EQ(w->crlf != 0, crlf);
          std::string why;
          ASSERT_TRUE(w->save_file(path.c_str(), &why)) << why;
          // The file is saved over itself and must match what was written, in its stored form too.
          EXPECT_EQ(quelm_test::read_file(path), stored);
        }
      }
    }
  }
  // Without the stray byte the text is UTF-8 as before.
  const std::string path = dir + "/clean";
  ASSERT_TRUE(quelm_test::write_file(path, u + u));
  ASSERT_TRUE(load(path));
  // Without the stray byte the same text is found to be UTF-8.
  EXPECT_EQ(w->utf8_mode, 1);
  EXPECT_EQ(w->file_flags, FT_UTF8);

  // Loaded by the command in a mode whose files are UTF-8: UTF-8 text with stray
  // bytes is not taken as UTF-8 (it would not come back the same).
  struct ModeCase {
    std::string bytes;
    unsigned char utf8_mode;
  };
  // Even when the mode expects UTF-8, any stray byte forces utf8_mode 0. Plain ASCII with CRLF is
  // valid UTF-8, so it gets 1.
  const ModeCase in_mode[] = {{u + "\x85" + u, 0},
                              {"\xE9" + u + u + u, 0},
                              {lf_to_crlf(u + u + "\xA4"), 0},
                              {u, 1},
                              {"plain ascii\r\n", 1}};
  QuelmMode* m = w->main_mode;
  const bool was_utf8 = m->utf8;
  m->utf8 = true;
  for (const ModeCase& c : in_mode) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const std::string p = dir + "/mode" + std::to_string(n++);
    ASSERT_TRUE(quelm_test::write_file(p, c.bytes));
    // open_regular_file opens the file, and load_opened_file is then given the mode m whose utf8
    // was just set.
    FILE* fp = QuelmWidget::open_regular_file(p.c_str());
    ASSERT_NE(fp, nullptr);
    EXPECT_TRUE(w->load_opened_file(p.c_str(), fp, 1, m));
    fclose(fp);
    EXPECT_EQ(w->utf8_mode, c.utf8_mode);
    ASSERT_TRUE(w->save_file(p.c_str()));
    // Whatever the encoding chosen, the unedited save gives back the bytes.
    EXPECT_EQ(quelm_test::read_file(p), c.bytes);
  }
  m->utf8 = was_utf8;
}

// Runs fn in a child process as the user uid (when running as root) or as
// ourselves; returns its exit status, or -1 when it did not end in time.
int in_child_as(uid_t uid, gid_t gid, int (*fn)(QuelmWidget*), QuelmWidget* w) {
  // On failure to fork, -1 is returned, just as for a child that did not exit.
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // A child still running after 20 seconds is killed by SIGALRM. It then does not count as
    // exited, and -1 is returned.
    alarm(20);
    // Only root changes identity: supplementary groups first, then gid, then uid. Once the uid is
    // dropped, the right to change them is gone. A failure exits with 100.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                           setresuid(uid, uid, uid) != 0))
      _exit(100);
    // fn works on the child's copy of the widget, so the parent's widget is unchanged. _exit skips
    // atexit handlers and stdio flushing in the child.
    _exit(fn(w));
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(Files, AutoSaveOfAReadOnlyFileKeepsWorking) {
  // The copy is replaced at every auto-save: its owner must be able to write it,
  // whatever the rights of the file itself.
  struct Case {
    mode_t file;
    mode_t copy;
  };
  // Expected copy modes: the file's mode with owner write added and the set-user-ID bit dropped,
  // so 0444 gives 0644 and 04755 gives 0755.
  const Case cases[] = {{0444, 0644}, {0400, 0600}, {0440, 0640}, {0640, 0640}, {04755, 0755}};
  // Under root the child runs as another, fixed id, so root's right to write anything cannot hide
  // a failure.
  const uid_t uid = geteuid() == 0 ? 40016 : geteuid();
  const gid_t gid = geteuid() == 0 ? 40016 : getegid();
  std::string shared = quelm_test::make_shared_temp_dir("ro", 0755);
  // The directory belongs to the child's user, so the child can create and replace the copy.
  ASSERT_EQ(chown(shared.c_str(), uid, gid), 0);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << "file mode " << c.file);
    const std::string path = shared + "/doc" + std::to_string(n++) + ".txt";
    ASSERT_TRUE(quelm_test::write_file(path, "on disk\n"));
    ASSERT_EQ(chown(path.c_str(), uid, gid), 0);
    ASSERT_EQ(chmod(path.c_str(), c.file), 0);
    set_text("edited\n");
    name_buffer(path);
    // As the file's owner (never root, who may write anything): twice, with an edit between.
    int status = in_child_as(
        uid, gid,
        [](QuelmWidget* v) -> int {
          if (!v->auto_save_file()) return 1;
          // The edit goes in at point, at the start, which gives "more\nedited\n".
          v->insert_string(reinterpret_cast<const unsigned char*>("more\n"), 5);
          if (!v->auto_save_file()) return 2;
          return 0;
        },
        w);
    EXPECT_EQ(status, 0) << "1: the first auto-save failed, 2: the second one";
    // The second auto-save replaced the first copy.
    EXPECT_EQ(quelm_test::read_file(path + "#"), "more\nedited\n");
    struct stat st;
    ASSERT_EQ(stat((path + "#").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.copy);
    // The copy belongs to the user who wrote it.
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(quelm_test::read_file(path), "on disk\n");
  }
}

TEST_F(Files, AutoSaveNeverFollowsALinkAtTheCopysName) {
  // Another user plants "doc.txt#" in a shared directory, pointing at a file of ours.
  struct Case {
    const char* name;
    mode_t dir_mode;
    bool dangling;
  };
  const Case cases[] = {
      {"in a sticky directory everyone may write", 01777, false},
      {"in a directory everyone may write", 0777, false},
      {"pointing nowhere", 01777, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shared = dir + "/shared" + std::to_string(n);
    const std::string victim = dir + "/victim" + std::to_string(n++);
    // mkdir's mode is cut by the umask, so chmod sets the exact bits afterwards.
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.dir_mode), 0);
    if (!c.dangling) {
      ASSERT_TRUE(quelm_test::write_file(victim, "precious\n"));
      ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    }
    const std::string path = shared + "/doc.txt";
    ASSERT_TRUE(quelm_test::write_file(path, "on disk\n"));
    // The copy's name is taken by a link to victim before the auto-save runs.
    ASSERT_EQ(symlink(victim.c_str(), (path + "#").c_str()), 0);
    if (geteuid() == 0) {
      // When run as root, the link is given to another id, as a link planted by someone else would
      // be.
      ASSERT_EQ(lchown((path + "#").c_str(), 40017, 40017), 0);
    }
    set_text("edited\n");
    name_buffer(path);
    // The result is not checked: the auto-save may refuse or may replace the link. The checks
    // below hold either way.
    w->auto_save_file();
    struct stat st;
    if (c.dangling) {
      // With a dangling link, following it would create victim.
      EXPECT_NE(lstat(victim.c_str(), &st), 0) << "the link's target was created";
    } else {
      EXPECT_EQ(quelm_test::read_file(victim), "precious\n");
      ASSERT_EQ(stat(victim.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    // Where the copy could be written, it replaced the link itself.
    if (lstat((path + "#").c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      EXPECT_EQ(quelm_test::read_file(path + "#"), "edited\n");
      EXPECT_EQ(st.st_uid, geteuid());
    }
  }
}

TEST_F(Files, OddFilesAreNeverOpenedForReading) {
  // A FIFO would block a plain open until some writer came: the editor looks
  // first, without waiting, and reads only regular files.
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {fifo, ENODEV},
      {dir, EISDIR},
      {"/dev/null", ENODEV},
      {dir + "/missing", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Each case runs in a child, so an open that blocks is ended by the alarm instead of hanging
    // the test run.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(5);
      std::string why;
      std::vector<unsigned char> block;
      // preserve_file must succeed only for the missing file and refuse the other odd files.
      bool missing = c.path.find("missing") != std::string::npos;
      // A missing file is one that undoing the save deletes; anything else odd is refused.
      if (file_forms::preserve_file(c.path.c_str(), block, &why) != missing) _exit(3);
      errno = 0;
      if (QuelmWidget::open_regular_file(c.path.c_str())) _exit(1);
      // The reasons are ENODEV for the FIFO and /dev/null, EISDIR for the directory, and ENOENT
      // for the missing file.
      if (errno != c.error) _exit(2);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "blocked on the file";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: opened, 2: wrong reason, 3: snapshot";
  }
  // The regular file opens, and reads from its start.
  const std::string plain = dir + "/plain";
  ASSERT_TRUE(quelm_test::write_file(plain, "text\n"));
  // A regular file opens, and the stream reads from its first byte.
  FILE* fp = QuelmWidget::open_regular_file(plain.c_str());
  ASSERT_NE(fp, nullptr);
  EXPECT_TRUE(w->load_file(fp, plain.c_str(), false));
  fclose(fp);
  EXPECT_EQ(text(), "text\n");
}

}  // namespace
