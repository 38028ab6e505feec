// The internal character code: encoding detection and both conversions.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "widget/logic/charcode.h"

namespace {

using charcode::FT_BINARY;
using charcode::FT_CRLF;
using charcode::FT_ISO;
using charcode::FT_TEXT;
using charcode::FT_UTF8;

int type_of(const std::string& s) {
  return charcode::file_type(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// A file's bytes read into the code (both conversions on).
std::string read_in(const std::string& s, charcode::FileDecode* info = nullptr) {
  std::vector<unsigned char> b(s.begin(), s.end());
  charcode::FileDecode r = charcode::decode_file(b.data(), b.size(), true, true);
  if (info) *info = r;
  return std::string(b.begin(), b.begin() + long(r.length));
}

std::string write_out(const std::string& text, bool utf8, bool crlf,
                      const std::vector<unsigned char>* attrs = nullptr) {
  std::string out;
  charcode::encode_text(reinterpret_cast<const unsigned char*>(text.data()),
                        attrs ? attrs->data() : nullptr, text.size(), utf8, crlf, out);
  return out;
}

std::string paste(const std::string& s) {
  std::vector<unsigned char> out(s.size() + 1);
  size_t n = charcode::decode_paste(reinterpret_cast<const unsigned char*>(s.data()), out.data(),
                                    s.size());
  return std::string(out.begin(), out.begin() + long(n));
}

std::string clip(const std::string& s) {
  std::vector<unsigned char> out(4 * s.size() + 1);
  size_t n =
      charcode::iso2utf8(reinterpret_cast<const unsigned char*>(s.data()), out.data(), s.size());
  return std::string(out.begin(), out.begin() + long(n));
}

std::string lf_to_crlf_for_test(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Reads a file's bytes and writes them back as the buffer would be saved.
std::string round_trip(const std::string& file) {
  charcode::FileDecode info;
  std::string text = read_in(file, &info);
  return write_out(text, info.utf8_mode, info.crlf);
}

TEST(CharcodeFileType, Table) {
  struct Case {
    std::string bytes;
    int type;
  } cases[] = {
      {"", FT_TEXT},
      {"a\r\nb\n", FT_TEXT | FT_CRLF},  // one pair > 1 lone LF / 2
      {"a\r\nb\nc\n", FT_TEXT},         // one pair, two lone LFs
      {"caf\xC3\xA9", FT_UTF8},
      {"e\xE9t", FT_ISO},  // 0xE9 before ASCII is a Latin-1 letter
      {"\x80"
       "123456789",
       FT_BINARY},  // 1 bad > 10/14
      {"\x80"
       "1234567890123",
       FT_TEXT},  // 1 bad <= 14/14
      {"\xA4\xAB\xBB", FT_ISO},
      {"\xF8\xFF", FT_BINARY},
      {"\xF0\x9F\x98\x80", FT_UTF8},
      {"abcdefghijklmnopqrstuvwxyz\xE2\x82", FT_TEXT},  // cut at the end: a sign, a bad byte
      {"\xC3", FT_BINARY},  // a lone lead byte at the end is bad, and 1 > 1/14
  };
  for (const Case& c : cases)
    EXPECT_EQ(type_of(c.bytes), c.type) << testing::PrintToString(c.bytes);
}

TEST(CharcodeRead, ConversionsFromUtf8) {
  charcode::FileDecode info;
  EXPECT_EQ(read_in("caf\xC3\xA9", &info), "caf\xE9");
  EXPECT_TRUE(info.utf8_mode);
  EXPECT_EQ(read_in("\xE2\x82\xAC\xC3\xA9"), "\xA4\xE9");
  EXPECT_EQ(read_in("\xF0\x9F\x98\x80\xC3\xA9"), std::string("\x80\xE9"));
  EXPECT_EQ(read_in("\xC5\x92\xC5\x93\xE2\x80\x99\xC3\xA9"), "\xAA\xBA\xB4\xE9");
  // From a file, Greek mu stays Greek mu; pasted it is the micro sign.
  EXPECT_EQ(read_in("\xCE\xBC\xC3\xA9"), "\xCE\xBC\xE9");
  EXPECT_EQ(paste("\xCE\xBC"), "\xB5");
  EXPECT_EQ(paste("\xCE\xB1"), "\xCE\xB1");
  // Characters outside the code stay raw.
  EXPECT_EQ(read_in("\xE2\x80\x93\xF0\x9F\x8C\x8D"), "\xE2\x80\x93\xF0\x9F\x8C\x8D");
}

TEST(CharcodeRead, InvalidAndTruncatedSequencesAreCopied) {
  // A C2/C3 lead without its continuation is one byte, not half a character.
  const std::string e3 = "\xC3\xA9\xC3\xA9\xC3\xA9";  // enough UTF-8 to outweigh a bad byte
  EXPECT_EQ(paste(e3 + "\xC2\x41"), "\xE9\xE9\xE9\xC2\x41");
  EXPECT_EQ(paste(e3 + "\xC3"), "\xE9\xE9\xE9\xC3");
  // A sequence cut by the end of the data is copied byte for byte.
  EXPECT_EQ(paste("\xC3\xA9\xC3\xA9\xE2\x82"), "\xE9\xE9\xE2\x82");
  EXPECT_EQ(paste(e3 + e3 + "\xF0\x9F\x98"), "\xE9\xE9\xE9\xE9\xE9\xE9\xF0\x9F\x98");
  EXPECT_EQ(paste("\xF0\x9F"), "\xF0\x9F");
  // A file holding such bytes is not read as UTF-8 at all: every byte stays.
  for (const std::string& f : {e3 + "\xC2\x41", e3 + "\xC3",
                               std::string("\xC3\xA9\xC3\xA9\xE2\x82"), e3 + e3 + "\xF0\x9F\x98"}) {
    charcode::FileDecode info;
    EXPECT_EQ(read_in(f, &info), f);
    EXPECT_FALSE(info.utf8_mode);
    EXPECT_EQ(type_of(f), FT_UTF8);  // what the bytes look like has not changed
  }
}

TEST(CharcodeRoundTrip, StrayBytesInUtf8KeepTheFileAsItWas) {
  // UTF-8 text with bytes that are not UTF-8, at the start, the middle and the end:
  // read and written back unchanged, and read in the form detection gives without
  // the UTF-8 sequences (Latin-1 signs make it ISO, other bytes plain text, many
  // of them binary).
  const std::string u = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 na\xC3\xAFve\n";
  struct Case {
    std::string bytes;
    int loaded;  // without CRLF
  };
  const Case cases[] = {
      {"\x85" + u, FT_TEXT},
      {u + "\x85" + u, FT_TEXT},
      {u + "\x85", FT_TEXT},
      {"\xA4" + u + u, FT_ISO},
      {u + "\xA4" + u, FT_ISO},
      {u + u + "\xA4", FT_ISO},
      {"\xE9t\xE9 " + u + u + u, FT_ISO},
      {u + " d\xE9j\xE0 " + u + u, FT_ISO},
      {u + u + u + "caf\xE9", FT_ISO},
      {lf_to_crlf_for_test(u + "\x85" + u), FT_TEXT | FT_CRLF},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\x85", FT_BINARY},  // one bad byte in 7 is too many for text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    charcode::FileDecode info;
    std::string text = read_in(c.bytes, &info);
    EXPECT_EQ(info.type, c.loaded);
    EXPECT_EQ(charcode::loaded_type(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                    c.bytes.size()),
              c.loaded);
    EXPECT_FALSE(info.utf8_mode);
    EXPECT_EQ(round_trip(c.bytes), c.bytes);
  }
  // The same text without the stray byte is still UTF-8.
  charcode::FileDecode info;
  read_in(u + u, &info);
  EXPECT_TRUE(info.utf8_mode);
  EXPECT_EQ(info.type, FT_UTF8);
}

TEST(CharcodeRead, LineEnds) {
  charcode::FileDecode info;
  // Only the CR of a CR LF pair goes; a lone CR is text and comes back.
  EXPECT_EQ(read_in("a\r\nb\rc\r\n", &info), "a\nb\rc\n");
  EXPECT_TRUE(info.crlf);
  EXPECT_EQ(write_out("a\nb\rc\n", false, true), "a\r\nb\rc\r\n");
  EXPECT_EQ(read_in("\xC3\xA9\r\nx\r\r\n", &info), "\xE9\nx\r\n");
  EXPECT_TRUE(info.crlf && info.utf8_mode);
  // LF files keep their CRs.
  EXPECT_EQ(read_in("a\rb\nc\n", &info), "a\rb\nc\n");
  EXPECT_FALSE(info.crlf);
  // So do files that end most lines in CR LF but some in a lone LF: dropping the CRs would
  // lose which lines had one.
  EXPECT_EQ(read_in("a\r\nb\r\nc\nd\r\n", &info), "a\r\nb\r\nc\nd\r\n");
  EXPECT_FALSE(info.crlf);
  EXPECT_EQ(round_trip("a\r\nb\r\nc\nd\r\n"), "a\r\nb\r\nc\nd\r\n");
  // Pasted text drops every CR.
  EXPECT_EQ(paste("a\r\nb\rc"), "a\nbc");
}

TEST(CharcodeRead, BinaryKeepsEveryByte) {
  std::string bin;
  for (int i = 0; i < 64; i++) bin += std::string("\x01\xFF\r\n", 4);
  bin += "\n\n";
  charcode::FileDecode info;
  EXPECT_EQ(read_in(bin, &info), bin);
  EXPECT_EQ(info.type & ~FT_CRLF, FT_BINARY);
  EXPECT_FALSE(info.crlf);
  EXPECT_EQ(round_trip(bin), bin);
}

TEST(CharcodeWrite, SignsEmojiAndLatin1) {
  EXPECT_EQ(write_out("\xA4\xAA\xB4\xBA", true, false), "\xE2\x82\xAC\xC5\x92\xE2\x80\x99\xC5\x93");
  EXPECT_EQ(write_out(std::string("\x80"), true, false), "\xF0\x9F\x98\x80");
  EXPECT_EQ(write_out("\xE9\xA0\xFF", true, false), "\xC3\xA9\xC2\xA0\xC3\xBF");
  // A raw sequence in the buffer goes out unchanged.
  EXPECT_EQ(write_out("\xC3\xA9", true, false), "\xC3\xA9");
  EXPECT_EQ(write_out("\xE2\x80\x93", true, false), "\xE2\x80\x93");
  // A lead byte cut by the end of the text is a Latin-1 letter.
  EXPECT_EQ(write_out("\xE2\xA9", true, false), "\xC3\xA2\xC2\xA9");
  // Without UTF-8 the bytes go as they are.
  EXPECT_EQ(write_out("\xA4\x80\xE9", false, false), "\xA4\x80\xE9");
  EXPECT_EQ(clip("\xA4\x80\xE9z"), "\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA9z");
}

TEST(CharcodeWrite, SoftBreaksAreSpaces) {
  std::string text = "a\nb\n";
  std::vector<unsigned char> attrs = {0, 1, 0, 0};
  EXPECT_EQ(write_out(text, false, true, &attrs), "a b\r\n");
  EXPECT_EQ(write_out(text, false, false, &attrs), "a b\n");
  EXPECT_EQ(write_out(text, true, false, &attrs), "a b\n");
}

TEST(CharcodeTables, EverySymbolAndEmojiBothWays) {
  for (const auto* table : {charcode::utf8_symbols, charcode::utf8_emojis}) {
    for (int i = 0; i < 32; i++) {
      const charcode::SymbolEntry& e = table[i];
      std::string form(e.utf8, size_t(e.len));
      std::string code(1, char(e.code));
      // "é" in front makes the file UTF-8 whatever the row is.
      EXPECT_EQ(read_in("\xC3\xA9" + form), "\xE9" + code) << i;
      EXPECT_EQ(paste(form), code) << i;
      EXPECT_EQ(write_out(code, true, false), form) << i;
      EXPECT_EQ(clip(code), form) << i;
    }
  }
  EXPECT_EQ(charcode::utf8_emojis[0].code, 0x80);
  EXPECT_EQ(charcode::utf8_emojis[31].code, 0x9F);
}

TEST(CharcodeTables, LookUps) {
  EXPECT_EQ(charcode::symbol_to_utf8(0xAA), 1);
  EXPECT_EQ(charcode::symbol_to_utf8(0xBA), 2);
  EXPECT_EQ(charcode::symbol_to_utf8(0xB4), 3);
  EXPECT_EQ(charcode::symbol_to_utf8(0xA4), 0);
  EXPECT_EQ(charcode::symbol_to_utf8('a'), 0);

  const unsigned char euro[] = "\xE2\x82\xAC!";
  const unsigned char* p = euro;
  int len = 10;
  EXPECT_EQ(charcode::utf8_to_symbol(p, 4, &len), 0xA4);
  EXPECT_EQ(p, euro + 3);
  EXPECT_EQ(len, 8);
  // A form longer than the bytes available never matches.
  p = euro;
  EXPECT_EQ(charcode::utf8_to_symbol(p, 2, nullptr), 0);
  EXPECT_EQ(p, euro);
  const unsigned char smile[] = "\xF0\x9F\x98\x8F";
  p = smile;
  EXPECT_EQ(charcode::utf8_to_emoji(p, 4), 0x8C);
  p = smile;
  EXPECT_EQ(charcode::utf8_to_emoji(p, 3), 0);
}

TEST(CharcodeRoundTrip, ValidUtf8ComesBackUnchanged) {
  // Characters whose Latin-1 place the code gives to something else, and Latin-1
  // letters followed by what would read as their continuation bytes.
  const char* cases[] = {
      "\xC3\xA9 \xC2\xA4 currency sign",
      "\xC3\xA9 \xC2\xAA\xC2\xB4\xC2\xBA",
      "\xC3\xA9 C1: \xC2\x80\xC2\x85\xC2\x9F",
      "\xC3\x83\xC2\xA9",                                          // "Ã©", not "é"
      "\xC3\xA2\xC2\xA9\xC2\xA9",                                  // "â©©"
      "\xC3\xB0\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",  // ð and three emoji
      "\xC3\xA3\xE2\x82\xAC\xE2\x82\xAC",                          // ã and two euro signs
      "\xC3\xA0\xC2\xA0\xC2\xA1x",
      "\xCE\xBC\xC3\xA9 \xCE\xB1",
      "line\xC3\xA9\r\nnext\r\n",
      "\xC3\xA9\r\rx\r\n\r\n",
  };
  for (const char* c : cases) EXPECT_EQ(round_trip(c), c) << testing::PrintToString(std::string(c));
}

std::string utf8_of(unsigned cp) {
  std::string s;
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xC0 | (cp >> 6));
    s += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += char(0xE0 | (cp >> 12));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  } else {
    s += char(0xF0 | (cp >> 18));
    s += char(0x80 | ((cp >> 12) & 0x3F));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  }
  return s;
}

TEST(CharcodeRoundTrip, RandomValidUtf8) {
  std::mt19937 rng(2026);
  // Weighted towards the characters the code treats specially.
  std::vector<unsigned> pool = {'a',    '\r',    ' ',     0x80,    0x9F,    0xA0,  0xA4,   0xAA,
                                0xB4,   0xBA,    0xA9,    0xBF,    0xC0,    0xC3,  0xE0,   0xE9,
                                0xF0,   0xF7,    0xFF,    0x152,   0x153,   0x3BC, 0x20AC, 0x2019,
                                0x2013, 0x1F600, 0x1F62F, 0x1F382, 0x1F30D, 0xFFFD};
  for (int round = 0; round < 3000; round++) {
    std::string s = "\xC3\xA9";
    int n = 1 + int(rng() % 12);
    for (int i = 0; i < n; i++) {
      unsigned cp = rng() % 4 ? pool[rng() % pool.size()] : 0x20 + rng() % 0x2FFF;
      if (cp >= 0xD800 && cp < 0xE000) cp = 'x';
      s += utf8_of(cp);
      if (rng() % 4 == 0) s += "a run of plain ASCII\rtext";  // the word-at-a-time paths
    }
    // Lone CRs survive too (no LF here: mixed line ends are made uniform).
    EXPECT_EQ(round_trip(s), s) << testing::PrintToString(s);
  }
}

}  // namespace
