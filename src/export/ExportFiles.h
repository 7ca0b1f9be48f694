#pragma once
// The file handling the export writers share: a buffered stream into a SafeFileWriter, and a
// reserved temporary name beside the target for libraries that write a file themselves.

#include "base/SafeFile.h"

#include <QByteArray>
#include <QString>

#include <string_view>

namespace tessarel {

// Buffers small appends and hands them to the SafeFileWriter in large blocks.
class BufferedFileOut {
public:
    explicit BufferedFileOut(const QString& target) : file_(target) { buffer_.reserve(kBlock); }
    QByteArray& buffer() { return buffer_; }
    // Writes the buffer out once it is full enough.
    void maybeFlush() {
        if (buffer_.size() >= kBlock)
            flush();
    }
    void flush() {
        file_.write(buffer_);
        buffer_.clear();
    }
    void commit() {
        flush();
        file_.commit();
    }
    const QString& tempPath() const { return file_.tempPath(); }

private:
    static constexpr qsizetype kBlock = 256 * 1024;
    SafeFileWriter file_;
    QByteArray buffer_;
};

// A unique name beside the target (same file system, so the rename is atomic); the file is
// removed unless place() renamed it over the target.
class TempFileBeside {
public:
    explicit TempFileBeside(const QString& target);
    ~TempFileBeside();
    TempFileBeside(const TempFileBeside&) = delete;
    TempFileBeside& operator=(const TempFileBeside&) = delete;
    const QString& path() const { return temp_; }
    const QString& target() const { return target_; }
    // Flushes the finished file to the disk and renames it over the target.
    void place();

private:
    QString target_;
    QString temp_;
    bool placed_ = false;
};

// Appends the text as UTF-8 with &, <, > and " escaped (the text is cleaned already).
void AppendXmlEscaped(QByteArray& out, QStringView text);
// True when UTF-8 bytes need no cleaning for XML: no control character (line breaks and tabs
// included), no U+FFFE or U+FFFF; with noBlankRuns also no leading, trailing or double blank.
bool XmlCleanBytes(std::string_view bytes, bool noBlankRuns = false);
// Appends clean UTF-8 bytes with &, <, > and " escaped.
void AppendXmlEscapedBytes(QByteArray& out, std::string_view bytes);

} // namespace tessarel
