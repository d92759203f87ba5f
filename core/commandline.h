#pragma once

#include <QString>
#include <QStringList>

// What the words after the program's name ask for. Options come before "--"; every other word,
// and every word after "--", names a file.
struct CommandLine {
    enum class Action {
        Run,
        Help,
        Version,
        // An option this program does not know: the usage goes to standard error, exit code 2.
        BadOption,
    };
    Action action = Action::Run;
    QStringList files;
    // The option that was not understood.
    QString badOption;
};

// Reads the words after the program's name. The first --help or --version before "--" wins
// over everything else on the line, so it can be answered before Qt has taken its own options
// out (and without a display); otherwise the first unknown option is reported.
CommandLine parseCommandLine(const QStringList &arguments);

// The text --help prints.
QString usageText();
// The text --version prints: the program's name and the version it was built as.
QString versionText();
