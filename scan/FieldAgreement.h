#pragma once

#include "TextLine.h"

#include <QString>
#include <QStringList>

namespace scan {

// Agreement between a card's fields. It only chooses among the readings of
// one line: where recognition was unsure of characters of a name or a
// company, the one reading that another field of the card spells is the
// line's. It never makes a reading up, never empties a field whose line was
// read surely, and assumes nothing about how a company's domain or a
// person's e-mail address is made: where no reading is spelled, or several
// are, it chooses none.

// The readings of a part of a line: the text as read, then the text with
// each character the readings of the line disagreed on (line.unsure)
// replaced by each other character they had in its place (line.choices).
// At most `mostReadings`, the text as read first.
QStringList partReadings(const QString &text, const TextLine &line);
constexpr qsizetype mostReadings = 64;

// Whether the first part of an e-mail address (without its digits, dots,
// dashes and underscores) spells a name: a Chinese name in pinyin, family
// name first or last, whole or with the given name's initials, or all
// initials of three characters or more; a Latin name's words or its first
// initial and last name.
bool emailSpellsName(const QString &email, const QString &name);

// Of the readings of one name, the index of the one the e-mail address
// spells; -1 where it spells none or several.
int readingSpelledByEmail(const QStringList &readings, const QString &email);

// The readings of an e-mail address's first part where it holds characters
// that recognition takes for others: the address as read, then with one 1
// or 0 among letters left out or read as a letter it looks like (l, i, o:
// junguo.1li@), or one g, q, y or v read as its look-alike (liugiang@).
QStringList emailReadings(const QString &email);

// Of the readings of one company name, the index of the one with the
// longest run of characters (two at least) whose pinyin, whole or as
// initials, stands in the domain; -1 where another reading has as long a
// run, or none has one.
int readingSpelledByDomain(const QStringList &readings, const QString &domain);

} // namespace scan
