#pragma once

#include <QString>

namespace dataset {
class Query;
}

namespace store {

// The statement with which the card list was last loaded; every load sets it
// first and then calls ReloadCards.
extern QString CurrentSQL;

// Lists every live card with all its columns.
inline const QString baseStatement = QStringLiteral("select * from Dept where del='否'");

// The running executable's full path, read from the system as bytes (a folder
// name that is not valid UTF-8 survives, see dataset::decodeFileName); the
// current folder plays no part.
QString executablePath();

// The card file lies in the folder "Date" beside the executable, whatever the
// working directory.
QString cardFilePath(const QString &executablePath);

// How the user checks a damaged card file and saves what can be read from it.
QString repairAdvice(const QString &cardFilePath);
QString connectionString(const QString &cardFilePath);

// Declares the fifteen card fields on a query.
void declareCardFields(dataset::Query &query);

// Close, replace the statement by CurrentSQL, Open. A load that fails leaves
// the list as it was: the previous statement is opened again (when that fails
// too, the rows that were listed come back from memory), on the card that was
// current where it is still listed, and then the error is raised. Only a list
// that was not open stays closed.
void ReloadCards(dataset::Query &query);

// The record count as plain decimal digits.
QString cardCountText(const dataset::Query &query);

} // namespace store
