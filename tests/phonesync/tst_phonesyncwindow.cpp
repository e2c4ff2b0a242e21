// The window "与手机同步" over a main window, against the test run's CardDAV
// server: a sync from the window with its account typed (the password through
// an input method), what it keeps, and the refusals it shows.

#include "Application.h"
#include "CardSync.h"
#include "GuiSupport.h"
#include "PasswordKeyring.h"
#include "PhoneAccount.h"
#include "PhoneSyncWindow.h"
#include "TestBook.h"

#include <QHash>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using guisupport::listedNames;
using guisupport::MainWindowFixture;
using widgets::Application;

namespace {

class MemoryKeyring : public PasswordKeyring
{
public:
    QHash<QString, QString> passwords;

    QString read(const QString &key) override { return passwords.value(key); }
    void write(const QString &key, const QString &password) override
    {
        passwords.insert(key, password);
    }
    void remove(const QString &key) override { passwords.remove(key); }
};

const QString caption = QStringLiteral("与手机同步");

widgets::MessageBoxContent warning(const QString &text)
{
    return {caption, text, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok};
}

} // namespace

class TestPhoneSyncWindow : public guisupport::WindowTest
{
    Q_OBJECT

protected:
    void initFixture() override;
    void dropFixture() override;

private slots:
    void syncsFromTheWindow();
    void refusals_data();
    void refusals();
    void severalAddressBooksAreChosenFrom();

private:
    // Opens the window over the main window, the account typed in.
    void open(const QString &server, const QString &password);

    std::optional<TestBook> m_book;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QSettings> m_settings;
    MemoryKeyring m_keyring;
    std::unique_ptr<MainWindowFixture> m_fixture;
    std::unique_ptr<PhoneSyncWindow> m_window;
};

void TestPhoneSyncWindow::initFixture()
{
    m_book = TestBook::make();
    if (!m_book)
        QSKIP("no CardDAV test server (NAMECARDS_CARDDAV_SERVER, scripts/carddav-server.sh)");
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<QSettings>(m_folder->filePath(QStringLiteral("namecards.conf")),
                                             QSettings::IniFormat);
    m_keyring.passwords.clear();
    m_fixture = std::make_unique<MainWindowFixture>(
        std::vector<testsupport::Card>{testsupport::card({{"Name", "张三"}, {"Del", "否"}})});
    QVERIFY(m_fixture->show());
}

void TestPhoneSyncWindow::dropFixture()
{
    m_window.reset();
    m_fixture.reset();
}

void TestPhoneSyncWindow::open(const QString &server, const QString &password)
{
    m_window = std::make_unique<PhoneSyncWindow>(*m_fixture->window, m_keyring, *m_settings,
                                                 nullptr, m_fixture->window.get());
    QVERIFY(guisupport::showActive(m_window.get()));
    m_window->EditServer->setFocus();
    guisupport::typeText(server);
    m_window->EditUser->setFocus();
    guisupport::typeText(m_book->user());
    // The password's Chinese comes from the input method.
    m_window->EditPassword->setFocus();
    const qsizetype chinese = password.indexOf(QLatin1Char(' '));
    guisupport::commitText(password.left(chinese), QStringLiteral("mima"));
    guisupport::typeText(password.mid(chinese));
}

