// The files under resources/, embedded into the program at build time.
#pragma once
#include <cstddef>

struct Resource {
  const char* name;           // path below resources/, such as "quelmrc"
  const unsigned char* data;  // the bytes, followed by a NUL not counted in size
  size_t size;
};

extern const Resource quelm_resources[];  // ends with a row whose name is null
extern const int quelm_resource_count;

// The resource of that name, or null.
const Resource* find_resource(const char* name);
