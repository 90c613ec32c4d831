#pragma once

#include <QWidget>

// Placeholder until its record window is built.
class frmYggz : public QWidget {
    Q_OBJECT
public:
    explicit frmYggz(QWidget *parent = nullptr);
};