// From the server's address alone: the address book found, the first sync
// both ways, the main list and the server following, the account kept.
void TestPhoneSyncWindow::syncsFromTheWindow()
{
    QCOMPARE(m_book->put(QStringLiteral("li"),
                         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u-li\r\nFN:李四\r\nN:李四;;;;\r\n"
                         "END:VCARD\r\n"),
             201);
    open(m_book->server().toString(), m_book->password());
    QVERIFY(m_window->GroupFirst->isEnabled());
    m_window->ChkRemember->setChecked(true);
    m_window->RadioBoth->setChecked(true);
    QTest::mouseClick(m_window->ButSync, Qt::LeftButton);

    QCOMPARE(m_window->ComboBook->currentData().toString(), m_book->book().toString());
    QCOMPARE(listedNames(m_fixture->window->cardQuery()),
             (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
    QCOMPARE(m_book->names().size(), 2);
    QVERIFY2(m_window->LabLast->text().startsWith(QStringLiteral("上次同步：")),
             qPrintable(m_window->LabLast->text()));
    QVERIFY(m_window->LabLast->text().contains(QStringLiteral("发送 1，接收 1，删除 0，冲突 0")));
    QVERIFY(!m_window->GroupFirst->isEnabled());
    const PhoneAccount kept = PhoneAccount::load(*m_settings);
    QCOMPARE(kept.book, m_book->book().toString());
    QCOMPARE(kept.user, m_book->user());
    QCOMPARE(m_keyring.passwords.value(kept.keyringKey()), m_book->password());

    // A card changed on the phone shows after 立即同步.
    QByteArray li = m_book->get(QStringLiteral("li"));
    li.replace("FN:李四", "FN:李思");
    QCOMPARE(m_book->put(QStringLiteral("li"), li), 201);
    QTest::mouseClick(m_window->ButSync, Qt::LeftButton);
    QCOMPARE(listedNames(m_fixture->window->cardQuery()),
             (QStringList{QStringLiteral("张三"), QStringLiteral("李思")}));
}

void TestPhoneSyncWindow::refusals_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("chooseFirst");
    // An empty server is the test server; %1 in the box its host and port.
    QTest::addColumn<QString>("box");
    const QString server;
    QTest::newRow("plain http to another machine")
        << QStringLiteral("http://cards.example.com/") << QStringLiteral("密码 pass") << true
        << QStringLiteral("不加密的地址 http://cards.example.com/ 只能用于本机上的服务器："
                          "用户名、密码和名片会以明文经过网络。请改用 https:// 开头的地址。");
    QTest::newRow("a wrong password") << server << QStringLiteral("密码 wrong") << true
                                      << QStringLiteral("服务器 %1 拒绝了登录：用户名或密码不对。");
    QTest::newRow("the first sync's way not chosen")
        << server << QStringLiteral("密码 pass") << false
        << QStringLiteral("这个名片文件还没有和这个通讯录同步过：请先在“第一次同步时”里选择"
                          "名片的去向。");
}

// Each refusal is said in a box, and nothing is synced.
void TestPhoneSyncWindow::refusals()
{
    QFETCH(QString, server);
    QFETCH(QString, password);
    QFETCH(bool, chooseFirst);
    QFETCH(QString, box);
    if (server.isEmpty())
        server = m_book->server().toString();
    if (box.contains(QLatin1String("%1")))
        box = box.arg(QStringLiteral("127.0.0.1:%1").arg(m_book->server().port()));
    open(server, password);
    m_window->RadioUpload->setChecked(chooseFirst);
    Application::instance().expectBox(warning(box), QMessageBox::Ok);
    QTest::mouseClick(m_window->ButSync, Qt::LeftButton);
    QVERIFY(m_book->names().isEmpty());
    QCOMPARE(listedNames(m_fixture->window->cardQuery()), QStringList{QStringLiteral("张三")});
    QCOMPARE(m_window->EditServer->text(), server);
}

void TestPhoneSyncWindow::severalAddressBooksAreChosenFrom()
{
    QCOMPARE(m_book->request("MKCOL", m_book->book().resolved(QUrl(QStringLiteral("../work/"))),
                             "<?xml version=\"1.0\"?><mkcol xmlns=\"DAV:\" "
                             "xmlns:CR=\"urn:ietf:params:xml:ns:carddav\"><set><prop><resourcetype>"
                             "<collection/><CR:addressbook/></resourcetype></prop></set></mkcol>",
                             nullptr, {{"Content-Type", "application/xml"}}),
             201);
    open(m_book->server().toString(), m_book->password());
    m_window->RadioUpload->setChecked(true);
    Application::instance().expectBox(
        warning(QStringLiteral("服务器上有 2 个通讯录：请在“通讯录”里选一个，再按“立即同步”。")),
        QMessageBox::Ok);
    QTest::mouseClick(m_window->ButSync, Qt::LeftButton);
    QCOMPARE(m_window->ComboBook->count(), 2);
    QVERIFY(m_book->names().isEmpty());
    // Chosen, the book syncs.
    m_window->ComboBook->setCurrentIndex(m_window->ComboBook->findData(m_book->book().toString()));
    QTest::mouseClick(m_window->ButSync, Qt::LeftButton);
    QCOMPARE(m_book->names().size(), 1);
}

QTEST_MAIN(TestPhoneSyncWindow)
#include "tst_phonesyncwindow.moc"
