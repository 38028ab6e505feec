// The encoding of a buffer against every way text comes in: no saved file holds two encodings,
// and the bytes of an ISO-8859 file keep the characters they stood for (Windows-1252 in
// 0x80-0x9F) when the buffer becomes UTF-8, or the buffer stays as it is and says why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "modes/logic/dictionary.h"
#include "support/sample_texts.h"
#include "support/test_env.h"
#include "support/widget_fixture.h"

namespace {

using W = QuelmWidget;

// Cyrillic zhe, a space and a CJK ideograph: text no ISO-8859 file holds.
const std::string beyond = "\xD0\xB6 \xE6\x97\xA5";

using quelm_test::cp1252_as_utf8;
using quelm_test::cp1252_file;
// A plain Latin-1 file, and in UTF-8.
const std::string latin1_file =
    "Caf\xE9 cr\xE8me br\xFBl\xE9"
    "e\n";
const std::string latin1_as_utf8 =
    "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
    "e\n";
// An ISO-8859 file with a byte that Windows-1252 leaves undefined: it cannot become UTF-8.
const std::string undefined_file = "Caf\xE9 cr\xE8me \x81 d\xE9j\xE0 vu\n";
const char* const undefined_refusal =
    "Nothing inserted: the text needs UTF-8, but byte 0x81 on line 1 stands for no character";

std::vector<std::string> prompt_answers;
bool scripted_prompt(W*, const W::SearchPrompt&, std::string& answer) {
  if (prompt_answers.empty()) return false;
  answer = prompt_answers.front();
  prompt_answers.erase(prompt_answers.begin());
  return true;
}

std::string clipboard_text;
void record_clipboard(W*, const char* utf8, int len) {
  clipboard_text.assign(utf8, size_t(len));
}

class Encoding : public quelm_test::WidgetFixture {
 public:
  // For the ways below.
  using WidgetFixture::key;
  using WidgetFixture::type;
  using WidgetFixture::w;

 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    dir = quelm_test::make_temp_dir("encoding");
    W::cur_killed_blk = 0;
    W::last_message.clear();
    mode = new QuelmMode("Words", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, -1, -1, -1, nullptr, nullptr,
                         -1, -1, -1);
    AliasTableOptions o;
    aliases = build_alias_table(("zh " + beyond + "\n").c_str(), o);
    mode->aliases = aliases.rows.get();
    mode->n_aliases = aliases.count;
    w->set_mode(mode, false);
    W::window_services.prompts.search_prompt = scripted_prompt;
    W::test_seams.clipboard_sink = record_clipboard;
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
  void to_end() { w->move_point(w->buf_end); }

 public:
  std::string dir, path;

