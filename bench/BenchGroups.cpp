/*
 * Times two group tasks done through the program's own windows, run offscreen, against SQLite
 * doing the same work alone. A card file with 50 groups is made once beside the bench file by
 * writeGroupFile. That file is copied into a temporary folder, opened with TfrmMain, and the 分组
 * window is opened with groupsCommand. Each pass times two things: choosing the large group until
 * its cards are listed, and Ctrl+A plus the delete action until the list is empty. A StallWatch
 * measures the event loop during each, while a second connection to the same copy runs the floor
 * statements and brings deleted cards back between passes. checkBoxes runs after each step and
 * stops the run on any failure the application recorded for its message boxes.
 */
#include "BenchGroups.h"

#include "Application.h"
#include "BenchSupport.h"
#include "CardGroups.h"
#include "CardStore.h"
#include "DBGrid.h"
#include "GroupCommands.h"
#include "GroupsWindow.h"
#include "Query.h"
#include "Statement.h"
#include "TfrmMain.h"
#include "Transaction.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

// Group 0 is largeGroup and the other 49 are named 分组2 to 分组50, since the name uses g + 1.
constexpr int groupCount = 50;

// The group whose cards are listed: a tenth of the cards.
const QString largeGroup = QStringLiteral("大客户");

// Steps once and ignores any row, which is enough for the CREATE and UPDATE statements used here
// because they finish in one step.
void run(sqlite3 *db, const QByteArray &sql)
{
    dataset::Statement statement(db, sql);
    statement.step();
}

// Read-write because both the group file and the deletion floor write. The 5000 ms busy timeout
// lets this connection wait while the window's own connection holds a lock on the same copy,
// rather than failing at once with SQLITE_BUSY.
sqlite3 *openFile(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed before
        // throwing.
        sqlite3_close_v2(db);
        throw std::runtime_error("cannot open the card file");
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// A copy of bench-N.mdb with the groups: 大客户 holds N/10 cards drawn at
// random, the other 49 groups share the rest of 2 N memberships; table
// BenchDeleted keeps the keys of the cards deleted from the start, so that
// the bench can bring back the others after each deletion.
void writeGroupFile(const QString &benchFile, const QString &path, int count)
{
    // Built under a .part name and renamed only at the end. An interrupted run therefore leaves no
    // bench-N-groups.mdb, and the exists check in groupsBench makes it again next time.
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(benchFile, partial))
        throw std::runtime_error("cannot copy the card file");
    sqlite3 *db = openFile(partial);
    {
        dataset::Transaction transaction(db);
        cardfile::makeCardGroupTable(db);
        // Keeps the keys of the cards already deleted in the bench file, so bringBack revives only
        // the cards the bench itself deleted.
        run(db, "CREATE TABLE BenchDeleted AS SELECT ID FROM Dept WHERE Del <> '否'");
        // Each group gets one row with a NULL ID, then one row per member card pairing the card's
        // ID with the group name.
        dataset::Statement group(db, "INSERT INTO CardGroup (ID, Name) VALUES (NULL, ?1)");
        dataset::Statement member(db, "INSERT INTO CardGroup (ID, Name) VALUES (?1, ?2)");
        // A fixed seed gives the same memberships every time a file is made for a given count.
        std::mt19937_64 random(39);
        const long long memberships = 2LL * count;
        for (int g = 0; g < groupCount; ++g) {
            const QByteArray name =
                g == 0 ? largeGroup.toUtf8() : QStringLiteral("分组%1").arg(g + 1).toUtf8();
            group.bindText(1, name.constData(), int(name.size()));
            group.step();
            group.reset();
            // For 10000 cards, 大客户 gets 1000 cards and each other group gets (20000 − 1000) / 49 =
            // 387 in integer division.
            const long long size =
                g == 0 ? count / 10 : (memberships - count / 10) / (groupCount - 1);
            // Distinct cards for each group, drawn without replacement.
            std::vector<bool> taken(std::size_t(count) + 1, false);
            std::uniform_int_distribution<int> card(1, count);
            // A draw that hits a taken ID does not count, so the loop ends only after size
            // distinct IDs. IDs run 1..count, which is why taken has count + 1 entries.
            for (long long placed = 0; placed < size;) {
                const int id = card(random);
                if (taken[std::size_t(id)])
                    continue;
                taken[std::size_t(id)] = true;
                ++placed;
                member.bind(1, id);
                member.bindText(2, name.constData(), int(name.size()));
                member.step();
                member.reset();
            }
        }
        // All the inserts commit in this one transaction.
        transaction.commit();
    }
    sqlite3_close_v2(db);
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot rename the new card file");
}

