// What a text asks of a buffer's encoding, and ISO-8859 bytes 0x80-0x9F as Windows-1252.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "widget/logic/charcode.h"
#include "widget/logic/text_encoding.h"

namespace {

const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// The text of a UTF-8 buffer as saved.
std::string as_utf8_file(const std::string& code) {
  std::string out;
  charcode::encode_text(bytes(code), nullptr, code.size(), true, false, out);
  return out;
}

// iconv's reading of Windows-1252 bytes, the outside check.
std::string iconv_cp1252(const std::string& s) {
  char in[] = "/tmp/quelm-cp1252-XXXXXX";
  int fd = mkstemp(in);
  if (fd < 0) return "";
  FILE* f = fdopen(fd, "wb");
  fwrite(s.data(), 1, s.size(), f);
  fclose(f);
  std::string out;
  FILE* p = popen((std::string("iconv -f CP1252 -t UTF-8 ") + in).c_str(), "r");
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  remove(in);
  return out;
}

TEST(TextEncoding, BytesOfAnIsoFileBecomeTheirWindows1252Characters) {
  // Every Latin-1 byte and every byte 0x80-0x9F with a character, each after a space so that
  // none is read with the one before as a character kept in UTF-8. The four places the code
  // gives to the ISO-8859-15 signs (euro, the OE ligatures, the right quotation mark) read as
  // those, not as Windows-1252 reads them.
  std::string file;
  for (int c = 0x80; c <= 0xFF; c++) {
    if (text_encoding::c1_undefined(static_cast<unsigned char>(c))) continue;
    if (c == 0xA4 || c == 0xAA || c == 0xB4 || c == 0xBA) continue;
    file += ' ';
    file += char(c);
  }
  std::string code;
  size_t bad = 0;
  ASSERT_TRUE(text_encoding::c1_as_cp1252(bytes(file), file.size(), code, &bad));
  if (system("command -v iconv >/dev/null 2>&1") == 0) {
    EXPECT_EQ(as_utf8_file(code), iconv_cp1252(file));
  }
  // The four: quotation marks, bullet, en dash.
  ASSERT_TRUE(text_encoding::c1_as_cp1252(bytes("\x93\x94\x95\x96"), 4, code));
  EXPECT_EQ(as_utf8_file(code), "\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA2\xE2\x80\x93");
  // The euro sign, the OE ligatures and the right quotation mark take the code's own signs.
  ASSERT_TRUE(text_encoding::c1_as_cp1252(bytes("\x80\x8C\x9C\x92"), 4, code));
  EXPECT_EQ(code, "\xA4\xAA\xBA\xB4");
}

TEST(TextEncoding, TheFiveUndefinedBytesHaveNoCharacter) {
  std::vector<int> undefined;
  for (int c = 0; c < 256; c++)
    if (text_encoding::c1_undefined(static_cast<unsigned char>(c))) undefined.push_back(c);
  EXPECT_EQ(undefined, (std::vector<int>{0x81, 0x8D, 0x8F, 0x90, 0x9D}));
  std::string code = "kept";
  size_t bad = 0;
  EXPECT_FALSE(text_encoding::c1_as_cp1252(bytes("ab\x93 \x8D"), 5, code, &bad));
  EXPECT_EQ(bad, 4u);
  EXPECT_EQ(code, "kept");
  EXPECT_EQ(text_encoding::cp1252_code(0x8D), "");
  EXPECT_EQ(text_encoding::cp1252_utf8(0x41), nullptr);
}

TEST(TextEncoding, AnIsoBufferShowsItsBytesAsTheirCharactersAndTheOthersByTheirCode) {
  std::string shown, file;
  for (int c = 0x80; c <= 0x9F; c++) {
    unsigned char form[4];
    const int n = text_encoding::c1_shown(static_cast<unsigned char>(c), form);
    const std::string got(reinterpret_cast<const char*>(form), size_t(n));
    if (text_encoding::c1_undefined(static_cast<unsigned char>(c))) {
      char code[8];
      snprintf(code, sizeof code, "\\%03o", unsigned(c));
      EXPECT_EQ(got, code);
      continue;
    }
    shown += got;
    file += char(c);
  }
  if (system("command -v iconv >/dev/null 2>&1") == 0) {
    EXPECT_EQ(shown, iconv_cp1252(file));
  }
  unsigned char form[4];
  for (unsigned char c : {'a', '\x7F', '\xA0', '\xE9'})
    EXPECT_EQ(text_encoding::c1_shown(c, form), 0) << int(c);
}

TEST(TextEncoding, OnlyLoneBytesAreTheFilesOwn) {
  struct Case {
    std::string text;
    std::vector<size_t> lone;
  } cases[] = {
      {"\x93x\x94", {0, 2}},
      {"\xC3\x93", {}},               // a character kept in UTF-8 (U+00D3)
      {"\xE2\x80\x9C\x85", {3}},      // U+201C kept in UTF-8, then a lone byte
      {"\xE9\x93 ", {1}},             // a Latin-1 letter that leads nothing
      {"\xF0\x9F\x98\x80\x80", {4}},  // an emoji kept in UTF-8, then a lone byte
      {"\xE2\x80", {1}},              // a sequence cut by the end
      {"plain ASCII text, long enough", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(text_encoding::lone_c1_bytes(bytes(c.text), c.text.size()), c.lone);
    EXPECT_EQ(text_encoding::has_lone_c1(bytes(c.text), c.text.size()), !c.lone.empty());
  }
}

TEST(TextEncoding, WhatNeedsUtf8) {
  struct Case {
    std::string text;
    bool as_emoji, as_bytes;
  } cases[] = {
      {"caf\xE9 \xA4 \xAB ok \xBB", false, false},  // Latin-1 and the code's own signs
      {"\xD0\xB6", true, true},                     // kept in UTF-8
      {"\xC2\xA4", true, true},                     // the currency sign, whose place is the euro's
      {"\x80", true, false},                        // an emoji, or a Windows-1252 euro sign
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(text_encoding::needs_utf8(bytes(c.text), c.text.size(), true), c.as_emoji);
    EXPECT_EQ(text_encoding::needs_utf8(bytes(c.text), c.text.size(), false), c.as_bytes);
  }
  size_t at = 0;
  EXPECT_TRUE(text_encoding::needs_utf8(bytes("ab\xE6\x97\xA5"), 5, false, &at));
  EXPECT_EQ(at, 2u);
}

TEST(TextEncoding, CopiesOfIsoTextGiveTheCharactersOfItsFile) {
  std::vector<unsigned char> out(64);
  const std::string text = "\x93q\x94 \xE9 \x81 \xC3\x93";
  size_t n = text_encoding::iso_bytes_to_utf8(bytes(text), out.data(), text.size());
  EXPECT_EQ(std::string(out.begin(), out.begin() + long(n)),
            "\xE2\x80\x9Cq\xE2\x80\x9D \xC3\xA9 \xC2\x81 \xC3\x93");
}

}  // namespace
