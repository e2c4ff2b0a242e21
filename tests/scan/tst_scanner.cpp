// Recognition of card pictures: a rendered card read field by field, a QR
// code on a card taken as it stands, progress and cancel, and bad input (not
// an image, damaged, truncated, no text, too large a picture) refused with a
// clear message; a 100-megapixel photograph read within the memory bound.

#include "CardCode.h"
#include "CardQrCode.h"
#include "CardScanner.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <string>

class TestScanner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsRenderedCard();
    void readsNameBesideTitle();
    void takesQrCodeFields();
    void cancels();
    void badInput_data();
    void badInput();
    void hugeJpegWithinMemory();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_folder;
    std::unique_ptr<scan::CardScanner> m_scanner;
};

namespace {

namespace column = cardfile::column;

// A clean Chinese card, 1200 pixels wide, with a QR code when code is set.
QImage renderedCard(const QImage &code = QImage())
{
    QImage card(1200, 720, QImage::Format_RGB32);
    card.fill(QColor(250, 250, 245));
    QPainter painter(&card);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QColor(20, 20, 40));
    const auto text = [&painter](int pixels, bool bold, int x, int y, const QString &line) {
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(pixels);
        font.setBold(bold);
        painter.setFont(font);
        painter.drawText(x, y, line);
    };
    text(40, true, 70, 110, QStringLiteral("北京澄岚软件技术有限公司"));
    text(72, false, 80, 260, QStringLiteral("王建国"));
    text(34, false, 80, 330, QStringLiteral("技术总监"));
    text(28, false, 80, 470, QStringLiteral("电话：010-6275 1234"));
    text(28, false, 80, 520, QStringLiteral("手机：139 0101 2345"));
    text(28, false, 80, 570, QStringLiteral("邮箱：wangjg@chenglan-soft.com"));
    text(28, false, 80, 620, QStringLiteral("地址：北京市海淀区中关村南大街27号"));
    if (!code.isNull())
        painter.drawImage(QRect(860, 380, 280, 280), code);
    painter.end();
    return card;
}

// A card with its holder's name set large and the title printed close
// behind it, smaller, on the same line.
QImage cardWithNameBesideTitle(const QString &company, const QString &name, int nameWidth,
                               const QString &title, const QString &phone)
{
    QImage card(1200, 720, QImage::Format_RGB32);
    card.fill(QColor(250, 250, 245));
    QPainter painter(&card);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QColor(20, 20, 40));
    const auto text = [&painter](int pixels, int x, int y, const QString &line) {
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(pixels);
        painter.setFont(font);
        painter.drawText(x, y, line);
    };
    text(36, 70, 110, company);
    text(72, 80, 260, name);
    text(32, 80 + nameWidth, 260, title);
    text(28, 80, 470, phone);
    painter.end();
    return card;
}

QByteArray encoded(const QImage &image, const char *format, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

long statusKiB(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key) + 1));
    }
    return -1;
}

} // namespace

void TestScanner::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_scanner = std::make_unique<scan::CardScanner>();
}

QString TestScanner::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestScanner::readsRenderedCard()
{
    const QString path = write(QStringLiteral("card.jpg"), encoded(renderedCard(), "JPG"));
    std::vector<int> steps;
    const scan::ScanResult result = m_scanner->scanFile(path, [&steps](int percent) {
        steps.push_back(percent);
        return true;
    });
    QCOMPARE(result.status, scan::ScanStatus::Done);
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.pictureSize, QSize(1200, 720));
    QVERIFY(!result.lines.empty());
    QVERIFY(result.fromCode.isEmpty());
    // A field read as the text value, NULL as "NULL".
    const auto values = [&result](int column) {
        return result.values[std::size_t(column)].value_or(QStringLiteral("NULL"));
    };
    QCOMPARE(values(column::Name), QStringLiteral("王建国"));
    // A company name read with less than high confidence is left empty.
    QVERIFY2(values(column::Dept) == QStringLiteral("NULL") ||
                 values(column::Dept) == QStringLiteral("北京澄岚软件技术有限公司"),
             qPrintable(values(column::Dept)));
    QCOMPARE(values(column::Job), QStringLiteral("技术总监"));
    QCOMPARE(values(column::JPhone), QStringLiteral("010-62751234"));
    QCOMPARE(values(column::Moblio), QStringLiteral("13901012345"));
    QCOMPARE(values(column::E_Mail), QStringLiteral("wangjg@chenglan-soft.com"));
    QCOMPARE(values(column::City), QStringLiteral("北京"));
    QVERIFY(!steps.empty());
    QVERIFY(std::is_sorted(steps.begin(), steps.end()));
    QCOMPARE(steps.back(), 100);
}

