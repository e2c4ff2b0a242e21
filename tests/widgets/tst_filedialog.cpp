#include "Application.h"
#include "FileDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using widgets::Application;
using widgets::FileDialogContent;
using Kind = widgets::FileDialogContent::Kind;

Q_DECLARE_METATYPE(FileDialogContent)

namespace {

FileDialogContent openCardFile()
{
    return {Kind::Open,
            QStringLiteral("打开名片文件"),
            {QStringLiteral("名片文件 (*.mdb)"), QStringLiteral("所有文件 (*)")},
            QString(),
            true,
            QStringLiteral("/tmp")};
}

// What a real file dialog was, read while it was up.
struct SeenDialog
{
    bool isFileDialog = false;
    bool native = true;
    QString caption;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QStringList filters;
    QString defaultSuffix;
    bool confirmsOverwrite = true;
    QString folder;
    QString acceptText;
    Qt::WindowModality modality = Qt::NonModal;
    QString focusName;
};

// Waits from the event loop for the next modal dialog, reads it, then runs
// `answer` on it (typing into the control with the focus). The dialog lists
// its folder on a thread of its own, and the completion of a typed name pops
// up once the files are listed: the answer waits until they are, so that the
// keys meet the same dialog however busy the machine is.
class DialogAnswerer : public QObject
{
public:
    explicit DialogAnswerer(std::function<void()> answer) : m_answer(std::move(answer))
    {
        connect(&m_poll, &QTimer::timeout, this, &DialogAnswerer::look);
        m_poll.start(10);
        m_waited.start();
    }
    const SeenDialog &seen() const { return m_seen; }

private:
    void look()
    {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isActiveWindow() || !QApplication::focusWidget())
            return;
        // A folder never listed in time is answered all the same, so that
        // the test fails on what the dialog did rather than hang.
        if (!folderListed(*dialog) && !m_waited.hasExpired(10000))
            return;
        m_poll.stop();
        m_seen.isFileDialog = true;
        m_seen.native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
        m_seen.caption = dialog->windowTitle();
        m_seen.fileMode = dialog->fileMode();
        m_seen.acceptMode = dialog->acceptMode();
        m_seen.filters = dialog->nameFilters();
        m_seen.defaultSuffix = dialog->defaultSuffix();
        m_seen.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        m_seen.folder = dialog->directory().absolutePath();
        m_seen.modality = dialog->windowModality();
        if (auto *buttons = dialog->findChild<QDialogButtonBox *>()) {
            for (const auto which : {QDialogButtonBox::Open, QDialogButtonBox::Save})
                if (QPushButton *accept = buttons->button(which))
                    m_seen.acceptText = accept->text();
        }
        m_seen.focusName = QApplication::focusWidget()->objectName();
        m_answer();
    }

    // The dialog lists every file of its folder that its name filter shows.
    static bool folderListed(const QFileDialog &dialog)
    {
        const auto *model = dialog.findChild<QFileSystemModel *>();
        if (!model)
            return true;
        const QModelIndex folder = model->index(dialog.directory().absolutePath());
        const QRegularExpressionMatch patterns =
            QRegularExpression(QStringLiteral("\\(([^)]*)\\)")).match(dialog.selectedNameFilter());
        const QStringList shown = dialog.directory().entryList(
            patterns.hasMatch() ? patterns.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                : QStringList(),
            QDir::Files);
        return folder.isValid() && !model->canFetchMore(folder) &&
               model->rowCount(folder) >= int(shown.size());
    }

    std::function<void()> m_answer;
    QTimer m_poll;
    QElapsedTimer m_waited;
    SeenDialog m_seen;
};

// Types into the control with the focus: ASCII as keys, anything else as text
// an input method commits.
void type(const QString &text)
{
    for (const QChar ch : text) {
        QWidget *focus = QApplication::focusWidget();
        if (ch.unicode() < 0x80) {
            QTest::keyClick(focus, char(ch.unicode()));
            continue;
        }
        QInputMethodEvent commit;
        commit.setCommitString(ch);
        QApplication::sendEvent(focus, &commit);
    }
}

} // namespace

class TestFileDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void queuedAnswer_data();
    void queuedAnswer();
    void unansweredDialogs();
    void realDialog_data();
    void realDialog();
};

void TestFileDialog::initTestCase()
{
    QVERIFY(Application::instance().LoadChineseTranslations());
}

void TestFileDialog::cleanup()
{
    Application::instance().requireAnswers(false);
    Application::instance().takeBoxFailures();
}

// A queued answer goes to the next dialog; a dialog other than the one
// expected is a failure. The starting folder tells no dialog apart.
void TestFileDialog::queuedAnswer_data()
{
    QTest::addColumn<FileDialogContent>("shown");
    QTest::addColumn<bool>("fails");
    QTest::newRow("as expected") << openCardFile() << false;
    FileDialogContent dialog = openCardFile();
    dialog.folder = QStringLiteral("/elsewhere");
    QTest::newRow("other folder") << dialog << false;
    dialog = openCardFile();
    dialog.kind = Kind::OpenMany;
    QTest::newRow("other kind") << dialog << true;
    dialog = openCardFile();
    dialog.caption = QStringLiteral("导入名片");
    QTest::newRow("other caption") << dialog << true;
    dialog = openCardFile();
    dialog.filters.removeLast();
    QTest::newRow("other filters") << dialog << true;
    dialog = openCardFile();
    dialog.defaultSuffix = QStringLiteral("mdb");
    QTest::newRow("other suffix") << dialog << true;
    dialog = openCardFile();
    dialog.confirmOverwrite = false;
    QTest::newRow("no overwrite question") << dialog << true;
}

