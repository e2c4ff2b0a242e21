#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

namespace dataset {
class Connection;
}

namespace tools {

// namecards-db import FILE SOURCE ...: the arguments after "import". Returns
// the exit status: 0 done, 1 failed (the card file unchanged), 2 usage error.
int runImport(const QStringList &arguments);

// namecards-db export FILE OUT ...: the arguments after "export". Returns the
// exit status as runImport does.
int runExport(const QStringList &arguments);

// Opens a card file as the program does (never creating it) and checks that
// it holds table Dept with the card columns. Throws dataset::DataSetError
// with a text that names the file.
void openCardFile(dataset::Connection &connection, const QString &path);

// The card columns, comma-separated, for statements on table Dept.
QString cardColumnList();

// Prints text as it stands to stderr (printError of Report.h adds the
// program's name and a line end).
void printErrorText(const QString &text);

} // namespace tools
