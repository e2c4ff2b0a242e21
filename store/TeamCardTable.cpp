#include "TeamCardTable.h"

#include "CardTable.h"
#include "PgConnection.h"
#include "PgError.h"

#include <QRegularExpression>

namespace store {

namespace {

// SQLSTATE codes of the failures that get texts of their own.
const QByteArray duplicateTable = QByteArrayLiteral("42P07");

QString about(const dataset::PgConnection &connection)
{
    return QStringLiteral("服务器：'%1'，数据库：'%2'")
        .arg(connection.serverName(), connection.databaseName());
}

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

// Table CardImage: a card's picture, as a card file keeps it (the card's ID,
// the JPEG file's bytes, the UTC time it was stored in ISO 8601 form). As on
// a file, no foreign key ties it to table Dept, so that Dept can still be
// emptied by TRUNCATE; a picture whose card is gone is never shown.
QString cardImageDeclaration()
{
    return QStringLiteral("CREATE TABLE CardImage (\n"
                          "    ID bigint PRIMARY KEY,\n"
                          "    Picture bytea NOT NULL,\n"
                          "    Stored text COLLATE \"C\" NOT NULL\n"
                          ")");
}

// Table CardGroup: the cards' groups, as a card file keeps them (a card's ID
// and a group's name per membership, and a row without ID per group). As with
// CardImage, no foreign key ties it to table Dept.
QStringList cardGroupDeclarations()
{
    return {QStringLiteral("CREATE TABLE CardGroup (\n"
                           "    ID bigint,\n"
                           "    Name varchar(32) COLLATE \"C\" NOT NULL\n"
                           ")"),
            QStringLiteral("CREATE UNIQUE INDEX CardGroupMember ON CardGroup (Name, ID)"),
            QStringLiteral("CREATE INDEX CardGroupCard ON CardGroup (ID)")};
}

// The trigger of table CardGroup announces on the cards' channel: a changed
// membership as a change of its card (a list of a group's cards gains or
// loses it), many as one reload, and every change of the groups as
// groupChangeNotice. A rename changes no card's membership: only the groups
// are announced.
QString groupNotifyFunction()
{
    return QStringLiteral(R"(CREATE OR REPLACE FUNCTION cardgroup_notify_changes() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    changed bigint;
    card bigint;
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        PERFORM pg_notify('%1', 'reload');
    ELSIF TG_OP <> 'UPDATE' THEN
        SELECT count(DISTINCT ID) INTO changed FROM changed_groups WHERE ID IS NOT NULL;
        IF changed > %2 THEN
            PERFORM pg_notify('%1', 'reload');
        ELSE
            FOR card IN SELECT DISTINCT ID FROM changed_groups WHERE ID IS NOT NULL ORDER BY ID
            LOOP
                PERFORM pg_notify('%1', 'update ' || card);
            END LOOP;
        END IF;
    END IF;
    PERFORM pg_notify('%1', '%3');
    RETURN NULL;
END
$$)")
        .arg(cardChangeChannel)
        .arg(cardChangeNoticeLimit)
        .arg(groupChangeNotice);
}

QStringList groupTriggers()
{
    const QString trigger =
        QStringLiteral("CREATE TRIGGER cardgroup_notify_%1 AFTER %2 ON CardGroup REFERENCING %3 "
                       "TABLE AS changed_groups FOR EACH STATEMENT EXECUTE FUNCTION "
                       "cardgroup_notify_changes()");
    return {trigger.arg(QStringLiteral("insert"), QStringLiteral("INSERT"), QStringLiteral("NEW")),
            trigger.arg(QStringLiteral("update"), QStringLiteral("UPDATE"), QStringLiteral("NEW")),
            trigger.arg(QStringLiteral("delete"), QStringLiteral("DELETE"), QStringLiteral("OLD")),
            QStringLiteral("CREATE TRIGGER cardgroup_notify_truncate AFTER TRUNCATE ON CardGroup "
                           "FOR EACH STATEMENT EXECUTE FUNCTION cardgroup_notify_changes()")};
}

void makeGroupTable(dataset::PgConnection &connection)
{
    for (const QString &statement : cardGroupDeclarations())
        connection.exec(statement);
    connection.exec(groupNotifyFunction());
    for (const QString &trigger : groupTriggers())
        connection.exec(trigger);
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

// The tables and the sequence a role gets rights on: table Dept, tables
// CardImage and CardGroup and the sequence that numbers the cards.
void grant(dataset::PgConnection &connection, const QString &role, const QString &tableRights,
           const QString &sequenceRights)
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
    connection.exec(
        QStringLiteral("GRANT %1 ON Dept, CardImage, CardGroup TO %2").arg(tableRights, quoted));
    if (!sequenceRights.isEmpty())
        connection.exec(QStringLiteral("GRANT %1 ON SEQUENCE %2 TO %3")
                            .arg(sequenceRights, cardNumberSequence(connection), quoted));
}

// A role named for a grant that the server does not have: an error before
// anything is made.
void requireRoles(dataset::PgConnection &connection, const TeamRoles &roles)
{
    for (const QString &role : roles.readers + roles.writers) {
        if (connection.exec(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = $1"), {role})
                .rowCount() == 0)
            throw dataset::DataSetError(
                QStringLiteral("数据库服务器上没有角色 '%1'，表 Dept 没有建立。"
                               "请先建立这个角色，或者改正角色名后再试。")
                    .arg(role) +
                about(connection));
    }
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

QString cardNumberSequence(dataset::PgConnection &connection)
{
    return connection.exec(QStringLiteral("SELECT pg_get_serial_sequence('Dept', 'id')"))
        .text(0, 0);
}

void makeTeamCardTables(dataset::PgConnection &connection, const TeamRoles &roles)
{
    requireRoles(connection, roles);
    QString making = QStringLiteral("Dept");
    try {
        connection.exec(QStringLiteral("CREATE TABLE Dept (\n    %1\n)").arg(columnsDeclaration()));
        connection.exec(notifyFunction());
        for (const QString &trigger : triggers())
            connection.exec(trigger);
        making = QStringLiteral("CardImage");
        connection.exec(cardImageDeclaration());
        making = QStringLiteral("CardGroup");
        makeGroupTable(connection);
    } catch (const dataset::PgError &error) {
        if (error.sqlState() == duplicateTable)
            throw dataset::DataSetError(
                QStringLiteral("数据库里已经有表 %1，没有做任何改动。").arg(making) +
                about(connection));
        throw;
    }
    for (const QString &reader : roles.readers)
        grant(connection, reader, QStringLiteral("SELECT"), QString());
    // Writers also remove cards for good (the deleted cards' purge) and set
    // the next card number after a copy that adds numbered cards.
    for (const QString &writer : roles.writers)
        grant(connection, writer, QStringLiteral("SELECT, INSERT, UPDATE, DELETE"),
              QStringLiteral("USAGE, SELECT, UPDATE"));
}

void createTeamCardTable(dataset::PgConnection &connection, const TeamRoles &roles)
{
    connection.exec(QStringLiteral("BEGIN"));
    try {
        makeTeamCardTables(connection, roles);
        connection.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        rollBack(connection);
        throw;
    }
}

void makeCardImageTable(dataset::PgConnection &connection)
{
    if (connection.exec(QStringLiteral("SELECT to_regclass('CardImage') IS NULL")).utf8(0, 0) ==
        "t")
        connection.exec(cardImageDeclaration());
}

void makeCardGroupTable(dataset::PgConnection &connection)
{
    if (connection.exec(QStringLiteral("SELECT to_regclass('CardGroup') IS NULL")).utf8(0, 0) ==
        "t")
        makeGroupTable(connection);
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
