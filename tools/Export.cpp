#include "CardHeaders.h"
#include "Commands.h"
#include "Connection.h"
#include "DataSetError.h"
#include "OpenCardFile.h"
#include "Statement.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

namespace {

constexpr qsizetype flushSize = 1 << 16;
constexpr qsizetype foldOctets = 75;

// A CSV field: NULL as nothing, the empty text as "", quoted when it holds a
// comma, a quote or a line break.
void appendCsvField(QString &line, const std::optional<QString> &value)
{
    if (!value)
        return;
    if (value->isEmpty() || value->contains(QLatin1Char(',')) ||
        value->contains(QLatin1Char('"')) || value->contains(QLatin1Char('\n')) ||
        value->contains(QLatin1Char('\r'))) {
        QString quoted = *value;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        line += QLatin1Char('"') + quoted + QLatin1Char('"');
    } else {
        line += *value;
    }
}

QString vcardEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char(',') || ch == QLatin1Char(';'))
            out += QLatin1Char('\\') + ch;
        else if (ch == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += ch;
    }
    return out;
}

// A content line folded at 75 octets, never inside a UTF-8 sequence.
void appendFolded(QByteArray &out, const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    qsizetype start = 0;
    qsizetype room = foldOctets;
    while (bytes.size() - start > room) {
        qsizetype end = start + room;
        while (end > start && (uchar(bytes.at(end)) & 0xC0) == 0x80)
            --end;
        out += bytes.mid(start, end - start);
        out += "\r\n ";
        start = end;
        room = foldOctets - 1;
    }
    out += bytes.mid(start);
    out += "\r\n";
}

