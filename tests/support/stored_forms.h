// Files as the editor stores them, made and undone the plain way for tests: gzip, and the
// cipher (its magic bytes, then the text through the cipher's stream).
#pragma once

#include <string>

#include "widget/logic/cipher.h"
#include "text/logic/file_forms.h"
#include "text/logic/types.h"

namespace quelm_test {

// s through the cipher's stream for key: enciphers plain text and deciphers what follows the
// magic bytes of an enciphered file (the stream is its own inverse).
inline std::string encipher(const std::string& s, const char* key) {
  unsigned char h[cipher::KEY_BYTES];
  cipher::hash_key(key, h);
  cipher::Tables t;
  cipher::build_tables(h, t);
  std::string out = s;
  cipher::Stream(t).apply(reinterpret_cast<unsigned char*>(&out[0]), out.size());
  return out;
}

// The bytes an enciphered file begins with.
inline std::string crypt_magic() {
  return std::string(reinterpret_cast<const char*>(cipher::CRYPT_MAGIC), 4);
}

inline std::string gzip_bytes(const std::string& s) {
  std::string out;
  file_forms::gzip(reinterpret_cast<const unsigned char*>(s.data()), s.size(), out);
  return out;
}

// s inflated, up to 1 MB (what was inflated before the fault when s is not sound gzip).
inline std::string gunzip_bytes(const std::string& s) {
  std::string out;
  file_forms::gunzip(reinterpret_cast<const unsigned char*>(s.data()), s.size(), 1 << 20, out);
  return out;
}

// A file of the given text in the given form (FF_GZIP, FF_CIPHER), as the editor writes it.
inline std::string stored_form(const std::string& text, int form, const char* key) {
  std::string out = text;
  if (form & FF_GZIP) out = gzip_bytes(out);
  if (form & FF_CIPHER) out = crypt_magic() + encipher(out, key);
  return out;
}

}  // namespace quelm_test
