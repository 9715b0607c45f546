/*
 * Stores the data of one directory entry in a heap record that each QUrlInfo owns alone through
 * its pointer d. A null d is what makes an entry invalid: getters then answer with empty, zero or
 * false values, and the first setter creates the record through ensureRecord(). Copies duplicate
 * the record, so changing one entry leaves the others alone. The modification time has two forms,
 * a ready QDateTime or a local date and time, and modified() picks between them for the getter and
 * for comparisons.
 */
#include "ftp/qurlinfo.h"

class QUrlInfoPrivate
{
public:
    QString name;
    // These defaults apply when a setter creates the record: after setName() alone the entry is a
    // readable, writable file of size 0.
    int permissions = 0;
    QString owner;
    QString group;
    qint64 size = 0;
    QDateTime lastModified;
    // A local modification time given as date and time: turned into a
    // QDateTime only when asked for (the conversion to local time costs
    // system calls, too many for every entry of a huge listing).
    QDate localDate;
    QTime localTime;
    QDateTime lastRead;

    QDateTime modified() const
    {
        // A valid localDate wins over lastModified. The result isn't kept, so each call converts
        // again, also when sorting or comparing by time.
        return localDate.isValid() ? QDateTime(localDate, localTime) : lastModified;
    }
    bool isDir = false;
    bool isFile = true;
    bool isSymLink = false;
    bool isWritable = true;
    bool isReadable = true;
    bool isExecutable = false;

    bool operator==(const QUrlInfoPrivate &o) const
    {
        // Times are compared through modified(), so an entry holding a local date and time equals
        // one holding the same moment as a QDateTime.
        return name == o.name && permissions == o.permissions && owner == o.owner
            && group == o.group && size == o.size && modified() == o.modified()
            && lastRead == o.lastRead && isDir == o.isDir && isFile == o.isFile
            && isSymLink == o.isSymLink && isWritable == o.isWritable
            && isReadable == o.isReadable && isExecutable == o.isExecutable;
    }
};

QUrlInfo::QUrlInfo() : d(nullptr) {}

// The record is copied, not shared, because each destructor deletes its own; a copy of an invalid
// entry is invalid too.
QUrlInfo::QUrlInfo(const QUrlInfo &other)
    : d(other.d ? new QUrlInfoPrivate(*other.d) : nullptr)
{
}

QUrlInfo::QUrlInfo(const QString &name, int permissions, const QString &owner,
                   const QString &group, qint64 size, const QDateTime &lastModified,
                   const QDateTime &lastRead, bool isDir, bool isFile, bool isSymLink,
                   bool isWritable, bool isReadable, bool isExecutable)
    : d(new QUrlInfoPrivate)
{
    d->name = name;
    d->permissions = permissions;
    d->owner = owner;
    d->group = group;
    d->size = size;
    d->lastModified = lastModified;
    d->lastRead = lastRead;
    d->isDir = isDir;
    d->isFile = isFile;
    d->isSymLink = isSymLink;
    d->isWritable = isWritable;
    d->isReadable = isReadable;
    d->isExecutable = isExecutable;
}

// The name is the last path segment with percent encoding decoded: a path of /pub/a%20b.txt gives
// "a b.txt", and a path ending in a slash gives an empty name.
QUrlInfo::QUrlInfo(const QUrl &url, int permissions, const QString &owner,
                   const QString &group, qint64 size, const QDateTime &lastModified,
                   const QDateTime &lastRead, bool isDir, bool isFile, bool isSymLink,
                   bool isWritable, bool isReadable, bool isExecutable)
    : QUrlInfo(url.fileName(QUrl::FullyDecoded), permissions, owner, group, size,
               lastModified, lastRead, isDir, isFile, isSymLink, isWritable,
               isReadable, isExecutable)
{
}

QUrlInfo &QUrlInfo::operator=(const QUrlInfo &other)
{
    if (this == &other)
        return *this;
    // Assigning an invalid entry makes this one invalid; d must become null, since isValid() and
    // the destructor rely on it.
    if (!other.d) {
        delete d;
        d = nullptr;
        return *this;
    }
    if (d)
        *d = *other.d;
    else
        d = new QUrlInfoPrivate(*other.d);
    return *this;
}

QUrlInfo::~QUrlInfo()
{
    delete d;
}

