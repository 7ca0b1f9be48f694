#include "app/ui/PicturePreview.h"

#include <QPixmap>

namespace tessarel {

namespace {
constexpr int kInnerMargin = 4;
}

PicturePreview::PicturePreview(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    // The shown pixmap must never widen the box: the box decides, the picture follows.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void PicturePreview::setPicture(const QImage& picture) {
    picture_ = picture;
    fit();
}

void PicturePreview::clearPicture() {
    picture_ = QImage();
    clear();
}

void PicturePreview::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void PicturePreview::fit() {
    if (picture_.isNull()) {
        clear();
        return;
    }
    // Before the box is laid out its size means nothing; its minimum is what it will get.
    const QSize outer = size().expandedTo(minimumSize());
    const int frame = frameWidth() + kInnerMargin;
    const QSize box = (outer - QSize(2 * frame, 2 * frame)).expandedTo(QSize(1, 1));
    QImage shown = picture_;
    if (shown.width() > box.width() || shown.height() > box.height())
        shown = shown.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    setPixmap(QPixmap::fromImage(shown));
}

} // namespace tessarel
