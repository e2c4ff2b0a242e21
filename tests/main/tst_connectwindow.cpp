// The window "连接团队名片库": the connection string it builds, connecting
// to a real server with a role that needs its password, remembering the
// connection (settings and keyring) or not, libpq's own password sources, a
// failure that keeps every value, and a keyring that cannot be used.

#include "Application.h"
#include "CardFileCommands.h"
#include "CardStore.h"
#include "ConnectWindow.h"
#include "Connection.h"
#include "DataSetError.h"
#include "GuiSupport.h"
#include "PasswordKeyring.h"
#include "PgConnection.h"
#include "PgTestServer.h"
#include "StatusBar.h"
#include "TeamCardTable.h"
#include "TestSupport.h"
#include "TfrmMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <libpq-fe.h>
#include <memory>

using guisupport::listedNames;
using guisupport::MainWindowFixture;
using widgets::Application;

namespace {

// A keyring in memory; one that is not available refuses every call, as the
// desktop's does when no keyring runs.
class MemoryKeyring : public PasswordKeyring
{
public:
    QHash<QString, QString> passwords;
    bool available = true;

    QString read(const QString &key) override
    {
        check();
        return passwords.value(key);
    }
    void write(const QString &key, const QString &password) override
    {
        check();
        passwords.insert(key, password);
    }
    void remove(const QString &key) override
    {
        check();
        passwords.remove(key);
    }

private:
    void check() const
    {
        if (!available)
            throw KeyringError{QStringLiteral("no keyring")};
    }
};

// A password with everything libpq's quoting must carry: a quote, a
// backslash, spaces and Chinese.
const QString awkwardPassword = QStringLiteral("it's a \\ 密码");

const QStringList serverCards{QStringLiteral("服务器甲"), QStringLiteral("服务器乙")};

// Sets an environment variable for the life of the object.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name), m_old(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
    QByteArray m_old;
    bool m_wasSet;
};

} // namespace

class TestConnectWindow : public guisupport::WindowTest
{
    Q_OBJECT
protected:
    void initFixture() override;
    void dropFixture() override;

private slots:
    void initTestCase();

    void keyboardAndNames();
    void connectionString_data();
    void connectionString();
    void connects_data();
    void connects();
    void failureKeepsValues();
    void libpqPasswordSources_data();
    void libpqPasswordSources();
    void keyringUnavailable();

private:
    std::unique_ptr<ConnectWindow> openConnectWindow();
    // The window's fields for the test database as the test role.
    void fillFields(ConnectWindow &window, const QString &password, bool remember);
    QString settingsText() const;

    // Declared before the database, so dropped after it.
    std::unique_ptr<pgtest::TempRole> m_role;
    std::unique_ptr<pgtest::TempDatabase> m_database;
    std::unique_ptr<MainWindowFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QSettings> m_settings;
    MemoryKeyring m_keyring;
};

void TestConnectWindow::initTestCase()
{
    QVERIFY(Application::instance().LoadChineseTranslations());
}

void TestConnectWindow::initFixture()
{
    m_role = std::make_unique<pgtest::TempRole>(awkwardPassword);
    m_database = std::make_unique<pgtest::TempDatabase>();
    dataset::PgConnection pg;
    pg.ConnectionString = m_database->conninfo();
    store::createTeamCardTable(pg, {{}, {m_role->name()}});
    for (const QString &name : serverCards)
        pg.exec(QStringLiteral("insert into Dept (Name, Dept, JPhone, JAddress) "
                               "values ($1, '澄岚公司', '010-1', '北京')"),
                {name});
    m_fixture = std::make_unique<MainWindowFixture>(testsupport::threeLiveCards());
    QVERIFY(m_fixture->show());
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<QSettings>(m_folder->filePath(QStringLiteral("namecards.conf")),
                                             QSettings::IniFormat);
    m_keyring.passwords.clear();
    m_keyring.available = true;
}

void TestConnectWindow::dropFixture()
{
    m_settings.reset();
    m_folder.reset();
    m_fixture.reset();
    m_database.reset();
    m_role.reset();
}

std::unique_ptr<ConnectWindow> TestConnectWindow::openConnectWindow()
{
    auto window = std::make_unique<ConnectWindow>(*m_fixture->window, m_keyring, *m_settings,
                                                  m_fixture->window.get());
    window->show();
    return window;
}

void TestConnectWindow::fillFields(ConnectWindow &window, const QString &password, bool remember)
{
    window.EditHost->setText(m_database->server());
    window.EditDatabase->setText(m_database->name());
    window.EditUser->setText(m_role->name());
    window.EditPassword->setText(password);
    window.ChkRemember->setChecked(remember);
}

