#ifndef LOGCATEGORIES_H
#define LOGCATEGORIES_H

// The debug log's categories, one per subsystem, so that a whole subsystem's
// lines are switched off or on at once with the logging rules, e.g.
// QT_LOGGING_RULES="kdc.ftp.debug=false" or "kdc.*.debug=false;kdc.link.debug=true".
// The subsystem categories are on by default; the verbose ones at the end
// are off until a rule switches them on.

#include <QLoggingCategory>

// "kdc.link": the equipment link and its panel: connection, socket, the
// requests of the query cycle, settings file, identity, periodic refreshes,
// energy figures.
Q_DECLARE_LOGGING_CATEGORY(lcLink)
// "kdc.replies": what the equipment answers: framing, judging, storing.
Q_DECLARE_LOGGING_CATEGORY(lcReplies)
// "kdc.writes": configuration, command and clock writes of a panel.
Q_DECLARE_LOGGING_CATEGORY(lcWrites)
// "kdc.ftp": the FTP client and a panel's FTP activities (transfers,
// downloaded files, the update upload).
Q_DECLARE_LOGGING_CATEGORY(lcFtp)
// "kdc.sync": a panel's log and history-file synchronisation.
Q_DECLARE_LOGGING_CATEGORY(lcSync)
// "kdc.graph": the graph browser: its pages, day fetch and catch-up, the
// day-log reader and the plots.
Q_DECLARE_LOGGING_CATEGORY(lcGraph)
// "kdc.dialogs": the windows opened from a panel: measures, TVO measures,
// parameters, commands.
Q_DECLARE_LOGGING_CATEGORY(lcDialogs)
// "kdc.plant": program start, the main window and its settings, registry,
// first use, manual add, supervision loop, plant commands, full-screen view.
Q_DECLARE_LOGGING_CATEGORY(lcPlant)
// "kdc.discovery": the UDP discovery of the plant "LOCAL".
Q_DECLARE_LOGGING_CATEGORY(lcDiscovery)
// "kdc.board": the network-board tool.
Q_DECLARE_LOGGING_CATEGORY(lcBoard)

// Verbose, off by default.
// Traces of the FTP control connection, also named "kdc.ftp": they come
// with "kdc.ftp.debug=true" and go with the FTP lines on "kdc.ftp.debug=false".
Q_DECLARE_LOGGING_CATEGORY(lcFtpControl)
// "kdc.dump": byte dumps of the replies (TVO status and alarm words at every
// cycle, the type block).
Q_DECLARE_LOGGING_CATEGORY(lcDump)
// "kdc.tvoflag": the answer of every TVO-flag query (four times a second per
// panel while no TVO panel is known).
Q_DECLARE_LOGGING_CATEGORY(lcTvoFlag)

#endif
