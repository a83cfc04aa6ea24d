#include "general/utils/Localized.h"
#include "general/utils/logger/Log.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PemVoTeacher"));
    QApplication::setApplicationVersion(QStringLiteral(PEMVO_APP_VERSION));
    logInfo(QStringLiteral("applicationDidFinishLaunching"));
    QLabel window(Localized(QStringLiteral("App.Name")));
    window.resize(480, 320);
    window.show();
    return app.exec();
}
