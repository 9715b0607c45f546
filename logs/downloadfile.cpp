#include "downloadfile.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>

#include "qftp.h"

namespace {
QString sidePath(const QString &target)
{
    // Each download object has its own side file: a retried download never
    // shares one with the attempt before it, nor with another instance of
    // the program working on the same folder.
    static QAtomicInt counter(0);
    return target + QStringLiteral(".part%1-%2").arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1));
}
} // namespace

DownloadFile::DownloadFile(const QString &targetPath)
    : QFile(sidePath(targetPath)), target(targetPath)
{
}

DownloadFile::~DownloadFile()
{
    if (!committed) {
        close();
        remove();
    }
}

bool DownloadFile::openForWriting()
{
    return open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool DownloadFile::commit()
{
    if (committed)
        return true;
    if (isOpen()) {
        flush();
        close();
    }
    if (QFile::exists(target) && !QFile::remove(target)) {
        qDebug() << "cannot replace" << target;
        return false;
    }
    if (!rename(target)) {
        qDebug() << "cannot put in place" << target << errorString();
        return false;
    }
    committed = true;
    return true;
}

bool DownloadFile::replace(QFile *&slot, QFtp *client, const QString &folder, const QString &name)
{
    release(slot, client);
    auto *file = new DownloadFile(folder + QLatin1Char('/') + name);
    slot = file;
    if (!file->openForWriting()) {
        qDebug() << "cannot write" << file->fileName() << file->errorString();
        return false;
    }
    return true;
}

void DownloadFile::release(QFile *&slot, QFtp *client)
{
    QFile *file = slot;
    slot = nullptr;
    if (!file)
        return;
    const auto *download = qobject_cast<DownloadFile *>(file);
    const bool finished = !download || download->isCommitted();
    if (client && !finished && file->isOpen()) {
        // Left open: a get still running completes into it.
        file->setParent(client);
        return;
    }
    delete file;
}

void DownloadFile::commitDevice(QIODevice *device)
{
    if (auto *file = qobject_cast<DownloadFile *>(device))
        file->commit();
}
