#pragma once

#include "MsgBox.h"
#include "TestEnvironment.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

class ModalCatcher;

// A private program folder and settings for the shell's windows, with every
// message box, started process and requested program end recorded instead of
// shown, started or carried out. Closes every window when the test ends.
class ShellFixture : public ::testing::Test {
protected:
    struct Started {
        QString program;
        QStringList arguments;
    };

    ShellFixture();
    ~ShellFixture() override;

    // True when the build has the real login control library to register.
    static bool controlLibraryBuilt();
    // Registers the built control library into this test's registry and gives
    // the control a working data source "vemo" over a new personnel database
    // with the account `name` / `password`.
    void registerControlWithAccount(const QString &name, const QString &password);

    // Message boxes that the control library showed with its own copy of the
    // message function, "text / title".
    QStringList libraryMessages() const;

    testsupport::TestEnvironment env;
    std::unique_ptr<ModalCatcher> libraryBoxes;
    QList<forms::MsgCall> messages;
    QList<Started> started;
    QList<int> endRequests;
};
