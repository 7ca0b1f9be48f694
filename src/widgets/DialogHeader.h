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
// "Abbrechen" (rejects), Alt+O and Alt+A; returns the "Ok" button.
QPushButton* LayOutOkCancelDialog(QDialog* dialog, DialogHeader* header, QWidget* content);

} // namespace tessarel
