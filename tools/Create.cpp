// namecards-db create FILE [--demo]
// namecards-db create SERVER [--readers ROLE]... [--writers ROLE]...

#include "CardFile.h"
#include "Commands.h"
#include "Connection.h"
#include "DemoCards.h"
#include "Error.h"
#include "PgConnection.h"
#include "TeamCardTable.h"

#include <QCommandLineParser>

namespace tools {

namespace {

// Each option names one role, exactly as written (letter case, spaces and
// commas included), as the server's own role names may hold any of them.
int createOnServer(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Single-dash words are read as long options, so -readers works the same as --readers.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption readersOption(QStringLiteral("readers"), QString(),
                                           QStringLiteral("ROLE"));
    const QCommandLineOption writersOption(QStringLiteral("writers"), QString(),
                                           QStringLiteral("ROLE"));
    parser.addOptions({readersOption, writersOption});
    // QCommandLineParser takes the first element as the program name, so "create" goes in front to
    // keep the first real argument an operand.
    if (!parser.parse(QStringList{QStringLiteral("create")} + arguments))
        throw UsageError{parser.errorText()};
    const QStringList operands = parser.positionalArguments();
    // The only operand is the connection string; roles come only through the options.
    if (operands.size() != 1)
        throw UsageError{QStringLiteral("create takes one server connection, not %1 operands")
                             .arg(operands.size())};
    store::TeamRoles roles;
    roles.readers = parser.values(readersOption);
    roles.writers = parser.values(writersOption);
    // Every role is checked before any connection is made, so an empty --readers or --writers
    // value stops the command before a table is created.
    for (const QString &role : roles.readers + roles.writers)
        if (role.isEmpty())
            throw UsageError{QStringLiteral("a role name is empty")};

    dataset::PgConnection connection;
    connection.ConnectionString = operands.first();
    store::createTeamCardTable(connection, roles);
    printOut(QStringLiteral("Created the card tables Dept and CardImage in database %1 on "
                            "server %2.\n")
                 .arg(connection.databaseName(), connection.serverName()));
    // These lines only repeat the roles, one line per role, in the order they were given.
    for (const QString &reader : roles.readers)
        printOut(QStringLiteral("Role \"%1\" may read the cards.\n").arg(reader));
    for (const QString &writer : roles.writers)
        printOut(
            QStringLiteral("Role \"%1\" may read, add, change and remove cards.\n").arg(writer));
    return 0;
}

} // namespace

int runCreate(const Arguments &arguments)
{
    // If any decoded word looks like a server connection string, the whole command, options
    // included, takes the server path; otherwise the words are read as a card file command.
    for (const QString &word : arguments.decoded)
        if (dataset::Connection::isServerString(word))
            return createOnServer(arguments.decoded);
    // The file path is taken from the raw bytes of the arguments, not from the decoded text.
    const Words words(arguments.bytes);
    words.allowOptions({"--demo"});
    // An empty operand list gets its own message here, before files() looks at the operands.
    if (words.operands.isEmpty())
        throw UsageError{QStringLiteral("create needs a FILE")};
    const QByteArray file = words.files("create", 1, "one FILE").first();
    // Without --demo the file is created with no cards, and the message then reports 0 cards.
    const std::vector<cardfile::Card> cards =
        words.options.contains("--demo") ? cardfile::demoCards() : std::vector<cardfile::Card>();
    cardfile::createCardFile(file, cards);
    printOut(QStringLiteral("Created %1 with %2 cards.\n")
                 .arg(cardfile::displayName(file))
                 .arg(cards.size()));
    return 0;
}

} // namespace tools
