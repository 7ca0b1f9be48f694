/*
 * Builds the header band of dialogs and the Ok/Cancel layout under their content, and reports why
 * Ok is disabled. The band paints its own gradient; LayOutOkCancelDialog puts a hidden reason
 * label left of the buttons, which SetOkReason then finds by its object name in the Ok button's
 * window.
 */
#include "widgets/DialogHeader.h"

#include "widgets/ButtonRow.h"
#include "widgets/PictureList.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarel {

DialogHeader::DialogHeader(const QString& line, const QString& info, int pictureIndex, QColor band,
                           QWidget* parent)
    : QWidget(parent), band_(band) {
    setObjectName("pnlHeader");
    // Bands with a lightness below 140 get white text, lighter ones the dark text colour.
    const bool dark = band.lightness() < 140;
    auto label = [&](const QString& text, const char* name, bool bold) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        // Plain text, so angle brackets in the line or info are shown, not read as markup.
        l->setTextFormat(Qt::PlainText);
        QFont f = l->font();
        f.setBold(bold);
        if (bold)
            f.setPointSizeF(f.pointSizeF() * 1.25);
        l->setFont(f);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, dark ? Qt::white : QColor(0x1f, 0x3a, 0x5f));
        l->setPalette(pal);
        return l;
    };
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addStretch();
    texts->addWidget(label(line, "lblHeaderLine", true));
    texts->addWidget(label(info, "lblHeaderInfo", false));
    texts->addStretch();

    auto* picture = new QLabel(this);
    picture->setObjectName("imgHeader");
    picture->setPixmap(PicturePixmap(pictureIndex, 48));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->addLayout(texts, 1);
    layout->addWidget(picture);
    // The height is fixed so the band does not grow with the dialog.
    setFixedHeight(68);
}

void DialogHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A horizontal gradient from the band colour to a lighter tone, closed by a darker line along
    // the bottom edge.
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, band_);
    g.setColorAt(1, band_.lighter(118));
    p.fillRect(rect(), g);
    p.setPen(band_.darker(130));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

QLabel* NewOkReasonLabel(QWidget* dialog) {
    auto* label = new QLabel(dialog);
    label->setObjectName("lblOkReason");
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0xa0, 0x1c, 0x1c));
    label->setPalette(pal);
    label->hide();
    return label;
}

void SetOkReason(QPushButton* ok, const QString& reason) {
    // An enabled button clears both tooltip and line, whatever reason is passed.
    const QString shown = ok->isEnabled() ? QString() : reason;
    ok->setToolTip(shown);
    // Dialogs without a label named lblOkReason get only the tooltip.
    if (auto* label = ok->window()->findChild<QLabel*>("lblOkReason")) {
        // One line in the dialog; the whole list stays in the tooltip.
        label->setText(shown.section(u'\n', 0, 0));
        label->setToolTip(shown);
        label->setVisible(!shown.isEmpty());
    }
}

QPushButton* LayOutOkCancelDialog(QDialog* dialog, DialogHeader* header, QWidget* content) {
    auto* ok = new QPushButton("&Ok", dialog);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    auto* cancel = new QPushButton("&Abbrechen", dialog);
    cancel->setObjectName("btnCancel");
    for (QPushButton* b : {ok, cancel})
        b->setMinimumWidth(88);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QHBoxLayout* buttons = NewButtonRow(dialog);
    // Inserted first with stretch 1, the reason line takes the free width and pushes Ok and
    // Abbrechen to the right.
    buttons->insertWidget(0, NewOkReasonLabel(dialog), 1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 12);
    body->setSpacing(10); // the outer layout has none, so the buttons would touch the tabs
    body->addWidget(content, 1);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(dialog);
    // No outer margins, so the header band reaches the dialog's edges; the body keeps margins of
    // its own.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addLayout(body, 1);
    return ok;
}

} // namespace tessarel
