#pragma once

#include <QFont>
#include <QString>

namespace cardprint {

// The font family that pages are printed in, chosen once among the installed
// Chinese fonts.
//
// A PDF names the character of each glyph it shows, so that its text can be
// searched and copied. Qt names each glyph by the lowest code point that the
// font maps to it, and fonts that draw a Kangxi radical and the character it
// looks like with one glyph (Noto Sans CJK, Debian's default Chinese font)
// then turn 手 into ⼿ (U+2F3F), 门 into ⻔ (U+2ED4), and so on for 口, 日, 月,
// 人, 长, 网 and some 270 more. The family chosen is the first of
// WenQuanYi Micro Hei, WenQuanYi Zen Hei, AR PL UMing CN, AR PL UKai CN and
// the other Chinese families that gives every Chinese character a glyph of
// its own.
struct PrintFamily
{
    QString family;
    // False when no installed Chinese font gives every character its own
    // glyph: the pages print as they should, but some characters of the
    // PDF's text are radicals.
    bool searchable = false;
};
const PrintFamily &printFamily();

// Whether family maps every Chinese character (U+3400 to U+9FFF) to a glyph
// that no lower code point shares.
bool namesEveryCharacter(const QString &family);

// The printing font at a size in points, in the page units of PrintPages
// (hundredths of a millimetre).
QFont printFont(double points, bool bold = false);

} // namespace cardprint
