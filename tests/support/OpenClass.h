#pragma once
// A class opened on a signalling layer, as the classroom window opens one: the session, handed to
// the layer. Destroying it closes the class.

#include "modules/learn/im/ClassroomSession.h"
#include "modules/learn/im/LearnIMUtil.h"

#include <memory>

namespace testsupport {

inline std::unique_ptr<ClassroomSession> openClass(LearnIMUtil &im)
{
    auto session = std::make_unique<ClassroomSession>(im);
    im.openClass(session.get());
    return session;
}

} // namespace testsupport
