#include "Actions.h"

#include "Application.h"
#include "BenchSupport.h"
#include "CardChangeFollower.h"
#include "CardStore.h"
#include "Connection.h"
#include "DBGrid.h"
#include "DataSetError.h"
#include "PgBenchServer.h"
#include "PgFloor.h"
#include "Query.h"
#include "Statement.h"
#include "TfrmMain.h"
#include "TfrmMainInternals.h"
#include "TfrmQuery.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Sees the paint events of one widget: start-up and a scroll run to the first
// paint of the grid that follows them.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    void reset() { m_painted = false; }
    // Processes events until the widget has been painted; throws when it never is.
    void wait()
    {
        const QDeadlineTimer deadline(60000);
        while (!m_painted) {
            if (deadline.hasExpired())
                throw std::runtime_error("the window was never painted");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted = true;
        return false;
    }

private:
    bool m_painted = false;
};

// A text committed into a control by an input method, as Chinese is typed.
void commitText(QWidget *control, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(control, &event);
}

void pressKey(QWidget *control, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(control, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(control, &release);
}

// Any box the program showed that was not the expected one ends the bench: a
// time measured over a failure would mean nothing.
void checkBoxes()
{
    const QStringList failures = widgets::Application::instance().takeBoxFailures();
    if (!failures.isEmpty())
        throw std::runtime_error(failures.join(QLatin1Char('\n')).toStdString());
}

// The floor: the work of each action done with the store's own library alone.
class Floor
{
public:
    virtual ~Floor() = default;
    // Reads every value of every row of the statement; returns the rows read.
    virtual int load(const QString &statement) = 0;
    // Connects anew and reads the statement, as a start-up does.
    virtual void connectAndLoad(const QString &statement) = 0;
    // The base statement narrowed to the cards of a city containing 北京, as
    // the query window searches, with the pattern written into it.
    virtual QString searchStatement() const = 0;
    // Adds a live card of Name, Dept, JPhone and JAddress; returns its key.
    virtual QByteArray insertCard(const std::vector<QByteArray> &values) = 0;
    virtual void rename(const QByteArray &id, const QByteArray &name) = 0;
    virtual void markDeleted(const QByteArray &id) = 0;
};

// A plain SQLite connection to the card file.
class SqliteFloor : public Floor
{
public:
    explicit SqliteFloor(const QString &path) : m_path(path), m_db(open(path)) {}
    ~SqliteFloor() override { sqlite3_close_v2(m_db); }
    SqliteFloor(const SqliteFloor &) = delete;
    SqliteFloor &operator=(const SqliteFloor &) = delete;

    int load(const QString &statement) override { return floorLoad(m_db, statement); }
    void connectAndLoad(const QString &statement) override
    {
        sqlite3 *fresh = open(m_path);
        floorLoad(fresh, statement);
        sqlite3_close_v2(fresh);
    }
    QString searchStatement() const override
    {
        return store::baseStatement + QStringLiteral(" and City like '%北京%' order by City");
    }
    QByteArray insertCard(const std::vector<QByteArray> &values) override
    {
        run("INSERT INTO Dept (Name, Dept, JPhone, JAddress, Del) VALUES (?, ?, ?, ?, '否')",
            values);
        return QByteArray::number(sqlite3_last_insert_rowid(m_db));
    }
    void rename(const QByteArray &id, const QByteArray &name) override
    {
        run("UPDATE Dept SET Name = ? WHERE ID = ?", {name, id});
    }
    void markDeleted(const QByteArray &id) override
    {
        run("UPDATE Dept SET Del = '是' WHERE ID = ?", {id});
    }

private:
    static sqlite3 *open(const QString &path)
    {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK) {
            sqlite3_close_v2(db);
            throw std::runtime_error("cannot open the card file");
        }
        sqlite3_busy_timeout(db, dataset::Connection::busyTimeoutMs);
        return db;
    }

    // Runs a statement with text parameters to its end.
    void run(const char *sql, const std::vector<QByteArray> &values)
    {
        dataset::Statement stmt(m_db, QByteArray(sql));
        for (std::size_t i = 0; i < values.size(); ++i)
            stmt.bindText(int(i + 1), values[i].constData(), int(values[i].size()));
        stmt.step();
    }

    QString m_path;
    sqlite3 *m_db;
};

