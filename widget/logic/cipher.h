// The file cipher: a one-rotor machine with a reflector, keyed by a 13-byte hash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cipher {

// The four bytes that begin an enciphered file.
constexpr unsigned char CRYPT_MAGIC[4] = {0xA3, 0x7F, 0xB2, 0x47};
constexpr size_t KEY_BYTES = 13;
// Used in place of an empty key.
constexpr const char* DEFAULT_PASS_PHRASE = "zam-k7;6124p";

// Hashes a typed key (NUL-terminated, empty for the default pass phrase) into
// 13 bytes, each in 1..129, so that a hashed key never starts with 0.
void hash_key(const char* key, unsigned char out[KEY_BYTES]);

struct Tables {
  uint8_t t1[256];  // rotor, a permutation
  uint8_t t2[256];  // inverse of t1
  uint8_t t3[256];  // reflector: t3[t3[a]] == a
};

// Builds the three tables from a hashed key.
void build_tables(const unsigned char key[KEY_BYTES], Tables& t);

// The byte transform with its two counters; applying it twice from the same
// counters gives the input back, so it both enciphers and deciphers.
class Stream {
 public:
  explicit Stream(const Tables& t) : tab(t) {}
  void apply(unsigned char* p, size_t n);

 private:
  const Tables& tab;
  unsigned pos = 0;
  unsigned page = 0;
};

// True when the n bytes at p begin with CRYPT_MAGIC.
bool has_magic(const unsigned char* p, size_t n);

}  // namespace cipher
