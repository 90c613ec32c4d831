#pragma once

#include <QWidget>

// Placeholder until its record window is built.
class frmYgkqxx : public QWidget {
    Q_OBJECT
public:
    explicit frmYgkqxx(QWidget *parent = nullptr);
};
