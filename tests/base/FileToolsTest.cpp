/*
 * Exercises the file helpers: searching folders by mask, extension and depth; turning a file into
 * upper-case hex and hex back into bytes or an image; and testing whether a file is locked. The
 * fixture owns a temporary folder and writes files into it, with subfolders where the names
 * contain them. relative() cuts the folder prefix so that lists compare by short names. Unreadable
 * files and bad image data must raise TessarelError.
 */
#include "base/FileTools.h"
#include "base/Error.h"
#include "support/FileBytes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace tessarel;

namespace {

class FileToolsTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.path() + "/" + name; }
    void write(const QString& name, const QByteArray& bytes = "x") {
        ASSERT_TRUE(test::WriteBytes(path(name), bytes));
    }
    // Drops the folder path and the separator after it, so sub/d.xml below the folder comes back
    // as sub/d.xml.
    QStringList relative(const QStringList& list) const {
        QStringList out;
        for (const QString& p : list)
            out << p.mid(dir.path().size() + 1);
        return out;
    }
    QTemporaryDir dir;
};

// The expected orders show that a folder's own files come before those of its subfolders, and that
// masks and extensions match without regard to case.
TEST_F(FileToolsTest, FindFilesByMaskExtensionAndDepth) {
    for (const char* name : {"a.XML", "b.txt", "c", "sub/d.xml", "sub/deeper/e.Xml", "sub/f.zip"})
        write(name);

    QStringList all;
    // Without recursion only the top folder is read, and the mask *.* still takes c, a name with
    // no dot.
    FindFiles(dir.path(), "*.*", false, {}, all);
    EXPECT_EQ(relative(all), (QStringList{"a.XML", "b.txt", "c"}));

    QStringList xml{dir.path() + "/a.XML"}; // already listed: not added twice
    // A trailing slash on the folder is accepted. Extensions work with or without the dot and in
    // any case, and a path already in the list is not added twice.
    FindFiles(dir.path() + "/", "*", true, {".xml", "ZIP"}, xml);
    EXPECT_EQ(relative(xml), (QStringList{"a.XML", "sub/d.xml", "sub/f.zip", "sub/deeper/e.Xml"}));

    QStringList txt;
    FindFiles(dir.path(), "*.TXT", true, {}, txt);
    EXPECT_EQ(relative(txt), QStringList{"b.txt"});

    QStringList none;
    // A folder that does not exist adds nothing and throws nothing.
    FindFiles(path("missing"), "*.*", true, {}, none);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(FileToolsTest, FindFilesListsHiddenFilesAndFolders) {
    // A backup must not leave out files just because their names begin with a dot.
    for (const char* name : {".hidden", ".folder/inside.txt", "shown.txt"})
        write(name);
    QStringList all;
    FindFiles(dir.path(), "*", true, {}, all);
    // The hidden file of the top folder comes before the hidden folder's contents.
    EXPECT_EQ(relative(all), (QStringList{".hidden", "shown.txt", ".folder/inside.txt"}));
}

TEST_F(FileToolsTest, HexOfFileAndBack) {
    const QByteArray bytes("\x00\xab\x10\xff\x7f", 5);
    write("logo.bin", bytes);
    const QString hex = FileToHex(path("logo.bin"));
    EXPECT_EQ(hex, "00AB10FF7F");

    bool ok = false;
    // On an odd length or a non-hex pair, HexToBytes sets ok to false and returns the bytes
    // decoded before the fault: 00ab1 gives two bytes, and 41zz42 gives only the first.
    EXPECT_EQ(HexToBytes(hex, &ok), bytes);
    EXPECT_TRUE(ok);
    EXPECT_EQ(HexToBytes("00ab1", &ok), QByteArray("\x00\xab", 2));
    EXPECT_FALSE(ok);
    EXPECT_EQ(HexToBytes("41zz42", &ok), QByteArray("A"));
    EXPECT_FALSE(ok);
}

TEST_F(FileToolsTest, FileToHexOfUnreadableFileThrowsGermanText) {
    // A missing file and a folder both count as unreadable.
    for (const QString& p : {path("missing.png"), dir.path()}) {
        try {
            FileToHex(p);
            ADD_FAILURE() << p.toStdString();
        } catch (const TessarelError& e) {
            EXPECT_TRUE(e.message().contains("kann nicht gelesen werden")) << e.what();
        }
    }
}

TEST_F(FileToolsTest, HexToImageDecodesPngAndRejectsOtherBytes) {
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));

    // The PNG is turned into upper-case hex, as FileToHex writes it, and must decode back to the 3
    // by 2 red picture.
    const QImage decoded = HexToImage(QString::fromLatin1(png.toHex().toUpper()));
    EXPECT_EQ(decoded.size(), QSize(3, 2));
    EXPECT_EQ(decoded.pixelColor(0, 0), QColor(Qt::red));

    // An empty string, hex that is no image, and text that is not hex all throw.
    for (const QString& bad : {QString(), QString("00112233"), QString("NOHEX")})
        EXPECT_THROW(HexToImage(bad), TessarelError) << bad.toStdString();
}

TEST_F(FileToolsTest, IsFileLocked) {
    EXPECT_FALSE(IsFileLocked(path("missing.db")));
    write("data.db");
    EXPECT_FALSE(IsFileLocked(path("data.db")));

    // flock with LOCK_NB takes an exclusive lock without waiting. IsFileLocked must see the lock
    // while it is held, and closing the descriptor releases it.
    const int fd = ::open(QFile::encodeName(path("data.db")).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(IsFileLocked(path("data.db")));
    ::close(fd);
    EXPECT_FALSE(IsFileLocked(path("data.db")));

    // A file the user may only read also counts as locked, since it cannot be written.
    if (::geteuid() != 0) { // root may write anything
        write("readonly.db");
        QFile::setPermissions(path("readonly.db"), QFile::ReadOwner);
        EXPECT_TRUE(IsFileLocked(path("readonly.db")));
    }
}

} // namespace
