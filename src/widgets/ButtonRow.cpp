#include "widgets/ButtonRow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>
#include <QWidget>

namespace tessarel {

int ButtonSpacing(QWidget* widget) {
    const QStyle* style = widget ? widget->style() : QApplication::style();
    int gap = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, widget);
    // Styles that space by the kind of control answer -1 here and tell it pairwise.
    if (gap < 0)
        gap = style->combinedLayoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton,
                                           Qt::Horizontal, nullptr, widget);
    return gap >= 0 ? gap : 6;
}

QHBoxLayout* NewButtonRow(QWidget* widget) {
    auto* row = new QHBoxLayout;
    row->setSpacing(ButtonSpacing(widget));
    row->addStretch();
    return row;
}

} // namespace tessarel
