// The handlers of the main window's controls: the currency lists and their drawing, the
// favourites and swap buttons, the format options with their keyboard shortcuts, the
// rate-age indicator, the status line and the small handlers.

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <exception>
#include <utility>

#include "Colors.h"
#include "ConversionRun.h"
#include "ConverterNumbers.h"
#include "CurrencyConverter.h"
#include "DetailLog.h"
#include "MessageFormat.h"
#include "MessageNumbers.h"
#include "PluginItemDelegate.h"
#include "VMRConfigForm.h"
#include "VMRConverterForm.h"
#include "WindowSystem.h"
#include "dm.h"
#include "rtl/Format.h"
#include "ui_VMRConfigForm.h"

namespace vemra {

namespace {

// The three colours of the currency lists: the closed field and plain entries, a favourite's
// background while the list is open, and a favourite's text. ComboMoneyDrawItem swaps the first
// two for the current entry.
constexpr TColor kComboBackground = 0xC3A30F;
constexpr TColor kComboDroppedFavorite = 0xF2D753;
constexpr TColor kComboFavoriteText = 0x800000;

// Without dm every hint and label built from a message number gets an empty text instead of a null
// dereference.
QString Message(int number) {
    return dm != nullptr ? QString::fromStdString(dm->GetMessageText(number)) : QString();
}

// The currency handlers store here the row they select, under the dynamic property Tag, next to
// each programmatic selection of CBINN and CBOUT.
void SetComboTag(QComboBox* combo, int value) { combo->setProperty("Tag", value); }

// Selects an entry without running the list's change handler (a program's selection).
void SelectQuietly(QComboBox* combo, int index) {
    // The config page's lists are passed as null when VMRConfig is absent, so a null combo is
    // skipped.
    if (combo == nullptr) return;
    // All of the combo's signals stay blocked until return, so listeners of currentIndexChanged
    // stay silent too.
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index);
}

// Only the exception's text reaches the user; without dm the error is dropped.
void ShowError(const std::exception& error) {
    if (dm != nullptr) dm->ShowMessageText(error.what());
}

// The entries of the currency combos are drawn by the window's own draw handler.
class TComboMoneyDelegate : public QStyledItemDelegate {
public:
    // The delegate is parented to its combo and goes with it.
    TComboMoneyDelegate(TVMRConverter* window, QComboBox* combo)
        : QStyledItemDelegate(combo), window_(window), combo_(combo) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Whether the combo's popup view is visible tells the draw handler if the list is open,
        // which is the only time a favourite gets its light background.
        window_->ComboMoneyDrawItem(combo_, index.row(), option.rect, option.state, combo_->view()->isVisible(),
                                    *painter);
    }

private:
    TVMRConverter* window_;
    QComboBox* combo_;
};

// The closed currency lists are narrower than many names (the Spanish ones above all): the
// shown name is cut with an ellipsis instead of being clipped mid-letter.
class TComboElidedLabel : public QObject {
public:
    // Parented to the combo and filtering only its events, so it lives exactly as long as the
    // list.
    explicit TComboElidedLabel(QComboBox* combo) : QObject(combo) { combo->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* combo = qobject_cast<QComboBox*>(watched);
        // Only paints of non-editable combos are taken over; every other event goes on to the
        // combo.
        if (combo == nullptr || event->type() != QEvent::Paint || combo->isEditable()) return false;
        // initStyleOption is protected; a member pointer taken through a derived class reaches it.
        struct Access : QComboBox {
            using QComboBox::initStyleOption;
        };
        // The option is filled as QComboBox fills it for itself, so frame, arrow and state are
        // drawn unchanged and only the text differs.
        QStyleOptionComboBox option;
        (combo->*(&Access::initStyleOption))(&option);
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        // Two pixels stay free inside the edit field: with a field 80 px wide, a name wider than
        // 78 px is cut and ends in an ellipsis.
        option.currentText = combo->fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width() - 2);
        QStylePainter painter(combo);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        if (combo->hasFocus()) DrawFocusMark(painter, field, Qt::white);
        // Returning true stops QComboBox's own paint, which would draw the uncut text over this
        // one.
        return true;
    }
};

