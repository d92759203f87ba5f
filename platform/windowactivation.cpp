#include "windowactivation.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWindow>

#if __has_include(<qpa/qplatformnativeinterface.h>)
#include <qpa/qplatformnativeinterface.h>
#define PELMORA_NATIVE_INTERFACE 1
#endif

quint32 startupIdTime(const QByteArray &startupId)
{
    static const QRegularExpression time(QStringLiteral("_TIME(\\d+)$"));
    const QRegularExpressionMatch match = time.match(QString::fromLatin1(startupId));
    return match.hasMatch() ? match.captured(1).toUInt() : 0;
}

void activateWithToken(QWindow &window, const QByteArray &activationToken,
                       const QByteArray &startupId)
{
    const QString platform = QGuiApplication::platformName();
    // Qt's Wayland plugin hands this token to the compositor with the next activation request.
    if (platform.startsWith(QLatin1String("wayland")) && !activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken);
#ifdef PELMORA_NATIVE_INTERFACE
    // A window manager that prevents focus stealing compares the activation's time with the
    // time the user launched the start; the startup id says when that was.
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (platform == QLatin1String("xcb") && native && !startupId.isEmpty()) {
        // The plugin's functions come typeless; a plain function pointer carries them over.
        using Plain = void (*)();
        using SetStartupId = void (*)(const char *);
        using SetTime = void (*)(QScreen *, quint32);
        const auto function = [native](const char *name) {
            return reinterpret_cast<Plain>(native->nativeResourceFunctionForIntegration(name));
        };
        if (auto setId = reinterpret_cast<SetStartupId>(function("setstartupid")))
            setId(startupId.constData());
        if (const quint32 time = startupIdTime(startupId); time != 0) {
            for (const char *name : {"setappusertime", "setapptime"}) {
                if (auto setTime = reinterpret_cast<SetTime>(function(name)))
                    setTime(window.screen(), time);
            }
        }
    }
#endif
    window.raise();
    window.requestActivate();
}
