/*
 * Maps colour names to stored colour integers through one static table, which value() scans and
 * forEach() walks. System colours are stored with the whole top byte set, so systemIndex() can get
 * their palette index back from any colour value.
 */
#include "engine/properties/ColorNames.h"

namespace {

// Puts the index under a full top byte, which makes the qint32 negative: sys(24) is 0xFF000018.
constexpr qint32 sys(int index)
{
    return qint32(0xFF000000u | quint32(index));
}

}  // namespace

const ColorNames::Entry *ColorNames::entries(int &count)
{
    // The function-local static is built once, so the returned pointer stays valid for as long as
    // callers hold it. The count is taken from the array itself, so adding a row needs no other
    // change.
    static const Entry table[] = {
        {"clBlack", 0x000000},  {"clMaroon", 0x000080},  {"clGreen", 0x008000},    {"clOlive", 0x008080},
        {"clNavy", 0x800000},   {"clPurple", 0x800080},  {"clTeal", 0x808000},     {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF},     {"clLime", 0x00FF00},     {"clYellow", 0x00FFFF},
        {"clBlue", 0xFF0000},   {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},     {"clWhite", 0xFFFFFF},
        {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
        {"clNone", 0x1FFFFFFF}, {"clDefault", 0x20000000},
        {"clScrollBar", sys(0)}, {"clBackground", sys(1)}, {"clActiveCaption", sys(2)},
        {"clInactiveCaption", sys(3)}, {"clMenu", sys(4)}, {"clWindow", sys(5)}, {"clWindowFrame", sys(6)},
        {"clMenuText", sys(7)}, {"clWindowText", sys(8)}, {"clCaptionText", sys(9)}, {"clActiveBorder", sys(10)},
        {"clInactiveBorder", sys(11)}, {"clAppWorkSpace", sys(12)}, {"clHighlight", sys(13)},
        {"clHighlightText", sys(14)}, {"clBtnFace", sys(15)}, {"clBtnShadow", sys(16)}, {"clGrayText", sys(17)},
        {"clBtnText", sys(18)}, {"clInactiveCaptionText", sys(19)}, {"clBtnHighlight", sys(20)},
        {"cl3DDkShadow", sys(21)}, {"cl3DLight", sys(22)}, {"clInfoText", sys(23)}, {"clInfoBk", sys(24)},
    };
    count = int(sizeof(table) / sizeof(table[0]));
    return table;
}

std::optional<qint32> ColorNames::value(const QString &name)
{
    int count = 0;
    const Entry *e = entries(count);
    // A linear scan that ignores case, so "CLRED" and "clRed" give the same value. The first match
    // wins, and an unknown name gives nullopt rather than a default.
    for (int i = 0; i < count; ++i) {
        if (name.compare(QLatin1String(e[i].name), Qt::CaseInsensitive) == 0)
            return e[i].value;
    }
    return std::nullopt;
}

int ColorNames::systemIndex(qint32 colour)
{
    // A value counts only when it is negative and its whole top byte is set; the index is then its
    // low byte. sys(24) gives 24, while clNone (positive) and any plain BGR colour give -1.
    return colour < 0 && (quint32(colour) & 0xFF000000u) == 0xFF000000u ? int(quint32(colour) & 0xFF) : -1;
}
