// The generated manual: the three templates filled with the current option values, the style
// table, the mode list and the keyboard commands, as one HTML text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The last generated manual; empty before the first generation.
extern std::string html_doc;

// Regenerates html_doc from the current options, modes and key tables.
void update_manual();

// The text of a mode option's slot: its value in the first registered mode whose block sets
// it, with that mode's name, HTML-escaped, copied into out (cut to fit); null when no mode
// sets it.
const char* get_defined_option(int option_code, char* out, std::size_t out_size);

// The values of the slots of template 1, 2 or 3, in the template's order (76, 19 and 20).
std::vector<std::string> manual_slot_values(int which);
// The built-in template 1, 2 or 3 (resources/manual/man<which>.html); empty when missing.
std::string manual_template(int which);

// The built-in bytes of one of the manual's pictures (doc_image_names), or false.
bool doc_image_bytes(const char* name, const unsigned char*& data, std::size_t& size);
// Writes each of the manual's pictures into dir as dir/name, leaving any existing file (or
// link) of that name alone; a picture that cannot be written is reported on standard error.
// Returns the number of files written.
int save_doc_images(const std::string& dir);
