// Scanning cards into the main window, the picture kept with a card, and a
// card as a QR code. The cards scanned carry a QR code, which gives their
// fields exactly, so that the tests do not depend on how well the text is
// read.

#include "Application.h"
#include "CardCode.h"
#include "CardImage.h"
#include "CardQrCode.h"
#include "CardScanner.h"
#include "GuiSupport.h"
#include "ProgressWindow.h"
#include "QrReader.h"
#include "ScanCommands.h"
#include "TestSupport.h"
#include "TfrmCardImage.h"
#include "TfrmMain.h"
#include "TfrmMainInternals.h"
#include "TfrmQrCode.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <memory>

using guisupport::MainWindowFixture;
using testsupport::rows;
using widgets::Application;
using widgets::FileDialogContent;

namespace {

namespace column = cardfile::column;

cardfile::Card values(const QStringList &captionValues)
{
    cardfile::Card card(column::Count);
    for (const QString &pair : captionValues) {
        const QString caption = pair.section(QLatin1Char('='), 0, 0);
        for (int f = 0; f < column::Del; ++f) {
            if (cardfile::columnCaption(f) == caption)
                card[std::size_t(f)] = pair.section(QLatin1Char('='), 1);
        }
    }
    return card;
}

const cardfile::Card cardA =
    values({"姓名=欧阳明远", "单位名称=杭州青岚丝绸有限公司", "部门=国际贸易部", "职务=销售总监",
            "办公电话=0571-87654321", "单位地址=杭州市西湖区文三路 398 号", "城市=杭州",
            "E_mail=mingyuan@qinglan.com", "移动电话=13957112345"});
const cardfile::Card cardB =
    values({"姓名=李静", "单位名称=北京澄岚软件技术有限公司", "办公电话=010-62751234", "城市=北京",
            "单位地址=北京市海淀区中关村大街 27 号"});

// A card as a printer makes it: its name and company in large type and its
// QR code at the right.
QImage cardPicture(const cardfile::Card &card)
{
    QImage picture(1050, 600, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(56);
    painter.setFont(font);
    painter.drawText(QPoint(60, 140), card[column::Name].value_or(QString()));
    font.setPixelSize(30);
    painter.setFont(font);
    painter.drawText(QPoint(60, 230), card[column::Dept].value_or(QString()));
    painter.drawText(QPoint(60, 290), card[column::JAddress].value_or(QString()));
    const QImage code = scan::makeCardQrCode(card, 4).image;
    painter.drawImage(QRect(1000 - 420, 120, 420, 420), code);
    return picture;
}

// The field values the window's edits show, as caption=value lines, so that a
// failing comparison shows the fields.
QStringList shown(const TfrmMain &window)
{
    QStringList card;
    for (int i = 0; i < column::Del; ++i)
        card.append(cardfile::columnCaption(i) + QLatin1Char('=') +
                    window.detailEdits()[std::size_t(i)]->text());
    return card;
}

QStringList fields(const cardfile::Card &values)
{
    QStringList card;
    for (int i = 0; i < column::Del; ++i)
        card.append(cardfile::columnCaption(i) + QLatin1Char('=') +
                    values[std::size_t(i)].value_or(QString()));
    return card;
}

TfrmCardImage *imageWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<TfrmCardImage *>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

TfrmQrCode *qrWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<TfrmQrCode *>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

FileDialogContent scanDialog()
{
    QStringList patterns;
    for (const QString &suffix : cardPictureSuffixes())
        patterns.append(QStringLiteral("*.") + suffix);
    return {FileDialogContent::Kind::OpenMany,
            QStringLiteral("扫描名片"),
            {QStringLiteral("名片图像 (%1)").arg(patterns.join(QLatin1Char(' '))),
             QStringLiteral("所有文件 (*)")},
            QString(),
            true,
            QString()};
}

QString cardNames(const QString &path)
{
    QStringList names;
    for (const QStringList &row : rows(path, QStringLiteral("SELECT Name FROM Dept ORDER BY ID")))
        names.append(row.first());
    return names.join(QLatin1Char(','));
}

} // namespace

class TestScan : public guisupport::WindowTest
{
    Q_OBJECT

protected:
    void initFixture() override
    {
        m_fixture = std::make_unique<MainWindowFixture>(testsupport::threeLiveCards());
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_fixture->show());
    }
    void dropFixture() override
    {
        m_fixture.reset();
        m_folder.reset();
    }

private slots:
    void checksScannedCardsOneAfterAnother();
    void dropsImagesOnTheWindow();
    void cancelWritesNothing();
    void badPicturesSaveNothing_data();
    void badPicturesSaveNothing();
    void showsTheKeptPicture();
    void showsTheCardAsQrCode();

private:
    QString picture(const QString &name, const cardfile::Card &card)
    {
        const QString path = m_folder->filePath(name);
        if (!cardPicture(card).save(path))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    std::unique_ptr<MainWindowFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestScan::checksScannedCardsOneAfterAnother()
{
    TfrmMain &w = *m_fixture->window;
    const QStringList files{picture(QStringLiteral("甲.jpg"), cardA),
                            picture(QStringLiteral("乙.png"), cardB)};
    Application::instance().expectFileDialog(scanDialog(), files);

    guisupport::runCardMenuItem(w, QStringLiteral("扫描名片…"));

    QTRY_VERIFY(imageWindow());
    TfrmCardImage *image = imageWindow();
    QCOMPARE(image->windowTitle(), QStringLiteral("名片图像"));
    QCOMPARE(image->LabPosition->text(), QStringLiteral("第 1 张，共 2 张"));
    QVERIFY(!image->picture().isNull());
    QVERIFY(!image->MemLines->toPlainText().isEmpty());
    QVERIFY(w.cardBeingEdited());
    QVERIFY(w.ButSaveNew->isEnabled());
    QCOMPARE(shown(w), fields(cardA));
    // Nothing is saved before 保存.
    QCOMPARE(cardNames(m_fixture->path()), QStringLiteral("张三,李四,王五"));

    QTest::mouseClick(w.ButSaveNew, Qt::LeftButton);
    QTRY_COMPARE(image->LabPosition->text(), QStringLiteral("第 2 张，共 2 张"));
    QCOMPARE(cardNames(m_fixture->path()), QStringLiteral("张三,李四,王五,欧阳明远"));
    QCOMPARE(rows(m_fixture->path(), QStringLiteral("SELECT Del, Moblio FROM Dept WHERE ID = 4")),
             (QList<QStringList>{{QStringLiteral("否"), QStringLiteral("13957112345")}}));
    const std::optional<cardfile::CardImage> kept = cardfile::loadCardImage(m_fixture->path(), 4);
    QVERIFY(kept);
    QVERIFY(kept->jpeg.size() <= cardfile::maxCardImageBytes);
    QCOMPARE(QImage::fromData(kept->jpeg, "JPEG").size(), QSize(1050, 600));
    QVERIFY(w.cardBeingEdited());
    QCOMPARE(shown(w), fields(cardB));

    // 取消 skips the second card, and the scan ends with it.
    QTest::mouseClick(w.ButCan, Qt::LeftButton);
    QTRY_VERIFY(!imageWindow());
    QVERIFY(!w.cardBeingEdited());
    QCOMPARE(cardNames(m_fixture->path()), QStringLiteral("张三,李四,王五,欧阳明远"));
    QCOMPARE(rows(m_fixture->path(), QStringLiteral("SELECT ID FROM CardImage")),
             QList<QStringList>{{QStringLiteral("4")}});
}

void TestScan::dropsImagesOnTheWindow()
{
    TfrmMain &w = *m_fixture->window;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(picture(QStringLiteral("card.png"), cardB))});
    QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.GroupBox1, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.GroupBox1, &drop);

    QTRY_VERIFY(imageWindow());
    QCOMPARE(imageWindow()->LabPosition->text(), QStringLiteral("第 1 张，共 1 张"));
    QCOMPARE(shown(w), fields(cardB));
    // The usual checks: a required field left empty keeps the card.
    w.cardQuery().FieldByName(QStringLiteral("JAddress"))->SetAsString(QString());
    Application::instance().expectBox({Application::instance().Title(),
                                       QStringLiteral("姓名、单位、办公电话、单位地址不能为空！"),
                                       QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);
    QTest::mouseClick(w.ButSaveNew, Qt::LeftButton);
    QVERIFY(w.cardBeingEdited());
    QVERIFY(imageWindow());
    w.cardQuery()
        .FieldByName(QStringLiteral("JAddress"))
        ->SetAsString(QStringLiteral("北京市海淀区"));
    QTest::mouseClick(w.ButSaveNew, Qt::LeftButton);
    QTRY_VERIFY(!imageWindow());
    QCOMPARE(rows(m_fixture->path(),
                  QStringLiteral("SELECT d.Name, d.JAddress, length(i.Picture) > 0 FROM Dept d "
                                 "JOIN CardImage i ON i.ID = d.ID")),
             (QList<QStringList>{
                 {QStringLiteral("李静"), QStringLiteral("北京市海淀区"), QStringLiteral("1")}}));
}

