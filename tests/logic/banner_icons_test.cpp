// The banner's picture for each buffer state, the storage cycle and the spelling flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/logic/banner_icons.h"

namespace {

using banner::BufferState;

BufferState state(bool ro, bool mod, bool utf8, bool wrap, bool repl, int flags) {
  BufferState s;
  s.read_only = ro;
  s.modified = mod;
  s.utf8_mode = utf8;
  s.auto_wrap = wrap;
  s.replace_mode = repl;
  s.file_flags = flags;
  return s;
}

TEST(BannerIcons, EachButtonFollowsTheBufferFlags) {
  struct Row {
    BufferState s;
    banner::Icon modified, charset, ends, wrap, replace, storage;
  } rows[] = {
      {state(false, false, false, false, false, 0), banner::PT_VERT, banner::ISO1, banner::UNX,
       banner::LLM, banner::INS, banner::STD},
      {state(false, true, false, false, false, 1), banner::PT_ROUGE, banner::ISO1, banner::UNX,
       banner::LLM, banner::INS, banner::STD},
      // Read-only wins over modified.
      {state(true, true, false, false, false, 4), banner::PT_BLEU, banner::ASCII, banner::UNX,
       banner::LLM, banner::INS, banner::STD},
      {state(true, false, false, true, true, 4 | 16), banner::PT_BLEU, banner::ASCII, banner::DOS,
       banner::AWM, banner::REPL, banner::STD},
      // UTF-8 mode shows utf8 whatever the file was; text with other bits is not "ascii".
      {state(false, false, true, false, false, 4 | 32), banner::PT_VERT, banner::UTF8, banner::UNX,
       banner::LLM, banner::INS, banner::ZIP},
      {state(false, false, false, false, false, 4 | 1 | 64), banner::PT_VERT, banner::ISO1,
       banner::UNX, banner::LLM, banner::INS, banner::CRYPT},
      {state(false, false, false, false, false, 2 | 16 | 96), banner::PT_VERT, banner::ISO1,
       banner::DOS, banner::LLM, banner::INS, banner::ZIPCRYPT},
      // Only the low three bits count for "text only".
      {state(false, false, false, false, false, 8 | 4), banner::PT_VERT, banner::ASCII, banner::UNX,
       banner::LLM, banner::INS, banner::STD},
  };
  int i = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE("row " + std::to_string(i++));
    EXPECT_EQ(banner::modified_icon(r.s), r.modified);
    EXPECT_EQ(banner::charset_icon(r.s), r.charset);
    EXPECT_EQ(banner::line_ends_icon(r.s), r.ends);
    EXPECT_EQ(banner::wrap_icon(r.s), r.wrap);
    EXPECT_EQ(banner::replace_icon(r.s), r.replace);
    EXPECT_EQ(banner::storage_icon(r.s), r.storage);
  }
}

TEST(BannerIcons, StorageCyclesThroughFourFormsKeepingOtherBits) {
  const char* expected[] = {"Compressed", "Crypted", "Compressed then crypted",
                            "Standard: uncompressed, uncrypted"};
  const int storage[] = {32, 64, 96, 0};
  int flags = 2 | 4 | 16;
  for (int i = 0; i < 4; i++) {
    const char* msg = nullptr;
    flags = banner::next_storage(flags, &msg);
    ASSERT_NE(msg, nullptr);
    EXPECT_STREQ(msg, expected[i]);
    EXPECT_EQ(flags & 96, storage[i]);
    EXPECT_EQ(flags & ~96, 2 | 4 | 16);
  }
}

TEST(BannerIcons, SpellingFlagFromModeThenSubModes) {
  using banner::LangPair;
  std::vector<LangPair> none;
  EXPECT_EQ(banner::spelling_flag(false, 0, {0, 1}, none), -1);  // off
  EXPECT_EQ(banner::spelling_flag(true, 0, {0, 1}, none), 0);    // main: French
  EXPECT_EQ(banner::spelling_flag(true, 1, {0, 1}, none), 1);    // alternate: English
  EXPECT_EQ(banner::spelling_flag(true, 0, {127, 127}, none), -1);
  // An unknown language looks at the sub-modes in order, for the same kind.
  std::vector<LangPair> subs = {{127, 127}, {127, 5}, {2, 3}};
  EXPECT_EQ(banner::spelling_flag(true, 0, {127, 127}, subs), 2);
  EXPECT_EQ(banner::spelling_flag(true, 1, {127, 127}, subs), 5);
  // A language outside the six flags shows the "off" picture rather than a wrong flag.
  EXPECT_EQ(banner::spelling_flag(true, 0, {9, 127}, none), -1);
}

}  // namespace