// Every setter calls this before touching d, which may be null.
void QUrlInfo::ensureRecord()
{
    if (!d)
        d = new QUrlInfoPrivate;
}

void QUrlInfo::setName(const QString &name) { ensureRecord(); d->name = name; }
// The type flags are independent: setDir(true) leaves isFile as it was, and that starts out true
// in a new record.
void QUrlInfo::setDir(bool b) { ensureRecord(); d->isDir = b; }
void QUrlInfo::setFile(bool b) { ensureRecord(); d->isFile = b; }
void QUrlInfo::setSymLink(bool b) { ensureRecord(); d->isSymLink = b; }
void QUrlInfo::setOwner(const QString &s) { ensureRecord(); d->owner = s; }
void QUrlInfo::setGroup(const QString &s) { ensureRecord(); d->group = s; }
void QUrlInfo::setSize(qint64 size) { ensureRecord(); d->size = size; }
void QUrlInfo::setWritable(bool b) { ensureRecord(); d->isWritable = b; }
void QUrlInfo::setReadable(bool b) { ensureRecord(); d->isReadable = b; }
void QUrlInfo::setPermissions(int p) { ensureRecord(); d->permissions = p; }
void QUrlInfo::setLastModified(const QDateTime &dt)
{
    ensureRecord();
    d->lastModified = dt;
    // modified() prefers the local pair, so an old one left here would hide the new value.
    d->localDate = QDate();
    d->localTime = QTime();
}

void QUrlInfo::setLastModifiedLocal(const QDate &date, const QTime &time)
{
    ensureRecord();
    // Dropped so that an invalid date yields a null time, not the previous one.
    d->lastModified = QDateTime();
    d->localDate = date;
    d->localTime = time;
}
void QUrlInfo::setLastRead(const QDateTime &dt) { ensureRecord(); d->lastRead = dt; }

bool QUrlInfo::isValid() const { return d != nullptr; }

QString QUrlInfo::name() const { return d ? d->name : QString(); }
int QUrlInfo::permissions() const { return d ? d->permissions : 0; }
QString QUrlInfo::owner() const { return d ? d->owner : QString(); }
QString QUrlInfo::group() const { return d ? d->group : QString(); }
qint64 QUrlInfo::size() const { return d ? d->size : 0; }
QDateTime QUrlInfo::lastModified() const { return d ? d->modified() : QDateTime(); }
QDateTime QUrlInfo::lastRead() const { return d ? d->lastRead : QDateTime(); }
bool QUrlInfo::isDir() const { return d && d->isDir; }
// False for an invalid entry, although a fresh record starts with isFile true.
bool QUrlInfo::isFile() const { return d && d->isFile; }
bool QUrlInfo::isSymLink() const { return d && d->isSymLink; }
bool QUrlInfo::isWritable() const { return d && d->isWritable; }
bool QUrlInfo::isReadable() const { return d && d->isReadable; }
bool QUrlInfo::isExecutable() const { return d && d->isExecutable; }

// sortBy selects the key: 0 name, 1 modification time, 2 size. Invalid entries take part with the
// getters' fallback values, such as size 0.
bool QUrlInfo::greaterThan(const QUrlInfo &i1, const QUrlInfo &i2, int sortBy)
{
    switch (sortBy) {
    case 0:
        return i1.name() > i2.name();
    case 1:
        return i1.lastModified() > i2.lastModified();
    case 2:
        return i1.size() > i2.size();
    default:
        return false;
    }
}

bool QUrlInfo::lessThan(const QUrlInfo &i1, const QUrlInfo &i2, int sortBy)
{
    return !greaterThan(i1, i2, sortBy);
}

bool QUrlInfo::equal(const QUrlInfo &i1, const QUrlInfo &i2, int sortBy)
{
    switch (sortBy) {
    case 0:
        return i1.name() == i2.name();
    case 1:
        return i1.lastModified() == i2.lastModified();
    case 2:
        return i1.size() == i2.size();
    default:
        return false;
    }
}

bool QUrlInfo::operator==(const QUrlInfo &i) const
{
    // Two invalid entries are equal; an invalid one never equals a valid one, even if that holds
    // only defaults.
    if (!d || !i.d)
        return !d && !i.d;
    return *d == *i.d;
}
