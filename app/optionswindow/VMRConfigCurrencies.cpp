// The options window's currencies page: the filtered currency list with its drawing and
// favourites, the detail fields with add, edit/save and delete/cancel, and the import and
// export of currency definition files. Every change is written to the configuration file at once.

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "CurrencyConverter.h"
#include "CurrencyFiles.h"
#include "MessageFormat.h"
#include "MessageNumbers.h"
#include "RateFile.h"
#include "TextFit.h"
#include "VMRConfigForm.h"
#include "VMRConverterForm.h"
#include "dm.h"
#include "rtl/Format.h"
#include "rtl/NumParse.h"
#include "rtl/SysUtils.h"
#include "ui_VMRConfigForm.h"
#include "vmrconsts.h"

namespace vemra {

namespace {

// Least row height in pixels for list entries. sizeHint takes the larger of this and the font's
// height plus one: a font 12 pixels high gives 13, and a font 15 pixels high gives 16.
constexpr int kItemHeight = 13;
// How long, in milliseconds, the favourite balloon stays shown before its single-shot timer hides
// it.
constexpr int kBalloonMs = 1500;
// Item data role that holds the entry's index in the currency list. Rows are filtered and sorted,
// so every reader maps a row back to its record through this value.
constexpr int kPositionRole = Qt::UserRole;

// With no dm, captions and messages come out as empty text.
std::string Message(int number) { return dm != nullptr ? dm->GetMessageText(number) : std::string(); }
void ShowText(const std::string& text) {
    if (dm != nullptr) dm->ShowMessageText(text);
}
std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

// Null while no converter exists. Each handler below checks for that and returns early.
TCurrencyChangeList* Currencies() { return CurrencyConverter != nullptr ? &CurrencyConverter->Currencies() : nullptr; }

// False when there is no converter, so nothing counts as a favourite then.
bool IsFavorite(const std::string& code) {
    return CurrencyConverter != nullptr && CurrencyConverter->Favorites().IndexOf(code) >= 0;
}

// The configuration file the settings name (the list's own when none is set).
std::string ConfigFile(const TCurrencyChangeList& list) {
    std::string path = VMRConverter != nullptr ? VMRConverter->CurrencyConfigFileName() : std::string();
    return path.empty() ? list.ConfigFileName : path;
}

// Loads the list's day rate file again so new, changed or merged currencies get their rates.
void ReloadRates(TCurrencyChangeList& list, const std::string& rateFile) {
    // A failing load is reported as a message, so the handler that called this goes on. Without a
    // readable rate file, the reference rates are only worked out again from what the list already
    // holds.
    try {
        if (!rateFile.empty() && FileExists(rateFile))
            LoadRateFile(list, rateFile);
        else
            list.ResolveReferenceRates();
    } catch (const std::exception& e) {
        ShowText(e.what());
    }
    // Sets the favourites again from their own comma-joined text once the reload is done. This
    // runs even when the load failed.
    if (CurrencyConverter != nullptr) CurrencyConverter->SetFavorites(CurrencyConverter->Favorites().CommaText());
}

// The main window's currency lists are refilled only when both the window and the converter exist.
void RefillMainLists() {
    if (VMRConverter != nullptr && CurrencyConverter != nullptr) VMRConverter->RefillCurrencyLists();
}

// Only the Text role changes. The code field turns red for a wrong or taken code and black again
// once it passes.
void SetFontColor(QLineEdit* edit, const QColor& color) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, color);
    edit->setPalette(palette);
}

// The currency list's entries: the tick box as the style draws it, the rest by the window.
class TCurrencyItemDelegate final : public QStyledItemDelegate {
public:
    TCurrencyItemDelegate(TVMRConfig& window, QObject* parent) : QStyledItemDelegate(parent), window_(window) {}

    // Fills the strip left of the text with the base colour and draws the tick box in its own
    // rectangle. It then hands the rest of the row to ChListDrawItem. save/restore stops the font
    // and pen that ChListDrawItem sets from leaking into the next entry.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        const QRect check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
        painter->save();
        // The strip runs from the entry's left edge to two pixels past the box. With the row at 0
        // and the box ending at 17, it is 19 pixels wide.
        painter->fillRect(QRect(opt.rect.left(), opt.rect.top(), check.right() + 2 - opt.rect.left(), opt.rect.height()),
                          opt.palette.base());
        QStyleOptionViewItem box(opt);
        box.rect = check;
        // The focus flag is dropped so the box gets no focus frame. The entry's checkState decides
        // On or Off.
        box.state = (box.state & ~QStyle::State_HasFocus) |
                    (opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
        QRect text(opt.rect);
        text.setLeft(check.right() + 2);
        window_.ChListDrawItem(painter, index.row(), text, (opt.state & QStyle::State_Selected) != 0);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The fixed height, unless the font needs more to stay readable.
        size.setHeight(std::max(kItemHeight, option.fontMetrics.height() + 1));
        return size;
    }

private:
    TVMRConfig& window_;
};

