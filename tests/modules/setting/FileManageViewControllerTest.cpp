// The resource-folder page on a temporary root: the path shown, a chosen folder for this run,
// opening a missing folder, and clearing exactly the downloaded material folders.

#include "SettingTestFixture.h"

#include "general/http/DownloadService.h"
#include "general/utils/FolderTask.h"
#include "general/utils/Preferences.h"
#include "modules/setting/FileManageViewController.h"
#include "modules/setting/SettingModule.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Receives file URLs through the slot name given to setUrlHandler, so nothing is opened on the
// desktop while the test runs.
class FileRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// The folder must already exist, and an existing file is cut down to the single byte. The ASSERT
// needs a void function and leaves only this helper, so the calling test goes on after a failure.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// A file that cannot be opened reads as empty, so a settings file that exists neither before nor
// after compares as unchanged.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives each test its own temporary folder and undoes the two settings that outlive a page.
class FileManageTest : public SettingTestFixture
{
protected:
    QTemporaryDir temp;
    // The resource path and the chooser are static state that would leak into the next test. The
    // chooser may also hold references to a test's locals, so it is replaced here.
    void TearDown() override
    {
        Preferences::setResourcePath(std::nullopt);
        FolderTask::setFolderChooser({});
        SettingTestFixture::TearDown();
    }
    // A folder made the way downloads make them.
    QString downloaded(const QString &root, const QString &name)
    {
        // makeDestinationFolder creates the parent folder of this path, which touch needs. It
        // marks the folder only if it had to create it, so a folder made beforehand stays
        // unmarked.
        const QString file = root + "/" + name + "/lesson.pdf";
        EXPECT_TRUE(DownloadService::makeDestinationFolder(file));
        touch(file);
        return root + "/" + name;
    }
};

TEST_F(FileManageTest, ShowsTheRootAndAChosenFolderHoldsForThisRunOnly)
{
    Preferences::setResourcePath(std::nullopt);
    auto page = std::make_unique<FileManageViewController>();
    EXPECT_EQ(page->pathTextField()->text(), Preferences::defaultResourcePath());
    EXPECT_TRUE(page->pathTextField()->isReadOnly());

    // The fake chooser only stores the completion. The test can then answer when it likes, even
    // after the page has gone.
    FolderTask::FolderCompletion pending;
    FolderTask::setFolderChooser([&pending](FolderTask::FolderCompletion completion) { pending = completion; });
    const QString settingsFile = UserDefaults::standard().filePath();
    // Read before any folder is chosen, as the state the settings file must still have at the end.
    const QByteArray before = contents(settingsFile);

    // Cancelled: nothing changes.
    page->changeFolderButton()->click();
    ASSERT_TRUE(pending);
    pending(std::nullopt);
    EXPECT_EQ(Preferences::resourcePath(), Preferences::defaultResourcePath());

    page->changeFolderButton()->click();
    pending(temp.path());
    EXPECT_EQ(page->pathTextField()->text(), temp.path());
    EXPECT_EQ(Preferences::resourcePath(), temp.path());

    // The answer also counts when the page has gone meanwhile.
    page->changeFolderButton()->click();
    page.reset();
    // The completion runs without its page here, so it must set the path without touching the
    // page's widgets. The folder is never created; choosing it is enough.
    pending(temp.path() + "/elsewhere");
    EXPECT_EQ(Preferences::resourcePath(), temp.path() + "/elsewhere");

    // QSettings may hold writes back. Synchronising first makes sure that a stored path would show
    // up in the file.
    UserDefaults::standard().synchronize();
    const QByteArray after = contents(settingsFile);
    EXPECT_EQ(after, before); // nothing written to the settings file
    EXPECT_FALSE(after.contains("elsewhere"));
}

// The chooser that ships, driven as the teacher would: a folder typed and confirmed, then a
// cancel; each ending answers once.
TEST_F(FileManageTest, TheInstalledChooserIsAFolderDialogThatAnswersOnceForEachEnding)
{
    // Puts the real chooser in place; the fixture's TearDown takes it out again.
    SettingModule::installFolderChooser();
    ASSERT_TRUE(QDir(temp.path()).mkdir("Lessons"));
    // Asks for a folder and waits until the dialog is visible, returning null if it never shows.
    // The answers list is captured by reference, so it must outlive the dialog.
    auto openChooser = [](QList<std::optional<QString>> &answers) -> QFileDialog * {
        FolderTask::chooseFolder([&answers](const std::optional<QString> &path) { answers.append(path); });
        QFileDialog *found = nullptr;
        testsupport::waitUntil([&found] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QFileDialog *>(w);
                    d && d->isVisible() && d->objectName() == QLatin1String("FolderChooser"))
                    found = d;
            return found != nullptr;
        });
        return found;
    };

    QList<std::optional<QString>> answers;
    // The QPointer turns null once the dialog is deleted, which the waits below use as the sign
    // that it has ended.
    QPointer<QFileDialog> dialog = openChooser(answers);
    ASSERT_TRUE(dialog);
    // Canonical paths are compared because a home or temporary folder may be reached through a
    // symbolic link.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(QDir::homePath()).canonicalPath());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    // Only Qt's own dialog has the child widgets and key handling that this test drives.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly));
    EXPECT_TRUE(dialog->isSizeGripEnabled());
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    EXPECT_TRUE(answers.isEmpty()); // it answers later, not while opening

    // Typed into the dialog's name field and confirmed with Return.
    dialog->setDirectory(temp.path());
    // This is the object name that Qt's own file dialog gives its name field.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setFocus();
    // The name is relative, so it resolves against the directory set above and gives the Lessons
    // folder inside the temporary one.
    QTest::keyClicks(name, QStringLiteral("Lessons"));
    QTest::keyClick(name, Qt::Key_Return);
    // Waiting for the deletion, not just the first answer, lets a second answer from the closing
    // dialog show up in the count.
    ASSERT_TRUE(testsupport::waitUntil([&dialog] { return !dialog; }));
    ASSERT_EQ(answers.size(), 1);
    ASSERT_TRUE(answers.first().has_value());
    EXPECT_EQ(QDir(*answers.first()).canonicalPath(), QDir(temp.path() + "/Lessons").canonicalPath());

    // Cancelled with Escape: one answer, without a folder.
    answers.clear();
    dialog = openChooser(answers);
    ASSERT_TRUE(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitUntil([&dialog] { return !dialog; }));
    // An answer without a value must arrive; an empty list would mean that the caller was never
    // told about the cancel.
    EXPECT_EQ(answers, (QList<std::optional<QString>>{std::nullopt}));
}

