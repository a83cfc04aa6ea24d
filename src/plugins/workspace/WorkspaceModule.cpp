// The parts of the application that the sign-in window does not need, in a module of their own:
// the main window's panes, the settings, the device test and the classroom, with the media, PDF,
// MQTT and TLS libraries they bring. The application loads it the first time one of their windows
// is asked for; this puts their windows in place.
#include "general/http/HttpSession.h"
#include "modules/devicetest/DeviceTestModule.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnTestUtil.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "modules/master/MasterModule.h"
#include "modules/setting/SettingModule.h"
#include "platform/media/SoundServerWatch.h"

#include <QtGlobal>

namespace {

// The classroom requests name the open class's user; the HTTP layer sits below the classroom.
QString classroomField(QString LearnUser::*field)
{
    const LearnUser *user = LearnUser::instance();
    return user ? user->*field : QString();
}

void installClassroomIdentity()
{
    HttpSession &session = HttpSession::shared();
    session.learnIMUserId = [] { return classroomField(&LearnUser::learnIMUserId); };
    session.classId = [] { return classroomField(&LearnUser::classId); };
    session.teacherId = [] { return classroomField(&LearnUser::teacherId); };
    session.usesTencentSDK = [] { return false; };
}

} // namespace

extern "C" Q_DECL_EXPORT void pemvoInstallWorkspace()
{
    // Before any of the module's windows starts QtMultimedia (the watch ranks the sound device
    // providers down), and so that the sound server's first answer comes long before the first sound.
    SoundServerWatch::instance();
    DeviceTestModule::registerStoryboards();
    SettingModule::registerStoryboards();
    SettingModule::installFolderChooser();
    MasterModule::registerStoryboards();
    installClassroomIdentity();
    // The device test and the classroom's device follower use the process's gateway, built when
    // one of them first needs it.
    LearnTestUtil::setGatewayProvider([] { return LearnVendorKit::instance(); });
}
