#pragma once

#include "Card.h"

#include <QByteArray>
#include <QString>
#include <vector>

// Cards as a text file, for the expected results beside the test inputs in
// data/<case>/: one card per paragraph, one "Column=value" line per value
// that is not NULL ("Column=" is the empty text), with "\n" and "\r" for the
// line break characters and "\\" for a backslash; paragraphs apart by an empty line; lines starting
// with "#" are comments.
namespace cardtext {

std::vector<cardfile::Card> parse(const QByteArray &text);
QByteArray write(const std::vector<cardfile::Card> &cards);

// The cards of a card file, all fifteen columns, in key order.
std::vector<cardfile::Card> read(const QString &cardFile);

// The folder of the test data cases, data/ beside the tests' sources.
QString dataFolder();

} // namespace cardtext