// The open list is as wide as its longest name (favourites are drawn bold), however narrow the
// closed list is.
void WidenDropDownToLongestName(QComboBox* combo) {
    if (combo == nullptr) return;
    // Measuring every name in bold covers the widest way a name can be drawn, since favourites and
    // the base currency are bold.
    QFont bold = combo->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int longest = 0;
    for (int i = 0; i < combo->count(); ++i) longest = std::max(longest, metrics.horizontalAdvance(combo->itemText(i)));
    QAbstractItemView* view = combo->view();
    // Frame on both sides, the scroll bar and 8 px of margin: with a 1 px frame and a 12 px scroll
    // bar, a longest name of 150 px gives the view a minimum width of 172 px.
    const int chrome = 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width() + 8;
    view->setMinimumWidth(longest + chrome);
}

}  // namespace

// Previews the window's keys (key up, as the shortcuts fire on release), carries the status
// tips to the status line and shows the rate-source list over the status panel.
class TControlEvents : public QObject {
public:
    // Installed on the whole application in ConnectControls, so it sees events of every object.
    explicit TControlEvents(TVMRConverter* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Events of other top-level windows, such as a combo's popup or the config dialog, pass
        // untouched.
        if (widget == nullptr || widget->window() != window_) return false;
        switch (event->type()) {
            case QEvent::KeyPress:
                // The press is only noted, never consumed.
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) escapePressedHere_ = true;
                return false;
            case QEvent::KeyRelease: {
                auto* key = static_cast<QKeyEvent*>(event);
                // Holding a key down fires its shortcut once, on the final release.
                if (key->isAutoRepeat()) return false;
                // The press of an Esc that closed an open list (or a box) went to that window:
                // its release alone must not hide this one.
                if (key->key() == Qt::Key_Escape && !std::exchange(escapePressedHere_, false)) return false;
                // HandleKeyUp's result decides whether the release is consumed or reaches the
                // focused widget.
                return window_->HandleKeyUp(key->key(), key->modifiers());
            }
            case QEvent::WindowActivate:
                // Only the window's own activation counts, not that of its children.
                if (watched == window_) window_->FormActivate();
                return false;
            case QEvent::StatusTip:
                // The tip is copied to the status line, and the event still goes on to its normal
                // receiver.
                window_->DisplayHint(static_cast<QStatusTipEvent*>(event)->tip());
                return false;
            case QEvent::MouseMove:
                // These arrive without a pressed button only because ConnectControls turns on
                // mouse tracking for both widgets.
                if (watched == window_->Mask) window_->MaskMouseMove();
                if (watched == window_->lbMessage) window_->lbMessageMouseMove();
                return false;
            default:
                return false;
        }
    }

private:
    TVMRConverter* window_;
    bool escapePressedHere_ = false;
};

