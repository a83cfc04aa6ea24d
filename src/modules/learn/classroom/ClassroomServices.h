#pragma once
// What one classroom works with: the signalling layer, the gateway, the shared reachability
// monitor, the clock of its animations and its source of random numbers. The application hands
// the process's own (process()); tests hand their own. Every entry is needed.

#include <QRandomGenerator>
#include <QString>

#include <cstdint>
#include <functional>

class LearnAnimationClock;
class LearnIMUtil;
class LearnVendorKit;
class Reachability;

struct ClassroomServices
{
    LearnIMUtil *im = nullptr;
    LearnVendorKit *gateway = nullptr;
    // The shared monitor whose notifications count; the process's global one unless given.
    std::function<Reachability *()> sharedReachability;
    LearnAnimationClock *clock = nullptr;
    // A number in [0, bound), like arc4random_uniform.
    std::function<uint32_t(uint32_t bound)> uniform;

    // The process's own: its signalling layer and that layer's gateway, the global reachability
    // monitor, the system's animation clock and the global random source.
    static ClassroomServices process();
};
