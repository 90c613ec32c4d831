// A second Perlona at work: it saves, deletes and recomputes through the real
// salary window and prints one line per finished operation, so the test that
// starts it knows exactly what was reported done before it was killed.
// args: program folder, configuration folder, mode (save | mix | photo),
// name prefix (photo: the two picture files, joined by '|'), rounds
#include "Connection.h"
#include "DeploymentSettings.h"
#include "ImageModal.h"
#include "MsgBox.h"
#include "ProgramFolder.h"
#include "clsYggz.h"
#include "frmYggz.h"
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>

namespace {

const char *const Amounts[] = {"txtFdx", "txtFbt", "txtFjj", "txtFjb", "txtFzfbt", "txtFfz",
                               "txtFylj", "txtFylbx", "txtFzfgjj", "txtFsds", "txtFsfgz"};

void say(const char *what, const QString &name)
{
    std::printf("%s %s\n", what, name.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 2;
    config::setProgramFolder(args[1]);
    config::DeploymentSettings::setConfigFolder(args[2]);
    const bool mix = args[3] == QLatin1String("mix");
    const QString prefix = args[4];
    const int rounds = args[5].toInt();
    int shown = 0;
    forms::setMsgBoxHandler([&shown](const forms::MsgCall &call) {
        if (call.buttons == forms::Buttons::YesNo)
            return forms::Answer::Yes;
        ++shown;
        say("MSG", call.text);
        return forms::Answer::OK;
    });

    if (args[3] == QLatin1String("photo")) {
        // The photo of the first employee, stored again and again through the
        // photo routines, alternating between two pictures.
        const QStringList pictures = prefix.split(QLatin1Char('|'));
        db::Connection connection;
        connection.open(config::personnelConnectionString());
        db::Recordset rs;
        rs.open(QStringLiteral("select * from tbygjbxx"), connection);
        for (int i = 0; i < rounds; ++i) {
            rs.moveFirst();
            const int before = shown;
            ImageModal::StorePhoto(pictures[i % 2], rs);
            if (shown == before)
                say("STORED", pictures[i % 2]);
        }
        return shown == 0 ? 0 : 1;
    }

    frmYggz window;
    window.show();
    const auto box = [&window](const char *name) { return window.findChild<QLineEdit *>(name); };
    const auto click = [&window](const char *name) {
        QTest::mouseClick(window.findChild<QPushButton *>(name), Qt::LeftButton);
    };
    for (int i = 0; i < rounds; ++i) {
        const QString name = QStringLiteral("%1%2").arg(prefix).arg(i);
        click("cmdAdd");
        window.findChild<QComboBox *>("cboVcssbm")->setEditText(QStringLiteral("测试部"));
        box("txtVcxm")->setText(name);
        for (const char *amount : Amounts)
            box(amount)->setText(QString::number(i % 7 + 1));
        const int before = shown;
        click("cmdSave");
        if (shown == before)
            say("SAVED", name);
        click("cmdCancel");
        if (mix && i % 3 == 2) {
            window.controller()->CalculateSalary();
            say("COMPUTED", name);
        }
        if (mix && i % 5 == 4) {
            const QString gone = QStringLiteral("%1%2").arg(prefix).arg(i - 2);
            box("txtVcxm")->setText(gone);
            const int beforeDelete = shown;
            click("cmdDelete");
            if (shown == beforeDelete)
                say("DELETED", gone);
        }
    }
    return shown == 0 ? 0 : 1;
}
