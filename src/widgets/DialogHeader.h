#pragma once
// The band at the top of the program's dialogs: a bold header line, an explaining line
// and the dialog's picture on the right.

#include <QColor>
#include <QWidget>

class QDialog;
class QLabel;
class QPushButton;

namespace tessarel {

class DialogHeader : public QWidget {
    Q_OBJECT
public:
    DialogHeader(const QString& line, const QString& info, int pictureIndex,
                 QColor band = QColor(0xea, 0xf1, 0xf8), QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor band_;
};

// Lays out a dialog as header band, content and a row with "Ok" (default, accepts) and
// "Abbrechen" (rejects), Alt+O and Alt+A, and left of them the line that says why Ok is
// disabled; returns the "Ok" button.
QPushButton* LayOutOkCancelDialog(QDialog* dialog, DialogHeader* header, QWidget* content);

// The line "lblOkReason" for a dialog that lays out its buttons itself (hidden while empty).
QLabel* NewOkReasonLabel(QWidget* dialog);
// Says why `ok` is disabled (one reason per line): in its tooltip and in the window's line
// "lblOkReason"; nothing while it is enabled. Call after enabling or disabling it.
void SetOkReason(QPushButton* ok, const QString& reason);

} // namespace tessarel
