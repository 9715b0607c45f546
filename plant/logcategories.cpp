#include "plant/logcategories.h"

Q_LOGGING_CATEGORY(lcLink, "kdc.link", QtDebugMsg)
Q_LOGGING_CATEGORY(lcReplies, "kdc.replies", QtDebugMsg)
Q_LOGGING_CATEGORY(lcWrites, "kdc.writes", QtDebugMsg)
Q_LOGGING_CATEGORY(lcFtp, "kdc.ftp", QtDebugMsg)
Q_LOGGING_CATEGORY(lcSync, "kdc.sync", QtDebugMsg)
Q_LOGGING_CATEGORY(lcGraph, "kdc.graph", QtDebugMsg)
Q_LOGGING_CATEGORY(lcDialogs, "kdc.dialogs", QtDebugMsg)
Q_LOGGING_CATEGORY(lcPlant, "kdc.plant", QtDebugMsg)
Q_LOGGING_CATEGORY(lcDiscovery, "kdc.discovery", QtDebugMsg)
Q_LOGGING_CATEGORY(lcBoard, "kdc.board", QtDebugMsg)

// Below a warning a verbose category logs nothing until a rule switches its
// debug lines on.
Q_LOGGING_CATEGORY(lcFtpControl, "kdc.ftp", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDump, "kdc.dump", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTvoFlag, "kdc.tvoflag", QtWarningMsg)
