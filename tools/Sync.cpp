// namecards-db sync FILE URL [--user NAME] [--password-file F] [--first upload|download|both]

#include "CardSync.h"
#include "Commands.h"
#include "DavClient.h"
#include "DavError.h"
#include "Discovery.h"

#include <QCommandLineParser>
#include <QFile>

namespace tools {

namespace {

// The first line of the password file, without its line end.
QString passwordFrom(const QString &path)
{
    // A password file that cannot be opened is reported as a Login error, so runSync prints it
    // through the same catch as other login failures.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw carddav::DavError(
            carddav::DavError::Kind::Login,
            QStringLiteral("无法读取密码文件 %1（%2）。").arg(path, file.errorString()));
    // Only the first line is read, and an empty file gives an empty password. Every trailing CR
    // and LF is removed, so "secret\r\n" gives "secret"; spaces and tabs are kept.
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// The one address book at the address; several are listed for the user to
// choose from.
QUrl addressBookAt(const QUrl &address, const QString &user, const QString &password)
{
    // Discovery uses the same credentials that syncCards later uses for the chosen book.
    carddav::DavClient client(user, password);
    const std::vector<carddav::AddressBook> books = carddav::findAddressBooks(client, address);
    // Only exactly one book is used. With zero or several, the DavError lists each book's URL and
    // name; with zero the count is 0 and the list is empty.
    if (books.size() == 1)
        return books.front().url;
    QStringList names;
    for (const carddav::AddressBook &book : books)
        names.append(QStringLiteral("  %1 %2").arg(book.url.toDisplayString(), book.name));
    throw carddav::DavError(
        carddav::DavError::Kind::NoAddressBook,
        QStringLiteral("服务器上有 %1 个通讯录，请用其中一个的完整地址作 URL：\n%2")
            .arg(books.size())
            .arg(names.join(QLatin1Char('\n'))));
}

} // namespace

int runSync(const Arguments &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("The login."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption passwordOption(QStringLiteral("password-file"),
                                            QStringLiteral("The password's file."),
                                            QStringLiteral("F"));
    const QCommandLineOption firstOption(QStringLiteral("first"),
                                         QStringLiteral("Which way a first sync goes."),
                                         QStringLiteral("WAY"));
    parser.addOptions({userOption, passwordOption, firstOption});
    // QCommandLineParser treats the first element as the program name, so "sync" is put in front
    // and every decoded word is read as an option or an operand.
    if (!parser.parse(QStringList{QStringLiteral("sync")} + arguments.decoded))
        throw UsageError{parser.errorText()};
    const QStringList operands = parser.positionalArguments();
    // Exactly two operands are needed, FILE then URL, and neither may be empty.
    if (operands.size() != 2 || operands.at(0).isEmpty() || operands.at(1).isEmpty())
        throw UsageError{QStringLiteral("sync needs a FILE and a URL")};
    // Without --first the choice stays Unchosen; syncCards then decides whether that is an error.
    carddav::FirstSync first = carddav::FirstSync::Unchosen;
    if (parser.isSet(firstOption)) {
        const QString way = parser.value(firstOption);
        if (way == QLatin1String("upload"))
            first = carddav::FirstSync::Upload;
        else if (way == QLatin1String("download"))
            first = carddav::FirstSync::Download;
        else if (way == QLatin1String("both"))
            first = carddav::FirstSync::Both;
        else
            throw UsageError{
                QStringLiteral("--first takes upload, download or both, not '%1'").arg(way)};
    }
    // Only DavError is caught and turned into exit status 1. UsageError and any other exception
    // reach the caller.
    try {
        carddav::SyncAccount account;
        account.user = parser.value(userOption);
        // Without --password-file the password stays an empty QString.
        if (parser.isSet(passwordOption))
            account.password = passwordFrom(parser.value(passwordOption));
        // The URL operand goes through checkedAddress before discovery. The book URL that is
        // found, not the operand, is what gets synced and printed.
        account.book =
            addressBookAt(carddav::checkedAddress(operands.at(1)), account.user, account.password);
        const carddav::SyncReport report = carddav::syncCards(operands.at(0), account, first);
        // The first line names the book and says whether the sync needed a full listing.
        printOut(QStringLiteral("Synced with %1%2.\n")
                     .arg(account.book.toDisplayString(),
                          report.fullListing ? QStringLiteral(" (full listing)") : QString()));
        printOut(QStringLiteral("Sent %1, received %2, deleted here %3, deleted on the server %4, "
                                "conflicts %5.\n")
                     .arg(report.sent)
                     .arg(report.received)
                     .arg(report.deletedHere)
                     .arg(report.deletedThere)
                     .arg(report.conflicts.size()));
        // One line for each conflict, naming the card, its name and the deleted card that keeps
        // this file's version.
        for (const carddav::SyncConflict &conflict : report.conflicts)
            printOut(QStringLiteral("Conflict: card %1 \"%2\" now holds the server's version; "
                                    "this file's is kept as deleted card %3.\n")
                         .arg(conflict.card)
                         .arg(conflict.name)
                         .arg(conflict.keptCopy));
        return 0;
    } catch (const carddav::DavError &error) {
        // When the error is that the first-sync direction was not chosen, a hint about --first is
        // added to its text.
        printError(error.kind == carddav::DavError::Kind::FirstSyncUnchosen
                       ? error.text + QStringLiteral("（用 --first upload、download 或 both 指定）")
                       : error.text);
        return 1;
    }
}

} // namespace tools
