#pragma once
// A temporary resource root for one test: Preferences points at a fresh folder and is reset
// afterwards.

#include "general/utils/Preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class ResourceRootTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = QDir(m_dir.path()).filePath(QStringLiteral("PemVo"));
        Preferences::setResourcePath(m_root);
    }
    void TearDown() override { Preferences::setResourcePath(std::nullopt); }

    const QString &root() const { return m_root; }

    // Creates a file at root/relative (folders included).
    void touch(const QString &relative) const
    {
        const QString file = QDir(m_root).filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }

    // Whether `path` lies strictly inside the root, after resolving "." and "..".
    bool liesUnderRoot(const QString &path) const
    {
        const QString cleaned = QDir::cleanPath(path);
        return cleaned.startsWith(QDir::cleanPath(m_root) + QLatin1Char('/'));
    }

private:
    QTemporaryDir m_dir;
    QString m_root;
};
