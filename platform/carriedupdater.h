#pragma once

#include <QByteArray>
#include <QString>

// The updater program that the main program carries inside itself: the one built together with
// it, kept as a resource.

// Its bytes; raises when the program was built without it.
QByteArray carriedUpdaterBytes();

// Writes the carried updater to a program file, byte for byte and executable (without the
// executable bit its start fails unseen). Raises "Can not save data to the "%s" file".
void saveCarriedUpdater(const QString &path);

// The text every build of the updater carries in its file.
QByteArray updaterMarkerText();

// True when the path names a regular file (not a link) that carries the updater's marker: only
// such a file is removed as a leftover updater.
bool isOurUpdater(const QString &path);
