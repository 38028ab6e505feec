// What the handler of a fatal signal saves: backups of the modified buffers and the state
// that names them, written with nothing allocated, no lock taken and no toolkit call.
#pragma once

#include <string>

namespace fault_backup {

// Remembers the state file's name for the handler (called at start-up, while memory may
// still be allocated). A name that does not fit leaves the handler without a state file.
void prepare(const std::string& state_path);

// Copies every modified buffer of every window beside its file, as "._#name" (untitled ones
// as "._#N" in their directory), in its stored form, then writes the state naming them over
// the state file. A buffer that cannot be copied (no name fits, the file exists, an
// enciphered buffer whose key is not set up) comes back from its file as it is on disk.
// Returns false when something could not be written.
bool save();

// The state file's name given to prepare (tests).
const char* state_path();

}  // namespace fault_backup
