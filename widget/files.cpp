// Files of the editing widget: loading in every stored form, saving through the
// safe writer, auto-save copies, the per-directory umask and the process's cipher key.
#include <sys/stat.h>
#include <unistd.h>

#include <FL/Fl.H>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "base/logic/read_file.h"
#include "base/logic/safe_file.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/editor_settings.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/charcode.h"
#include "widget/logic/cipher.h"
#include "text/logic/file_forms.h"
#include "widget/logic/fault_writer.h"

// ---- Character code ----

int QuelmWidget::file_type(const unsigned char* buf, int len) {
  return charcode::file_type(buf, len > 0 ? size_t(len) : 0);
}

int QuelmWidget::utf2iso(unsigned char* buf, int len, bool record) {
  if (len <= 0) return 0;
  charcode::FileDecode r =
      charcode::decode_file(buf, size_t(len), utf8_conversion != 0, crlf_conversion != 0);
  if (record) {
    int kind = r.type & ~FT_CRLF;
    file_flags = kind | (r.crlf ? FT_CRLF : 0);
    crlf = r.crlf;
    raw_display = kind == FT_BINARY;
    utf8_mode = r.utf8_mode;
    share_file_form();
  }
  return int(r.length);
}

void QuelmWidget::share_file_form() {
  if (!twin) return;
  twin->file_flags = file_flags;
  twin->crlf = crlf;
  twin->utf8_mode = utf8_mode;
  twin->raw_display = raw_display;
  twin->read_only = read_only;
  twin->file_mtime = file_mtime;
  twin->file_stamp = file_stamp;
  twin->doubtful_key = doubtful_key;
  twin->own_key = own_key;
  twin->taken_from_guard_copy = taken_from_guard_copy;
}

int QuelmWidget::utf2iso(const unsigned char* src, unsigned char* dst, int len) {
  return len > 0 ? int(charcode::decode_paste(src, dst, size_t(len))) : 0;
}

int QuelmWidget::iso2utf8(const unsigned char* src, unsigned char* dst, int len) {
  return len > 0 ? int(charcode::iso2utf8(src, dst, size_t(len))) : 0;
}

int QuelmWidget::symbol_to_utf8(unsigned char c) {
  return charcode::symbol_to_utf8(c);
}

unsigned char QuelmWidget::utf8_to_symbol(const unsigned char*& p, int avail, int* len) {
  return avail > 0 ? charcode::utf8_to_symbol(p, size_t(avail), len) : 0;
}

unsigned char QuelmWidget::utf8_to_emoji(const unsigned char*& p, int avail, int* len) {
  return avail > 0 ? charcode::utf8_to_emoji(p, size_t(avail), len) : 0;
}

// ---- Cipher key ----

char QuelmWidget::crypt_key[16] = "";

namespace {
cipher::Tables crypt_tables;
// The key bytes the tables were built for; empty before the first build.
unsigned char built_for[cipher::KEY_BYTES + 1] = "";
// The same tables, held by the buffers read or written with them (own_key).
std::shared_ptr<const cipher::Tables> shared_tables;
}  // namespace

void QuelmWidget::hash(const char* key) {
  unsigned char h[cipher::KEY_BYTES];
  cipher::hash_key(key, h);
  memcpy(crypt_key, h, cipher::KEY_BYTES);
  crypt_key[cipher::KEY_BYTES] = 0;
}

bool QuelmWidget::crypt_setup() {
  // Without a key there are no tables: building them from zeros would encipher
  // with a key nobody typed.
  if (!crypt_key[0]) return false;
  if (memcmp(crypt_key, built_for, cipher::KEY_BYTES) == 0) return true;
  // The tables first, then the mark that they are built: the fault handler, reading them at
  // any moment, must never take half-built ones for the key's.
  cipher::build_tables(reinterpret_cast<const unsigned char*>(crypt_key), crypt_tables);
  memcpy(built_for, crypt_key, cipher::KEY_BYTES);
  shared_tables = std::make_shared<const cipher::Tables>(crypt_tables);
  return true;
}

