#include "PluginItemDelegate.h"

#include <QAbstractItemView>
#include <QBitmap>
#include <QComboBox>
#include <QEvent>
#include <QHelpEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>
#include <map>
#include <utility>

#include "PlugginMan.h"
#include "TimeUtils.h"

namespace vemra {

namespace {

// The source's picture, decoded once; the colour of its bottom-left pixel is transparent,
// as for a transparent bitmap.
const QPixmap& ProviderPixmap(const TProviderBitmap& bitmap) {
    static std::map<std::pair<std::string, std::size_t>, QPixmap> cache;
    const auto key = std::make_pair(bitmap.FileName, bitmap.Data.size());
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(bitmap.Data.data()), static_cast<int>(bitmap.Data.size()));
    QPixmap pixmap = QPixmap::fromImage(image);
    if (!image.isNull() && bitmap.Transparent) {
        pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, image.height() - 1))));
    }
    return cache.emplace(key, std::move(pixmap)).first->second;
}

THTMLConverterPlugInn* SourceOf(const QModelIndex& index) {
    auto* source = reinterpret_cast<THTMLConverterPlugInn*>(index.data(PluginItemRole).value<quintptr>());
    if (source == nullptr && PlugginMan != nullptr) source = PlugginMan->GetPlugin(index.row());
    return source;
}

// The columns of an entry with a source, from its left: the picture's (an item's height and
// three), the dot's (an item's height and two), then the text. Both the drawing and the room
// measured for the text (a cut name's tooltip, the list's width) take them from here.
int DotIndent(int itemHeight) { return itemHeight + 3; }
int TextIndent(int itemHeight) { return DotIndent(itemHeight) + itemHeight + 2; }

// Where DrawPluginItem writes the text of an entry drawn into rect: after the picture and the
// dot when there is a source.
QRect TextRect(const QRect& rect, bool withSource, int itemHeight) {
    const int left = rect.left() + (withSource ? TextIndent(itemHeight) : 0);
    return QRect(left, rect.top() + 2, rect.right() + 1 - left, rect.height() - 2);
}

// The part of an entry's row that its list shows: a combo box's open list may be narrower than
// its rows (it is sized for the texts alone), and cuts them at its right edge.
QRect ShownRect(const QStyleOptionViewItem& option) {
    QRect rect = option.rect;
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        rect.setRight(std::min(rect.right(), view->viewport()->rect().right()));
    return rect;
}

// Paints the closed combo box: the frame and arrow by the style, the current entry by
// DrawPluginItem.
class TComboFacePainter final : public QObject {
public:
    TComboFacePainter(QComboBox* combo, int itemHeight) : QObject(combo), combo_(combo), itemHeight_(itemHeight) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != combo_) return false;
        if (event->type() == QEvent::ToolTip) return ShowCutNameWhole(static_cast<QHelpEvent*>(event));
        if (event->type() != QEvent::Paint) return false;
        QStylePainter painter(combo_);
        const QStyleOptionComboBox option = FaceOption();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QModelIndex index = CurrentIndex();
        if (index.isValid())
            DrawPluginItem(painter, ItemRect(option), index.data(Qt::DisplayRole).toString(), SourceOf(index),
                           option.palette.color(QPalette::Base), itemHeight_);
        return true;
    }

private:
    QStyleOptionComboBox FaceOption() const {
        QStyleOptionComboBox option;
        option.initFrom(combo_);
        option.editable = false;
        option.frame = true;
        return option;
    }
    QModelIndex CurrentIndex() const {
        const int row = combo_->currentIndex();
        return row < 0 ? QModelIndex()
                       : combo_->model()->index(row, combo_->modelColumn(), combo_->rootModelIndex());
    }
    QRect ItemRect(const QStyleOptionComboBox& option) const {
        const QRect field =
            combo_->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo_);
        QRect item = field;
        item.setHeight(std::min(field.height(), itemHeight_));
        item.moveTop(field.top() + (field.height() - item.height()) / 2);
        return item;
    }
    // The face's name cut short shows whole as the tooltip; otherwise the combo box's own
    // tooltip (if any) shows as usual.
    bool ShowCutNameWhole(QHelpEvent* event) const {
        const QModelIndex index = CurrentIndex();
        if (!index.isValid()) return false;
        const QString text = index.data(Qt::DisplayRole).toString();
        const QString shown = PluginItemShownText(combo_->fontMetrics(), ItemRect(FaceOption()), text,
                                                  SourceOf(index) != nullptr, itemHeight_);
        if (shown == text) return false;
        QToolTip::showText(event->globalPos(), text, combo_);
        return true;
    }

