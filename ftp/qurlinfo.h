#ifndef QURLINFO_H
#define QURLINFO_H

#include <QDateTime>
#include <QString>
#include <QMetaType>
#include <QUrl>

class QUrlInfoPrivate;

// One entry of a remote directory listing: name, type flags, size, owner,
// group, permission bits and times. A default-constructed entry is invalid;
// the first setter call makes it valid.
class QUrlInfo
{
public:
    // Permission bits as the Unix mode string of a listing gives them.
    enum Permission {
        OwnerRead = 0x100, OwnerWrite = 0x80, OwnerExecute = 0x40,
        GroupRead = 0x20, GroupWrite = 0x10, GroupExecute = 0x08,
        OtherRead = 0x04, OtherWrite = 0x02, OtherExecute = 0x01
    };

    QUrlInfo();
    QUrlInfo(const QUrlInfo &other);
    QUrlInfo(const QString &name, int permissions, const QString &owner,
             const QString &group, qint64 size, const QDateTime &lastModified,
             const QDateTime &lastRead, bool isDir, bool isFile, bool isSymLink,
             bool isWritable, bool isReadable, bool isExecutable);
    QUrlInfo(const QUrl &url, int permissions, const QString &owner,
             const QString &group, qint64 size, const QDateTime &lastModified,
             const QDateTime &lastRead, bool isDir, bool isFile, bool isSymLink,
             bool isWritable, bool isReadable, bool isExecutable);
    QUrlInfo &operator=(const QUrlInfo &other);
    virtual ~QUrlInfo();

    virtual void setName(const QString &name);
    virtual void setDir(bool b);
    virtual void setFile(bool b);
    virtual void setSymLink(bool b);
    virtual void setOwner(const QString &s);
    virtual void setGroup(const QString &s);
    virtual void setSize(qint64 size);
    virtual void setWritable(bool b);
    virtual void setReadable(bool b);
    virtual void setPermissions(int p);
    virtual void setLastModified(const QDateTime &dt);
    // The same for a valid local date and time, without converting them to
    // a QDateTime now.
    void setLastModifiedLocal(const QDate &date, const QTime &time);
    void setLastRead(const QDateTime &dt);

    bool isValid() const;

    QString name() const;
    int permissions() const;
    QString owner() const;
    QString group() const;
    qint64 size() const;
    QDateTime lastModified() const;
    QDateTime lastRead() const;
    bool isDir() const;
    bool isFile() const;
    bool isSymLink() const;
    bool isWritable() const;
    bool isReadable() const;
    bool isExecutable() const;

    static bool greaterThan(const QUrlInfo &i1, const QUrlInfo &i2, int sortBy);
    static bool lessThan(const QUrlInfo &i1, const QUrlInfo &i2, int sortBy);
    static bool equal(const QUrlInfo &i1, const QUrlInfo &i2, int sortBy);

    bool operator==(const QUrlInfo &i) const;
    bool operator!=(const QUrlInfo &i) const { return !operator==(i); }

private:
    void ensureRecord();
    QUrlInfoPrivate *d;
};

Q_DECLARE_METATYPE(QUrlInfo)

#endif
