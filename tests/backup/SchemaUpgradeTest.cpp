// Layout versions of the personnel file: an older file is copied into backup/
// and taken through the steps, a newer one is refused untouched, a failed
// step leaves the file byte for byte as it was.
#include "BackupFixture.h"
#include "PersonnelFixture.h"

#include "Backup.h"
#include "PersonnelTables.h"
#include "SchemaUpgrade.h"
#include "SchemaVersion.h"

#include "Connection.h"
#include "DeploymentSettings.h"

#include <QFile>
#include <sqlite3.h>

using namespace backuptest;

namespace {

// The tables of a file, by name.
QStringList tablesOf(const QString &path)
{
    sqlite3 *db = nullptr;
    // Opened read-only, so that looking at a file cannot change the bytes a test compares
    // afterwards.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QStringList tables;
    sqlite3_stmt *st = nullptr;
    // Sorting by name makes the list independent of the order in which the tables were created.
    // everyRow relies on this when it joins the tables into one value.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return tables;
}

// Every row of every table of a file (or of `only` those), each value with
// its type, in the tables' order: two files compare equal exactly when they
// hold the same data.
QByteArray everyRow(const QString &path, QStringList only = {})
{
    // An upgraded file has more tables than before, so callers pass the old list to compare just
    // what existed then.
    const QStringList tables = only.isEmpty() ? tablesOf(path) : only;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QByteArray out;
    sqlite3_stmt *st = nullptr;
    for (const QString &table : tables) {
        out += table.toUtf8() + ':';
        // A fixed order is needed, as the results are compared as bytes. The rowid also ties each
        // row to its place, so rows that were renumbered into another order count as a difference.
        const QByteArray sql = QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table).toUtf8();
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // The type comes first, so the number 1 and the text '1' differ, and so do NULL
                // and an empty text. A row of the text 'a' and a NULL gives "3=a|5=|". It must be
                // read before the next call, which may convert the value.
                out += QByteArray::number(sqlite3_column_type(st, c)) + '=';
                // The length is given explicitly because photos may contain zero bytes, at which a
                // plain C string would end.
                out += QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
                out += '|';
            }
            out += '\n';
        }
        // The statement is released for each table, before the next round reuses the pointer and
        // before the file is closed.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

int recordedVersion(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const int version = personnel::recordedFileVersion(db);
    sqlite3_close(db);
    return version;
}

// Changes the recorded number and leaves the tables alone, which makes a file claim a version its
// layout need not have.
void setVersion(const QString &path, int version)
{
    execOn(path, QStringLiteral("PRAGMA user_version = %1").arg(version).toUtf8().constData());
}

// Steps a test adds after the program's own.
void addsPayTable(personnel::SchemaChange &change)
{
    change.createTable({QStringLiteral("tbtest"), {QStringLiteral("vcxm"), QStringLiteral("fje")}, QStringLiteral("vcxm")});
}
// Leaves a new table and a new employee behind before the third statement fails on a table that
// does not exist. Both have to be undone, and the missing table's name is what the error is
// searched for.
void addsARowThenFails(personnel::SchemaChange &change)
{
    change.run(QStringLiteral("CREATE TABLE half (x)"));
    change.run(QStringLiteral("INSERT INTO tbygjbxx (cbh, vcxm) VALUES ('X1', '半途')"));
    change.run(QStringLiteral("INSERT INTO no_such_table VALUES (1)"));
}

// The place in the list is the version: the step at index 0 leads to version 1, and the size of
// the list is the version reached at its end. Added steps therefore have to follow the program's
// own.
QVector<personnel::SchemaStep> programStepsAnd(QVector<personnel::SchemaStep> more)
{
    QVector<personnel::SchemaStep> steps = personnel::schemaSteps();
    steps += more;
    return steps;
}

class SchemaUpgrade : public PersonnelFixture {
protected:
    // This is the backup folder, not the program folder that RestoreTest returns under the same
    // name.
    QString folder() const { return backup::Backup::folderFor(env.programFolder()); }
    QString database() const { return env.databasePath(); }
};

