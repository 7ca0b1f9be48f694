/*
 * Maps picture indexes and message types to SVG icons in the compiled-in resources. Each icon is
 * loaded through IconFromResource, which first calls EnsureResources so the resource file is
 * registered before its path is read. A function-local static makes that registration run once.
 * Indexes outside 0 .. kPictureCount - 1 give an empty name or a null icon.
 */
#include "widgets/PictureList.h"

#include "base/Prompter.h"
#include "db/DatasetKind.h"

#include <array>

// Resources compiled into a static library are registered only when referenced.
static void InitTessarelResources() {
    // Kept outside the namespace, where Q_INIT_RESOURCE has to be called.
    Q_INIT_RESOURCE(resources);
}

namespace tessarel {

namespace {
// Index 28 is a second box picture that has always shared the name of index 22.
static_assert(std::size(kPictureNames) == kPictureCount);

QString FileOf(int index) {
    // Index 28 loads ":/icons/box64_2.svg" because its listed name would load the same file as
    // index 22.
    const QString name = index == 28 ? QStringLiteral("box64_2") : QString(kPictureNames[index]);
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

QIcon IconFromResource(const QString& file) {
    EnsureResources();
    return QIcon(file);
}
} // namespace

void EnsureResources() {
    // The lambda runs on the first call only; C++ makes this static initialisation thread-safe.
    static const bool done = [] {
        InitTessarelResources();
        return true;
    }();
    (void)done;
}

QString PictureName(int index) {
    if (index < 0 || index >= kPictureCount)
        return {};
    return kPictureNames[index];
}

QIcon Picture(int index) {
    if (index < 0 || index >= kPictureCount)
        return {};
    return IconFromResource(FileOf(index));
}

QPixmap PicturePixmap(int index, int size) {
    return Picture(index).pixmap(size, size);
}

QIcon StopPicture() {
    return IconFromResource(QStringLiteral(":/icons/stop_sign.svg"));
}

QIcon ApplicationIcon() {
    return IconFromResource(QStringLiteral(":/icons/tessarel.svg"));
}

QIcon MessagePicture(int type) {
    switch (type) {
    case mtError:
        return IconFromResource(QStringLiteral(":/icons/box_error.svg"));
    case mtStop:
        return StopPicture();
    case mtQuestion:
        return IconFromResource(QStringLiteral(":/icons/box_question.svg"));
    case mtWarning:
        return IconFromResource(QStringLiteral(":/icons/box_warning.svg"));
    case mtInformation:
        // Information boxes use the indexed about picture rather than a box_ file.
        return Picture(picAbout);
    default:
        return {};
    }
}

} // namespace tessarel
