// What the handler of a fatal signal saves: backups of the modified buffers and the state
// that names them, written with nothing allocated, no lock taken and no toolkit call.
#pragma once

#include <string>

namespace fault_backup {

// Remembers the state file's name and the user's private directory for backups for the
// handler (called at start-up, while memory may still be allocated). A name that does not
// fit leaves the handler without a state file (or without the private directory).
void prepare(const std::string& state_path, const std::string& private_dir = std::string());

// Copies every modified buffer of every window in its stored form, where backup_store::place
// puts it (the backup it was restored from, "._#name" beside its file, "._#N" for untitled
// ones, or a free name in the private directory, or a fresh one, when those are taken; where
// it went is then written on standard error), and writes the state over the state file as
// soon as each backup is whole, naming it and the later buffers as they stand (the backup
// each was restored from, else its file); at the end removes the held backups the state no
// longer names. A buffer that cannot be copied (an enciphered buffer whose key is not set up,
// nowhere to write) comes back from its file as it is on disk. Every state written names
// what set_held gave too. Returns false when something could not be written.
bool save();

// What the state names besides the buffers of the windows (the backups the program holds
// without a buffer), in the state's text form: top goes after the form line (kept backups),
// windows after the windows' own lines (backups waiting for their key). Called outside the
// handler whenever they change; the handler reads the last ones given.
void set_held(const std::string& top, const std::string& windows);

// The state file's name given to prepare (tests).
const char* state_path();

}  // namespace fault_backup
