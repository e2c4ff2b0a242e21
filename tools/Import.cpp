#include "CardHeaders.h"
#include "CardSource.h"
#include "CardTable.h"
#include "Connection.h"
#include "DataSetError.h"
#include "Report.h"
#include "Statement.h"
#include "TextInput.h"
#include "TextSize.h"
#include "Transfer.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QStringEncoder>
#include <array>
#include <cstdio>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace tools {

namespace {

enum class Format
{
    Csv,
    VCard
};

// Puts the cards read into table Dept, one transaction for all, checking each
// value against its column first.
class Importer : public CardSink
{
public:
    Importer(sqlite3 *db, const QString &path, bool dryRun, bool cut, const QString &unit)
        : m_db(db), m_path(path), m_dryRun(dryRun), m_cut(cut), m_unit(unit)
    {
        if (m_dryRun)
            return;
        exec("BEGIN IMMEDIATE");
        m_inTransaction = true;
        QStringList parameters;
        for (int c = 0; c < column::Count; ++c)
            parameters.append(QStringLiteral("?"));
        const QByteArray sql = QStringLiteral("INSERT INTO Dept (%1) VALUES (%2)")
                                   .arg(cardColumnList(), parameters.join(QLatin1Char(',')))
                                   .toUtf8();
        m_insert.emplace(m_db, sql, QStringLiteral("Cannot write '%1'").arg(m_path));
    }
    ~Importer() override
    {
        m_insert.reset();
        if (m_inTransaction)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Importer(const Importer &) = delete;
    Importer &operator=(const Importer &) = delete;

    void add(int number, Card card) override
    {
        ++m_read;
        if (m_firstNames.size() < firstNamesShown) {
            const std::optional<QString> &name = card[column::Name];
            m_firstNames.append(
                QStringLiteral("%1 %2: %3")
                    .arg(m_unit)
                    .arg(number)
                    .arg(name && !name->isEmpty() ? *name : QStringLiteral("(no name)")));
        }
        bool empty = true;
        for (int c = 0; c < column::Del; ++c)
            empty = empty && (!card[std::size_t(c)] || card[std::size_t(c)]->isEmpty());
        if (empty) {
            ++m_refused;
            m_notes.append(QStringLiteral("%1 %2: no values; skipped").arg(m_unit).arg(number));
            return;
        }
        bool fits = true;
        for (int c = 0; c < column::Del; ++c) {
            std::optional<QString> &value = card[std::size_t(c)];
            if (!value)
                continue;
            const dataset::FieldDef &def = store::cardColumns()[std::size_t(c)];
            const int size = dataset::textSize(def.kind, *value);
            if (size <= def.size)
                continue;
            const QString unit = def.kind == dataset::TextKind::Wide
                                     ? QStringLiteral("characters (UTF-16 units)")
                                     : QStringLiteral("GB18030 bytes");
            const QString report = QStringLiteral("%1 %2: %3 \"%4\" is %5 %6 long; the column "
                                                  "holds %7")
                                       .arg(m_unit)
                                       .arg(number)
                                       .arg(def.fieldName, *value)
                                       .arg(size)
                                       .arg(unit)
                                       .arg(def.size);
            if (m_cut) {
                value = dataset::cutToSize(def.kind, *value, def.size);
                m_cuts.append(report + QStringLiteral("; cut to \"%1\"").arg(*value));
            } else {
                m_oversize.append(report);
                fits = false;
            }
        }
        if (!fits) {
            ++m_refused;
            return;
        }
        card[column::Del] = store::liveFlag;
        ++m_accepted;
        if (!m_insert || !m_oversize.isEmpty())
            return;
        for (int c = 0; c < column::Count; ++c) {
            const std::optional<QString> &value = card[std::size_t(c)];
            if (!value) {
                m_insert->bindNull(c + 1);
                continue;
            }
            // Encoded into a buffer kept for the column, so that SQLite may read
            // the text in place until the next card.
            std::string &buffer = m_buffers[std::size_t(c)];
            buffer.resize(std::size_t(m_utf8.requiredSpace(value->size())));
            const char *end = m_utf8.appendToBuffer(buffer.data(), *value);
            m_insert->bindText(c + 1, buffer.data(), int(end - buffer.data()));
        }
        m_insert->step();
        m_insert->reset();
    }
    void mapped(const QString &line) override { m_mapping.append(line); }
    void unmapped(const QString &header) override { m_unmapped.append(header); }
    void note(const QString &text) override { m_notes.append(text); }

    // Commits when every card fits; returns whether the cards were imported.
    bool finish()
    {
        if (!m_oversize.isEmpty() || m_dryRun)
            return false;
        m_insert.reset();
        exec("COMMIT");
        m_inTransaction = false;
        return true;
    }

    // detected names the encoding when detection chose it, else is empty.
    void report(bool imported, const QString &detected) const
    {
        const auto section = [](const QString &title, const QStringList &lines) {
            if (lines.isEmpty())
                return;
            printOut(title + QStringLiteral(":\n"));
            for (const QString &line : lines)
                printOut(QStringLiteral("  %1\n").arg(line));
        };
        section(QStringLiteral("Mapping"), m_mapping);
        section(QStringLiteral("Unmapped, ignored"), m_unmapped);
        section(QStringLiteral("Notes"), m_notes);
        section(QStringLiteral("Cut"), m_cuts);
        section(QStringLiteral("Too long"), m_oversize);
        if (m_dryRun)
            section(QStringLiteral("First names"), m_firstNames);
        printOut(QStringLiteral("Read: %1, imported: %2, refused: %3\n")
                     .arg(m_read)
                     .arg(imported ? m_accepted : 0)
                     .arg(m_refused));
        if (m_dryRun)
            printOut(QStringLiteral("Dry run: %1 cards would be imported; nothing was written.\n")
                         .arg(m_oversize.isEmpty() ? m_accepted : 0));
        if (!detected.isEmpty())
            printOut(QStringLiteral("The encoding %1 was chosen by detection: check that the %2 "
                                    "read right; --encoding sets another.\n")
                         .arg(detected, m_dryRun
                                            ? QStringLiteral("names above")
                                            : QStringLiteral("imported names (--dry-run lists the "
                                                             "first ones before importing)")));
    }

    int oversize() const { return int(m_oversize.size()); }

private:
    // How many names a dry run shows, so that the user sees the text decoded
    // right before importing.
    static constexpr int firstNamesShown = 5;

    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    [[noreturn]] void fail()
    {
        throw dataset::DataSetError(QStringLiteral("Cannot write '%1': %2")
                                        .arg(m_path, QString::fromUtf8(sqlite3_errmsg(m_db))));
    }

    sqlite3 *m_db;
    QString m_path;
    bool m_dryRun;
    bool m_cut;
    QString m_unit;
    std::optional<dataset::Statement> m_insert;
    QStringEncoder m_utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    std::array<std::string, column::Count> m_buffers;
    bool m_inTransaction = false;
    int m_read = 0;
    int m_accepted = 0;
    int m_refused = 0;
    QStringList m_mapping;
    QStringList m_unmapped;
    QStringList m_notes;
    QStringList m_cuts;
    QStringList m_oversize;
    QStringList m_firstNames;
};

int usageError(const QString &problem)
{
    printErrorText(
        QStringLiteral("namecards-db import: %1\n"
                       "Usage: namecards-db import FILE SOURCE [--format csv|vcard] "
                       "[--encoding auto|utf-8|gb18030|big5|utf-16] [--map HEADER=COLUMN] "
                       "[--dry-run] [--cut]\n")
            .arg(problem));
    return 2;
}

bool startsAsVCard(const QByteArray &text)
{
    return text.trimmed().left(11).toUpper() == "BEGIN:VCARD";
}

// A vCard file's encoding applies only to the values that name no charset,
// outside vCards 4.0, and only once their lines are unfolded: a fold may
// fall inside a UTF-8 character. They are UTF-8 when they are valid UTF-8;
// only otherwise does the detector choose, from a sample of them.
void chooseVCardEncoding(TextInput &input)
{
    const ChunkReader bytes = [&input](QByteArray &chunk) { return input.readBytes(chunk); };
    bool utf8 = true;
    vCardTextOfTheFile(bytes, [&utf8](const QByteArray &text) {
        utf8 = isUtf8(text);
        return utf8;
    });
    input.rewind();
    if (utf8) {
        input.setEncoding({TextEncoding::Utf8, QStringLiteral("valid UTF-8"), false});
        return;
    }
    QByteArray sample;
    vCardTextOfTheFile(bytes, [&sample](const QByteArray &text) {
        sample.append(text).append('\n');
        return sample.size() < detectorSample;
    });
    input.rewind();
    input.setEncoding(detectEncoding(sample));
}

} // namespace

int runImport(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption formatOption(QStringLiteral("format"), QString(),
                                          QStringLiteral("format"));
    const QCommandLineOption encodingOption(QStringLiteral("encoding"), QString(),
                                            QStringLiteral("encoding"), QStringLiteral("auto"));
    const QCommandLineOption mapOption(QStringLiteral("map"), QString(),
                                       QStringLiteral("HEADER=COLUMN"));
    const QCommandLineOption dryRunOption(QStringLiteral("dry-run"));
    const QCommandLineOption cutOption(QStringLiteral("cut"));
    parser.addOptions({formatOption, encodingOption, mapOption, dryRunOption, cutOption});
    if (!parser.parse(QStringList{QStringLiteral("import")} + arguments))
        return usageError(parser.errorText());
    const QStringList files = parser.positionalArguments();
    if (files.size() != 2 || files.at(0).isEmpty() || files.at(1).isEmpty())
        return usageError(QStringLiteral("needs a card FILE and a SOURCE file"));

    std::optional<Format> format;
    if (parser.isSet(formatOption)) {
        const QString value = parser.value(formatOption).toLower();
        if (value == QLatin1String("csv"))
            format = Format::Csv;
        else if (value == QLatin1String("vcard"))
            format = Format::VCard;
        else
            return usageError(QStringLiteral("unknown format '%1'").arg(value));
    }
    std::optional<TextEncoding> encoding;
    const QString encodingValue = parser.value(encodingOption);
    if (encodingValue.compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0) {
        encoding = encodingFromName(encodingValue);
        if (!encoding)
            return usageError(QStringLiteral("unknown encoding '%1'").arg(encodingValue));
    }
    QHash<QString, int> overrides;
    for (const QString &map : parser.values(mapOption)) {
        const qsizetype eq = map.lastIndexOf(QLatin1Char('='));
        const int col = eq > 0 ? columnForHeader(map.mid(eq + 1)) : -1;
        if (col < 0)
            return usageError(QStringLiteral("--map '%1' names no card column after '='").arg(map));
        overrides.insert(map.left(eq).trimmed().toCaseFolded(), col);
    }

    const QString &file = files.at(0);
    const QString &source = files.at(1);
    return runReporting([&] {
        dataset::Connection connection;
        openCardFile(connection, file);
        TextInput input(source, encoding);
        if (!format) {
            QByteArray head;
            input.readBytes(head);
            input.rewind();
            format = startsAsVCard(head) ? Format::VCard : Format::Csv;
        }
        if (!input.known()) {
            if (*format == Format::VCard)
                chooseVCardEncoding(input);
            else
                input.detect();
        }
        printOut(QStringLiteral("Encoding: %1 (%2)\n")
                     .arg(encodingName(input.encoding()), input.reason()));
        printOut(
            QStringLiteral("Format: %1\n")
                .arg(*format == Format::VCard ? QStringLiteral("vCard") : QStringLiteral("CSV")));

        Importer importer(
            connection.handle(), file, parser.isSet(dryRunOption), parser.isSet(cutOption),
            *format == Format::VCard ? QStringLiteral("vCard") : QStringLiteral("record"));
        if (*format == Format::VCard)
            readVCards([&input](QByteArray &chunk) { return input.readBytes(chunk); },
                       input.encoding(), importer);
        else
            readCsvCards([&input](QByteArray &chunk) { return input.read(chunk); }, overrides,
                         importer);
        if (input.hadDecodingErrors())
            importer.note(QStringLiteral("some bytes are not %1; they read as U+FFFD")
                              .arg(encodingName(input.encoding())));
        const bool imported = importer.finish();
        importer.report(imported, input.detected() ? encodingName(input.encoding()) : QString());
        if (importer.oversize() > 0) {
            printErrorText(QStringLiteral("namecards-db: %1 values are longer than their columns; "
                                          "nothing was imported. --cut cuts them\n")
                               .arg(importer.oversize()));
            return 1;
        }
        return 0;
    });
}

} // namespace tools