void TVMRConverter::ConnectControls() {
    // A second call returns here, so the handlers below are never connected twice and never run
    // twice per signal.
    if (controlEvents_ != nullptr) return;
    controlEvents_ = new TControlEvents(this);
    qApp->installEventFilter(controlEvents_);
    Mask->setMouseTracking(true);
    lbMessage->setMouseTracking(true);

    for (QComboBox* combo : {CBINN, CBOUT}) {
        // activated is emitted only by the user's choice, not by setCurrentIndex, so the program's
        // selections never run ComboMoneyChange.
        combo->setItemDelegate(new TComboMoneyDelegate(this, combo));
        new TComboElidedLabel(combo);
        SetStyleSheetWhenShown(combo, QStringLiteral("QComboBox{background:%1;color:#ffffff;}")
                                      .arg(TColorToQColor(kComboBackground).name()));
        connect(combo, &QComboBox::activated, this, [this, combo](int) { ComboMoneyChange(combo); });
    }
    InstallPluginItemDrawing(cbSubs);
    connect(cbSubs, &QComboBox::activated, this, [this](int) { cbSubsChange(cbSubs); });

    // Each button passes itself as sender; btClose and btX both lead to BtCloseClick.
    connect(btFavorites, &QPushButton::clicked, this, [this] { btFavoritesClick(btFavorites); });
    connect(btIntCh, &QPushButton::clicked, this, [this] { btIntChClick(btIntCh); });
    connect(btCR, &QPushButton::clicked, this, [this] { btCRClick(btCR); });
    connect(btInfo, &QPushButton::clicked, this, [this] { mniProClick(btInfo); });
    connect(btGoDefault, &QPushButton::clicked, this, [this] { btGoDefaultClick(btGoDefault); });
    connect(btGoNoText, &QPushButton::clicked, this, [this] { btGoNoTextClick(btGoNoText); });
    connect(btConfig, &QPushButton::clicked, this, [this] { BtConfigClick(btConfig); });
    connect(btConvert, &QPushButton::clicked, this, [this] { BtConvertClick(btConvert); });
    connect(btPaste, &QPushButton::clicked, this, [this] { BtPasteClick(btPaste); });
    connect(btClear, &QPushButton::clicked, this, [this] { btClearClick(btClear); });
    connect(btClose, &QPushButton::clicked, this, [this] { BtCloseClick(btClose); });
    connect(btX, &QPushButton::clicked, this, [this] { BtCloseClick(btX); });
    connect(btGoCnv, &QPushButton::clicked, this, [this] { btGoCnvClick(btGoCnv); });

    // Only the user's own changes run the format handler: the settings, the default buttons
    // and the balloon's commands set these controls too, and must neither convert once per
    // control nor mark the format page as changed.
    connect(RGFormatGroup, &QButtonGroup::idClicked, this, [this](int) { RGFormatClick(RGFormat); });
    // textEdited, unlike textChanged, is not emitted by setText, which keeps programmatic format
    // changes from running the handler.
    connect(EdFormatLeft, &QLineEdit::textEdited, this, [this] { RGFormatClick(EdFormatLeft); });
    connect(EdFormatRight, &QLineEdit::textEdited, this, [this] { RGFormatClick(EdFormatRight); });
    for (QComboBox* list : {cbFormat, cbDesambi, cbDateDesambi})
        connect(list, &QComboBox::activated, this, [this, list](int) { RGFormatClick(list); });

    // textChanged also fires when the program sets or clears the text, which is why the stale flag
    // is reset here.
    connect(MEINNMemo, &QPlainTextEdit::textChanged, this, [this] {
        meinnStale_ = false;  // a text typed or set in its place is what it shows now
        // An empty document still has one block, hence the isEmpty test: "a\nb" counts 2 lines, an
        // empty memo counts 0 and hides the label.
        ShowLineCount(MEINNMemo->document()->isEmpty() ? 0 : MEINNMemo->document()->blockCount());
    });
}

void TVMRConverter::FillCurrencyCombos(const std::string& from, const std::string& to) {
    if (CurrencyConverter == nullptr) return;
    TCurrencyUserList& users = CurrencyConverter->UserCurrencies();
    // Without the config form the labelling is 0; std::max also turns a combo with no current
    // index (-1) into 0.
    const int labeling = VMRConfig != nullptr ? VMRConfig->ui->cbLabeling->currentIndex() : 0;
    users.FillCurrencyNameList(std::max(0, labeling));

    // The config page's two lists get the same entries in the same order, so one row means one
    // currency in all four lists; SelectCurrencyInCombo relies on this.
    QComboBox* userLists[] = {CBINN, CBOUT, VMRConfig ? VMRConfig->ui->EDivIn : nullptr,
                              VMRConfig ? VMRConfig->ui->EDivOut : nullptr};
    for (QComboBox* list : userLists) {
        if (list == nullptr) continue;
        // Signals are blocked while clearing and adding, so no change handler runs on a
        // half-filled list.
        const QSignalBlocker block(list);
        list->clear();
        for (int i = 0; i < users.Count(); ++i)
            list->addItem(QString::fromStdString(users[i]), ObjectToInt(users.Objects(i)));
    }
    // Measuring every name shapes it with the fonts: a hidden window does it when it first shows.
    for (QComboBox* combo : {CBINN, CBOUT})
        WhenPolished(combo, "widen", [combo] { WidenDropDownToLongestName(combo); });
    if (VMRConfig != nullptr) {
        QComboBox* reference = VMRConfig->ui->EDivTriCode;
        const QSignalBlocker block(reference);
        // The currency page reads its tie from this list when it saves: a refill (the update
        // run's reload, the favourites button) keeps the currency it shows.
        const QString tie = reference->currentText();
        reference->clear();
        // The "---" entry sits at index 0: if the saved tie is gone, findText gives -1 and
        // std::max turns it into 0, showing "---".
        reference->addItem(QStringLiteral("---"));
        const TCurrencyChangeList& all = CurrencyConverter->Currencies();
        for (int i = 0; i < all.Count(); ++i) reference->addItem(QString::fromStdString(all[i]));
        reference->setCurrentIndex(std::max(0, tie.isEmpty() ? 0 : reference->findText(tie)));
    }

    // clear() left both lists without a current row; the selection must come after the refill.
    SelectCurrencyInCombo(from, to);

    static constexpr int kCountMessages[] = {msg::GroupOwnRate, msg::GroupLinked, msg::GroupFavorites};
    const TCurrencyChangeList& rates = CurrencyConverter->Currencies();
    // FilterMode 0, 1 and 2 pick their own count message; any higher value is clamped to the
    // third. FilterMode 1, for example, picks GroupLinked.
    const int countMessage = kCountMessages[std::min<int>(users.FilterMode, 2)];
    const std::string format = dm != nullptr ? dm->GetMessageText(countMessage) : "";
    lbNumDiv->setText(QString::fromStdString(
        FillMessage(dm, countMessage, format, users.Count(), rates.ProviderCode, rates.DateText)));
    // The indicator reads the converter's source and target, which SelectCurrencyInCombo has just
    // set.
    ShowRateIndicator();
}

