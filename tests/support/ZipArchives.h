#pragma once
// Hand-made zip archives and folder listings for the backup and restore tests.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include <zip.h>

namespace tessarel::test {

// Builds an archive with the given raw entry names and contents.
inline void MakeArchive(const QString& path,
                        const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, content] : entries) {
        void* copy = std::malloc(size_t(content.size()));
        std::memcpy(copy, content.constData(), size_t(content.size()));
        zip_source_t* src = zip_source_buffer(za, copy, zip_uint64_t(content.size()), 1);
        ASSERT_GE(zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8), 0) << name.constData();
    }
    ASSERT_EQ(zip_close(za), 0);
}

// Every file below dir (hidden ones too) by its relative path, sorted.
inline QStringList FilesBelow(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace tessarel::test
