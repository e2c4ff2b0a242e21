// 使用说明: F1 or the last row of the card menu shows the user guide, with
// every picture it names, in one window beside the main window.

#include "GuiSupport.h"
#include "UserGuideWindow.h"

#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

using guisupport::MainWindowFixture;

class TestUserGuide : public guisupport::WindowTest
{
    Q_OBJECT
private slots:
    void f1ShowsTheGuideOnce();
    void everyPictureShows();

protected:
    void initFixture() override;
    void dropFixture() override;

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestUserGuide::initFixture()
{
    m_fixture = std::make_unique<MainWindowFixture>(testsupport::threeLiveCards());
    QVERIFY(m_fixture->show());
}

void TestUserGuide::dropFixture()
{
    m_fixture.reset();
}

void TestUserGuide::f1ShowsTheGuideOnce()
{
    TfrmMain &w = *m_fixture->window;
    QTest::keyClick(w.DBGrid1, Qt::Key_F1);
    UserGuideWindow *guide = nullptr;
    QTRY_VERIFY((guide = w.findChild<UserGuideWindow *>()) && guide->isVisible());
    QCOMPARE(guide->windowTitle(), QStringLiteral("使用说明"));
    QVERIFY(guide->isWindow());
    const QString text = guide->BrowserGuide->toPlainText();
    for (const char *words : {"名片管理", "新增", "修改", "删除", "查询", "扫描名片", "团队名片库"})
        QVERIFY2(text.contains(QString::fromUtf8(words)), words);
    // The Markdown was rendered, not shown as its source.
    QVERIFY(!text.contains(QStringLiteral("## ")));

    // A second press brings the same window back.
    guide->close();
    QTest::keyClick(w.DBGrid1, Qt::Key_F1);
    QTRY_VERIFY(w.findChild<UserGuideWindow *>() && w.findChild<UserGuideWindow *>()->isVisible());
    QTest::keyClick(w.DBGrid1, Qt::Key_F1);
    QCOMPARE(w.findChildren<UserGuideWindow *>().size(), 1);
}

// Each picture the guide names is linked into the program and loads.
void TestUserGuide::everyPictureShows()
{
    UserGuideWindow guide;
    QTextDocument *document = guide.BrowserGuide->document();
    int pictures = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            const QVariant image = guide.BrowserGuide->loadResource(
                QTextDocument::ImageResource, UserGuideWindow::guide.resolved(QUrl(name)));
            QVERIFY2(image.isValid() && !image.value<QByteArray>().isEmpty(), qPrintable(name));
            ++pictures;
        }
    }
    QVERIFY(pictures > 0);
}

QTEST_MAIN(TestUserGuide)
#include "tst_userguide.moc"