namespace {

// The entry a side shows for a currency its list lacks: the first one unlike the other side's
// currency (avoid). Every list lacks some currencies (the full one those tied to another and
// those without a rate), so that neither a filter nor the rates a start falls back to ever
// make both sides one currency. A list of one entry leaves no choice.
int FallbackRow(const TCurrencyUserList& users, const std::string& avoid) {
    // With nothing to avoid, the first row is taken.
    if (avoid.empty()) return 0;
    for (int i = 0; i < users.Count(); ++i) {
        const TCurrencyRec* currency = users.GetCurrency(i);
        // Null records are skipped: for a list of USD and EUR with USD to avoid, row 1 (EUR) is
        // returned.
        if (currency != nullptr && currency->Code != avoid) return i;
    }
    // Reached when every record is null or equals the avoided code, such as in a list of one
    // entry.
    return 0;
}

}  // namespace

std::string TVMRConverter::ChosenSourceCode() const {
    // chosenFrom_ holds the user's pick even when the list lacks it; an empty one falls back to
    // the converter's current source.
    if (chosenFrom_.empty() && CurrencyConverter != nullptr) return CurrencyConverter->SourceCode();
    return chosenFrom_;
}

std::string TVMRConverter::ChosenTargetCode() const {
    if (chosenTo_.empty() && CurrencyConverter != nullptr) return CurrencyConverter->TargetCode();
    return chosenTo_;
}

// The codes are taken by value because the fallbacks below overwrite them locally.
void TVMRConverter::SelectCurrencyInCombo(std::string from, std::string to) {
    if (CurrencyConverter == nullptr) return;
    // Stored before any fallback, so the requested pair survives a filter that hides it.
    chosenFrom_ = from;
    chosenTo_ = to;
    TCurrencyUserList& users = CurrencyConverter->UserCurrencies();
    QComboBox* divIn = VMRConfig ? VMRConfig->ui->EDivIn : nullptr;
    QComboBox* divOut = VMRConfig ? VMRConfig->ui->EDivOut : nullptr;
    // Both lists start with no row: a code the loop does not find leaves -1, which the fallbacks
    // below detect.
    SelectQuietly(CBINN, -1);
    SelectQuietly(CBOUT, -1);
    for (int i = 0; i < users.Count(); ++i) {
        const TCurrencyRec* currency = users.GetCurrency(i);
        if (currency == nullptr) continue;
        if (currency->Code == from) {
            SelectQuietly(CBINN, i);
            SetComboTag(CBINN, i);
            // The config page's list is moved to the same row, but its Tag is left as it is.
            SelectQuietly(divIn, i);
        }
        if (currency->Code == to) {
            SelectQuietly(CBOUT, i);
            SetComboTag(CBOUT, i);
            SelectQuietly(divOut, i);
        }
    }
    // A currency the list does not hold falls back to one it holds; the user's pair is kept
    // aside for the next fill.
    if (CBINN->currentIndex() < 0 && users.Count() > 0) {
        // The source avoids the target only if the target was found. With the list USD, EUR, GBP,
        // from JPY and to USD (row 0), the source gets row 1, EUR; if both are missing, the source
        // takes row 0 and the target then avoids it.
        const int row = FallbackRow(users, CBOUT->currentIndex() >= 0 ? to : std::string());
        from = users.GetCurrency(row)->Code;
        SelectQuietly(CBINN, row);
        SetComboTag(CBINN, row);
    }
    if (CBOUT->currentIndex() < 0 && users.Count() > 0) {
        const int row = FallbackRow(users, from);
        to = users.GetCurrency(row)->Code;
        SelectQuietly(CBOUT, row);
        SetComboTag(CBOUT, row);
    }
    // The converter gets the pair that is shown, while chosenFrom_ and chosenTo_ keep the one that
    // was requested.
    CurrencyConverter->SetFromCurrency(from);
    CurrencyConverter->SetToCurrency(to);
}

