/*
 * Runs the folder helpers on real files in a temporary directory and then looks at the disk, since
 * creating, copying and removing are judged by what they leave behind. The fixture gives each test
 * its own directory, which disappears with the fixture object. Opening and choosing a folder are
 * tested through a substitute URL handler and a substitute chooser. Both are process-wide
 * settings, so the tests reset them when done.
 */
#include "general/utils/FolderTask.h"

#include "UrlCatcher.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// An ASSERT here only leaves this helper, so the calling test carries on after a failed open. The
// file is flushed and closed when f goes out of scope, so the bytes are on disk on return.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    // The marker text keeps a file that cannot be opened distinct from an empty one.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class FolderTaskTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test works on an invalid
    // directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString at(const QString &relative) const { return dir.filePath(relative); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(FolderTaskTest, CreateFolderWithParentsButNeverOverAFile)
{
    // Neither a nor a/b exists yet, so the missing parents have to be created too.
    FolderTask::creatFolder(at("a/b/c"));
    EXPECT_TRUE(QFileInfo(at("a/b/c")).isDir());
    writeFile(at("file"), "x");
    FolderTask::creatFolder(at("file"));
    EXPECT_TRUE(QFileInfo(at("file")).isFile());
    EXPECT_EQ(readFile(at("file")), "x");
    // A regular file cannot have children, which makes the next creation impossible.
    writeFile(at("blocker"), "x");
    FolderTask::creatFolder(at("blocker/child")); // fails: logged, no crash
    EXPECT_FALSE(FolderTask::fileExists(at("blocker/child")));
}

TEST_F(FolderTaskTest, ExistsAndContents)
{
    EXPECT_FALSE(FolderTask::fileExists(at("none")));
    EXPECT_FALSE(FolderTask::fileExists(QString()));
    FolderTask::creatFolder(at("d/sub"));
    writeFile(at("d/f.txt"), "1");
    writeFile(at("d/.hidden"), "1");
    EXPECT_TRUE(FolderTask::fileExists(at("d")));
    EXPECT_TRUE(FolderTask::fileExists(at("d/f.txt")));
    auto entries = FolderTask::contentsOfFolder(at("d"));
    ASSERT_TRUE(entries.has_value());
    // Sorting keeps the comparison independent of the listing order. The result holds bare names,
    // includes hidden files and does not descend into sub.
    entries->sort();
    EXPECT_EQ(*entries, (QStringList{".hidden", "f.txt", "sub"}));
    // An empty folder gives an empty list, while a file or a missing path gives no list at all;
    // callers can tell the two apart.
    EXPECT_EQ(FolderTask::contentsOfFolder(at("d/sub")), QStringList());
    EXPECT_EQ(FolderTask::contentsOfFolder(at("d/f.txt")), std::nullopt);
    EXPECT_EQ(FolderTask::contentsOfFolder(at("missing")), std::nullopt);
}

TEST_F(FolderTaskTest, RemoveFilesFoldersAndLinksOnly)
{
    FolderTask::removeFile(at("missing")); // nothing to do
    FolderTask::creatFolder(at("tree/x/y"));
    writeFile(at("tree/x/y/z"), "z");
    FolderTask::removeFile(at("tree"));
    EXPECT_FALSE(FolderTask::fileExists(at("tree")));

    // Removing a link to a folder keeps the folder and its files.
    FolderTask::creatFolder(at("keep"));
    writeFile(at("keep/precious"), "p");
    ASSERT_TRUE(QFile::link(at("keep"), at("link")));
    FolderTask::removeFile(at("link"));
    // isSymLink looks at the link itself and not its target, so a leftover link would be noticed.
    EXPECT_FALSE(QFileInfo(at("link")).isSymLink());
    EXPECT_EQ(readFile(at("keep/precious")), "p");

    writeFile(at("single"), "s");
    FolderTask::removeFile(at("single"));
    EXPECT_FALSE(FolderTask::fileExists(at("single")));
}

TEST_F(FolderTaskTest, CopyReplacesTheDestination)
{
    writeFile(at("src.txt"), "new");
    writeFile(at("dst.txt"), "old");
    FolderTask::copyItem(at("src.txt"), at("dst.txt"));
    EXPECT_EQ(readFile(at("dst.txt")), "new");

    FolderTask::creatFolder(at("srcdir/inner"));
    writeFile(at("srcdir/inner/f"), "f");
    FolderTask::creatFolder(at("dstdir"));
    // This file exists only in the destination. Its absence afterwards shows that the folder is
    // replaced and not merged.
    writeFile(at("dstdir/stale"), "s");
    FolderTask::copyItem(at("srcdir"), at("dstdir"));
    EXPECT_EQ(readFile(at("dstdir/inner/f")), "f");
    EXPECT_FALSE(FolderTask::fileExists(at("dstdir/stale")));
}

TEST_F(FolderTaskTest, CopyFailuresLoseNothing)
{
    // A missing source leaves the destination alone.
    writeFile(at("dst.txt"), "old");
    FolderTask::copyItem(at("missing"), at("dst.txt"));
    EXPECT_EQ(readFile(at("dst.txt")), "old");
    // Copying an item onto itself, or a folder into itself, keeps the source.
    writeFile(at("self.txt"), "me");
    FolderTask::copyItem(at("self.txt"), at("self.txt"));
    // The same file under another spelling: comparing the two path strings as given would miss
    // that source and destination are one item, and replacing the destination would then delete
    // the source.
    FolderTask::copyItem(at("self.txt"), at("./self.txt"));
    EXPECT_EQ(readFile(at("self.txt")), "me");
    FolderTask::creatFolder(at("loop"));
    writeFile(at("loop/f"), "f");
    // The destination lies inside the source, so the copy has to be refused before anything is
    // created there.
    FolderTask::copyItem(at("loop"), at("loop/inside"));
    EXPECT_FALSE(FolderTask::fileExists(at("loop/inside")));
    EXPECT_EQ(readFile(at("loop/f")), "f");
}

TEST_F(FolderTaskTest, OpenFolderHandsAFileUrlToTheDesktop)
{
    UrlCatcher catcher;
    // Qt calls the slot by its name, "open", on the catcher for each file URL, so no file manager
    // starts.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    // Spaces, quotes and shell characters must come through the URL unchanged, as the last check
    // compares the whole path.
    const QString odd = at("a folder; rm -rf ~ $(x) 'q'");
    FolderTask::creatFolder(odd);
    FolderTask::openFolder(odd);
    // An empty path must hand over nothing, hence the single caught URL below.
    FolderTask::openFolder(QString());
    // Reset before the ASSERT, which may return early and leave the handler pointing at the
    // destroyed local catcher.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toLocalFile(), odd);
}

TEST(FolderTask, ChooseFolderUsesTheInstalledChooserOrGivesNone)
{
    int calls = 0;
    // Starts with a value, so finding none afterwards proves that the callback wrote it.
    std::optional<QString> chosen = QString("unset");
    // An empty function means no chooser is installed. The completion must still run, exactly
    // once, so that a caller is not left waiting.
    FolderTask::setFolderChooser({});
    FolderTask::chooseFolder([&](const std::optional<QString> &p) {
        ++calls;
        chosen = p;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(chosen, std::nullopt);

    FolderTask::setFolderChooser([](FolderTask::FolderCompletion done) { done(QString("/picked")); });
    FolderTask::chooseFolder([&](const std::optional<QString> &p) {
        ++calls;
        chosen = p;
    });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(chosen, QString("/picked"));
    // The chooser outlives this test, so it is cleared to keep "/picked" from answering later
    // calls.
    FolderTask::setFolderChooser({});
}
