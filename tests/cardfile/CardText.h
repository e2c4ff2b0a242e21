#pragma once

#include "Card.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>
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

// Adds a row for each case folder of data/ whose name starts with prefix,
// its column "folder" the folder's path; with stores, a row for each case on
// each store, its column "store" the store's name.
void addCases(const QString &prefix, const QStringList &stores = QStringList());

// The "key=value" lines of a case's file "options" (none when it has none).
QList<std::pair<QString, QString>> caseOptions(const QString &folder);

} // namespace cardtext