std::string TVMRConverter::ComboCurrencyCode(const QComboBox* combo) const {
    // No current row, or a position the full list does not hold, gives an empty code.
    if (CurrencyConverter == nullptr || combo->currentIndex() < 0) return {};
    const TCurrencyRec* currency = CurrencyConverter->Currencies().GetCurrency(combo->currentData().toInt());
    return currency != nullptr ? currency->Code : std::string();
}

void TVMRConverter::ComboMoneyChange(QObject* sender) {
    if (CurrencyConverter == nullptr) return;
    if (sender == CBINN) {
        chosenFrom_ = ComboCurrencyCode(CBINN);
        CurrencyConverter->SetFromCurrency(chosenFrom_);
        SetComboTag(CBINN, CBINN->currentIndex());
        // If the target list shows this currency only as a fallback, it is moved off it.
        KeepFallbackApart(CBOUT, ChosenTargetCode(), chosenFrom_);
    } else {
        const std::string code = ComboCurrencyCode(CBOUT);
        CurrencyConverter->SetToCurrency(code);
        SetComboTag(CBOUT, CBOUT->currentIndex());
        if (sender != nullptr) {
            chosenTo_ = code;
            KeepFallbackApart(CBINN, ChosenSourceCode(), chosenTo_);
        }
    }
    if (sender == nullptr) return;
    // In WindowMode 2, FormActivate returns the focus to the input memo when the first page is
    // shown.
    if (WindowMode == 2) FormActivate();
    SaveSettings(savegroup::CurrenciesAndLanguage);
    ShowRateIndicator();
    // The pair is saved first, then converted at once.
    BtConvertClick(sender);
}

void TVMRConverter::KeepFallbackApart(QComboBox* other, const std::string& otherChosen, const std::string& picked) {
    const TCurrencyUserList& users = CurrencyConverter->UserCurrencies();
    const std::string shown = ComboCurrencyCode(other);
    // Nothing moves unless the other side shows the picked currency and that is not the user's own
    // choice there. Say the target was JPY, unavailable, and fell back to USD: picking USD as
    // source moves the target to the first non-USD row. A pair the user chose as USD and USD stays
    // as it is.
    if (shown != picked || shown == otherChosen) return;
    const int row = FallbackRow(users, picked);
    SelectQuietly(other, row);
    SetComboTag(other, row);
    const std::string code = ComboCurrencyCode(other);
    // The converter's side is updated to match the moved list.
    if (other == CBINN)
        CurrencyConverter->SetFromCurrency(code);
    else
        CurrencyConverter->SetToCurrency(code);
}

