/*
 * Creates the shared instance once; nothing here deletes it, even at exit.
 */
#include "modules/learn/util/LearnGlobalInfo.h"

LearnGlobalInfo *LearnGlobalInfo::instance()
{
    static LearnGlobalInfo *const info = new LearnGlobalInfo;
    return info;
}
