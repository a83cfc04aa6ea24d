/*
 * Checks how a resource's remote address is mapped to a place on disk: the resource root, then the
 * material id or "common", then the last part of the address. The fixture points Preferences at a
 * temporary root, and a small subclass supplies the field values while the inherited path logic
 * runs on them. A large table mixes ordinary ids and names with ones that try to leave the root.
 * The other tests cover presence on disk, a changed root and the default root.
 */
#include "general/utils/LessonResource.h"
#include "general/utils/Preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Only plain storage for the fields. The inherited localFolder, localPath, pathAndLocal and
// isDownloaded work from these getters, and the constructor sets just the two values that those
// results vary with here.
class Resource : public LessonResource
{
public:
    Resource(std::optional<QString> mid, std::optional<QString> path) : m_mid(std::move(mid)), m_path(std::move(path))
    {
    }
    std::optional<QString> id() const override { return m_id; }
    void setId(const std::optional<QString> &v) override { m_id = v; }
    std::optional<QString> mid() const override { return m_mid; }
    void setMid(const std::optional<QString> &v) override { m_mid = v; }
    std::optional<QString> name() const override { return m_name; }
    void setName(const std::optional<QString> &v) override { m_name = v; }
    std::optional<ResourceType> type() const override { return m_type; }
    void setType(const std::optional<ResourceType> &v) override { m_type = v; }
    std::optional<QString> path() const override { return m_path; }
    void setPath(const std::optional<QString> &v) override { m_path = v; }
    std::optional<QString> md5() const override { return m_md5; }
    void setMd5(const std::optional<QString> &v) override { m_md5 = v; }

private:
    std::optional<QString> m_id, m_mid, m_name, m_path, m_md5;
    std::optional<ResourceType> m_type;
};

// A fresh resource root for each test; the in-memory choice is cleared afterwards.
class LessonResourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The root is a subfolder, so a test can place a file outside the root that is still
        // inside the temporary directory.
        root = dir.filePath("root");
        ASSERT_TRUE(QDir().mkpath(root));
        Preferences::setResourcePath(root);
    }
    // Runs after a failed test body too, so a temporary root does not leak into the tests that
    // expect the default one.
    void TearDown() override { Preferences::setResourcePath(std::nullopt); }

    QTemporaryDir dir;
    QString root;
};

// Built from a QChar because a NUL inside a plain string literal would end the text there.
const QString kNul = QString(QChar(0));

} // namespace

TEST(ResourceType, RawValues)
{
    EXPECT_EQ(resourceTypeFromRawValue(1), ResourceType::pdf);
    EXPECT_EQ(resourceTypeFromRawValue(2), ResourceType::audio);
    EXPECT_EQ(resourceTypeFromRawValue(3), ResourceType::video);
    for (qint64 raw : {0LL, 4LL, -1LL, 1LL << 40})
        EXPECT_EQ(resourceTypeFromRawValue(raw), std::nullopt) << raw;
    // Converting to the raw value and back must return the same type, so the two mappings cannot
    // drift apart unnoticed.
    for (ResourceType t : {ResourceType::pdf, ResourceType::audio, ResourceType::video})
        EXPECT_EQ(resourceTypeFromRawValue(rawValue(t)), t);
}

TEST_F(LessonResourceTest, LocalPathTable)
{
    struct Case
    {
        std::optional<QString> mid;
        QString path;
        std::optional<QString> local; // relative to the root; none: no local path
        QString folder;               // relative to the root
    };
    const std::optional<QString> none;
    const Case cases[] = {
        {"1024", "https://cdn.example.com/res/1024/unit1.pdf", "/1024/unit1.pdf", "/1024"},
        {none, "a/b/c.mp3", "/common/c.mp3", "/common"},
        {"", "a/b/c.mp3", "/common/c.mp3", "/common"},
        {"7", "https://h/res/dir/", "/7/dir", "/7"},
        {"7", "https://h/res/dir///", "/7/dir", "/7"},
        {"7", "https://h/res/f.pdf?v=2#p", "/7/f.pdf?v=2#p", "/7"},
        {"7", "plain.pdf", "/7/plain.pdf", "/7"},
        {"7", "/etc/passwd", "/7/passwd", "/7"},
        {"7", "https://h/..%2F..%2Fetc", "/7/..%2F..%2Fetc", "/7"},
        {"7", "https://h/...", "/7/...", "/7"},
        {"..x", "https://h/f.pdf", "/..x/f.pdf", "/..x"},
        // Hostile material ids.
        {".", "https://h/f.pdf", none, ""},
        {"..", "https://h/f.pdf", none, ""},
        {"a/b", "https://h/f.pdf", none, ""},
        {"../../etc", "https://h/f.pdf", none, ""},
        {"/etc", "https://h/f.pdf", none, ""},
        {"..\\x", "https://h/f.pdf", none, ""},
        {"x" + kNul + "y", "https://h/f.pdf", none, ""},
        // Hostile file names.
        {"7", "", none, "/7"},
        {"7", "/", none, "/7"},
        {"7", "///", none, "/7"},
        {"7", "https://h/a/..", none, "/7"},
        {"7", "https://h/a/../", none, "/7"},
        {"7", "https://h/a/.", none, "/7"},
        {"7", "..", none, "/7"},
        {"7", "https://h/..\\..\\evil", none, "/7"},
        {"7", "https://h/a" + kNul + "b.pdf", none, "/7"},
    };
    for (const Case &c : cases) {
        const Resource r(c.mid, c.path);
        SCOPED_TRACE(("mid=" + c.mid.value_or("<none>") + " path=" + c.path).toStdString());
        // A refused id falls back to the root itself, while a refused file name still keeps the
        // folder of its id.
        EXPECT_EQ(r.localFolder(), root + c.folder);
        const auto local = r.localPath();
        // A fatal check, because the branch below reads both optionals.
        ASSERT_EQ(local.has_value(), c.local.has_value());
        if (local) {
            EXPECT_EQ(*local, root + *c.local);
            // cleanPath resolves dot segments, so a path that climbs out of the root fails here
            // even if it matched the expected text.
            EXPECT_TRUE(QDir::cleanPath(*local).startsWith(root + "/"));
            // The pair holds the remote address unchanged, then the local path.
            EXPECT_EQ(r.pathAndLocal(), std::make_pair(c.path, root + *c.local));
            // This test creates nothing under the root, so no resource with a local path can count
            // as downloaded.
            EXPECT_FALSE(r.isDownloaded());
        } else {
            EXPECT_EQ(r.pathAndLocal(), std::nullopt);
            // Unsafe names never count as present; an empty address names nothing to fetch.
            EXPECT_EQ(r.isDownloaded(), c.path.isEmpty());
        }
    }
}