void TVMRConverter::ComboMoneyDrawItem(QComboBox* control, int index, const QRect& rect, QStyle::State state,
                                       bool droppedDown, QPainter& painter) {
    // A list with no current row gets row 0 while it is painted, without a signal and without
    // setting Tag.
    for (QComboBox* combo : {CBINN, CBOUT})
        if (combo->currentIndex() < 0 && combo->count() > 0) SelectQuietly(combo, 0);
    QColor background = TColorToQColor(kComboBackground);
    QColor text = Qt::white;
    QFont font = control->font();
    font.setBold(false);
    const int position = control->itemData(index).toInt();
    const TCurrencyRec* currency =
        CurrencyConverter != nullptr ? CurrencyConverter->Currencies().GetCurrency(position) : nullptr;
    if (currency != nullptr) {
        const bool favorite = CurrencyConverter->Favorites().IndexOf(currency->Code) >= 0;
        const bool base = CurrencyConverter->Currencies().BaseIndex == position;
        // Favourites and the base currency are bold with dark text; only the open list gives them
        // the light background, and the closed field keeps the plain one.
        if (favorite || base) {
            font.setBold(true);
            text = TColorToQColor(kComboFavoriteText);
            if (droppedDown) background = TColorToQColor(kComboDroppedFavorite);
        }
    }
    // The current entry and the one under the mouse take the list's other colour pair: a plain
    // entry the favourites' light one, a favourite (still bold) the plain one.
    if (state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        // The colour decides which pair applies. A hovered plain entry gets the light background
        // and dark text but stays regular weight; a favourite in the open list gets the plain
        // background and white text and stays bold.
        const bool light = background == TColorToQColor(kComboDroppedFavorite);
        background = TColorToQColor(light ? kComboBackground : kComboDroppedFavorite);
        text = light ? QColor(Qt::white) : TColorToQColor(kComboFavoriteText);
    }
    painter.save();
    painter.fillRect(rect, background);
    painter.setPen(text);
    painter.setFont(font);
    // The text is indented 2 px and cut with an ellipsis to the width that is left.
    const QRect textRect = rect.adjusted(2, 0, 0, 0);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop,
                     QFontMetrics(font).elidedText(control->itemText(index), Qt::ElideRight, textRect.width()));
    painter.restore();
    if (state & QStyle::State_Selected) DrawFocusMark(painter, rect, text);
}

void TVMRConverter::btFavoritesClick(QObject*) {
    if (CurrencyConverter == nullptr) return;
    TCurrencyUserList& users = CurrencyConverter->UserCurrencies();
    // Without Ctrl the mode cycles 0, 1, 2, 0. Ctrl jumps from 0 to 2 and from any other mode to
    // 0.
    std::uint8_t mode = users.FilterMode;
    if (IsCtrlDown()) {
        mode = mode == 0 ? 2 : 0;
    } else if (mode == 0) {
        mode = 1;
    } else if (mode == 1) {
        mode = 2;
        // With no favourites the user gets a message and the full list instead of an empty one.
        if (CurrencyConverter->Favorites().Count() == 0) {
            if (dm != nullptr) dm->ShowMessageNumber(msg::FavoritesButton);
            mode = 0;
        }
    } else {
        mode = 0;
    }
    users.FilterMode = mode;
    RefillCurrencyLists();
    CBINN->update();
    CBOUT->update();
    BtConvertClick(nullptr);
}

void TVMRConverter::btIntChClick(QObject*) {
    if (CurrencyConverter == nullptr) return;
    // Ctrl restores the table's default pair. Otherwise the converter's own source and target are
    // passed in swapped order, so EUR→USD becomes USD→EUR.
    if (IsCtrlDown()) {
        const TConverterTable& table = CurrencyConverter->Table;
        FillCurrencyCombos(table.DefaultSourceCode, table.DefaultTargetCode);
    } else {
        FillCurrencyCombos(CurrencyConverter->TargetCode(), CurrencyConverter->SourceCode());
    }
    // The new pair is saved before the conversion runs.
    SaveSettings(savegroup::CurrenciesAndLanguage);
    BtConvertClick(nullptr);
}

void TVMRConverter::ShowRateIndicator() {
    if (CurrencyConverter == nullptr) return;
    const int source = CurrencyConverter->SourceIndex();
    const int target = CurrencyConverter->TargetIndex();
    const std::uint32_t color = CurrencyConverter->RateAgeColor(source, target);
    const int base = CurrencyConverter->Currencies().BaseIndex;
    // The border is black when either side is the base currency and white otherwise.
    const bool touchesBase = base == source || base == target;
    // Half the smaller side rounds a square panel into a circle: 16×16 gives an 8 px radius.
    const int radius = std::min(pnIndicator->width(), pnIndicator->height()) / 2;
    SetStyleSheetWhenShown(pnIndicator, QStringLiteral("QFrame{background:%1;border:1px solid %2;border-radius:%3px;}")
                                        .arg(TColorToQColor(TColor(color)).name(),
                                             touchesBase ? QStringLiteral("#000000") : QStringLiteral("#ffffff"))
                                        .arg(radius));
    pnIndicator->setProperty("IndicatorColor", static_cast<uint>(color));
    // Underscores in the first part become spaces, and one of four endings is chosen by the
    // colour; any other colour leaves the first part alone. The status tip reaches the status line
    // through DisplayHint.
    QString hint = Message(msg::RateAgeHint56).replace(QLatin1Char('_'), QLatin1Char(' '));
    switch (color) {
        case AgeColorCurrent: hint += Message(msg::RateAgeHint57); break;
        case AgeColorOld: hint += Message(msg::RateAgeHint58); break;
        case AgeColorUnknown: hint += Message(msg::RateAgeHint59); break;
        case AgeColorFixed: hint += Message(msg::RateAgeHint60); break;
        default: break;
    }
    btInfo->setToolTip(hint);
    btInfo->setStatusTip(hint);
}

