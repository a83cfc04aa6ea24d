/*
 * Shows the folder that holds downloaded material and lets the user change it, open it or clear
 * it. The three buttons lead to the three handler methods; the path itself lives in Preferences,
 * and opening and clearing read it from there, not from the text field. Choosing a folder is
 * asynchronous, so its result may arrive after the page is gone. Clearing works in two passes over
 * the same scan: one decides whether to ask, and the other, after confirmation, finds the folders
 * to delete.
 */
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

// Builds the look the three buttons share; only title, text colour and font size differ. The
// colour replaces %1 in the style sheet, so it must be text that a style sheet accepts, such as
// "#333333".
QPushButton *makeButton(const QString &title, const QString &color, int fontSize, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFont(ViewStyle::pingFang(fontSize));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(32);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: #f8f8fc; border: 1px solid #cccccc; border-radius: 8px;"
                       " color: %1; padding: 0 14px; }"
                       "QPushButton:hover { background: #eeeef4; }"
                       "QPushButton:pressed { background: #e4e4ec; }")
            .arg(color));
    return button;
}

} // namespace

FileManageViewController::FileManageViewController(QWidget *parent)
    : QWidget(parent)
    , m_resourceLabel(new QLabel(Localized(QStringLiteral("Setting.Resources")), this))
    , m_pathTextField(new QLineEdit(this))
    , m_changeFolderButton(makeButton(Localized(QStringLiteral("Setting.Change")), QStringLiteral("#333333"), 12, this))
    , m_openFolderButton(makeButton(Localized(QStringLiteral("Setting.Open")), QStringLiteral("#333333"), 12, this))
    , m_clearButton(makeButton(Localized(QStringLiteral("Setting.Clear")), QStringLiteral("#999999"), 14, this))
{
    setObjectName(QStringLiteral("FileManageViewController"));
    m_resourceLabel->setTextFormat(Qt::PlainText);
    m_resourceLabel->setFont(ViewStyle::pingFang(14));
    m_resourceLabel->setStyleSheet(QStringLiteral("color: #333333;"));
    m_pathTextField->setObjectName(QStringLiteral("pathTextField"));
    // Read-only with click focus: the path can be selected and copied, but the Tab key passes the
    // field by.
    m_pathTextField->setReadOnly(true);
    m_pathTextField->setFocusPolicy(Qt::ClickFocus);
    m_pathTextField->setFont(ViewStyle::pingFang(13));
    m_pathTextField->setFixedHeight(32);
    m_pathTextField->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid #dddddd; border-radius: 8px; padding: 0 10px;"
                       " background: #ffffff; color: #2f3244; }"));
    m_pathTextField->setText(Preferences::resourcePath());
    // With the cursor at the start, a path longer than the field shows its beginning, not its end.
    m_pathTextField->setCursorPosition(0);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(40, 40, 40, 30);
    grid->setVerticalSpacing(14);
    grid->addWidget(m_resourceLabel, 0, 0, 1, 2);
    grid->addWidget(m_pathTextField, 1, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(m_changeFolderButton);
    buttons->addWidget(m_openFolderButton);
    buttons->addStretch(1);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->addItem(new QSpacerItem(0, 30), 3, 0);
    grid->addWidget(m_clearButton, 4, 0, Qt::AlignLeft);
    // The empty row 5 takes all spare height, which keeps the rows above it together at the top.
    grid->setRowStretch(5, 1);

    connect(m_changeFolderButton, &QPushButton::clicked, this, [this] { changeFolderHandle(); });
    connect(m_openFolderButton, &QPushButton::clicked, this, [this] { openFolderHandle(); });
    connect(m_clearButton, &QPushButton::clicked, this, [this] { clearResourcesHandle(); });
}

FileManageViewController::~FileManageViewController()
{
    logDebug(QStringLiteral("FileManageViewController deinit"));
}

FileManageViewController *FileManageViewController::loadFromStoryboard()
{
    QWidget *widget =
        Storyboard::instantiateController(QStringLiteral("Setting"), QStringLiteral("file_manager_controller"));
    // A widget of another class is deleted here, because the caller gets only null and could not
    // free it.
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
    // The page can be destroyed while the chooser is still open, so the callback holds a guarded
    // pointer instead of a bare this.
    QPointer<FileManageViewController> self(this);
    FolderTask::chooseFolder([self](const std::optional<QString> &path) {
        // No value means that the chooser ended without a folder; both the field and the stored
        // path stay as they are.
        if (!path)
            return;
        logInfo(QStringLiteral("修改资源文件夹 path = ") + *path);
        if (self)
            self->m_pathTextField->setText(*path);
        // Stored outside the check on self, so the choice counts even when the page has gone.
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
    // A missing root, or one that is a plain file, yields an empty list. An empty path also stops
    // here; QDir would take it for the current directory.
    if (!rootInfo.isDir())
        return folders;
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        // The marker file is what tells a download from a folder the user put there. For root/a
        // with a marker and root/b without one, only root/a is returned, and so only root/a can be
        // cleared.
        const QFileInfo marker(entry.absoluteFilePath() + QLatin1Char('/')
                               + QLatin1String(DownloadService::downloadedFolderMarker));
        // The marker must be a real file: a directory or a link of that name does not qualify the
        // folder for deletion.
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
    // The root is read once and copied into the callback, so confirming clears the folder the
    // question was asked about, even if the preference has changed since.
    const QString root = Preferences::resourcePath();
    // With nothing to remove, no question appears.
    if (downloadedFolders(root).isEmpty())
        return;
    // The callback scans the root again, so the folders deleted are those marked at the time of
    // the answer, not those counted above.
    auto *alert = new AlertView(Localized(QStringLiteral("Setting.Clear.Confirm")),
                                Localized(QStringLiteral("Setting.Cancel")), Localized(QStringLiteral("Setting.Ok")),
                                [root](QAbstractButton *) { removeDownloadedFolders(root); });
    alert->open();
}
