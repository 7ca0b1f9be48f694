#pragma once
// A framed box that shows one picture at a steady scale: fitted into the box with its
// proportions kept, never enlarged beyond its own size, and fitted anew when the box
// changes size (so a picture loaded while the box was still hidden looks the same).

#include <QImage>
#include <QLabel>

namespace tessarel {

class PicturePreview : public QLabel {
public:
    explicit PicturePreview(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    void clearPicture();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QImage picture_;
};

} // namespace tessarel
