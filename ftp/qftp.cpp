#include "ftp/qftp.h"

#include <QCoreApplication>
#include <QDebug>
#include <QIODevice>
#include <QList>
#include <QTimer>
#include <initializer_list>

#include "ftp/qftpcommand.h"
#include "ftp/qftppi.h"

// Ids start at 1, as currentId() gives 0 when there is no command.
QAtomicInt QFtpCommand::idCounter(1);

QFtpCommand::QFtpCommand(QFtp::Command kind, const QStringList &lines, const QByteArray &bytes)
    : id(idCounter.fetchAndAddRelaxed(1)), kind(kind), lines(lines), payloadIsBytes(true)
{
    payload.bytes = new QByteArray(bytes);
}

// The device stays the caller's: the destructor frees only bytes, so the device must live until
// the command has ended.
QFtpCommand::QFtpCommand(QFtp::Command kind, const QStringList &lines, QIODevice *device)
    : id(idCounter.fetchAndAddRelaxed(1)), kind(kind), lines(lines), payloadIsBytes(false)
{
    payload.device = device;
}

bool QFtpCommand::fitsOneLine(const QString &argument)
{
    for (const QChar c : argument) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return false;
    }
    return true;
}

QFtpCommand::~QFtpCommand()
{
    if (payloadIsBytes)
        delete payload.bytes;
}

class QFtpPrivate
{
public:
    explicit QFtpPrivate(QFtp *owner) : q(owner) {}
    ~QFtpPrivate()
    {
        // The sockets go down with the interpreter: nothing of that may reach
        // the client that is being destroyed.
        QObject::disconnect(&pi, nullptr, q, nullptr);
        QObject::disconnect(&pi.dtp, nullptr, q, nullptr);
        qDeleteAll(pending);
        pending.clear();
    }

    int addCommand(QFtpCommand *cmd);
    // Queues cmd, refused at its turn when one of its arguments does not
    // fit one command line.
    int addCommand(QFtpCommand *cmd, std::initializer_list<QString> arguments);
    void startNextCommand();
    void piFinished();
    void piError(int code, const QString &text);
    void piConnectState(int state);
    void piFtpReply(int code, const QString &text);
    void dropQueuedCommands();
    QString failureText(QFtp::Command kind, const QString &text) const;

    QFtpPI pi;
    QList<QFtpCommand *> pending;
    bool closeWaitForStateChange = false;
    QFtp::State state = QFtp::Unconnected;
    QFtp::TransferMode transferMode = QFtp::Passive;
    QFtp::Error error = QFtp::NoError;
    QString errorString = QCoreApplication::translate("QFtp", "Unknown error");
    // The server asked for while a proxy is set; the connection itself then goes to the proxy, and
    // the login line names this host.
    QString host;
    quint16 port = 0;
    QString proxyHost;
    quint16 proxyPort = 0;
    QFtp *q;
};

namespace {
const QString Crlf = QStringLiteral("\r\n");

QString ftpText(const char *text)
{
    return QCoreApplication::translate("QFtp", text);
}
} // namespace

// Only a command that finds the queue empty needs a start; later ones are started when the one
// before ends. The zero timer lets the caller get the id before commandStarted is emitted.
int QFtpPrivate::addCommand(QFtpCommand *cmd)
{
    pending.append(cmd);
    if (pending.size() == 1)
        QTimer::singleShot(0, q, &QFtp::_q_startNextCommand);
    return cmd->id;
}

int QFtpPrivate::addCommand(QFtpCommand *cmd, std::initializer_list<QString> arguments)
{
    for (const QString &argument : arguments) {
        if (!QFtpCommand::fitsOneLine(argument)) {
            cmd->refusal = ftpText("The command's argument holds a line end or a NUL character; nothing was sent");
            break;
        }
    }
    return addCommand(cmd);
}

// Leaves the head alone, since it may be running and is still to be ended by piFinished() or
// piError().
void QFtpPrivate::dropQueuedCommands()
{
    while (pending.size() > 1)
        delete pending.takeLast();
}