void TestScanner::readsNameBesideTitle()
{
    const QImage card = cardWithNameBesideTitle(
        QStringLiteral("宁波长宇文化传播股份有限公司"), QStringLiteral("张东杰"), 250,
        QStringLiteral("国际业务部 财务主管"), QStringLiteral("电话：0574-7912 0028"));
    const QString path = write(QStringLiteral("beside.png"), encoded(card, "PNG"));
    const scan::ScanResult result = m_scanner->scanFile(path);
    QCOMPARE(result.status, scan::ScanStatus::Done);
    QCOMPARE(result.values[column::Name].value_or(QString()), QStringLiteral("张东杰"));
    QCOMPARE(result.values[column::Part].value_or(QString()), QStringLiteral("国际业务部"));
    QCOMPARE(result.values[column::Job].value_or(QString()), QStringLiteral("财务主管"));
}

void TestScanner::takesQrCodeFields()
{
    cardfile::Card coded(column::Count);
    coded[column::Name] = QStringLiteral("欧阳建华");
    coded[column::Dept] = QStringLiteral("上海恒睿精密仪器有限公司");
    coded[column::Moblio] = QStringLiteral("13817654321");
    coded[column::Des] = QStringLiteral("精密测量仪器的研发与销售");
    const scan::CardQrCode code = scan::makeCardQrCode(coded, 4);
    QVERIFY(code.error.isEmpty());
    const QString path =
        write(QStringLiteral("coded.png"), encoded(renderedCard(code.image), "PNG"));
    const scan::ScanResult result = m_scanner->scanFile(path);
    QCOMPARE(result.status, scan::ScanStatus::Done);
    // The code's fields as they stand, even where the printed text differs;
    // the text fills the others.
    QCOMPARE(result.values[column::Name].value_or(QString()),
             coded[column::Name].value_or(QString()));
    QCOMPARE(result.values[column::Dept].value_or(QString()),
             coded[column::Dept].value_or(QString()));
    QCOMPARE(result.values[column::Moblio].value_or(QString()),
             coded[column::Moblio].value_or(QString()));
    QCOMPARE(result.values[column::Des].value_or(QString()),
             coded[column::Des].value_or(QString()));
    QCOMPARE(result.values[column::JPhone].value_or(QString()), QStringLiteral("010-62751234"));
    QCOMPARE(result.fromCode,
             QStringList({QStringLiteral("姓名"), QStringLiteral("单位名称"),
                          QStringLiteral("移动电话"), QStringLiteral("经营范围")}));
}

void TestScanner::cancels()
{
    const QString path = write(QStringLiteral("cancel.jpg"), encoded(renderedCard(), "JPG"));
    int calls = 0;
    const scan::ScanResult result = m_scanner->scanFile(path, [&calls](int percent) {
        ++calls;
        return percent < 40;
    });
    QCOMPARE(result.status, scan::ScanStatus::Cancelled);
    QVERIFY(std::all_of(result.values.begin(), result.values.end(),
                        [](const std::optional<QString> &value) { return !value; }));
    // The scanner reads the next picture as if nothing had happened.
    QCOMPARE(m_scanner->scanFile(path).values[column::Name].value_or(QString()),
             QStringLiteral("王建国"));
    QVERIFY(calls > 1);
}