void TestFileDialog::queuedAnswer()
{
    QFETCH(FileDialogContent, shown);
    QFETCH(bool, fails);
    Application &application = Application::instance();
    application.requireAnswers(true);
    application.expectFileDialog(openCardFile(), {QStringLiteral("/tmp/b.mdb")});

    QCOMPARE(application.FileDialog(shown), QStringList{QStringLiteral("/tmp/b.mdb")});

    const QStringList failures = application.takeBoxFailures();
    QCOMPARE(failures.size(), fails ? 1 : 0);
    if (fails) {
        QVERIFY2(failures.first().contains(openCardFile().describe()),
                 qPrintable(failures.first()));
        QVERIFY2(failures.first().contains(shown.describe()), qPrintable(failures.first()));
    }
}

// A dialog that no answer waits for is cancelled and reported; so is an answer
// that no dialog took, and several files queued for a one-file dialog.
void TestFileDialog::unansweredDialogs()
{
    Application &application = Application::instance();
    application.requireAnswers(true);
    QCOMPARE(application.FileDialog(openCardFile()), QStringList());
    QStringList failures = application.takeBoxFailures();
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().startsWith(QStringLiteral("unexpected file dialog")),
             qPrintable(failures.first()));

    application.expectFileDialog(openCardFile(), {});
    failures = application.takeBoxFailures();
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().startsWith(QStringLiteral("expected file dialog never shown")),
             qPrintable(failures.first()));

    application.expectFileDialog(openCardFile(),
                                 {QStringLiteral("/tmp/a.mdb"), QStringLiteral("/tmp/b.mdb")});
    application.FileDialog(openCardFile());
    failures = application.takeBoxFailures();
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(QStringLiteral("2 files")), qPrintable(failures.first()));
}

// Qt's own dialog, in Chinese, answered from the keyboard: a name typed into
// the file name edit and Enter, or Escape.
void TestFileDialog::realDialog_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("acceptText");
    QTest::newRow("open") << int(Kind::Open) << QStringLiteral("甲.mdb")
                          << QStringList{QStringLiteral("甲.mdb")} << QStringLiteral("打开(&O)");
    QTest::newRow("open many") << int(Kind::OpenMany) << QStringLiteral("\"甲.mdb\" \"b.csv\"")
                               << QStringList{QStringLiteral("甲.mdb"), QStringLiteral("b.csv")}
                               << QStringLiteral("打开(&O)");
    QTest::newRow("save, the suffix added")
        << int(Kind::Save) << QStringLiteral("新") << QStringList{QStringLiteral("新.mdb")}
        << QStringLiteral("保存(&S)");
    QTest::newRow("cancelled") << int(Kind::Open) << QString() << QStringList()
                               << QStringLiteral("打开(&O)");
}

void TestFileDialog::realDialog()
{
    QFETCH(int, kind);
    QFETCH(QString, typed);
    QFETCH(QStringList, chosen);
    QFETCH(QString, acceptText);
    QTemporaryDir folder;
    for (const char *name : {"甲.mdb", "b.csv"}) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QWidget owner;
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    FileDialogContent content = openCardFile();
    content.kind = Kind(kind);
    content.defaultSuffix = kind == int(Kind::Save) ? QStringLiteral("mdb") : QString();
    content.confirmOverwrite = kind != int(Kind::Save);
    content.folder = folder.path();

    DialogAnswerer answerer([&typed] {
        QWidget *focus = QApplication::focusWidget();
        if (typed.isEmpty()) {
            QTest::keyClick(focus, Qt::Key_Escape);
            return;
        }
        type(typed);
        // A completion that popped up takes the first Enter for itself.
        if (auto *edit = qobject_cast<QLineEdit *>(focus);
            edit && edit->completer() && edit->completer()->popup()->isVisible())
            QTest::keyClick(edit->completer()->popup(), Qt::Key_Escape);
        QTest::keyClick(focus, Qt::Key_Return);
    });
    const QStringList result = Application::instance().FileDialog(content);

    const SeenDialog &seen = answerer.seen();
    QVERIFY(seen.isFileDialog);
    QVERIFY(!seen.native);
    QCOMPARE(seen.caption, content.caption);
    QCOMPARE(seen.fileMode, kind == int(Kind::Open)       ? QFileDialog::ExistingFile
                            : kind == int(Kind::OpenMany) ? QFileDialog::ExistingFiles
                                                          : QFileDialog::AnyFile);
    QCOMPARE(seen.acceptMode,
             kind == int(Kind::Save) ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    QCOMPARE(seen.filters, content.filters);
    QCOMPARE(seen.defaultSuffix, content.defaultSuffix);
    QCOMPARE(seen.confirmsOverwrite, content.confirmOverwrite);
    QCOMPARE(seen.folder, folder.path());
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    QCOMPARE(seen.acceptText, acceptText);
    QCOMPARE(seen.focusName, QStringLiteral("fileNameEdit"));
    QStringList expected;
    for (const QString &name : chosen)
        expected.append(folder.filePath(name));
    QCOMPARE(result, expected);
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
