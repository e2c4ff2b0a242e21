// The sizes of texts as narrow (GB18030 bytes) and wide (UTF-16 units) fields
// count them, and cutting a text to a size without splitting a character.

#include "TextSize.h"

#include <QtTest>

using dataset::TextKind;

class TestTextSize : public QObject
{
    Q_OBJECT
private slots:
    void textSize_data();
    void textSize();
    void cutToSize_data();
    void cutToSize();
};

namespace {

// One character held as two UTF-16 units.
const QString supplementary = QStringLiteral("𠀀"); // U+20000, a surrogate pair

} // namespace

void TestTextSize::textSize_data()
{
    QTest::addColumn<TextKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");

    // Narrow sizes count GB18030 bytes: 1 for ASCII, 2 for a GBK character, 4 for anything outside
    // GBK, including Korean, a surrogate pair and a lone surrogate.
    QTest::newRow("narrow empty") << TextKind::Narrow << QString() << 0;
    QTest::newRow("narrow ASCII") << TextKind::Narrow << QStringLiteral("abc") << 3;
    QTest::newRow("narrow GBK") << TextKind::Narrow << QStringLiteral("张三") << 4;
    QTest::newRow("narrow mixed") << TextKind::Narrow << QStringLiteral("张a三") << 5;
    QTest::newRow("narrow outside GBK") << TextKind::Narrow << QStringLiteral("한") << 4;
    QTest::newRow("narrow surrogate pair") << TextKind::Narrow << supplementary << 4;
    QTest::newRow("narrow lone surrogate") << TextKind::Narrow << QString(QChar(0xD800)) << 4;
    // Wide sizes count UTF-16 units, so the pair counts as 2.
    QTest::newRow("wide GBK") << TextKind::Wide << QStringLiteral("张三") << 2;
    QTest::newRow("wide surrogate pair") << TextKind::Wide << supplementary << 2;
}

void TestTextSize::textSize()
{
    QFETCH(TextKind, kind);
    QFETCH(QString, text);
    QFETCH(int, size);
    QCOMPARE(dataset::textSize(kind, text), size);
}

void TestTextSize::cutToSize_data()
{
    QTest::addColumn<TextKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxSize");
    QTest::addColumn<QString>("cut");

    const QString mixed = QStringLiteral("张三abc");
    // From 张三abc, narrow size 7 keeps everything: 2 + 2 + 3 bytes.
    QTest::newRow("narrow fits") << TextKind::Narrow << mixed << 7 << mixed;
    // 张 takes 2 bytes and 三 would bring the total to 4, over 3, so only 张 is kept.
    QTest::newRow("narrow stops before a GBK character")
        << TextKind::Narrow << mixed << 3 << QStringLiteral("张");
    // 张三 takes 4 bytes and a makes 5; b would make 6.
    QTest::newRow("narrow cuts in the ASCII part")
        << TextKind::Narrow << mixed << 5 << QStringLiteral("张三a");
    // a plus the pair needs 1 + 4 = 5 bytes, so with 4 the pair is left out whole.
    QTest::newRow("narrow keeps a surrogate pair out")
        << TextKind::Narrow << QStringLiteral("a") + supplementary << 4 << QStringLiteral("a");
    QTest::newRow("narrow keeps a surrogate pair whole")
        << TextKind::Narrow << QStringLiteral("a") + supplementary << 5
        << QStringLiteral("a") + supplementary;
    // A negative size gives an empty result.
    QTest::newRow("narrow negative size") << TextKind::Narrow << mixed << -1 << QString();
    QTest::newRow("wide fits") << TextKind::Wide << mixed << 10 << mixed;
    // Wide counts one unit per character here, so size 3 keeps 张三a.
    QTest::newRow("wide cuts") << TextKind::Wide << mixed << 3 << QStringLiteral("张三a");
    // a plus the pair needs 3 units, over 2, so the pair goes and only a stays.
    QTest::newRow("wide never splits a pair")
        << TextKind::Wide << QStringLiteral("a") + supplementary + QStringLiteral("b") << 2
        << QStringLiteral("a");
    QTest::newRow("wide keeps a pair whole")
        << TextKind::Wide << QStringLiteral("a") + supplementary + QStringLiteral("b") << 3
        << QStringLiteral("a") + supplementary;
}

void TestTextSize::cutToSize()
{
    QFETCH(TextKind, kind);
    QFETCH(QString, text);
    QFETCH(int, maxSize);
    QFETCH(QString, cut);
    QCOMPARE(dataset::cutToSize(kind, text, maxSize), cut);
}

QTEST_GUILESS_MAIN(TestTextSize)
#include "tst_textsize.moc"
