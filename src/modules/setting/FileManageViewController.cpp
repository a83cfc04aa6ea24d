#include "modules/setting/FileManageViewController.h"

#include "general/http/DownloadService.h"
#include "general/utils/FolderTask.h"
#include "general/utils/Localized.h"
#include "general/utils/Preferences.h"
#include "general/utils/logger/Log.h"
#include "general/views/AlertView.h"
#include "general/views/Storyboard.h"
#include "general/views/ViewStyle.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

QPushButton *makeButton(const QString &title, const QString &color, int fontSize, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFont(ViewStyle::pingFang(fontSize));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(32);
    button->setStyleSheet(QStringLiteral("QPushButton { background: #f8f8fc; border: 1px solid #cccccc; border-radius: 8px;"
                                         " color: %1; padding: 0 14px; }"
                                         "QPushButton:hover { background: #eeeef4; }"
                                         "QPushButton:pressed { background: #e4e4ec; }")
                              .arg(color));
    return button;
}

} // namespace

FileManageViewController::FileManageViewController(QWidget *parent)
    : QWidget(parent), resourceLabel_(new QLabel(Localized(QStringLiteral("Setting.Resources")), this)),
      pathTextField_(new QLineEdit(this)),
      changeFolderButton_(makeButton(Localized(QStringLiteral("Setting.Change")), QStringLiteral("#333333"), 12, this)),
      openFolderButton_(makeButton(Localized(QStringLiteral("Setting.Open")), QStringLiteral("#333333"), 12, this)),
      clearButton_(makeButton(Localized(QStringLiteral("Setting.Clear")), QStringLiteral("#999999"), 14, this))
{
    setObjectName(QStringLiteral("FileManageViewController"));
    resourceLabel_->setTextFormat(Qt::PlainText);
    resourceLabel_->setFont(ViewStyle::pingFang(14));
    resourceLabel_->setStyleSheet(QStringLiteral("color: #333333;"));
    pathTextField_->setObjectName(QStringLiteral("pathTextField"));
    pathTextField_->setReadOnly(true);
    pathTextField_->setFocusPolicy(Qt::ClickFocus);
    pathTextField_->setFont(ViewStyle::pingFang(13));
    pathTextField_->setFixedHeight(32);
    pathTextField_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #dddddd; border-radius: 8px; padding: 0 10px;"
                                                 " background: #ffffff; color: #2f3244; }"));
    pathTextField_->setText(Preferences::resourcePath());
    pathTextField_->setCursorPosition(0);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(40, 40, 40, 30);
    grid->setVerticalSpacing(14);
    grid->addWidget(resourceLabel_, 0, 0, 1, 2);
    grid->addWidget(pathTextField_, 1, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(changeFolderButton_);
    buttons->addWidget(openFolderButton_);
    buttons->addStretch(1);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->addItem(new QSpacerItem(0, 30), 3, 0);
    grid->addWidget(clearButton_, 4, 0, Qt::AlignLeft);
    grid->setRowStretch(5, 1);

    connect(changeFolderButton_, &QPushButton::clicked, this, [this] { changeFolderHandle(); });
    connect(openFolderButton_, &QPushButton::clicked, this, [this] { openFolderHandle(); });
    connect(clearButton_, &QPushButton::clicked, this, [this] { clearResourcesHandle(); });
}

FileManageViewController::~FileManageViewController() { logDebug(QStringLiteral("FileManageViewController deinit")); }

FileManageViewController *FileManageViewController::loadFromStoryboard()
{
    QWidget *widget =
        Storyboard::instantiateController(QStringLiteral("Setting"), QStringLiteral("file_manager_controller"));
    auto *page = qobject_cast<FileManageViewController *>(widget);
    if (!page)
        delete widget;
    return page;
}

void FileManageViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The path field does not take the keyboard.
    setFocus(Qt::OtherFocusReason);
}

void FileManageViewController::changeFolderHandle()
{
    QPointer<FileManageViewController> self(this);
    FolderTask::chooseFolder([self](const std::optional<QString> &path) {
        if (!path)
            return;
        logInfo(QStringLiteral("修改资源文件夹 path = ") + *path);
        if (self)
            self->pathTextField_->setText(*path);
        Preferences::setResourcePath(*path);
    });
}

void FileManageViewController::openFolderHandle()
{
    const QString path = Preferences::resourcePath();
    // A missing root (a fresh installation, or one cleared) is made first, so there is something to show.
    FolderTask::creatFolder(path);
    if (FolderTask::fileExists(path))
        logInfo(QStringLiteral("打开资源文件夹 path = ") + path);
    FolderTask::openFolder(path);
}

QStringList FileManageViewController::downloadedFolders(const QString &root)
{
    QStringList folders;
    const QFileInfo rootInfo(root);
    if (!rootInfo.isDir())
        return folders;
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        const QFileInfo marker(entry.absoluteFilePath() + QLatin1Char('/') +
                               QLatin1String(DownloadService::downloadedFolderMarker));
        if (marker.isFile() && !marker.isSymLink())
            folders.append(entry.absoluteFilePath());
    }
    return folders;
}

void FileManageViewController::removeDownloadedFolders(const QString &root)
{
    // A folder that cannot be removed is logged by removeFile; the others still go.
    for (const QString &folder : downloadedFolders(root))
        FolderTask::removeFile(folder);
}

void FileManageViewController::clearResourcesHandle()
{
    logInfo(QStringLiteral("清空资源文件夹..."));
    const QString root = Preferences::resourcePath();
    if (downloadedFolders(root).isEmpty())
        return;
    auto *alert = new AlertView(Localized(QStringLiteral("Setting.Clear.Confirm")), Localized(QStringLiteral("Setting.Cancel")),
                                Localized(QStringLiteral("Setting.Ok")),
                                [root](QAbstractButton *) { removeDownloadedFolders(root); });
    alert->open();
}
