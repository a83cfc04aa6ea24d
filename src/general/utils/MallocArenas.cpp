#include "general/utils/MallocArenas.h"

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

bool limitMallocArenas()
{
#if defined(__GLIBC__)
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    if (std::getenv("MALLOC_ARENA_MAX") || (tunables && std::strstr(tunables, "arena_max")))
        return false;
    return mallopt(M_ARENA_MAX, kMallocArenaLimit) == 1;
#else
    return false;
#endif
}
