#pragma once

#include <QHash>
#include <QRect>
#include <QString>

namespace scan {

// One line of text as recognition read it.
struct TextLine
{
    QString text;
    // The line's box in the picture as it was read (upright, straightened and
    // scaled); its height tells the size of the text.
    QRect box;
    // The recogniser's mean confidence in the line's words, 0 to 100, and its
    // confidence in the character it was least sure of.
    int confidence = 100;
    int weakest = 100;
    // The Chinese characters of the text that several readings of the line
    // did not agree on; empty where the line was read once or all agreed.
    QString unsure;
    // Of each unsure character, the Chinese characters the readings had in
    // its place, itself first.
    QHash<QChar, QString> choices;
    // For a Chinese character of the text, the other characters the
    // recogniser weighed for it, or another reading of the line had in its
    // place: where the name's spelling elsewhere on the card (a domain in
    // pinyin) shows the character misread, one of them is the right one.
    QHash<QChar, QString> alternatives;
};

} // namespace scan
