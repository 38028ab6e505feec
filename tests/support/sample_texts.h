// Texts the encoding tests share: a Latin-1 line with the Windows-1252 quotation marks, bullet
// and en dash (what an ISO-8859 file from that system holds), and the same characters in UTF-8.
#pragma once

#include <string>

namespace quelm_test {

inline const std::string cp1252_file =
    "\x93"
    "Caf\xE9\x94, cr\xE8me, \x95 d\xE9j\xE0 \x96 \xE9t\xE9 \xE0 la plage\n";
inline const std::string cp1252_as_utf8 =
    "\xE2\x80\x9C"
    "Caf\xC3\xA9\xE2\x80\x9D, cr\xC3\xA8me, \xE2\x80\xA2 d\xC3\xA9j\xC3\xA0 \xE2\x80\x93 "
    "\xC3\xA9t\xC3\xA9 \xC3\xA0 la plage\n";

}  // namespace quelm_test