private:
    QComboBox* combo_;
    int itemHeight_;
};

}  // namespace

double PluginRateAge(THTMLConverterPlugInn& source, TDateTime utcNow, int biasMinutes) {
    return utcNow - (source.LastPublicationTime() + (biasMinutes - source.SourceZoneMinutes()) * OneMinute);
}

TColor PluginMarkColor(THTMLConverterPlugInn& source, TDateTime utcNow, int biasMinutes) {
    if (!source.IsPluginEnabled()) return clSilver;
    const double age = PluginRateAge(source, utcNow, biasMinutes);
    if (age < 1.0) return clGreen;
    if (age < 2.0) return 0x0080FF;  // orange
    return clRed;
}

void DrawPluginItem(QPainter& painter, const QRect& rect, const QString& text, THTMLConverterPlugInn* source,
                    const QColor& listColor, int itemHeight) {
    painter.save();
    painter.setClipRect(rect);
    painter.fillRect(rect, listColor);
    const int h = itemHeight;
    if (source != nullptr) {
        const QColor mark =
            TColorToQColor(PluginMarkColor(*source, LocalToGMT(Now()), TimeZoneInfo().Bias));
        if (!source->ProviderBitmap.Data.empty()) {
            const QPixmap& picture = ProviderPixmap(source->ProviderBitmap);
            if (!picture.isNull()) painter.drawPixmap(rect.left() + 2, rect.top() + 1, picture);
        }
        const int dot = rect.left() + DotIndent(h);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark);
        // From (dot + 2, top + 2) to (dot + h - 2, bottom - 2), right and bottom exclusive.
        painter.drawEllipse(QRect(dot + 2, rect.top() + 2, h - 4, rect.height() - 4));
    }
    painter.setPen(Qt::black);
    const QRect textRect = TextRect(rect, source != nullptr, h);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    painter.restore();
}

QString PluginItemShownText(const QFontMetrics& metrics, const QRect& rect, const QString& text, bool withSource,
                            int itemHeight) {
    return metrics.elidedText(text, Qt::ElideRight, TextRect(rect, withSource, itemHeight).width());
}

TPluginItemDelegate::TPluginItemDelegate(int itemHeight, QObject* parent)
    : QStyledItemDelegate(parent), itemHeight_(itemHeight) {}

void TPluginItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QRect rect = ShownRect(option);
    DrawPluginItem(*painter, rect, index.data(Qt::DisplayRole).toString(), SourceOf(index),
                   option.palette.color(QPalette::Base), itemHeight_);
    // The list's own focus mark, so that the keyboard's position shows.
    if (option.state & QStyle::State_Selected) DrawFocusMark(*painter, rect, Qt::black);
}

void DrawFocusMark(QPainter& painter, const QRect& rect, const QColor& color) {
    painter.save();
    painter.setPen(QPen(color, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

bool TPluginItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    if (event != nullptr && view != nullptr && event->type() == QEvent::ToolTip && index.isValid()) {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect rect = ShownRect(option);
        if (PluginItemShownText(option.fontMetrics, rect, text, SourceOf(index) != nullptr, itemHeight_) != text) {
            QToolTip::showText(event->globalPos(), text, view->viewport(), rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QSize TPluginItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width() + TextIndent(itemHeight_), itemHeight_);
}

void InstallPluginItemDrawing(QComboBox* combo, int itemHeight) {
    combo->setItemDelegate(new TPluginItemDelegate(itemHeight, combo));
    combo->installEventFilter(new TComboFacePainter(combo, itemHeight));
}

}  // namespace vemra
