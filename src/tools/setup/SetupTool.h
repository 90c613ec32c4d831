#pragma once

#include "SetupError.h"
#include "SetupOptions.h"

#include <QString>

namespace setup {

// Does what the options ask, in an order that leaves nothing half made:
// every input is read before anything is written.
class SetupTool {
public:
    explicit SetupTool(SetupOptions options);
    // Returns the exit code; reports on stdout, failures on stderr.
    ExitCode run();

private:
    // The personnel database as a file in the program folder.
    void runOnFile();
    void gatherSecrets();
    void gatherOperatorPassword();
    void prepareDatabase(bool databaseExists);
    void writeAccountAndDemo();
    void say(const QString &line) const;

    SetupOptions m_options;
    QString m_databasePath;
    QString m_databasePassword;
    QString m_operatorPassword;
    bool m_passwordGenerated = false;
};

} // namespace setup
