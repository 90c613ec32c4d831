/*
 * Runs the worker program as separate processes on the fixture's database file, kills them with
 * SIGKILL or lets two run at once, and compares what they printed with what the file then holds.
 * The worker's lines become a Report, and the salary table, the replayed change history and
 * SQLite's own integrity check are read independently of it. In the kill tests the order matters:
 * wait for first output, wait a random time, kill, wait for the process to end, and only then read
 * its output and the file.
 */
#include "ChangeHistory.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "PersonnelFixture.h"
#include "TestFiles.h"
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <csignal>
#include <random>
#include <sqlite3.h>

#ifndef RELIABILITY_WORKER
#define RELIABILITY_WORKER ""
#endif

namespace {

// The long variants run with PERLONA_LONG set (ctest -L long).
int scaled(int normal, int longRun)
{
    // Only the presence of the variable counts, so PERLONA_LONG=0 selects the long run too.
    return qEnvironmentVariableIsSet("PERLONA_LONG") ? longRun : normal;
}

struct Report {
    // Sets, so a repeated name counts once. A photo run reports the same two paths again and again
    // and leaves at most two entries here.
    QSet<QString> saved, deleted;
    QStringList messages;
    int computed = 0;
};

// Splits each line at its first space: "SAVED 第0轮12" files 第0轮12 under saved. Lines with another
// first word, and the empty piece after the last newline, are ignored.
Report parse(const QByteArray &output)
{
    Report r;
    for (const QByteArray &line : output.split('\n')) {
        const QString text = QString::fromUtf8(line);
        const QString word = text.section(QLatin1Char(' '), 0, 0);
        // Takes everything from the second field on, so spaces inside a path or a message survive.
        const QString rest = text.section(QLatin1Char(' '), 1);
        if (word == QLatin1String("SAVED") || word == QLatin1String("STORED"))
            r.saved << rest;
        else if (word == QLatin1String("DELETED"))
            r.deleted << rest;
        else if (word == QLatin1String("COMPUTED"))
            ++r.computed;
        else if (word == QLatin1String("MSG"))
            r.messages << rest;
    }
    return r;
}

class ReliabilityTest : public PersonnelFixture {
protected:
    // The argument order is the one the worker reads by position. ASSERT_TRUE returns from this
    // helper only, not from the test that called it.
    void start(QProcess &worker, const char *mode, const QString &prefix, int rounds)
    {
        worker.start(QStringLiteral(RELIABILITY_WORKER),
                     {env.programFolder(), env.configFolder(), QLatin1String(mode), prefix, QString::number(rounds)});
        ASSERT_TRUE(worker.waitForStarted());
    }
    QSet<QString> names()
    {
        QSet<QString> out;
        for (const QVariant &v : column(QStringLiteral("select vcxm from tbyggz")))
            out << v.toString();
        return out;
    }
    // The names the change history says the salary table holds: each added
    // name in, each deleted one out, in the order of the entries; and
    // whether the chain holds.
    QSet<QString> namesByHistory()
    {
        db::Connection c;
        c.open(config::personnelConnectionString());
        const history::ChainCheck chain = history::checkChain(c);
        EXPECT_EQ(chain.firstBad, 0) << chain.problem.toStdString();
        history::Filter salaries;
        salaries.table = QStringLiteral("tbyggz");
        QVector<history::Entry> all = history::page(c, salaries, 0, 10000000);
        // Replay needs the oldest entry first. Taken the other way round, a name added and then
        // deleted would be removed first and added last, and would wrongly remain in the set.
        std::reverse(all.begin(), all.end());
        QSet<QString> out;
        for (const history::Entry &e : all) {
            if (e.action == QStringLiteral("新增"))
                out << e.key;
            else if (e.action == QStringLiteral("删除"))
                out.remove(e.key);
        }
        return out;
    }
    // What the engine itself says of the file, read without our data layer.
    QString integrity()
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(env.databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
        // A sound file answers with the single row "ok"; otherwise the first row describes a
        // problem. If opening or preparing fails there is no row to step to, and "no answer" fails
        // the comparison. The text is copied into the QString before finalize frees it.
        QString result = sqlite3_step(st) == SQLITE_ROW
                             ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))
                             : QStringLiteral("no answer");
        sqlite3_finalize(st);
        sqlite3_close(db);
        return result;
    }
};

TEST_F(ReliabilityTest, EverySaveReportedBeforeAKillIsInTheFile)
{
    // A fixed seed repeats the same delays in each run, though where in a save the kill lands
    // still depends on timing.
    std::mt19937 random(20261221);
    const int kills = scaled(4, 20);
    int checked = 0;
    for (int k = 0; k < kills; ++k) {
        QProcess worker;
        // Each round has its own prefix, so names left by earlier kills cannot stand in for lost
        // ones. The 100000 rounds keep the worker busy until the kill.
        start(worker, "save", QStringLiteral("第%1轮").arg(k), 100000);
        worker.waitForReadyRead(10000); // the window is up and saving
        QTest::qWait(std::uniform_int_distribution<int>(50, 700)(random));
        ::kill(static_cast<pid_t>(worker.processId()), SIGKILL);
        worker.waitForFinished();
        const Report r = parse(worker.readAllStandardOutput());
        EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('\n').toStdString();
        ASSERT_EQ(integrity(), QStringLiteral("ok")) << "after kill " << k;
        // Checked in one direction only: a kill between the commit and the printed line leaves a
        // stored name that was not reported, and that is allowed.
        const QSet<QString> stored = names();
        for (const QString &name : r.saved)
            EXPECT_TRUE(stored.contains(name)) << name.toStdString() << " reported saved, then lost";
        checked += r.saved.size();
    }
    EXPECT_GT(checked, 0) << "the worker never got to save";
    std::printf("kills survived: %d, saves checked: %d\n", kills, checked);
}

