#pragma once
// DrawPluginItem: how the rate-source lists (main window, options and properties windows)
// draw an entry: the source's picture, a dot coloured by the age of its last publication
// and the entry's text. TPluginItemDelegate puts it into a Qt list or combo box.

#include <QColor>
#include <QString>
#include <QStyledItemDelegate>

#include "Colors.h"
#include "rtl/DateUtils.h"

class QComboBox;
class QPainter;

namespace vemra {

class THTMLConverterPlugInn;

// An item's rate source (THTMLConverterPlugInn*, stored as quintptr). Without it the
// delegate takes the plug-in manager's source at the item's row.
inline constexpr int PluginItemRole = Qt::UserRole + 41;

// Days from the source's last publication, moved by (biasMinutes - the source's zone in
// minutes), to utcNow.
double PluginRateAge(THTMLConverterPlugInn& source, TDateTime utcNow, int biasMinutes);
// Green under one day, orange under two, red otherwise; silver for a disabled source.
TColor PluginMarkColor(THTMLConverterPlugInn& source, TDateTime utcNow, int biasMinutes);

// Draws one entry into rect (h = itemHeight): the list's colour, the picture at
// (left + 2, top + 1), the dot after it, then the text in black at (left + 2h + 5, top + 2), or
// at (left, top + 2) for a null source, which draws only the text. A text too long for the room
// left ends in "…".
void DrawPluginItem(QPainter& painter, const QRect& rect, const QString& text, THTMLConverterPlugInn* source,
                    const QColor& listColor, int itemHeight);
// The text as DrawPluginItem shows it in rect with that font: whole, or cut short with "…".
QString PluginItemShownText(const QFontMetrics& metrics, const QRect& rect, const QString& text, bool withSource,
                            int itemHeight);

// The dotted mark of the program's owner-drawn lists round their current entry, or round a
// closed list's field while it has the keyboard.
void DrawFocusMark(QPainter& painter, const QRect& rect, const QColor& color);

class TPluginItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TPluginItemDelegate(int itemHeight = 16, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // An entry whose name is cut short shows it whole as its tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    int itemHeight_;
};

// Draws a rate-source combo box's entries and its closed face through DrawPluginItem (an
// owner-drawn combo box draws its edit part too); a name cut short on the face shows whole as
// the combo box's tooltip. The delegate and the filter belong to it.
void InstallPluginItemDrawing(QComboBox* combo, int itemHeight = 16);

}  // namespace vemra
