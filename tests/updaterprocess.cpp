// The updater's window as a process of its own, pointed at a test server, for tests that kill
// it: update-process FOLDER BASE_URL PUBLIC_KEY_HEX STARTS_FILE. It begins at once instead of
// after three seconds, and writes the path of every program it would start to STARTS_FILE
// instead of starting it.
//
// update-process --caption-after-removal: removes its own program file, as the editor does with
// the updater once it has started, then prints the caption an error box would have.

#include "UpdateUnit1.h"
#include "errors.h"
#include "process.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    // Its own file is known before the application object exists, which asks nothing of it.
    if (argc == 3 && QByteArrayView(argv[1]) == "--caption-after-removal") {
        const QByteArray self = argv[2];
        QApplication app(argc, argv);
        if (::unlink(self.constData()) != 0)
            return 3;
        setErrorBoxHandler([](const QString &title, const QString &) {
            std::fputs(title.toUtf8().constData(), stdout);
        });
        showStandardError(QStringLiteral("Cannot create file"));
        return 0;
    }
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const QString &startsFile = args.at(4);
    setProgramStarter([startsFile](const QString &path, const QString &) {
        QFile starts(startsFile);
        return starts.open(QIODevice::Append) && starts.write(path.toUtf8() + '\n') > 0;
    });
    updater::TForm1 form;
    form.Folder = args.at(1);
    form.ExecutableUrl = args.at(2) + QStringLiteral("/WLX/WLX.exe");
    form.SignatureUrl = args.at(2) + QStringLiteral("/WLX/WLX.exe.sig");
    form.PublicKeyHex = args.at(3);
    form.Timer2->setInterval(0);
    form.show();
    return app.exec();
}