// Every change in the table has its entry and every entry its change,
// whenever the program was killed.
TEST_F(ReliabilityTest, AKillDuringSavesLeavesTheHistoryAndTheTableAgreeing)
{
    std::mt19937 random(27);
    const int kills = scaled(4, 20);
    int saved = 0;
    for (int k = 0; k < kills; ++k) {
        QProcess worker;
        start(worker, "mix", QStringLiteral("第%1轮").arg(k), 100000);
        worker.waitForReadyRead(10000);
        QTest::qWait(std::uniform_int_distribution<int>(50, 700)(random));
        ::kill(static_cast<pid_t>(worker.processId()), SIGKILL);
        worker.waitForFinished();
        ASSERT_EQ(integrity(), QStringLiteral("ok")) << "after kill " << k;
        // The worker's output is no use for this comparison, as the last save or delete may have
        // finished unreported. Table and history are compared with each other instead, over the
        // rounds so far.
        EXPECT_EQ(namesByHistory(), names()) << "after kill " << k;
        saved += parse(worker.readAllStandardOutput()).saved.size();
    }
    EXPECT_GT(saved, 0) << "the worker never got to save";
}

TEST_F(ReliabilityTest, APhotoKilledWhileBeingStoredIsTheOldOrTheNewNeverAPart)
{
    // Two pictures Qt can decode, large enough to take many blocks.
    QStringList pictures;
    for (const auto &[name, colour] : {std::pair{"a.png", Qt::red}, std::pair{"b.png", Qt::blue}}) {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(colour);
        for (int y = 0; y < image.height(); y += 3)
            image.setPixel(y % image.width(), y, qRgb(y % 256, 7, 9)); // no two alike, little compression
        const QString path = env.root() + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(image.save(path));
        pictures << path;
    }
    // The one employee, so the worker's first record and the photo read back below are the same
    // row.
    exec(QStringLiteral("insert into tbygjbxx (cbh, vcxm) values ('0001', '王建国')"));
    const QByteArray first = testsupport::contents(pictures[0]), second = testsupport::contents(pictures[1]);
    std::mt19937 random(7);
    const int kills = scaled(4, 20);
    int stored = 0;
    for (int k = 0; k < kills; ++k) {
        QProcess worker;
        start(worker, "photo", pictures.join(QLatin1Char('|')), 100000);
        // The worker prints its first line after one whole store, so the photo column is already
        // filled when the kill lands.
        worker.waitForReadyRead(10000);
        QTest::qWait(std::uniform_int_distribution<int>(20, 400)(random));
        ::kill(static_cast<pid_t>(worker.processId()), SIGKILL);
        worker.waitForFinished();
        const Report r = parse(worker.readAllStandardOutput());
        EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('\n').toStdString();
        ASSERT_EQ(integrity(), QStringLiteral("ok"));
        const QByteArray photo = scalar(QStringLiteral("select izp from tbygjbxx")).toByteArray();
        EXPECT_TRUE(photo == first || photo == second) << "a photo of " << photo.size() << " bytes is a part";
        stored += r.saved.size();
    }
    EXPECT_GT(stored, 0) << "the worker never got to store a photo";
    std::printf("photo kills survived: %d, photos stored before them: %d\n", kills, stored);
}

TEST_F(ReliabilityTest, TwoProgramsOnOneFileLoseNothingAndNeverSayLocked)
{
    // With 25 rounds each program saves 25 names and deletes those numbered 2, 7, 12, 17 and 22,
    // so 20 of its own remain and the table ends with 40.
    const int rounds = scaled(25, 200);
    QProcess first, second;
    start(first, "mix", QStringLiteral("甲"), rounds);
    start(second, "mix", QStringLiteral("乙"), rounds);
    ASSERT_TRUE(first.waitForFinished(100000));
    ASSERT_TRUE(second.waitForFinished(100000));
    const Report a = parse(first.readAllStandardOutput());
    const Report b = parse(second.readAllStandardOutput());
    // The worker prints a MSG line for a message box other than a yes/no question, so a save
    // refused because the file was locked would show up here.
    EXPECT_TRUE(a.messages.isEmpty()) << a.messages.join('\n').toStdString();
    EXPECT_TRUE(b.messages.isEmpty()) << b.messages.join('\n').toStdString();
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(a.saved.size(), rounds);
    EXPECT_EQ(b.saved.size(), rounds);
    // The prefixes 甲 and 乙 keep the two sets apart, so the union neither hides a lost row nor
    // merges two.
    EXPECT_EQ(names(), (a.saved - a.deleted) + (b.saved - b.deleted));
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
    // Two writers at once keep one unbroken chain.
    EXPECT_EQ(namesByHistory(), names());
    // The last recomputation of either program covered the rows the other had saved before it.
    EXPECT_GT(a.computed + b.computed, 0);
}

} // namespace
