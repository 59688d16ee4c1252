#pragma once

#include <QDialog>

#include <memory>
#include <optional>

class MailWindow;

namespace Ui {
class Tfmcp_config_proposta;
}

// The mail settings dialog. The editors show the settings row; typing puts the row
// into edit state and OK posts it, which writes the settings file. The password
// editor reads and writes the password store, never the row.
class Tfmcp_config_proposta : public QDialog
{
    Q_OBJECT
public:
    explicit Tfmcp_config_proposta(MailWindow &window, QWidget *parent = nullptr);
    ~Tfmcp_config_proposta() override;

    // Posts the row when in edit state (the post writes the file) and writes the
    // file once more; keeps a changed password in the store.
    void btnOkClick();
    // Leaves the row as it was.
    void reject() override;

    // The port as the editor shows it without the focus: "0;(0)", so -5 reads "(5)".
    static QString portText(std::optional<int> port);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitToFont();
    void rowEdited();
    void setFolder(const QString &path);
    void chooseFolder();

    std::unique_ptr<Ui::Tfmcp_config_proposta> m_ui;
    MailWindow &m_window;
    std::optional<int> m_port;
    QString m_folder;
    QStringList m_folderChain;
    // The account whose password the editor showed when the dialog opened.
    QString m_openedUser;
    QString m_openedHost;
    bool m_passwordEdited = false;
};

// The click of btnConfiguracoes: creates the dialog, shows it modally and frees it.
void btnConfiguracoesClick(MailWindow &window);