 protected:
  QuelmMode* mode = nullptr;
  AliasTable aliases;
};

// One way text comes in: it puts `beyond` at the end of the buffer.
struct Way {
  const char* name;
  std::function<void(Encoding&)> insert;
  const char* added;  // what the file ends with once saved, when not `beyond`
};

std::vector<Way> ways() {
  // Killed in a UTF-8 buffer (its characters are the same whatever the buffer).
  auto kill_beyond = [](Encoding& t) {
    t.w->write_killed_block(reinterpret_cast<const unsigned char*>(beyond.data()),
                            int(beyond.size()), nullptr);
  };
  return {
      {"yank",
       [=](Encoding& t) {
         kill_beyond(t);
         t.w->yank_cmd(1, nullptr);
       },
       nullptr},
      {"yank-previous",
       [=](Encoding& t) {
         kill_beyond(t);
         t.w->last_yank_length = 0;  // a new sequence, as after any other command
         t.w->yank_previous(1, nullptr);
       },
       nullptr},
      {"paste", [](Encoding& t) { t.w->paste(beyond.data(), int(beyond.size())); }, nullptr},
      {"typing",
       [](Encoding& t) {
         t.key(0x6d6, 0, "\xD0\xB6");  // Cyrillic_zhe
         t.key(' ', 0, " ");
         t.key(0x1000000 + 0x65E5, 0, "\xE6\x97\xA5");
       },
       nullptr},
      {"insert-string (macros, bindings)",
       [](Encoding& t) { t.w->insert_chars(0, const_cast<char*>(beyond.c_str())); }, nullptr},
      {"alias expansion",
       [=](Encoding& t) {
         t.type("zh");
         t.key(FL_Tab, 0, "\t");
       },
       nullptr},
      {"replacement pair",
       [=](Encoding& t) {
         t.type("xx");
         std::string pairs = "\"xx\" \"" + beyond + "\"";
         t.w->replace_string('\'', const_cast<char*>(pairs.c_str()));
       },
       nullptr},
      {"query-replace",
       [=](Encoding& t) {
         t.type("xx");
         t.w->move_point(t.w->buf_start);
         prompt_answers = {"xx", beyond};
         ASSERT_TRUE(t.w->query_replace(1, CommandArg::from_key(KeyCodes::ESC)));
         t.w->key_to_command(13);  // CR
         t.w->key_to_command(7);   // ^G
       },
       nullptr},
      {"insert-file",
       [](Encoding& t) {
         const std::string part = t.dir + "/part.txt";
         ASSERT_TRUE(quelm_test::write_file(part, beyond));
         t.w->insert_file(1, const_cast<char*>(part.c_str()));
       },
       nullptr},
      {"emoji picker", [](Encoding& t) { W::emoji_fun(t.w, 0); }, "\xF0\x9F\x98\x80"},
  };
}

// Each way into a Latin-1 buffer, and into one with Windows-1252 bytes: the buffer becomes
// UTF-8, every character it held written as itself.
TEST_F(Encoding, EveryWayInMakesAnIsoBufferUtf8WithItsCharacters) {
  struct File {
    const std::string& bytes;
    const std::string& as_utf8;
  } files[] = {{latin1_file, latin1_as_utf8}, {cp1252_file, cp1252_as_utf8}};
  for (const Way& way : ways()) {
    for (const File& f : files) {
      SCOPED_TRACE(std::string(way.name) + " into " + testing::PrintToString(f.bytes));
      load(f.bytes);
      ASSERT_EQ(w->utf8_mode, 0);
      to_end();
      W::last_message.clear();
      way.insert(*this);
      EXPECT_EQ(w->utf8_mode, 1);
      EXPECT_EQ(saved(), f.as_utf8 + (way.added ? way.added : beyond));
      W::cur_killed_blk = 0;
    }
  }
}

// Into a buffer whose bytes cannot all become UTF-8, each way inserts nothing and says why.
TEST_F(Encoding, WhereTheBufferCannotBecomeUtf8NothingGoesIn) {
  for (const Way& way : ways()) {
    SCOPED_TRACE(way.name);
    load(undefined_file);
    to_end();
    W::last_message.clear();
    way.insert(*this);
    EXPECT_EQ(w->utf8_mode, 0);
    // The file, and at most what the way typed itself (a space, "zh", "xx").
    const std::string t = text();
    ASSERT_EQ(t.substr(0, undefined_file.size()), undefined_file);
    for (unsigned char c : t.substr(undefined_file.size())) EXPECT_LT(c, 0x80);
    if (std::string(way.name) != "query-replace") {  // its end reports the count
      EXPECT_EQ(W::last_message, undefined_refusal);
    }
    EXPECT_EQ(saved(), t);
    W::cur_killed_blk = 0;
  }
}

// Undo takes the change of encoding back with the text; redo brings both again.
TEST_F(Encoding, UndoBringsTheFileBackByteForByte) {
  load(cp1252_file);
  w->undo_off = 0;
  to_end();
  w->paste(beyond.data(), int(beyond.size()));
  ASSERT_EQ(w->utf8_mode, 1);
  EXPECT_TRUE(w->undo(1, nullptr));
  EXPECT_EQ(w->utf8_mode, 0);
  EXPECT_EQ(text(), cp1252_file);
  EXPECT_EQ(saved(), cp1252_file);
  EXPECT_TRUE(w->redo(1, nullptr));
  EXPECT_EQ(w->utf8_mode, 1);
  EXPECT_EQ(saved(), cp1252_as_utf8 + beyond);
}

// Text killed in an ISO-8859 buffer keeps its characters wherever it is yanked.
TEST_F(Encoding, KillsOfAnIsoBufferKeepTheirCharacters) {
  load(cp1252_file);
  w->move_point(w->buf_start);
  w->kill_line(-1);
  // Back into an ISO-8859 buffer: the same bytes.
  load(latin1_file);
  w->yank_cmd(1, nullptr);
  EXPECT_EQ(w->utf8_mode, 0);
  EXPECT_EQ(saved(), cp1252_file + latin1_file);
  // Into a UTF-8 one: the characters they stood for, not emoji.
  load("na\xC3\xAFve\n");
  ASSERT_EQ(w->utf8_mode, 1);
  to_end();
  w->yank_cmd(1, nullptr);
  EXPECT_EQ(saved(), "na\xC3\xAFve\n" + cp1252_as_utf8);
  // And through yank-previous, whose step the dispatcher writes when it ends.
  load("na\xC3\xAFve\n");
  to_end();
  w->yank_previous(1, nullptr);
  w->key_to_command(2);  // ^B ends the sequence, which the dispatcher logs
  EXPECT_TRUE(w->undo(1, nullptr));
  EXPECT_EQ(text(), "na\xEFve\n");
  EXPECT_TRUE(w->redo(1, nullptr));
  EXPECT_EQ(saved(), "na\xC3\xAFve\n" + cp1252_as_utf8);
  // A byte that stands for no character does not go into UTF-8 text.
  load(undefined_file);
  w->move_point(w->buf_start);
  w->kill_line(-1);
  load("na\xC3\xAFve\n");
  to_end();
  w->yank_cmd(1, nullptr);
  EXPECT_EQ(text(), "na\xEFve\n");
  EXPECT_EQ(W::last_message, "Nothing inserted: byte 0x81 of the text stands for no character");
}

// Killed in an enciphered ISO-8859 buffer, text is held in memory and keeps its characters: a
// yank or yank-previous into UTF-8 text converts it as any other record, the stack's file never
// holds its bytes, and a prompt line it is yanked into becomes private.
TEST_F(Encoding, PrivateKillsOfAnIsoBufferKeepTheirCharactersInMemory) {
  load("older\n");
  w->move_point(w->buf_start);
  w->kill_line(-1);
  load(cp1252_file);
  w->file_flags |= FF_CIPHER;
  w->move_point(w->buf_start);
  w->kill_line(-1);
  w->file_flags &= ~FF_CIPHER;
  EXPECT_EQ(kill_stack_file().find("Caf"), std::string::npos);
  EXPECT_NE(kill_stack_file().find("older"), std::string::npos);
  load("na\xC3\xAFve\n");
  to_end();
  w->yank_cmd(1, nullptr);
  EXPECT_EQ(saved(), "na\xC3\xAFve\n" + cp1252_as_utf8);
  const std::string yanked = text();
  // Yank-previous finds its converted text in place, then the older record replaces it.
  load("na\xC3\xAFve\n");
  const std::string before = text();
  to_end();
  w->yank_previous(1, nullptr);
  EXPECT_EQ(text(), yanked);
  w->yank_previous(1, nullptr);
  EXPECT_EQ(text(), before + "older\n");
  w->key_to_command(2);  // ^B ends the sequence
  EXPECT_EQ(kill_stack_file().find("Caf"), std::string::npos);
  W line(0, 0, 200, 20, true);
  W::prompt_text_private = 0;
  EXPECT_TRUE(line.yank_cmd(1, nullptr));
  EXPECT_EQ(W::prompt_text_private, 1);
  W::prompt_text_private = 0;
}

// An ISO-8859 file inserted into a UTF-8 buffer: its characters, not emoji.
TEST_F(Encoding, AnIsoFileInsertedIntoUtf8TextKeepsItsCharacters) {
  load("na\xC3\xAFve\n");
  to_end();
  const std::string part = dir + "/part.txt";
  ASSERT_TRUE(quelm_test::write_file(part, cp1252_file));
  EXPECT_TRUE(w->insert_file(1, const_cast<char*>(part.c_str())));
  EXPECT_EQ(saved(), "na\xC3\xAFve\n" + cp1252_as_utf8);
  ASSERT_TRUE(quelm_test::write_file(part, undefined_file));
  EXPECT_FALSE(w->insert_file(1, const_cast<char*>(part.c_str())));
  EXPECT_EQ(W::last_message, "Nothing inserted: byte 0x81 of the text stands for no character");
  EXPECT_EQ(saved(), "na\xC3\xAFve\n" + cp1252_as_utf8);
}

// Copied from an ISO-8859 buffer, its bytes go to other programs as the characters they stand
// for in its file.
TEST_F(Encoding, CopiesOfAnIsoBufferGiveItsCharacters) {
  load(cp1252_file);
  w->copy_to_clipboard(w->buf_start, int(w->buf_end - w->buf_start));
  EXPECT_EQ(clipboard_text, cp1252_as_utf8);
}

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
  for (const std::string& file : {cp1252_file, undefined_file, latin1_file}) {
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
  QuelmMode* utf8_mode =
      new QuelmMode("Mail", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr, -1, -1, -1, nullptr, nullptr, -1, -1, -1);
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

// The conversion keeps every position on the same character, in both views, and the folded
// lines folded.
TEST_F(Encoding, PositionsFollowTheConversion) {
  load(cp1252_file + cp1252_file);
  const size_t second = cp1252_file.size();
  w->the_mark = w->buf_start + second + 1;   // on "C" of the second line
  w->saved_positions[0] = w->buf_start + 5;  // on the second quotation mark
  w->move_point(w->buf_start + second);      // on the first one of the second line
  std::string text = beyond;
  size_t kept = second + 3;
  ASSERT_TRUE(w->admit_text(text, W::TextCodes::EMOJI, {&kept}));
  EXPECT_EQ(w->utf8_mode, 1);
  ASSERT_TRUE(quelm_test::buffer_invariants(w));
  const size_t second_now = second + 8;  // each of the line's four bytes, three now
  EXPECT_EQ(point_offset(), second_now);
  EXPECT_EQ(size_t(w->the_mark - w->buf_start), second_now + 3);
  EXPECT_EQ(size_t(w->saved_positions[0] - w->buf_start), 7u);
  EXPECT_EQ(kept, second_now + 5);
  EXPECT_EQ(w->cur_line, 1);
}

}  // namespace
