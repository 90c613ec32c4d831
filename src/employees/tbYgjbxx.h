#pragma once

#include <QCursor>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class clsYgjbxx;
namespace Ui { class tbYgjbxx; }

// The employee window: forwards its buttons and grid to clsYgjbxx and writes
// the controller's mode as its buttons say; only the photo click is its own.
class tbYgjbxx : public QWidget {
    Q_OBJECT
public:
    // Asks the operator for a photo file; an empty path means cancelled.
    using PhotoChooser = std::function<QString(QWidget *window)>;

    explicit tbYgjbxx(QWidget *parent = nullptr);
    ~tbYgjbxx() override;

    clsYgjbxx *controller() const { return m_controller.get(); }
    // Replaces the open-file dialog (tests pick a file without one).
    void setPhotoChooser(PhotoChooser chooser) { m_choosePhoto = std::move(chooser); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void photoClicked();

    std::unique_ptr<Ui::tbYgjbxx> ui;
    std::unique_ptr<clsYgjbxx> m_controller;
    PhotoChooser m_choosePhoto;
    QCursor m_photoCursor;
};
