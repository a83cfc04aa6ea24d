#include "general/utils/MallocArenas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <malloc.h>

namespace {

// glibc's arenas: malloc_info lists one <heap nr="…"> for each.
int arenaCount()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&text, &size);
    malloc_info(0, stream);
    std::fclose(stream);
    int count = 0;
    for (const char *at = text; (at = std::strstr(at, "<heap nr=")); ++at)
        ++count;
    std::free(text);
    return count;
}

// In a fresh process: the cap, then sixteen threads that each allocate while all of them are alive
// (a thread's first allocation is where glibc gives it an arena of its own).
void allocateOnManyThreads()
{
    unsetenv("MALLOC_ARENA_MAX");
    unsetenv("GLIBC_TUNABLES");
    const bool capped = limitMallocArenas();
    const int before = arenaCount();
    constexpr int kThreads = 16;
    std::barrier allAllocated(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&allAllocated] {
            void *block = std::malloc(64 * 1024);
            std::memset(block, 1, 64 * 1024);
            allAllocated.arrive_and_wait();
            std::free(block);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    const int after = arenaCount();
    std::fprintf(stderr, "capped %d, arenas before %d, after %d\n", capped, before, after);
    std::exit(capped && after <= std::max(before, kMallocArenaLimit) ? 0 : 1);
}

} // namespace

TEST(MallocArenas, ThreadsAllocatingAtOnceMakeNoArenaBeyondTheCap)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator replaces glibc's";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(allocateOnManyThreads(), ::testing::ExitedWithCode(0), "capped 1");
}
