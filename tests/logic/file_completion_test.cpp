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
