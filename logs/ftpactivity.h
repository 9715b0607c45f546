#ifndef FTPACTIVITY_H
#define FTPACTIVITY_H

#include <QDate>
#include <QString>

#include "logs/ftpactivitykind.h"

// What each kind of an equipment's FTP activity does, one row a kind: the
// folder it changes to after the login, whether it uploads, lists (a
// synchronisation: every missing file of the listing fetched in turn) or
// fetches one file, the activity that follows it, the server's silence that
// ends it, and the texts it shows. A new activity is one row; the panel
// reads the row instead of telling the kinds apart. How much a fetched file
// may hold is a rule of its name (FtpFileNames::sizeLimit), the same for a
// day log fetched by the routine chain and by a synchronisation.
struct FtpActivity
{
    enum class Work {
        Upload, // the update file, put once
        List,   // a synchronisation of the folder's files
        Fetch,  // one file, named by the date
    };

    // What is done once the activity ends well, besides the next activity.
    enum class Then {
        Nothing,
        LocalMeasure,  // today's log is in: the local pass for a chosen probe
        MonthlyEnergy, // the totals are in: the monthly sums are read anew
        ShowSnapshot,  // the snapshot is in: shown on the panel
    };

    int kind;
    Work work;
    const char *folder;                     // changed to after the login; nullptr: the top folder
    QString (*file)(const QDate &today);    // Fetch: the file; nullptr otherwise
    int next;                               // started once it has ended well (a synchronisation:
                                            // every file saved); None: the chain ends
    Then then;
    bool enablesButtons;                    // gives the panel's buttons back when it ends well
    int inactivityMs;                       // the server's silence that ends it
    const char *lostConnectionText;         // status when the connection goes; nullptr: none
    const char *progressPrefix;             // List: status prefix of the counter
    const char *endText;                    // List: status at the end of the run
    bool historyFiles;                      // List: the history folder and list, else the logs'

    // The row of a kind; nullptr for None and for a number that is no kind.
    static const FtpActivity *of(int kind);

    bool lists() const { return work == Work::List; }
};

#endif
