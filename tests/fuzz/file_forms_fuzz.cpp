// Fuzz target: gzip inflation and the saved-file snapshot parser, on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/logic/file_forms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> buf(data, data + size);
  // Starts with one marker byte because gunzip appends to out, so a failed call must leave exactly
  // "x", and a successful one gives the marker followed by the inflated bytes.
  std::string out = "x";
  file_forms::Gunzip r = file_forms::gunzip(buf.data(), buf.size(), 1 << 22, out);
  if (r != file_forms::Gunzip::OK && out != "x") abort();
  // The cap of 1 << 22 bounds the inflated bytes, and the extra one is the marker.
  if (out.size() > (1 << 22) + 1) abort();
  if (r == file_forms::Gunzip::OK) {
    // What inflates packs again and comes back the same.
    std::string packed, back;
    if (!file_forms::gzip(reinterpret_cast<const unsigned char*>(out.data()) + 1, out.size() - 1,
                          packed))
      abort();
    // The cap of 1 << 23 is twice the first one, so the round trip cannot hit it.
    if (file_forms::gunzip(reinterpret_cast<const unsigned char*>(packed.data()), packed.size(),
                           1 << 23, back) != file_forms::Gunzip::OK ||
        back != out.substr(1))
      abort();
  }
  file_forms::SavedFile s;
  if (file_forms::parse_saved_file(buf.data(), buf.size(), s)) {
    if (s.contents + s.size != buf.data() + buf.size()) abort();
    if (s.path.empty()) abort();
  }
  return 0;
}