void TestScanner::badInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    const QByteArray jpeg = encoded(renderedCard(), "JPG");
    const QByteArray png = encoded(renderedCard(), "PNG");
    QByteArray scrambled = png;
    for (qsizetype i = 200; i < scrambled.size() - 100; i += 97)
        scrambled[i] = char(scrambled.at(i) ^ 0x5A);
    QImage blank(1200, 720, QImage::Format_RGB32);
    blank.fill(QColor(248, 248, 244));

    QTest::newRow("text file") << "notes.jpg" << QByteArray("王建国 010-62751234\n")
                               << "“notes.jpg”不是可以识别的图像文件。请选择 JPG、PNG、BMP、TIF "
                                  "或 WebP 格式的名片图像。";
    QTest::newRow("empty file") << "empty.png" << QByteArray()
                                << "“empty.png”不是可以识别的图像文件。请选择 JPG、PNG、BMP、"
                                   "TIF 或 WebP 格式的名片图像。";
    QTest::newRow("truncated JPEG")
        << "cut.jpg" << jpeg.left(jpeg.size() / 2) << "图像“cut.jpg”已损坏或不完整，无法读取。";
    QTest::newRow("truncated PNG")
        << "cut.png" << png.left(png.size() / 2) << "图像“cut.png”已损坏或不完整，无法读取。";
    QTest::newRow("damaged PNG") << "damaged.png" << scrambled
                                 << "图像“damaged.png”已损坏或不完整，无法读取。";
    QTest::newRow("no text") << "blank.jpg" << encoded(blank, "JPG")
                             << "在图像“blank.jpg”上没有找到名片的文字，无法识别。";
    QImage huge(12000, 8400, QImage::Format_Grayscale8);
    huge.fill(250);
    QTest::newRow("100-megapixel PNG")
        << "huge.png" << encoded(huge, "PNG")
        << "图像“huge.png”太大（12000×8400 像素），超出了识别可用的内存。"
           "请把它另存为 JPEG 格式，或缩小后再扫描。";
}

void TestScanner::badInput()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const scan::ScanResult result = m_scanner->scanFile(write(name, bytes));
    QCOMPARE(result.status, scan::ScanStatus::Failed);
    QCOMPARE(result.error, message);
    QVERIFY(std::all_of(result.values.begin(), result.values.end(),
                        [](const std::optional<QString> &value) { return !value; }));
}

void TestScanner::hugeJpegWithinMemory()
{
    // 12000 x 8400 pixels, a card photographed with a 100-megapixel camera.
    QString path;
    {
        QImage huge(12000, 8400, QImage::Format_Grayscale8);
        huge.fill(240);
        QPainter painter(&huge);
        painter.drawImage(QRect(600, 400, 10800, 6480), renderedCard());
        painter.end();
        path = write(QStringLiteral("huge.jpg"), encoded(huge, "JPG", 85));
    }
    // The peak resident memory from here on is that of the scan.
    std::ofstream(std::string("/proc/self/clear_refs")) << "5";
    const scan::ScanResult result = m_scanner->scanFile(path);
    const long peakKiB = statusKiB("VmHWM:");
    QCOMPARE(result.status, scan::ScanStatus::Done);
    QCOMPARE(result.pictureSize, QSize(12000, 8400));
    QCOMPARE(result.values[column::Name].value_or(QString()), QStringLiteral("王建国"));
    qInfo("peak resident memory while scanning a 100-megapixel JPEG: %ld MiB", peakKiB / 1024);
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer's own memory makes the peak meaningless");
#else
    QVERIFY(peakKiB > 0);
    QVERIFY2(peakKiB < 300 * 1024, qPrintable(QString::number(peakKiB / 1024) + " MiB"));
#endif
}

QTEST_MAIN(TestScanner)
#include "tst_scanner.moc"