const char* QuelmWidget::get_key() {
  if (crypt_key[0]) return crypt_key;
  const char* typed = window_services.prompts.key_prompt(this);
  if (!typed) return nullptr;
  hash(typed);
  return crypt_key;
}

void QuelmWidget::forget_crypt_key() {
  memset(crypt_key, 0, sizeof crypt_key);
  memset(built_for, 0, sizeof built_for);
  shared_tables.reset();
}

// ---- Reading ----

namespace {

const char* base_name(const char* name) {
  if (!name) return "";
  const char* slash = strrchr(name, '/');
  return slash ? slash + 1 : name;
}

// Reads the whole file open on fp from its start, up to limit bytes.
bool read_whole(FILE* fp, size_t limit, std::string& data, std::string& why) {
  read_file::Result r = read_file::whole_fd(fp ? fileno(fp) : -1, limit);
  switch (r.status) {
    case read_file::Status::OK:
      data.swap(r.data);
      return true;
    case read_file::Status::NOT_REGULAR:
      why = "Not a regular file";
      return false;
    case read_file::Status::TOO_LARGE:
      why = "File too large";
      return false;
    default:
      why = r.error && r.error != EBADF ? std::string("Cannot read (") + strerror(r.error) + ")"
                                        : std::string("Cannot read");
      return false;
  }
}

// A file's contents after gzip and the cipher are undone, before the text conversion.
struct Stored {
  std::string data;
  int noted = 0;         // GZIP and CIPHER as found
  bool corrupt = false;  // damaged gzip: the raw bytes, to be shown read-only
  std::shared_ptr<const cipher::Tables> key{};  // the tables that deciphered it
};

}  // namespace

// Reads a file whole and undoes an outer gzip; false with a message when nothing can be read.
static bool read_outer(QuelmWidget* w, FILE* fp, const char* name, bool raw, Stored& s) {
  const size_t limit = size_t(QuelmWidget::MAX_BUFFER_SIZE);
  std::string why;
  if (!read_whole(fp, limit, s.data, why)) {
    w->message("%s: %s", why.c_str(), base_name(name));
    return false;
  }
  if (raw) return true;
  auto bytes = [&s]() { return reinterpret_cast<const unsigned char*>(s.data.data()); };
  if (file_forms::looks_like_gzip(bytes(), s.data.size())) {
    s.noted |= FF_GZIP;
    std::string text;
    switch (file_forms::gunzip(bytes(), s.data.size(), limit, text, &why)) {
      case file_forms::Gunzip::OK:
        s.data.swap(text);
        break;
      case file_forms::Gunzip::TOO_LARGE:
        w->message("File too large: %s", base_name(name));
        return false;
      case file_forms::Gunzip::CORRUPT:
        // The raw bytes are shown, read-only, so that a save cannot compress them again.
        // Standard error gets the user's message alone, not the sizes that gave it away.
        fprintf(stderr, "Corrupted zip file: %s\n", name ? name : "");
        s.corrupt = true;
        break;
    }
  }
  return true;
}

static bool enciphered(const Stored& s) {
  return !s.corrupt &&
         cipher::has_magic(reinterpret_cast<const unsigned char*>(s.data.data()), s.data.size());
}

