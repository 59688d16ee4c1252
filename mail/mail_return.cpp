/*
 * Sends the answered proposal file back by e-mail in three steps (connect, compose, send), each
 * SMTP step run by runInWorker on a separate thread while a modal progress dialog and a local
 * event loop keep the window painted. The worker reaches the window only through the queued
 * signals workFinished and uploadProgress. Exceptions thrown on the worker are captured and
 * rethrown on the caller's thread after the join. m_worker allows one job at a time.
 * SendReturnMessage sends whatever ComposeReturnMessage last stored in m_message.
 */
#include "mail_return.h"

#include "cp_config_proposta.h"
#include "dataset.h"
#include "dialog_service.h"
#include "mail_error.h"
#include "mail_settings.h"
#include "mail_window.h"
#include "password_store.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QProgressDialog>

using namespace Qt::StringLiterals;

namespace {

// Stays up until the work ends: neither Esc nor the title bar closes it.
class WorkProgressDialog : public QProgressDialog
{
public:
    using QProgressDialog::QProgressDialog;
    // Esc and every other reject path do nothing, so the dialog cannot be dismissed while the
    // worker runs.
    void reject() override {}

protected:
    // Ignoring the close event covers close requests that do not go through reject, such as the
    // window manager's.
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

// The column must exist: fieldByName's result is used without a check.
QString currentValue(DataSet &table, const QString &column)
{
    return table.fieldByName(column)->asString();
}

} // namespace

MailReturn::MailReturn(MailWindow &window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
}

MailReturn::~MailReturn()
{
    // Destroying a joinable std::thread ends the program, and abort keeps the join from waiting on
    // a stalled step.
    if (m_worker.joinable()) {
        m_smtp.abort();
        m_worker.join();
    }
}

void MailReturn::runInWorker(const QString &label, const std::function<void()> &work)
{
    // Assigning to a joinable std::thread ends the program, so a second call arriving through the
    // nested event loop is refused.
    if (m_worker.joinable())
        throw MailError(u"Um envio de e-mail já está em andamento."_s);
    // A range of 0 to 0 shows a busy bar until the first upload progress sets a real maximum.
    WorkProgressDialog progress(label, QString(), 0, 0, m_window.dialogParent());
    progress.setObjectName(u"progressRetorno"_s);
    progress.setWindowTitle(u"Retorno de Preços"_s);
    progress.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setCancelButton(nullptr);
    // Without these, reaching 100% would hide or reset the dialog while the server's answer is
    // still awaited.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    progress.setMinimumWidth(360);
    progress.show();

    QEventLoop loop;
    // Queued, so quit runs on this thread. If the worker finishes before exec starts, the posted
    // call waits in the queue and still ends the loop.
    connect(this, &MailReturn::workFinished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    connect(
        this, &MailReturn::uploadProgress, &progress,
        [&progress](qint64 sent, qint64 total) {
            // An unknown total keeps the busy bar. Example: 30000 of 120000 bytes shows 25; once
            // sent reaches total, the label changes to waiting for the server.
            if (total <= 0)
                return;
            progress.setMaximum(100);
            progress.setValue(int(std::min<qint64>(100, sent * 100 / total)));
            if (sent >= total)
                progress.setLabelText(u"Aguardando a confirmação do servidor de e-mail..."_s);
        },
        Qt::QueuedConnection);

    // work and error are captured by reference; this is sound only because the join below happens
    // before this frame ends.
    std::exception_ptr error;
    m_worker = std::thread([this, &work, &error] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        emit workFinished();
    });
    loop.exec();
    // Joining before reading error makes the worker's write to it visible here.
    m_worker.join();
    if (error)
        std::rethrow_exception(error);
}

void MailReturn::disconnectServer()
{
    if (m_smtp.connected())
        runInWorker(u"Desconectando do servidor de e-mail..."_s, [this] { m_smtp.disconnect(); });
}

bool MailReturn::ConnectMailServer()
{
    // Any earlier connection is dropped, so the row's current settings are used.
    disconnectServer();
    DataSet &settings = m_window.cdsConfiguracao();
    SmtpClient::Settings server;
    server.username = currentValue(settings, u"UserName"_s);
    server.host = currentValue(settings, u"host"_s);
    server.port = settings.fieldByName(u"port"_s)->asInteger();
    PasswordStore &passwords = m_window.mailSettings().passwords();
    // The password comes from the store, keyed by the user name and host now in the row, never
    // from the row itself.
    server.password = passwords.read(server.username, server.host);
    // The read above may have just switched the store to memory; the user is told once per run.
    passwords.tellIfSessionOnly(m_window.dialogs(), m_window.dialogParent(), m_window.caption());
    m_smtp.setSettings(server);
    try {
        runInWorker(u"Conectando ao servidor de e-mail %1..."_s.arg(server.host),
                    [this] { m_smtp.connect(); });
    } catch (const MailConnectError &error) {
        m_window.dialogs().message(
            m_window.dialogParent(),
            error.message() + u"\r\n"_s +
                u"Não foi possível retornar o arquivo, favor verificar as configurações."_s,
            u"Erro ao Retornar"_s, DialogService::Icon::Error, QMessageBox::Ok);
        // After the settings dialog closes, the result is read from the client's state.
        btnConfiguracoesClick(m_window);
    }
    return m_smtp.connected();
}

void MailReturn::ComposeReturnMessage()
{
    DataSet *proposal = m_window.cdsPesquisa();
    // A null, closed or empty working table has no row to read.
    if (!proposal || !proposal->isActive() || proposal->isEmpty())
        throw MailError(u"Não há proposta aberta para retornar."_s);
    ReturnMessageInput input;
    input.modality = currentValue(*proposal, u"nome_modalidade"_s);
    input.number = currentValue(*proposal, u"numero_ano_processo"_s);
    input.supplier = currentValue(*proposal, u"nome_fornecedor"_s);
    input.recipients = currentValue(*proposal, u"email_cliente"_s);
    input.username = currentValue(m_window.cdsConfiguracao(), u"UserName"_s);
    input.filePath = m_window.fileNameCaption();
    // If composing throws, m_message keeps its earlier contents.
    m_message = composeReturnMessage(input);
}

void MailReturn::SendReturnMessage()
{
    // The send's error is held apart so the disconnect still runs in the same job; an error of the
    // disconnect itself leaves through runInWorker.
    std::exception_ptr failure;
    QString name = m_message.attachmentName;
    // Example: an 80-character name becomes its first 28 characters, an ellipsis and its last 28,
    // 57 in all.
    if (name.size() > 60)
        name = name.left(28) + u'…' + name.right(28);
    runInWorker(u"Enviando o arquivo %1..."_s.arg(name), [this, &failure] {
        try {
            m_smtp.send(m_message,
                        [this](qint64 sent, qint64 total) { emit uploadProgress(sent, total); });
        } catch (...) {
            failure = std::current_exception();
        }
        m_smtp.disconnect();
    });
    if (failure)
        std::rethrow_exception(failure);
    // Reached only when neither the send nor the disconnect threw.
    idSMTPWorkEnd();
}

void MailReturn::idSMTPWorkEnd()
{
    m_window.dialogs().message(
        m_window.dialogParent(), u"O retorno do arquivo de preços foi efetuado com sucesso."_s,
        u"Retorno de Preços"_s, DialogService::Icon::Information, QMessageBox::Ok);
}

void MailReturn::btnEnviarClick()
{
    // ConnectMailServer has already shown any connection failure; false only stops here.
    if (!ConnectMailServer())
        return;
    try {
        ComposeReturnMessage();
    } catch (...) {
        // Nothing goes out: the connection is not left open.
        disconnectServer();
        throw;
    }
    // The send disconnects on its own, whether it succeeds or fails.
    SendReturnMessage();
}
