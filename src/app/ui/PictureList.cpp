/*
 * Maps fixed picture indices to SVG icons in the compiled-in resources and supplies the
 * message-type and application icons. Every icon lookup first calls EnsureResources, which
 * registers the resources once per process before any ":/icons" path is opened.
 */
#include "app/ui/PictureList.h"

#include "app/Prompter.h"

#include <array>

// Resources compiled into a static library are registered only when referenced.
static void InitTessarelResources() {
    // Qt's resource macro has to be called outside any namespace, which is why this helper sits at
    // file scope.
    Q_INIT_RESOURCE(resources);
}

namespace tessarel {

namespace {
// The order is fixed: dataset kinds and buttons refer to pictures by index. Index 28 is a
// second box picture that has always shared the name of index 22.
constexpr std::array<const char*, kPictureCount> kNames = {
    "bomb64",
    "bookkeeper64",
    "delivery_man_parcel64",
    "invoice64",
    "safe_information64",
    "safe_into64",
    "safe_out64",
    "worker2_64",
    "worker64",
    "about64",
    "gear64",
    "exit64",
    "invoice_euro64",
    "barcode_scanner64",
    "cannon64",
    "dynamite64",
    "application_certificate64",
    "user_lock64",
    "data_floppy_disk64",
    "data_floppy_disk_replace64",
    "help64",
    "xml_import",
    "box64",
    "box64_unknown",
    "dynamite64_select",
    "worker64_bomb32",
    "safe_into64_cube",
    "safe_out64_cube",
    "box64",
    "safe_folder_out64_",
};

QString FileOf(int index) {
    // Index 28 loads "box64_2" instead of its listed name, so its file differs from index 22's
    // even though both names read "box64".
    const QString name = index == 28 ? QStringLiteral("box64_2") : QString(kNames[index]);
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

QIcon IconFromResource(const QString& file) {
    EnsureResources();
    return QIcon(file);
}
} // namespace

void EnsureResources() {
    // The function-local static runs the registration once, on the first call; later calls do
    // nothing.
    static const bool done = [] {
        InitTessarelResources();
        return true;
    }();
    (void)done;
}

QString PictureName(int index) {
    if (index < 0 || index >= kPictureCount)
        return {};
    // This gives the listed name, so index 28 reports "box64" even though its file is box64_2.
    return kNames[index];
}

QIcon Picture(int index) {
    // Out-of-range indices give a null icon, which PicturePixmap turns into a null pixmap.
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
        return Picture(picAbout);
    // Unknown types get a null icon; MessageBoxDialog then leaves its icon label empty.
    default:
        return {};
    }
}

} // namespace tessarel