// Deciphers the enciphered data of s (after the magic bytes) with the tables t, and inflates
// an enciphered gzip file; false, with a message when say, when the inflated data are damaged.
static bool decipher(QuelmWidget* w, const char* name, const cipher::Tables& t, Stored& s,
                     bool say) {
  const size_t limit = size_t(QuelmWidget::MAX_BUFFER_SIZE);
  auto bytes = [&s]() { return reinterpret_cast<const unsigned char*>(s.data.data()); };
  s.noted |= FF_CIPHER;
  s.data.erase(0, 4);
  cipher::Stream(t).apply(reinterpret_cast<unsigned char*>(&s.data[0]), s.data.size());
  if (file_forms::looks_like_gzip(bytes(), s.data.size())) {
    std::string text, why;
    file_forms::Gunzip r = file_forms::gunzip(bytes(), s.data.size(), limit, text, &why);
    if (r != file_forms::Gunzip::OK) {
      if (!say) return false;
      if (r == file_forms::Gunzip::CORRUPT)
        fprintf(stderr, "Corrupted zip file: %s\n", name ? name : "");
      w->message(r == file_forms::Gunzip::CORRUPT ? "Corrupted zip file: %s" : "File too large: %s",
                 base_name(name));
      return false;
    }
    s.data.swap(text);
    s.noted |= FF_GZIP;
  }
  return true;
}

// Reads and undoes the storage of a file; false with a message when nothing can be loaded.
static bool read_stored(QuelmWidget* w, FILE* fp, const char* name, bool raw, Stored& s) {
  if (!read_outer(w, fp, name, raw, s)) return false;
  if (raw || !enciphered(s)) return true;
  // Without a key nothing is loaded: showing the enciphered bytes would invite
  // a save that writes them back as if they were text.
  if (!w->get_key() || !QuelmWidget::crypt_setup()) {
    w->message("Key needed");
    return false;
  }
  s.key = shared_tables;
  return decipher(w, name, crypt_tables, s, true);
}

QuelmWidget::KeyCheck QuelmWidget::check_key(FILE* fp, const char* name, bool& typed) {
  typed = false;
  if (!fp) return KeyCheck::PLAIN;
  // Only a file that begins as enciphered or compressed data can need a key: the head
  // tells, so a plain file is not read twice.
  unsigned char head[file_forms::GZIP_MIN];
  size_t got = fread(head, 1, sizeof head, fp);
  rewind(fp);
  if (!cipher::has_magic(head, got) && !file_forms::looks_like_gzip(head, got))
    return KeyCheck::PLAIN;
  Stored stored;
  if (!read_outer(this, fp, name, false, stored)) {
    rewind(fp);
    return KeyCheck::PLAIN;  // the load says why
  }
  rewind(fp);
  if (!enciphered(stored)) return KeyCheck::PLAIN;
  Fl_Widget_Tracker alive(this);
  for (;;) {
    typed = !crypt_key[0];
    if (!get_key() || !crypt_setup()) return KeyCheck::CANCELLED;
    if (!alive.exists()) return KeyCheck::CANCELLED;
    Stored s = stored;
    // A damaged inflate is the load's to report; it is no sign of a wrong key.
    if (!decipher(this, name, crypt_tables, s, false)) return KeyCheck::READY;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data.data());
    if (!(charcode::file_type(p, s.data.size()) & charcode::FT_BINARY)) return KeyCheck::READY;
    // A wrong key is not detected by the cipher; text that comes out as binary data is the
    // one sign of it. The key is typed again, or the text taken as it is, with a doubt.
    message("The key may be wrong: %s deciphers to binary data", base_name(name));
    // Typing the key again loses nothing: the answer offered.
    bool again = window_services.prompts.yes_no_prompt(
        this, "The key may be wrong: type it again? [Y/n]", true);
    if (!alive.exists()) return KeyCheck::CANCELLED;
    if (!again) return KeyCheck::DOUBTFUL;
    forget_crypt_key();
  }
}

void QuelmWidget::keep_doubtful_key() {
  if (!crypt_setup()) return;
  doubtful_key = std::make_shared<const cipher::Tables>(crypt_tables);
  share_file_form();
}

// Whether n more bytes fit in a buffer holding len bytes, as insert_string grows it.
static bool fits(const QuelmWidget* w, int64_t len, size_t n) {
  if (n > size_t(QuelmWidget::MAX_BUFFER_SIZE)) return false;
  int64_t k = int64_t(n);
  if (int64_t(w->capacity) - len > k) return true;
  int64_t size = ((int64_t(w->capacity) + k) * 6) / 5;
  return size <= QuelmWidget::MAX_BUFFER_SIZE && len + k + 2 <= QuelmWidget::MAX_BUFFER_SIZE;
}

