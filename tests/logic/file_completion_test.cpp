// The file prompt's completion rules: matching typed names against names on disk, alone.
#include <gtest/gtest.h>

#include <string>

#include "shell/logic/file_completion.h"

namespace {

// "\xE9" is é as the prompt line holds it (Latin-1); "\xC3\xA9" is é as a name on disk has it.
struct PrefixCase {
  const char* name;
  const char* prefix;
  bool folded;  // matches when case and accents fold
  bool exact;   // matches byte for byte (a Latin-1 letter still meets its UTF-8 form)
};

const PrefixCase kPrefixCases[] = {
    {"Makefile", "make", true, false},
    {"Makefile", "Make", true, true},
    {"Makefile", "", true, true},
    {"abc", "abcd", false, false},
    {"abc", "abd", false, false},
    {"\xC3\xA9t\xC3\xA9.txt", "\xE9t", true, true},
    {"\xC3\xA9t\xC3\xA9.txt", "\xC3\xA9t", true, true},
    {"\xC3\xA9t\xC3\xA9.txt", "et", true, false},
    {"\xC3\x89T\xC3\x89", "\xE9t\xE9", true, false},
    {"\xE9t\xE9", "\xC3\xA9t", true, true},
    // 長 (E9 95 B7) is one character: its lead byte is no é, nor an e once folded.
    {"\xE9\x95\xB7\xE3\x81\x84.txt", "\xE9\x95\xB7", true, true},
    {"\xE9\x95\xB7\xE3\x81\x84.txt", "e", false, false},
    {"\xE9\x95\xB7\xE3\x81\x84.txt", "\xE9", false, false},
    {"\xC3\xA9t\xC3\xA9.txt", "\xE9\x95\xB7", false, false},
    {"egg", "\xE9\x95\xB7", false, false},
};

TEST(FileCompletion, PrefixMatchesFoldedOrExact) {
  for (const PrefixCase& c : kPrefixCases) {
    EXPECT_EQ(file_completion::has_prefix(c.name, c.prefix, false), c.folded)
        << c.name << " / " << c.prefix;
    EXPECT_EQ(file_completion::has_prefix(c.name, c.prefix, true), c.exact)
        << c.name << " / " << c.prefix;
  }
}

struct CoveredCase {
  const char* name;
  const char* prefix;
  bool exact;
  size_t bytes;
};

const CoveredCase kCoveredCases[] = {
    {"Makefile", "MAKEX", false, 4},
    {"Makefile", "MAKEX", true, 1},
    {"abc", "abc", true, 3},
    {"ab", "abc", true, 2},
    {"abc", "", false, 0},
    // The typed Latin-1 é covers the two bytes of its UTF-8 form.
    {"\xC3\xA9t\xC3\xA9.txt", "\xE9t", false, 3},
    {"\xC3\xA9t\xC3\xA9.txt", "ET\xC9", false, 5},
    // A common prefix never ends inside a character: 長い and 長さ share 長 (and the first two
    // bytes of い and さ, which are no character).
    {"\xE9\x95\xB7\xE3\x81\x84.txt", "\xE9\x95\xB7\xE3\x81\x95.txt", true, 3},
    {"\xE9\x95\xB7\xE3\x81\x84.txt", "\xE9\x95\xB7\xE3\x81\x95.txt", false, 3},
    {"\xE9\x95\xB7", "egg", false, 0},
};

TEST(FileCompletion, CoveredBytesCountTheNamesOwnBytes) {
  for (const CoveredCase& c : kCoveredCases)
    EXPECT_EQ(file_completion::covered_bytes(c.name, c.prefix, c.exact), c.bytes)
        << c.name << " / " << c.prefix << (c.exact ? " exact" : " folded");
}

TEST(FileCompletion, DiskNameIsUtf8AndKeepsUtf8) {
  EXPECT_EQ(file_completion::disk_name("plain.txt"), "plain.txt");
  EXPECT_EQ(file_completion::disk_name("\xE9t\xE9.txt"), "\xC3\xA9t\xC3\xA9.txt");
  EXPECT_EQ(file_completion::disk_name("\xC3\xA9t\xC3\xA9.txt"), "\xC3\xA9t\xC3\xA9.txt");
}

TEST(FileCompletion, FoldLowersAndDropsAccentsUnlessExact) {
  EXPECT_EQ(file_completion::fold('A', false), 'a');
  EXPECT_EQ(file_completion::fold(0xC9, false), 'e');  // É
  EXPECT_EQ(file_completion::fold('A', true), 'A');
  EXPECT_EQ(file_completion::fold(0xC9, true), 0xC9);
}

}  // namespace
