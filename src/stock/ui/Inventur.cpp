/*
 * Runs a stocktaking for one store. The user picks a store and begins, which opens a stocktaking
 * or continues an open one, then scans unit or package codes that AddStocktakeScan stores and
 * compares with the ledger. After each scan, refresh reloads every finding into six count boxes
 * and a colored table, and say shows the result of that scan. Closing asks first, fixes the
 * findings with CloseStocktaking and enables printing through the static hooks printRecord and
 * printLossReport. id_ and closed_ are the shared state (nothing loaded, open or closed),
 * updateButtons derives every control's availability from them, and closed stocktakings of a store
 * can also be loaded for viewing.
 */
#include "stock/ui/Inventur.h"

#include "base/Formats.h"
#include "base/Guards.h"
#include "base/MessageDialog.h"
#include "base/ProgramSettings.h"
#include "base/Prompter.h"
#include "db/DatasetKind.h"
#include "stock/StoreLimits.h"
#include "widgets/DialogHeader.h"
#include "widgets/PictureList.h"
#include "widgets/ScanInputHold.h"
#include "widgets/ScanSounds.h"

#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <map>

namespace tessarel {

// Print hooks supplied from outside; while they are empty, their buttons stay disabled and a click
// does nothing.
std::function<void(QWidget*, TDM&, qint64)> TFormInventur::printRecord;
std::function<void(QWidget*, TDM&, qint64)> TFormInventur::printLossReport;

namespace {

constexpr int kBarcodePicture = 13;

// The count boxes, in the order of StocktakeCounts.
struct CountBox {
    const char* name;
    const char* caption;
    const char* color; // of the number when it is not 0
};
// The order matters: CountAt reads StocktakeCounts in this same order, so the i-th box shows the
// i-th count.
constexpr CountBox kCountBoxes[6] = {
    {"lblVorhanden", "Vorhanden", "#1b6e20"},        {"lblFehlt", "Fehlt", "#b00000"},
    {"lblAnderesLager", "Anderes Lager", "#9a6700"}, {"lblAusgegeben", "Ausgegeben", "#9a6700"},
    {"lblUnbekannt", "Unbekannt", "#9a6700"},        {"lblErfasst", "Erfasst", "#202020"},
};

int CountAt(const StocktakeCounts& c, int i) {
    // i must lie in 0..5; index 5 is the number of scanned units, and the others are one count per
    // kind of finding.
    const int values[6] = {c.present, c.missing, c.otherStore, c.issued, c.unknown, c.scanned};
    return values[i];
}

// What a finding means for the storekeeper at the shelf.
QString Explained(const StocktakeFinding& f, int store) {
    // Without an article, only the code is named.
    const QString unit =
        f.article.isEmpty() ? f.code : QStringLiteral("%1 – %2").arg(f.code, f.article);
    switch (f.finding) {
    case Finding::Present:
        return QStringLiteral("Vorhanden: %1").arg(unit);
    case Finding::OtherStore:
        // store is the dialog's store, while f.store is the store where the ledger puts the unit.
        return QStringLiteral("Anderes Lager: %1 liegt laut Lagerbuch in Lager %2, nicht in "
                              "Lager %3.")
            .arg(unit)
            .arg(f.store)
            .arg(store);
    case Finding::Issued:
        return QStringLiteral("Ausgegeben: %1 ist laut Lagerbuch nicht mehr im Bestand.").arg(unit);
    case Finding::Unknown:
        return QStringLiteral("Unbekannt: %1 wurde nie eingelagert.").arg(unit);
    // Missing, and any value not listed above, falls through to the wording after the switch.
    case Finding::Missing:
        break;
    }
    return QStringLiteral("Fehlt: %1").arg(unit);
}

// Present returns an invalid color, which refresh takes to mean no background; missing units get
// one tint and every other finding another.
QColor RowColor(Finding finding) {
    switch (finding) {
    case Finding::Present:
        return {};
    case Finding::Missing:
        return QColor(0xf8, 0xdc, 0xdc);
    default:
        return QColor(0xfb, 0xf0, 0xc8);
    }
}

} // namespace

TFormInventur::TFormInventur(TDM& dm, int store, QWidget* owner)
    : TMyForm(owner, QStringLiteral("FormInventur"), true), dm_(dm) {
    setObjectName("TFormInventur");
    setWindowTitle(QStringLiteral("Inventur"));
    auto* header = new DialogHeader(
        QStringLiteral("Inventur"),
        QStringLiteral("Scannen Sie jede Einheit im Regal; verglichen wird mit dem Lagerbuch"),
        kBarcodePicture, QColor(0xea, 0xf1, 0xf8), this);

    store_ = new QComboBox(this);
    store_->setObjectName("cbLager");
    // Only stores named by StoreStocks can be chosen; the store passed in is preselected only when
    // it is among them.
    for (const StoreStock& s : StoreStocks(dm_))
        store_->addItem(QStringLiteral("Lager %1").arg(s.store), s.store);
    if (const int at = store_->findData(store); at >= 0)
        store_->setCurrentIndex(at);
    btnBegin_ = new QPushButton(QStringLiteral("&Beginnen"), this);
    btnBegin_->setObjectName("btnBegin");
    connect(btnBegin_, &QPushButton::clicked, this, &TFormInventur::begin);
    info_ = new QLabel(this);
    info_->setObjectName("lblInfo");
    auto* storeRow = new QHBoxLayout;
    auto* storeCaption = new QLabel(QStringLiteral("&Lager:"), this);
    storeCaption->setBuddy(store_);
    storeRow->addWidget(storeCaption);
    storeRow->addWidget(store_);
    storeRow->addWidget(btnBegin_);
    storeRow->addSpacing(12);
    storeRow->addWidget(info_, 1);
    // A stocktaking is kept when closed: it can be shown and printed again.
    earlier_ = new QComboBox(this);
    earlier_->setObjectName("cbEarlier");
    earlier_->setToolTip(QStringLiteral("Abgeschlossene Inventuren dieses Lagers"));
    earlier_->setMinimumContentsLength(22);
    btnEarlier_ = new QPushButton(QStringLiteral("Frühere &anzeigen"), this);
    btnEarlier_->setObjectName("btnEarlier");
    btnEarlier_->setAutoDefault(false);
    connect(btnEarlier_, &QPushButton::clicked, this,
            [this] { showClosed(earlier_->currentData().toLongLong()); });
    // A different store lists its own closed stocktakings; once a stocktaking is loaded the combo
    // is disabled, so this only happens before that.
    connect(store_, &QComboBox::currentIndexChanged, this, [this] {
        listEarlier();
        updateButtons();
    });

    code_ = new QLineEdit(this);
    code_->setObjectName("edtCode");
    code_->setPlaceholderText(QStringLiteral("Produktcode oder Verpackungscode scannen"));
    code_->setEnabled(false);
    QFont big = code_->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    code_->setFont(big);
    connect(code_, &QLineEdit::returnPressed, this, &TFormInventur::scanExecute);
    auto* codeCaption = new QLabel(QStringLiteral("&Produktcode:"), this);
    codeCaption->setBuddy(code_);
    result_ = new QLabel(this);
    result_->setObjectName("lblResult");
    result_->setWordWrap(true);
    // Leaves room for two lines, so a wrapped result does not make the layout jump.
    result_->setMinimumHeight(result_->fontMetrics().height() * 2 + 6);
    result_->setFont(big);

    auto* counts = new QGridLayout;
    counts->setHorizontalSpacing(6);
    for (int i = 0; i < 6; ++i) {
        auto* box = new QFrame(this);
        box->setFrameShape(QFrame::StyledPanel);
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(8, 4, 8, 4);
        auto* caption = new QLabel(QString::fromUtf8(kCountBoxes[i].caption), box);
        caption->setAlignment(Qt::AlignCenter);
        countLabels_[i] = new QLabel(QStringLiteral("0"), box);
        countLabels_[i]->setObjectName(kCountBoxes[i].name);
        countLabels_[i]->setAlignment(Qt::AlignCenter);
        QFont f = countLabels_[i]->font();
        f.setPointSizeF(f.pointSizeF() * 1.8);
        f.setBold(true);
        countLabels_[i]->setFont(f);
        inner->addWidget(caption);
        inner->addWidget(countLabels_[i]);
        counts->addWidget(box, 0, i);
    }

    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName("gridBefund");
    table_->setHorizontalHeaderLabels({QStringLiteral("Befund"), QStringLiteral("Produktcode"),
                                       QStringLiteral("Artikel"), QStringLiteral("Lager")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setFocusPolicy(Qt::NoFocus); // the code field keeps the scanner's keys
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(0, 130);
    table_->setColumnWidth(1, 230);
    table_->setColumnWidth(2, 300);

    btnClose_ = new QPushButton(QStringLiteral("Ab&schließen"), this);
    btnClose_->setObjectName("btnAbschliessen");
    btnClose_->setToolTip(
        QStringLiteral("Mit dem Lagerbuch vergleichen und die Befunde festhalten"));
    connect(btnClose_, &QPushButton::clicked, this, &TFormInventur::closeExecute);
    btnRecord_ = new QPushButton(QStringLiteral("P&rotokoll drucken"), this);
    btnRecord_->setObjectName("btnPrintRecord");
    connect(btnRecord_, &QPushButton::clicked, this, [this] {
        if (printRecord)
            printRecord(this, dm_, id_);
    });
    btnLoss_ = new QPushButton(QStringLiteral("&Verlustanzeige drucken"), this);
    btnLoss_->setObjectName("btnPrintLoss");
    connect(btnLoss_, &QPushButton::clicked, this, [this] {
        if (printLossReport)
            printLossReport(this, dm_, id_);
    });
    auto* done = new QPushButton(QStringLiteral("&Fertig"), this);
    done->setObjectName("btnCancel");
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    // With no auto-default button, the Enter a scanner sends after a code reaches the code field's
    // returnPressed instead of pressing a button.
    for (QPushButton* b : {btnBegin_, btnClose_, btnRecord_, btnLoss_})
        b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnClose_);
    buttons->addWidget(btnRecord_);
    buttons->addWidget(btnLoss_);
    buttons->addStretch();
    buttons->addWidget(earlier_);
    buttons->addWidget(btnEarlier_);
    buttons->addSpacing(12);
    buttons->addWidget(done);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 8);
    body->addLayout(storeRow);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(codeCaption);
    codeRow->addWidget(code_, 1);
    body->addLayout(codeRow);
    body->addWidget(result_);
    body->addLayout(counts);
    body->addWidget(table_, 1);
    body->addLayout(buttons);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(header);
    column->addLayout(body, 1);
    setMinimumSize(820, 520);
    resize(960, 640);
    listEarlier();
    updateButtons();
    // A store passed in starts the stocktaking at once, but only when the combo actually holds
    // that store.
    if (store > 0 && store_->currentData().toInt() == store)
        begin();
}

void TFormInventur::keyPressEvent(QKeyEvent* event) {
    // While a stocktaking is open, Escape is swallowed so a stray key cannot end the dialog
    // mid-count; otherwise the form handles it.
    if (id_ && !closed_ && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    TMyForm::keyPressEvent(event);
}

void TFormInventur::begin() {
    const int store = store_->currentData().toInt();
    // Refuses without a store, and while any stocktaking, open or viewed, is loaded.
    if (store <= 0 || id_)
        return;
    try {
        id_ = BeginStocktaking(dm_, store, CurrentSettings().loginUser);
        const StocktakeInfo info = StocktakingInfo(dm_, id_);
        info_->setText(
            QStringLiteral("Inventur %1, begonnen %2%3")
                .arg(id_)
                .arg(ShownDbDateTime(info.started))
                .arg(info.user.isEmpty() ? QString() : QStringLiteral(" von ") + info.user));
        refresh();
        // Scans already present mean an open stocktaking was continued, and the dialog says so.
        if (counts_.scanned > 0)
            say(QStringLiteral("Die offene Inventur von Lager %1 wird mit %2 erfassten Einheiten "
                               "fortgesetzt.")
                    .arg(store)
                    .arg(counts_.scanned),
                true);
    } catch (const std::exception& e) {
        // Back to the empty state, so updateButtons offers the store and Begin again.
        id_ = 0;
        ShowErrorMessage(e);
    }
    updateButtons();
    if (code_->isEnabled())
        code_->setFocus();
}

void TFormInventur::listEarlier() {
    // Cleared first, so a change of store never mixes the lists; on an error the list stays empty
    // and the message is shown.
    earlier_->clear();
    const int store = store_->currentData().toInt();
    if (store <= 0)
        return;
    try {
        for (const StocktakeInfo& info : ClosedStocktakings(dm_, store))
            earlier_->addItem(
                QStringLiteral("Inventur %1 vom %2").arg(info.id).arg(ShownDbDateTime(info.closed)),
                info.id);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
}

void TFormInventur::showClosed(qint64 id) {
    // Viewing is refused while a stocktaking is open, and a stocktaking with no close time is not
    // shown.
    if (id <= 0 || (id_ && !closed_))
        return;
    try {
        const StocktakeInfo info = StocktakingInfo(dm_, id);
        if (info.closed.isEmpty())
            return;
        // The dialog now holds a closed stocktaking: scanning is off and printing uses this id.
        // Because id_ is set, the store and Begin stay disabled, while other closed stocktakings
        // can still be viewed.
        id_ = id;
        closed_ = true;
        info_->setText(
            QStringLiteral("Inventur %1, abgeschlossen %2%3")
                .arg(id)
                .arg(ShownDbDateTime(info.closed))
                .arg(info.user.isEmpty() ? QString() : QStringLiteral(" von ") + info.user));
        refresh();
        say(QStringLiteral("Befunde, wie sie beim Abschließen festgehalten wurden."), true);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
    updateButtons();
}

void TFormInventur::scan(const QString& raw) {
    // Puts a code in the field and runs it through the same path as Enter.
    code_->setText(raw);
    scanExecute();
}

void TFormInventur::scanExecute() {
    // ListBusy blocks a second scan while one is being stored, including one that arrives through
    // a message box's event loop.
    if (!id_ || closed_ || ListBusy())
        return;
    const QString raw = code_->text();
    if (raw.trimmed().isEmpty())
        return;
    // What the scanner types while this scan is stored, and while a box of it is open,
    // goes to the code field afterwards.
    ScanInputHold hold(this);
    StocktakeScan result;
    QString error;
    {
        // The busy flag and wait cursor end with this block, before the held input is drained and
        // any message box opens; an error is only captured here and shown later.
        GuardFlag busy(ListBusy());
        WaitCursor wait;
        try {
            result = AddStocktakeScan(dm_, id_, raw);
        } catch (const std::exception& e) {
            error = ErrorMessageOf(e);
        }
    }
    hold.drain();
    bool good = false;
    QString text;
    // An exception and a refusal both end as an unfavorable result text; only an exception also
    // opens a message box.
    if (!error.isEmpty() || !result.taken) {
        text = !error.isEmpty() ? error : result.refusal;
    } else {
        std::map<QString, StocktakeFinding> byCode;
        // refresh reloads all findings and selects the row of the first code; indexing them by
        // code lets each scanned code be looked up.
        for (const StocktakeFinding& f : refresh(result.codes.value(0)))
            byCode.emplace(f.code, f);
        const int store = store_->currentData().toInt();
        // fresh counts the codes not scanned before. Example: a package of 10 codes with all 10
        // repeated gives 0, and is only reported as already scanned.
        const int fresh = int(result.codes.size()) - result.repeated;
        if (fresh == 0) {
            text = result.package
                       ? QStringLiteral("Verpackung bereits erfasst (%1 Einheiten).")
                             .arg(result.codes.size())
                       : QStringLiteral("Bereits erfasst: %1").arg(result.codes.value(0));
        } else if (result.package) {
            // present counts every code of the package, repeated ones too, so good needs every
            // unit present. Example: 10 codes, 3 repeated and 6 present give a text naming 10, 6
            // and 3, and good is false.
            int present = 0;
            for (const QString& c : result.codes)
                present += byCode.count(c) && byCode.at(c).finding == Finding::Present;
            good = present == int(result.codes.size());
            text = QStringLiteral("Verpackung: %1 Einheiten, davon %2 vorhanden")
                       .arg(result.codes.size())
                       .arg(present);
            if (result.repeated > 0)
                text += QStringLiteral(", %1 bereits erfasst").arg(result.repeated);
            text += u'.';
        } else {
            const auto it = byCode.find(result.codes.value(0));
            // A code with no finding gets a default finding that carries just that code, so
            // Explained can still name it.
            StocktakeFinding f = it != byCode.end() ? it->second : StocktakeFinding{};
            if (it == byCode.end())
                f.code = result.codes.value(0);
            good = f.finding == Finding::Present;
            text = Explained(f, store);
        }
    }
    PlayScanSound(good ? ScanSound::Stored : ScanSound::Refused);
    say(text, good);
    code_->setFocus();
    code_->selectAll();
    if (!error.isEmpty()) {
        ShowMessageBox(QStringLiteral("Fehler"), QStringLiteral("Inventur\r\r") + error, 0,
                       mtError);
        // The box took the focus, so the field is focused and selected again.
        code_->setFocus();
        code_->selectAll();
    }
    // Input held during the scan is typed into the field only now, once the result is on screen.
    hold.replay(code_);
}

void TFormInventur::closeExecute() {
    if (!id_ || closed_ || ListBusy())
        return;
    const int store = store_->currentData().toInt();
    // The hold keeps scanner input out of the question; it is replayed only when the stocktaking
    // stays open, and a successful close does not replay it because a closed stocktaking takes no
    // scans.
    ScanInputHold hold(this);
    hold.drain();
    QString question =
        QStringLiteral("Inventur von Lager %1\r\rDie Befunde werden mit dem Lagerbuch verglichen "
                       "und festgehalten; danach nimmt diese Inventur keinen Scan mehr an.")
            .arg(store);
    // counts_ comes from the last refresh, so the warning names the missing units as they are
    // shown now.
    if (counts_.missing > 0)
        question += QStringLiteral("\r\r%1 Einheiten dieses Lagers wurden nicht gescannt und "
                                   "gelten als fehlend.")
                        .arg(counts_.missing);
    if (!AskYesNo(QStringLiteral("Bestätigung"), question + QStringLiteral("\r\rAbschließen?"), 0,
                  counts_.missing > 0 ? mtWarning : mtQuestion)) {
        hold.replay(code_);
        return;
    }
    try {
        GuardFlag busy(ListBusy());
        WaitCursor wait;
        CloseStocktaking(dm_, id_);
        // closed_ turns true only after CloseStocktaking returns, so a failure leaves the
        // stocktaking open for more scans.
        closed_ = true;
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        hold.replay(code_); // still open: the scans typed meanwhile are taken
        return;
    }
    // refresh shows the fixed findings, listEarlier adds this stocktaking to the closed list, and
    // updateButtons turns scanning off and printing on.
    refresh();
    listEarlier();
    updateButtons();
    if (counts_.missing > 0) {
        say(QStringLiteral("Abgeschlossen: %1 Einheiten fehlen.").arg(counts_.missing), false);
        ShowMessageBox(QStringLiteral("Warnung"),
                       QStringLiteral("Inventur von Lager %1 abgeschlossen\r\r%2 Einheiten fehlen. "
                                      "Ein Verlust von Explosivstoffen ist der zuständigen Behörde "
                                      "unverzüglich anzuzeigen (§ 26 SprengG); die Verlustanzeige "
                                      "kann als Entwurf gedruckt werden.")
                           .arg(store)
                           .arg(counts_.missing),
                       0, mtWarning);
    } else {
        // Even with nothing missing, the result counts as good only when no unit was found in
        // another store, as issued, or as unknown.
        say(QStringLiteral("Abgeschlossen: Bestand und Lagerbuch stimmen überein."),
            counts_.otherStore + counts_.issued + counts_.unknown == 0);
    }
}

std::vector<StocktakeFinding> TFormInventur::refresh(const QString& code) {
    if (!id_)
        return {};
    // The whole table is rebuilt from the stored findings on every call; setItem replaces each old
    // item.
    std::vector<StocktakeFinding> findings = StocktakeFindings(dm_, id_);
    counts_ = CountFindings(findings);
    for (int i = 0; i < 6; ++i) {
        const int n = CountAt(counts_, i);
        countLabels_[i]->setText(QString::number(n));
        // Zero counts use one neutral color, and other counts the color of their box.
        countLabels_[i]->setStyleSheet(
            n > 0 ? QStringLiteral("color:%1").arg(QString::fromLatin1(kCountBoxes[i].color))
                  : QStringLiteral("color:#909090"));
    }
    table_->setRowCount(int(findings.size()));
    int current = -1;
    for (int r = 0; r < int(findings.size()); ++r) {
        const StocktakeFinding& f = findings[size_t(r)];
        // A store of 0 leaves the column blank.
        const QString cells[4] = {FindingWord(f.finding), f.code, f.article,
                                  f.store ? QString::number(f.store) : QString()};
        const QColor color = RowColor(f.finding);
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (color.isValid())
                item->setBackground(color);
            table_->setItem(r, c, item);
        }
        // Only the row of the given code is selected and scrolled to; an empty code selects
        // nothing.
        if (!code.isEmpty() && f.code == code)
            current = r;
    }
    if (current >= 0) {
        table_->selectRow(current);
        table_->scrollToItem(table_->item(current, 0));
    }
    return findings;
}

void TFormInventur::updateButtons() {
    // There are three states. With nothing loaded, the store and Begin are offered; an open
    // stocktaking offers scanning and closing; a closed one offers printing and earlier
    // stocktakings. The loss report also needs missing units.
    const bool open = id_ && !closed_;
    store_->setEnabled(!id_);
    btnBegin_->setEnabled(!id_ && store_->count() > 0);
    earlier_->setEnabled(!open && earlier_->count() > 0);
    btnEarlier_->setEnabled(!open && earlier_->count() > 0);
    code_->setEnabled(open);
    btnClose_->setEnabled(open);
    btnRecord_->setEnabled(closed_ && bool(printRecord));
    btnLoss_->setEnabled(closed_ && counts_.missing > 0 && bool(printLossReport));
    // With an empty store list, this text also explains why Begin is off.
    if (store_->count() == 0)
        info_->setText(QStringLiteral("Kein Lagerverwalter nennt ein Lager."));
}

void TFormInventur::say(const QString& text, bool good) {
    result_->setText(text);
    result_->setStyleSheet(good ? QStringLiteral("color:#1b6e20")
                                : QStringLiteral("color:#b00000"));
}

void ShowInventur(QWidget* owner, TDM& dm, int store) {
    // Modal; a store of 0, or a store that is not listed, leaves the choice to the user.
    TFormInventur form(dm, store, owner);
    form.exec();
}

} // namespace tessarel
