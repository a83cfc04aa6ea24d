#include "modules/learn/util/LearnGlobalInfo.h"

#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"

LearnGlobalInfo *LearnGlobalInfo::instance()
{
    static LearnGlobalInfo *const info = [] {
        auto *created = new LearnGlobalInfo;
        NotificationCenter::instance().addObserver(NotificationName::LearningClassClosed,
                                                   [created](const Notification &) { created->clearHeldStrokes(); });
        return created;
    }();
    return info;
}
