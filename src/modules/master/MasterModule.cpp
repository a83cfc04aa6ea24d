/*
 * Gives Storyboard a factory for each of two panes, keyed by the "Master" name and an identifier
 * constant; each factory call builds a new controller with no parent passed.
 */
#include "modules/master/MasterModule.h"

#include "general/views/Storyboard.h"
#include "modules/master/LessonViewController.h"
#include "modules/master/ScheduleViewController.h"

namespace MasterModule {

void registerStoryboards()
{
    Storyboard::registerFactory(QStringLiteral("Master"), QString::fromLatin1(ScheduleUX::storyboardIdentifier),
                                [] { return new ScheduleViewController; });
    Storyboard::registerFactory(QStringLiteral("Master"), QString::fromLatin1(LessonConstant::storyboardIdentifier),
                                [] { return new LessonViewController; });
}

} // namespace MasterModule
