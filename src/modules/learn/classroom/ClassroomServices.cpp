/*
 * Gathers the process-wide objects into one struct; the gateway is taken from the signalling layer
 * itself, so the two belong together.
 */
#include "modules/learn/classroom/ClassroomServices.h"

#include "general/utils/Reachability.h"
#include "modules/learn/classroom/LearnAnimationClock.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/vendor/LearnVendorKit.h"

ClassroomServices ClassroomServices::process()
{
    ClassroomServices out;
    out.im = LearnIMUtil::instance();
    out.gateway = out.im->gateway();
    // The monitor is looked up at each call, not when the struct is built.
    out.sharedReachability = [] { return Reachability::global(); };
    out.clock = LearnAnimationClock::system();
    // A bound of 0 gives 0 without asking the generator.
    out.uniform = [](uint32_t bound) { return bound ? QRandomGenerator::global()->bounded(bound) : 0u; };
    return out;
}