void QFtpPrivate::startNextCommand()
{
    if (pending.isEmpty())
        return;
    QFtpCommand *c = pending.first();

    error = QFtp::NoError;
    errorString = ftpText("Unknown error");

    if (q->bytesAvailable())
        q->readAll(); // what nobody read of an earlier download

    emit q->commandStarted(c->id);

    if (!c->refusal.isNull()) {
        // Failed like a command the server refused, without a byte sent.
        error = QFtp::UnknownError;
        errorString = failureText(c->kind, c->refusal);
        dropQueuedCommands();
        emit q->commandFinished(c->id, true);
        pending.removeFirst();
        delete c;
        emit q->done(true);
        return;
    }

    if (c->kind == QFtp::Login && !proxyHost.isEmpty() && !c->lines.isEmpty()) {
        QString login = c->lines.first().trimmed() + QLatin1Char('@') + host;
        if (port && port != 21)
            login += QLatin1Char(':') + QString::number(port);
        c->lines[0] = login + Crlf;
    }

    switch (c->kind) {
    case QFtp::SetTransferMode:
        piFinished();
        return;
    case QFtp::SetProxy:
        proxyHost = c->lines.value(0);
        proxyPort = quint16(c->lines.value(1).toUInt());
        c->lines.clear();
        piFinished();
        return;
    case QFtp::ConnectToHost:
        if (proxyHost.isEmpty()) {
            pi.connectToHost(c->lines.value(0), quint16(c->lines.value(1).toUInt()));
        } else {
            host = c->lines.value(0);
            port = quint16(c->lines.value(1).toUInt());
            pi.connectToHost(proxyHost, proxyPort);
        }
        return;
    case QFtp::Close:
        state = QFtp::Closing;
        emit q->stateChanged(state);
        break;
    case QFtp::Get:
        if (c->device())
            pi.dtp.setDevice(c->device());
        pi.dtp.setByteLimit(c->maxBytes);
        break;
    case QFtp::Put:
        if (c->payloadIsBytes) {
            pi.dtp.setData(c->bytes());
            pi.dtp.setBytesTotal(c->bytes()->size());
        } else if (QIODevice *dev = c->device()) {
            if (dev->isOpen() || dev->open(QIODevice::ReadOnly)) {
                pi.dtp.setDevice(dev);
                if (dev->isSequential()) {
                    pi.dtp.setBytesTotal(0);
                    QObject::connect(dev, &QIODevice::readyRead, &pi.dtp, &QFtpDTP::dataReadyRead);
                    QObject::connect(dev, &QIODevice::readChannelFinished, &pi.dtp, &QFtpDTP::dataReadyRead);
                } else {
                    pi.dtp.setBytesTotal(dev->size());
                }
            }
        }
        break;
    default:
        break;
    }
    pi.sendCommands(c->lines);
}

// commandFinished goes out while the command is still at the head, so a command added by a slot
// just joins the queue and is started below. Were the head removed first, the new command would be
// started twice, here and by the timer.
void QFtpPrivate::piFinished()
{
    if (pending.isEmpty())
        return;
    QFtpCommand *c = pending.first();
    if (c->kind == QFtp::Close && state != QFtp::Unconnected) {
        // The close ends once the connection is down.
        closeWaitForStateChange = true;
        return;
    }
    emit q->commandFinished(c->id, false);
    pending.removeFirst();
    delete c;
    if (pending.isEmpty())
        emit q->done(false);
    else
        startNextCommand();
}

QString QFtpPrivate::failureText(QFtp::Command kind, const QString &text) const
{
    switch (kind) {
    case QFtp::ConnectToHost:
        return ftpText("Connecting to host failed:\n%1").arg(text);
    case QFtp::Login:
        return ftpText("Login failed:\n%1").arg(text);
    case QFtp::List:
        return ftpText("Listing directory failed:\n%1").arg(text);
    case QFtp::Cd:
        return ftpText("Changing directory failed:\n%1").arg(text);
    case QFtp::Get:
        return ftpText("Downloading file failed:\n%1").arg(text);
    case QFtp::Put:
        return ftpText("Uploading file failed:\n%1").arg(text);
    case QFtp::Remove:
        return ftpText("Removing file failed:\n%1").arg(text);
    case QFtp::Mkdir:
        return ftpText("Creating directory failed:\n%1").arg(text);
    case QFtp::Rmdir:
        return ftpText("Removing directory failed:\n%1").arg(text);
    default:
        return text;
    }
}

