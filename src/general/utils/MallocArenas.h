#pragma once
// glibc gives every thread that allocates an arena of its own, up to eight a processor, and keeps
// what is freed in each. The media pipelines' threads are new in every class and leave freed
// picture buffers behind in those arenas: a teacher's process grew by about 13 MB a class while
// its live heap stayed at 21 MB. Two arenas hold it flat at the same processor time
// (bench/class-cycles.sh, bench/README.md).

// The most arenas the process's allocator makes.
inline constexpr int kMallocArenaLimit = 2;

// Caps glibc's arenas at kMallocArenaLimit; call it first thing in main, before any thread.
// An explicit setting (MALLOC_ARENA_MAX, or arena_max in GLIBC_TUNABLES) is left as it is, so
// that its effect can be measured. Returns whether the cap was set.
bool limitMallocArenas();