void TVMRConverter::RGFormatClick(QObject* sender) {
    // A null sender or a table-style conversion does nothing here: no conversion and no changed
    // mark.
    if (sender == nullptr || CurrencyConverter == nullptr || CurrencyConverter->Table.AsTable) return;
    if (OutputTarget != nullptr) BtConvertClick(sender);
    // While the window's own Tag is 0, the format page is marked as changed through nbPages' Tag.
    if (Tag == 0) nbPages->setProperty("Tag", 1);
}

void TVMRConverter::btGoDefaultClick(QObject*) {
    // Without Ctrl every format control is reset; with Ctrl only the labelling list and the format
    // choice are.
    if (!IsCtrlDown()) {
        // setCurrentIndex and setText emit neither activated nor textEdited, so these resets do
        // not run RGFormatClick through ConnectControls' connections.
        cbDesambi->setCurrentIndex(0);
        cbDateDesambi->setCurrentIndex(0);
        EdFormatLeft->setText(QStringLiteral(" ( "));
        EdFormatRight->setText(QStringLiteral(" ) "));
    }
    cbFormat->setCurrentIndex(2);
    SetRGFormatIndex(1);
}

void TVMRConverter::btGoNoTextClick(QObject*) {
    cbFormat->setCurrentIndex(3);
    SetRGFormatIndex(2);
}

void TVMRConverter::BtConfigClick(QObject*) {
    if (IsCtrlDown()) {
        // click() emits clicked, so the connected handler of the chosen preset runs. Format 2 goes
        // back to the default, any other goes to the no-text preset.
        if (RGFormatIndex() != 2)
            btGoNoText->click();
        else
            btGoDefault->click();
        return;
    }
    // The pages flip between 0 and 1; any page other than 0 goes to 0.
    const int page = nbPages->currentIndex() == 0 ? 1 : 0;
    nbPages->setCurrentIndex(page);
    if (page == 0) MEINNMemo->setFocus();
    btConfig->setText(Message(page == 0 ? msg::OptionsButton54 : msg::OptionsButton55));
}

bool TVMRConverter::HandleKeyUp(int key, Qt::KeyboardModifiers shift) {
    // Only the four modifier keys are kept, so flags such as the keypad one don't break the exact
    // comparisons below.
    shift &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Esc is handled whatever the modifiers and always consumed.
    if (key == Qt::Key_Escape) {
        FormKeyUp(key, shift);
        return true;
    }
    // Exactly Ctrl and nothing else: Ctrl+Shift+F passes through to the focused widget.
    if (shift != Qt::ControlModifier) return false;
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_F:
        case Qt::Key_L:
        case Qt::Key_T:
            // Consumed, so the focused widget does not also handle the release.
            FormKeyUp(key, shift);
            return true;
        default:
            return false;
    }
}