TEST_F(SchemaUpgrade, ANewDatabaseIsOfTheProgramsVersionAndAsItsStepsBuildIt)
{
    EXPECT_EQ(recordedVersion(database()), personnel::currentSchemaVersion());
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(database()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QVector<personnel::SchemaObject> objects = personnel::schemaObjects(db);
    sqlite3_close(db);
    // The objects found in a freshly created file are compared with those the steps lead to. If
    // creation and steps drift apart, new and upgraded installations would have different layouts.
    EXPECT_EQ(objects, personnel::schemaAtVersion(personnel::currentSchemaVersion()));
    // An empty result means that there was nothing to upgrade, and in that case no copy is taken
    // either.
    EXPECT_EQ(backup::upgradeDatabaseFile(database(), folder()), QString());
    EXPECT_TRUE(filesIn(folder()).isEmpty());
}

TEST_F(SchemaUpgrade, AFileOfVersionZeroKeepsEveryRowPhotoAndPasswordAndIsUpgraded)
{
    // What the program made before it recorded versions: the five tables at user_version 0.
    addEmployees(database(), QStringLiteral("E"), 20, 3000);
    testsupport::makeFileBeforeVersions(database());
    // The list is read after the file has been taken back, so it holds the old tables alone and
    // can limit the comparison after the upgrade.
    const QStringList tables = tablesOf(database());
    const QByteArray before = everyRow(database());

    const QString copy = backup::upgradeDatabaseFile(database(), folder());

    EXPECT_EQ(recordedVersion(database()), personnel::currentSchemaVersion());
    EXPECT_EQ(everyRow(database(), tables), before); // rows, photos and the password's hash
    EXPECT_EQ(rowCount(database(), QStringLiteral("tbygjbxx where length(izp) = 3000")), 20);
    db::Connection connection;
    EXPECT_NO_THROW(connection.open(config::personnelConnectionString()));
    // The copy taken first holds version 0 as it was, and says so in its name.
    EXPECT_EQ(filesIn(folder()), QStringList{QFileInfo(copy).fileName()});
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("vemo-version0-"))) << copy.toStdString();
    EXPECT_EQ(recordedVersion(copy), 0);
    // The copy is compared over all its tables, without a list: it was taken before the first step
    // and must not contain any new table.
    EXPECT_EQ(everyRow(copy), before);
    EXPECT_EQ(modeOf(copy), 0600u);
}