// Keys and hover on the list, leaving the code field.
class TCurrencyEvents final : public QObject {
public:
    // The window is the parent, so the filter is deleted with it. frame_ keeps the same object as
    // a QWidget pointer for the type check in eventFilter.
    explicit TCurrencyEvents(TVMRConfig& window) : QObject(&window), window_(window), frame_(&window) {}

    // Every branch returns false except the letter jump, so all other events still reach the list,
    // its viewport and the code field.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The window's children still send events while QWidget destroys them, when the window's
        // own part is gone and its members may no longer be read; its dynamic type tells.
        if (qobject_cast<TVMRConfig*>(frame_) == nullptr || !window_.ui) return false;
        const Ui::TVMRConfig& ui = *window_.ui;
        if (watched == ui.ChList && event->type() == QEvent::KeyPress) {
            const QString key = static_cast<QKeyEvent*>(event)->text();
            // Space stays the list's own: it ticks the current entry. The jump keeps the key: the
            // list's own search starts after the current row, so passing it on would move past
            // the first label with that letter to the next one.
            if (!key.isEmpty() && key.at(0).isPrint() && key.at(0) != QChar(' ')) return window_.ChListKeyPress(key);
        } else if (watched == ui.ChList->viewport() && event->type() == QEvent::MouseMove) {
            // Moving the mouse over the entries gives the list focus, so letter keys reach it
            // without a click.
            window_.ChListMouseMove();
        } else if (watched == ui.EDivCode && event->type() == QEvent::FocusOut && !checking_) {
            // Leaving the field, not the window (a message box or another program taking
            // the focus leaves the field's focus where it is).
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                // checking_ stays true only while EDivCodeExit runs. A FocusOut raised by that
                // check, such as one caused by its message, does not start a second check.
                checking_ = true;
                window_.EDivCodeExit();
                checking_ = false;
            }
        }
        return false;
    }

private:
    TVMRConfig& window_;
    QWidget* frame_;  // the window as the QWidget that outlives its TVMRConfig part
    // Guards against a check re-entering itself.
    bool checking_ = false;
};

}  // namespace

