// The editing widget: one view of a text buffer, with its commands.
//
// The class is declared here and defined across files named for their
// concern; each banner below names the file that defines its members.
#pragma once

#include <FL/Fl_Widget.H>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/logic/safe_file.h"
#include "modes/logic/completion.h"
#include "modes/logic/editor_settings.h"
#include "widget/logic/command_tables.h"
#include "widget/test_seams.h"
#include "text/logic/keys.h"
#include "widget/logic/line_table.h"
#include "widget/logic/macro_recorder.h"
#include "modes/logic/spelling_logic.h"
#include "text/logic/types.h"
#include "text/logic/widget_options.h"

namespace cipher {
struct Tables;
}
namespace file_history {
struct FileInfo;
}

class QuelmMode;
struct WindowServices;
class QuelmEdit;
class MenuQuelm;
class QuelmWidget;

// Every editor command: numeric argument, CommandArg; true on success.
typedef bool (QuelmWidget::*CommandFn)(int, void*);

typedef void (*KeystrokeCallback)(QuelmWidget*, int key);
typedef void (*ChangeCallback)(QuelmWidget*, int inserted, int count, int key);
typedef void (*ModifiedCallback)(QuelmWidget*, bool modified);
typedef void (*NameCallback)(QuelmWidget*);
typedef void (*SubmodeCallback)(QuelmWidget*, int style);

class PDFPage;

