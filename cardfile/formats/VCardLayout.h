#pragma once

#include "Card.h"

#include <QByteArray>
#include <QSet>
#include <array>
#include <vector>

namespace cardfile {

// One content line of a vCard as it stands in the text.
struct VCardProperty
{
    // In upper case, without its group.
    QByteArray name;
    // The line before the value's colon, unfolded: group, name and parameters
    // as written.
    QByteArray prefix;
    // The value, unfolded and not decoded.
    QByteArray value;
    // The TYPE values in upper case; ENCODING in upper case; VALUE=uri.
    QSet<QByteArray> types;
    QByteArray encoding;
    bool uri = false;
    // The bytes of the text the line takes, folds and line end included:
    // [begin, end).
    qsizetype begin = 0;
    qsizetype end = 0;
};

// A vCard read for writing it back with changes: the card readVCards reads
// from it, each content line between BEGIN and END with its place in the
// text, and for each card column the line its value came from.
struct VCardLayout
{
    Card card;
    // An index into properties; -1 for a column the vCard gave no value.
    std::array<int, column::Count> source{};
    std::vector<VCardProperty> properties;
    // The BEGIN line's first byte, the END line's first byte and the byte
    // after the END line.
    qsizetype begin = 0;
    qsizetype endLine = 0;
    qsizetype end = 0;
    bool version4 = false;
};

// Reads the vCards of UTF-8 text as readVCards does (the card of each is the
// same), keeping where each content line stands. Throws cardfile::Error
// VCardNotEnded for a card that does not end.
std::vector<VCardLayout> readVCardLayouts(const QByteArray &text);

} // namespace cardfile
