/*
 * Keeps one entry per owner whose settings could not be written, and turns the entries into texts
 * for the user. An entry with a retry function is tried again by retry(), and retryDue() tells
 * when; one without is held, and only forget() or a new held() takes it out. Adding, altering or
 * dropping an entry raises changes, as does a new notice.
 */
#include "equipment/settingssaves.h"

#include <QFileInfo>

SettingsSaves &SettingsSaves::program()
{
    static SettingsSaves saves;
    return saves;
}

int SettingsSaves::find(const void *owner) const
{
    for (int i = 0; i < refused.size(); ++i) {
        if (refused.at(i).owner == owner)
            return i;
    }
    return -1;
}

void SettingsSaves::succeeded(const void *owner)
{
    const int i = find(owner);
    if (i < 0 || !refused.at(i).retry)
        return; // a held file stays held
    refused.remove(i);
    ++changes;
}

bool SettingsSaves::failed(const void *owner, const QString &file, const QString &reason, qint64 nowMs,
                           const Retry &retry)
{
    // Set before the checks below, so that even a repeated refusal restarts the RetryIntervalMs
    // wait.
    lastTryMs = nowMs;
    const int i = find(owner);
    if (i >= 0) {
        Refusal &r = refused[i];
        // False means the list did not change: a held entry stays as it is, and the same refusal
        // again is no news.
        if (!r.retry || (r.file == file && r.reason == reason))
            return false;
        r.file = file;
        r.reason = reason;
    } else {
        Refusal r;
        r.owner = owner;
        r.file = file;
        r.reason = reason;
        r.retry = retry;
        refused.append(r);
    }
    ++changes;
    return true;
}

void SettingsSaves::held(const void *owner, const QString &file, const QString &reason)
{
    // Drops a retryable entry too, so the owner keeps a single entry, now without a retry.
    forget(owner);
    Refusal r;
    r.owner = owner;
    r.file = file;
    r.reason = reason;
    refused.append(r);
    ++changes;
}

void SettingsSaves::forget(const void *owner)
{
    const int i = find(owner);
    if (i < 0)
        return;
    refused.remove(i);
    ++changes;
}

void SettingsSaves::notice(const QString &text)
{
    notices.append(text);
    ++changes;
}

QStringList SettingsSaves::takeNotices()
{
    QStringList taken;
    taken.swap(notices);
    return taken;
}

QStringList SettingsSaves::unsaved() const
{
    QStringList lines;
    for (const Refusal &r : refused)
        lines.append(r.file + QStringLiteral(": ") + r.reason);
    return lines;
}

QStringList SettingsSaves::takeNewlyHeld()
{
    QStringList lines;
    for (Refusal &r : refused) {
        if (r.retry || r.announced)
            continue;
        // Marks the entry so that a later call does not return it again.
        r.announced = true;
        lines.append(r.file + QStringLiteral(": ") + r.reason);
    }
    return lines;
}

bool SettingsSaves::retryDue(qint64 nowMs) const
{
    if (nowMs - lastTryMs < RetryIntervalMs)
        return false;
    for (const Refusal &r : refused) {
        if (r.retry)
            return true;
    }
    return false;
}

void SettingsSaves::retry(qint64 nowMs)
{
    // A retry is itself a save point: the saves it makes come back here.
    if (retrying)
        return;
    retrying = true;
    lastTryMs = nowMs;
    // The owners are collected first because a retry may add or remove entries, which would upset
    // a loop over refused itself.
    QVector<const void *> owners;
    for (const Refusal &r : qAsConst(refused)) {
        if (r.retry)
            owners.append(r.owner);
    }
    for (const void *owner : qAsConst(owners)) {
        const int i = find(owner); // an earlier retry may have dropped it
        if (i < 0 || !refused.at(i).retry)
            continue;
        // A copy, so the function survives if its entry is removed while it runs.
        const Retry again = refused.at(i).retry;
        // If the save has already reported its success, succeeded() finds no entry and does
        // nothing.
        if (again())
            succeeded(owner);
    }
    retrying = false;
}

QString SettingsSaves::statusText() const
{
    if (refused.isEmpty())
        return QString();
    const Refusal &first = refused.first();
    QString text = QStringLiteral("Settings not saved: ") + QFileInfo(first.file).fileName() + QStringLiteral(" (")
                   + first.reason + QLatin1Char(')');
    // With three entries the text names the first and adds "and 2 more file(s)"; the ending too
    // follows the first entry alone.
    if (refused.size() > 1)
        text += QStringLiteral(" and %1 more file(s)").arg(refused.size() - 1);
    return text + (first.retry ? QStringLiteral(" - kept, saved again as soon as possible")
                               : QStringLiteral(" - not written in this run"));
}

QString SettingsSaves::quitText() const
{
    return QStringLiteral("These settings are not saved:\n\n") + unsaved().join(QLatin1Char('\n'))
           + QStringLiteral("\n\nThe changes to them are lost if the program ends now.");
}