void QFtpPrivate::piError(int code, const QString &text)
{
    if (pending.isEmpty()) {
        qWarning("QFtpPrivate::_q_piError was called without pending command!");
        return;
    }
    QFtpCommand *c = pending.first();

    // A refused SIZE does not end the download: the total becomes 0 and the command stays current
    // for its remaining lines.
    if (c->kind == QFtp::Get && pi.currentLine.startsWith(QLatin1String("SIZE "))) {
        pi.dtp.setBytesTotal(0);
        return;
    }
    if (c->kind == QFtp::Put && pi.currentLine.startsWith(QLatin1String("ALLO ")))
        return;

    // Set before the signals so that slots can read both; startNextCommand() resets them.
    error = QFtp::Error(code);
    errorString = failureText(c->kind, text);

    // The rest of this command's lines are dropped, so that after a failed RNFR no RNTO is sent.
    // The queue is emptied before commandFinished, so commands a slot adds in answer to the
    // failure survive and run.
    pi.clearPendingCommands();
    q->clearPendingCommands();
    // A close that waited for the disconnection has ended with this failure.
    closeWaitForStateChange = false;
    emit q->commandFinished(c->id, true);

    pending.removeFirst();
    delete c;
    if (pending.isEmpty())
        emit q->done(true);
    else
        startNextCommand();
}

// The state is stored first because piFinished() tests it: at a step that is not yet Unconnected
// it sets the flag again, and the Close waits on.
void QFtpPrivate::piConnectState(int connectState)
{
    state = QFtp::State(connectState);
    emit q->stateChanged(state);
    if (closeWaitForStateChange) {
        closeWaitForStateChange = false;
        piFinished();
    }
}

void QFtpPrivate::piFtpReply(int code, const QString &text)
{
    if (!pending.isEmpty() && pending.first()->kind == QFtp::RawCommand) {
        pi.rawMode = true;
        emit q->rawCommandReply(code, text);
    }
}

QFtp::QFtp(QObject *parent)
    : QObject(parent), d(new QFtpPrivate(this))
{
    // Directory entries may also travel through queued connections.
    qRegisterMetaType<QUrlInfo>("QUrlInfo");
    connect(&d->pi, &QFtpPI::connectState, this, &QFtp::_q_piConnectState);
    connect(&d->pi, &QFtpPI::finished, this, &QFtp::_q_piFinished);
    connect(&d->pi, QOverload<int, const QString &>::of(&QFtpPI::error), this, &QFtp::_q_piError);
    connect(&d->pi, &QFtpPI::rawFtpReply, this, &QFtp::_q_piFtpReply);

    // These go straight out to the client, while the interpreter's own signals above pass through
    // slots that drive the queue.
    connect(&d->pi.dtp, &QFtpDTP::readyRead, this, &QFtp::readyRead);
    connect(&d->pi.dtp, &QFtpDTP::dataTransferProgress, this, &QFtp::dataTransferProgress);
    connect(&d->pi.dtp, &QFtpDTP::listInfo, this, &QFtp::listInfo);
}

QFtp::~QFtp()
{
    abort();
    close();
}

int QFtp::connectToHost(const QString &host, quint16 port)
{
    d->pi.extendedDataCommands = true;
    return d->addCommand(new QFtpCommand(ConnectToHost, {host, QString::number(port)}), {host});
}

int QFtp::login(const QString &user, const QString &password)
{
    const QString u = user.isNull() ? QStringLiteral("anonymous") : user;
    const QString p = password.isNull() ? QStringLiteral("guestuser@") : password;
    return d->addCommand(new QFtpCommand(Login, {QLatin1String("USER ") + u + Crlf,
                                                 QLatin1String("PASS ") + p + Crlf}),
                         {u, p});
}

int QFtp::close()
{
    return d->addCommand(new QFtpCommand(Close, {QStringLiteral("QUIT\r\n")}));
}

int QFtp::setTransferMode(TransferMode mode)
{
    // The mode changes at the call, not in turn: list(), get() and put() build their data line
    // when called, so those queued before keep the old mode. The queued command sends nothing and
    // only gives the client an id and its signals.
    const int id = d->addCommand(new QFtpCommand(SetTransferMode, QStringList()));
    d->pi.extendedDataCommands = true;
    d->transferMode = mode;
    return id;
}

int QFtp::setProxy(const QString &host, quint16 port)
{
    return d->addCommand(new QFtpCommand(SetProxy, {host, QString::number(port)}));
}

namespace {
QString dataLine(QFtp::TransferMode mode)
{
    return mode == QFtp::Passive ? QStringLiteral("PASV\r\n") : QStringLiteral("PORT\r\n");
}

QString typeLine(QFtp::TransferType type)
{
    return type == QFtp::Binary ? QStringLiteral("TYPE I\r\n") : QStringLiteral("TYPE A\r\n");
}
} // namespace

int QFtp::list(const QString &dir)
{
    const QString listLine = dir.isEmpty() ? QStringLiteral("LIST\r\n")
                                           : QLatin1String("LIST ") + dir + Crlf;
    return d->addCommand(new QFtpCommand(List, {QStringLiteral("TYPE A\r\n"),
                                                dataLine(d->transferMode), listLine}),
                         {dir});
}

