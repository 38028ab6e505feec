// Stored forms of files: gzip in memory (checked against the gzip tool), the
// saved-file snapshot of undo, and the per-directory umask.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "text/logic/file_forms.h"

namespace {

using file_forms::Gunzip;

// Views the string's bytes as unsigned without copying, so the pointer holds only while s lives
// unchanged.
const unsigned char* u(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// A false return from gzip fails the test, but its output is still returned, so later checks
// report the damage.
std::string gz(const std::string& s) {
  std::string out;
  EXPECT_TRUE(file_forms::gzip(u(s), s.size(), out));
  return out;
}

// out is cleared first so it holds only this call's result. The default cap is 1 GiB of output.
Gunzip gunzip(const std::string& s, std::string& out, size_t max_out = 1 << 30) {
  out.clear();
  return file_forms::gunzip(u(s), s.size(), max_out, out);
}

// Runs a shell command and returns its standard output.
std::string run(const std::string& cmd) {
  std::string out;
  // Only the command's standard output is read, and a failed popen gives an empty string, which
  // then fails the comparison.
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(FileFormsGzip, RoundTripAndTheGzipTool) {
  std::string dir = quelm_test::make_temp_dir("gz");
  std::string text;
  // 5000 repetitive lines, each with a Latin-1 byte, so the packed form must be under a third of
  // the text.
  for (int i = 0; i < 5000; i++) text += "line " + std::to_string(i) + " \xE9\n";
  std::string packed = gz(text);
  ASSERT_TRUE(file_forms::looks_like_gzip(u(packed), packed.size()));
  EXPECT_LT(packed.size(), text.size() / 3);
  // The header is the one zlib's gz functions write: no name, no time, Unix.
  EXPECT_EQ(packed.substr(0, 10), std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10));
  std::string back;
  EXPECT_EQ(gunzip(packed, back), Gunzip::OK);
  EXPECT_EQ(back, text);
  ASSERT_TRUE(quelm_test::write_file(dir + "/a.gz", packed));
  EXPECT_EQ(run("gzip -dc " + dir + "/a.gz"), text);
  // And what the gzip tool writes reads back here.
  ASSERT_TRUE(quelm_test::write_file(dir + "/b", text));
  // Level 9 from the gzip tool, a different encoder, must still decode here.
  std::string tool = run("gzip -9c " + dir + "/b");
  EXPECT_EQ(gunzip(tool, back), Gunzip::OK);
  EXPECT_EQ(back, text);
  // An empty input still makes a full member that decodes to nothing.
  std::string empty = gz("");
  EXPECT_EQ(gunzip(empty, back), Gunzip::OK);
  EXPECT_EQ(back, "");
}

TEST(FileFormsGzip, MultiMemberFilesReadToTheEnd) {
  std::string dir = quelm_test::make_temp_dir("gz");
  // Two complete members laid end to end must decode to both texts in order.
  std::string both = gz("first member\n") + gz("second member\n");
  std::string back;
  EXPECT_EQ(gunzip(both, back), Gunzip::OK);
  EXPECT_EQ(back, "first member\nsecond member\n");
  // The gzip tool agrees.
  ASSERT_TRUE(quelm_test::write_file(dir + "/m.gz", both));
  EXPECT_EQ(run("gzip -dc " + dir + "/m.gz"), back);
  // Zero padding after the last member is ignored, like the tool does.
  EXPECT_EQ(gunzip(both + std::string(64, '\0'), back), Gunzip::OK);
  EXPECT_EQ(back, "first member\nsecond member\n");
}

TEST(FileFormsGzip, HighRatioIsNotCorruption) {
  // 1 MB of zeros packs to about 1 KB: far over 100:1, and perfectly valid.
  std::string zeros(1 << 20, '\0');
  std::string packed = gz(zeros);
  EXPECT_GT(zeros.size() / packed.size(), 100u);
  std::string back;
  EXPECT_EQ(gunzip(packed, back), Gunzip::OK);
  EXPECT_EQ(back, zeros);
  // The limit on the output is exact.
  EXPECT_EQ(gunzip(packed, back, zeros.size()), Gunzip::OK);
  EXPECT_EQ(gunzip(packed, back, zeros.size() - 1), Gunzip::TOO_LARGE);
  EXPECT_EQ(back, "");
}

// A member ends with an 8-byte trailer, CRC-32 then ISIZE, both little-endian. "wrong ISIZE"
// writes 10000 into the size field, and "wrong CRC" flips one bit of the CRC at size-8. The header
// is 10 bytes, so bytes 12 and 13 fall in the deflate data. Non-zero bytes after a member count as
// corruption, unlike zero padding.
TEST(FileFormsGzip, DamageIsCorruption) {
  std::string packed = gz("some text that will be damaged in several ways\n");
  std::string back;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"wrong ISIZE", packed.substr(0, packed.size() - 4) + std::string("\x10\x27\x00\x00", 4)},
      {"wrong CRC",
       [&] {
         std::string b = packed;
         b[b.size() - 8] ^= 1;
         return b;
       }()},
      {"truncated", packed.substr(0, packed.size() - 5)},
      {"damaged data",
       [&] {
         std::string b = packed;
         b[12] = char(0xFF);
         b[13] = char(0xFF);
         return b;
       }()},
      {"trailing garbage", packed + "garbage"},
  };
  for (const Case& c : cases) {
    std::string err;
    // Presetting back to "kept" shows that a failure appends nothing and fills in the error text.
    back = "kept";
    EXPECT_EQ(file_forms::gunzip(u(c.bytes), c.bytes.size(), 1 << 20, back, &err), Gunzip::CORRUPT)
        << c.what;
    EXPECT_EQ(back, "kept") << c.what;  // nothing appended on failure
    EXPECT_FALSE(err.empty()) << c.what;
  }
}

