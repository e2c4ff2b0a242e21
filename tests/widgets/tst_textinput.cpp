// What a key press types as a key handler sees it, and the byte limit that
// every way of entering text into an edit goes through.

#include "ByteLimitValidator.h"
#include "KeyPress.h"

#include <QKeyEvent>
#include <QtTest>

class TestTextInput : public QObject
{
    Q_OBJECT
private slots:
    void typedCharacters_data();
    void typedCharacters();
    void byteLimit_data();
    void byteLimit();
};

void TestTextInput::typedCharacters_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const auto code = [](char16_t unit) { return QString(QChar(unit)); };
    QTest::newRow("letter") << int(Qt::Key_A) << none << "a"
                            << "a";
    QTest::newRow("Chinese text") << 0 << none << "张"
                                  << "张";
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << "\b"
                               << code(widgets::backspaceKey);
    QTest::newRow("Return") << int(Qt::Key_Return) << none << "\r" << code(widgets::carriageReturn);
    QTest::newRow("Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                           << "\r" << code(widgets::carriageReturn);
    QTest::newRow("Escape") << int(Qt::Key_Escape) << none << "\x1b" << code(widgets::escapeKey);
    QTest::newRow("Tab") << int(Qt::Key_Tab) << none << "\t" << QString();
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::ControlModifier)
                            << "\x01" << code(widgets::selectAllKey);
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << Qt::KeyboardModifiers(Qt::ControlModifier)
                            << "\x03" << code(widgets::copyKey);
    QTest::newRow("Ctrl+V") << int(Qt::Key_V) << Qt::KeyboardModifiers(Qt::ControlModifier)
                            << "\x16" << code(widgets::pasteKey);
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << Qt::KeyboardModifiers(Qt::ControlModifier)
                            << "\x18" << code(widgets::cutKey);
    QTest::newRow("Alt+X, an accelerator")
        << int(Qt::Key_X) << Qt::KeyboardModifiers(Qt::AltModifier) << "x" << QString();
    QTest::newRow("arrow") << int(Qt::Key_Left) << none << "" << QString();
    QTest::newRow("control characters dropped") << 0 << none << "a\x7f\x02"
                                                << "a";
}

void TestTextInput::typedCharacters()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, typed);
    const QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QCOMPARE(widgets::typedCharacters(&event), typed);
}

void TestTextInput::byteLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<int>("enteredPos");

    const QString pair = QStringLiteral("𠀀"); // four bytes
    QTest::newRow("no limit") << -1 << ""
                              << "张三李四" << 4 << "张三李四" << 4;
    QTest::newRow("fits") << 4 << "张"
                          << "张三" << 2 << "张三" << 2;
    QTest::newRow("typed character that does not fit") << 3 << "张"
                                                       << "张三" << 2 << "张" << 1;
    QTest::newRow("paste keeps its beginning") << 5 << "a"
                                               << "a张三李" << 4 << "a张三" << 3;
    QTest::newRow("insert in the middle") << 4 << "ab"
                                          << "a张三b" << 3 << "a张b" << 2;
    QTest::newRow("a surrogate pair stays out whole")
        << 4 << "" << QStringLiteral("ab") + pair << 4 << "ab" << 2;
    QTest::newRow("a longer stored text is kept, never made longer") << 2 << "张三"
                                                                     << "张三a" << 3 << "张三" << 2;
}

void TestTextInput::byteLimit()
{
    QFETCH(int, limit);
    QFETCH(QString, before);
    QFETCH(QString, input);
    QFETCH(int, pos);
    QFETCH(QString, entered);
    QFETCH(int, enteredPos);

    widgets::ByteLimitValidator validator;
    validator.setLimit(limit);
    validator.setCurrentText(before);
    QCOMPARE(validator.validate(input, pos), QValidator::Acceptable);
    QCOMPARE(input, entered);
    QCOMPARE(pos, enteredPos);
}

QTEST_GUILESS_MAIN(TestTextInput)
#include "tst_textinput.moc"
