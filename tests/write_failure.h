#pragma once

// Makes every write of a proposal file fail in a way that root cannot get around
// (the tests run as root, for whom a read-only file is no obstacle), and undoes
// it. The file must sit in a folder of its own.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>

class WriteFailure
{
public:
    enum Kind {
        FolderRemoved, // the file's folder is gone
        ParentIsFile,  // a file stands where the file's folder was
        TargetIsFolder, // a folder stands where the file was
        FileSizeLimit, // RLIMIT_FSIZE below the file's size, SIGXFSZ ignored
    };

    WriteFailure(Kind kind, const QString &path)
        : m_kind(kind)
        , m_path(path)
        , m_folder(QFileInfo(path).absolutePath())
        , m_aside(m_folder + QStringLiteral(".fora"))
    {
        QFile file(path);
        m_ok = file.open(QIODevice::ReadOnly);
        m_bytes = file.readAll();
        file.close();
        switch (kind) {
        case FolderRemoved:
            m_ok = m_ok && QDir().rename(m_folder, m_aside);
            break;
        case ParentIsFile:
            m_ok = m_ok && QDir().rename(m_folder, m_aside);
            m_ok = m_ok && writeFile(m_folder, "não é uma pasta\n");
            break;
        case TargetIsFolder:
            m_ok = m_ok && QFile::rename(m_path, m_path + QStringLiteral(".fora"));
            m_ok = m_ok && QDir().mkdir(m_path);
            break;
        case FileSizeLimit:
            m_ok = m_ok && getrlimit(RLIMIT_FSIZE, &m_limit) == 0;
            m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            if (m_ok) {
                rlimit low = m_limit;
                low.rlim_cur = 4096;
                m_ok = setrlimit(RLIMIT_FSIZE, &low) == 0;
            }
            break;
        }
    }
    ~WriteFailure() { restore(); }
    WriteFailure(const WriteFailure &) = delete;
    WriteFailure &operator=(const WriteFailure &) = delete;

    // False when the failure could not be set up.
    bool isReady() const { return m_ok; }

    // The old file, wherever it is now, still holds its bytes; for a removed
    // folder, nothing was created in its place either.
    bool oldFileUnchanged() const
    {
        QString now = m_path;
        if (m_kind == FolderRemoved || m_kind == ParentIsFile) {
            now = m_aside + u'/' + QFileInfo(m_path).fileName();
            if (m_kind == FolderRemoved && QFileInfo::exists(m_folder))
                return false;
        } else if (m_kind == TargetIsFolder) {
            now = m_path + QStringLiteral(".fora");
        }
        QFile file(now);
        return file.open(QIODevice::ReadOnly) && file.readAll() == m_bytes;
    }

    // What the folder that held the file holds now, to show that no temporary
    // file was left behind.
    QStringList folderEntries() const
    {
        const QString folder = m_kind == FolderRemoved || m_kind == ParentIsFile ? m_aside : m_folder;
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    void restore()
    {
        if (m_restored)
            return;
        m_restored = true;
        switch (m_kind) {
        case FolderRemoved:
            QDir().rename(m_aside, m_folder);
            break;
        case ParentIsFile:
            QFile::remove(m_folder);
            QDir().rename(m_aside, m_folder);
            break;
        case TargetIsFolder:
            QDir().rmdir(m_path);
            QFile::rename(m_path + QStringLiteral(".fora"), m_path);
            break;
        case FileSizeLimit:
            setrlimit(RLIMIT_FSIZE, &m_limit);
            std::signal(SIGXFSZ, m_oldHandler);
            break;
        }
    }

private:
    static bool writeFile(const QString &path, const char *text)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) > 0;
    }

    Kind m_kind;
    QString m_path;
    QString m_folder;
    QString m_aside;
    QByteArray m_bytes;
    rlimit m_limit{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_ok = false;
    bool m_restored = false;
};
