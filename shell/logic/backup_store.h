// Where the backups of modified buffers go when the state names them, and the backups that
// restored buffers still hold. Shared by the ordinary state writer and the handler of a fatal
// signal: nothing here allocates but hold() and release_unnamed().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "widget/logic/fault_writer.h"

namespace backup_store {

// A backup a buffer was restored from. It stays on disk while the buffer needs it: until the
// buffer is saved or closed, and a state that no longer names it is on disk.
struct Held {
  unsigned buffer = 0;         // the buffer's id (that of its undo log)
  std::string path;            // the backup
  std::string original;        // the file it stands for, empty for an untitled buffer
  int64_t size = 0, time = 0;  // as it was written
  // Marks of the state being written: a live buffer still needs it; the state names it.
  bool needed = false;
  bool named = false;
};

std::vector<Held>& held();
void hold(unsigned buffer, const std::string& path, const std::string& original, int64_t size,
          int64_t time);

// Before a state is written: every mark cleared.
void begin();
// A modified buffer (its id and absolute file name, null when untitled) still needs the
// backup it was restored from, when it has one for that name: marked needed, and returned.
Held* claim(unsigned buffer, const char* file);
// The entry whose backup is path, or null.
Held* held_at(const char* path);
// Once a state is on disk: the held backups it does not name are removed and forgotten.
void release_unnamed();
// The same without forgetting them (the fault handler may not free memory).
void unlink_unnamed();

// One attempt to put the buffer's backup at path: DONE, TAKEN (something is there and
// replace was false) or FAILED.
enum class Put { DONE, TAKEN, FAILED };
using PutFn = Put (*)(void* ctx, const char* path, bool replace);

struct Target {
  const char* file = nullptr;  // the buffer's absolute file name, null when untitled
  const char* dir = nullptr;   // an untitled buffer's directory
  Held* own = nullptr;         // the backup the buffer holds (claimed)
  // Where no name beside the file can be had, the user's private directory takes it.
  const char* private_dir = nullptr;
};

// Chooses the backup's name and writes it through put: the held backup itself; else "._#base"
// beside the file, or the first free "._#N" from untitled + 1 for an untitled buffer (a
// held backup that nothing needs any more may be replaced there); else, with private_dir,
// a free name there. A name holding a newline is never used (the state could not name it).
// True with the name in out; untitled moves past the number used.
bool place(const Target& t, int& untitled, PutFn put, void* ctx, fault_writer::FixedText& out);

// Makes the private directory (0700, the user's own, not a link); false when it is not so.
bool private_dir_ready(const char* dir);

}  // namespace backup_store