// A replaceable function object that returns the chosen path, or empty text when the user cancels.
// Save mode accepts any name; open mode needs an existing file. Import and export check that it is
// set before they call it.
std::function<std::string(bool)> TVMRConfig::ChooseDefinitionFile = [](bool save) {
    // Qt adds no pattern of its own: the type's name and its pattern once, in the user's language.
    const QString type = VMRConfig != nullptr ? VMRConfig->DefinitionFilesText : QString();
    // With no translated name this gives "Vemra currency definition files (*.vcd)".
    const QString filter =
        (type.isEmpty() ? QStringLiteral("Vemra currency definition files") : type) + QStringLiteral(" (*.vcd)");
    QFileDialog dialog(VMRConfig, QString(), QString(), filter);
    // The non-native dialog, so that its titles, labels and buttons take the language's texts:
    // import title, export title, look in, file name, file type, open, save, cancel.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // In save mode, a name typed without an extension gets .vcd added.
    dialog.setDefaultSuffix(QStringLiteral("vcd"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The texts come after the modes: a mode puts new buttons in, with Qt's own words.
    const QStringList texts =
        VMRConfig != nullptr ? VMRConfig->DefinitionDialogTexts.split(QLatin1Char('\n')) : QStringList();
    if (texts.size() >= 8) {
        dialog.setWindowTitle(texts[save ? 1 : 0]);
        dialog.setLabelText(QFileDialog::LookIn, texts[2]);
        dialog.setLabelText(QFileDialog::FileName, texts[3]);
        dialog.setLabelText(QFileDialog::FileType, texts[4]);
        dialog.setLabelText(QFileDialog::Accept, texts[save ? 6 : 5]);
        dialog.setLabelText(QFileDialog::Reject, texts[7]);
    }
    // Cancelling or selecting nothing gives empty text, which both callers treat as no file
    // chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
    return dialog.selectedFiles().first().toStdString();
};

// Must run once the form's widgets exist. The delegate is parented to the list, and one filter
// object serves the list, its viewport and the code field.
void TVMRConfig::ConnectCurrencyHandlers() {
    Ui::TVMRConfig& c = *ui;
    c.ChList->setItemDelegate(new TCurrencyItemDelegate(*this, c.ChList));
    c.ChList->setUniformItemSizes(true);
    c.ChList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tracking lets mouse moves arrive with no button pressed, which ChListMouseMove needs.
    c.ChList->viewport()->setMouseTracking(true);
    auto* events = new TCurrencyEvents(*this);
    c.ChList->installEventFilter(events);
    c.ChList->viewport()->installEventFilter(events);
    c.EDivCode->installEventFilter(events);
    // Gives cbWhatShowChange a filter when the form chose none.
    if (c.cbWhatShow->currentIndex() < 0 && c.cbWhatShow->count() > 0) c.cbWhatShow->setCurrentIndex(0);
    c.ESymPos->clear();
    // Placeholder entries until EDivSymbolChange puts in the real symbol. Index 0 stands for 'L'
    // and index 1 for 'R' in ChListClick and btDivEditClick.
    c.ESymPos->addItems({QStringLiteral("? (x)"), QStringLiteral("(x) ?")});

    // activated fires only on the user's choice, not on setCurrentIndex. That is why
    // btDivEditClick calls cbWhatShowChange itself after setting the filter.
    connect(c.cbWhatShow, &QComboBox::activated, this, [this](int) { cbWhatShowChange(ui->cbWhatShow); });
    connect(c.ChList, &QListWidget::currentRowChanged, this, [this](int) { ChListClick(ui->ChList); });
    // Fires on a changed tick box. cbWhatShowChange blocks the list's signals while filling, so
    // the check states it sets do not reach ChListClickCheck.
    connect(c.ChList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        ChListClickCheck(ui->ChList->row(item));
    });
    connect(c.btDivAdd, &QPushButton::clicked, this, [this] { btDivAddClick(); });
    connect(c.btDivEdit, &QPushButton::clicked, this, [this] { btDivEditClick(); });
    connect(c.btDivDel, &QPushButton::clicked, this, [this] { btDivDelClick(); });
    // Both code fields share the upper-casing handler, which is passed the field that changed.
    connect(c.EDivCode, &QLineEdit::textChanged, this, [this] { EDivCodeChange(ui->EDivCode); });
    connect(c.EDivIso, &QLineEdit::textChanged, this, [this] { EDivCodeChange(ui->EDivIso); });
    connect(c.EDivSymbol, &QLineEdit::textChanged, this, [this] { EDivSymbolChange(); });
    connect(c.EDivTriCode, &QComboBox::activated, this, [this](int) { EDivTriCodeChange(); });
    connect(c.btImportVmg, &QPushButton::clicked, this, [this] { btImportVmgClick(); });
    connect(c.btExportVmg, &QPushButton::clicked, this, [this] { btExportVmgClick(); });

    // The rate line is never edited; like the other detail fields it starts disabled.
    c.EDivValue->setEnabled(false);
    // Leaving editing also calls ChListClick, which shows the current entry if there is one.
    SetCurrencyEditing(false, false);
}

// The balloon: an information icon beside a bold title and the text. Made at its first
// showing: the icon comes from the style's theme lookup, a cost the start-up need not pay.
QWidget* TVMRConfig::FavoriteBalloon() {
    // Built once and reused. It is parented to the window, so it is deleted with it.
    if (HintBalloon != nullptr) return HintBalloon;
    auto* balloon = new QFrame(this, Qt::ToolTip | Qt::FramelessWindowHint);
    balloon->setObjectName(QStringLiteral("HintBalloon"));
    balloon->setStyleSheet(QStringLiteral("QFrame#HintBalloon{background:#ffffe1;border:1px solid #767676;}"));
    auto* layout = new QHBoxLayout(balloon);
    layout->setContentsMargins(8, 6, 8, 6);
    auto* icon = new QLabel(balloon);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    icon->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(balloon);
    // ChListClickCheck finds the text label by this object name.
    text->setObjectName(QStringLiteral("HintBalloonText"));
    text->setWordWrap(true);
    layout->addWidget(icon);
    layout->addWidget(text, 1);
    // Fixed width with word wrap. adjustSize in ChListClickCheck then sets the height to fit the
    // text.
    balloon->setFixedWidth(200);
    balloon->hide();
    HintBalloon = balloon;
    return HintBalloon;
}

void TVMRConfig::FitCurrencyCaptions() {
    // The least widths still show a decimal digit, a currency code and a factor.
    ui::FitCaptionRow({{ui->lbEDivNumDec, ui->EDivNumDec, 48},
                       {ui->lbEDivTriCode, ui->EDivTriCode, 70},
                       {ui->lbEDivTriRatio, ui->EDivTriRatio, 60}});
}

// Rebuilds the list from the currency records, using the chosen filter and label style. Each entry
// keeps its record's position in kPositionRole and shows a tick when the currency is a favourite.
void TVMRConfig::cbWhatShowChange(QObject*) {
    QListWidget* list = ui->ChList;
    int entries = 0;
    {
        // While the list is cleared and filled, its signals are blocked and repainting is off.
        // Neither row changes nor check states reach the handlers.
        const QSignalBlocker block(list);
        list->setUpdatesEnabled(false);
        list->clear();
        if (TCurrencyChangeList* currencies = Currencies()) {
            struct Entry {
                QString label;
                int position;
                bool favourite;
            };
            std::vector<Entry> taken;
            const int filter = ui->cbWhatShow->currentIndex();
            const int labeling = ui->cbLabeling->currentIndex();
            for (int i = 0; i < currencies->Count(); ++i) {
                const TCurrencyRec* rec = currencies->GetCurrency(i);
                if (rec == nullptr) continue;
                const bool favourite = IsFavorite(rec->Code);
                bool take = false;
                switch (filter) {
                    // Filters, in order: a rate above zero with no factor, a positive factor, a
                    // favourite, no rate, then everything. An unknown filter index takes nothing.
                    case 0: take = rec->Rate > 0 && rec->Factor == 0; break;
                    case 1: take = rec->Factor > 0; break;
                    case 2: take = favourite; break;
                    case 3: take = rec->Rate == 0; break;
                    case 4: take = true; break;
                    default: break;
                }
                if (!take) continue;
                std::string label;
                switch (labeling) {
                    // An unknown label style leaves the label empty, but the entry is still added.
                    case 0: label = rec->DisplayCode + " - " + rec->Name; break;
                    case 1: label = rec->Name + " - " + rec->DisplayCode; break;
                    case 2: label = rec->Name; break;
                    case 3: label = rec->DisplayCode; break;
                    default: break;
                }
                taken.push_back({QString::fromStdString(label), i, favourite});
            }
            // Case-insensitive and stable, so labels that differ only in case keep the currencies'
            // own order.
            std::stable_sort(taken.begin(), taken.end(), [](const Entry& a, const Entry& b) {
                return QString::compare(a.label, b.label, Qt::CaseInsensitive) < 0;
            });
            for (const Entry& e : taken) {
                auto* item = new QListWidgetItem(e.label);
                item->setData(kPositionRole, e.position);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                item->setCheckState(e.favourite ? Qt::Checked : Qt::Unchecked);
                list->addItem(item);
            }
        }
        // The row is cleared while signals are blocked. The later setCurrentRow(0) is then a real
        // change that emits currentRowChanged and reaches ChListClick.
        list->setCurrentRow(-1);
        list->setUpdatesEnabled(true);
        entries = list->count();
    }
    const TCurrencyChangeList* currencies = Currencies();
    // The count message gets the number of shown entries and the list's provider code.
    ui->lbNumDiv->setText(QString::fromStdString(
        FillMessage(dm, msg::CurrencyCount, Message(msg::CurrencyCount), entries,
                    currencies != nullptr ? currencies->ProviderCode : std::string(), std::string())));
    if (entries > 0)
        list->setCurrentRow(0);  // shown through the selection change
    else
        SetCurrencyEditing(false, true);
    // Set on every refill, including the ones after a save, a delete or an import.
    ConfigChanged = true;
}

// Draws one entry's text area. A record with no rate gets one background colour, a ticked
// favourite another, and any other entry the list's base colour. The rate test comes first, so a
// favourite without a rate takes the no-rate colour.
void TVMRConfig::ChListDrawItem(QPainter* painter, int index, const QRect& rect, bool selected) {
    const QListWidgetItem* item = ui->ChList->item(index);
    if (item == nullptr) return;
    const TCurrencyChangeList* currencies = Currencies();
    const TCurrencyRec* rec =
        currencies != nullptr ? currencies->GetCurrency(item->data(kPositionRole).toInt()) : nullptr;
    QColor background = ui->ChList->palette().color(QPalette::Base);
    if (rec != nullptr && rec->Rate == 0)
        background = QColor(0xC0, 0xC0, 0xC0);
    else if (item->checkState() == Qt::Checked)
        background = QColor(0xFF, 0xFF, 0xA8);
    painter->fillRect(rect, background);
    // Bold marks the selected entry. The pen is black whatever the palette says.
    QFont font = ui->ChList->font();
    font.setBold(selected);
    painter->setFont(font);
    painter->setPen(Qt::black);
    // Single line, top-aligned and clipped to the text rectangle.
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, item->text());
}

