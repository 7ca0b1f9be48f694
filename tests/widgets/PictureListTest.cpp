/*
 * Checks the picture catalogue. Each numbered picture and each single icon must render at the
 * requested size without being cut at its frame. Each message-box type must get a distinct
 * picture, and indexes outside 0 to kPictureCount-1 must give a null picture.
 */
#include "widgets/PictureList.h"

#include "base/Prompter.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace tessarel;

namespace {

// The most opaque pixel on the outermost rows and columns. A picture drawn past its frame
// is cut there with full strength; a stroke that only grazes the frame stays faint.
int EdgeAlpha(const QImage& image) {
    int most = 0;
    // Uses the width for both axes, so it expects square images, as every caller passes.
    const int last = image.width() - 1;
    for (int i = 0; i <= last; ++i)
        for (const QPoint p : {QPoint(i, 0), QPoint(i, last), QPoint(0, i), QPoint(last, i)})
            most = std::max(most, qAlpha(image.pixel(p)));
    return most;
}

TEST(Pictures, EveryEntryIsDrawnWithinItsFrame) {
    for (int i = 0; i < kPictureCount; ++i) {
        const QImage image = PicturePixmap(i, 64).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << PictureName(i).toStdString();
        EXPECT_EQ(image.size(), QSize(64, 64)) << PictureName(i).toStdString();
        // A border alpha of 160 or more counts as a shape cut by the frame.
        EXPECT_LT(EdgeAlpha(image), 160) << i << " " << PictureName(i).toStdString();
    }
    for (const QIcon& single : {StopPicture(), ApplicationIcon(), MessagePicture(mtError),
                                MessagePicture(mtQuestion), MessagePicture(mtWarning)})
        EXPECT_LT(EdgeAlpha(single.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32)),
                  160);
}

TEST(Pictures, EveryBoxTypeHasItsOwnPicture) {
    QList<QImage> seen;
    for (int type : {mtError, mtStop, mtQuestion, mtWarning, mtInformation}) {
        const QImage image = MessagePicture(type).pixmap(48, 48).toImage();
        ASSERT_FALSE(image.isNull()) << type;
        // QImage equality compares pixels, so two types sharing one drawing fail here.
        EXPECT_FALSE(seen.contains(image)) << type;
        seen << image;
    }
    EXPECT_TRUE(MessagePicture(mtNone).isNull());
}

TEST(Pictures, OutsideTheListThereIsNone) {
    EXPECT_TRUE(Picture(-1).isNull());
    EXPECT_TRUE(Picture(kPictureCount).isNull());
    // These spot checks tie indexes to names, so reordering the catalogue is noticed.
    EXPECT_EQ(PictureName(17), "user_lock64");
    EXPECT_EQ(PictureName(28), "box64");
}

} // namespace