// 取消 in the progress window drops every picture: no card to check, nothing
// written.
void TestScan::cancelWritesNothing()
{
    TfrmMain &w = *m_fixture->window;
    const QStringList files{picture(QStringLiteral("1.png"), cardA),
                            picture(QStringLiteral("2.png"), cardB),
                            picture(QStringLiteral("3.png"), cardA)};
    const QByteArray before = testsupport::fileDigest(m_fixture->path());
    Application::instance().expectFileDialog(scanDialog(), files);
    QString caption;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *progress = qobject_cast<widgets::ProgressWindow *>(QApplication::activeModalWidget());
        if (!progress || !progress->isVisible())
            return;
        watch.stop();
        caption = progress->windowTitle();
        progress->cancelButton->click();
    });
    watch.start(5);

    guisupport::runCardMenuItem(w, QStringLiteral("扫描名片…"));

    QTRY_COMPARE(caption, QStringLiteral("扫描名片"));
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(!w.cardBeingEdited());
    QVERIFY(!imageWindow());
    QCOMPARE(testsupport::fileDigest(m_fixture->path()), before);
}

void TestScan::badPicturesSaveNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        cardPicture(cardA).save(&buffer, "JPEG");
    }
    QByteArray blank;
    {
        QBuffer buffer(&blank);
        buffer.open(QIODevice::WriteOnly);
        QImage white(800, 500, QImage::Format_RGB32);
        white.fill(Qt::white);
        white.save(&buffer, "PNG");
    }
    QTest::newRow("not an image") << QByteArray("姓名,单位名称\n张三,某公司\n") << "card.png";
    QTest::newRow("truncated JPEG") << jpeg.left(jpeg.size() / 3) << "card.jpg";
    QTest::newRow("no text") << blank << "blank.png";
}

