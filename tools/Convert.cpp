// namecards-db convert OLD.mdb NEW [--table NAME] [--cut]

#include "Convert.h"
#include "Commands.h"
#include "Error.h"

#include <QFile>

namespace tools {

// Runs in two passes. The first pass takes --table out of the words, whether given as "--table
// NAME" or "--table=NAME", and the last one given wins. The remaining words then go through Words,
// which allows only --cut and needs exactly two operands. Each value that was cut and each value
// that is too long is printed with its row. The command returns 1 when the conversion wrote no
// card file and 0 when it did.
int runConvert(const Arguments &arguments)
{
    cardfile::ConvertOptions options;
    QByteArrayList operands;
    // --table takes the next word; the file names stay bytes.
    for (qsizetype i = 0; i < arguments.bytes.size(); ++i) {
        const QByteArray &word = arguments.bytes[i];
        if (word == "--table") {
            // "--table" as the last word, or followed by an empty word, is a usage error instead
            // of reading past the end.
            if (i + 1 >= arguments.bytes.size() || arguments.bytes[i + 1].isEmpty())
                throw UsageError{QStringLiteral("--table needs a table name")};
            options.table = QString::fromLocal8Bit(arguments.bytes[++i]);
        } else if (word.startsWith("--table=")) {
            // mid(8) skips the eight characters of "--table=".
            options.table = QString::fromLocal8Bit(word.mid(8));
            if (options.table.isEmpty())
                throw UsageError{QStringLiteral("--table needs a table name")};
        } else {
            operands.append(word);
        }
    }
    const Words rest(operands);
    rest.allowOptions({"--cut"});
    options.cut = rest.options.contains("--cut");
    const QByteArrayList files = rest.files("convert", 2, "OLD.mdb and NEW");

    const cardfile::ImportResult result =
        cardfile::convertAccessFile(files.at(0), files.at(1), options);
    // Only the first source is read; a conversion here has one table.
    const cardfile::SourceResult &source = result.sources.front();
    for (const cardfile::ValueProblem &problem : source.cuts)
        printOut(QStringLiteral("row %1: %2; cut to \"%3\"\n")
                     .arg(problem.number)
                     .arg(tooLongText(problem.tooLong, true), problem.cutTo.value_or(QString())));
    for (const cardfile::ValueProblem &problem : source.tooLong)
        printOut(QStringLiteral("row %1: %2\n")
                     .arg(problem.number)
                     .arg(tooLongText(problem.tooLong, true)));
    if (!result.imported) {
        printError(QStringLiteral("%1 values are longer than their columns; no card file was "
                                  "made. --cut cuts them")
                       .arg(source.tooLong.size()));
        return 1;
    }
    printOut(QStringLiteral("Converted %1 cards from table %2 of %3 into %4")
                 .arg(source.accepted)
                 .arg(source.table, cardfile::displayName(files.at(0)),
                      cardfile::displayName(files.at(1))));
    // Rows with no values are counted in refused and mentioned only when there are any.
    printOut(source.refused > 0
                 ? QStringLiteral("; %1 rows without values were left out.\n").arg(source.refused)
                 : QStringLiteral(".\n"));
    return 0;
}

} // namespace tools
