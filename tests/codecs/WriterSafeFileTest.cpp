#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "SafeFile.h"

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A save that fails half-way (the encoder gives up, the disk fills) must leave the old file whole
// and no partial file beside it.
TEST(WriterSafeFile, FailureHalfWayKeepsTheOldFileAndLeavesNoTemporary) {
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    put(path, "old contents");

    const WriteResult result = SafeFile::save(path, [](QIODevice& device) -> QString {
        device.write(QByteArray(1 << 20, 'x'));
        return QStringLiteral("No space left on device");
    });

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, "No space left on device");
    EXPECT_EQ(contents(path), "old contents");
    EXPECT_EQ(entries(dir.path()), QStringList{"photo.jpg"});
}

// Replacing a file through a temporary one must not change who may read it: a new file gets the
// mode a plain new file gets, an existing one keeps its own.
TEST(WriterSafeFile, ReplacesContentsAndKeepsUsualPermissions) {
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain");
    put(plain, "x");
    const QString fresh = dir.filePath("fresh.png");
    ASSERT_TRUE(SafeFile::saveBytes(fresh, QByteArray("new")).ok);
    EXPECT_EQ(contents(fresh), "new");
    EXPECT_EQ(QFileInfo(fresh).permissions(), QFileInfo(plain).permissions());

    const QString existing = dir.filePath("existing.png");
    put(existing, "before");
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                      QFileDevice::ReadUser | QFileDevice::WriteUser;
    ASSERT_TRUE(QFile::setPermissions(existing, mode));
    const WriteResult result = SafeFile::saveBytes(existing, QByteArray("after"));
    ASSERT_TRUE(result.ok) << result.reason.toStdString();
    EXPECT_EQ(contents(existing), "after");
    EXPECT_EQ(QFileInfo(existing).permissions(), mode);
    EXPECT_EQ(entries(dir.path()), (QStringList{"existing.png", "fresh.png", "plain"}));
}

// Saving through a link replaces the file it points to; the link stays.
TEST(WriterSafeFile, FollowsALinkToAFile) {
    QTemporaryDir dir;
    const QString real = dir.filePath("real.png");
    put(real, "before");
    const QString link = dir.filePath("link.png");
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(SafeFile::saveBytes(link, QByteArray("after")).ok);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(real), "after");
    EXPECT_EQ(entries(dir.path()), (QStringList{"link.png", "real.png"}));
}

}  // namespace