TEST(FileFormsGzip, ShortDataIsNotGzip) {
  // A 10-byte header alone, or with 7 more bytes, is refused. 18 bytes, a header plus room for the
  // 8-byte trailer, is the least accepted.
  std::string ten("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  EXPECT_FALSE(file_forms::looks_like_gzip(u(ten), ten.size()));
  std::string seventeen = ten + "1234567";
  EXPECT_FALSE(file_forms::looks_like_gzip(u(seventeen), seventeen.size()));
  std::string eighteen = ten + "12345678";
  EXPECT_TRUE(file_forms::looks_like_gzip(u(eighteen), eighteen.size()));
}

TEST(FileFormsSavedFile, SnapshotOfAnExistingFile) {
  std::string dir = quelm_test::make_temp_dir("snap");
  std::string path = dir + "/old.txt";
  ASSERT_TRUE(quelm_test::write_file(path, std::string("old\0contents", 12)));
  // Sets an access time of 1000000000 and a modification time of 1100000000 seconds, so the parsed
  // times can be matched exactly.
  struct timeval tv[2] = {{1000000000, 0}, {1100000000, 0}};
  ASSERT_EQ(utimes(path.c_str(), tv), 0);
  std::vector<unsigned char> block;
  ASSERT_TRUE(file_forms::preserve_file(path.c_str(), block));
  // The block is a 20-byte head, the path with its NUL, then the 12 content bytes. Its first int32
  // is the path length plus 1, positive when the file existed.
  ASSERT_EQ(block.size(), 20 + path.size() + 1 + 12);
  int32_t k;
  memcpy(&k, block.data(), 4);
  EXPECT_EQ(k, int32_t(path.size() + 1));
  file_forms::SavedFile s;
  ASSERT_TRUE(file_forms::parse_saved_file(block.data(), block.size(), s));
  EXPECT_TRUE(s.existed);
  EXPECT_EQ(s.atime, 1000000000);
  EXPECT_EQ(s.mtime, 1100000000);
  EXPECT_EQ(s.path, path);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.contents), s.size),
            std::string("old\0contents", 12));

  // The buffer is saved over it; undoing the save brings back contents and times.
  ASSERT_TRUE(quelm_test::write_file(path, "new"));
  // Restoring rewrites the old bytes, embedded NUL included, and puts back the modification time.
  ASSERT_TRUE(file_forms::restore_saved_file(s));
  EXPECT_EQ(quelm_test::read_file(path), std::string("old\0contents", 12));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1100000000);
}

