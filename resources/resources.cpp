// Look-up of the embedded resources by name.
#include "resources/resources.h"

#include <cstring>

const Resource* find_resource(const char* name) {
  if (!name) return nullptr;
  for (const Resource* r = quelm_resources; r->name; r++)
    if (strcmp(r->name, name) == 0) return r;
  return nullptr;
}
