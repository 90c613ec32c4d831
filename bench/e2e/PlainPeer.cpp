// The plain Qt peer of the end-to-end benchmark: QSqlTableModel over the
// salary table in a QTableView, as a Qt program without a data layer of its
// own would show it. Driven by keys in its window "peer": o opens the view,
// s saves a new row (insert, submit). Writes "ok" or the error to standard output after each action.
#include <QApplication>
#include <QKeyEvent>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <cstdio>
#include <memory>

namespace {

class Peer : public QWidget {
public:
    explicit Peer(const QString &path)
    {
        setWindowTitle(QStringLiteral("peer"));
        resize(200, 60);
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        m_db.setDatabaseName(path);
        if (!m_db.open())
            report(m_db.lastError().text());
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_O: open(); break;
        case Qt::Key_S: save(); break;
        default: QWidget::keyPressEvent(event); return;
        }
    }

private:
    void open()
    {
        m_model = std::make_unique<QSqlTableModel>(nullptr, m_db);
        m_model->setTable(QStringLiteral("tbyggz"));
        m_model->setEditStrategy(QSqlTableModel::OnManualSubmit);
        const bool ok = m_model->select();
        m_view = std::make_unique<QTableView>();
        m_view->setWindowTitle(QStringLiteral("peer view"));
        m_view->setModel(m_model.get());
        m_view->resize(513, 113);
        m_view->move(0, 500);
        m_view->show();
        activateWindow();
        report(ok ? QString() : m_model->lastError().text());
    }
    void save()
    {
        QSqlRecord record = m_model->record();
        record.setValue(QStringLiteral("vcssbm"), QStringLiteral("xs"));
        record.setValue(QStringLiteral("vcxm"), QStringLiteral("peer%1").arg(++m_saved));
        for (int c = 2; c < record.count(); ++c)
            record.setValue(c, 100.0);
        const bool ok = m_model->insertRecord(-1, record) && m_model->submitAll();
        report(ok ? QString() : m_model->lastError().text());
    }
    static void report(const QString &error)
    {
        std::printf("%s\n", error.isEmpty() ? "ok" : qPrintable(error));
        std::fflush(stdout);
    }

    QSqlDatabase m_db;
    std::unique_ptr<QSqlTableModel> m_model;
    std::unique_ptr<QTableView> m_view;
    int m_saved = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    Peer peer(QString::fromLocal8Bit(argv[1]));
    peer.show();
    return app.exec();
}
