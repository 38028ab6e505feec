// The file cipher's key hashing, table building and byte transform. Files enciphered
// by earlier versions must stay readable, so every step is kept bit for bit.
#include "widget/logic/cipher.h"

#include <cstring>

namespace cipher {

void hash_key(const char* key, unsigned char out[KEY_BYTES]) {
  if (!key || !*key) key = DEFAULT_PASS_PHRASE;
  size_t len = strlen(key);
  int32_t h = 11;
  size_t i = 0, j = 0;
  // lcm(13, len) steps: the key is repeated until both run out together.
  for (;;) {
    int32_t c = int8_t(key[j]);
    // |h| <= 127, so h * 19 cannot overflow; % truncates toward zero as wanted.
    h = (c ^ (h * 19)) % 128;
    out[i] = static_cast<unsigned char>(h & 0xFF);
    bool last = j + 1 == len;
    i++;
    j = last ? 0 : j + 1;
    if (i == KEY_BYTES) {
      if (last) break;
      i = 0;
    }
  }
  for (size_t k = 0; k < KEY_BYTES; k++) {
    unsigned char b = out[k];
    if (b < 32)
      b = static_cast<unsigned char>(b + 32);
    else if (b >= 127)
      b = static_cast<unsigned char>(b - 126);
    out[k] = b;
  }
}

void build_tables(const unsigned char key[KEY_BYTES], Tables& t) {
  uint64_t seed = uint64_t(key[0]) * key[1] * 123 + 1;
  for (unsigned i = 2; i < KEY_BYTES; i++) seed = seed * key[i] + i;
  for (int i = 0; i < 256; i++) {
    t.t1[i] = uint8_t(i);
    t.t3[i] = 0;
  }
  for (unsigned i = 0; i < 256; i++) {
    seed = seed * 5 + key[i % KEY_BYTES];
    uint64_t r = seed % 65521;
    unsigned k = 255 - i;
    unsigned ic = unsigned(r % 256) % (k + 1);
    uint8_t tmp = t.t1[k];
    t.t1[k] = t.t1[ic];
    t.t1[ic] = tmp;
    // k == 0 is always paired by then (the unpaired entries below k stay even).
    if (t.t3[k] != 0 || k == 0) continue;
    ic = unsigned((r / 256) % 256) % k;
    while (t.t3[ic] != 0) ic = (ic + 1) % k;
    t.t3[k] = uint8_t(ic);
    t.t3[ic] = uint8_t(k);
  }
  for (int i = 0; i < 256; i++) t.t2[t.t1[i]] = uint8_t(i);
}

void Stream::apply(unsigned char* p, size_t n) {
  const uint8_t* t1 = tab.t1;
  const uint8_t* t2 = tab.t2;
  const uint8_t* t3 = tab.t3;
  for (size_t i = 0; i < n; i++) {
    unsigned c = p[i];
    unsigned v = t2[(t3[(t1[(c + pos) & 255] + page) & 255] - page) & 255];
    p[i] = static_cast<unsigned char>((v - pos) & 255);
    if (++pos == 256) {
      pos = 0;
      page = (page + 1) & 255;
    }
  }
}

bool has_magic(const unsigned char* p, size_t n) {
  return n >= 4 && memcmp(p, CRYPT_MAGIC, 4) == 0;
}

}  // namespace cipher