// libpq alone on a connection of its own to the server: each write is one
// round trip with its values as parameters, each read a COPY.
class PgFloor : public Floor
{
public:
    explicit PgFloor(const QString &conninfo)
        : m_conninfo(conninfo.toUtf8()), m_conn(open(m_conninfo))
    {
    }
    ~PgFloor() override { PQfinish(m_conn); }
    PgFloor(const PgFloor &) = delete;
    PgFloor &operator=(const PgFloor &) = delete;

    int load(const QString &statement) override
    {
        return pgFloorLoad(m_conn, statement.toUtf8(), PgReadMode::Copy);
    }
    void connectAndLoad(const QString &statement) override
    {
        const std::unique_ptr<PGconn, void (*)(PGconn *)> fresh(open(m_conninfo), PQfinish);
        pgFloorLoad(fresh.get(), statement.toUtf8(), PgReadMode::Copy);
    }
    QString searchStatement() const override
    {
        return store::baseStatement +
               QStringLiteral(" and City ILIKE '%北京%' ESCAPE '' order by City, ID");
    }
    QByteArray insertCard(const std::vector<QByteArray> &values) override
    {
        const Result result =
            run("INSERT INTO Dept (Name, Dept, JPhone, JAddress, Del) VALUES ($1, $2, $3, $4, "
                "'否') RETURNING ID",
                values, PGRES_TUPLES_OK);
        return QByteArray(PQgetvalue(result.get(), 0, 0));
    }
    void rename(const QByteArray &id, const QByteArray &name) override
    {
        run("UPDATE Dept SET Name = $1 WHERE ID = $2", {name, id}, PGRES_COMMAND_OK);
    }
    void markDeleted(const QByteArray &id) override
    {
        run("UPDATE Dept SET Del = '是' WHERE ID = $1", {id}, PGRES_COMMAND_OK);
    }

private:
    using Result = std::unique_ptr<PGresult, void (*)(PGresult *)>;

    static PGconn *open(const QByteArray &conninfo)
    {
        PGconn *conn = PQconnectdb(conninfo.constData());
        if (PQstatus(conn) != CONNECTION_OK) {
            const std::string message = PQerrorMessage(conn);
            PQfinish(conn);
            throw std::runtime_error(message);
        }
        return conn;
    }

    Result run(const char *sql, const std::vector<QByteArray> &values, ExecStatusType wanted)
    {
        std::vector<const char *> texts;
        for (const QByteArray &value : values)
            texts.push_back(value.constData());
        Result result(PQexecParams(m_conn, sql, int(texts.size()), nullptr, texts.data(), nullptr,
                                   nullptr, 0),
                      PQclear);
        if (PQresultStatus(result.get()) != wanted)
            throw std::runtime_error(PQerrorMessage(m_conn));
        return result;
    }

    QByteArray m_conninfo;
    PGconn *m_conn;
};

// Processes events until shown() holds, checked after each change the list
// follows; returns the ms from start to then. Throws when it does not hold
// within ten seconds.
double followed(store::CardChangeFollower &follower, const std::function<bool()> &shown,
                Clock::time_point start)
{
    if (shown())
        return msSince(start);
    double ms = -1;
    QEventLoop loop;
    QObject::connect(&follower, &store::CardChangeFollower::cardsFollowed, &loop, [&] {
        if (shown()) {
            ms = msSince(start);
            loop.quit();
        }
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    if (ms < 0)
        throw std::runtime_error("the window's list did not follow a change made on the server");
    return ms;
}

struct Measured
{
    std::vector<double> ours;
    std::vector<double> floor;
    // Processor time of this thread, kept for the saves: their wall time is
    // mostly the wait for the disk's sync, which varies widely on a shared disk.
    std::vector<double> oursCpu;
    std::vector<double> floorCpu;
};

double timed(const std::function<void()> &action)
{
    const auto start = Clock::now();
    action();
    return msSince(start);
}

// Times an action in wall time and in processor time.
void timedBoth(const std::function<void()> &action, std::vector<double> &wall,
               std::vector<double> &cpu)
{
    const double cpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    wall.push_back(timed(action));
    cpu.push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart);
}

} // namespace

