// namecards-db export FILE OUT [--format csv|vcard] [--encoding utf-8|gb18030] [--all] [--force]
//                              [--group NAME]

#include "Export.h"
#include "CardGroups.h"
#include "Commands.h"
#include "Error.h"

#include <QCommandLineParser>

namespace tools {

int runExport(const Arguments &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption formatOption(QStringLiteral("format"), QString(),
                                          QStringLiteral("format"));
    // --encoding defaults to utf-8, so there is always a value to check.
    const QCommandLineOption encodingOption(QStringLiteral("encoding"), QString(),
                                            QStringLiteral("encoding"), QStringLiteral("utf-8"));
    const QCommandLineOption allOption(QStringLiteral("all"));
    const QCommandLineOption forceOption(QStringLiteral("force"));
    const QCommandLineOption groupOption(QStringLiteral("group"), QString(),
                                         QStringLiteral("NAME"));
    parser.addOptions({formatOption, encodingOption, allOption, forceOption, groupOption});
    // "export" goes in front because the parser takes the first element as the program name.
    if (!parser.parse(QStringList{QStringLiteral("export")} + arguments.decoded))
        throw UsageError{parser.errorText()};
    const QStringList files = parser.positionalArguments();
    // The two operands are the card file and the file to write, and both must be non-empty.
    if (files.size() != 2 || files.at(0).isEmpty() || files.at(1).isEmpty())
        throw UsageError{QStringLiteral("export needs a card FILE and an OUT file")};
    const QString &file = files.at(0);
    const QString &out = files.at(1);

    // An .vcf ending, in any letter case, picks vCard. --format, when given, overrides the ending
    // either way.
    bool vcard = out.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive);
    if (parser.isSet(formatOption)) {
        const QString value = parser.value(formatOption).toLower();
        if (value != QLatin1String("csv") && value != QLatin1String("vcard"))
            throw UsageError{QStringLiteral("unknown format '%1'").arg(value)};
        vcard = value == QLatin1String("vcard");
    }
    const QString encoding = parser.value(encodingOption).toLower();
    if (encoding != QLatin1String("utf-8") && encoding != QLatin1String("gb18030"))
        throw UsageError{QStringLiteral("unknown encoding '%1'").arg(encoding)};
    const bool gb18030 = encoding == QLatin1String("gb18030");
    // This is checked after the format is settled, so "out.vcf --encoding gb18030" fails unless
    // --format csv is given too.
    if (vcard && gb18030)
        throw UsageError{QStringLiteral("a vCard file is always UTF-8")};
    const bool all = parser.isSet(allOption);
    const bool force = parser.isSet(forceOption);
    // --group already limits the export to the group's live cards, so it cannot be combined with
    // --all.
    if (all && parser.isSet(groupOption))
        throw UsageError{QStringLiteral("--group writes the group's live cards; --all does not go "
                                        "with it")};

    cardfile::ExportOptions options;
    options.format =
        vcard ? cardfile::ExportOptions::Format::VCard : cardfile::ExportOptions::Format::Csv;
    options.encoding =
        gb18030 ? cardfile::CsvWriter::Encoding::Gb18030 : cardfile::CsvWriter::Encoding::Utf8;
    options.withDeleted = all;
    cardfile::ExportResult result;
    try {
        // The group is looked up inside the try, so a missing group is reported through
        // newFileFailure like any other card file error and gives exit code 1.
        if (parser.isSet(groupOption)) {
            // An empty name from existingGroupName means the file has no such group.
            const QString group = cardfile::existingGroupName(file, parser.value(groupOption));
            if (group.isEmpty())
                throw cardfile::Error(cardfile::Error::Kind::NoSuchGroup, file,
                                      cardfile::keptGroupName(parser.value(groupOption)));
            options.ids = cardfile::groupCardIds(file, group);
        }
        // The OUT file may be replaced only with --force.
        result = cardfile::exportCards(file, out,
                                       force ? cardfile::NewFile::Replace::Allowed
                                             : cardfile::NewFile::Replace::Never,
                                       options);
    } catch (const cardfile::Error &error) {
        // Only cardfile::Error becomes a message and exit code 1; any other exception leaves this
        // function.
        printError(newFileFailure(error, out));
        return 1;
    }
    // The encoding shown follows the choice above: vCard is always UTF-8, and CSV is either
    // GB18030 or UTF-8 with a byte-order mark.
    printOut(QStringLiteral("Exported %1 cards to %2 (%3, %4).\n")
                 .arg(result.cards)
                 .arg(out, vcard ? QStringLiteral("vCard 3.0") : QStringLiteral("CSV"),
                      vcard     ? QStringLiteral("UTF-8")
                      : gb18030 ? QStringLiteral("GB18030")
                                : QStringLiteral("UTF-8 with byte-order mark")));
    return 0;
}

} // namespace tools