QString TestConnectWindow::settingsText() const
{
    m_settings->sync();
    QFile file(m_settings->fileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every control has a name for a screen reader; Tab visits them in the order
// they are shown from the server on, each label's key reaches its field, and
// a field takes Chinese committed by an input method. The password is never
// shown.
void TestConnectWindow::keyboardAndNames()
{
    auto window = openConnectWindow();
    QVERIFY(guisupport::showActive(window.get()));
    QCOMPARE(window->windowTitle(), QStringLiteral("连接团队名片库"));
    const QList<QWidget *> order{window->EditHost,    window->SpinPort,     window->EditDatabase,
                                 window->EditUser,    window->EditPassword, window->ComboSslMode,
                                 window->ChkRemember, window->ButConnect,   window->ButCancel};
    for (QWidget *control : order)
        QVERIFY2(!control->accessibleName().isEmpty(), control->objectName().toLatin1());
    QVERIFY(!window->LabKeyring->accessibleName().isEmpty());
    QTRY_COMPARE(QApplication::focusWidget(), window->EditHost);
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[i]);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), window->EditPassword);
    QCOMPARE(window->EditPassword->echoMode(), QLineEdit::Password);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), window->EditDatabase);
    guisupport::commitText(QStringLiteral("名片"), QStringLiteral("mingpian"));
    QCOMPARE(window->login().database, QStringLiteral("名片"));
    QCOMPARE(window->ComboSslMode->currentText(), QStringLiteral("prefer"));
    QStringList modes;
    for (int i = 0; i < window->ComboSslMode->count(); ++i)
        modes.append(window->ComboSslMode->itemText(i));
    QCOMPARE(modes, (QStringList{QStringLiteral("disable"), QStringLiteral("allow"),
                                 QStringLiteral("prefer"), QStringLiteral("require"),
                                 QStringLiteral("verify-ca"), QStringLiteral("verify-full")}));
}

// The string quotes every value as libpq reads it back: libpq's own parser
// returns each field as typed, and a field left empty is not in the string.
void TestConnectWindow::connectionString_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "db.example"
                           << "cards"
                           << "zhang"
                           << "secret"
                           << "host='db.example' port='5432' dbname='cards' user='zhang' "
                              "password='secret' sslmode='prefer'";
    QTest::newRow("quote") << "db"
                           << "cards"
                           << "zhang"
                           << "it's"
                           << "host='db' port='5432' dbname='cards' user='zhang' "
                              "password='it\\'s' sslmode='prefer'";
    QTest::newRow("backslash") << "db"
                               << "cards"
                               << "zhang"
                               << "a\\b"
                               << "host='db' port='5432' dbname='cards' user='zhang' "
                                  "password='a\\\\b' sslmode='prefer'";
    QTest::newRow("backslash before quote at the end")
        << "db"
        << "cards"
        << "zhang"
        << "x\\'"
        << "host='db' port='5432' dbname='cards' user='zhang' password='x\\\\\\'' "
           "sslmode='prefer'";
    QTest::newRow("spaces") << "db"
                            << "team cards"
                            << "zhang"
                            << " a b "
                            << "host='db' port='5432' dbname='team cards' user='zhang' "
                               "password=' a b ' sslmode='prefer'";
    QTest::newRow("another key inside a value")
        << "db"
        << "cards"
        << "zhang"
        << "x' host='elsewhere"
        << "host='db' port='5432' dbname='cards' user='zhang' "
           "password='x\\' host=\\'elsewhere' sslmode='prefer'";
    QTest::newRow("empty password") << "db"
                                    << "cards"
                                    << "zhang"
                                    << ""
                                    << "host='db' port='5432' dbname='cards' user='zhang' "
                                       "sslmode='prefer'";
    QTest::newRow("only a database") << ""
                                     << "cards"
                                     << ""
                                     << ""
                                     << "port='5432' dbname='cards' sslmode='prefer'";
    QTest::newRow("Chinese") << "/tmp/套接字"
                             << "名片"
                             << "张三"
                             << "密码"
                             << "host='/tmp/套接字' port='5432' dbname='名片' user='张三' "
                                "password='密码' sslmode='prefer'";
}

