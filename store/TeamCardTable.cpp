#include "TeamCardTable.h"

#include "CardTable.h"
#include "PgConnection.h"
#include "PgError.h"

#include <QRegularExpression>

namespace store {

namespace {

// SQLSTATE codes of the failures that get texts of their own.
const QByteArray duplicateTable = QByteArrayLiteral("42P07");
const QByteArray undefinedObject = QByteArrayLiteral("42704");

QString columnsDeclaration()
{
    QStringList columns{QStringLiteral("ID bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY")};
    for (const dataset::FieldDef &column : cardColumns()) {
        QString declaration =
            QStringLiteral("%1 varchar(%2) COLLATE \"C\"").arg(column.fieldName).arg(column.size);
        if (column.fieldName == QLatin1String("Del"))
            declaration += QStringLiteral(" DEFAULT '%1'").arg(liveFlag);
        columns.append(declaration);
    }
    return columns.join(QStringLiteral(",\n    "));
}

// The trigger function: per statement, a notice for each changed card, or one
// reload notice for many. Notices reach the listeners when the transaction
// commits, and not at all when it rolls back. An existing function of this
// name is one a table made earlier left behind; it is replaced.
QString notifyFunction()
{
    return QStringLiteral(R"(CREATE OR REPLACE FUNCTION dept_notify_changes() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    changed bigint;
    card bigint;
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        PERFORM pg_notify('%1', 'reload');
        RETURN NULL;
    END IF;
    SELECT count(*) INTO changed FROM changed_cards;
    IF changed > %2 THEN
        PERFORM pg_notify('%1', 'reload');
    ELSE
        FOR card IN SELECT ID FROM changed_cards ORDER BY ID LOOP
            PERFORM pg_notify('%1', lower(TG_OP) || ' ' || card);
        END LOOP;
    END IF;
    RETURN NULL;
END
$$)")
        .arg(cardChangeChannel)
        .arg(cardChangeNoticeLimit);
}

QStringList triggers()
{
    // A trigger with a transition table fires for one kind of statement only.
    const QString trigger = QStringLiteral(
        "CREATE TRIGGER dept_notify_%1 AFTER %2 ON Dept REFERENCING %3 TABLE AS changed_cards "
        "FOR EACH STATEMENT EXECUTE FUNCTION dept_notify_changes()");
    return {trigger.arg(QStringLiteral("insert"), QStringLiteral("INSERT"), QStringLiteral("NEW")),
            trigger.arg(QStringLiteral("update"), QStringLiteral("UPDATE"), QStringLiteral("NEW")),
            trigger.arg(QStringLiteral("delete"), QStringLiteral("DELETE"), QStringLiteral("OLD")),
            QStringLiteral("CREATE TRIGGER dept_notify_truncate AFTER TRUNCATE ON Dept "
                           "FOR EACH STATEMENT EXECUTE FUNCTION dept_notify_changes()")};
}

void grant(dataset::PgConnection &connection, const QString &role, const QString &rights)
{
    const QString quoted = connection.quoteIdentifier(role);
    // A role that cannot reach the table's schema could not use its rights:
    // it gets that too, but only when it lacks it, since only the schema's
    // owner may grant it.
    const dataset::PgResult usable = connection.exec(
        QStringLiteral("SELECT has_schema_privilege($1, current_schema(), 'USAGE')"), {role});
    if (usable.utf8(0, 0) != "t")
        connection.exec(
            QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2")
                .arg(connection.quoteIdentifier(
                         connection.exec(QStringLiteral("SELECT current_schema()")).text(0, 0)),
                     quoted));
    connection.exec(QStringLiteral("GRANT %1 ON Dept TO %2").arg(rights, quoted));
}

// Undoes the creation after a failure. A rollback that fails itself finds the
// connection broken, which has ended the transaction on the server anyway.
void rollBack(dataset::PgConnection &connection)
{
    try {
        if (connection.Connected())
            connection.exec(QStringLiteral("ROLLBACK"));
    } catch (const dataset::DataSetError &) {
    }
}

QString about(const dataset::PgConnection &connection)
{
    return QStringLiteral("服务器：'%1'，数据库：'%2'")
        .arg(connection.serverName(), connection.databaseName());
}

} // namespace

std::optional<CardChange> parseCardChange(const QString &payload)
{
    if (payload == QLatin1String("reload"))
        return CardChange();
    static const QRegularExpression notice(
        QStringLiteral("^(insert|update|delete) ([1-9][0-9]*)$"));
    const QRegularExpressionMatch match = notice.match(payload);
    bool ok = false;
    const long long id = match.hasMatch() ? match.captured(2).toLongLong(&ok) : 0;
    if (!ok)
        return std::nullopt;
    const QString kind = match.captured(1);
    return CardChange{kind == QLatin1String("insert")   ? CardChange::Kind::Added
                      : kind == QLatin1String("update") ? CardChange::Kind::Changed
                                                        : CardChange::Kind::Removed,
                      id};
}

void createTeamCardTable(dataset::PgConnection &connection, const TeamRoles &roles)
{
    connection.exec(QStringLiteral("BEGIN"));
    QString role;
    try {
        connection.exec(QStringLiteral("CREATE TABLE Dept (\n    %1\n)").arg(columnsDeclaration()));
        connection.exec(notifyFunction());
        for (const QString &trigger : triggers())
            connection.exec(trigger);
        for (const QString &reader : roles.readers) {
            role = reader;
            grant(connection, reader, QStringLiteral("SELECT"));
        }
        for (const QString &writer : roles.writers) {
            role = writer;
            grant(connection, writer, QStringLiteral("SELECT, INSERT, UPDATE"));
        }
        connection.exec(QStringLiteral("COMMIT"));
    } catch (const dataset::PgError &error) {
        rollBack(connection);
        if (error.sqlState() == duplicateTable)
            throw dataset::DataSetError(QStringLiteral("数据库里已经有表 Dept，没有做任何改动。") +
                                        about(connection));
        if (error.sqlState() == undefinedObject && !role.isEmpty())
            throw dataset::DataSetError(
                QStringLiteral("数据库服务器上没有角色 '%1'，表 Dept 没有建立。"
                               "请先建立这个角色，或者改正角色名后再试。")
                    .arg(role) +
                about(connection));
        throw;
    } catch (...) {
        rollBack(connection);
        throw;
    }
}

QString containsCondition(const QString &column, int parameter)
{
    // ILIKE folds case through the column's collation, which for "C" folds
    // only A to Z; ESCAPE '' leaves the backslash without a meaning of its own.
    return QStringLiteral("%1 ILIKE $%2 ESCAPE ''").arg(column).arg(parameter);
}

QString containsPattern(const QString &text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

} // namespace store
