#pragma once

#include <QWidget>

// Placeholder until its record window is built.
class frmXgmm : public QWidget {
    Q_OBJECT
public:
    explicit frmXgmm(QWidget *parent = nullptr);
};
