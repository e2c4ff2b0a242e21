#pragma once

#include "Card.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

struct sqlite3;

namespace cardfile {

// Creates a new card file at path: table Dept made by
// store::createTableStatement(), holding the cards in the given order (keys
// 1, 2, ...), written in one transaction with bound parameters.
//
// Every card is checked first: a card without fifteen values, or with a value
// longer than its column as dataset::textSize counts it, is an error
// (WrongValueCount, CardTooLong); nothing is cut. Missing parent folders are
// made. The file is built as a NewFile, never over an existing file: an
// existing path (a dangling link included) is an error and stays as it was.
// Throws cardfile::Error; a failure leaves no file behind at path and no
// temporary file. The QString form takes a name that QFile::encodeName turns
// into the system's bytes.
void createCardFile(const QByteArray &path, const std::vector<Card> &cards);
void createCardFile(const QString &path, const std::vector<Card> &cards);

// Builds a new card file at path as createCardFile does, with fill adding the
// rows: it runs inside the transaction that made table Dept, on the new
// file's connection, and throws to give up (nothing is left; a
// dataset::DataSetError becomes the Error CannotWrite).
void buildCardFile(const QByteArray &path, const std::function<void(sqlite3 *)> &fill);

} // namespace cardfile