int actions(int count, const QString &benchFile, bool server)
{
    ensureBenchFile(count, benchFile);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "namecards-bench";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    widgets::Application &app = widgets::Application::instance();
    app.requireAnswers(true);

    // The actions save and delete cards: they work on a copy, beside the
    // program's executable as the program finds its card file, or on a
    // private server holding the same cards.
    QTemporaryDir folder(QDir::current().filePath(QStringLiteral("bench-actions-XXXXXX")));
    std::unique_ptr<PgBenchServer> pgServer;
    QString cardFile;
    std::unique_ptr<Floor> floorDb;
    if (server) {
        pgServer = std::make_unique<PgBenchServer>(benchFile);
        cardFile = pgServer->conninfo();
        floorDb = std::make_unique<PgFloor>(cardFile);
    } else {
        if (!folder.isValid() || !QDir(folder.path()).mkdir(QStringLiteral("Date")))
            throw std::runtime_error("cannot make a folder for the copy of the card file");
        cardFile = store::cardFilePath(folder.filePath(QStringLiteral("namecards")));
        if (!QFile::copy(benchFile, cardFile))
            throw std::runtime_error("cannot copy the card file");
        floorDb = std::make_unique<SqliteFloor>(cardFile);
    }
    std::unique_ptr<TfrmMain> window;
    std::unique_ptr<PaintWatch> gridPaint;
    long startupPeakKiB = 0;
    std::size_t textBytes = 0;

    Measured startup;
    for (int run = 0; run < runs; ++run) {
        window.reset();
        startup.ours.push_back(timed([&] {
            window = std::make_unique<TfrmMain>(cardFile);
            gridPaint = std::make_unique<PaintWatch>(window->DBGrid1->viewport());
            window->show();
            gridPaint->wait();
        }));
        checkBoxes();
        if (run == 0) {
            startupPeakKiB = statusKiB("VmHWM");
            textBytes = window->cardQuery().loadedTextBytes();
        }
        if (window->StatusBar1->panelText(6) != QString::number(window->cardQuery().RecordCount()))
            throw std::runtime_error("the card count was not written");
        startup.floor.push_back(timed([&] {
            QWidget empty;
            PaintWatch emptyPaint(&empty);
            empty.show();
            emptyPaint.wait();
            floorDb->connectAndLoad(store::baseStatement);
        }));
    }
    // The repaints that each action below leaves pending are done after its
    // time is taken, so that none is counted in the next.
    TfrmMain &frmMain = *window;
    const dataset::Query &cards = frmMain.cardQuery();
    const int liveCards = cards.RecordCount();
    // On a server the window follows the floor's writes too: each is awaited
    // before the next action, so that none is counted in it.
    store::CardChangeFollower &follower = *frmMain.cardList().Changes;
    const auto followFloor = [&](const std::function<bool()> &shown) {
        if (server)
            followed(follower, shown, Clock::now());
    };

    // The query window's search, and "全部" after it.
    const auto runQuery = [&](const QString &field, const QString &content) {
        frmMain.ButQ->click();
        auto *queryWindow = frmMain.findChildren<TfrmQuery *>().constLast();
        queryWindow->ComboBox1->setCurrentText(field);
        queryWindow->Edit1->setText(content);
        const double ms = timed([&] { queryWindow->Button1->click(); });
        QCoreApplication::processEvents();
        checkBoxes();
        delete queryWindow;
        return ms;
    };
    const QString searchStatement = floorDb->searchStatement();
    Measured search;
    Measured all;
    int found = 0;
    for (int run = 0; run < runs; ++run) {
        search.ours.push_back(runQuery(QStringLiteral("城市"), QStringLiteral("北京")));
        found = cards.RecordCount();
        if (frmMain.StatusBar1->panelText(6) != QString::number(found))
            throw std::runtime_error("the search did not write its count");
        search.floor.push_back(timed([&] { floorDb->load(searchStatement); }));
        all.ours.push_back(runQuery(QStringLiteral("全部"), QString()));
        if (cards.RecordCount() != liveCards)
            throw std::runtime_error("全部 did not list every live card");
        all.floor.push_back(timed([&] { floorDb->load(store::baseStatement); }));
    }

    // A new card typed into the fields and saved; one card's name changed
    // and saved. The save (the press of the save button: the values handed
    // over, the statement, the list and the controls brought up to date) is
    // timed apart from the typing before it, which the floor's statement has
    // no part in.
    Measured saveNew;
    Measured saveChange;
    Measured typedNew;
    Measured typedChange;
    std::vector<QByteArray> floorCards;
    const auto lastName = [&] {
        const auto *nameField = cards.FieldByName(QStringLiteral("Name"));
        return cards.cellText(cards.RecordCount() - 1, nameField);
    };
    const std::vector<QByteArray> newCard{"王小明", "北京华信科技有限公司", "010-62345678",
                                          "北京市海淀区中关村大街1号"};
    for (int run = 0; run < runs; ++run) {
        timedBoth(
            [&] {
                frmMain.ButNew->click();
                commitText(frmMain.DBEName, QStringLiteral("王小明"));
                commitText(frmMain.DBEDept, QStringLiteral("北京华信科技有限公司"));
                commitText(frmMain.DBEJPhone, QStringLiteral("010-62345678"));
                commitText(frmMain.DBEJAddress, QStringLiteral("北京市海淀区中关村大街1号"));
            },
            typedNew.ours, typedNew.oursCpu);
        timedBoth([&] { frmMain.ButSaveNew->click(); }, saveNew.ours, saveNew.oursCpu);
        QCoreApplication::processEvents();
        checkBoxes();
        if (cards.state() != dataset::Query::State::Browse)
            throw std::runtime_error("the new card was not saved");
        const int listed = cards.RecordCount();
        timedBoth([&] { floorCards.push_back(floorDb->insertCard(newCard)); }, saveNew.floor,
                  saveNew.floorCpu);
        followFloor([&] { return cards.RecordCount() == listed + 1; });

        const QString name = QStringLiteral("李四%1").arg(run);
        timedBoth(
            [&] {
                frmMain.ButMed->click();
                commitText(frmMain.DBEName, name);
            },
            typedChange.ours, typedChange.oursCpu);
        timedBoth([&] { frmMain.ButSaveEdit->click(); }, saveChange.ours, saveChange.oursCpu);
        QCoreApplication::processEvents();
        checkBoxes();
        if (cards.state() != dataset::Query::State::Browse ||
            cards.FieldByName(QStringLiteral("Name"))->AsString() != name)
            throw std::runtime_error("the changed card was not saved");
        timedBoth([&] { floorDb->rename(floorCards.back(), name.toUtf8()); }, saveChange.floor,
                  saveChange.floorCpu);
        followFloor([&] { return lastName() == name; });
    }

    // A card marked deleted and the list loaded again.
    Measured deletion;
    for (int run = 0; run < runs; ++run) {
        TfrmMainInternals::query(frmMain).MoveTo(run * 7);
        app.expectBox({QStringLiteral("删除名片"), QStringLiteral("确认要删除吗?"),
                       QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
                      QMessageBox::Yes);
        app.expectBox({QStringLiteral("删除成功提示"), QStringLiteral("删除成功!"),
                       QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok},
                      QMessageBox::Ok);
        const int before = floorDb->load(store::baseStatement);
        deletion.ours.push_back(timed([&] { frmMain.ButDel->click(); }));
        QCoreApplication::processEvents();
        checkBoxes();
        if (cards.RecordCount() != before - 1 || floorDb->load(store::baseStatement) != before - 1)
            throw std::runtime_error("the card was not deleted");
        deletion.floor.push_back(timed([&] {
            floorDb->markDeleted(floorCards[std::size_t(run)]);
            floorDb->load(store::baseStatement);
        }));
        followFloor([&] { return cards.RecordCount() == before - 2; });
    }

    // A card saved by a colleague, till it shows in the window's list.
    std::vector<double> notices;
    for (int run = 0; server && run < 2 * runs + 1; ++run) {
        const QByteArray colleague = QByteArray("同事") + QByteArray::number(run);
        const auto start = Clock::now();
        floorDb->insertCard({colleague, "东方贸易", "021-1", "上海"});
        notices.push_back(followed(
            follower, [&] { return lastName() == QString::fromUtf8(colleague); }, start));
    }

    // The grid moved to the last card and painted.
    std::vector<double> scroll;
    long long cellsRead = 0;
    for (int run = 0; run < runs; ++run) {
        TfrmMainInternals::query(frmMain).First();
        QCoreApplication::processEvents();
        const long long before = frmMain.DBGrid1->gridModel()->cellsRead();
        scroll.push_back(timed([&] {
            gridPaint->reset();
            pressKey(frmMain.DBGrid1, Qt::Key_End, Qt::ControlModifier);
            gridPaint->wait();
        }));
        cellsRead = frmMain.DBGrid1->gridModel()->cellsRead() - before;
        if (cards.currentRow() != cards.RecordCount() - 1)
            throw std::runtime_error("the grid did not move to the last card");
    }
    checkBoxes();

    const int visibleRows = frmMain.DBGrid1->rowAt(frmMain.DBGrid1->viewport()->height() - 1) -
                            frmMain.DBGrid1->rowAt(0) + 1;
    window.reset();

    std::printf("cards: %d\n", count);
    std::printf("live cards: %d, found by the search: %d\n", liveCards, found);
    double worst = 0;
    const auto report = [&worst](const char *label, const Measured &measured) {
        const double ours = median(measured.ours);
        const double floor = median(measured.floor);
        worst = std::max(worst, ours / floor);
        std::printf("%s: %.1f ms, %.1f ms, %.2f\n", label, ours, floor, ours / floor);
    };
    report("start-up", startup);
    report("search", search);
    report("all", all);
    report("save new", saveNew);
    report("save change", saveChange);
    report("delete", deletion);
    for (const auto &[label, measured] :
         {std::pair{"save new", &saveNew}, std::pair{"save change", &saveChange}}) {
        const double ours = median(measured->oursCpu);
        const double floor = median(measured->floorCpu);
        std::printf("%s processor time: %.2f ms, %.2f ms, %.2f\n", label, ours, floor,
                    ours / floor);
    }
    for (const auto &[label, measured] : {std::pair{"new card typed", &typedNew},
                                          std::pair{"card changed by typing", &typedChange}})
        std::printf("%s, before its save: %.1f ms, processor time %.2f ms\n", label,
                    median(measured->ours), median(measured->oursCpu));
    std::printf("scroll: %.1f ms, cells read %lld (%d rows visible)\n", median(scroll), cellsRead,
                visibleRows);
    const double targetBytes = 1.5 * double(textBytes) + 64.0 * 1024 * 1024;
    std::printf("peak resident memory after start-up: %.1f MiB, loaded text %.1f MiB, target "
                "%.1f MiB (1.5 x text + 64 MiB)\n",
                double(startupPeakKiB) / 1024.0, mib(double(textBytes)), mib(targetBytes));
    std::printf("worst ratio: %.2f\n", worst);
    if (server) {
        std::printf("notices: ");
        for (double ms : notices)
            std::printf("%.1f ", ms);
        std::printf("ms\nnotice median: %.1f ms\n", median(notices));
    }
    return 0;
}

} // namespace bench