TEST_F(SchemaUpgrade, AFileOfVersionOneGetsThePayrollHistoryAndKeepsEveryRow)
{
    addEmployees(database(), QStringLiteral("E"), 5, 100);
    // In the first row the last figure is the sum of the first five less the next five: 4100 - 835
    // = 3265. The second row ends in NULL, which a step that rebuilt the table might turn into 0.
    // The type written by everyRow would show that.
    execOn(database(), "INSERT INTO tbyggz VALUES ('人事部', '张三', 3000, 200, 500, 100, 300, 150, 240, 60, 300, 85, 3265);"
                       "INSERT INTO tbyggz VALUES ('销售部', '李四', 0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0, NULL)");
    testsupport::makeFileBeforeVersions(database());
    const QStringList tables = tablesOf(database());
    // If the table were already there, finding it after the upgrade would prove nothing.
    ASSERT_FALSE(tables.contains(QStringLiteral("tbgzff")));
    const QByteArray before = everyRow(database());

    backup::upgradeDatabaseFile(database(), folder());

    EXPECT_EQ(recordedVersion(database()), personnel::currentSchemaVersion());
    EXPECT_EQ(everyRow(database(), tables), before);
    EXPECT_EQ(rowCount(database(), QStringLiteral("tbgzff")), 0);
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(database()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    EXPECT_EQ(personnel::schemaObjects(db), personnel::schemaAtVersion(personnel::currentSchemaVersion()));
    sqlite3_close(db);
    // The columns that the steps produce and the columns that the program's table description
    // lists are stated separately, and this keeps them equal.
    EXPECT_EQ(personnel::columnsAtVersion(QStringLiteral("tbgzff")), db::payrollHistoryTable().columns);
    // The month and the name together are the key; a month must read YYYY-MM.
    execOn(database(), "INSERT INTO tbgzff (cyf, vcxm, fdx) VALUES ('2026-12', '张三', 1)");
    EXPECT_EQ(rowCount(database(), QStringLiteral("tbgzff")), 1);
    // The first statement repeats the row just inserted. The next two use another name, so the
    // month alone is at fault: 13 is out of range, and 2026-1 lacks a digit. The last one leaves
    // half of the key NULL.
    for (const char *refused : {"INSERT INTO tbgzff (cyf, vcxm) VALUES ('2026-12', '张三')",
                                "INSERT INTO tbgzff (cyf, vcxm) VALUES ('2026-13', '李四')",
                                "INSERT INTO tbgzff (cyf, vcxm) VALUES ('2026-1', '李四')",
                                "INSERT INTO tbgzff (cyf, vcxm) VALUES ('2026-12', NULL)"}) {
        sqlite3_open_v2(QFile::encodeName(database()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        EXPECT_NE(sqlite3_exec(db, refused, nullptr, nullptr, nullptr), SQLITE_OK) << refused;
        sqlite3_close(db);
    }
}

TEST_F(SchemaUpgrade, StepsRunInOrderEachRecordingItsVersion)
{
    addEmployees(database(), QStringLiteral("E"), 3);
    const QVector<personnel::SchemaStep> steps = programStepsAnd({{QStringLiteral("测试表"), addsPayTable}});
    // One step more than the program has, so the file ends one version above the current one and
    // the copy is named after the version before, last - 1.
    const int last = int(steps.size());

    backup::upgradeDatabaseFile(database(), folder(), steps);

    EXPECT_EQ(recordedVersion(database()), last);
    EXPECT_EQ(rowCount(database(), QStringLiteral("tbygjbxx")), 3);
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(database()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    EXPECT_EQ(personnel::schemaObjects(db), personnel::schemaAtVersion(last, steps));
    sqlite3_close(db);
    EXPECT_EQ(rowCount(database(), QStringLiteral("tbtest")), 0);
    EXPECT_EQ(filesIn(folder()).size(), 1);
    EXPECT_TRUE(filesIn(folder()).value(0).startsWith(QStringLiteral("vemo-version%1-").arg(last - 1)));
}

TEST_F(SchemaUpgrade, AStepThatFailsHalfWayLeavesTheFileByteForByteAndNamesTheStep)
{
    addEmployees(database(), QStringLiteral("E"), 10, 2000);
    // The good step before it stays done; the failed one is undone whole.
    struct Case {
        QVector<personnel::SchemaStep> more;
        int leftAt;
    };
    const int current = personnel::currentSchemaVersion();
    // In the first case the failing step comes directly after the program's own. In the second a
    // good step lies between, so the file should stay one version higher. Both use the same
    // database, so the second also depends on the first having left it intact.
    for (const Case &c : {Case{{{QStringLiteral("半途而废"), addsARowThenFails}}, current},
                          Case{{{QStringLiteral("测试表"), addsPayTable}, {QStringLiteral("半途而废"), addsARowThenFails}},
                               current + 1}}) {
        SCOPED_TRACE(c.leftAt);
        const QVector<personnel::SchemaStep> steps = programStepsAnd(c.more);
        // The good step is run by itself first. That fixes the bytes the file must still have
        // after the failure, which would be unknown if both steps ran in one call.
        if (c.leftAt > current)
            backup::upgradeDatabaseFile(database(), folder(), QVector(steps.begin(), steps.begin() + c.leftAt));
        const QByteArray before = contents(database());
        try {
            backup::upgradeDatabaseFile(database(), folder(), steps);
            ADD_FAILURE() << "the failed step was not reported";
        } catch (const personnel::SchemaError &e) {
            // A file left at version n failed in step n + 1, since each step raises the version by
            // one.
            EXPECT_TRUE(e.message().contains(QStringLiteral("第 %1 步“半途而废”").arg(c.leftAt + 1))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("no_such_table"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("仍是版本 %1").arg(c.leftAt))) << e.message().toStdString();
        }
        EXPECT_EQ(contents(database()), before);
        EXPECT_EQ(recordedVersion(database()), c.leftAt);
        // The employee inserted by the failed step must not remain, although that insert itself
        // had succeeded.
        EXPECT_EQ(rowCount(database(), QStringLiteral("tbygjbxx where cbh = 'X1'")), 0);
    }
}

TEST_F(SchemaUpgrade, ANewerFileIsRefusedNamingBothVersionsAndNothingIsWritten)
{
    const int newer = personnel::currentSchemaVersion() + 1;
    setVersion(database(), newer);
    const QByteArray before = contents(database());
    try {
        backup::upgradeDatabaseFile(database(), folder());
        ADD_FAILURE() << "a newer file was taken";
    } catch (const personnel::SchemaError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("版本是 %1").arg(newer))) << e.message().toStdString();
        // The error has to name the program's version as well, which is newer - 1, so the operator
        // can see how the two relate.
        EXPECT_TRUE(e.message().contains(QStringLiteral("版本 %1").arg(newer - 1))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("更新 Perlona"))) << e.message().toStdString();
    }
    EXPECT_EQ(contents(database()), before);
    // The refusal comes before the copy that an upgrade would start with, so the backup folder is
    // not even created.
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(SchemaUpgrade, AFileOfVersionZeroWithoutThePersonnelTablesIsNotTaken)
{
    // Zero is what SQLite reports for any file in which no version was ever set. The number alone
    // does not prove a personnel database, so the tables have to.
    execOn(database(), "DROP TABLE tbyggz; PRAGMA user_version = 0");
    const QByteArray before = contents(database());
    EXPECT_THROW(backup::upgradeDatabaseFile(database(), folder()), personnel::SchemaError);
    EXPECT_EQ(contents(database()), before);
}

} // namespace
