#include "modules/learn/classroom/ClassroomServices.h"

#include "general/utils/Reachability.h"
#include "modules/learn/classroom/LearnAnimationClock.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/vendor/LearnVendorKit.h"

ClassroomServices ClassroomServices::resolved() const
{
    ClassroomServices out = *this;
    if (!out.im)
        out.im = LearnIMUtil::instance();
    if (!out.gateway)
        out.gateway = out.im->gateway();
    if (!out.sharedReachability)
        out.sharedReachability = [] { return Reachability::global(); };
    if (!out.clock)
        out.clock = LearnAnimationClock::system();
    if (!out.uniform)
        out.uniform = [](uint32_t bound) { return bound ? QRandomGenerator::global()->bounded(bound) : 0u; };
    return out;
}
