// namecards-db import FILE SOURCE [--format csv|vcard|access]
//     [--encoding auto|utf-8|gb18030|big5|utf-16] [--map HEADER=COLUMN]... [--table NAME]
//     [--all] [--dry-run] [--cut]

#include "Import.h"
#include "CardGroups.h"
#include "CardHeaders.h"
#include "Commands.h"
#include "JetReader.h"

#include <QCommandLineParser>
#include <QFile>

namespace tools {

namespace {

// How many names a dry run shows, so that the user sees the text decoded
// right before importing.
constexpr int firstNamesShown = 5;

// Says in words how the encoding of a text source was chosen. The Assumed case, and any How not
// listed, falls through to a sentence that names the detector's charset when it found one.
QString encodingReason(const cardfile::EncodingChoice &choice)
{
    using How = cardfile::EncodingChoice::How;
    switch (choice.how) {
    case How::Given:
        return QStringLiteral("given");
    case How::ByteOrderMark:
        return QStringLiteral("byte-order mark");
    case How::ValidUtf8:
        return QStringLiteral("valid UTF-8");
    case How::Detected:
        return QStringLiteral("detected as %1").arg(choice.detectorCharset);
    case How::Assumed:
        break;
    }
    return choice.detectorCharset.isEmpty()
               ? QStringLiteral("not UTF-8, no Chinese encoding detected; assumed")
               : QStringLiteral("not UTF-8, detected as %1; assumed").arg(choice.detectorCharset);
}

// Why the text of an Access 97 file is read in a charset other than the code
// page it declares.
QString codePageReason(const cardfile::SourceResult &source, bool given)
{
    // given tells whether --encoding was set. A declared code page of 0 means the file declares
    // none, so no number appears in the text.
    if (given)
        return source.declaredCodePage == 0
                   ? QStringLiteral("given; the file declares no code page")
                   : QStringLiteral("given; the file declares code page %1")
                         .arg(source.declaredCodePage);
    return source.declaredCodePage == 0
               ? QStringLiteral("the file declares no code page; --encoding sets another")
               : QStringLiteral("the file declares code page %1, which this system cannot "
                                "decode; --encoding sets another")
                     .arg(source.declaredCodePage);
}

// Builds one line of the Mapping section from a source column and its target. A column with no
// target gives just its source name, which printReport lists under Unmapped.
QString mappingLine(const cardfile::SourceColumn &column)
{
    using Target = cardfile::SourceColumn::Target;
    switch (column.target) {
    case Target::Column:
        return QStringLiteral("%1 -> %2").arg(column.source, cardfile::columnName(column.column));
    case Target::GivenName:
        return QStringLiteral("%1 -> Name (given name)").arg(column.source);
    case Target::FamilyName:
        return QStringLiteral("%1 -> Name (family name)").arg(column.source);
    case Target::NameWithoutFn:
        return QStringLiteral("%1 -> Name, when there is no FN").arg(column.source);
    case Target::ByType:
        return QStringLiteral("%1 -> by its type").arg(column.source);
    case Target::Groups:
        return QStringLiteral("%1 -> the card's groups").arg(column.source);
    case Target::None:
        break;
    }
    return column.source;
}

QString noteText(const cardfile::ImportNote &note, const QString &unit)
{
    using Kind = cardfile::ImportNote::Kind;
    // This is the prefix naming the unit and number, such as "record 12: ". Only the kinds that
    // concern a single card use it.
    const QString card = QStringLiteral("%1 %2: ").arg(unit).arg(note.number);
    switch (note.kind) {
    case Kind::Separator:
        // Any separator other than tab or semicolon is shown as comma.
        return QStringLiteral("separator: %1")
            .arg(note.text == QLatin1String("\t")  ? QStringLiteral("tab")
                 : note.text == QLatin1String(";") ? QStringLiteral("semicolon")
                                                   : QStringLiteral("comma"));
    case Kind::LongRecord:
        return QStringLiteral("line %1: record %2 has %3 fields, the header %4; the extra "
                              "fields are ignored")
            .arg(note.line)
            .arg(note.number)
            .arg(note.count)
            .arg(note.limit);
    case Kind::MoreLongRecords:
        return QStringLiteral("%1 more records have more fields than the header, the last on "
                              "line %2; their extra fields are ignored")
            .arg(note.count)
            .arg(note.line);
    case Kind::NoFreeColumn:
        return card + QStringLiteral("%1 \"%2\" finds no free column; ignored")
                          .arg(note.source, note.value);
    case Kind::UnknownCharset:
        return card + QStringLiteral("%1 names the charset %2, which this system does not know; "
                                     "read as %3")
                          .arg(note.source, note.text, note.fallback);
    case Kind::NotDecodable:
        // Number 0 marks undecodable bytes that are not tied to one card, so that line has no card
        // prefix.
        if (note.number == 0)
            return QStringLiteral("some bytes are not %1; they read as U+FFFD").arg(note.text);
        return card + QStringLiteral("%1 holds bytes that are not %2; they read as U+FFFD")
                          .arg(note.source, note.text);
    case Kind::Empty:
        return card + QStringLiteral("no values; skipped");
    case Kind::BadGroupName:
        return card + QStringLiteral("\"%1\" is no group name (1 to %2 characters, no \";\" or "
                                     "control characters); the card is not put into it")
                          .arg(note.value)
                          .arg(cardfile::maxGroupNameLength);
    }
    // This is reached only for a kind outside the switch; the note's text is then shown as it is.
    return note.text;
}

QString valueText(const cardfile::ValueProblem &problem, const QString &unit)
{
    // Joins the unit, the number and the text that tooLongText makes for the value, then adds the
    // cut value when there is one.
    const QString text = QStringLiteral("%1 %2: ").arg(unit).arg(problem.number) +
                         tooLongText(problem.tooLong, true);
    return problem.cutTo ? text + QStringLiteral("; cut to \"%1\"").arg(*problem.cutTo) : text;
}

void printReport(const cardfile::SourceResult &source, bool imported, bool dryRun)
{
    // Every number in the report is counted in the unit of its source: vCards, rows of an Access
    // table, or CSV records.
    const QString unit = source.format == cardfile::SourceFormat::VCard ? QStringLiteral("vCard")
                         : source.format == cardfile::SourceFormat::Access
                             ? QStringLiteral("row")
                             : QStringLiteral("record");
    QStringList mapping;
    QStringList unmapped;
    // Each column goes into exactly one of the two lists, depending on whether it has a target.
    for (const cardfile::SourceColumn &column : source.columns)
        (column.target == cardfile::SourceColumn::Target::None ? unmapped : mapping)
            .append(mappingLine(column));
    QStringList notes;
    for (const cardfile::ImportNote &note : source.notes)
        notes.append(noteText(note, unit));
    QStringList cuts;
    for (const cardfile::ValueProblem &problem : source.cuts)
        cuts.append(valueText(problem, unit));
    QStringList tooLong;
    for (const cardfile::ValueProblem &problem : source.tooLong)
        tooLong.append(valueText(problem, unit));
    QStringList firstNames;
    for (const cardfile::FirstCard &card : source.firstCards) {
        // A card whose Name is unset or empty shows as (no name).
        const cardfile::CardValue &name = card.read[cardfile::column::Name];
        firstNames.append(QStringLiteral("%1 %2: %3")
                              .arg(unit)
                              .arg(card.number)
                              .arg(name && !name->isEmpty() ? *name : QStringLiteral("(no name)")));
    }

    // Prints a titled, indented section, or nothing at all when the section has no lines.
    const auto section = [](const QString &title, const QStringList &lines) {
        if (lines.isEmpty())
            return;
        printOut(title + QStringLiteral(":\n"));
        for (const QString &line : lines)
            printOut(QStringLiteral("  %1\n").arg(line));
    };
    section(QStringLiteral("Mapping"), mapping);
    section(QStringLiteral("Unmapped, ignored"), unmapped);
    section(QStringLiteral("Notes"), notes);
    section(QStringLiteral("Cut"), cuts);
    section(QStringLiteral("Too long"), tooLong);
    // The first names are shown only in a dry run, so the decoded text can be checked before
    // anything is written.
    if (dryRun)
        section(QStringLiteral("First names"), firstNames);
    // When imported is false, the imported count shows 0 however many cards were accepted.
    printOut(QStringLiteral("Read: %1, imported: %2, refused: %3\n")
                 .arg(source.read)
                 .arg(imported ? source.accepted : 0)
                 .arg(source.refused));
    if (source.leftOut > 0)
        printOut(QStringLiteral("Left out, marked deleted or not marked live: %1 (--all takes "
                                "them with their mark)\n")
                     .arg(source.leftOut));
    // A single too-long value means nothing would be written, as runImport reports below, so the
    // count is then 0.
    if (dryRun)
        printOut(QStringLiteral("Dry run: %1 cards would be imported; nothing was written.\n")
                     .arg(source.tooLong.empty() ? source.accepted : 0));
    // When the encoding came from detection, the user is asked to check the names. In a dry run
    // the hint points at the names printed above; otherwise it points at --dry-run.
    if (source.encoding.detected())
        printOut(QStringLiteral("The encoding %1 was chosen by detection: check that the %2 read "
                                "right; --encoding sets another.\n")
                     .arg(cardfile::encodingName(source.encoding.encoding),
                          dryRun ? QStringLiteral("names above")
                                 : QStringLiteral("imported names (--dry-run lists the first "
                                                  "ones before importing)")));
}

} // namespace

int runImport(const Arguments &arguments)
{
    QCommandLineParser parser;
    // Single-dash words are read as long options. "import" is put in front of the arguments below
    // because the parser takes the first element as the program name.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption formatOption(QStringLiteral("format"), QString(),
                                          QStringLiteral("format"));
    const QCommandLineOption encodingOption(QStringLiteral("encoding"), QString(),
                                            QStringLiteral("encoding"), QStringLiteral("auto"));
    const QCommandLineOption mapOption(QStringLiteral("map"), QString(),
                                       QStringLiteral("HEADER=COLUMN"));
    const QCommandLineOption dryRunOption(QStringLiteral("dry-run"));
    const QCommandLineOption cutOption(QStringLiteral("cut"));
    const QCommandLineOption tableOption(QStringLiteral("table"), QString(),
                                         QStringLiteral("NAME"));
    const QCommandLineOption allOption(QStringLiteral("all"));
    const QCommandLineOption groupOption(QStringLiteral("group"), QString(),
                                         QStringLiteral("NAME"));
    parser.addOptions({formatOption, encodingOption, mapOption, dryRunOption, cutOption,
                       tableOption, allOption, groupOption});
    if (!parser.parse(QStringList{QStringLiteral("import")} + arguments.decoded))
        throw UsageError{parser.errorText()};
    const QStringList files = parser.positionalArguments();
    // The two operands are the card file to write and the source to read, and both must be
    // non-empty.
    if (files.size() != 2 || files.at(0).isEmpty() || files.at(1).isEmpty())
        throw UsageError{QStringLiteral("import needs a card FILE and a SOURCE file")};

