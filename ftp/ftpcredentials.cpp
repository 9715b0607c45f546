/*
 * Gives the FTP login: the user name is fixed, the password is looked up in the user's INI
 * settings at every call, with a built-in fallback.
 */
#include "ftp/ftpcredentials.h"

#include <QSettings>

namespace FtpCredentials {

QString userName()
{
    return QStringLiteral("ftpuser");
}

QString settingsKey()
{
    return QStringLiteral("/app/FtpPassword");
}

QString password()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                             QStringLiteral("Norvel"), QStringLiteral("KalmoDataControl"));
    return settings.value(settingsKey(), QStringLiteral("pelrang")).toString();
}

} // namespace FtpCredentials