void TestConnectWindow::connectionString()
{
    QFETCH(QString, host);
    QFETCH(QString, database);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    auto window = openConnectWindow();
    window->EditHost->setText(host);
    window->EditDatabase->setText(database);
    window->EditUser->setText(user);
    window->EditPassword->setText(password);

    const QString conninfo = window->login().connectionString();

    QCOMPARE(conninfo, expected);
    QVERIFY(dataset::Connection::isServerString(conninfo));
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    QVERIFY2(options, error);
    QHash<QString, QString> parsed;
    for (PQconninfoOption *option = options; option->keyword; ++option)
        if (option->val)
            parsed.insert(QString::fromUtf8(option->keyword), QString::fromUtf8(option->val));
    PQconninfoFree(options);
    QHash<QString, QString> typed{{QStringLiteral("port"), QStringLiteral("5432")},
                                  {QStringLiteral("sslmode"), QStringLiteral("prefer")}};
    const std::pair<const char *, QString> fields[] = {
        {"host", host}, {"dbname", database}, {"user", user}, {"password", password}};
    for (const auto &[key, value] : fields)
        if (!value.isEmpty())
            typed.insert(QString::fromLatin1(key), value);
    QCOMPARE(parsed, typed);
}

// 连接 lists the server's cards in the main window and closes. Remembered,
// the connection is in the settings without its password, and the password
// in the keyring; the next window is filled from them. Not remembered,
// neither holds anything and the next window starts empty.
void TestConnectWindow::connects_data()
{
    QTest::addColumn<bool>("remember");
    QTest::newRow("remembered") << true;
    QTest::newRow("not remembered") << false;
}

void TestConnectWindow::connects()
{
    QFETCH(bool, remember);
    TfrmMain &main = *m_fixture->window;
    {
        auto window = openConnectWindow();
        QCOMPARE(window->ComboSslMode->currentText(), QStringLiteral("prefer"));
        QCOMPARE(window->SpinPort->value(), 5432);
        fillFields(*window, awkwardPassword, remember);

        window->ButConnect->click();

        QCOMPARE(window->result(), int(QDialog::Accepted));
        QVERIFY(window->isHidden());
    }
    QCOMPARE(listedNames(main.cardQuery()), serverCards);
    QVERIFY(main.connection().isServer());
    const QString tip = main.StatusPanel0->toolTip();
    QVERIFY2(tip.contains(m_database->name()) && !tip.contains(awkwardPassword), qPrintable(tip));
    // The file dialogs start in the home folder, not in a "folder" made of
    // the connection string.
    Application::instance().expectFileDialog(
        {widgets::FileDialogContent::Kind::Open, QStringLiteral("打开名片文件"),
         QStringList{QStringLiteral("名片文件 (*.mdb)"), QStringLiteral("所有文件 (*)")}, QString(),
         true, QDir::homePath()},
        {});
    openCardFileCommand(main);

    const QString stored = settingsText();
    QVERIFY2(!stored.contains(QStringLiteral("it's")), qPrintable(stored));
    QCOMPARE(stored.contains(m_database->name()), remember);
    QCOMPARE(m_keyring.passwords.values(), remember ? QStringList{awkwardPassword} : QStringList());

    auto again = openConnectWindow();
    QCOMPARE(again->ChkRemember->isChecked(), remember);
    QCOMPARE(again->EditHost->text(), remember ? m_database->server() : QString());
    QCOMPARE(again->EditDatabase->text(), remember ? m_database->name() : QString());
    QCOMPARE(again->EditUser->text(), remember ? m_role->name() : QString());
    QCOMPARE(again->EditPassword->text(), remember ? awkwardPassword : QString());
    QVERIFY(again->LabKeyring->isHidden());
}

