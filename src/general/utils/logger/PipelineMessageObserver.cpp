/*
 * Keeps one process-wide function pointer in an atomic, so a message can be handed on from one
 * thread while another replaces the observer.
 */
#include "general/utils/logger/PipelineMessageObserver.h"

#include <atomic>

namespace {
std::atomic<PipelineMessageObserver::Observer> installed{nullptr};
} // namespace

void PipelineMessageObserver::install(Observer observer)
{
    installed.store(observer, std::memory_order_release);
}

void PipelineMessageObserver::notify(const Message &message)
{
    if (const Observer observer = installed.load(std::memory_order_acquire))
        observer(message);
}
