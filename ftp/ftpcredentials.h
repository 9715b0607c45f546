#ifndef FTPCREDENTIALS_H
#define FTPCREDENTIALS_H

#include <QString>

// Login of the equipment's FTP server. The password comes from the
// application settings ("/app/FtpPassword", the factory password by
// default); it is read only, never written back, so the file does not get a
// clear-text copy of it.
namespace FtpCredentials {

QString userName();
QString password();

// Where the password is read from.
QString settingsKey();

} // namespace FtpCredentials

#endif