bool present(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

void appendVCard(QByteArray &out, const cardfile::Card &card, bool withFlag)
{
    const auto value = [&card](int col) {
        return vcardEscape(card[std::size_t(col)].value_or(QString()));
    };
    const auto property = [&](const char *name, int col) {
        if (present(card[std::size_t(col)]))
            appendFolded(out, QString::fromLatin1(name) + QLatin1Char(':') + value(col));
    };
    out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    appendFolded(out, QStringLiteral("N:%1;;;;").arg(value(column::Name)));
    appendFolded(out, QStringLiteral("FN:%1").arg(value(column::Name)));
    if (present(card[column::Dept]) || present(card[column::Part]))
        appendFolded(out,
                     QStringLiteral("ORG:%1;%2").arg(value(column::Dept), value(column::Part)));
    property("TITLE", column::Job);
    property("TEL;TYPE=WORK,VOICE", column::JPhone);
    property("TEL;TYPE=WORK,FAX", column::Fax);
    property("TEL;TYPE=HOME,VOICE", column::HPhone);
    property("TEL;TYPE=CELL", column::Moblio);
    if (present(card[column::JAddress]) || present(card[column::City]))
        appendFolded(out, QStringLiteral("ADR;TYPE=WORK:;;%1;%2;;;")
                              .arg(value(column::JAddress), value(column::City)));
    if (present(card[column::HAddress]))
        appendFolded(out, QStringLiteral("ADR;TYPE=HOME:;;%1;;;;").arg(value(column::HAddress)));
    property("URL", column::WWW);
    property("EMAIL;TYPE=INTERNET", column::E_Mail);
    property("NOTE", column::Des);
    if (withFlag)
        property("X-NAMECARDS-DELETED", column::Del);
    out += "END:VCARD\r\n";
}

// Moves the finished file into place: over an existing OUT only when asked.
void moveIntoPlace(const QString &from, const QString &to, bool replace)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (replace) {
        if (::rename(source.constData(), target.constData()) == 0)
            return;
    } else {
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE) == 0)
            return;
        if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
            // No RENAME_NOREPLACE here: a hard link never replaces either.
            if (::link(source.constData(), target.constData()) == 0) {
                ::unlink(source.constData());
                return;
            }
        }
    }
    if (errno == EEXIST)
        throw dataset::DataSetError(
            QStringLiteral("'%1' already exists; it was left as it is (--force replaces it)")
                .arg(to));
    throw dataset::DataSetError(QStringLiteral("Cannot write '%1': %2")
                                    .arg(to, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

int runExport(const Arguments &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption formatOption(QStringLiteral("format"), QString(),
                                          QStringLiteral("format"));
    const QCommandLineOption encodingOption(QStringLiteral("encoding"), QString(),
                                            QStringLiteral("encoding"), QStringLiteral("utf-8"));
    const QCommandLineOption allOption(QStringLiteral("all"));
    const QCommandLineOption forceOption(QStringLiteral("force"));
    parser.addOptions({formatOption, encodingOption, allOption, forceOption});
    if (!parser.parse(QStringList{QStringLiteral("export")} + arguments.decoded))
        throw UsageError{parser.errorText()};
    const QStringList files = parser.positionalArguments();
    if (files.size() != 2 || files.at(0).isEmpty() || files.at(1).isEmpty())
        throw UsageError{QStringLiteral("export needs a card FILE and an OUT file")};
    const QString &file = files.at(0);
    const QString &out = files.at(1);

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
    if (vcard && gb18030)
        throw UsageError{QStringLiteral("a vCard file is always UTF-8")};
    const bool all = parser.isSet(allOption);
    const bool force = parser.isSet(forceOption);

    {
        const QFileInfo outInfo(out);
        if (!force && (outInfo.exists() || outInfo.isSymLink()))
            throw dataset::DataSetError(
                QStringLiteral("'%1' already exists; it was left as it is (--force replaces it)")
                    .arg(out));
        dataset::Connection connection;
        cardfile::openCardTable(connection, file, cardfile::Access::ReadWrite);
        sqlite3 *db = connection.handle();
        const QByteArray sql = QStringLiteral("SELECT %1 FROM Dept%2 ORDER BY rowid")
                                   .arg(cardfile::cardColumnNames().join(QLatin1Char(',')),
                                        all ? QString() : QStringLiteral(" WHERE del='否'"))
                                   .toUtf8();
        const dataset::Statement cards(db, sql);
        sqlite3_stmt *stmt = cards;

        QTemporaryFile temporary(outInfo.absolutePath() + QStringLiteral("/.") +
                                 outInfo.fileName() + QStringLiteral(".XXXXXX.tmp"));
        if (!temporary.open())
            throw dataset::DataSetError(QStringLiteral("Cannot write in the folder of '%1': %2")
                                            .arg(out, temporary.errorString()));
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(temporary.handle(), 0666 & ~mask);

        QStringEncoder encoder(gb18030 ? "GB18030" : "UTF-8");
        QByteArray buffer;
        const auto flush = [&](bool always) {
            if (!always && buffer.size() < flushSize)
                return;
            if (temporary.write(buffer) != buffer.size())
                throw dataset::DataSetError(
                    QStringLiteral("Cannot write '%1': %2").arg(out, temporary.errorString()));
            buffer.clear();
        };
        if (!vcard) {
            if (!gb18030)
                buffer += "\xEF\xBB\xBF";
            QStringList header = cardCaptions();
            if (all)
                header.append(deletedCaption);
            buffer +=
                QByteArray(encoder.encode(header.join(QLatin1Char(',')) + QStringLiteral("\r\n")));
        }
        int count = 0;
        cardfile::Card card(column::Count);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int c = 0; c < column::Count; ++c) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                if (text)
                    card[std::size_t(c)] = QString::fromUtf8(text, sqlite3_column_bytes(stmt, c));
                else
                    card[std::size_t(c)].reset();
            }
            if (vcard) {
                appendVCard(buffer, card, all);
            } else {
                QString line;
                const int columns = all ? column::Count : column::Del;
                for (int c = 0; c < columns; ++c) {
                    if (c > 0)
                        line += QLatin1Char(',');
                    appendCsvField(line, card[std::size_t(c)]);
                }
                line += QStringLiteral("\r\n");
                buffer += QByteArray(encoder.encode(line));
            }
            ++count;
            flush(false);
        }
        if (rc != SQLITE_DONE)
            throw dataset::DataSetError(QStringLiteral("Cannot read '%1': %2")
                                            .arg(file, QString::fromUtf8(sqlite3_errmsg(db))));
        flush(true);
        if (!temporary.flush() || ::fsync(temporary.handle()) != 0)
            throw dataset::DataSetError(
                QStringLiteral("Cannot write '%1': %2").arg(out, temporary.errorString()));
        moveIntoPlace(temporary.fileName(), outInfo.absoluteFilePath(), force);
        temporary.setAutoRemove(false);
        printOut(QStringLiteral("Exported %1 cards to %2 (%3, %4).\n")
                     .arg(count)
                     .arg(out, vcard ? QStringLiteral("vCard 3.0") : QStringLiteral("CSV"),
                          vcard     ? QStringLiteral("UTF-8")
                          : gb18030 ? QStringLiteral("GB18030")
                                    : QStringLiteral("UTF-8 with byte-order mark")));
        return 0;
    }
}

} // namespace tools
