// The desktop keyring through QtKeychain, on a real Secret Service:
// tests/main/with-private-keyring.sh runs each function on a session bus of
// its own, with the service or without it.

#include "DesktopKeyring.h"

#include <QtTest>

namespace {

bool keyringIs(const char *state)
{
    return qEnvironmentVariable("NAMECARDS_KEYRING") == QLatin1String(state);
}

} // namespace

class TestDesktopKeyring : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip();
    void unavailable();
};

// A password goes in, comes back as it was, is replaced and removed; a key
// with none reads empty, and removing it again is no error.
void TestDesktopKeyring::roundTrip()
{
    if (!keyringIs("running"))
        QSKIP("needs a Secret Service of its own: run through with-private-keyring.sh");
    DesktopKeyring keyring;
    const QString key = QStringLiteral("zhang@/tmp/pg:5432/名片");
    const QString password = QStringLiteral("it's a \\ 密码");
    try {
        QCOMPARE(keyring.read(key), QString());
        keyring.write(key, password);
        QCOMPARE(keyring.read(key), password);
        QCOMPARE(DesktopKeyring().read(key), password);
        QCOMPARE(keyring.read(QStringLiteral("li@/tmp/pg:5432/名片")), QString());
        keyring.write(key, QStringLiteral("new"));
        QCOMPARE(keyring.read(key), QStringLiteral("new"));
        keyring.remove(key);
        QCOMPARE(keyring.read(key), QString());
        keyring.remove(key);
    } catch (const KeyringError &error) {
        QFAIL(qPrintable(error.detail));
    }
}

// With no keyring on the bus, every call fails with the keyring's reason and
// nothing falls back to a file.
void TestDesktopKeyring::unavailable()
{
    if (!keyringIs("absent"))
        QSKIP("needs a session bus without a Secret Service: run through "
              "with-private-keyring.sh");
    DesktopKeyring keyring;
    const QString key = QStringLiteral("zhang@/tmp/pg:5432/名片");
    for (int call = 0; call < 3; ++call) {
        try {
            if (call == 0)
                keyring.write(key, QStringLiteral("secret"));
            else if (call == 1)
                keyring.read(key);
            else
                keyring.remove(key);
            QFAIL(qPrintable(QStringLiteral("call %1 worked without a keyring").arg(call)));
        } catch (const KeyringError &error) {
            QVERIFY(!error.detail.isEmpty());
        }
    }
    QVERIFY(QDir(QDir::homePath())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                .isEmpty());
}

QTEST_GUILESS_MAIN(TestDesktopKeyring)
#include "tst_desktopkeyring.moc"