void TVMRConfig::ChListClick(QObject*) {
    Ui::TVMRConfig& c = *ui;
    if (c.EDivCode->isEnabled()) {
        // Another entry chosen while editing abandons the edit.
        SetCurrencyEditButtons(false);
        SetCurrencyEditing(false, false);
        return;  // that showed the selected currency
    }
    const QListWidgetItem* item = c.ChList->currentItem();
    const TCurrencyChangeList* currencies = Currencies();
    if (item == nullptr || currencies == nullptr) return;
    // btDivEditClick uses this position to tell an edit from an add, and to accept the record's
    // own code as not taken.
    EditedCurrency = item->data(kPositionRole).toInt();
    const TCurrencyRec* rec = currencies->GetCurrency(EditedCurrency);
    if (rec == nullptr) return;
    c.EDivCode->setText(QString::fromStdString(rec->Code));
    c.EDivIso->setText(QString::fromStdString(rec->DisplayCode));
    c.EDivName->setText(QString::fromStdString(rec->Name));
    c.EDivSymbol->setText(QString::fromStdString(rec->Symbol));
    // 'L' selects the first side entry, 'R' the second, and any other value selects none.
    c.ESymPos->setCurrentIndex(rec->SymbolSide == 'L' ? 0 : rec->SymbolSide == 'R' ? 1 : -1);
    c.EDivNumDec->setValue(rec->Decimals);
    SetFontColor(c.EDivCode, Qt::black);
    // findText gives -1 for an unknown code. Index 0 of the tie list counts as no tie everywhere
    // here, so only an index above 0 shows the tie and its factor.
    const int reference = rec->RefCode.empty() ? -1 : c.EDivTriCode->findText(QString::fromStdString(rec->RefCode));
    if (reference > 0) {
        c.EDivTriCode->setCurrentIndex(reference);
        // In the user's number format, so that saving it unchanged reads it back.
        c.EDivTriRatio->setText(QString::fromStdString(
            FloatToStrF(rec->Factor, TFloatFormat::ffGeneral, 15, 0, LocaleFormat)));
    } else {
        c.EDivTriCode->setCurrentIndex(c.EDivTriCode->count() > 0 ? 0 : -1);
        c.EDivTriRatio->clear();
    }
    // A rate of zero or less shows just "0".
    if (rec->Rate <= 0) {
        c.EDivValue->setText(QStringLiteral("0"));
    } else {
        // Without a known base the line shows the bare rate.
        const std::string pattern = currencies->BaseCode.empty()
                                        ? "%s " + Text(c.EDivSymbol)
                                        : "1 " + currencies->BaseCode + " = %s " + Text(c.EDivSymbol);
        c.EDivValue->setText(QString::fromStdString(TCurrencyConverter::FormatAmount(rec->Rate, 6, pattern)));
    }
}