TEST(FileFormsSavedFile, SnapshotOfAMissingFile) {
  std::string dir = quelm_test::make_temp_dir("snap");
  std::string path = dir + "/new.txt";
  std::vector<unsigned char> block;
  time_t before = time(nullptr);
  ASSERT_TRUE(file_forms::preserve_file(path.c_str(), block));
  ASSERT_EQ(block.size(), 20 + path.size() + 1);
  int32_t k;
  memcpy(&k, block.data(), 4);
  // A missing file stores the same length negated and no contents. Its mtime is the time of the
  // snapshot, hence the check against before.
  EXPECT_EQ(k, -int32_t(path.size() + 1));
  file_forms::SavedFile s;
  ASSERT_TRUE(file_forms::parse_saved_file(block.data(), block.size(), s));
  EXPECT_FALSE(s.existed);
  EXPECT_GE(s.mtime, before);
  EXPECT_EQ(s.size, 0u);
  // Undoing the save of a file that did not exist removes it.
  ASSERT_TRUE(quelm_test::write_file(path, "saved"));
  ASSERT_TRUE(file_forms::restore_saved_file(s));
  // Restoring a file that did not exist deletes the saved one.
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  // A directory is not a file to snapshot.
  std::string why;
  // The reason string explains why a directory is refused.
  EXPECT_FALSE(file_forms::preserve_file(dir.c_str(), block, &why));
  EXPECT_NE(why.find("Not a regular file"), std::string::npos);
}

TEST(FileFormsSavedFile, MalformedBlocksAreRefused) {
  // Builds a 20-byte head with k in its first four bytes and appends rest as the path and
  // contents.
  auto block = [](int32_t k, const std::string& rest) {
    std::vector<unsigned char> b(20);
    memcpy(b.data(), &k, 4);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
  };
  struct Case {
    const char* what;
    std::vector<unsigned char> b;
  } cases[] = {
      {"too short", std::vector<unsigned char>(19)},
      {"path past the end", block(50, std::string("/a\0", 3))},
      {"no NUL at the path's end", block(3, "/ab")},
      {"NUL inside the path", block(4, std::string("/\0b\0", 4))},
      {"most negative length", block(INT32_MIN, "")},
      {"zero length", block(0, "")},
      {"contents after a missing file", block(-3, std::string("/a\0x", 4))},
  };
  for (const Case& c : cases) {
    file_forms::SavedFile s;
    EXPECT_FALSE(file_forms::parse_saved_file(c.b.data(), c.b.size(), s)) << c.what;
  }
}

TEST(FileFormsUmask, EntriesMatchTheDirectoryExactly) {
  std::string home = quelm_test::make_temp_dir("umhome");
  mkdir((home + "/priv").c_str(), 0700);
  mkdir((home + "/priv/sub").c_str(), 0700);
  mkdir((home + "/private").c_str(), 0700);
  // Entries are "dir(octal)" joined by ':', with a leading '~' taken as home. Only a file directly
  // in the named directory matches, so priv/sub and private get -1.
  const char* list = "~/priv(077):/tmp(022)";
  EXPECT_EQ(file_forms::decode_umask((home + "/priv/a.txt").c_str(), list, home), 077);
  EXPECT_EQ(file_forms::decode_umask((home + "/priv/sub/a.txt").c_str(), list, home), -1);
  EXPECT_EQ(file_forms::decode_umask((home + "/private/a.txt").c_str(), list, home), -1);
  EXPECT_EQ(file_forms::decode_umask("/tmp/x", list, home), 022);
  EXPECT_EQ(file_forms::decode_umask("/tmp/x", nullptr, home), -1);
  EXPECT_EQ(file_forms::decode_umask("/tmp/x", "", home), -1);
  // Empty parentheses give a mask of 0. A directory that does not exist never matches.
  EXPECT_EQ(file_forms::decode_umask("/tmp/x", "/tmp()", home), 0);
  EXPECT_EQ(file_forms::decode_umask("/no/such/dir/x", "/no/such/dir(022)", home), -1);
  // A directory of the same prefix is not under home.
  EXPECT_EQ(file_forms::decode_umask((home + "x/a").c_str(), "~x(077)", home), -1);
  // Links are resolved before the comparison.
  std::string link = quelm_test::make_temp_dir("umlink") + "/l";
  ASSERT_EQ(symlink((home + "/priv").c_str(), link.c_str()), 0);
  // The link's target is home/priv, so a file reached through the link gets priv's 077.
  EXPECT_EQ(file_forms::decode_umask((link + "/a").c_str(), list, home), 077);
  // Bad syntax: -1 (and a line on standard error).
  testing::internal::CaptureStderr();
  // Each bad entry gives -1 and writes the syntax message: a non-octal digit, a missing ')', and a
  // value too large to be a mask.
  EXPECT_EQ(file_forms::decode_umask("/tmp/x", "/tmp(02x)", home), -1);
  EXPECT_EQ(file_forms::decode_umask("/tmp/x", "/tmp(022", home), -1);
  EXPECT_EQ(file_forms::decode_umask("/tmp/x", "/tmp(0777777777777)", home), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Bad syntax for \"dir_umask\""), std::string::npos);
}

}  // namespace
