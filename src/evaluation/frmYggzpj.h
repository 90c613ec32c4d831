#pragma once

#include <QWidget>

// Placeholder until its record window is built.
class frmYggzpj : public QWidget {
    Q_OBJECT
public:
    explicit frmYggzpj(QWidget *parent = nullptr);
};
