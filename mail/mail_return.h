#pragma once

#include "return_message.h"
#include "smtp_client.h"

#include <QObject>

#include <functional>
#include <thread>

class MailWindow;

// Returns the answered proposal file to the requester by e-mail. The SMTP
// exchange runs on a worker thread while the window shows a modal progress
// dialog, so the window stays painted; every step has a time-out.
class MailReturn : public QObject
{
    Q_OBJECT
public:
    explicit MailReturn(MailWindow &window, QObject *parent = nullptr);
    ~MailReturn() override;

    // The click of btnEnviar: connect, compose, send. Errors of the send reach
    // the caller (the event guard shows them) after the disconnect.
    void btnEnviarClick();
    // True when connected. A connection failure is shown with "Erro ao Retornar"
    // and opens the settings dialog; a refused login is raised as an error.
    bool ConnectMailServer();
    // Fills IdMsgSend from the working table's current row, the settings and the
    // file name display.
    void ComposeReturnMessage();
    // Sends IdMsgSend and always disconnects; confirms once the server accepted it.
    void SendReturnMessage();
    // The confirmation, shown after the server accepted the message.
    void idSMTPWorkEnd();

    SmtpClient &idSMTP() { return m_smtp; }
    const ReturnMessage &IdMsgSend() const { return m_message; }

signals:
    // Emitted from the worker thread; received queued on the window's.
    void uploadProgress(qint64 sent, qint64 total);
    void workFinished();

private:
    // Runs work on the worker thread under a modal progress dialog; rethrows its error.
    void runInWorker(const QString &label, const std::function<void()> &work);
    void disconnectServer();

    MailWindow &m_window;
    SmtpClient m_smtp;
    ReturnMessage m_message;
    std::thread m_worker;
};
