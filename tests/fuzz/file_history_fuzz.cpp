// Fuzz target: the file history reader, listing and info_path scan on any bytes.
// Whatever the bytes, only whole, well-formed records come back, and they re-encode to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/logic/file_history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fh = file_history;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<fh::FileInfo> records = fh::parse(bytes);
  if (records.size() > size / fh::RECORD_SIZE) abort();
  for (const fh::FileInfo& r : records) {
    if (!fh::path_fits(r.path)) abort();
    unsigned char b[fh::RECORD_SIZE];
    if (!fh::encode(r, b)) abort();
    fh::FileInfo back;
    if (!fh::decode(b, back) || back.path != r.path || back.position != r.position ||
        back.the_mark != r.the_mark || back.edit_time != r.edit_time ||
        back.keep_days != r.keep_days || back.x != r.x || back.h != r.h)
      abort();
  }
  // Serializing the parsed records and parsing again is stable.
  std::string again = fh::serialize(records);
  if (again.size() != records.size() * fh::RECORD_SIZE) abort();
  if (fh::parse(again).size() != records.size()) abort();

  int32_t now = size >= 4 ? int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 |
                                    uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24)
                          : 0;
  std::string list = fh::listing(records, size & 1, now);
  if (records.empty() != list.empty()) abort();
  for (const fh::FileInfo& r : records) {
    if (fh::is_live(r, now) && (r.keep_days <= 0 || now < r.edit_time)) abort();
  }

  // The same bytes as an info_path text and a directory, split at the first NUL.
  const char* nul = static_cast<const char*>(memchr(data, '\0', size));
  std::string info(reinterpret_cast<const char*>(data),
                   nul ? size_t(nul - reinterpret_cast<const char*>(data)) : size);
  std::string dir = nul ? std::string(nul + 1, reinterpret_cast<const char*>(data) + size) : "/";
  int days = fh::keep_days_for(info.c_str(), dir, 5, nullptr);
  if (days < -1) abort();
  return 0;
}