// Two levels are missing, "missing" and "PemVo" inside it, so the whole path has to be created
// before it is opened.
TEST_F(FileManageTest, OpenCreatesAMissingFolderAndHandsItsFileUrlOver)
{
    FileRecorder recorder;
    // Catches the URL, so that no file manager starts.
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    const QString root = temp.path() + "/missing/PemVo";
    Preferences::setResourcePath(root);
    FileManageViewController page;
    page.openFolderButton()->click();
    EXPECT_TRUE(QFileInfo(root).isDir());
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.first(), QUrl::fromLocalFile(root));
    QDesktopServices::unsetUrlHandler("file");
}

// Builds a root with both downloaded and foreign entries, then clicks clear three times:
// cancelled, confirmed, and with nothing left.
TEST_F(FileManageTest, ClearRemovesOnlyTheDownloadedFoldersAfterAsking)
{
    const QString root = temp.path() + "/PemVo";
    Preferences::setResourcePath(root);
    // One folder made by a real download from the service.
    service->addFile("/files/lesson-1024.pdf", "%PDF-1.4 sample");
    DownloadService download;
    bool done = false;
    download.downloadFile(service->baseUrl().toString() + "/files/lesson-1024.pdf", root + "/1024/lesson.pdf", {},
                          [&done](const auto &, const auto &, const auto &) { done = true; });
    // The callback sets done whatever the result, so the file itself is checked next.
    ASSERT_TRUE(testsupport::waitUntil([&done] { return done; }, 10000));
    const QString first = root + "/1024";
    ASSERT_TRUE(QFile::exists(first + "/lesson.pdf"));
    const QString common = downloaded(root, "common");
    // The teacher's own things under the root, and a link to a folder outside.
    QDir().mkpath(root + "/my notes");
    touch(root + "/my notes/plan.txt");
    touch(root + "/loose.txt");
    // Carries the marker on purpose: if clearing followed the link, this folder would look
    // downloaded and lose its contents.
    QTemporaryDir outside;
    touch(outside.path() + "/keep.txt");
    touch(outside.path() + "/" + DownloadService::downloadedFolderMarker); // marked, but reached only by a link
    ASSERT_TRUE(QFile::link(outside.path(), root + "/link"));
    // A folder that existed before a download wrote into it is not marked.
    QDir().mkpath(root + "/2048");
    // The folder already exists, so the download adds lesson.pdf but no marker, and clearing must
    // leave both in place.
    downloaded(root, "2048");
    EXPECT_FALSE(QFile::exists(root + "/2048/" + DownloadService::downloadedFolderMarker));
    // Deeper folders are never marked.
    EXPECT_TRUE(DownloadService::makeDestinationFolder(root + "/1024/sub/deep/file.mp3"));
    EXPECT_FALSE(QFile::exists(root + "/1024/sub/" + DownloadService::downloadedFolderMarker));

    // The comparison includes the order, 1024 before common. The notes, the loose file, the link
    // and the unmarked 2048 are all left out.
    EXPECT_EQ(FileManageViewController::downloadedFolders(root), (QStringList{first, common}));

    // Captures from before the first click, since the count at the end covers all three.
    LogCapture log;
    FileManageViewController page;
    page.clearButton()->click();
    auto alert = visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->hasCancel);
    // Cancelling must leave the folders as they are, so the same folders are still there for the
    // confirmed round.
    alert->press("cancelButton");
    flush();
    EXPECT_TRUE(QFileInfo(first).isDir());

    page.clearButton()->click();
    alert = visibleAlert();
    ASSERT_TRUE(alert);
    alert->press("okButton");
    flush();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(common));
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_TRUE(QFile::exists(root + "/my notes/plan.txt"));
    EXPECT_TRUE(QFile::exists(root + "/loose.txt"));
    // Kept although a download wrote into it: the marker decides, not the files inside.
    EXPECT_TRUE(QFile::exists(root + "/2048/lesson.pdf"));
    // isSymLink looks at the link itself, so this shows that the link survived, and the next check
    // that its target did too.
    EXPECT_TRUE(QFileInfo(root + "/link").isSymLink());
    EXPECT_TRUE(QFile::exists(outside.path() + "/keep.txt"));
    EXPECT_EQ(page.pathTextField()->text(), root);

    // Nothing left to clear: only the line.
    page.clearButton()->click();
    EXPECT_FALSE(visibleAlert());
    // One line for each click, so it is logged whether the clearing is cancelled, confirmed or has
    // nothing to remove.
    EXPECT_EQ(log.text().count("清空资源文件夹..."), 3);
}

} // namespace

#include "FileManageViewControllerTest.moc"