int QFtp::cd(const QString &dir)
{
    return d->addCommand(new QFtpCommand(Cd, {QLatin1String("CWD ") + dir + Crlf}), {dir});
}

int QFtp::get(const QString &file, QIODevice *dev, TransferType type, qint64 maxBytes)
{
    auto *command = new QFtpCommand(Get, {typeLine(type), QLatin1String("SIZE ") + file + Crlf,
                                          dataLine(d->transferMode), QLatin1String("RETR ") + file + Crlf},
                                    dev);
    command->maxBytes = maxBytes;
    return d->addCommand(command, {file});
}

int QFtp::put(const QByteArray &data, const QString &file, TransferType type)
{
    return d->addCommand(new QFtpCommand(Put, {typeLine(type), dataLine(d->transferMode),
                                               QLatin1String("ALLO ") + QString::number(data.size()) + Crlf,
                                               QLatin1String("STOR ") + file + Crlf},
                                         data),
                         {file});
}

int QFtp::put(QIODevice *dev, const QString &file, TransferType type)
{
    QStringList lines{typeLine(type), dataLine(d->transferMode)};
    if (dev && !dev->isSequential())
        lines << QLatin1String("ALLO ") + QString::number(dev->size()) + Crlf;
    lines << QLatin1String("STOR ") + file + Crlf;
    return d->addCommand(new QFtpCommand(Put, lines, dev), {file});
}

int QFtp::remove(const QString &file)
{
    return d->addCommand(new QFtpCommand(Remove, {QLatin1String("DELE ") + file + Crlf}), {file});
}

int QFtp::mkdir(const QString &dir)
{
    return d->addCommand(new QFtpCommand(Mkdir, {QLatin1String("MKD ") + dir + Crlf}), {dir});
}

int QFtp::rmdir(const QString &dir)
{
    return d->addCommand(new QFtpCommand(Rmdir, {QLatin1String("RMD ") + dir + Crlf}), {dir});
}

int QFtp::rename(const QString &oldname, const QString &newname)
{
    return d->addCommand(new QFtpCommand(Rename, {QLatin1String("RNFR ") + oldname + Crlf,
                                                  QLatin1String("RNTO ") + newname + Crlf}),
                         {oldname, newname});
}

int QFtp::rawCommand(const QString &command)
{
    // The line end a caller may have written itself is the line's own.
    const QString line = command.trimmed();
    return d->addCommand(new QFtpCommand(RawCommand, {line + Crlf}), {line});
}

qint64 QFtp::bytesAvailable() const
{
    return d->pi.dtp.bytesAvailable();
}

qint64 QFtp::read(char *data, qint64 maxlen)
{
    return d->pi.dtp.read(data, maxlen);
}

QByteArray QFtp::readAll()
{
    return d->pi.dtp.readAll();
}

void QFtp::abort()
{
    if (d->pending.isEmpty())
        return;
    // The queue is emptied first, so that nothing is left to start when the running command ends.
    clearPendingCommands();
    d->pi.abort();
}

int QFtp::currentId() const
{
    return d->pending.isEmpty() ? 0 : d->pending.first()->id;
}

QFtp::Command QFtp::currentCommand() const
{
    return d->pending.isEmpty() ? None : d->pending.first()->kind;
}

QIODevice *QFtp::currentDevice() const
{
    return d->pending.isEmpty() ? nullptr : d->pending.first()->device();
}

bool QFtp::hasPendingCommands() const
{
    // The head does not count, as it is the current command.
    return d->pending.size() > 1;
}

void QFtp::clearPendingCommands()
{
    d->dropQueuedCommands();
}

QFtp::State QFtp::state() const
{
    return d->state;
}

QFtp::Error QFtp::error() const
{
    return d->error;
}

QString QFtp::errorString() const
{
    return d->errorString;
}

bool QFtp::downloadTooLarge() const
{
    // The answer comes from the data connection, where startNextCommand() sets the byte limit of
    // each Get.
    return d->pi.dtp.overran();
}

void QFtp::_q_startNextCommand()
{
    d->startNextCommand();
}

void QFtp::_q_piFinished(const QString &)
{
    d->piFinished();
}

void QFtp::_q_piError(int errorCode, const QString &text)
{
    d->piError(errorCode, text);
}

void QFtp::_q_piConnectState(int connectState)
{
    d->piConnectState(connectState);
}

void QFtp::_q_piFtpReply(int code, const QString &text)
{
    d->piFtpReply(code, text);
}
