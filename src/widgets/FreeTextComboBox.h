#pragma once
// An editable combo box whose list only suggests earlier entries. Enter, line feed and
// Escape stay in the box (they would close the editor window) and tell the owner that the
// text is complete; Escape in the open list puts back the text the field had before.

#include <QComboBox>
#include <QString>

namespace tessarel {

class FreeTextComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit FreeTextComboBox(QWidget* parent = nullptr);

    // The field's value before editing, put back by Escape in the open list.
    void setRestoreText(const QString& text) { restoreText_ = text; }
    const QString& restoreText() const { return restoreText_; }

    void showPopup() override;

signals:
    // Enter, line feed or Escape in the box (a scanner ends its text with Enter).
    void textConfirmed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(int key, const QString& text);

    QString restoreText_;
};

} // namespace tessarel
