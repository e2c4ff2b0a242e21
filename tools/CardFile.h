#pragma once

#include "DataSetError.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;

namespace tools {

// One value of a card: text, or NULL (std::nullopt).
using CardValue = std::optional<QString>;

// One card: fifteen values in the order of store::cardColumns()
// (Name, Dept, Part, Job, JPhone, Fax, JAddress, City, WWW, E_Mail, HPhone,
// Moblio, HAddress, Des, Del).
using Card = std::vector<CardValue>;

// The first fault of a card, or an empty text when it has none: a card must
// have fifteen values, and every value that is not NULL must fit its column's
// size as dataset::textSize counts it.
QString cardFault(const Card &card);

// A file name as the system has it (bytes, not necessarily UTF-8) in a form
// fit for messages.
QString displayName(const QByteArray &path);

// Creates a new card file at path: table Dept made by
// store::createTableStatement(), holding the cards in the given order (keys
// 1, 2, ...), written in one transaction with bound parameters.
//
// Every card is checked first (cardFault); a faulty card is an error, nothing
// is cut. Missing parent folders are made. The file is built under a temporary
// name in the target's folder and renamed into place only when complete, never
// over an existing file: an existing path (a dangling link included) is an
// error and stays as it was. Throws dataset::DataSetError; a failure leaves no file
// behind at path and no temporary file. The QString form takes a name that
// QFile::encodeName turns into the system's bytes.
void createCardFile(const QByteArray &path, const std::vector<Card> &cards);
void createCardFile(const QString &path, const std::vector<Card> &cards);

// Builds a new card file at path as createCardFile does, with fill adding the
// rows: it runs inside the transaction that made table Dept, on the new
// file's connection, and throws dataset::DataSetError to give up (nothing is left).
void buildCardFile(const QByteArray &path, const std::function<void(sqlite3 *)> &fill);

} // namespace tools
