#pragma once

#include <functional>

// Moves work to the main queue (the GUI thread's event loop) or to the thread pool.
// None of the operations waits; every block runs on a later turn, never inside the call.
class LearnAsyncUtil
{
public:
    LearnAsyncUtil() = delete;

    using Block = std::function<void()>;

    // Runs `block` on the main thread on a later turn of its event loop.
    static void asyncMainWithBlock(Block block);
    // Runs `block` on the main thread `seconds` after this call (0 or less: the next turn).
    static void mainAfterSeconds(double seconds, Block block);
    // Runs `block` on the global thread pool; once it has returned, runs `callback` (when given)
    // on the main thread.
    static void asyncTaskWithBlock(Block block, Block callback = {});
};
