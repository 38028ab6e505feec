// Fuzz target: compile any pattern, match it over any subject held in a buffer of
// exactly its size, check the match and groups lie inside it, compare the plain
// search with the memoised one, and expand a template against the match.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "text/logic/regex.h"

namespace {

struct Result {
  const unsigned char* end;
  const unsigned char* start;
  const unsigned char* groups[2 * regex::MAX_GROUPS];
  regex::ExecStatus status;
};

Result exec(const unsigned char* b, const unsigned char* e) {
  Result r{};
  r.end = regex::re_exec(b, e, r.start);
  r.status = regex::last_status();
  for (int g = 0; g < regex::MAX_GROUPS; g++) {
    r.groups[2 * g] = regex::group_start(g);
    r.groups[2 * g + 1] = regex::group_end(g);
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Layout: pattern, NUL, template, NUL, subject (the rest, NULs included).
  const uint8_t* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
  if (!nul) return 0;
  std::string pattern(reinterpret_cast<const char*>(data), size_t(nul - data));
  const uint8_t* rest = nul + 1;
  size_t left = size - size_t(rest - data);
  const uint8_t* nul2 = static_cast<const uint8_t*>(memchr(rest, 0, left));
  std::string tmpl;
  if (nul2) {
    tmpl.assign(reinterpret_cast<const char*>(rest), size_t(nul2 - rest));
    left -= size_t(nul2 - rest) + 1;
    rest = nul2 + 1;
  }
  if (left > 4096) left = 4096;  // keep each run short
  std::unique_ptr<unsigned char[]> subject(new unsigned char[left ? left : 1]);
  memcpy(subject.get(), rest, left);
  const unsigned char* b = subject.get();
  const unsigned char* e = b + left;

  regex::reset();
  if (regex::_compsub(pattern.c_str(), tmpl.c_str())) return 0;
  Result plain = exec(b, e);
  if (plain.end) {
    if (plain.start < b || plain.start > plain.end || plain.end > e) abort();
    for (int g = 0; g < regex::numbra(); g++) {
      const unsigned char* s = plain.groups[2 * g];
      const unsigned char* t = plain.groups[2 * g + 1];
      if (!s || !t || s < b || t > e || s > t) abort();
    }
    size_t n = 0;
    const char* out = regex::_dosub(plain.start, plain.end, &n);
    if (!out || strlen(out) > n) abort();
  } else if (plain.status == regex::ExecStatus::MATCH) {
    abort();
  }
  // The memoised search finds the very same match, groups included.
  regex::force_memo_for_tests(true);
  Result memo = exec(b, e);
  regex::force_memo_for_tests(false);
  if (plain.status != regex::ExecStatus::TOO_COMPLEX &&
      memo.status != regex::ExecStatus::TOO_COMPLEX) {
    if (plain.end != memo.end) abort();
    if (plain.end) {
      if (plain.start != memo.start) abort();
      for (int g = 0; g < 2 * regex::numbra(); g++)
        if (plain.groups[g] != memo.groups[g]) abort();
    }
  }
  // The NUL-terminated form agrees with the range form on text without NULs.
  if (!memchr(b, 0, left)) {
    std::string text(reinterpret_cast<const char*>(b), left);
    const char* start = nullptr;
    const char* end = regex::my_re_exec(text.c_str(), start);
    if ((end != nullptr) != (plain.end != nullptr)) {
      if (regex::last_status() != regex::ExecStatus::TOO_COMPLEX &&
          plain.status != regex::ExecStatus::TOO_COMPLEX)
        abort();
    } else if (end &&
               (end - text.c_str() != plain.end - b || start - text.c_str() != plain.start - b)) {
      abort();
    }
  }
  return 0;
}