void TVMRConverter::FormKeyUp(int key, Qt::KeyboardModifiers shift) {
    if (key == Qt::Key_Escape) {
        BtCloseClick(nullptr);
        return;
    }
    // The modifier check is repeated because FormKeyUp can be called without HandleKeyUp.
    if (shift != Qt::ControlModifier) return;
    switch (key) {
        case Qt::Key_Left:
            btIntChClick(btIntCh);
            break;
        case Qt::Key_Right:
            BtConvertClick(btConvert);
            break;
        case Qt::Key_F:
            btFavoritesClick(btFavorites);
            break;
        case Qt::Key_L:
            // The labelling wraps: with 4 entries, index 3 goes to 0, and -1 goes to 0.
            if (cbFormat->count() > 0) cbFormat->setCurrentIndex((cbFormat->currentIndex() + 1) % cbFormat->count());
            // The user asked for the next labelling: it shows at once, as Ctrl+T's order does.
            RGFormatClick(cbFormat);
            break;
        case Qt::Key_T: {
            // The format choice cycles 0, 1, 2, 0; an index outside 0..1, including -1, restarts
            // at 0.
            const int next = RGFormatIndex() >= 2 || RGFormatIndex() < 0 ? 0 : RGFormatIndex() + 1;
            SetRGFormatIndex(next);
            // With a null sender RGFormatClick returns at once; nothing further runs from this
            // line.
            RGFormatClick(nullptr);
            break;
        }
        default:
            break;
    }
}

// The count comes from meinnLines_, not from the memo's blocks.
void TVMRConverter::MEINNChange() { ShowLineCount(meinnLines_.Count()); }

void TVMRConverter::ShowLineCount(int lines) {
    // Zero or a negative count hides the label instead of showing "0 lines".
    if (lines >= 1) {
        lbNumLines->setText(QString::fromStdString(
            FillMessage(dm, msg::InputLineCount, Message(msg::InputLineCount).toStdString(), lines)));
        lbNumLines->show();
    } else {
        lbNumLines->hide();
    }
}

void TVMRConverter::btClearClick(QObject*) {
    // With clipboard method 0 the clipboard watch is turned off and on again.
    if (ClipboardMethod() == 0) {
        SetClipboardWatch(false);
        SetClipboardWatch(true);
    }
    lbNumLines->hide();
    meClipLines_.Clear();
    meinnLines_.Clear();
    meoutLines_.Clear();
    // Only MEINNMemo is blocked: its clear would emit textChanged and recount lines for a label
    // that is already hidden.
    meinnStale_ = meoutStale_ = false;
    const QSignalBlocker block(MEINNMemo);
    MeClipMemo->clear();
    MEINNMemo->clear();
    MEOUTMemo->clear();
}

void TVMRConverter::DisplayHint(const QString& hint) {
    if (!hintAttached_) return;
    // Only the text before the first '|' is shown: "Convert|More" shows "Convert". With
    // hintAttached_ false the hint is dropped.
    lbMessage->setText(hint.section(QLatin1Char('|'), 0, 0));
}

void TVMRConverter::FormActivate() {
    if (nbPages->currentIndex() == 0) MEINNMemo->setFocus();
}

void TVMRConverter::BtConvertClick(QObject*) {
    // Errors from the conversion are shown instead of escaping into Qt's event loop. The sender is
    // ignored; every call runs RunConversion(false).
    try {
        RunConversion(false);
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

void TVMRConverter::btCRClick(QObject*) {
    if (CurrencyConverter != nullptr) {
        try {
            // An error in the log command is shown, and the log is still opened if the config form
            // exists.
            DetailLogCommand(*CurrencyConverter, "/C");
        } catch (const std::exception& error) {
            ShowError(error);
        }
    }
    if (VMRConfig != nullptr) VMRConfig->btOpenCRLogClick();
}

void TVMRConverter::btGoCnvClick(QObject*) {
    // While the config is shown, status tips cannot overwrite the status line; they are attached
    // again afterwards.
    hintAttached_ = false;
    btShowConfigClick(mniConfig);
    hintAttached_ = true;
}

void TVMRConverter::MaskMouseMove() {
    // Moving the mouse over Mask hides the rate-source list again.
    if (cbSubs->isVisible()) cbSubs->hide();
}

void TVMRConverter::lbMessageMouseMove() {
    // The list appears only while its Tag is 0, raised above the status panel's other widgets.
    if (!cbSubs->isVisible() && cbSubs->property("Tag").toInt() == 0) {
        cbSubs->show();
        cbSubs->raise();
    }
}

void TVMRConverter::cbSubsChange(QObject*) {
    if (VMRConfig != nullptr) VMRConfig->cbSubscriptionsChange(cbSubs);
}

// Converting to QObject needs TControlEvents' full definition, which is only in this file.
QObject* EventsObject(TControlEvents* events) { return events; }

}  // namespace vemra
