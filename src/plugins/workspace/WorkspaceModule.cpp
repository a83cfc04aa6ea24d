// The parts of the application that the sign-in window does not need, in a module of their own:
// the main window's panes, the settings, the device test and the classroom, with the media, PDF,
// MQTT and TLS libraries they bring. The application loads it the first time one of their windows
// is asked for; this puts their windows in place.
#include "general/http/HttpSession.h"
#include "modules/devicetest/DeviceTestModule.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/master/MasterModule.h"
#include "modules/setting/SettingModule.h"

#include <QtGlobal>

namespace {

// The classroom requests name the classroom user; the HTTP layer sits below the classroom.
void installClassroomIdentity()
{
    HttpSession &session = HttpSession::shared();
    session.learnIMUserId = [] { return LearnUser::instance()->learnIMUserId; };
    session.classId = [] { return LearnUser::instance()->classId; };
    session.teacherId = [] { return LearnUser::instance()->teacherId; };
    session.usesTencentSDK = [] { return false; };
}

} // namespace

extern "C" Q_DECL_EXPORT void pemvoInstallWorkspace()
{
    DeviceTestModule::registerStoryboards();
    SettingModule::registerStoryboards();
    SettingModule::installFolderChooser();
    MasterModule::registerStoryboards();
    installClassroomIdentity();
}
