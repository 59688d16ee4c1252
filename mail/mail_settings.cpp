/*
 * Keeps the one-row settings table and its file together. The constructor picks the file path;
 * LoadSettings then fills the table from the file or builds a default row. An afterPost hook
 * rewrites the whole file after every post. A password found in the file is written to the
 * PasswordStore and blanked in the row, and the hook saves the blanked row back to the file.
 */
#include "mail_settings.h"

#include "dataset.h"
#include "password_store.h"
#include "proposal_fields.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace {

// The temporary file is removed when probe goes out of scope, so the check leaves nothing behind.
bool folderWritable(const QString &folder)
{
    // Permission bits do not tell (root, network shares); try to create a file.
    QTemporaryFile probe(folder + u"/.dv_probe_XXXXXX"_s);
    return probe.open();
}

} // namespace

QString MailSettings::executableFolder()
{
    // Example: on Windows the result ends in a backslash.
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + u'/');
}

QString MailSettings::defaultFolder()
{
    const QString exe = QCoreApplication::applicationDirPath();
    if (folderWritable(exe))
        return exe;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return data;
}

MailSettings::MailSettings(DataSet &cdsConfiguracao, const QString &folder)
    : m_table(cdsConfiguracao)
    , m_passwords(std::make_unique<PasswordStore>())
{
    const QString dir = folder.isEmpty() ? defaultFolder() : folder;
    // The file name is joined to the folder and given native separators.
    m_path = QDir::toNativeSeparators(QDir(dir).filePath(QLatin1String(kFileName)));
}

MailSettings::~MailSettings() = default;

void MailSettings::DefineSettingsFields(DataSet &table)
{
    // Closing and clearing first replaces any structure a load left behind.
    table.close();
    table.clearFields();
    CreateTableField(u"diretorio"_s, 255, 1, &table);
    CreateTableField(u"username"_s, 50, 1, &table);
    CreateTableField(u"password"_s, 50, 1, &table);
    CreateTableField(u"host"_s, 50, 1, &table);
    CreateTableField(u"port"_s, 0, 3, &table);
}

void MailSettings::cdsConfiguracaoAfterPost(DataSet &table)
{
    table.saveToFile(m_path);
}

void MailSettings::LoadSettings()
{
    // A missing file goes straight to the defaults.
    if (QFileInfo::exists(m_path)) {
        try {
            m_table.loadFromFile(m_path);
        } catch (const DataSetError &) {
            // An unreadable settings file is replaced by the defaults, silently.
            QFile::remove(m_path);
            // Closing and clearing make the check below fail, so the defaults are rebuilt.
            m_table.close();
            m_table.clearFields();
        }
    }
    // A table with rows keeps its first row current. A closed or empty table gets the default row.
    if (m_table.isActive() && m_table.recordCount() > 0) {
        m_table.first();
        m_table.afterPost = [this](DataSet &t) { cdsConfiguracaoAfterPost(t); };
        // The hook is installed first, so the post inside rewrites the file without the password.
        movePasswordToStore();
        return;
    }
    // The hook is cleared while the structure is rebuilt and set again before the default row is
    // posted.
    m_table.afterPost = nullptr;
    DefineSettingsFields(m_table);
    m_table.createDataSet();
    m_table.afterPost = [this](DataSet &t) { cdsConfiguracaoAfterPost(t); };
    m_table.append();
    m_table.fieldByName(u"diretorio"_s)->setAsString(executableFolder());
    m_table.fieldByName(u"username"_s)->setAsString(u"<informe um e-mail deste servidor>"_s);
    m_table.fieldByName(u"host"_s)->setAsString(u"<informe o ip ou nome do servidor de e-mail>"_s);
    m_table.fieldByName(u"port"_s)->setAsInteger(25);
    m_table.post();
    m_table.saveToFile(m_path);
}

void MailSettings::movePasswordToStore()
{
    Field *password = m_table.findField(u"password"_s);
    // Nothing moves when the column is absent or empty.
    if (!password || password->asString().isEmpty())
        return;
    const Field *username = m_table.findField(u"username"_s);
    const Field *host = m_table.findField(u"host"_s);
    // The store gets the password only when both account columns exist; the column is blanked
    // either way.
    if (username && host)
        m_passwords->write(username->asString(), host->asString(), password->asString());
    m_table.edit();
    password->clear();
    m_table.post();
}
