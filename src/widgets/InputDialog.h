#pragma once
// The small one-line input window (for example "Dateneingabe" / "Lieferschein-Nr.:"):
// Ok only while the trimmed text is not empty.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessarel {

class TFormEditInput : public QDialog {
    Q_OBJECT
public:
    TFormEditInput(QWidget* parent, const QString& caption, const QString& prompt,
                   const QString& text);
    QString text() const;

private:
    QLineEdit* edInput_;
    QPushButton* ok_;
};

// True and the entered text when closed with Ok; otherwise false and text unchanged.
bool ShowInput(QWidget* owner, const QString& caption, const QString& prompt, QString& text);

} // namespace tessarel
