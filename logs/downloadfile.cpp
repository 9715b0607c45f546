#include "downloadfile.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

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

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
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
    return open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
}

QString DownloadFile::remoteName() const
{
    return QFileInfo(target).fileName();
}

qint64 DownloadFile::writeData(const char *data, qint64 len)
{
    if (writeFailed())
        return -1; // what follows a lost piece is of no use
    errno = 0;
    const qint64 written = QFile::writeData(data, len);
    if (written != len) {
        // Noted here, where the system's error number is still the write's;
        // the file stays open for a client that goes on writing.
        failureCode = errno ? errno : EIO;
        failureText = systemText(failureCode);
        return -1;
    }
    return written;
}

bool DownloadFile::fail(int code, const QString &text)
{
    if (!writeFailed()) {
        failureCode = code;
        failureText = text.isEmpty() ? systemText(code) : text;
    }
    if (isOpen())
        close();
    remove();
    return false;
}

bool DownloadFile::commit()
{
    if (committed)
        return true;
    if (writeFailed())
        return fail(failureCode, failureText);
    if (!isOpen())
        return fail(0, QStringLiteral("not open"));
    if (!flush())
        return fail(0, errorString());
    if (::fsync(handle()) != 0) {
        const int code = errno;
        return fail(code, systemText(code));
    }
    close();
    if (error() != QFileDevice::NoError)
        return fail(0, errorString());
    // One rename over the target: there is always either the old complete
    // copy or the new complete one, never none and never a part.
    if (std::rename(QFile::encodeName(fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        const int code = errno;
        qDebug() << "cannot put in place" << target << systemText(code);
        return fail(code, systemText(code));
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
