#pragma once
// A class opened on a signalling layer, as the classroom window opens one: the session, handed to
// the layer. Destroying it closes the class.

#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/util/LearnGlobalInfo.h"

#include <memory>

namespace testsupport {

inline std::unique_ptr<ClassroomSession> openClass(LearnIMUtil &im)
{
    auto session = std::make_unique<ClassroomSession>(im);
    im.openClass(session.get());
    return session;
}

// A class of its own, for views that only need one: a signalling layer without a gateway (it
// never logs in) and the class opened on it.
struct LoneClass
{
    LearnGlobalInfo info;
    LearnIMUtil im{nullptr, &info};
    std::unique_ptr<ClassroomSession> session = openClass(im);
};

} // namespace testsupport