void checkBoxes()
{
    const QStringList failures = widgets::Application::instance().takeBoxFailures();
    if (!failures.isEmpty())
        throw std::runtime_error(failures.join(QLatin1Char('\n')).toStdString());
}

// Waits until the 分组 window has read its numbers, so that its reading
// takes no processor time from what is timed next.
void waitForGroups(const GroupsWindow &groups)
{
    // Waits up to ten minutes, handling events 50 ms at a time so the window can receive its
    // result. It returns only once reading has stopped and the tree shows at least one row.
    const QDeadlineTimer deadline(600000);
    while (groups.readingGroups() || groups.groupTree->topLevelItemCount() == 0) {
        if (deadline.hasExpired())
            throw std::runtime_error("the 分组 window never read its groups");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// Per-pass figures in milliseconds: ours through the windows, floor through SQLite alone, and
// stall as the longest event-loop gap StallWatch saw.
struct Runs
{
    std::vector<double> ours;
    std::vector<double> floor;
    std::vector<double> stall;
};

// Above 1 means the windows are slower than the floor; for example, a median of 30 ms over 10 ms
// gives 3.00.
double ratio(const Runs &runs)
{
    return median(runs.ours) / median(runs.floor);
}

} // namespace

int groupsBench(int count, const QString &benchFile)
{
    ensureBenchFile(count, benchFile);
    const QString groupFile = QFileInfo(benchFile).absoluteDir().filePath(
        QStringLiteral("bench-%1-groups.mdb").arg(count));
    if (!QFileInfo::exists(groupFile)) {
        std::printf("making %s\n", qPrintable(QFileInfo(groupFile).fileName()));
        std::fflush(stdout);
        writeGroupFile(benchFile, groupFile, count);
    }

    // Set before QApplication is built, so the windows need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "namecards-bench";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    widgets::Application &app = widgets::Application::instance();
    app.requireAnswers(true);

    // The deletion writes: the windows work on a copy beside the program's
    // executable, as the program finds its card file.
    QTemporaryDir folder(QDir::current().filePath(QStringLiteral("bench-groups-XXXXXX")));
    // QFile::copy does not create folders, so the Date folder has to exist before the card file is
    // copied.
    if (!folder.isValid() || !QDir(folder.path()).mkdir(QStringLiteral("Date")))
        throw std::runtime_error("cannot make a folder for the copy of the card file");
    const QString cardFile = store::cardFilePath(folder.filePath(QStringLiteral("namecards")));
    if (!QFile::copy(groupFile, cardFile))
        throw std::runtime_error("cannot copy the card file");
    sqlite3 *floorDb = openFile(cardFile);
    // Marks 否 again every card deleted since the file was made, skipping those listed in
    // BenchDeleted.
    const auto bringBack = [floorDb] {
        run(floorDb, "UPDATE Dept SET Del = '否' WHERE Del = '是' AND ID NOT IN (SELECT ID "
                     "FROM BenchDeleted)");
    };

    TfrmMain window(cardFile);
    window.show();
    window.repaint();
    checkBoxes();
    const dataset::Query &cards = window.cardQuery();
    // Taken while every live card is listed. It checks the full list before each deletion and
    // fills in the expected confirmation text.
    const int liveCards = cards.RecordCount();
    groupsCommand(window);
    auto *groups = window.findChild<GroupsWindow *>();
    if (!groups)
        throw std::runtime_error("the 分组 window did not open");
    waitForGroups(*groups);
    QTreeWidgetItem *large = groups->rowOf(largeGroup);
    // The row with an empty name is the one that lists all cards again; it is used between passes.
    QTreeWidgetItem *all = groups->rowOf(QString());
    if (!large || !all)
        throw std::runtime_error("the 分组 window does not list the groups");
    // Column 1 of the group's row holds its card count, which both the listing and the floor must
    // match.
    const int inLarge = large->text(1).toInt();

    StallWatch watch;
    const double idleMs = idleStall(watch);
    // $1 is replaced by the group name in quotes as literal text, so the floor steps the same
    // statement with the name written in.
    const QString floorStatement = cardfile::groupCardsStatement().replace(
        QStringLiteral("$1"), QLatin1Char('\'') + largeGroup + QLatin1Char('\''));

    // The group chosen in the 分组 window, till its cards are listed and
    // counted; all cards listed again in between, untimed.
    Runs listing;
    for (int pass = 0; pass < runs; ++pass) {
        waitForGroups(*groups);
        large = groups->rowOf(largeGroup);
        const auto start = std::chrono::steady_clock::now();
        watch.start();
        // Timing stops when setCurrentItem returns, so the checks below confirm that the listing
        // finished within that call.
        groups->groupTree->setCurrentItem(large);
        listing.stall.push_back(watch.stop());
        listing.ours.push_back(msSince(start));
        checkBoxes();
        if (cards.RecordCount() != inLarge ||
            window.StatusBar1->panelText(6) != QString::number(inLarge))
            throw std::runtime_error("the group's cards were not listed with their number");
        const auto floorStart = std::chrono::steady_clock::now();
        const int rows = floorLoad(floorDb, floorStatement);
        listing.floor.push_back(msSince(floorStart));
        if (rows != inLarge)
            throw std::runtime_error("the floor read another number of cards");
        waitForGroups(*groups);
        groups->groupTree->setCurrentItem(groups->rowOf(QString()));
        checkBoxes();
    }

    // Ctrl+A over every listed card and 删除选中的名片…, till the list is
    // empty; the cards brought back and listed again in between, untimed.
    QAction *deleteSelected = nullptr;
    // Found by its menu text; if several actions match, the last one wins.
    for (QAction *action : window.actions())
        if (action->text() == QStringLiteral("删除选中的名片…"))
            deleteSelected = action;
    if (!deleteSelected)
        throw std::runtime_error("the card menu has no 删除选中的名片…");
    Runs deletion;
    for (int pass = 0; pass < runs; ++pass) {
        waitForGroups(*groups);
        if (cards.RecordCount() != liveCards)
            throw std::runtime_error("not every card is listed before the deletion");
        // Registers the confirmation expected next: title, text naming liveCards, a question with
        // Yes and No, default No, answered Yes.
        app.expectBox({QStringLiteral("删除选中的名片"),
                       QStringLiteral("确实要删除选中的 %1 张名片吗？").arg(liveCards),
                       QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
                      QMessageBox::Yes);
        // Focus on the grid, so the Ctrl+A events sent to it select every listed card.
        window.DBGrid1->setFocus();
        const auto start = std::chrono::steady_clock::now();
        watch.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(window.DBGrid1, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(window.DBGrid1, &release);
        deleteSelected->trigger();
        deletion.stall.push_back(watch.stop());
        deletion.ours.push_back(msSince(start));
        checkBoxes();
        // Checks both the window's list and, through the floor connection, that no live card
        // remains in the file.
        if (cards.RecordCount() != 0 || floorLoad(floorDb, store::baseStatement) != 0)
            throw std::runtime_error("the selected cards were not deleted");
        // Cards come back before the floor UPDATE, so it marks the same set as the window did.
        // They come back again afterwards, and the window reloads for the next pass.
        bringBack();
        const auto floorStart = std::chrono::steady_clock::now();
        run(floorDb, "UPDATE Dept SET Del = '是' WHERE Del = '否'");
        deletion.floor.push_back(msSince(floorStart));
        bringBack();
        window.reloadCards();
    }
    sqlite3_close_v2(floorDb);

    std::printf("cards: %d (%d live), groups: %d, memberships: %d\n", count, liveCards, groupCount,
                2 * count);
    std::printf("group %s: %d live cards\n", qPrintable(largeGroup), inLarge);
    for (int pass = 0; pass < runs; ++pass) {
        const std::size_t r = std::size_t(pass);
        std::printf("run %d: group list %.1f ms (stall %.1f ms), floor %.1f ms; bulk delete "
                    "%.1f ms (stall %.1f ms), floor %.1f ms\n",
                    pass + 1, listing.ours[r], listing.stall[r], listing.floor[r], deletion.ours[r],
                    deletion.stall[r], deletion.floor[r]);
    }
    std::printf("group list median: %.1f ms, floor %.1f ms, longest stall %.1f ms\n",
                median(listing.ours), median(listing.floor),
                *std::max_element(listing.stall.begin(), listing.stall.end()));
    std::printf("bulk delete median: %.1f ms, floor %.1f ms, longest stall %.1f ms\n",
                median(deletion.ours), median(deletion.floor),
                *std::max_element(deletion.stall.begin(), deletion.stall.end()));
    std::printf("idle loop beside a busy thread, same run: longest stall %.1f ms\n", idleMs);
    std::printf("group list ratio: %.2f\n", ratio(listing));
    std::printf("bulk delete ratio: %.2f\n", ratio(deletion));
    return 0;
}

} // namespace bench