    cardfile::ImportOptions options;
    if (parser.isSet(formatOption)) {
        const QString value = parser.value(formatOption).toLower();
        if (value == QLatin1String("csv"))
            options.format = cardfile::SourceFormat::Csv;
        else if (value == QLatin1String("vcard"))
            options.format = cardfile::SourceFormat::VCard;
        else if (value == QLatin1String("access"))
            options.format = cardfile::SourceFormat::Access;
        else
            throw UsageError{QStringLiteral("unknown format '%1'").arg(value)};
    }
    const QString encodingValue = parser.value(encodingOption);
    // "auto", in any letter case, leaves the encoding unset for the import to choose; any other
    // name must be known to encodingFromName.
    if (encodingValue.compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0) {
        options.encoding = cardfile::encodingFromName(encodingValue);
        if (!options.encoding)
            throw UsageError{QStringLiteral("unknown encoding '%1'").arg(encodingValue)};
    }
    for (const QString &map : parser.values(mapOption)) {
        // The split is at the last '=', so a header may itself hold '=': "A=B=Name" maps header
        // "A=B" to Name. eq must be above 0, so "=Name", a word with no '=', and an unknown column
        // name are all refused. A later --map for the same header key replaces an earlier one.
        const qsizetype eq = map.lastIndexOf(QLatin1Char('='));
        const int col = eq > 0 ? cardfile::columnForHeader(map.mid(eq + 1)) : -1;
        if (col < 0)
            throw UsageError{QStringLiteral("--map '%1' names no card column after '='").arg(map)};
        options.mapping.byHeader.insert(cardfile::headerKey(map.left(eq)), col);
    }
    // fileVersion gives the source's Jet version, or no value when it does not recognise the file
    // as Access. The path reaches it through QFile::encodeName as local file name bytes.
    const std::optional<cardfile::JetVersion> version =
        cardfile::JetReader::fileVersion(QFile::encodeName(files.at(1)));
    // An explicit --format decides; otherwise a source whose Jet version is known is treated as
    // Access.
    const bool access =
        options.format ? *options.format == cardfile::SourceFormat::Access : version.has_value();
    if (!access && (parser.isSet(tableOption) || parser.isSet(allOption)))
        throw UsageError{QStringLiteral("--table and --all are for Access files only")};
    // This is checked only when the version is known. With --format access on a file that
    // fileVersion does not recognise, --encoding is let through.
    if (access && options.encoding && version && *version != cardfile::JetVersion::Jet3)
        throw UsageError{QStringLiteral("--encoding is for text files and Access 97 (Jet 3) files; "
                                        "later Access files hold their text as Unicode")};
    options.table = parser.value(tableOption);
    options.allCards = parser.isSet(allOption);
    options.cut = parser.isSet(cutOption);
    options.dryRun = parser.isSet(dryRunOption);
    options.group = parser.value(groupOption);
    // This is how many first cards the import keeps for the dry-run list of names.
    options.firstCards = firstNamesShown;
    const bool given = options.encoding.has_value();
    // importCards calls this with the opened source. given is copied in so that the code page line
    // can say whether --encoding set the charset.
    options.sourceOpened = [given](const cardfile::SourceResult &source) {
        if (source.format == cardfile::SourceFormat::Access) {
            printOut(QStringLiteral("Format: Access, table %1\n").arg(source.table));
            // The text line appears only when the charset in use differs from the declared code
            // page written as CP plus its number. A source declaring 936 and read as CP936 prints
            // nothing, while one declaring 0 and read in another charset prints the reason.
            const QString declared = QStringLiteral("CP%1").arg(source.declaredCodePage);
            if (!source.textCharset.isEmpty() && source.textCharset != declared)
                printOut(QStringLiteral("Text: %1 (%2)\n")
                             .arg(source.textCharset, codePageReason(source, given)));
            return;
        }
        printOut(QStringLiteral("Encoding: %1 (%2)\n")
                     .arg(cardfile::encodingName(source.encoding.encoding),
                          encodingReason(source.encoding)));
        printOut(QStringLiteral("Format: %1\n")
                     .arg(source.format == cardfile::SourceFormat::VCard ? QStringLiteral("vCard")
                                                                         : QStringLiteral("CSV")));
    };

    const cardfile::ImportResult result =
        cardfile::importCards(files.at(0), {files.at(1)}, options);
    // The report concerns the single source passed above.
    const cardfile::SourceResult &source = result.sources.front();
    printReport(source, result.imported, options.dryRun);
    // memberships counts each card once per group it was put into.
    if (result.memberships > 0)
        printOut(QStringLiteral("Put into groups: %1 (a card counted once per group)\n")
                     .arg(result.memberships));
    // Too-long values mean nothing was imported. The command exits 1 after the full report, so the
    // user sees which values to shorten or to cut with --cut.
    if (!source.tooLong.empty()) {
        printError(QStringLiteral("%1 values are longer than their columns; nothing was imported. "
                                  "--cut cuts them")
                       .arg(source.tooLong.size()));
        return 1;
    }
    return 0;
}

} // namespace tools