// Runs for the row whose item changed. An unticked box removes the favourite. A ticked box is
// refused when another favourite has the same symbol; otherwise the currency is added and the
// balloon is shown.
void TVMRConfig::ChListClickCheck(int index) {
    QListWidgetItem* item = ui->ChList->item(index);
    const TCurrencyChangeList* currencies = Currencies();
    if (item == nullptr || currencies == nullptr || CurrencyConverter == nullptr) return;
    const TCurrencyRec* rec = currencies->GetCurrency(item->data(kPositionRole).toInt());
    if (rec == nullptr) return;
    if (item->checkState() != Qt::Checked) {
        CurrencyConverter->RemoveFavorite(rec->Code);
        return;
    }
    const TStringList& favourites = CurrencyConverter->Favorites();
    for (int i = 0; i < favourites.Count(); ++i) {
        // The currency itself is passed over in case it is already among the favourites.
        if (favourites[i] == rec->Code) continue;
        const TCurrencyRec* other = currencies->GetCurrency(currencies->IndexOfCode(favourites[i]));
        if (other != nullptr && other->Symbol == rec->Symbol) {
            {
                // The box is unticked with signals blocked, so this handler is not run again for
                // the undo.
                const QSignalBlocker block(ui->ChList);
                item->setCheckState(Qt::Unchecked);
            }
            // Repaints the entries so the box shows unticked again.
            ui->ChList->viewport()->update();
            ShowText(Message(msg::FavoriteSameSymbol));
            return;
        }
    }
    CurrencyConverter->AddFavorite(rec->Code);
    FavoriteBalloon();
    if (auto* text = HintBalloon->findChild<QLabel*>(QStringLiteral("HintBalloonText")))
        text->setText(QStringLiteral("<b>Favorites</b><br>") +
                      QString::fromStdString("Currency " + rec->Code + " added to favorites").toHtmlEscaped());
    HintBalloon->adjustSize();
    // Placed 54 by 80 pixels from the list's top-left corner, in screen coordinates.
    HintBalloon->move(ui->ChList->mapToGlobal(QPoint(54, 80)));
    HintBalloon->show();
    HintBalloon->raise();
    // The balloon is the timer's context object, so the hide call is dropped if the balloon is
    // deleted first.
    QTimer::singleShot(kBalloonMs, HintBalloon, [balloon = HintBalloon] { balloon->hide(); });
}

// Jumps to the first row whose label's first letter, in upper case, is the typed letter or later.
// With "Baht" and "Euro" shown and no D label, typing "d" selects "Euro". If no label qualifies,
// the row stays as it was.
bool TVMRConfig::ChListKeyPress(const QString& key) {
    QListWidget* list = ui->ChList;
    if (list->count() == 0) return false;
    const QChar typed = key.at(0).toUpper();
    for (int i = 0; i < list->count(); ++i) {
        const QString label = list->item(i)->text();
        if (!label.isEmpty() && label.at(0).toUpper() >= typed) {
            list->setCurrentRow(i);
            break;
        }
    }
    // True consumes the key, so the list's own search does not move the row again. An empty list
    // returns false and lets the list handle the key.
    return true;
}

void TVMRConfig::ChListMouseMove() {
    if (!ui->ChList->hasFocus()) ui->ChList->setFocus();
}

