#pragma once
// Gives up a large text on a pool thread. The last owner of a megabyte frees it by unmapping its
// pages, which stops every thread of the process for a moment and costs the freeing thread a
// millisecond or more on a busy machine: the main thread hands such texts over instead.

#include <QString>

// Empties `text`; when it held the only reference to a large buffer, the buffer is freed on the
// global thread pool.
void releaseOffThread(QString &&text);
