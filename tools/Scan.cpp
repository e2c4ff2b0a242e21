// namecards-db scan IMAGE... [--format csv|vcard] [--into FILE]

#include "CardImage.h"
#include "CardPicture.h"
#include "CardTable.h"
#include "Commands.h"
#include "CsvWriter.h"
#include "Error.h"
#include "VCardWriter.h"

#include <QCommandLineParser>

namespace tools {

// Scans every image and always builds the CSV table. It then either imports the read cards with
// their JPEG pictures into --into, prints them as vCards, or prints the table. Pictures that fail
// are reported but do not stop the others, though any failure makes the exit status 1.
int runScan(const Arguments &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption formatOption(QStringLiteral("format"), QString(),
                                          QStringLiteral("format"));
    const QCommandLineOption intoOption(QStringLiteral("into"), QString(), QStringLiteral("file"));
    parser.addOptions({formatOption, intoOption});
    if (!parser.parse(QStringList{QStringLiteral("scan")} + arguments.decoded))
        throw UsageError{parser.errorText()};
    const QStringList images = parser.positionalArguments();
    if (images.isEmpty() || images.contains(QString()))
        throw UsageError{QStringLiteral("scan needs one or more IMAGE files")};
    bool vcard = false;
    if (parser.isSet(formatOption)) {
        const QString value = parser.value(formatOption).toLower();
        if (value != QLatin1String("csv") && value != QLatin1String("vcard"))
            throw UsageError{QStringLiteral("unknown format '%1'").arg(value)};
        // --format and --into exclude each other; this is checked only when --format is given.
        if (parser.isSet(intoOption))
            throw UsageError{QStringLiteral("--format is for printing; --into prints no cards")};
        // Without --format, the output is the CSV table.
        vcard = value == QLatin1String("vcard");
    }
    const QString into = parser.value(intoOption);
    // parser.value() is empty when --into is absent, so an empty into below means no import; only
    // an explicit empty --into is an error.
    if (parser.isSet(intoOption) && into.isEmpty())
        throw UsageError{QStringLiteral("--into needs a card FILE")};

    // Each picture is read as a card; a picture that gives none is named
    // with the reason, and the others go on. The CSV keeps a line for each
    // picture, in their order, so that a line tells which picture it is.
    scan::CardScanner scanner;
    std::vector<cardfile::PicturedCard> cards;
    cardfile::CsvWriter csv(cardfile::CsvWriter::Encoding::Utf8, false);
    csv.setFirstColumn(QStringLiteral("图像"));
    // The byte-order mark is for spreadsheets opening a file, not for a
    // terminal or a pipe.
    QByteArray table = csv.header();
    // EF BB BF is the UTF-8 byte-order mark.
    if (table.startsWith("\xEF\xBB\xBF"))
        table.remove(0, 3);
    int failed = 0;
    for (const QString &image : images) {
        scan::ScannedCard read = scan::scanCard(scanner, image, cardfile::maxCardImageBytes);
        if (read.status != scan::ScanStatus::Done) {
            printError(read.error);
            ++failed;
            // A blank card of column::Count fields keeps this picture's CSV line, but it is not
            // added to cards.
            csv.append(table, image, cardfile::Card(cardfile::column::Count));
            continue;
        }
        // The CSV line is written before Del is set, so it shows the card as scanned, while the
        // stored card is marked live.
        csv.append(table, image, read.values);
        read.values[cardfile::column::Del] = store::liveFlag;
        cards.push_back({read.values, read.jpeg});
    }

    if (!into.isEmpty()) {
        // addPicturedCards is called only when some card was read; the summary is printed even for
        // 0 cards.
        if (!cards.empty()) {
            cardfile::addPicturedCards(into, cards);
        }
        printOut(QStringLiteral("Imported %1 %2 with %3 into %4.\n")
                     .arg(cards.size())
                     .arg(cards.size() == 1 ? QStringLiteral("card") : QStringLiteral("cards"))
                     .arg(cards.size() == 1 ? QStringLiteral("its picture")
                                            : QStringLiteral("their pictures"))
                     .arg(into));
    } else if (vcard) {
        const cardfile::VCardWriter writer(false);
        QByteArray out;
        // vCards are written only for the pictures that gave a card.
        for (const cardfile::PicturedCard &card : cards)
            writer.append(out, card.card);
        printOut(out);
    } else {
        printOut(table);
    }
    if (failed > 0) {
        printError(QStringLiteral("%1 of %2 pictures gave no card").arg(failed).arg(images.size()));
        return 1;
    }
    return 0;
}

} // namespace tools
