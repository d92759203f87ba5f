/*
 * Sorts the words after the program's name into file names and one action in a single pass, and
 * builds the help and version texts as plain strings. Nothing is printed here.
 */
#include "commandline.h"

namespace {

const QString EndOfOptions = QStringLiteral("--");
const QString HelpOption = QStringLiteral("--help");
const QString VersionOption = QStringLiteral("--version");

bool isOption(const QString &word)
{
    // A lone "-" is a name like any other.
    return word.size() > 1 && word.startsWith(QLatin1Char('-'));
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    for (const QString &word : arguments) {
        // After the first "--", even "--help" or a second "--" is a file name. An empty word also
        // lands here.
        if (optionsEnded || !isOption(word)) {
            line.files << word;
        } else if (word == EndOfOptions) {
            optionsEnded = true;
        } else if (word == HelpOption || word == VersionOption) {
            // Asked for a text: nothing else on the line matters.
            line.action = word == HelpOption ? CommandLine::Action::Help
                                             : CommandLine::Action::Version;
            // "a.txt -x --help" ends as Help with no files and no bad option.
            line.files.clear();
            line.badOption.clear();
            return line;
        } else if (line.badOption.isEmpty()) {
            // The loop goes on after an unknown option, because a later --help or --version still
            // wins.
            line.badOption = word;
        }
    }
    if (!line.badOption.isEmpty()) {
        line.action = CommandLine::Action::BadOption;
        line.files.clear();
    }
    return line;
}

QString usageText()
{
    return QStringLiteral(
        "Použitie: pelmora [VOĽBA]... [--] [SÚBOR]...\n"
        "Otvorí súbory v textovom editore Pelmora. Ak už Pelmora beží na tejto obrazovke,\n"
        "súbory otvorí jej okno.\n"
        "\n"
        "  --help       vypíše tento návod a skončí\n"
        "  --version    vypíše verziu a skončí\n"
        "  --           ďalšie slová sú názvy súborov, aj keď sa začínajú znakom -\n");
}

QString versionText()
{
    // PELMORA_VERSION must be a string literal, since it is joined to its neighbours during
    // compilation.
    return QStringLiteral("Pelmora " PELMORA_VERSION "\n");
}