// Converts the stored bytes of a file being loaded (in place) and records what the
// file is; returns the text length.
static size_t convert_loaded(QuelmWidget* w, unsigned char* data, size_t n, int noted, bool raw) {
  if (raw) {
    w->file_flags = FT_TEXT | FT_BINARY;
    w->raw_display = 1;
    // Written back byte for byte: no CR added, no UTF-8 conversion.
    w->crlf = 0;
    w->utf8_mode = 0;
    return n;
  }
  if (n > 0) {
    n = size_t(w->utf2iso(data, int(n), true));
  } else {
    // Nothing to detect: an empty file takes the defaults of its mode, not the
    // line ends and encoding of whatever the buffer held before.
    w->file_flags = FT_TEXT;
    w->crlf = 0;
    w->raw_display = 0;
    w->utf8_mode = w->main_mode ? w->main_mode->utf8 : 0;
  }
  w->file_flags |= noted;
  return n;
}

// The bytes of a plain file (no gzip, no cipher) are read straight into the text array, in
// the room after the present text, and converted there: a large file is never held twice.
// Returns 1 when loaded, 0 when it failed (with a message, the buffer as it was), -1 when the
// file needs the general path (its storage must be undone first, it is not regular, it grew
// while read, or the widget is a one-line one).
static int load_in_place(QuelmWidget* w, FILE* fp, const char* name, bool raw) {
  const int fd = fp ? fileno(fp) : -1;
  struct stat st;
  if (w->monoline || fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
    return -1;
  const size_t size = size_t(st.st_size);
  if (!raw) {
    unsigned char head[2 * file_forms::GZIP_MIN];  // enough for both signatures
    ssize_t h;
    do {
      h = pread(fd, head, sizeof head, 0);
    } while (h < 0 && errno == EINTR);
    if (h < 0) return -1;
    if (file_forms::looks_like_gzip(head, size_t(h)) || cipher::has_magic(head, size_t(h)))
      return -1;
  }
  const int64_t len = w->buf_end - w->buf_start;
  // The text, the file and the two sentinels side by side, as one grown buffer.
  if (size > size_t(QuelmWidget::MAX_BUFFER_SIZE) ||
      len + int64_t(size) + 2 > QuelmWidget::MAX_BUFFER_SIZE) {
    w->message("File too large: %s", base_name(name));
    return 0;
  }
  if (int64_t(w->capacity) - len <= int64_t(size) + 1) {
    // Growing a full buffer to hold its text and the file side by side would take more
    // than the general path's copy.
    if (len > 0) return -1;
    int64_t grown = ((int64_t(w->capacity) + int64_t(size)) * 6) / 5;
    w->new_buffer(int(std::min(grown, QuelmWidget::MAX_BUFFER_SIZE)));
    if (int64_t(w->capacity) - len <= int64_t(size) + 1) return -1;
  }
  // One byte more than the file's size is asked for: a file that grew is left to the
  // general path, which reads it to its end.
  // An empty buffer takes the bytes where they belong; else they go past the text and its
  // sentinel, and move down once the text is cleared.
  unsigned char* room = len == 0 ? w->buf_start : w->buf_end + 1;
  size_t got = 0;
  while (got <= size) {
    ssize_t r = pread(fd, room + got, size + 1 - got, off_t(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      int e = errno;
      *w->buf_end = '\n';  // the sentinel of an empty buffer was read over
      w->message("%s: %s", (std::string("Cannot read (") + strerror(e) + ")").c_str(),
                 base_name(name));
      return 0;
    }
    if (r == 0) break;
    got += size_t(r);
  }
  if (got > size) {
    *w->buf_end = '\n';
    return -1;
  }
  w->clear_buffer();
  w->file_flags &= ~(FF_GZIP | FF_CIPHER);
  w->own_key.reset();
  if (room != w->buf_start) memmove(w->buf_start, room, got);
  size_t n = convert_loaded(w, w->buf_start, got, 0, raw);
  w->take_loaded_text(n);
  return 1;
}

// Converts the stored bytes of a file being inserted into the internal code, and says what
// its codes 0x80-0x9F stand for: emoji when it was UTF-8, else the file's own bytes. The
// buffer keeps its own form: the text is written back the buffer's way.
static size_t convert_inserted(QuelmWidget* w, Stored& s, bool raw, QuelmWidget::TextCodes& codes) {
  size_t n = s.data.size();
  codes = QuelmWidget::TextCodes::WINDOWS_1252;
  if (!raw && n > 0) {
    charcode::FileDecode r =
        charcode::decode_file(reinterpret_cast<unsigned char*>(&s.data[0]), n,
                              w->utf8_conversion != 0, w->crlf_conversion != 0);
    n = r.length;
    if (r.utf8_mode) codes = QuelmWidget::TextCodes::EMOJI;
  }
  return n;
}

bool QuelmWidget::insert_file(FILE* fp, const char* name, bool raw) {
  Stored s;
  if (!read_stored(this, fp, name, raw, s)) return false;
  int64_t len = buf_end - buf_start;
  // The decoded text is never longer than the stored bytes: check before converting.
  if (!fits(this, len, s.data.size())) {
    message("File too large: %s", base_name(name));
    return false;
  }
  TextCodes codes = TextCodes::EMOJI;
  s.data.resize(convert_inserted(this, s, raw, codes));
  // Deciphered text goes to no log on disk, not even before the buffer takes the cipher.
  if (s.noted & FF_CIPHER) keep_undo_log_in_memory();
  // As with a paste: an ISO-8859-15 buffer saved with text beyond it would bring back other
  // letters, and a UTF-8 one with an ISO-8859 file's bytes as they are, emoji.
  if (!raw && !admit_text(s.data, codes)) return false;
  bool ok =
      insert_string(reinterpret_cast<const unsigned char*>(s.data.data()), int(s.data.size()));
  // Deciphered text is saved enciphered again, whatever the buffer was.
  if (ok && (s.noted & FF_CIPHER)) {
    file_flags |= FF_CIPHER;
    own_key = s.key;
  }
  if (s.corrupt) read_only = 1;
  share_file_form();
  return ok;
}

bool QuelmWidget::load_file(FILE* fp, const char* name, bool raw) {
  int direct = load_in_place(this, fp, name, raw);
  if (direct >= 0) return direct == 1 && finish_load(true, false);
  Stored s;
  if (!read_stored(this, fp, name, raw, s)) return false;
  if (!fits(this, 0, s.data.size())) {
    message("File too large: %s", base_name(name));
    return false;
  }
  clear_buffer();
  file_flags &= ~(FF_GZIP | FF_CIPHER);
  own_key = s.key;
  size_t n = convert_loaded(this, reinterpret_cast<unsigned char*>(&s.data[0]), s.data.size(),
                            s.noted, raw);
  loading = 1;
  bool ok = insert_string(reinterpret_cast<const unsigned char*>(s.data.data()), int(n));
  loading = 0;
  return finish_load(ok, s.corrupt);
}

bool QuelmWidget::finish_load(bool ok, bool corrupt) {
  point = buf_start;
  attr_point = attr_start;
  cur_line = 0;
  goal_column = hscroll = need_refresh = 0;
  if (modified) {
    modified = 0;
    if (twin) twin->modified = 0;
    if (modified_callback) modified_callback(this, false);
  }
  if (corrupt) read_only = 1;
  doubtful_key.reset();       // the caller says when the key of this text is in doubt
  taken_from_guard_copy = 0;  // and when it came from a guard copy
  share_file_form();
  // The file name record also carries the file's form: undoing or redoing the
  // load brings the form back with the text.
  int name_len = file_name ? int(strlen(file_name)) : 0;
  undo_write_block(FILENAME, 0, reinterpret_cast<const unsigned char*>(file_name), name_len,
                   nullptr);
  undo_write_block(MOVECUR, 0, nullptr, 0, nullptr);
  the_mark = buf_start;
  for (int i = 0; i < 7; i++) saved_positions[i] = buf_start;
  return ok;
}

// ---- Writing ----

bool QuelmWidget::encode_file(std::string& out, std::string* why, bool ask) {
  out.clear();
  const bool enciphered = file_flags & FF_CIPHER;
  const bool compressed = file_flags & FF_GZIP;
  // A buffer read under a key that may be wrong is saved under that key, not another one.
  const cipher::Tables* tables = doubtful_key.get();
  if (enciphered && !tables) {
    // The key set serves every file; a copy made unasked takes the buffer's own key when
    // none is set (it was forgotten, or its prompt cancelled) rather than being lost.
    if ((crypt_key[0] || ask) && get_key() && crypt_setup()) {
      tables = &crypt_tables;
      // A save the user asked for makes the key the buffer's own; a copy made unasked (an
      // auto-save, a backup) does not: the key set may be one just typed for another file.
      if (ask) {
        own_key = shared_tables;
        if (twin) twin->own_key = own_key;
      }
    } else if (!ask && !crypt_key[0] && own_key) {
      tables = own_key.get();
    }
    // Never the plain text where the enciphered one is expected: no key, no save.
    if (!tables) {
      if (why) *why = "Key needed";
      return false;
    }
  }
  if (enciphered) out.append(reinterpret_cast<const char*>(cipher::CRYPT_MAGIC), 4);
  const size_t n = size_t(buf_end - buf_start);
  const bool utf8 = utf8_conversion && utf8_mode;
  const bool cr = crlf_conversion && crlf;
  if (compressed) {
    std::string text;
    charcode::encode_text(buf_start, attr_start, n, utf8, cr, text);
    if (!file_forms::gzip(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out)) {
      out.clear();
      if (why) *why = "Compression failed";
      return false;
    }
  } else {
    charcode::encode_text(buf_start, attr_start, n, utf8, cr, out);
  }
  if (enciphered)
    cipher::Stream(*tables).apply(reinterpret_cast<unsigned char*>(&out[4]), out.size() - 4);
  return true;
}

bool QuelmWidget::write_stored_form_in_fault(int fd) const {
  const bool enciphered = file_flags & FF_CIPHER;
  // The tables must be those of the key already: nothing may be asked or built now, and the
  // plain text never goes where the enciphered one is expected.
  // The key set when its tables are built, else the buffer's own: the text is kept under a
  // key the user typed rather than lost.
  const cipher::Tables* tables = doubtful_key.get();
  if (enciphered && !tables) {
    if (crypt_key[0] && memcmp(crypt_key, built_for, cipher::KEY_BYTES) == 0)
      tables = &crypt_tables;
    else if (own_key)
      tables = own_key.get();
    else
      return false;
  }
  if (!buf_start || buf_end < buf_start) return false;
  return fault_writer::write_stored(fd, buf_start, attr_start, size_t(buf_end - buf_start),
                                    utf8_conversion && utf8_mode, crlf_conversion && crlf,
                                    file_flags & FF_GZIP, enciphered ? tables : nullptr);
}

bool QuelmWidget::save_file(const char* path, std::string* why, int create_mode, bool invented,
                            std::vector<safe_file::GuardCopy>* kept_copies) {
  if (!path || !*path) {
    if (why) *why = "No file name";
    return false;
  }
  std::string bytes;
  if (!encode_file(bytes, why)) return false;
  safe_file::Options opt;
  int mask = create_mode >= 0 ? -1 : decode_umask(path);
  opt.create_mode = create_mode >= 0 ? create_mode : mask >= 0 ? 0666 & ~mask : -1;
  opt.invented = invented;
  opt.kept_copies = kept_copies;
  return safe_file::write(path, bytes, opt, why);
}

// ---- Auto-save copies newer than what was loaded ----

namespace {

// An auto-save copy that holds text the buffer that opened its file does not (a crash came
// after it was written): auto-save leaves it as found until the buffer is saved.
struct HeldCopy {
  off_t size;
  struct timespec mtime;
};
std::map<std::string, HeldCopy> held_copies;

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

}  // namespace

void QuelmWidget::note_newer_auto_save_copy(const char* loaded_from) {
  if (!file_name || !loaded_from) return;
  const std::string copy = std::string(file_name) + "#";
  struct stat cst, lst;
  // Only a copy that auto-save made: this user's regular file, not a link.
  if (lstat(copy.c_str(), &cst) != 0 || !S_ISREG(cst.st_mode) || cst.st_uid != geteuid()) return;
  if (stat(loaded_from, &lst) == 0 && !later(cst.st_mtim, lst.st_mtim)) return;
  read_file::Result r = read_file::whole(copy, size_t(MAX_BUFFER_SIZE));
  if (!r.ok()) return;
  // The key is there already when the text was enciphered: nothing is asked here.
  std::string mine;
  if ((!(file_flags & FF_CIPHER) || crypt_key[0]) && encode_file(mine, nullptr, false) &&
      mine == r.data)
    return;
  held_copies[copy] = {cst.st_size, cst.st_mtim};
  fprintf(stderr,
          "quelm: the auto-save copy %s (%lld bytes) is newer than %s and holds other text: "
          "kept, auto-save does not write over it until %s is saved\n",
          copy.c_str(), static_cast<long long>(cst.st_size), loaded_from, file_name);
  message(
      "Auto-save copy %s (%lld bytes) is newer than the text loaded, and differs: kept "
      "until the buffer is saved",
      base_name(copy.c_str()), static_cast<long long>(cst.st_size));
}

void QuelmWidget::release_auto_save_copy(const char* name) {
  if (name) held_copies.erase(std::string(name) + "#");
}

bool QuelmWidget::auto_save_file() {
  if (!file_name) {
    message("Cannot auto-save the buffer: no filename provided");
    return false;
  }
  std::string name = std::string(file_name) + "#";
  auto held = held_copies.find(name);
  if (held != held_copies.end()) {
    struct stat cst;
    if (lstat(name.c_str(), &cst) == 0 && cst.st_size == held->second.size &&
        same_time(cst.st_mtim, held->second.mtime)) {
      message("Auto-save copy %s holds newer text: not written over until the buffer is saved",
              base_name(name.c_str()));
      return true;
    }
    held_copies.erase(held);  // changed or gone meanwhile: no longer what was reported
  }
  safe_file::Options opt;
  // The name is made up here: a link planted there is replaced, never followed.
  opt.invented = true;
  struct stat st;
  if (stat(file_name, &st) == 0) {
    // The copy holds the same text: it gets the same protection, but stays
    // writable by its owner (the next auto-save replaces it) and has no set-id bits.
    opt.create_mode = int((st.st_mode & 0777) | S_IWUSR);
    opt.force_mode = true;
  } else {
    int mask = decode_umask(name.c_str());
    if (mask >= 0) opt.create_mode = 0666 & ~mask;
  }
  std::string bytes, why;
  if (!encode_file(bytes, &why, false) || !safe_file::write(name, bytes, opt, &why)) {
    message("Cannot auto-save in '%s': %s", name.c_str(), why.c_str());
    return false;
  }
  message("auto saved in '%s'", name.c_str());
  return true;
}

int QuelmWidget::decode_umask(const char* path) {
  return file_forms::decode_umask(path, EditorSettings::dir_umask, home_dir);
}

void QuelmWidget::log_saved_file(const std::vector<unsigned char>& block) {
  if (block.empty()) return;
  undo_write_block(SAVED_FILE, int(point - buf_start), block.data(), int(block.size()), nullptr);
}
