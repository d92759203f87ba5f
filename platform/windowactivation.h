#pragma once

#include <QByteArray>

class QWindow;

// Brings a shown window to the front for a start that the desktop launched with a token: the
// Wayland activation token or the X11 startup id (whose time stamp says when the user asked).
// Without a token, or on another platform, the window is simply raised and activated.
void activateWithToken(QWindow &window, const QByteArray &activationToken,
                       const QByteArray &startupId);

// The time stamp an X11 startup id carries ("..._TIME12345"), 0 when it has none.
quint32 startupIdTime(const QByteArray &startupId);
