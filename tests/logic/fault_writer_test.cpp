// The fault handler's writer: the stored form it writes slice by slice, with no allocation,
// is the one the ordinary save writes; fixed-area texts never cut silently.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <string>

#include "widget/logic/charcode.h"
#include "widget/logic/cipher.h"
#include "widget/logic/fault_writer.h"
#include "text/logic/file_forms.h"
#include "text/logic/types.h"

namespace {

// What write_stored puts on a descriptor.
std::string written(const std::string& text, const std::string& attrs, bool utf8, bool crlf,
                    bool gzip, const cipher::Tables* tables) {
  FILE* f = tmpfile();
  EXPECT_NE(f, nullptr);
  if (!f) return "";
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const auto* a = attrs.empty() ? nullptr : reinterpret_cast<const unsigned char*>(attrs.data());
  EXPECT_TRUE(fault_writer::write_stored(fileno(f), t, a, text.size(), utf8, crlf, gzip, tables));
  std::string out;
  char buf[65536];
  lseek(fileno(f), 0, SEEK_SET);
  ssize_t r;
  while ((r = read(fileno(f), buf, sizeof buf)) > 0) out.append(buf, size_t(r));
  fclose(f);
  return out;
}

// The ordinary save's form, before compression and cipher.
std::string encoded(const std::string& text, const std::string& attrs, bool utf8, bool crlf) {
  std::string out;
  charcode::encode_text(
      reinterpret_cast<const unsigned char*>(text.data()),
      attrs.empty() ? nullptr : reinterpret_cast<const unsigned char*>(attrs.data()), text.size(),
      utf8, crlf, out);
  return out;
}

TEST(FaultWriter, WritesTheStoredFormOfTheOrdinarySave) {
  // Emoji, the euro sign, Latin letters, a raw UTF-8 sequence and a soft break; repeated so
  // that slices end inside a multi-byte form.
  std::string unit = std::string("ab\x80\xA4\xE9 \xE2\x82\xAC z\nline\n", 17);
  std::string text;
  while (text.size() < 300000) text += unit;
  text += "\xE2\x82";  // a sequence cut by the end of the buffer
  std::string attrs(text.size(), '\0');
  for (size_t i = 0; i < text.size(); i += 97)
    if (text[i] == '\n') attrs[i] = char(StyleAttr::SOFT_BREAK);
  attrs[11] = char(StyleAttr::SOFT_BREAK);

  unsigned char key[cipher::KEY_BYTES];
  cipher::hash_key("secret", key);
  static cipher::Tables tables;
  cipher::build_tables(key, tables);

  struct Case {
    bool utf8, crlf, gzip, cipher;
  } cases[] = {{false, false, false, false}, {true, false, false, false},
               {false, true, false, false},  {true, true, false, false},
               {true, true, true, false},    {false, false, true, false},
               {true, false, false, true},   {true, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "utf8 " << c.utf8 << " crlf " << c.crlf << " gzip " << c.gzip
                                    << " cipher " << c.cipher);
    std::string out = written(text, attrs, c.utf8, c.crlf, c.gzip, c.cipher ? &tables : nullptr);
    if (c.cipher) {
      ASSERT_GE(out.size(), 4u);
      ASSERT_TRUE(cipher::has_magic(reinterpret_cast<const unsigned char*>(out.data()), 4));
      out.erase(0, 4);
      cipher::Stream(tables).apply(reinterpret_cast<unsigned char*>(&out[0]), out.size());
    }
    if (c.gzip) {
      std::string plain;
      ASSERT_EQ(file_forms::gunzip(reinterpret_cast<const unsigned char*>(out.data()), out.size(),
                                   size_t(1) << 30, plain),
                file_forms::Gunzip::OK);
      out.swap(plain);
    }
    EXPECT_TRUE(out == encoded(text, attrs, c.utf8, c.crlf));
  }
  // An empty buffer: an empty file, or an empty gzip member.
  EXPECT_EQ(written("", "", true, true, false, nullptr), "");
  std::string empty_gz = written("", "", false, false, true, nullptr);
  std::string plain;
  EXPECT_EQ(file_forms::gunzip(reinterpret_cast<const unsigned char*>(empty_gz.data()),
                               empty_gz.size(), 16, plain),
            file_forms::Gunzip::OK);
  EXPECT_EQ(plain, "");
}

TEST(FaultWriter, AFailedWriteIsReported) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody reads: the write fails (SIGPIPE is ignored by the test runner too)
  signal(SIGPIPE, SIG_IGN);
  const unsigned char text[] = "abc";
  EXPECT_FALSE(fault_writer::write_stored(fds[1], text, nullptr, 3, false, false, false, nullptr));
  close(fds[1]);
}

TEST(FaultWriter, FixedTextNeverCutsSilently) {
  char area[16];
  fault_writer::FixedText t(area, sizeof area);
  t.add("x = ").add_int(-1234567).add(" ").add_int(0);
  EXPECT_TRUE(t.ok());
  EXPECT_STREQ(t.c_str(), "x = -1234567 0");
  t.add("toolong");  // 14 + 7 bytes do not fit in 15
  EXPECT_FALSE(t.ok());
  EXPECT_STREQ(t.c_str(), "x = -1234567 0");
  t.cut_to(4);
  EXPECT_STREQ(t.c_str(), "x = ");
  t.clear();
  t.add_int(-9223372036854775807LL - 1);
  EXPECT_FALSE(t.ok());  // 20 characters
  t.clear();
  t.add_int(123456789012345LL);
  EXPECT_TRUE(t.ok());
  EXPECT_STREQ(t.c_str(), "123456789012345");
}

}  // namespace
