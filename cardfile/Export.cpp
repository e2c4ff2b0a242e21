/*
 * Writes the cards of a card file, in key order, to a device as CSV or vCard, or to a new file
 * through the second overload. The card file is opened read-only, and the requested keys are
 * sorted. Group names are joined into each row only when exportsGroups finds a member among the
 * exported cards. Rows are converted into a buffer that is written out every 64 KiB, and failed
 * reads become CannotRead. The file overload commits the NewFile only after a full export.
 */
#include "Export.h"

#include "CardGroups.h"
#include "CardTable.h"
#include "Connection.h"
#include "DataSetError.h"
#include "Error.h"
#include "OpenCardFile.h"
#include "StoreStatement.h"
#include "VCardWriter.h"

#include <QFile>
#include <algorithm>

namespace cardfile {

namespace {

// How much is gathered before it is written out.
constexpr qsizetype flushSize = 1 << 16;

// Whether a card the export writes is in a group: only then do the cards'
// groups go with them.
bool exportsGroups(dataset::Connection &connection, const ExportOptions &options,
                   const std::vector<long long> &ids)
{
    if (!hasCardGroupTable(connection))
        return false;
    // Without ids, LIMIT 1 is enough because any live member row settles the answer; with ids,
    // every distinct member key is fetched and looked up in the sorted ids.
    dataset::StoreStatement members(
        connection,
        QStringLiteral("SELECT DISTINCT g.ID FROM CardGroup g JOIN Dept d ON d.ID = g.ID%1%2")
            .arg(options.withDeleted ? QString() : QStringLiteral(" WHERE d.Del = ?"),
                 options.ids ? QString() : QStringLiteral(" LIMIT 1")));
    if (!options.withDeleted)
        members.bindText(1, store::liveFlag);
    bool found = false;
    members.forEachRow([&] {
        // Once found is true, the short-circuit skips the search for the remaining rows.
        found =
            found || !options.ids || std::binary_search(ids.begin(), ids.end(), members.integer(0));
    });
    return found;
}

// The names of a card's groups, as the export statement joins them.
QString joinedGroups(const dataset::Connection &connection)
{
    return connection.isServer()
               ? QStringLiteral("(SELECT string_agg(g.Name, chr(31)) FROM CardGroup g WHERE "
                                "g.ID = Dept.ID)")
               : QStringLiteral("(SELECT group_concat(g.Name, char(31)) FROM CardGroup g WHERE "
                                "g.ID = Dept.ID)");
}

} // namespace

ExportResult exportCards(const QString &path, QIODevice &out, const ExportOptions &options,
                         const Progress &progress)
{
    dataset::Connection connection;
    openCardTable(connection, path, Access::ReadOnly);

    std::vector<long long> ids = options.ids.value_or(std::vector<long long>());
    std::sort(ids.begin(), ids.end());
    ProgressMeter meter(progress);
    const QString key = keyColumn(connection);
    // The meter's total is the largest key, and each row's key is set as its position; since rows
    // come in key order, progress only rises, skipped rows included.
    setTotalToLargestKey(connection, meter);
    const bool withGroups =
        usingCardFile(connection, path, [&] { return exportsGroups(connection, options, ids); });
    // The result columns are the key at 0, the card columns at 1 to column::Count, and the joined
    // groups at column::Count + 1 when withGroups is set.
    dataset::StoreStatement cards(
        connection,
        QStringLiteral("SELECT %1, %2%4 FROM Dept%3 ORDER BY %1")
            .arg(key, cardColumnNames().join(QLatin1Char(',')),
                 options.withDeleted ? QString() : QStringLiteral(" WHERE del=?"),
                 withGroups ? QStringLiteral(", ") + joinedGroups(connection) : QString()));
    if (!options.withDeleted)
        cards.bindText(1, store::liveFlag);

    const bool vcard = options.format == ExportOptions::Format::VCard;
    CsvWriter csv(options.encoding, options.withDeleted, withGroups);
    const VCardWriter vcards(options.withDeleted);
    QByteArray buffer;
    // flush(false) writes only once the buffer holds 65536 bytes or more, while flush(true) writes
    // whatever remains. A short write throws with an empty path, which the file overload then
    // fills in.
    const auto flush = [&](bool always) {
        if (!always && buffer.size() < flushSize)
            return;
        if (out.write(buffer) != buffer.size())
            throw Error(Error::Kind::CannotWrite, QString(), out.errorString());
        buffer.clear();
    };
    if (!vcard)
        buffer += csv.header();
    ExportResult result;
    Card card(column::Count);
    QStringList groups;
    try {
        cards.forEachRow([&] {
            const long long id = cards.integer(0);
            meter.set(id);
            if (options.ids && !std::binary_search(ids.begin(), ids.end(), id))
                return;
            for (int c = 0; c < column::Count; ++c) {
                // A NULL column stays an empty optional, so it remains distinct from an empty
                // text.
                if (cards.isNull(c + 1)) {
                    card[std::size_t(c)].reset();
                    continue;
                }
                const std::string_view text = cards.utf8(c + 1);
                card[std::size_t(c)] = QString::fromUtf8(text.data(), qsizetype(text.size()));
            }
            groups.clear();
            if (withGroups && !cards.isNull(column::Count + 1)) {
                groups = cards.text(column::Count + 1).split(QChar(31));
                sortGroupNames(groups);
            }
            if (vcard)
                vcards.append(buffer, card, groups);
            else
                csv.append(buffer, card, groups);
            ++result.cards;
            flush(false);
        });
    } catch (const dataset::PgError &error) {
        // Only statement failures on a server become CannotRead naming the database; other server
        // errors pass on unchanged.
        if (error.kind() != dataset::PgError::Kind::Statement)
            throw;
        throw Error(Error::Kind::CannotRead, connection.databasePath(), error.message());
    } catch (const dataset::DataSetError &error) {
        throw Error(Error::Kind::CannotRead, path, error.message());
    }
    flush(true);
    return result;
}

ExportResult exportCards(const QString &path, const QString &target, NewFile::Replace replace,
                         const ExportOptions &options, const Progress &progress)
{
    // The NewFile is made before the card file is opened, so the target is checked first.
    NewFile file(QFile::encodeName(target), replace);
    ExportResult result;
    try {
        result = exportCards(path, file.device(), options, progress);
    } catch (const Error &error) {
        if (error.kind != Error::Kind::CannotWrite)
            throw;
        // The inner call has no target name, so its CannotWrite is thrown again with target as the
        // path.
        throw Error(Error::Kind::CannotWrite, target, error.reason);
    }
    // Commit is reached only when no exception escaped, so a failure or cancel leaves no file.
    file.commit();
    return result;
}

} // namespace cardfile