class QuelmWidget : public Fl_Widget,
                    public WidgetOptions,
                    public CommandTables,
                    public BuiltinModes {
 public:
  // ======== Services of the window (widget/window_services.h, widget/window_services.cpp) ========
  // Every service the widget asks of its window; the window installs them at start-up.
  static WindowServices window_services;
  // What tests replace (widget/test_seams.h); null: the widget's own behaviour.
  static TestSeams test_seams;

  // ======== Buffer and construction (widget/buffer.cpp) ========
  static constexpr int N_SAVED_POSITIONS = 9;
  static constexpr int FIRST_BUFFER_SIZE = 4096;
  // A buffer never grows past this: an insert or load beyond it is refused.
  static constexpr int64_t MAX_BUFFER_SIZE = 0x7FFF0000;
  // Whether n more bytes fit, growing the buffer as insert_string does.
  bool can_insert(int64_t n) const {
    return n >= 0 && (buf_end - buf_start) + n + 2 <= MAX_BUFFER_SIZE;
  }

  unsigned char is_second_view = 0;
  QuelmWidget* twin = nullptr;
  unsigned char* buf_start = nullptr;
  unsigned char* buf_end = nullptr;
  unsigned char* point = nullptr;
  unsigned char* attr_start = nullptr;
  unsigned char* attr_end = nullptr;
  unsigned char* attr_point = nullptr;
  unsigned char* the_mark = nullptr;
  unsigned char* saved_positions[N_SAVED_POSITIONS] = {};
  LineStarts line_starts;  // shared
  // Entries of a line table enlarged on its own because the buffer is at its size
  // limit; 0 while the table has the usual capacity/8 entries (shared).
  int64_t line_table_size = 0;
  unsigned char loading = 0;
  unsigned char lines_dirty = 1;
  unsigned char need_refresh = 1;
  unsigned char monoline = 0;
  unsigned char password_mode = 0;
  int capacity = FIRST_BUFFER_SIZE - 1;  // shared
  unsigned char display_line_number = 0;
  int n_lines = 1;  // shared
  int gutter_width = 0;
  int goal_column = 0;
  int cur_line = 0;
  MenuQuelm* popup_menu = nullptr;
  unsigned char* sel_start = nullptr;
  unsigned char* sel_end = nullptr;
  unsigned char sel_kind = 0;
  unsigned char kill_to_clipboard = 0;
  uint64_t last_yank_offset = 0;
  int last_yank_length = 0;
  FILE* undo_fp = nullptr;  // shared
  uint64_t undo_end = 0;    // shared
  unsigned char undoing = 0;
  unsigned char undo_off = 0;
  unsigned char no_close_record = 0;
  unsigned char undo_restored_form = 0;  // set by a walk that brought a file's form back
  // The log is held in memory, not in the undo directory (an enciphered buffer's). Shared.
  unsigned char undo_in_memory = 0;
  unsigned int quelm_id = 0;
  unsigned char share_count = 1;
  unsigned char undo_off_stack[16] = {};
  int undo_off_sp = 16;  // index of the top of undo_off_stack; grows down

  int tab_width_px = 0;
  int tab_equiv = 8;

  int file_flags = 0;
  time_t file_mtime = 0;
  // The file as this buffer last read or wrote it, finer than file_mtime: another write in
  // the same second, or another file renamed into its place, is still seen as a change.
  // Trusted only while its seconds are file_mtime: whoever sets file_mtime alone leaves the
  // comparison to the seconds, as before.
  struct FileStamp {
    int64_t sec = -1, nsec = 0, size = -1;
    uint64_t dev = 0, ino = 0;
  } file_stamp;
  // The tables of the key an enciphered buffer was read with when its text came out as
  // binary data (the key may be wrong): its saves use them, after a question, and later
  // files do not. Null otherwise. Shared by both views.
  std::shared_ptr<const cipher::Tables> doubtful_key;
  // The tables of the key an enciphered buffer was last read or written with: the copies the
  // program writes unasked (backups, auto-save) use them when no key is set any more, so that
  // they never wait for a prompt nor fail for want of one. Shared by both views.
  std::shared_ptr<const cipher::Tables> own_key;
  // The text was taken back from the guard copy of a save of its file that did not end: the
  // first save over that file asks. Shared by both views.
  unsigned char taken_from_guard_copy = 0;
  unsigned char crlf = 0;
  unsigned char utf8_mode = 0;
  unsigned char utf8_conversion = 1;
  unsigned char crlf_conversion = 1;
  unsigned char auto_wrap = 0;
  unsigned char auto_spell_check = 0;
  unsigned char dict_choice = 0;
  unsigned char replace_mode = 0;
  unsigned char word_replace_mode = 0;
  QuelmEdit* parent_edit = nullptr;
  unsigned char raw_display = 0;
  // Whether the character commands (motion, deletion, twiddle) take a character kept as its
  // UTF-8 bytes whole: in a UTF-8 buffer, and in every buffer that draws it as one character
  // (all but those shown raw), since a part of it would leave other characters on the screen.
  bool whole_kept_chars() const { return utf8_mode || !raw_display; }
  unsigned char search_case_sensitive = 1;
  unsigned char modified = 0;  // shared
  unsigned char read_only = 0;
  QuelmMode* mode = nullptr;
  QuelmMode* submode = nullptr;
  QuelmMode* main_mode = nullptr;
  unsigned char spell_flags[2] = {0, 0};  // set to 1 by every change: re-check needed
  unsigned char is_config_file = 0;
  int n_misspelled = 0;
  int n_words = 0;
  int edit_count = 0;
  char cur_dir[256] = "~";
  char* file_name = nullptr;  // shared pointer, null when untitled
  int file_name_len = 0;

  KeystrokeCallback keystroke_callback = nullptr;
  ChangeCallback change_callback = nullptr;
  ModifiedCallback modified_callback = nullptr;
  NameCallback name_callback = nullptr;
  SubmodeCallback submode_callback = nullptr;

  // Process-wide state (the home folder and debug_mode are WidgetOptions's).
  static std::string undo_dir;  // empty until the first editing widget
  static unsigned int quelm_current_id;
  static std::vector<std::string> last_filename;  // name of each closed buffer, by quelm_id
  // The file_mtime each closed buffer had, by quelm_id: a buffer brought back knows the file
  // as it last loaded or saved it, so that saving it asks only when another program wrote.
  static std::vector<time_t> last_file_mtime;
  // How each closed buffer was left, by quelm_id: the list of buffers to bring back tells
  // apart two closed under the same name.
  struct ClosedBuffer {
    bool modified = false;  // it held changes not saved
    time_t closed_at = 0;
  };
  static std::vector<ClosedBuffer> last_closed;
  static FILE* kstack_fp;
  static QuelmWidget* selection_owner;
  static bool clipboard_notify_registered;

  QuelmWidget(int x, int y, int w, int h, bool one_line = false, QuelmWidget* share = nullptr);
  ~QuelmWidget() override;

  void new_buffer(int size);
  void grow_line_table();  // at the size limit, the line table grows alone
  void make_lines();
  int set_cur_line();
  int line_bsearch(unsigned char* p, int first, int count);
  int num_line(unsigned char* p);
  int get_indent(bool c_style, bool* use_tabs, unsigned char* p = nullptr);
  int char_disp(unsigned char& c, unsigned char* out);
  float char_width(unsigned char& c, unsigned char* out);
  int to_curcol(int x, unsigned char* line, unsigned char* attr, bool stop);
  bool clear_buffer();
  void modify_buffer(bool m);
  bool value(char* out, int size);
  void value(const unsigned char* text);
  void set_tab_equiv(int n);
  void clear_selection();
  // False (with a message, nothing changed) when either widget already has
  // another view or is a one-line widget: a buffer has at most two views.
  bool set_buf_attr(QuelmWidget* other);
  // The last view lets its buffer go: closing records of the undo log, arrays freed.
  void release_buffer();
  // Saves undo_off on its stack and restores it (yank swaps, macro runs, loading).
  void push_undo_off();
  void pop_undo_off();
  // Selects the font of a style for measuring and drawing.
  void set_fl_font(int style);

  // ======== Editing primitives (widget/primitives.cpp) ========
  // Every change goes through these; they keep positions, undo, colours and the twin in step.
  bool insert_string(const unsigned char* text, int n, const unsigned char* attrs = nullptr);
  bool delete_char(int n);
  void replace_string(const unsigned char* text, int n);
  bool delete_word(int n);
  bool rubout_word(int n);
  int kill_line(int n);
  int wipe_point_mark();
  int copy_point_mark();
  int copy_line();
  int delete_selection();
  // Marks a change: undo record(s) already written by the caller, spell flags, modified flag.
  void mark_changed();
  void recolour(bool newlines_changed, unsigned char* from = nullptr, unsigned char* to = nullptr);
  // The twin's visible span as offsets [top, bottom]; false without a twin.
  bool twin_visible_span(size_t& top, size_t& bottom);
  // After a change of n bytes at offset pos: the twin's attr_point, its vshift (by the
  // lines added or removed above its view) and its redraw.
  void twin_after_change(bool span_known, size_t top, size_t bottom, size_t pos, size_t n,
                         int newlines_above);
  // Every text position of this view, for rebasing: point, mark, saved positions,
  // selection and search match. A new member that points into the text must be
  // listed here (or kept as an offset): growth frees the old arrays.
  void each_position(void (*fn)(unsigned char*&, void*), void* data);

  // ======== Character code and files (widget/files.cpp, widget/logic/charcode.cpp) ========
  // The logic lives in widget/logic/charcode.h and text/logic/file_forms.h (no toolkit there);
  // these members apply it to the buffer and record what a file was.
  static int file_type(const unsigned char* buf, int len);
  // A file's bytes to the internal code, in place; with record, file_flags, crlf,
  // raw_display and utf8_mode take what was found. Returns the new length.
  int utf2iso(unsigned char* buf, int len, bool record);
  // Pasted or dropped UTF-8 text to the internal code; dst needs len bytes.
  static int utf2iso(const unsigned char* src, unsigned char* dst, int len);
  // Internal code to UTF-8 for the clipboard; dst needs 4 * len bytes.
  static int iso2utf8(const unsigned char* src, unsigned char* dst, int len);
  static int symbol_to_utf8(unsigned char c);
  // A symbol or emoji whose UTF-8 form starts at p (avail bytes there): its code,
  // with p moved past the form and *len lowered by its length minus 1; else 0.
  static unsigned char utf8_to_symbol(const unsigned char*& p, int avail, int* len = nullptr);
  static unsigned char utf8_to_emoji(const unsigned char*& p, int avail, int* len = nullptr);

  // The buffer in its stored form (converted, then gzip, then cipher as file_flags
  // say), built whole in memory. False, with a reason, when the cipher has no key. Without
  // ask, nothing is asked: the key set, else the buffer's own (for copies made unasked).
  bool encode_file(std::string& out, std::string* why = nullptr, bool ask = true);
  // Writes the buffer to path in its stored form through safe_file (temporary
  // file and rename; a new file takes the umask of dir_umask). False, with a
  // reason, when nothing was written; the old file is then as it was. Does not
  // touch the modified flag: the commands do. create_mode, when given, is the
  // mode of a new file (0600 for backups); an existing file keeps its own.
  // invented: the name is the program's own (a backup), so a link or another
  // user's file there is replaced, never followed or written into. kept_copies, when given,
  // receives the guard copies of earlier interrupted saves that the write leaves (see
  // safe_file::Options).
  bool save_file(const char* path, std::string* why = nullptr, int create_mode = -1,
                 bool invented = false, std::vector<safe_file::GuardCopy>* kept_copies = nullptr);
  // Replaces the buffer by the file open on fp (read from its start), named name
  // for messages; raw loads the bytes as they are. False, with a message and the
  // buffer untouched, when the file cannot be loaded (not a regular file, too
  // large, enciphered and no key, damaged enciphered gzip).
  bool load_file(FILE* fp, const char* name, bool raw);
  // The end of a load: point, mark and the modified flag reset, the form shared, the log told.
  bool finish_load(bool ok, bool corrupt);
  // A load's text already stands (converted) in the first n bytes of the empty buffer: it
  // is taken in as insert_string takes a loaded text (undo record, views, line table;
  // widget/primitives.cpp).
  void take_loaded_text(size_t n);
  // The same at point, without clearing the buffer. The text changes, never the
  // buffer's storage form, line ends or encoding: the inserted text is decoded
  // into the internal code and saved in the buffer's own form. Enciphered text
  // inserted into a plain buffer makes it an enciphered one (it never goes to
  // disk in plain).
  bool insert_file(FILE* fp, const char* name, bool raw);
  // Writes the buffer to file_name followed by "#", with the file's mode and the
  // owner's write right (the copy is replaced at every auto-save).
  bool auto_save_file();
  // Notes the file at path (or open on fd when fd >= 0) in file_stamp, for both views.
  void note_file_stamp(const char* path, int fd = -1);
  // The storage form (file_flags, crlf, utf8_mode, raw_display), read_only and
  // file_mtime belong to the buffer: whoever changes them in one view calls this
  // to give the other view the same.
  void share_file_form();

  // ======== The encoding of the text (widget/encoding.cpp, widget/logic/text_encoding.h) ========
  // No file is saved half in one encoding and half in the other, and no character read from a
  // file is saved as another one. Every text that comes into the buffer from outside it
  // (typing, pastes, yanks, files, completion and aliases, replacements, pickers, macros) is
  // admitted first; the buffer changes between ISO-8859 and UTF-8 only here.
  //
  // What the codes 0x80-0x9F of a text stand for, by where the text comes from.
  enum class TextCodes : unsigned char {
    EMOJI,         // decoded from UTF-8 (typed, pasted, picked, a UTF-8 file or buffer)
    WINDOWS_1252,  // the bytes of an ISO-8859 file or buffer, as read
    AS_BUFFER,     // the program's own (prompts, aliases, dictionaries): what they are here
  };
  // The one check, made before anything changes, once the undo step of the command is open:
  // a change of encoding belongs to it. A text that only UTF-8 can hold turns an ISO-8859
  // buffer UTF-8 first ("Buffer converted to UTF-8: the inserted text needs it"); bytes of an
  // ISO-8859 text going into a UTF-8 buffer become the characters they stood for. False, with
  // the reason in the status line and on standard error, when that cannot be done without
  // changing a character: nothing is to be inserted. The text may be rewritten; the buffer
  // offsets in keep follow the buffer's change, as point, marks and selection do.
  bool admit_text(std::string& text, TextCodes codes, std::initializer_list<size_t*> keep = {});
  // Whether admit_text would turn the buffer UTF-8 for the text.
  bool text_needs_conversion(const std::string& text, TextCodes codes) const;
  // What the codes 0x80-0x9F of this buffer's text stand for, for the text that leaves it.
  TextCodes own_codes() const;
  // Whether the lone bytes 0x80-0x9F of the text are drawn, measured and printed as the
  // Windows-1252 characters they stand for (own_codes() WINDOWS_1252), not as the emoji
  // pictures of those codes; the raw display keeps its octal form.
  bool shows_cp1252() const { return !raw_display && own_codes() == TextCodes::WINDOWS_1252; }
  // An ISO-8859 buffer made UTF-8 with every character kept: its bytes 0x80-0x9F become the
  // Windows-1252 characters they stood for. False, with *why set and nothing changed, when one
  // of them stands for none. own_step: the change is an undo step of its own (else it joins
  // the one under way); file_too: the file is UTF-8 from now on (file_flags say so). The buffer
  // offsets in keep follow the change.
  bool become_utf8(std::string* why, bool own_step = true, bool file_too = false,
                   std::initializer_list<size_t*> keep = {});
  // A UTF-8 buffer made ISO-8859, when every character of it has a byte there; else false,
  // with *why set and nothing changed.
  bool become_iso(std::string* why);
  // After the user installed another mode: a mode whose files are UTF-8 makes an ISO-8859
  // buffer UTF-8, or says why it stays as it is. A buffer never leaves UTF-8 for a mode.
  void follow_mode_charset();
  // The message in the status line and on standard error (with the buffer's name).
  void tell(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The umask that EditorSettings::dir_umask gives for files in path's directory, or -1.
  int decode_umask(const char* path);
  // Logs a snapshot made by file_forms::preserve_file as a SAVED_FILE undo record.
  void log_saved_file(const std::vector<unsigned char>& block);

  // ======== Cipher (widget/files.cpp; the cipher itself in widget/logic/cipher.cpp) ========
  // The hashed key of the process (13 bytes and a NUL); empty until a key is given.
  static char crypt_key[16];
  // Hashes a typed key into crypt_key ("" selects the default pass phrase); the
  // key prompt and set-crypt-key call it. The key then serves every later file.
  static void hash(const char* key);
  // The buffer in its stored form written to fd with nothing allocated, for the handler of a
  // fatal signal (widget/files.cpp); false when it fails, or when the buffer is enciphered and
  // neither the key set nor its own has tables ready.
  bool write_stored_form_in_fault(int fd) const;
  // Builds the tables for crypt_key unless they are current; false without a key.
  static bool crypt_setup();
  // The key, asking for it through window_services.prompts.key_prompt when none is set; null when
  // there is none (prompt cancelled, start-up, no prompt yet).
  const char* get_key();
  // Forgets the key and the tables (a key typed again, tests).
  static void forget_crypt_key();
  // What an enciphered file asks of the key before it is loaded.
  enum class KeyCheck {
    PLAIN,      // not enciphered (or unreadable: the load says why)
    READY,      // the key deciphers it to text
    DOUBTFUL,   // it deciphers to binary data and the user takes it so
    CANCELLED,  // no key was given: nothing is to be loaded
  };
  // Reads the file open on fp (rewound after) and, when it is enciphered, makes sure of the
  // key: asks it when none is set and, when the text comes out as binary data, says that the
  // key may be wrong and offers to type it again. typed tells that the key was typed for
  // this file.
  KeyCheck check_key(FILE* fp, const char* name, bool& typed);
  // The buffer keeps the tables of the present key as its doubtful key.
  void keep_doubtful_key();
  // Set when the last load-file or find-file was cancelled at its key prompt: nothing was
  // opened, and a tab or window made for the file goes again.
  static bool open_cancelled;

  // ======== Undo log (widget/undo.cpp) ========
  // Appends one record at the undo point; a failed write resets the log.
  void undo_write_block(int type, int offset, const unsigned char* text, int n,
                        const unsigned char* attrs);
  // Appends records as undo_write_block does, one after another, gathered into large writes:
  // for a command that writes many at once. Not for FILENAME records. finish() (or the
  // destructor) writes the rest and moves the undo point past them.
  class UndoWriter {
   public:
    explicit UndoWriter(QuelmWidget& w);
    ~UndoWriter() { finish(); }
    UndoWriter(const UndoWriter&) = delete;
    UndoWriter& operator=(const UndoWriter&) = delete;
    void add(int type, int offset, const unsigned char* text, int n, const unsigned char* attrs);
    void finish();

   private:
    void flush();
    QuelmWidget& w_;
    bool on_;
    uint64_t start_ = 0;  // where the gathered bytes go
    uint64_t next_ = 0;   // where the next record starts
    std::string pending_;
  };
  // One step back or forward; true when something was done. file_changed tells that
  // the walk went through a file load.
  bool undo_block(bool& file_changed);
  bool redo_block(bool& file_changed);
  // Lists the log on standard error.
  void undo_history();
  // The undo point: the position of undo_fp.
  uint64_t undo_point() const;
  // Empties the log (both views): what a write failure does.
  void reset_undo_log();
  // Takes over the log of the closed buffer id (unclose): 0, -1 when it cannot be
  // opened, -2 when it is empty. This view's own log is closed and deleted; the
  // undo point is the log's end. One undo step then brings the buffer back, and
  // undo_end := undo_point() keeps its closing from being redone.
  int reopen_undo_log(unsigned int id);
  // Moves the log (both views) into memory, and wipes and removes its file: the text of an
  // enciphered buffer never lies in the undo directory in plain. Undo, redo and unclose
  // work as before; the log goes with the program.
  void keep_undo_log_in_memory();
  // The size of the log of the closed buffer id, on disk or in memory; -1 when there is none.
  static int64_t closed_undo_log_size(unsigned int id);
  // Closes the log of a buffer that goes away, cut at its undo end, and keeps it (a log in
  // memory by its number) for unclose.
  void close_undo_log();

  // ======== Kill stack (widget/killstack.cpp) ========
  static uint64_t cur_killed_blk;  // just past the top record; 0 when empty
  // The memory set aside for reading one record: the soft stack limit after start-up (the
  // daemon sets it). A larger record is neither yanked nor copied. 0: no limit.
  static size_t max_stack_size;
  // Pushes a record (soft breaks as spaces); with also_clipboard or kill_to_clipboard,
  // the text goes to the clipboard too. The text of a buffer whose text is private
  // (text_is_private) is held in memory, not in the stack's file.
  void write_killed_block(const unsigned char* text, int n, const unsigned char* attrs);
  // Inserts the k-th record from the top at point, as it is (the merge of a kill just made);
  // its length, 0 when there is none.
  int yank(int k);
  // The k-th record from the top, and what its codes 0x80-0x9F stand for (those of the buffer
  // it was killed in); is_private, when given, says whether it was killed where text is private
  // (then read from memory). False when there is none.
  bool read_kill(int k, std::string& text, TextCodes& codes, bool* is_private = nullptr);
  // Text of a private record just yanked into a prompt line makes the line's text private.
  void note_private_yank(bool is_private);
  // Replaces the text just yanked by the next older record; past the bottom, removes it.
  void yank_previous_();
  // Moves the top down by k records; false (nothing moved) when fewer are there.
  bool up_kill_stack(int k);
  // Copies the top record to the clipboard; false when the stack is empty.
  bool top_ks_to_clipb();
  // The stack file exists (made now if needed); else a message and false.
  bool kill_stack_ready();
  // True when the len bytes before point are the text of the record starting at start.
  bool yanked_text_in_place(uint64_t start, int len);
  // The text of this buffer must never reach the disk in plain, neither in the kill stack's
  // file nor in the saved state: it is enciphered, or was (its undo log is in memory), or
  // this is a password line, or a prompt line whose text is private (prompt_text_private).
  bool text_is_private() const;
  // The prompt line's text in the command that runs (or ran last) is private: the prompt
  // asks for a buffer whose text is, offers a private pattern, or text of a record killed in
  // such a buffer was yanked into it. Set by the prompt line and by yanks; cleared after each
  // command of an editing buffer.
  static unsigned char prompt_text_private;

  // ======== Cursor motion and folding (widget/motion.cpp) ========
  // Every primitive that moves point keeps attr_point and cur_line in step.
  bool forward_char(int n);  // n bytes; false (no move) when fewer remain
  bool backward_char(int n);
  bool forward_word(int n);              // to the start of the n-th next word; false when no move
  bool end_word(int n);                  // to the end of the n-th word
  bool backward_word(int n);             // to the start of the n-th previous word
  bool goto_location(unsigned char* p);  // false when p is point or outside the text
  bool swap_point_mark();
  void beginning_of_buffer();
  void end_of_buffer();
  void beginning_of_line();  // of the display line
  void end_of_line();
  unsigned char* beginning_of_line(unsigned char* p);  // of the logical line holding p
  unsigned char* end_of_line(unsigned char* p);        // its hard newline, or buf_end
  bool next_line(int n);                               // n display lines at goal_column
  bool prev_line(int n);
  int next_page(int n);  // lines moved, 0 when nothing moves
  int prev_page(int n);
  bool _next_underlined_word(unsigned char mask);  // bit k of mask: UnderlineKind k
  bool _prev_underlined_word(unsigned char mask);
  int block_level(unsigned char** first_open);  // brace depth at point
  bool find_close(int open, int close, bool c_style);
  bool find_open(int open, int close, bool c_style);
  // point minus the place of the bracket opening the last `close` before from; -1 when none.
  int find_open_(int open, int close, unsigned char* from, bool c_style);
  // Folds the logical line at point and leaves point at its end; its display lines. With
  // changed, that is set when the text changed and the caller rebuilds the views once for all
  // the lines it folds; without, the views are brought up to date here.
  int fold_line(int width, bool* changed = nullptr);
  bool fold_page();  // true when it changed the text
  // Folds point's logical line and, above it, the lines that fill rows display lines: point's
  // row, and so the page placed around it, is then that of folded text whatever the view
  // showed before. True when it changed the text.
  bool fold_near_point(int rows);
  void unfold_buffer();
  // Moves point by delta bytes (the result stays inside the text).
  void shift_point(ptrdiff_t delta);
  // Folding measures each byte once per font: drops the widths measured so far.
  static void clear_width_cache();

  // ======== Motion and mark commands (widget/motion_commands.cpp) ========
  static constexpr int N_RING_MARKS = 7;
  // Marks #1 to #7: the first seven saved positions, rebased with every edit.
  unsigned char*& mark_ring(int k) { return saved_positions[k - 1]; }
  int n_ring_marks = 0;    // ring marks in use
  int last_ring_mark = 1;  // the ring mark set last
  int visited_mark = 1;    // the mark goto-next-mark went to last (0 = the_mark)
  // The numeric argument was typed as digits (set by the dispatcher; goto-line reads it).
  unsigned char numarg_given = 0;
  // Search context: set by the search commands, aged by the dispatcher, read by
  // drawing and by underlined-word motion. found_state: 1 found by the running
  // command, 0 by the last one, -1 none.
  unsigned char* found_start = nullptr;
  unsigned char* found_end = nullptr;
  int found_state = -1;

  // ======== Search (widget/search.cpp; the logic in widget/logic/plain_search.h,
  // text/logic/regex.h) ========
  // Lower case without accents, for plain search and file-name prompts.
  static const unsigned char (&_iso2ascii)[256];
  // The last plain pattern (written by the search commands) and the last expression
  // searched for in the buffer; both go to the saved state (see pattern_to_keep).
  static std::string search_pattern;
  static std::string regexp_pattern;
  // Gives pattern (search_pattern, regexp_pattern, find_pattern or repl_pattern) the value
  // this buffer searches for (or replaces by). A value set where the text is private
  // (text_is_private, or a private prompt line's text), or that holds a private value of a
  // pattern or lies within one (offered again by a prompt, or edited), is private: it stays
  // in memory.
  void set_pattern(std::string& pattern, const std::string& value);
  // What the saved state keeps of pattern: its value, or, while it holds a private one, the
  // value it held before that.
  static const std::string& pattern_to_keep(const std::string& pattern);
  // Plain search of the NUL-terminated pattern, folding unless search_case_sensitive:
  // the end of the first match in [from, limit), or null.
  unsigned char* forward_search(const unsigned char* pattern, unsigned char* from,
                                unsigned char* limit);
  // The start of the nearest match at or after limit that covers at most the byte at
  // from (one that starts exactly at from is skipped), or null.
  unsigned char* backward_search(const unsigned char* pattern, unsigned char* from,
                                 unsigned char* limit);
  // Regular-expression search from point, one line at a time: null with point moved
  // to the match's end (forward; match_start its start) or start (backward; match_end
  // its end), else the error text. The pattern goes to regexp_pattern.
  const char* forward_re_search(const char* pattern, unsigned char*& match_start);
  const char* backward_re_search(const char* pattern, unsigned char*& match_end);
  // Forward expression search with substitution: point moves to the match's end,
  // subst is the expanded template (valid until the next substitution). False when
  // nothing is found or either text does not compile.
  bool forw_re_sub(const unsigned char* pattern, const unsigned char* tmpl,
                   const unsigned char*& subst, int& match_len, int& subst_len);
  // What the one-byte pattern 0xF8 searches for: the next character above 0x7F
  // (point just past it) or the previous one (point on it); false when none.
  bool non_ascii_search(bool forward);
  // The expression compiled last run from from (not from point): null with the
  // match [start, end), else the error text. No compile, point unchanged.
  const char* re_find_from(const unsigned char* from, const unsigned char*& start,
                           const unsigned char*& end);
  // p is a continuation byte of a character kept as UTF-8 (a lead byte 0xC0-0xF7 and all its
  // continuation bytes, as the text is drawn, whatever the buffer's charset; none in raw
  // display): a change starting or ending there would split the character.
  bool inside_utf8_sequence(const unsigned char* p) const;
  // The byte at p (in the text) is a word delimiter of the mode, blank, tab, newline or one of
  // its word_delimiters, and no byte of a character kept as UTF-8: such a character is a word
  // character, whatever its bytes are in Latin-1 (0xAB is no «, the lead byte 0xD7 no ×).
  bool word_delimiter_at(const unsigned char* p) const;

  // ======== Search and replace commands (widget/search_commands.cpp, widget/replace.cpp,
  // widget/grep.cpp; the grep's file scan in widget/logic/grep_files.h) ========
  // Patterns and answers hold at most this many bytes; longer string arguments are cut.
  static constexpr size_t MAX_PATTERN_TEXT = 1024;
  // The last query-replace pattern and replacement (saved in the state file), the
  // substituted text of the occurrence on offer, and the last grep expression.
  static std::string find_pattern, repl_pattern, repl_string, pregex;
  // Query-replace: 0 idle, 1 an occurrence is offered, 2 none left.
  int qr_state = 0;
  int qr_count = 0;                 // replacements made
  unsigned char qr_arg_given = 0;   // the regular-expression form runs
  unsigned char qr_last_empty = 0;  // the occurrence on offer is empty: the next search steps on
  static int find_len, repl_len;
  // A dialog of the prompt line for the search commands: label, initial text, and
  // for an incremental dialog the callbacks of each edit (the whole line) and of
  // ^N, ^P, Up and Down (the key and the line); the widget is the one that asked.
  struct SearchPrompt {
    const char* label = "";
    const char* initial = "";
    bool incremental = false;
    bool cursor_at_end = false;  // the initial text is not selected
    void (*on_edit)(QuelmWidget*, const char* text) = nullptr;
    void (*on_key)(QuelmWidget*, int key, const char* text) = nullptr;
  };
  // The plain steps of the search commands (the one-byte pattern 0xF8 scans for the
  // next or previous character above 0x7F); false, point unchanged, when not found.
  bool plain_step(const std::string& pattern, bool forward);
  bool do_forward_search(const std::string& pattern);
  bool do_backward_search(const std::string& pattern);
  // The incremental dialog's callbacks.
  static void incremental_search(QuelmWidget* w, const char* text);
  static void arrow_fun(QuelmWidget* w, int key, const char* text);
  // Marks every hit of pattern when the option highlight_all_found is on.
  void mark_all_hits(const std::string& pattern);

  // ======== Colouring a loaded text in steps (widget/colouring_steps.cpp) ========
  // Colours the text just loaded: a small one at once, a larger one in steps (what a view
  // shows when it is drawn, the rest while the program is idle: QuelmMode::start_filter_text),
  // then, when that changed the mode's keyword table, once more to settle it.
  void colour_loaded_text();
  // A whole colouring of this buffer left under way: what its views show is coloured when they
  // are drawn, the rest while the program is idle, then it is settled.
  void colour_rest_in_steps();
  // Colours that a colouring in steps still owes this buffer, made before it changes or they
  // are read: those before upto (and a margin), or all when upto is null.
  void colours_needed(const unsigned char* upto = nullptr);
  // Before an edit of [from, to): a pass under way colours what it must first (see
  // QuelmMode::colouring_before_edit), and the edit's recolouring goes through it.
  void colours_before_edit(const unsigned char* from, const unsigned char* to);
  // The lines a draw can show (the page, the line of point, the miniature) coloured, when they
  // lie within reach of the pass under way.
  void colours_for_page();
  // Loaded texts of at least this many bytes are coloured in steps (tests lower it).
  static inline size_t colour_in_steps_from = size_t(1) << 20;
  // A page farther than this beyond where the colouring in steps has come is drawn as it is,
  // its colours following with the idle time's steps: a window restored or moved far into a
  // large text shows at once (tests lower it).
  static inline size_t draw_reach = size_t(4) << 20;
  // Work is left for the idle time: a pass under way, or a buffer still to settle.
  static bool colouring_in_steps();

  // ======== Drawing (widget/drawing.cpp, widget/lines.cpp) ========
  int visible_lines = 0;
  int vshift = 0;
  int hscroll = 0;
  int line_height = 16;
  int ascent = 12;
  int font_size = 14;
  static constexpr int N_FONT_SLOTS = 21;
  int fonts[N_FONT_SLOTS] = {};
  int font_size_offsets[N_FONT_SLOTS] = {};
  int font_attrs[N_FONT_SLOTS] = {};
  unsigned int colours[32] = {};
  unsigned int mark_colours[8] = {};
  unsigned char mark_line_styles[8] = {};
  // styles[i]: the descriptor of style i (StyleDescriptor: font slot low, colour entry high),
  // read through style_font_slot and style_colour_entry.
  unsigned short styles[32] = {};
  int style_font_slot(int style) const {
    return StyleDescriptor::font_slot(styles[style & StyleAttr::STYLE_MASK]) % N_FONT_SLOTS;
  }
  int style_colour_entry(int style) const {
    return StyleDescriptor::colour_entry(styles[style & StyleAttr::STYLE_MASK]) & 0x1F;
  }
  unsigned int background = 0;
  unsigned int selection_colour = 0;
  unsigned int selection_border_colour = 0;
  unsigned int highlight_colour = 0;
  unsigned int highlight_border_colour = 0;
  unsigned char submode_style = 255;
  int last_event = -1;
  void draw() override;
  // line_height (the text font's height plus spacing_offset) and ascent, from the font of
  // style 0 at font_size.
  void measure_line_height(int spacing_offset);
  void mono_draw();   // a one-line field
  void multi_draw();  // an editor pane

  // Buffer text is drawn and measured through this pair (UTF-8 text, x, y); it points
  // at the plain toolkit calls, or at the Greek letters for the symbol font slot.
  static void (*draw_string)(const char* text, int n, float x, float y);
  static double (*string_width)(const char* text, int n);
  // Where both pairs end: the toolkit's draw call (or test_seams.draw_text).
  static void draw_utf8(const char* text, int n, int x, int y);
  static void fl_draw_std(const char* text, int n, float x, float y);
  static double fl_width_std(const char* text, int n);
  static void fl_draw_greek(const char* text, int n, float x, float y);
  static double fl_width_greek(const char* text, int n);
  // set_fl_font, then the drawing pair of the style's font slot.
  void set_style_font(int style);

  unsigned char full_redraw = 1;  // clear: the next draw paints only the overlays (lift, menu, box)
  short draw_passes = 1;          // text passes left in the current draw
  // The view follows point: the scroll rules and the cursor run only while it is set.
  // Key commands, searches, the end of a click and wheel scrolling set it.
  unsigned char keep_point_visible = 1;
  int point_column = 0;          // pixel column of point in its line, written at every pass
  int top_offset = 0;            // shift of the first row while a prompt line resizes the pane
  int last_y = 0;                // the widget's y at the previous pass
  int prompt_base_y = 0;         // the widget's y while no prompt line runs
  int prompt_rows = 0;           // rows added to vshift while the prompt line holds the pane lower
  int cursor_y = 0;              // where the cursor was last drawn; popups at the cursor read it
  unsigned char has_focus = 0;   // the cursor is solid while set (the event code sets it)
  int lift_state = 0;            // 0 pointer away, 1 on the lift, 2 lift dragged (event code)
  int lift_visible = 0;          // fade of the lift, 0 to 150 (event code's timer counts it)
  unsigned char shape_flag = 0;  // the miniature is shown (wheel scrolling, lift drag)
  // The prompt line of the widget's window, pointed at its running and hidden flags
  // by the window code: drawing keeps the text still while the prompt opens and
  // closes, and clears *prompt_hidden once it has. Null: no prompt.
  bool* prompt_running = nullptr;
  bool* prompt_hidden = nullptr;
  // The emoji pictures (codes 0x80 to 0x9F) at the text size; null until first drawn.
  static Fl_Image* emojis_resized[32];
  static int emojis_size;  // the size they were scaled to

  // Line rendering (widget/lines.cpp): x0 is the text origin, y the row's y with the
  // mode's line spacing.
  void display_line(int x0, int y, int line);
  void octal_display_line(int x0, int y, int line);
  void passwd_display_line(int x0, int y, int line);
  // Pixel column of pos in the line starting at line, measured as the line is drawn.
  int get_column(unsigned char* line, unsigned char* pos);
  // Display line `line` drawn from its start shows whole in an editor pane.
  bool row_fits(int line);
  // The pixels of display line `line` hidden on the left: hscroll, but none for a row that
  // fits the pane while the text is folded (a folded line is shown whole).
  int row_hscroll(int line);
  // Corners of two positions on the page (row tops, x from the text origin); false
  // when neither is on the page.
  bool get_selection_pix(int& x_a, int& y_a, int& x_b, int& y_b, bool& start_above,
                         unsigned char* a, unsigned char* b);
  // Marks every occurrence of pattern as a search hit; null clears every mark.
  void highlight_string(unsigned char* pattern);
  void underline(float x, float y, float width, unsigned char& attr);
  void display_cursor(int x0, int y);
  void display_pixel(int mx, int y, int line);  // one row of the miniature
  static void draw_rect(float x, float y, float w, float h);
  static void fill_rect(float x, float y, float w, float h);
  // Loads the emoji pictures scaled to size pixels (again only when the size changed).
  static void load_emojis(int size);
  // Emoji picture i (code 0x80 + i) scaled to size pixels square; null when missing.
  static Fl_Image* make_emoji_picture(int i, int size);

  // ======== Events (widget/events.cpp, widget/clipboard.cpp; key rules in
  // widget/logic/key_translate.cpp) ========
  // The toolkit's events, each kind to its step below; 1 for the events the widget takes.
  int handle(int event) override;
  // While a popup menu is up: its keys go to it (it closes when it takes none), other events
  // but the focus to nobody.
  int popup_menu_event(int event);
  // A press: swallowed right after the widget was shown or focused, else the click counter.
  int press_event(int raw_state, int previous_event);
  int release_event(int raw_state);
  int drag_event(int raw_state);
  // The pointer left: the lift fades unless it is always shown.
  int leave_event();
  int focus_event(int event);  // FL_FOCUS or FL_UNFOCUS: the window's banner follows
  // A key: the picker keys, BackSpace, else its key code to key_pressed (the key path).
  int key_down_event(int raw_state);
  // The pointer moved: the lift's look, and point following the pointer (follow_mouse).
  int move_event(int raw_state, int previous_event);
  int wheel_event(int raw_state);
  // Drag and drop: every step is accepted; the release says that the next paste carries the
  // dropped file names.
  int dnd_event(int event);
  // The toolkit's event state at the last event, as the rules see it: Shift, Ctrl
  // and Meta (for keys Alt or Super, for the mouse Super only).
  int event_state = 0;
  // The press right after the widget was shown or focused is swallowed with its
  // drag and release.
  unsigned char ignore_click = 0;
  // While set, pasted text goes to clipboard_buffer instead of the buffer.
  unsigned char capture_paste = 0;
  // A drop was released: the next paste carries the dropped file names.
  unsigned char drop_pending = 0;
  int lift_state_shown = 0;    // lift_state last drawn while the lift is always shown
  int press_position[2] = {};  // where a grab-scroll press was (widget coordinates)
  // Set by a double or triple click until the release; drags then extend by
  // words or lines (multiple_click: the drags are ignored).
  static unsigned char multiple_click, word_select, line_select;
  // The clipboard's text captured while capture_paste was set (UTF-8 as received).
  static std::string clipboard_buffer;
  // The longest paste from another program taken in (bytes as sent); a longer one is
  // refused whole with a message.
  static size_t max_paste_bytes;
  // Sends the refusal of a paste to the status line of the widget that asked for it.
  static void paste_refused(Fl_Widget* requestor, const std::string& why);
  static int64_t click_time_ms();  // window_services.editor.event_time_ms()

  unsigned char* coords2pos(int x, int y);  // x, y relative to the widget
  void button_pressed(int button, int x, int y);
  void mouse_drag(int button, int x, int y);
  void button_released(int button, int x, int y);
  void double_click(int button, int x, int y);
  void triple_click(int button, int x, int y);
  // Timer after wheel scrolling: hides the miniature (data: a tracker of the widget).
  static void shape_handler(void* tracker);
  // Inserts UTF-8 text at point, converted to the internal code.
  void paste(const char* text, int len);
  // A paste event: dropped file names, a capture, or text to insert.
  void paste_event(const char* text, int len);
  // A key symbol or internal character byte, under event_state, to the dispatcher.
  void key_pressed(int key);
  // Publishes text to the clipboard and the selection buffer (soft breaks as spaces), its
  // codes 0x80-0x9F read as this buffer's (own_codes) or as codes says.
  void copy_to_clipboard(const unsigned char* p, int n);
  void copy_to_clipboard(const unsigned char* p, int n, TextCodes codes);
  // Gives UTF-8 text to the clipboard and the selection (or to test_seams.clipboard_sink).
  void publish_clipboard_text(const char* utf8, int len);
  // Copies the selection when the copy rule says so (select_do_copy, inverted by Shift).
  void copy_selection_by_rule();
  bool select_word(unsigned char* p);  // false (nothing selected) on a delimiter
  void select_line(unsigned char* p);
  // Asks for the clipboard with capture_paste set and waits, at most seconds, for it
  // to arrive in clipboard_buffer (another program answers later); true when it did.
  bool capture_clipboard(double seconds);

  // ======== Emoji and symbol pickers (widget/pickers.cpp) ========
  // Open the picture grid of the 32 emoji or the list of the 32 symbols in the prompt line;
  // every item clicked is inserted at once, and when the picker closes what was picked
  // becomes one insert-string step (repeat-command, keyboard macros). Nothing on a
  // read-only buffer.
  void insert_emoji();
  void insert_symbol();
  // A click on item i of the open picker: inserts its code at point (replacing an active
  // selection) unless the buffer is read-only, and collects it.
  static void emoji_fun(QuelmWidget* w, int i);
  static void symbol_fun(QuelmWidget* w, int i);
  // The picks of the picker this widget has open; null when none is.
  struct PickCollection* open_picks = nullptr;
  // The 32 emoji pictures of the grid, at default_font_size square (made on first use).
  static Fl_Image* emojis[32];
  static void make_emojis();

  // ======== Editing commands (widget/editing_commands.cpp) ========
  // 0, or after a first line kill 1 (it killed text that a second kill puts back)
  // or 2 (nothing to put back). The dispatcher clears it before any other command.
  unsigned char kill_lines_state = 0;
  // The spelling corrector's record of its last automatic correction, taken back
  // by the next typed letter: the word as typed (NUL-terminated) and the length of
  // the corrected word that it left just before point.
  static unsigned char auto_accent;
  static char auto_corrected[256];
  static int auto_corrected_length;
  // The last command the dispatcher ran (self-insert reads it for that revert).
  static CommandFn pcmd;

  // The common frame: refuses a read-only buffer, opens the undo step (unless
  // no_close_record), admits the text that is to come in when one is given (admit_text: a
  // change of encoding is part of the step; false when refused) and deletes an active
  // selection when asked.
  bool begin_edit(bool delete_sel = true, std::string* text = nullptr,
                  TextCodes codes = TextCodes::EMOJI);
  // The end of the frame: the typo check when spelling marks are on, then the
  // change callback (inserted, count, key).
  void end_edit(int typo_inserted, bool no_correction, int inserted, int count, int key);
  void run_typo_check(int n_inserted, bool no_correction);
  void open_undo_step();
  // Moves point to p, keeping attr_point and cur_line in step.
  void move_point(unsigned char* p);
  bool change_case_word(bool upper);
  // Takes back the last automatic spelling correction before point; false when
  // the record does not fit the text.
  bool revert_auto_correction();
  // The "%d char%s removed" report of the line kills.
  bool report_removed(int count);

  // ======== Spelling (widget/spelling.cpp; the rules in modes/logic/spelling_logic.h) ========
  // spell_flags[0]: the buffer changed since the completion word list was made;
  // spell_flags[1]: it changed since the last full check.
  // Checks the buffer against the mode's dictionaries. how 0: only when it changed since the
  // last full check; 2: counts n_words and n_misspelled; else marks every word found wrong.
  // With may_correct (the check-spelling command), a word near point that differs by its
  // accents from one dictionary word is corrected; the automatic checks only mark. False when
  // the chosen dictionary is empty or nothing was to be done.
  bool spell_check(int how, bool may_correct);
  // Checks the word before the n bytes just inserted before point and the word at point,
  // correcting accents unless no_correction (the editing commands call it while typing).
  void check_typo(int n, bool no_correction);
  // Marks anew, as the whole-buffer check would, every word with a byte from offset from - 1
  // to offset to (a change the undo log took back or gave again); never corrects. Nothing while
  // the marks are off.
  void recheck_spelling(size_t from, size_t to);
  // The personal, chosen and other dictionaries of the mode in use.
  spelling::Dicts spelling_dicts() const;
  // The styles whose words are checked (32 entries).
  void spelling_styles(bool ok[32]) const;
  // Replaces the len bytes at offset start by text, with undo records unless undo is off;
  // point keeps its place relative to the text after the word, *after (when given) takes the
  // offset after the new text. False, nothing replaced, when the buffer's encoding refuses it
  // (admit_text).
  bool replace_word(size_t start, int len, const std::string& text, size_t* after = nullptr);
  // The periodic choice between the main and the alternate dictionary by their counts.
  void language_recheck(bool with_message);
  // After a load: the language of the text chosen among the mode's dictionaries, then the
  // misspelling marks.
  void spelling_after_load();

  // ======== Completion (widget/completion.cpp; the rules in modes/logic/completion.h) ========
  struct CompletionState {
    unsigned char active = 0;        // a candidate is in the buffer
    unsigned char fell_through = 0;  // the last expand-alias inserted its key instead
    unsigned char refused = 0;       // a candidate was refused by the buffer's encoding
    int key = -1;                    // the key of the completion in progress; -1 idle
    bool arg_is_key = true;          // the argument of that binding: a key code or a text
    int arg_key = 0;
    std::string arg_text;
    bool all_stages = true;
    int stage = 0;  // 0 aliases, 1 buffer, 2 personal, 3 language dictionary
    Alias* candidate = nullptr;
    int cursor = -1;                      // offset of "|*" in the inserted text, -1 when none
    size_t prefix_start = 0;              // offset of the typed word in the buffer
    unsigned char prefix_first_char = 0;  // the capital lowered for the dictionary search
    std::string prefix;                   // the typed word
    std::string inserted;                 // what stands in its place now
    // The language dictionary the candidates came from, for the use count.
    Alias* dict_table = nullptr;
    int dict_n = 0;
    uint16_t* dict_freq = nullptr;
    CompletionSource source;
  };
  CompletionState completion_state;
  WordList word_list;  // made by buffer2dict
  unsigned char word_list_for_completion = 0;
  size_t word_list_point = 0;    // the offset of point the completion list was made for
  std::string word_list_prefix;  // the list holds only the words that begin with it
  // Builds the word list of the buffer (completion words, or spelling words).
  const WordList* buffer2dict(bool completion);
  // The completion list as the buffer word stage reads it: the list of buffer2dict, made again
  // when the buffer changed since it was made, holding at least the words that begin with the
  // len bytes of prefix.
  const WordList* completion_words(const unsigned char* prefix, size_t len);
  // Puts the current candidate (restore false, key appended when not 0) or the typed word
  // (restore true) in place, undo recording off.
  bool try_expand(bool restore, unsigned char key);
  // admit_text for a candidate about to take the typed word's place; false (a refusal, the
  // typed word in place) when it cannot go in.
  bool admit_candidate(std::string& text);
  // Ends the completion in progress before the command fn (arg) runs, unless fn continues it:
  // undo records, use count, macro steps.
  void end_completion(CommandFn fn, const void* arg);

  // ======== Paragraphs (widget/paragraphs.cpp) ========
  // auto_wrap and no_close_record as they were before a paragraph command.
  unsigned char para_saved_auto_wrap = 0;
  unsigned char para_saved_no_close = 0;
  // p is the first text after an empty line (or of the buffer).
  bool at_beginning_of_paragraph(unsigned char* p);
  // Length of the longest paragraph delimiter of the main mode matching at p, 0 for
  // none; kind gets its ParagraphKind (NOT_PAR when nothing matches).
  int at_beginning_of_paragraph(unsigned char* p, int& kind);
  // p is a line end: the paragraph ends there.
  bool at_end_of_paragraph(unsigned char* p);
  // Point to the first line of its paragraph; the indentation rule of the following
  // lines: positive a hanging column, negative the columns the caller inserts, 0 none.
  int goto_beginning_of_paragraph();
  // The common exit of adjust-paragraph: flags, point and mark back; returns result.
  bool way_out(int b, bool result);
  // Whether the paragraph commands refuse to start (read-only, empty line, sub-mode).
  bool paragraph_refused();
  // Inserts the blanks of `columns` columns at point, attributes of the byte before.
  void insert_paragraph_indent(int columns);

  // ======== Commands: one member per row of all_cmd (widget/commands.cpp) ========
  // Each takes the numeric argument and a CommandArg (a key code below 369, or an
  // argument string) and returns true on success. They are listed by the file that
  // defines them.
  // ---- widget/motion_commands.cpp ----
  bool forward_char(int n, void* arg);
  bool backward_char(int n, void* arg);
  bool forward_word(int n, void* arg);
  bool end_word(int n, void* arg);
  bool backward_word(int n, void* arg);
  bool end_of_line(int n, void* arg);
  bool beginning_of_line(int n, void* arg);
  bool end_of_folded_line(int n, void* arg);
  bool beginning_of_folded_line(int n, void* arg);
  bool next_empty_line(int n, void* arg);
  bool prev_empty_line(int n, void* arg);
  bool next_line(int n, void* arg);
  bool prev_line(int n, void* arg);
  bool goto_line(int n, void* arg);
  bool prev_page(int n, void* arg);
  bool next_page(int n, void* arg);
  bool end_of_buffer(int n, void* arg);
  bool beginning_of_buffer(int n, void* arg);
  bool scroll_up(int n, void* arg);
  bool scroll_down(int n, void* arg);
  bool set_the_mark(int n, void* arg);
  bool swap_point_mark(int n, void* arg);
  bool set_a_mark(int n, void* arg);
  bool go_next_mark(int n, void* arg);
  bool find_closing_parenthesis(int n, void* arg);
  bool find_opening_parenthesis(int n, void* arg);
  bool find_closing_brace(int n, void* arg);
  bool find_opening_brace(int n, void* arg);
  bool find_closing_bracket(int n, void* arg);
  bool find_opening_bracket(int n, void* arg);
  bool next_underlined_word(int n, void* arg);
  bool prev_underlined_word(int n, void* arg);
  // ---- widget/editing_commands.cpp ----
  bool insert_chars(int n, void* arg);
  bool insert_numarg(int n, void* arg);
  bool insert_line_number(int n, void* arg);
  bool delete_char_cmd(int n, void* arg);
  bool rubout_char(int n, void* arg);
  bool delete_word(int n, void* arg);
  bool rubout_word(int n, void* arg);
  bool capitalise_word(int n, void* arg);
  bool lower_case_word(int n, void* arg);
  bool upper_case_word(int n, void* arg);
  bool new_line(int n, void* arg);
  bool twiddle_chars(int n, void* arg);
  bool flasher_parenthesis(int n, void* arg);
  bool new_line_indent(int n, void* arg);
  bool C_indent_line(int n, void* arg);
  bool open_line(int n, void* arg);
  bool self_replace(int n, void* arg);
  bool self_insert(int n, void* arg);
  bool tabulation(int n, void* arg);
  bool insert_octal(int n, void* arg);
  bool clear_buffer(int n, void* arg);
  bool wipe_point_mark(int n, void* arg);
  bool emacs_kill_lines(int n, void* arg);
  bool kill_lines(int n, void* arg);
  bool delete_lines(int n, void* arg);
  bool delete_beg_line(int n, void* arg);
  bool yank_cmd(int n, void* arg);
  bool yank_previous(int n, void* arg);
  bool replace_char(int n, void* arg);
  bool replace_string(int n, void* arg);
  bool insert_fontname(int n, void* arg);
  bool insert_colour(int n, void* arg);
  bool reindent(int n, void* arg);
  // ---- widget/clipboard.cpp ----
  bool copy_cmd(int n, void* arg);
  bool paste_cmd(int n, void* arg);
  bool copy_buffer(int n, void* arg);
  // ---- widget/undo.cpp ----
  bool undo(int n, void* arg);
  bool redo(int n, void* arg);
  bool undo_hist(int n, void* arg);
  // ---- widget/paragraphs.cpp ----
  bool adjust_paragraph(int n, void* arg);
  bool flatten_paragraph(int n, void* arg);
  // ---- widget/search.cpp ----
  bool search_forward_emoji(int n, void* arg);
  bool search_backward_emoji(int n, void* arg);
  // ---- widget/macros.cpp ----
  bool save_macro(int n, void* arg);
  bool load_macro(int n, void* arg);
  bool start_macro_learn(int n, void* arg);
  bool stop_macro_learn(int n, void* arg);
  bool exec_macro(int n, void* arg);
  bool exec_user_cmd(int n, void* arg);
  // ---- widget/status_commands.cpp ----
  bool set_crypt_key(int n, void* arg);
  bool line_counter(int n, void* arg);
  bool word_counter(int n, void* arg);
  bool center_curline(int n, void* arg);
  bool copy_top_kstack(int n, void* arg);
  bool copy_line(int n, void* arg);
  bool copy_point_mark(int n, void* arg);
  bool pop_kill_stack(int n, void* arg);
  bool select_mode(int n, void* arg);
  bool unmodify_buffer(int n, void* arg);
  bool octal_display(int n, void* arg);
  bool show_help(int n, void* arg);
  // ---- widget/dispatch.cpp ----
  bool repeat_command(int n, void* arg);
  bool multiplier(int n, void* arg);
  bool debug(int n, void* arg);
  bool key_stroke(int n, void* arg);
  bool explain_key(int n, void* arg);
  bool invalid_command(int n, void* arg);
  // Bound to a key that begins longer key sequences; its sub-table is the binding's arg.
  bool prefix(int n, void* arg);
  // ---- widget/file_window_commands.cpp ----
  bool load_file_cmd(int n, void* arg);
  bool load_same_file(int n, void* arg);
  bool read_file(int n, void* arg);
  bool insert_file(int n, void* arg);
  bool write_file(int n, void* arg);
  bool save_same_file(int n, void* arg);
  bool process_buffer(int n, void* arg);
  bool open_file(int n, void* arg);
  // Opens a file as a new buffer's text (the window's first file, a restored tab, a history
  // choice): read-file with new_tab, else load-file into this pane, with undo recording off, so
  // that the buffer's history starts at the loaded text instead of holding a copy of it.
  bool open_without_history(int n, char* name, bool new_tab);
  // ---- widget/completion.cpp ----
  bool expand_alias(int n, void* arg);
  // ---- widget/grep.cpp ----
  bool grep_file(int n, void* arg);
  // ---- pdf/pdf_command.cpp, pdf/pdf_export.cpp ----
  bool export_to_PDF(int n, void* arg);
  bool view_PDF(int n, void* arg);
  // ---- widget/search_commands.cpp, widget/replace.cpp ----
  bool forward_search_cmd(int n, void* arg);
  bool backward_search_cmd(int n, void* arg);
  bool forward_regexp_search(int n, void* arg);
  bool backward_regexp_search(int n, void* arg);
  bool query_replace(int n, void* arg);
  bool default_forward_search_cmd(int n, void* arg);
  // ---- widget/session_commands.cpp ----
  bool quit_the_editor(int n, void* arg);
  bool restart_the_editor(int n, void* arg);
  // ---- widget/spelling.cpp ----
  bool alternate_spelling(int n, void* arg);
  // Where the word starting at `word` shows: the window x of its first character and the top
  // of its row, as the next drawing places the page.
  void word_place(unsigned char* word, int& wx, int& wy);
  bool check_spelling(int n, void* arg);
  bool toggle_check_spelling(int n, void* arg);
  bool add_to_dict(int n, void* arg);
  // ---- widget/file_commands.cpp ----
  bool change_tab_equivalent(int n, void* arg);
  bool toggle_line_numbers(int n, void* arg);
  bool toggle_word_replace_mode(int n, void* arg);
  // ---- widget/view_settings.cpp ----
  bool select_window(int n, void* arg);
  bool toggle_auto_mode(int n, void* arg);

  // ======== PDF export (pdf/pdf_export.cpp) ========
  // Exports the buffer to file; true on success (no message).
  bool export_to_PDF(const char* file);
  // The same; invented: the program made the name up (a link there is never followed).
  // A file that cannot be written gives its reason in why; a failure of the PDF
  // library leaves why empty. No file is left behind on failure.
  bool export_pdf(const char* file, bool invented, std::string* why);
  // The same for a command: an enciphered buffer is refused and a failure is reported
  // in the status line.
  bool export_pdf_reporting(const std::string& file, bool invented);
  // Lays the whole buffer out on A4 pages; one line with its top at (x, y).
  void print(PDFPage* p);
  void print_line(PDFPage* p, float x, float y, int line, float size, int tab);

  // ======== View commands (widget/view_settings.cpp) ========
  bool toggle_pane(int n, void* arg);
  bool select_next_tab(int n, void* arg);
  bool select_prev_tab(int n, void* arg);
  bool change_fontsize(int n, void* arg);
  bool toggle_replace_mode(int n, void* arg);
  bool toggle_read_only(int n, void* arg);
  // The banner's wrap button and the option editor call these too.
  // Flips auto_wrap in both panes (unfolding the text when it goes off).
  void toggle_wrap();
  // set_font_size_1, and the window resizes in whole cells of the new font.
  void set_font_size(int size);

  // ======== Command table and key tables (widget/commands.cpp, widget/keytables.cpp) ========
  // The tables and their look-ups are CommandTables's (widget/logic/command_tables.h): all_cmd,
  // intern, make_keymap, default_trans_table...
  using CommandTables::hash;

  // ======== Key dispatch (widget/dispatch.cpp, widget/logic/macro_recorder.cpp) ========
  // What the next key means (KeyState::pending_state).
  enum PendingState : int {
    PENDING_NONE = 0,
    PENDING_QUERY_REPLACE = 24,  // the next key answers query-replace
    PENDING_OCTAL = 25,          // octal digits follow
    PENDING_DIGITS = 26,         // numeric-argument digits follow
    PENDING_PREFIX = 27,         // the next key is looked up in a prefix's sub-table
  };
  struct KeyState {
    int pending_state = PENDING_NONE;
    int octal_code = 0;
    int digit_counter = -1;  // octal digits still expected; -1 before the first
    int numarg = 1;          // numeric argument of the next command; saturates
    char echo_text[32] = "";
    unsigned char explain_next_key = 0;
    unsigned char explain_shown = 0;
    unsigned char recording_macro = 0;
    OwnedStep current_step;  // the last recordable command (repeat-command, macros)
    QuelmMap* next_key_table = nullptr;
    KeyState() { current_step.set(&QuelmWidget::self_insert, 1, nullptr); }
  };
  KeyState key_state;
  // The whole UTF-8 sequence of a typed character outside the internal code; the
  // key code is only its first byte, so self-insert inserts this text instead.
  std::string typed_text;
  unsigned char language_switches = 0;  // times the language re-check changed dictionary
  // A command asks to keep the selection active for one more command.
  unsigned char keep_selection = 0;
  // Counted edits since the last auto-save (its own count: the language
  // re-check restarts edit_count every 15).
  int autosave_count = 0;
  // Asks for the saved state to be written after the running command.
  static bool do_save_state;

  // Dispatches one key code, in the steps below.
  void key_to_command(int key);
  // The steps of key_to_command, in their order (widget/dispatch.cpp). A KeyRun is what one key
  // runs: the command, its argument and kinds, the key.
  struct KeyRun;
  // A key that a waiting state takes: query-replace's answer, octal entry, the digits of a
  // numeric argument; true when it took the key. Chooses the table the key is looked up in.
  bool take_pending_key(int key);
  // The key's binding in that table, or the whole character typed when it is outside the code.
  void find_binding(KeyRun& run);
  // What another command ends: word-replace submode, a yank's deferred undo record, a completion.
  void end_before_command(const KeyRun& run);
  // The current step that repeat-command replays and a macro records (recordable commands).
  void set_step_of(const KeyRun& run);
  // Calls the command (the prefix key's and the inserted argument's ways included); its result.
  bool run_binding(const KeyRun& run);
  // The result for the macro being recorded; false when nothing more may be done (a failed
  // close-window: its widget may be gone).
  bool record_result(const KeyRun& run, bool ok);
  // The after-command duties: numeric argument, kill run, selection, search hits, flags, then in
  // an editor auto-save and the language re-check.
  void after_command(const KeyRun& run, int edits_before);
  // Search hits stay for one more command, then go (unless the command visits them).
  void age_search_context(unsigned kinds);
  // Auto-save after checkpoint_interval edits, and the language re-check every 15.
  void auto_save_and_recheck(int edits_before);
  // The explain path: describes the command a key sequence runs, runs nothing.
  void key_to_keycommand(int key);
  void insert_octal_code(int key);
  void explain_key_display(const CommandEntry* row);
  // Timer: the explained key sequence is no longer on show (data: a widget tracker).
  static void disp_key_handler(void* tracker);
  // The key table of the buffer's main mode (the built-in ones until modes have their own).
  QuelmMap* mode_key_table();
  // Sets the current step (a string argument is copied); a null function clears it.
  void set_current_step(CommandFn fn, int numarg, const void* arg);
  // Appends a step to the macro being recorded; nothing when none is. On overflow
  // the recording stops with "Too much commands in macro".
  void record_step(CommandFn fn, int numarg, const void* arg);
  // Ends the recording: message, empty buffer, indicator hidden.
  void abort_macro_recording(const char* why);
  static MacroRecorder& macro() { return MacroRecorder::instance(); }
  // Starts octal entry (pending state PENDING_OCTAL, digit counter -1).
  void start_octal_entry();

  // ======== Messages (widget/messages.cpp, widget/status_commands.cpp) ========
  void message(const char* format, ...) __attribute__((format(printf, 2, 3)));
  static std::string last_message;
  // Writes a path that lies in the home directory as "~" and the rest, in place:
  // path moves to the "~" it writes. Only a whole home directory is replaced
  // ("/home/u" never shortens "/home/user2"); nothing when home is "/" or empty.
  static void tilde(char*& path);
  // cur_dir from the file name (home written as "~"); returns the base name, or
  // null without a file name. A name without "/" leaves cur_dir alone.
  char* set_curdir();

  // ======== Window and tab commands (widget/window_commands.cpp; the window's part through
  // WindowServices) ========
  bool close_window(int n, void* arg);
  bool unclose_window(int n, void* arg);
  bool new_window(int n, void* arg);
  bool adjust_window_size(int n, void* arg);
  bool split_window(int n, void* arg);
  bool tab_to_window(int n, void* arg);
  bool window_to_tab(int n, void* arg);
  bool new_tab(int n, void* arg);
  // A new second view takes the view first shows of the buffer: mode, font metrics, file
  // forms, wrap, spelling, read-only, line numbers, the current directory.
  void copy_view_settings(const QuelmWidget* first);
  // Records where this buffer's file was left in the file history (tab_bar: the window's
  // height counts without the tab bar).
  void store_info(bool tab_bar);
  // The record store_info would write, retention and time given; false when this
  // buffer is not recorded (no file name, or a retention of 0 for its directory).
  bool history_record(bool tab_bar, file_history::FileInfo& rec);
  // Opens name (new_tab: in a further tab, else into this pane) with undo
  // recording off and puts the cursor and the top line where the history had
  // them (bounded by the buffer). False when it did not load.
  bool load_and_go(char* name, int64_t& position, int& top, bool new_tab);
  // After an open, puts back the place a record or a request remembered: point at that offset
  // when it lies inside the text (0 leaves it), the top line when below the line count, and,
  // when mark is not negative, the mark at that offset bounded by the text (a file may have
  // shrunk since). Every open that restores a place comes here.
  void restore_place(int64_t position, int top, int64_t mark = -1);

  // ======== Mode choice (widget/mode_install.cpp, by the rules of modes/mode_choice.cpp) ========
  // The built-in modes are BuiltinModes's (modes/logic/editor_settings.h): fundamental_mode,
  // mono_mode, make_builtin_modes_if_missing.
  // Chooses and installs the mode of a file being opened (fp open on it, or null; the file
  // position is left at 0). True when the buffer was loaded from fp to score the candidates'
  // spelling (the caller then does not load it again).
  bool set_mode(FILE* fp, const char* file_name);
  // Installs a mode: display settings, colours, styles, user fonts; with update_window also
  // the window's buttons.
  void set_mode(QuelmMode* new_mode, bool update_window);
  // Switches to and from the sub-mode of the style at the cursor.
  void show_submode(unsigned char attr);
  // The spelling contest's check: the share of misspelled words (0 to 100) of the buffer,
  // already coloured in candidate (the widget's mode), as check_spelling(2) counts them;
  // negative when the check fails (widget/spelling.cpp).
  static float misspelling_rate(QuelmWidget* w, QuelmMode* candidate);
  static char modelabel[128];

  // ======== File commands' work on the buffer (widget/file_commands.cpp; the commands
  // themselves in widget/file_window_commands.cpp) ========
  // Opens name for reading, only when it is a regular file: the type is checked on a
  // non-blocking open, so a FIFO or a device never blocks. Null otherwise, with errno set
  // (EISDIR for a directory, ENODEV for any other kind of file).
  static FILE* open_regular_file(const char* name);
  // load-file once the name is known and the file open on fp (null: a missing file taken
  // as a new name, numeric argument 0): undo records, the name, the mode (forced_mode when
  // given), the load (raw with numeric argument 4), the charset of the mode, the status
  // line, the colours, spelling and the completion list. True when the file was loaded.
  bool load_opened_file(const char* name, FILE* fp, int numarg, QuelmMode* forced_mode);
  // After the buffer's file was loaded: the guard copies that saves in place killed half way
  // left beside it are named in the status line and on standard error (name and size). When
  // the file is still as the cut of one of them left it (safe_file::GuardCopy::cut) and the
  // buffer holds the file unmodified, it takes the text of that copy, modified, and the first
  // save over the file asks before it puts it back. Any other copy is out of date: named once
  // in the run, never loaded. The copies stay.
  void take_back_guard_copy();
  // Names once in the run, in the status line and on standard error, each out-of-date copy
  // among copies (guard copies of the file named file).
  void name_out_of_date_guard_copies(const std::vector<safe_file::GuardCopy>& copies,
                                     const char* file);
  // After the buffer's text was loaded from loaded_from (its file, or a backup of it): when
  // the auto-save copy of the file (its name and "#") is newer than that and holds other
  // bytes than the buffer would write, it is named in the status line and on standard error,
  // and auto-save leaves it as it is until the buffer is saved (widget/files.cpp).
  void note_newer_auto_save_copy(const char* loaded_from);
  // The buffer was saved as name: its auto-save copy is no longer kept from auto-save.
  static void release_auto_save_copy(const char* name);
  // What load-file (or, with new_tab, find-file into a new tab of the window) does with a
  // file the caller has opened and checked already (widget/file_window_commands.cpp), as the
  // text of a buffer of its own: without undo records. Takes fp. The pane that holds the
  // file, or null when it did not load.
  QuelmWidget* load_checked_file(FILE* fp, const char* name, bool new_tab);
  // Gives the buffer (both views) a copy of name, or no name for null or ""; the old name
  // is freed, the current directory follows, and the window is told.
  void take_file_name(const char* name);
  // The status line's account of the file just loaded ("ASCII text", ...).
  void show_file_kind();
  // Writes the buffer to name through the safe writer, with the saved-file record that
  // lets undo put the old file back. With rename (write-file) the buffer takes the name.
  // Only a write that succeeded clears the modified flag, sets file_mtime and writes the
  // records; a failure is said on the status line and changes nothing.
  bool save_buffer_to(const char* name, bool rename);
  // Whether the file changed on disk since it was loaded or saved (save-same-file asks).
  bool changed_on_disk() const;
  // Inserts the file open on fp at point as one undo step, converted by its own
  // detection; the buffer keeps its storage form (gzip, cipher, line ends, charset).
  bool insert_opened_file(FILE* fp, const char* name);
  // Runs the main mode's process command on the buffer's file (saved first when
  // modified through save_same_file).
  bool run_process_command();
  // font_size := size, then the line metrics (tab width, line height, ascent).
  void set_font_size_1(int size);

  // ======== The buffer that holds a file (widget/file_window_commands.cpp) ========
  // The widget of any window whose file is name's file (same device and inode), or null:
  // the window's search of its tabs (WindowServices::already_loaded).
  static QuelmWidget* already_loaded(const char* name, int inode);
  static QuelmWidget* already_loaded_file(uint64_t dev, uint64_t ino);

  // ======== Options (text/logic/widget_options.cpp; set by the configuration) ========
  // The statics of WidgetOptions (text/logic/widget_options.h): default_font_size, mono_font...
};

#include "widget/window_services.h"
