// One row-highlight rule of a data view's grid: when the row's value of FieldName compares with Value by
// Kind, the row takes the rule's colours. The child-window base keeps a view's rules; the data view
// evaluates them while painting.
#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

namespace hb {

class TksGridHighLight
{
public:
    // Comparison kinds; any other value never matches.
    enum : quint8
    {
        kEquals = 0,
        kContains = 1,
        kGreaterThan = 2,
        kLessThan = 3,
        kColumnList = 4
    };

    // Colours are 24-bit values in blue-green-red order (0x0000FF is red).
    TksGridHighLight(const QString& fieldName, const QVariant& value, quint8 kind, quint32 color, quint32 selectedColor,
                     quint32 fontColor, quint32 selectedFontColor)
        : Kind(kind), Value(value), FieldName(fieldName), Color(color), FontColor(fontColor),
          SelectedFontColor(selectedFontColor), SelectedColor(selectedColor)
    {
    }

    quint8 Kind;
    QVariant Value;
    QString FieldName;
    quint32 Color;
    quint32 FontColor;
    quint32 SelectedFontColor;
    quint32 SelectedColor;

    // A blue-green-red colour value as a QColor.
    static QColor toQColor(quint32 bgr)
    {
        return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
    }
};

} // namespace hb