TEST_F(LessonResourceTest, WithoutRemotePathCountsAsPresentAndHasNoPair)
{
    // An empty address is treated like a missing one: there is nothing to fetch.
    for (const std::optional<QString> &path : {std::optional<QString>(), std::optional<QString>("")}) {
        const Resource r(QString("1024"), path);
        EXPECT_EQ(r.localPath(), std::nullopt);
        EXPECT_EQ(r.pathAndLocal(), std::nullopt);
        EXPECT_TRUE(r.isDownloaded());
        // The folder depends on the id alone, so it is known even when there is no address.
        EXPECT_EQ(r.localFolder(), root + "/1024");
    }
}

TEST_F(LessonResourceTest, DownloadedWhenTheFileOrAFolderIsThere)
{
    const Resource pdf(QString("1024"), QString("https://h/res/unit1.pdf"));
    EXPECT_FALSE(pdf.isDownloaded());
    ASSERT_TRUE(QDir().mkpath(root + "/1024"));
    QFile file(root + "/1024/unit1.pdf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file stays empty: presence is enough, and its content or checksum plays no part.
    file.close();
    // The same object now answers differently, so the disk is looked at on each call and the
    // earlier result is not kept.
    EXPECT_TRUE(pdf.isDownloaded());

    // Without an id the resource belongs in "common", and its trailing slash is dropped, which
    // leads to common/dir. A folder at that path counts as downloaded just like a file.
    const Resource dirLike(std::nullopt, QString("https://h/res/dir/"));
    EXPECT_FALSE(dirLike.isDownloaded());
    ASSERT_TRUE(QDir().mkpath(root + "/common/dir"));
    EXPECT_TRUE(dirLike.isDownloaded());
}

TEST_F(LessonResourceTest, UnsafeResourceNeverReachesAFileOutsideTheRoot)
{
    // A file that a traversal would find: it must never count as the resource's file.
    QFile outside(dir.filePath("f.pdf"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // Joined blindly, root + "/../f.pdf" would be exactly the file created above.
    const Resource r(QString(".."), QString("https://h/f.pdf"));
    EXPECT_FALSE(r.isDownloaded());
    EXPECT_EQ(r.localFolder(), root);
}

TEST_F(LessonResourceTest, SameNameDifferentMaterialsGetDifferentPaths)
{
    const Resource a(QString("1"), QString("https://h/x/unit.pdf"));
    const Resource b(QString("2"), QString("https://h/y/unit.pdf"));
    const Resource c(QString("1"), QString("https://other/z/unit.pdf"));
    // The id folder keeps equal file names of different materials apart.
    EXPECT_NE(a.localPath(), b.localPath());
    // Host and directories do not enter the local path, so two addresses with the same id and last
    // part share one file.
    EXPECT_EQ(a.localPath(), c.localPath());
}

TEST_F(LessonResourceTest, RootChangeAppliesToEveryLaterPath)
{
    const Resource r(QString("9"), QString("https://h/a.mp4"));
    EXPECT_EQ(r.localPath(), root + "/9/a.mp4");
    // The trailing slash is kept and the parts are joined as plain text, so the expected path
    // below contains a double slash.
    const QString other = dir.filePath("other/");
    Preferences::setResourcePath(other);
    EXPECT_EQ(Preferences::resourcePath(), other);
    // The resource was created under the old root, so the path is worked out afresh on each call.
    EXPECT_EQ(r.localPath(), other + "/9/a.mp4");
    // An empty choice and no choice both lead back to the default root.
    Preferences::setResourcePath(QString());
    EXPECT_EQ(Preferences::resourcePath(), Preferences::defaultResourcePath());
    Preferences::setResourcePath(std::nullopt);
    EXPECT_EQ(r.localPath(), Preferences::defaultResourcePath() + "/9/a.mp4");
}

TEST(Preferences, DefaultResourceRoot)
{
    // The first argument, the desktop folder, is preferred; when it is empty the home folder takes
    // its place.
    EXPECT_EQ(Preferences::defaultResourcePathFor("/home/t/Desktop", "/home/t"), "/home/t/Desktop/PemVo");
    EXPECT_EQ(Preferences::defaultResourcePathFor("", "/home/t"), "/home/t/PemVo");
    const QString root = Preferences::defaultResourcePath();
    EXPECT_TRUE(root.endsWith("/PemVo"));
    // This is what would come out if both the desktop and the home folder were empty.
    EXPECT_NE(root, "/PemVo");
    EXPECT_TRUE(QDir::isAbsolutePath(root));
    EXPECT_EQ(Preferences::defaultResourcePath(), root);
    // Holds only while no root has been chosen, so it relies on earlier tests clearing their
    // choice.
    EXPECT_EQ(Preferences::resourcePath(), root);
}
