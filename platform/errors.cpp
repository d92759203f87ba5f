/*
 * Carries a failure from the throw to the message a user sees. raiseError fills in the pattern and
 * throws; the guard in the header catches the error and calls showStandardError, which adds the
 * title and passes both to a replaceable box function or the log. The boxes and the title are
 * shared by the whole process.
 */
#include "errors.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
ErrorBoxHandler &errorBoxHandler()
{
    static ErrorBoxHandler handler;
    return handler;
}

ErrorBoxHandler &standardBox()
{
    static ErrorBoxHandler box;
    return box;
}
} // namespace

// message_ is declared before utf8_, so it is already filled when converted; utf8_ keeps the
// pointer from what() valid.
EError::EError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

QString formatMessage(const QString &pattern, const QString &argument)
{
    QString text = pattern;
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    // Without a "%s" the argument is dropped; a "%s" inside the argument stays.
    if (at >= 0)
        text.replace(at, 2, argument);
    return text;
}

void raiseError(const QString &pattern, const QString &argument)
{
    throw EError(formatMessage(pattern, argument));
}

QString titleFromExecutableName(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

namespace {
QString &takenTitle()
{
    static QString title;
    return title;
}

// The title is read from the program's file while that file is surely there: the updater's
// own file is removed by the editor it starts, and a box shown after that would find no name.
void takeApplicationTitle()
{
    takenTitle() = titleFromExecutableName(QCoreApplication::applicationFilePath());
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(takeApplicationTitle)

QString applicationTitle()
{
    // An empty title, as before the application object exists, is looked up again.
    if (takenTitle().isEmpty())
        takeApplicationTitle();
    return takenTitle();
}

QString errorBoxText(const QString &message)
{
    // "Sure?" becomes "Sure?.", while "Done!" stays, since '!' sorts below '.'.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showStandardError(const QString &message)
{
    const QString title = applicationTitle();
    const QString text = errorBoxText(message);
    // A handler set here hides the real box until it is emptied.
    if (errorBoxHandler())
        errorBoxHandler()(title, text);
    else if (standardBox())
        standardBox()(title, text);
    else
        qCritical("%s: %s", qUtf8Printable(title), qUtf8Printable(text));
}

void setStandardErrorBox(ErrorBoxHandler box)
{
    standardBox() = std::move(box);
}

void setErrorBoxHandler(ErrorBoxHandler handler)
{
    errorBoxHandler() = std::move(handler);
}