// Turns the detail fields on or off, both enabled and read-only. The factor field is on only when
// the tie list is on and a tie is chosen. Turning editing off shows the current entry again.
// ChListClick runs before the clearing, so with both flags set the reset values win.
void TVMRConfig::SetCurrencyEditing(bool enable, bool clear) {
    Ui::TVMRConfig& c = *ui;
    for (QLineEdit* edit : {c.EDivCode, c.EDivIso, c.EDivName, c.EDivSymbol}) {
        edit->setEnabled(enable);
        edit->setReadOnly(!enable);
    }
    c.EDivNumDec->setEnabled(enable);
    c.ESymPos->setEnabled(enable);
    c.EDivTriCode->setEnabled(enable);
    // isEnabled already reflects the setting made just above.
    const bool ratio = c.EDivTriCode->isEnabled() && c.EDivTriCode->currentIndex() > 0;
    c.EDivTriRatio->setEnabled(ratio);
    c.EDivTriRatio->setReadOnly(!ratio);
    if (!enable) ChListClick(c.ChList);
    if (clear) {
        c.EDivCode->clear();
        c.EDivIso->clear();
        c.EDivName->clear();
        c.EDivNumDec->setValue(2);
        // The "?" symbol triggers EDivSymbolChange, which relabels the side entries.
        c.EDivSymbol->setText(QStringLiteral("?"));
        c.EDivValue->clear();
        c.EDivTriRatio->clear();
    }
}

// While editing, Edit becomes Save, Delete becomes Cancel and Add is disabled. CurrencyEditing
// tells btDivEditClick and btDivDelClick which role they have.
void TVMRConfig::SetCurrencyEditButtons(bool editing) {
    ui->btDivEdit->setText(QString::fromStdString(Message(editing ? msg::SaveCaption : msg::EditCaption)));
    ui->btDivDel->setText(QString::fromStdString(Message(editing ? msg::CancelCaption : msg::DeleteCaption)));
    ui->btDivAdd->setEnabled(!editing);
    CurrencyEditing = editing;
}

void TVMRConfig::btDivAddClick() {
    // The tie is reset first, so SetCurrencyEditing leaves the factor field disabled.
    ui->EDivTriCode->setCurrentIndex(ui->EDivTriCode->count() > 0 ? 0 : -1);
    SetCurrencyEditing(true, true);
    SetCurrencyEditButtons(true);
    // -1 marks a new record for the save and for the code checks.
    EditedCurrency = -1;
    SetFontColor(ui->EDivCode, Qt::black);
    ui->EDivCode->setFocus();
}

