#pragma once

#include <QString>

#include <memory>

class DataSet;
class PasswordStore;

// The one-row settings table cdsConfiguracao and its file.
class MailSettings
{
public:
    static constexpr const char *kFileName = "dv_resposta_fornecedor.ini";

    // folder: where the settings file lives; empty means the executable's folder,
    // or the user's application-data folder where that one is not writable.
    explicit MailSettings(DataSet &cdsConfiguracao, const QString &folder = {});
    ~MailSettings();

    QString SettingsFilePath() const { return m_path; }
    // Loads the settings, rebuilding the file silently when it is missing, empty
    // or unreadable. Leaves the table open with one row. A password found in the
    // file moves to the password store and leaves the file.
    void LoadSettings();
    static void DefineSettingsFields(DataSet &table);
    // Writes the whole table to the settings file.
    void cdsConfiguracaoAfterPost(DataSet &table);

    // The SMTP password's home; the password column stays empty.
    PasswordStore &passwords() { return *m_passwords; }

    // The folder for the settings file: the executable's when writable.
    static QString defaultFolder();
    // The executable's folder with its trailing separator.
    static QString executableFolder();

private:
    void movePasswordToStore();

    DataSet &m_table;
    QString m_path;
    std::unique_ptr<PasswordStore> m_passwords;
};
