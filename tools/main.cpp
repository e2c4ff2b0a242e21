// namecards-db: the card-file tool.
//
//   namecards-db create FILE [--demo]
//   namecards-db create SERVER [--readers ROLE]... [--writers ROLE]...
//   namecards-db copy SOURCE TARGET [--append]
//   namecards-db check FILE
//   namecards-db recover FILE OUT
//   namecards-db import FILE SOURCE [options] [--group NAME]
//   namecards-db convert OLD.mdb NEW [--table NAME] [--cut]
//   namecards-db export FILE OUT [options] [--group NAME]
//   namecards-db print FILE OUT.pdf [--layout list|cards|labels] [--group NAME] [--all]
//                      [--force]
//   namecards-db deleted FILE [--format table|csv]
//   namecards-db groups FILE [--format table|csv]
//   namecards-db restore FILE ID... | restore FILE --all
//   namecards-db duplicates FILE [--format table|csv]
//   namecards-db scan IMAGE... [--format csv|vcard] [--into FILE]
//   namecards-db sync FILE URL [--user NAME] [--password-file F] [--first upload|download|both]
//   namecards-db --help | --version
//
// create, check and recover take file names as the bytes the system passes,
// so that a name that is not valid UTF-8 still names its file.
//
// Exit status: 0 done, 1 the command failed (check: problems found), 2 usage
// error.

#include "Commands.h"
#include "DesktopKeyring.h"
#include "KeyringPasswords.h"
#include "ServerPasswords.h"
#include "Version.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const tools::Command commands[] = {
    {"create", "create FILE [--demo] | create SERVER [--readers ROLE]... [--writers ROLE]...",
     tools::runCreate},
    {"copy", "copy SOURCE TARGET [--append]", tools::runCopy},
    {"check", "check FILE", tools::runCheck},
    {"recover", "recover FILE OUT", tools::runRecover},
    {"import",
     "import FILE SOURCE [--format csv|vcard|access] [--encoding auto|utf-8|gb18030|big5|utf-16] "
     "[--map HEADER=COLUMN]... [--table NAME] [--all] [--dry-run] [--cut] [--group NAME]",
     tools::runImport},
    {"convert", "convert OLD.mdb NEW [--table NAME] [--cut]", tools::runConvert},
    {"export",
     "export FILE OUT [--format csv|vcard] [--encoding utf-8|gb18030] [--all] [--force] "
     "[--group NAME]",
     tools::runExport},
    {"print", "print FILE OUT.pdf [--layout list|cards|labels] [--group NAME] [--all] [--force]",
     tools::runPrint},
    {"deleted", "deleted FILE [--format table|csv]", tools::runDeleted},
    {"groups", "groups FILE [--format table|csv]", tools::runGroups},
    {"restore", "restore FILE ID... | restore FILE --all", tools::runRestore},
    {"duplicates", "duplicates FILE [--format table|csv]", tools::runDuplicates},
    {"scan", "scan IMAGE... [--format csv|vcard] [--into FILE]", tools::runScan},
    {"sync", "sync FILE URL [--user NAME] [--password-file F] [--first upload|download|both]",
     tools::runSync},
};

} // namespace

int main(int argc, char *argv[])
{
    // Every user of the machine can read a program's arguments: a password in
    // a connection string leaves them before anything else happens.
    dataset::hideServerPasswords(argc, argv);
    // print lays out text in Qt's fonts, which take a GUI application; it
    // shows no window, so it needs no display either. What the platform says
    // as it starts (that XDG_RUNTIME_DIR is not set, say) is not the tool's
    // to print.
    std::unique_ptr<QCoreApplication> application;
    if (argc > 1 && std::strcmp(argv[1], "print") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        application = std::make_unique<QGuiApplication>(argc, argv);
        qInstallMessageHandler(previous);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    // A password the server asks for and nothing else gives may be in the
    // keyring, where the window remembers it.
    DesktopKeyring keyring;
    store::lookUpPasswordsIn(keyring);
    // Raw bytes: Qt's decoded arguments lose bytes that are not valid UTF-8.
    QByteArrayList arguments;
    QStringList decoded;
    for (int i = 1; i < argc; ++i) {
        arguments.append(dataset::argumentText(argv[i]));
        decoded.append(QString::fromLocal8Bit(arguments.constLast()));
    }

    for (const QByteArray &argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::fputs(tools::usage, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::fputs("namecards-db " NAMECARDS_VERSION "\n" NAMECARDS_LICENSE_NOTICE, stdout);
            return 0;
        }
    }
    if (arguments.isEmpty())
        return tools::usageErrorWithoutCommand(QStringLiteral("no command given"));
    for (const tools::Command &command : commands)
        if (arguments.first() == command.name)
            return tools::runCommand(command, {arguments.mid(1), decoded.mid(1)});
    return tools::usageErrorWithoutCommand(
        QStringLiteral("unknown command '%1'").arg(QString::fromLocal8Bit(arguments.first())));
}