// The first press turns editing on. The second press checks the fields and saves. Checks run in
// order: both codes exactly three bytes, the name at least four, a symbol present, a positive
// factor when tied, and a code no other record holds. Each failure shows its message and keeps
// editing on.
void TVMRConfig::btDivEditClick() {
    Ui::TVMRConfig& c = *ui;
    TCurrencyChangeList* currencies = Currencies();
    if (currencies == nullptr) return;
    if (!CurrencyEditing) {
        SetCurrencyEditing(true, false);
        SetCurrencyEditButtons(true);
        c.EDivName->setFocus();
        return;
    }

    const std::string code = Trim(Text(c.EDivCode));
    const std::string iso = Trim(Text(c.EDivIso));
    const std::string name = Trim(Text(c.EDivName));
    const std::string symbol = Trim(Text(c.EDivSymbol));
    // Sizes count the bytes of the trimmed text, so "US" and "USDX" both fail.
    if (code.size() != 3 || iso.size() != 3) return ShowText(Message(msg::CodeLength));
    if (name.size() < 4) return ShowText(Message(msg::NameTooShort));
    if (symbol.empty()) return ShowText(Message(msg::SymbolMissing));
    const bool linked = c.EDivTriCode->currentIndex() >= 1;
    double factor = 0;
    if (linked) {
        std::string ratio = Text(c.EDivTriRatio);
        // With ',' as the separator, "1,234.5" becomes "1234.5", and the field is set to the
        // cleaned text.
        if (!LocaleFormat.ThousandSeparator.empty())
            ratio = StringReplace(ratio, LocaleFormat.ThousandSeparator, "", rfReplaceAll);
        c.EDivTriRatio->setText(QString::fromStdString(ratio));
        // A tie needs a positive factor: 0 or less would give the currency no usable rate.
        if (!TryStrToFloat(Trim(ratio), factor, LocaleFormat) || !(factor > 0))
            return ShowText(Message(msg::InvalidFactor));
    }
    // A code that another currency holds would be dropped by the list: nothing is saved.
    const int holder = currencies->IndexOfCode(code);
    // The record's own code does not count as taken.
    if (holder >= 0 && holder != EditedCurrency) {
        SetFontColor(c.EDivCode, Qt::red);
        return ShowText(FillMessage(dm, msg::CurrencyCodeCheck, Message(msg::CurrencyCodeCheck), code));
    }

    // Three cases: a kept code edits the record in place; a changed code copies the record,
    // removes the old one and adds the copy under the new key; no record creates a new one.
    TCurrencyRec* rec = EditedCurrency >= 0 ? currencies->GetCurrency(EditedCurrency) : nullptr;
    std::unique_ptr<TCurrencyRec> added;
    if (rec != nullptr && rec->Code != code) {
        // A changed code moves the currency: the old key leaves list and file, ties and
        // favourite follow it.
        const std::string oldCode = rec->Code;
        // The copy is taken before RemoveCurrency, since rec refers to the record the list holds.
        added = std::make_unique<TCurrencyRec>(*rec);
        const bool favourite = IsFavorite(oldCode);
        currencies->RemoveCurrency(oldCode);
        for (int i = 0; i < currencies->Count(); ++i)
            if (TCurrencyRec* other = currencies->GetCurrency(i); other != nullptr && other->RefCode == oldCode)
                other->RefCode = code;
        if (favourite && CurrencyConverter != nullptr) {
            CurrencyConverter->RemoveFavorite(oldCode);
            // The new code is added to the favourites directly. ReloadRates then sets the
            // favourites again from their text.
            CurrencyConverter->Favorites().Add(code);
        }
        rec = added.get();
    } else if (rec == nullptr) {
        added = std::make_unique<TCurrencyRec>();
        rec = added.get();
    }
    rec->Code = code;
    rec->DisplayCode = iso;
    rec->Name = name;
    rec->Symbol = symbol;
    rec->SymbolSide = c.ESymPos->currentIndex() == 1 ? 'R' : 'L';
    rec->Decimals = static_cast<std::uint8_t>(c.EDivNumDec->value());
    if (linked) {
        rec->RefCode = c.EDivTriCode->currentText().toStdString();
        // Stored with MdyFormat, not with LocaleFormat, which the field uses for showing.
        rec->FactorText = FloatToStrF(factor, TFloatFormat::ffGeneral, 15, 0, MdyFormat);
    } else {
        rec->RefCode.clear();
        rec->FactorText.clear();
        // A currency without a tie keeps no reference index.
        rec->RefIndex = NoCurrency;
    }
    rec->Factor = factor;
    // Only copied or new records are added. A record edited in place is already in the list.
    if (added) currencies->AddCurrency(code, std::move(added));
    currencies->Modified = true;

    const std::string config = ConfigFile(*currencies);
    // A write failure is reported with the path, but the change stays in the list in memory.
    if (!SaveCurrencyConfig(*currencies, config)) ShowText("The currency configuration could not be written to " + config);
    ReloadRates(*currencies, currencies->RateFileName);
    RefillMainLists();
    c.EDivCode->setEnabled(false);
    SetCurrencyEditButtons(false);
    SetCurrencyEditing(false, false);

    // Chooses a filter that shows the saved currency, using the same tests as cbWhatShowChange's
    // filters 0, 1 and 3. A rate with no factor gives 0, a positive factor gives 1, no rate gives
    // 3, and anything else gives 4, all. cbWhatShowChange is called directly because
    // setCurrentIndex emits no activated.
    const int position = currencies->IndexOfCode(code);
    const TCurrencyRec* saved = currencies->GetCurrency(position);
    int filter = 4;
    if (saved == nullptr)
        filter = 4;
    else if (saved->Rate > 0 && saved->Factor == 0)
        filter = 0;
    else if (saved->Factor > 0)
        filter = 1;
    else if (saved->Rate == 0)
        filter = 3;
    ui->cbWhatShow->setCurrentIndex(filter);
    cbWhatShowChange(nullptr);
    int row = -1;
    // Takes the first row, in list order, whose code equals or sorts after the saved code. If none
    // does, the row is -1.
    for (int i = 0; i < c.ChList->count() && row < 0; ++i) {
        const TCurrencyRec* entry = currencies->GetCurrency(c.ChList->item(i)->data(kPositionRole).toInt());
        if (entry != nullptr && entry->Code >= code) row = i;
    }
    c.ChList->setCurrentRow(row);
}

void TVMRConfig::btDivDelClick() {
    Ui::TVMRConfig& c = *ui;
    TCurrencyChangeList* currencies = Currencies();
    // With no selection or while editing, this button acts as Cancel. It leaves editing and shows
    // the selected entry again.
    if (EditedCurrency < 0 || CurrencyEditing || currencies == nullptr) {
        SetCurrencyEditing(false, false);
        SetCurrencyEditButtons(false);
        ChListClick(c.ChList);
        return;
    }
    // While not editing, the field shows the selected record's code.
    const std::string code = Text(c.EDivCode);
    if (code.empty()) return;
    int linked = 0;
    for (int i = 0; i < currencies->Count(); ++i)
        if (const TCurrencyRec* rec = currencies->GetCurrency(i); rec != nullptr && rec->RefCode == code) ++linked;
    if (linked > 0) return ShowText(FillMessage(dm, msg::DeleteCurrency, Message(msg::DeleteCurrency), code, linked));
    // Without dm no confirmation can be asked, so nothing is deleted.
    if (dm == nullptr || !dm->AskMessageText(Message(msg::DeleteCurrencyLinked), true)) return;
    currencies->RemoveCurrency(code);
    // A deleted currency is no favourite any more; the others' positions move up.
    if (CurrencyConverter != nullptr) {
        CurrencyConverter->RemoveFavorite(code);
        CurrencyConverter->SetFavorites(CurrencyConverter->Favorites().CommaText());
    }
    // Reference rates are worked out again from the list alone; the rate file is not read.
    currencies->ResolveReferenceRates();
    RefillMainLists();

    c.EDivCode->setEnabled(false);
    // The list is rebuilt before the buttons and fields go back, and then the row nearest the
    // deleted code is selected.
    cbWhatShowChange(nullptr);
    SetCurrencyEditButtons(false);
    SetCurrencyEditing(false, false);
    int row = -1;
    for (int i = 0; i < c.ChList->count() && row < 0; ++i) {
        const TCurrencyRec* entry = currencies->GetCurrency(c.ChList->item(i)->data(kPositionRole).toInt());
        if (entry != nullptr && entry->Code >= code) row = i;
    }
    c.ChList->setCurrentRow(row);
}

