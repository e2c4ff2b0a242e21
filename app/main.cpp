#include "Application.h"
#include "CardMenuHint.h"
#include "CardStore.h"
#include "DesktopKeyring.h"
#include "FileName.h"
#include "KeyringPasswords.h"
#include "PhoneAccount.h"
#include "PhoneAutoSync.h"
#include "ServerPasswords.h"
#include "TfrmMain.h"
#include "Version.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QSettings>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>

namespace {

const char usage[] = "Usage: namecards [CARD_FILE]\n"
                     "       namecards --help | --version\n"
                     "\n"
                     "Opens the card file CARD_FILE, or with none Date/crm.mdb beside the\n"
                     "executable. The file must exist; namecards-db create makes one.\n"
                     "CARD_FILE may also be a PostgreSQL connection: a postgresql:// URI\n"
                     "or libpq's key=value pairs, such as \"host=server dbname=cards\".\n"
                     "--  ends the options: the next argument is the card file.\n"
                     "Exit status: 0 the window was closed, 1 the start failed, 2 usage error.\n";

QString errorClass(const std::exception &error)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : typeid(error).name());
}

// --help and --version are answered before the toolkit starts, so that they
// work without a display. Returns the exit status, or -1 to go on.
int printRequested(int argc, char *argv[])
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("namecards " NAMECARDS_VERSION "\n" NAMECARDS_LICENSE_NOTICE, stdout);
            return 0;
        }
    }
    return -1;
}

// The card file named by the arguments left after the toolkit's own: none,
// or one file, optionally after "--". Sets problem on a usage error.
QString cardFileArgument(const QStringList &arguments, QString &problem)
{
    QStringList files;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--"))
            optionsEnded = true;
        else if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1)
            problem = QStringLiteral("未知的选项：%1").arg(argument);
        else
            files.append(argument);
    }
    if (problem.isEmpty() && files.size() > 1)
        problem = QStringLiteral("只能指定一个名片文件，给出了 %1 个").arg(files.size());
    if (problem.isEmpty() && files.size() == 1 && files.first().isEmpty())
        problem = QStringLiteral("名片文件名为空");
    return files.isEmpty() || !problem.isEmpty() ? QString() : files.first();
}

// The program's icon at every size drawn for it.
QIcon programIcon()
{
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/icons"), QDir::Files, QDirIterator::Subdirectories);
    while (sizes.hasNext())
        icon.addFile(sizes.next());
    return icon;
}

} // namespace

int main(int argc, char *argv[])
{
    // Every user of the machine can read a program's arguments: a password in
    // a connection string leaves them before anything else happens.
    dataset::hideServerPasswords(argc, argv);
    const int printed = printRequested(argc, argv);
    if (printed >= 0)
        return printed;

    QApplication application(argc, argv);
    // A password the server asks for and nothing else gives may be in the
    // keyring, where 连接团队名片库… remembers it.
    DesktopKeyring keyring;
    store::lookUpPasswordsIn(keyring);
    QApplication::setWindowIcon(programIcon());
    widgets::Application::instance().LoadChineseTranslations();
    try {
        // The desktop knows the program by its title, which comes from the
        // executable's name.
        QApplication::setApplicationName(widgets::Application::instance().Title());

        QString problem;
        // File names as bytes: a name that is not valid UTF-8 still names its file.
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments.append(dataset::decodeFileName(dataset::argumentText(argv[i])));
        const QString argument = cardFileArgument(arguments, problem);
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "namecards: %s\n%s", problem.toLocal8Bit().constData(), usage);
            widgets::Application::instance().MessageBox(
                {widgets::Application::instance().Title(),
                 problem + QStringLiteral("\n\n用法：namecards [名片文件]"), QMessageBox::Critical,
                 QMessageBox::Ok, QMessageBox::Ok});
            return 2;
        }
        const QString cardFile = argument.isEmpty() ? store::cardFilePath(store::executablePath())
                                 : store::isServerCardFile(argument)
                                     ? argument
                                     : QFileInfo(argument).absoluteFilePath();

        // The automatic sync with the phone's address book reads the keyring
        // and the settings while the window lives.
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("namecards"),
                           QStringLiteral("namecards"));
        TfrmMain frmMain(cardFile);
        frmMain.show();
        CardMenuHint::offer(frmMain);
        auto *autoSync = new PhoneAutoSync(frmMain, keyring, settings);
        autoSync->setEnabled(PhoneAccount::load(settings).autoSync);
        return application.exec();
    } catch (const std::exception &error) {
        widgets::Application::instance().MessageBox(
            {QStringLiteral("Application Error"),
             QStringLiteral("%1: %2").arg(errorClass(error), QString::fromUtf8(error.what())),
             QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok});
        return 1;
    }
}
