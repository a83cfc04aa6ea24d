#include "modules/setting/SettingModule.h"

#include "general/utils/FolderTask.h"
#include "general/views/Storyboard.h"
#include "modules/setting/AboutViewController.h"
#include "modules/setting/FileManageViewController.h"
#include "modules/setting/SettingViewController.h"

#include <QDir>
#include <QFileDialog>

namespace SettingModule {

void registerStoryboards()
{
    const QString setting = QStringLiteral("Setting");
    Storyboard::registerFactory(setting, QStringLiteral("setting_controller"),
                                [] { return new SettingViewController; });
    Storyboard::registerFactory(setting, QStringLiteral("file_manager_controller"),
                                [] { return new FileManageViewController; });
    Storyboard::registerFactory(setting, QStringLiteral("about_controller"), [] { return new AboutViewController; });
}

void installFolderChooser()
{
    FolderTask::setFolderChooser([](FolderTask::FolderCompletion completion) {
        auto *dialog = new QFileDialog(nullptr, QString(), QDir::homePath());
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        dialog->setOption(QFileDialog::ReadOnly, false); // new folders allowed
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        // Qt's own dialog: the same one on every desktop and under test, where a desktop's native
        // chooser (a portal, GTK) could neither be driven nor be relied on to exist.
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setObjectName(QStringLiteral("FolderChooser"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setSizeGripEnabled(true);
        // Answered once: with the folder, or with none for any other ending.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [completion, answered](const QString &path) {
            if (*answered)
                return;
            *answered = true;
            completion(path);
        });
        QObject::connect(dialog, &QDialog::finished, dialog, [completion, answered](int) {
            if (*answered)
                return;
            *answered = true;
            completion(std::nullopt);
        });
        dialog->open();
    });
}

} // namespace SettingModule