// Only while editing, which the code field's enabled state shows. The text is trimmed and put in
// upper case, so " usd" becomes "USD". setText runs only when the text differs, so the textChanged
// it causes finds nothing to change and stops.
void TVMRConfig::EDivCodeChange(QObject* sender) {
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (edit == nullptr || !ui->EDivCode->isEnabled()) return;
    const QString text = QString::fromStdString(UpperCase(Trim(Text(edit))));
    if (text != edit->text()) edit->setText(text);
}

// Runs when the focus leaves the code field while editing. A wrong length turns the field red with
// no message. A code another record holds turns it red and shows a message. A valid code fills an
// empty display code, so "XAU" also becomes the display code.
void TVMRConfig::EDivCodeExit() {
    Ui::TVMRConfig& c = *ui;
    if (!c.EDivCode->isEnabled()) return;
    const std::string code = Text(c.EDivCode);
    if (code.size() != 3) {
        SetFontColor(c.EDivCode, Qt::red);
        return;
    }
    const TCurrencyChangeList* currencies = Currencies();
    const int position = currencies != nullptr ? currencies->IndexOfCode(code) : -1;
    if (position >= 0 && position != EditedCurrency) {
        SetFontColor(c.EDivCode, Qt::red);
        ShowText(FillMessage(dm, msg::CurrencyCodeCheck, Message(msg::CurrencyCodeCheck), code));
        return;
    }
    if (c.EDivIso->text().isEmpty()) c.EDivIso->setText(QString::fromStdString(code));
    SetFontColor(c.EDivCode, Qt::black);
}

// Rebuilds the two side entries around the current symbol: "€" gives "€ (x)" and "(x) €". The
// chosen side index is kept, and the list's signals are blocked while it is rebuilt.
void TVMRConfig::EDivSymbolChange() {
    QComboBox* side = ui->ESymPos;
    const int index = side->currentIndex();
    const QString symbol = ui->EDivSymbol->text();
    const QSignalBlocker block(side);
    side->clear();
    side->addItems({symbol + QStringLiteral(" (x)"), QStringLiteral("(x) ") + symbol});
    side->setCurrentIndex(index);
}

void TVMRConfig::EDivTriCodeChange() {
    // Index 0 stands for no tie, and the factor field is then emptied.
    const bool on = ui->EDivTriCode->currentIndex() >= 1;
    ui->EDivTriRatio->setEnabled(on);
    ui->EDivTriRatio->setReadOnly(!on);
    if (!on) ui->EDivTriRatio->clear();
}

// After a merge, the names are loaded again from the configuration file. The rate file name is
// read before that load and passed to ReloadRates after it. The result text is shown whenever a
// file was chosen, even if nothing was merged.
void TVMRConfig::btImportVmgClick() {
    TCurrencyChangeList* currencies = Currencies();
    if (currencies == nullptr || !ChooseDefinitionFile) return;
    const std::string file = ChooseDefinitionFile(false);
    if (file.empty()) return;
    std::string result;
    int replaced = 0;
    int added = 0;
    const bool merged = ImportCurrencyDefinitions(*currencies, file, result, replaced, added);
    if (merged) {
        const std::string rateFile = currencies->RateFileName;
        if (LoadCurrencyNames(*currencies, ConfigFile(*currencies))) {
            // The names load without rates: the day rate file gives them back.
            ReloadRates(*currencies, rateFile);
            RefillMainLists();
            cbWhatShowChange(nullptr);
        }
    }
    ShowText(result);
}

// Copies the configuration file to the chosen path, overwriting any file already there. All
// filesystem calls use the error_code forms, so a failure ends up as the failure message and
// throws no exception.
void TVMRConfig::btExportVmgClick() {
    const TCurrencyChangeList* currencies = Currencies();
    if (currencies == nullptr || !ChooseDefinitionFile) return;
    const std::string file = ChooseDefinitionFile(true);
    if (file.empty()) return;
    std::error_code error;
    const std::filesystem::path source = ConfigFile(*currencies);
    const std::filesystem::path target = file;
    bool done = false;
    // Exporting onto the configuration file itself counts as done, with no copy attempted.
    if (std::filesystem::exists(target, error) && std::filesystem::equivalent(source, target, error))
        done = true;  // the file is already there
    else
        done = std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error) &&
               !error;
    ShowText(Message(done ? msg::ExportDone : msg::ExportFailed));
}

}  // namespace vemra