void TestScan::badPicturesSaveNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    TfrmMain &w = *m_fixture->window;
    const QString path = m_folder->filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const QByteArray before = testsupport::fileDigest(m_fixture->path());
    // The message is the scanner's own reason, after the line that says
    // nothing was saved.
    scan::CardScanner scanner;
    const scan::ScanResult result = scanner.scanFile(path);
    QCOMPARE(result.status, scan::ScanStatus::Failed);
    QVERIFY(!result.error.isEmpty());
    Application::instance().expectFileDialog(scanDialog(), {path});
    Application::instance().expectBox(
        {QStringLiteral("扫描名片"),
         QStringLiteral("没有读出名片，什么也没有保存。\n") + result.error, QMessageBox::Warning,
         QMessageBox::Ok, QMessageBox::Ok},
        QMessageBox::Ok);

    guisupport::runCardMenuItem(w, QStringLiteral("扫描名片…"));

    QTRY_VERIFY(Application::instance().shownBoxes().size() == 1);
    QVERIFY(!w.cardBeingEdited());
    QVERIFY(!imageWindow());
    QCOMPARE(testsupport::fileDigest(m_fixture->path()), before);
}

void TestScan::showsTheKeptPicture()
{
    TfrmMain &w = *m_fixture->window;
    QImage card(600, 350, QImage::Format_RGB32);
    card.fill(QColor(250, 240, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    card.save(&buffer, "JPEG");
    cardfile::storeCardImage(m_fixture->path(),
                             {2, jpeg, QDateTime(QDate(2026, 5, 1), QTime(8, 30), Qt::UTC)});

    // The first card has none.
    Application::instance().expectBox({QStringLiteral("查看名片图像"),
                                       QStringLiteral("这张名片没有名片图像。"),
                                       QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
                                      QMessageBox::Ok);
    guisupport::runCardMenuItem(w, QStringLiteral("查看名片图像"));
    QVERIFY(!imageWindow());

    TfrmMainInternals::query(w).Next();
    guisupport::runCardMenuItem(w, QStringLiteral("查看名片图像"));
    QTRY_VERIFY(imageWindow());
    QCOMPARE(imageWindow()->picture().size(), QSize(600, 350));
    QVERIFY(imageWindow()->LabPosition->text().startsWith(
        QStringLiteral("李四，图像保存于 2026-05-01")));
    QVERIFY(!imageWindow()->MemLines->isVisible());
}

void TestScan::showsTheCardAsQrCode()
{
    TfrmMain &w = *m_fixture->window;
    const QString longScope =
        QString(QStringLiteral("丝绸面料、服装、家用纺织品的设计、生产与进出口贸易；"))
            .repeated(10);
    w.ButMedClick(w.ButMed);
    w.cardQuery().FieldByName(QStringLiteral("Des"))->SetAsString(longScope);
    w.ButSaveEditClick(w.ButSaveEdit);

    guisupport::runCardMenuItem(w, QStringLiteral("二维码名片…"));

    QTRY_VERIFY(qrWindow());
    TfrmQrCode *code = qrWindow();
    QCOMPARE(code->ButCopy->text(), QStringLiteral("复制图片"));
    QCOMPARE(code->ButSave->text(), QStringLiteral("保存图片…"));
    QCOMPARE(code->code().leftOut, QStringList{QStringLiteral("经营范围")});
    QCOMPARE(code->LabLeftOut->text(), QStringLiteral("二维码放不下整张名片，略去了：经营范围。"));

    // What the window shows reads back as the card, less what it left out.
    cardfile::Card expected(column::Count);
    for (std::size_t i = 0; i < w.detailEdits().size(); ++i)
        expected[i] = w.detailEdits()[i]->text();
    expected[column::Des].reset();
    const QImage onScreen = code->ImgCode->pixmap().toImage();
    const std::optional<cardfile::Card> read =
        scan::cardFromCodeText(scan::readQrCodes(onScreen).value(0));
    QVERIFY(read);
    QCOMPARE(fields(*read), fields(expected));

    const QString saved = m_folder->filePath(QStringLiteral("code"));
    Application::instance().expectFileDialog({FileDialogContent::Kind::Save,
                                              QStringLiteral("保存图片"),
                                              {QStringLiteral("PNG 图像 (*.png)")},
                                              QStringLiteral("png"),
                                              true,
                                              QString()},
                                             {saved + QStringLiteral(".png")});
    QTest::mouseClick(code->ButSave, Qt::LeftButton);
    QCOMPARE(fields(*scan::cardFromCodeText(
                 scan::readQrCodes(QImage(saved + QStringLiteral(".png"))).value(0))),
             fields(expected));
    QTest::mouseClick(code->ButCopy, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->image(),
             code->code().image.convertToFormat(QApplication::clipboard()->image().format()));
}

QTEST_MAIN(TestScan)
#include "tst_scan.moc"
