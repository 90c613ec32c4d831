#pragma once

#include <QWidget>

// Placeholder until its record window is built.
class tbYgjbxx : public QWidget {
    Q_OBJECT
public:
    explicit tbYgjbxx(QWidget *parent = nullptr);
};