// A wrong password: the store's message, without the password; the window
// stays open with every value, the password too, and the card file stays
// listed. Nothing is remembered.
void TestConnectWindow::failureKeepsValues()
{
    TfrmMain &main = *m_fixture->window;
    const QString wrong = QStringLiteral("wrong 'pw'");
    auto window = openConnectWindow();
    fillFields(*window, wrong, true);
    window->ComboSslMode->setCurrentText(QStringLiteral("allow"));
    QString message;
    {
        store::CardList probe;
        probe.setCardFile(window->login().connectionString());
        try {
            probe.ReloadCards();
        } catch (const dataset::DataSetError &error) {
            message = error.message();
        }
    }
    QVERIFY2(message.contains(QStringLiteral("密码不对")), qPrintable(message));
    Application::instance().expectBox(
        guisupport::errorBox(
            message + QStringLiteral("\n没有连接这个团队名片库，仍然打开着原来的名片文件 '%1'")
                          .arg(m_fixture->path())),
        QMessageBox::Ok);

    window->ButConnect->click();

    QVERIFY(!window->isHidden());
    QCOMPARE(window->EditHost->text(), m_database->server());
    QCOMPARE(window->EditDatabase->text(), m_database->name());
    QCOMPARE(window->EditUser->text(), m_role->name());
    QCOMPARE(window->EditPassword->text(), wrong);
    QCOMPARE(window->ComboSslMode->currentText(), QStringLiteral("allow"));
    QVERIFY(window->ChkRemember->isChecked());
    QVERIFY(!message.contains(wrong));
    QCOMPARE(main.cardFilePath(), m_fixture->path());
    QCOMPARE(listedNames(main.cardQuery()),
             (QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}));
    QVERIFY(m_keyring.passwords.isEmpty());
    QVERIFY(!settingsText().contains(m_database->name()));

    // Corrected, the same window connects.
    window->EditPassword->setText(awkwardPassword);
    window->ButConnect->click();
    QCOMPARE(listedNames(main.cardQuery()), serverCards);

    // A failure while the team store is open names it, by its server and
    // database, never by its connection string.
    auto another = openConnectWindow();
    fillFields(*another, wrong, false);
    Application::instance().expectBox(
        guisupport::errorBox(
            message + QStringLiteral("\n没有连接这个团队名片库，仍然打开着原来的团队名片库："
                                     "服务器 '%1'，数据库 '%2'")
                          .arg(main.connection().server()->serverName(), m_database->name())),
        QMessageBox::Ok);
    another->ButConnect->click();
    QVERIFY(!another->isHidden());
    QCOMPARE(listedNames(main.cardQuery()), serverCards);
}

// With the password field empty the string has none, so libpq's own sources
// give it: PGPASSWORD, or a password file (~/.pgpass, here named by
// PGPASSFILE). An old remembered password of the same connection is dropped.
void TestConnectWindow::libpqPasswordSources_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("PGPASSWORD") << "PGPASSWORD";
    QTest::newRow("password file") << "PGPASSFILE";
}

void TestConnectWindow::libpqPasswordSources()
{
    QFETCH(QString, source);
    std::unique_ptr<ScopedEnvironment> environment;
    if (source == QLatin1String("PGPASSWORD")) {
        environment = std::make_unique<ScopedEnvironment>("PGPASSWORD", awkwardPassword.toUtf8());
    } else {
        const QString path = m_folder->filePath(QStringLiteral("pgpass"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The password file escapes \ and : with a backslash.
        QString escaped = awkwardPassword;
        escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        file.write(QStringLiteral("*:*:*:%1:%2\n").arg(m_role->name(), escaped).toUtf8());
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        environment = std::make_unique<ScopedEnvironment>("PGPASSFILE", path.toUtf8());
    }
    auto window = openConnectWindow();
    fillFields(*window, QString(), true);
    m_keyring.passwords.insert(window->login().keyringKey(), QStringLiteral("old"));

    window->ButConnect->click();

    QCOMPARE(listedNames(m_fixture->window->cardQuery()), serverCards);
    QVERIFY(m_keyring.passwords.isEmpty());
    QVERIFY(settingsText().contains(m_database->name()));
}

// Without a keyring the connection is made all the same, a box says the
// password was not remembered, and the next window says it could not read
// the password, with the rest of the connection filled in and the password
// field waiting.
void TestConnectWindow::keyringUnavailable()
{
    m_keyring.available = false;
    auto window = openConnectWindow();
    fillFields(*window, awkwardPassword, true);
    Application::instance().expectBox(
        {QStringLiteral("连接团队名片库"),
         QStringLiteral("已经连接到团队名片库，但是桌面密钥环不可用（no keyring），密码没有记住。"
                        "下次连接时请再输入密码，或者把它写进 ~/.pgpass。"),
         QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
        QMessageBox::Ok);

    window->ButConnect->click();

    QVERIFY(window->isHidden());
    QCOMPARE(listedNames(m_fixture->window->cardQuery()), serverCards);
    QVERIFY(!settingsText().contains(QStringLiteral("it's")));

    auto again = openConnectWindow();
    QCOMPARE(again->EditDatabase->text(), m_database->name());
    QCOMPARE(again->EditPassword->text(), QString());
    QVERIFY(guisupport::showActive(again.get()));
    QTRY_COMPARE(QApplication::focusWidget(), again->EditPassword);
    QVERIFY(!again->LabKeyring->isHidden());
    QCOMPARE(again->LabKeyring->text(),
             QStringLiteral("无法从桌面密钥环读取记住的密码（no keyring）。请输入密码。"));
}

QTEST_MAIN(TestConnectWindow)
#include "tst_connectwindow.moc"
