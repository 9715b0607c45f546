#include "logs/ftpsyncrun.h"

#include <QFileInfo>

#include "logs/ftpactivity.h"
#include "logs/ftpfilenames.h"

namespace {

// The synchronisation whose list and texts a kind uses: its own, and the
// log synchronisation's for a kind that is none.
const FtpActivity &syncActivity(int kind)
{
    const FtpActivity *activity = FtpActivity::of(kind);
    return activity && activity->lists() ? *activity : *FtpActivity::of(FtpActivityKind::LogSync);
}

} // namespace

bool FtpSyncRun::isSyncKind(int kind)
{
    const FtpActivity *activity = FtpActivity::of(kind);
    return activity && activity->lists();
}

void FtpSyncRun::start()
{
    m_index = 0;
    m_listingDone = false;
    m_endedEntries.clear();
    m_notSaved = 0;
    m_entryFailed = false;
    m_silentTimeouts = 0;
}

FtpSyncRun::Listed FtpSyncRun::addListed(int kind, const QString &name)
{
    if (!FtpFileNames::passesSyncFilter(name))
        return FtpFileNames::isSafeRemoteName(name) ? Listed::Skipped : Listed::Refused;
    // Duplicates are kept: when a name comes round again, nextMissing passes it as present or
    // ended, though endText counts it twice.
    list(kind).append(name);
    return Listed::Kept;
}

const QVector<QString> &FtpSyncRun::files(int kind) const
{
    return syncActivity(kind).historyFiles ? m_historyFiles : m_logFiles;
}

QVector<QString> &FtpSyncRun::list(int kind)
{
    return syncActivity(kind).historyFiles ? m_historyFiles : m_logFiles;
}

bool FtpSyncRun::isPresent(const QString &folder, const QString &name)
{
    const QFileInfo local(folder + QLatin1Char('/') + name);
    return local.exists() && local.isFile();
}

std::optional<QString> FtpSyncRun::nextMissing(int kind, const QString &folder)
{
    const QVector<QString> &names = files(kind);
    while (m_index < names.size()) {
        const QString &name = names.at(m_index);
        // An entry that ended without a copy is not asked for again in this
        // run: the next synchronisation tries it again.
        if (!isPresent(folder, name) && !m_endedEntries.contains(name))
            return name;
        ++m_index;
    }
    return std::nullopt;
}

void FtpSyncRun::endNotSaved(const QString &name)
{
    endEntry(name);
    countNotSaved();
}

void FtpSyncRun::failEntry(const QString &name)
{
    endEntry(name);
    m_entryFailed = true;
}

bool FtpSyncRun::takeEntryFailed()
{
    // Read and cleared together, so one refusal excuses one failed end of the queue and a later
    // failure still ends the run.
    const bool failed = m_entryFailed;
    m_entryFailed = false;
    return failed;
}

std::optional<QString> FtpSyncRun::entryToRetry(int kind)
{
    // Before the listing is complete there is no entry to ask for again, and
    // a server silent through every new request is not coming back.
    const QVector<QString> &names = files(kind);
    // The counter is raised last, so a call without a current entry uses up no retry. With a limit
    // of 3, three silent time-outs return the entry and the fourth returns nothing.
    if (!m_listingDone || names.isEmpty() || m_index >= names.size() || ++m_silentTimeouts > MaxSilentRetries)
        return std::nullopt;
    return names.at(m_index);
}

QString FtpSyncRun::progressText(int kind, qint64 done, qint64 total) const
{
    return QLatin1String(syncActivity(kind).progressPrefix) + FtpFileNames::counterText(m_index, files(kind).size(), done, total);
}

QString FtpSyncRun::endText(int kind) const
{
    const QString end = QLatin1String(syncActivity(kind).endText);
    const int count = files(kind).size();
    if (m_notSaved > 0)
        return end + QStringLiteral(" (%1 files, %2 not saved)").arg(count).arg(m_notSaved);
    return end + QStringLiteral(" (%1 files)").arg(count);
}
