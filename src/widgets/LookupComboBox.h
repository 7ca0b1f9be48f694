#pragma once
// A drop-down list of master rows for the movement windows: one readable line per row with
// the row's ID as item data, chosen by keyboard (paging keys open the list, Ctrl+Insert and
// Ctrl+Enter ask the owner to create or edit the row), and a delayed change after the list
// was left with Escape or an editor changed the row.

#include <QComboBox>
#include <QString>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

namespace tessarel {

class LookupComboBox : public QComboBox {
    Q_OBJECT
public:
    // The entry meaning "take this party from the delivery file", always at the top.
    static const QString& FileEntryText();
    static constexpr int kFileEntryId = 0;
    static constexpr int kDelayMs = 200;

    explicit LookupComboBox(QWidget* parent = nullptr);

    // The master kind the box lists: 10 storekeepers, 20 suppliers, 30 recipients,
    // 40 articles; 0 for a box with a fixed list of its own (no editor behind it).
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // Replaces the lines (ID, text) and selects the same ID as before when it is still
    // there, else nothing; the file entry stays at the top when it was there.
    void setItems(const std::vector<std::pair<int, QString>>& items);
    // Selects the entry with this ID (the file entry for 0 when present); selects nothing
    // and returns false when there is none.
    bool selectId(int id);
    // ID of the selected entry; -1 when nothing is selected.
    int currentId() const;
    bool hasFileEntry() const;
    // Puts the file entry at the top once.
    void addFileEntry();

    // Ctrl+Insert (insert true) and Ctrl+Enter (edit the selected row) call this.
    std::function<void(LookupComboBox& box, bool insert)> editRequested;

    // Emits delayedChange after kDelayMs; the box takes the focus back when asked. A later
    // call restarts the wait; the wait ends with the box.
    void startDelayedChange(bool refocus);
    bool delayedChangePending() const { return delay_.isActive(); }

    // Opens the list on the entry shown, highlighted (the first one when none is shown), so
    // Down and Enter pick what the user sees.
    void showPopup() override;
    void hidePopup() override;

signals:
    // The owner re-reads the chosen row.
    void delayedChange();
    // The user chose an entry in the open list (also the one that was shown).
    void picked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool hasChangeHandler() const;
    bool popupVisible() const;

    int tag_ = 0;
    QTimer delay_;
    bool refocus_ = false;
    bool listClosing_ = false; // an entry chosen now was chosen in the list
};

} // namespace tessarel
