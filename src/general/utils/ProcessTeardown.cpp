#include "general/utils/ProcessTeardown.h"

#include "general/utils/logger/LogDispatcher.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Entry
{
    ProcessTeardown::Stage stage = ProcessTeardown::DeviceTestFacade;
    std::function<void()> release;
};

std::mutex &entriesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<Entry> &entries()
{
    static std::vector<Entry> list;
    return list;
}

} // namespace

void ProcessTeardown::add(Stage stage, std::function<void()> release)
{
    std::lock_guard lock(entriesMutex());
    entries().push_back({stage, std::move(release)});
}

void ProcessTeardown::releaseAll()
{
    for (;;) {
        Entry next;
        {
            std::lock_guard lock(entriesMutex());
            std::vector<Entry> &list = entries();
            if (list.empty())
                break;
            // The lowest stage first; within it the newest, which may use the older ones.
            auto pick = list.begin();
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (it->stage <= pick->stage)
                    pick = it;
            }
            next = std::move(*pick);
            list.erase(pick);
        }
        // Outside the lock: a release may create or register another object.
        if (next.release)
            next.release();
    }
    logdetail::Dispatcher::shared().stopWorker();
}
