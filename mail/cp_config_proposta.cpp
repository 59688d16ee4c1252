/*
 * Dialog for the mail sending settings: host, port, user name and report folder live in the
 * current row of the window's configuration table, while the password lives in a separate store
 * keyed by user and host. The constructor loads the row and the stored password into the editors.
 * Edits to host, user, port or folder put the table into edit state, and a password edit only sets
 * a flag. OK writes the password when needed and, only while the table is editing, writes the
 * fields, posts and saves the settings file; Cancel discards the pending edit.
 */
#include "cp_config_proposta.h"

#include "ui_cp_config_proposta.h"

#include "dataset.h"
#include "dialog_service.h"
#include "event_guard.h"
#include "format_float.h"
#include "mail_settings.h"
#include "mail_window.h"
#include "password_store.h"

#include <QDir>
#include <QFocusEvent>
#include <QIntValidator>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

// An envelope with a small gear: sending settings.
QPixmap settingsPicture(qreal ratio)
{
    // The logical size is scaled by the ratio, so ratio 2 gives a 96x80 pixmap that is still drawn
    // in 48x40 coordinates and stays sharp on dense screens.
    const QSize size(48, 40);
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF envelope(2.5, 6.5, 36, 25);
    const QColor ink(0x2b, 0x57, 0x97);
    p.setPen(QPen(ink, 1.5));
    p.setBrush(QColor(0xf4, 0xf7, 0xfc));
    p.drawRoundedRect(envelope, 2, 2);
    QPainterPath flap;
    flap.moveTo(envelope.topLeft() + QPointF(1, 1));
    flap.lineTo(envelope.center().x(), envelope.top() + 14);
    flap.lineTo(envelope.topRight() + QPointF(-1, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);

    // The gear: teeth as a thick dashed ring around a hub.
    const QPointF centre(36, 29);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6b, 0x72, 0x7d));
    constexpr int kTeeth = 8;
    // Each tooth is drawn at the centre turned by i * 45 degrees and spans 5 to 10 units out, so
    // it reaches 2.5 units past the 7.5 hub; save/restore keeps the rotations from adding up.
    for (int i = 0; i < kTeeth; ++i) {
        p.save();
        p.translate(centre);
        p.rotate(i * 360.0 / kTeeth);
        p.drawRect(QRectF(-2.2, -10, 4.4, 5));
        p.restore();
    }
    p.drawEllipse(centre, 7.5, 7.5);
    p.setBrush(Qt::white);
    p.drawEllipse(centre, 3, 3);
    return picture;
}

// Appends a separator only when the native form lacks one, so "C:/rel" and "C:/rel/" both become
// "C:\rel\" on Windows and compare equal.
QString withSeparator(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    return native.endsWith(QDir::separator()) ? native : native + QDir::separator();
}

// The folder and each folder above it, from the root down, all with the separator.
QStringList folderChain(const QString &path)
{
    // Splitting the '/' form handles both separator kinds and drops empty parts. "/home/u" gives
    // "/", "/home/", "/home/u/"; "C:\rel" gives "C:\", "C:\rel\"; an empty path gives an empty
    // list.
    QString clean = QDir::fromNativeSeparators(path);
    QStringList chain;
    QString accumulated;
    if (clean.startsWith(u'/')) {
        accumulated = u"/"_s;
        chain << accumulated;
    }
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        accumulated += part + u'/';
        chain << accumulated;
    }
    for (QString &folder : chain)
        folder = QDir::toNativeSeparators(folder);
    return chain;
}

} // namespace

Tfmcp_config_proposta::Tfmcp_config_proposta(MailWindow &window, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::Tfmcp_config_proposta>())
    , m_window(window)
{
    m_ui->setupUi(this);
    // The design's 8-point face: the fixed layout was drawn for it.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    fitToFont();

    QPalette header = m_ui->Panel2->palette();
    header.setColor(QPalette::Window, header.color(QPalette::Base));
    m_ui->Panel2->setPalette(header);
    m_ui->Image1->setPixmap(settingsPicture(devicePixelRatioF()));
    m_ui->edtPorta->setValidator(new QIntValidator(m_ui->edtPorta));
    m_ui->edtPorta->installEventFilter(this);

    // The opened host and user are kept so OK can tell whether the password must move to a new
    // key; m_port is only assigned when the port field holds a value.
    DataSet &table = m_window.cdsConfiguracao();
    m_openedHost = table.fieldByName(u"host"_s)->asString();
    m_openedUser = table.fieldByName(u"UserName"_s)->asString();
    const Field *port = table.fieldByName(u"port"_s);
    if (!port->isNull())
        m_port = port->asInteger();
    for (QLineEdit *edit : {m_ui->edtServidor, m_ui->edtUsuario}) {
        // Long values show from their start.
        edit->setText(edit == m_ui->edtServidor ? m_openedHost : m_openedUser);
        // Cursor at 0 so a long value shows from its start.
        edit->setCursorPosition(0);
    }
    m_ui->edtPorta->setText(portText(m_port));
    setFolder(table.fieldByName(u"diretorio"_s)->asString());
    m_ui->edtSenha->setText(m_window.mailSettings().passwords().read(m_openedUser, m_openedHost));

    connect(m_ui->edtServidor, &QLineEdit::textEdited, this, &Tfmcp_config_proposta::rowEdited);
    connect(m_ui->edtUsuario, &QLineEdit::textEdited, this, &Tfmcp_config_proposta::rowEdited);
    // Text that is not a whole number, such as an empty field, leaves the port unset, and OK then
    // clears the port field.
    connect(m_ui->edtPorta, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const int value = text.toInt(&ok);
        m_port = ok ? std::optional<int>(value) : std::nullopt;
        rowEdited();
    });
    // A password edit does not put the table into edit state; it only marks the password for
    // writing on OK.
    connect(m_ui->edtSenha, &QLineEdit::textEdited, this, [this] { m_passwordEdited = true; });
    // Choosing an ancestor in the chain makes it the folder and rebuilds the list from it, so the
    // deeper entries drop out; choosing the current folder changes nothing.
    connect(m_ui->scbRelatorio, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_folderChain.size() && m_folderChain.at(index) != m_folder) {
            setFolder(m_folderChain.at(index));
            rowEdited();
        }
    });
    connect(m_ui->btnPastaRelatorio, &QToolButton::clicked, this,
            [this] { runGuarded(m_window.dialogs(), this, [this] { chooseFolder(); }); });
    // accept() runs even when the guarded handler failed, so the dialog closes either way.
    connect(m_ui->btnOk, &QPushButton::clicked, this, [this] {
        runGuarded(m_window.dialogs(), this, [this] { btnOkClick(); });
        accept();
    });
    // Goes through the reject override, which cancels a pending table edit.
    connect(m_ui->btnCancelar, &QPushButton::clicked, this, &Tfmcp_config_proposta::reject);
}

Tfmcp_config_proposta::~Tfmcp_config_proposta() = default;

void Tfmcp_config_proposta::fitToFont()
{
    // The positions were drawn for a narrow 8-point face. A wider face gets the
    // room it needs: the editors start after the widest caption (right edges
    // stay) and the header grows to hold its whole text.
    Ui::Tfmcp_config_proposta &ui = *m_ui;
    int captionsRight = 0;
    for (QLabel *label : {ui.Label1, ui.Label2, ui.Label3, ui.Label7}) {
        label->resize(label->sizeHint().width(), label->height());
        captionsRight = std::max(captionsRight, label->geometry().right());
    }
    // If the widest caption ends at x 60 and the user editor starts at 56, the shift is 8: each
    // editor's left edge moves right by 8 while its right edge stays. The port editor is not
    // shifted; its caption is set 3 pixels to its left, and the server editor ends 5 pixels before
    // that caption.
    const int shift = std::max(0, captionsRight + 4 - ui.edtUsuario->x());
    for (QWidget *editor : std::initializer_list<QWidget *>{ui.edtServidor, ui.edtUsuario,
                                                            ui.edtSenha, ui.scbRelatorio}) {
        QRect r = editor->geometry();
        r.setLeft(r.left() + shift);
        editor->setGeometry(r);
    }
    ui.Label4->resize(ui.Label4->sizeHint().width(), ui.Label4->height());
    ui.Label4->move(ui.edtPorta->x() - 3 - ui.Label4->width(), ui.Label4->y());
    QRect server = ui.edtServidor->geometry();
    server.setRight(std::min(server.right(), ui.Label4->x() - 5));
    ui.edtServidor->setGeometry(server);

    ui.Label5->resize(ui.Label5->width(), ui.Label5->sizeHint().height());
    const int textHeight = ui.Label6->heightForWidth(ui.Label6->width());
    // Growth is the height by which Label6's wrapped text plus a 4-pixel margin exceeds the panel.
    // Text at y 10 needing 50 in a 56-high panel gives 8.
    const int grow = std::max(0, ui.Label6->y() + textHeight + 4 - ui.Panel2->height());
    ui.Label6->resize(ui.Label6->width(), std::max(ui.Label6->height(), textHeight));
    if (grow > 0) {
        ui.Panel2->resize(ui.Panel2->width(), ui.Panel2->height() + grow);
        ui.Image1->resize(ui.Image1->width(), ui.Panel2->height());
        // Every other direct child moves down by the same amount so it stays below the taller
        // header.
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child != ui.Panel2)
                child->move(child->x(), child->y() + grow);
        }
    }
    setFixedSize(397, 199 + grow);
}

QString Tfmcp_config_proposta::portText(std::optional<int> port)
{
    return port ? formatFloat(u"0;(0)"_s, *port) : QString();
}

// Only a table in browse state is switched to edit; any other state is left as it is. The pending
// edit is then posted by OK or cancelled by Cancel.
void Tfmcp_config_proposta::rowEdited()
{
    DataSet &table = m_window.cdsConfiguracao();
    if (table.state() == DataSetState::Browse)
        table.edit();
}

void Tfmcp_config_proposta::setFolder(const QString &path)
{
    // An empty path gives an empty chain, so the combo is empty with index -1; otherwise the last
    // entry, the folder itself, is selected.
    m_folder = path.isEmpty() ? QString() : withSeparator(path);
    m_folderChain = folderChain(m_folder);
    m_ui->scbRelatorio->clear();
    m_ui->scbRelatorio->addItems(m_folderChain);
    m_ui->scbRelatorio->setCurrentIndex(int(m_folderChain.size()) - 1);
    m_ui->scbRelatorio->setToolTip(m_folder);
}

void Tfmcp_config_proposta::chooseFolder()
{
    const QString chosen = m_window.dialogs().folder(this, u"Pasta dos relatórios"_s, m_folder);
    // An empty choice, or the same folder with or without a trailing separator, counts as no edit.
    if (chosen.isEmpty() || withSeparator(chosen) == m_folder)
        return;
    setFolder(chosen);
    rowEdited();
}

void Tfmcp_config_proposta::btnOkClick()
{
    const QString user = m_ui->edtUsuario->text();
    const QString host = m_ui->edtServidor->text();
    // The password follows the account: a new user name or host keeps it under the new key.
    PasswordStore &passwords = m_window.mailSettings().passwords();
    // The password is written under the current user and host, and the opened values are updated,
    // so a second OK with no change does not write it again.
    if (m_passwordEdited || user != m_openedUser || host != m_openedHost) {
        passwords.write(user, host, m_ui->edtSenha->text());
        m_passwordEdited = false;
        m_openedUser = user;
        m_openedHost = host;
    }
    passwords.tellIfSessionOnly(m_window.dialogs(), this, m_window.caption());

    DataSet &table = m_window.cdsConfiguracao();
    // With no field edited the table is still in browse state, so nothing is posted or saved.
    if (table.state() != DataSetState::Edit)
        return;
    table.fieldByName(u"host"_s)->setAsString(host);
    Field *port = table.fieldByName(u"port"_s);
    if (m_port)
        port->setAsInteger(*m_port);
    else
        port->clear();
    table.fieldByName(u"UserName"_s)->setAsString(user);
    table.fieldByName(u"diretorio"_s)->setAsString(m_folder);
    table.post();
    table.saveToFile(m_window.mailSettings().SettingsFilePath());
}

void Tfmcp_config_proposta::reject()
{
    DataSet &table = m_window.cdsConfiguracao();
    if (table.state() == DataSetState::Edit)
        table.cancel();
    QDialog::reject();
}

bool Tfmcp_config_proposta::eventFilter(QObject *watched, QEvent *event)
{
    // Editing shows the plain number; the display format returns on leaving.
    if (watched == m_ui->edtPorta) {
        // Leaving the editor shows the formatted text, and focusing it shows the plain number. The
        // event is passed on, not consumed.
        if (event->type() == QEvent::FocusIn)
            m_ui->edtPorta->setText(m_port ? QString::number(*m_port) : QString());
        else if (event->type() == QEvent::FocusOut)
            m_ui->edtPorta->setText(portText(m_port));
    }
    return QDialog::eventFilter(watched, event);
}

void Tfmcp_config_proposta::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centres on the parent's screen when there is a parent, otherwise on the dialog's own screen.
    QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (screen)
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void btnConfiguracoesClick(MailWindow &window)
{
    // The QPointer becomes null if the dialog is destroyed while it runs, which makes the delete
    // below a no-op.
    QPointer<Tfmcp_config_proposta> dialog =
        new Tfmcp_config_proposta(window, window.dialogParent());
    dialog->setObjectName(u"fmcp_config_proposta"_s);
    window.mailSettings().passwords().tellIfSessionOnly(window.dialogs(), dialog, window.caption());
    window.execSettingsDialog(*dialog);
    delete dialog;
}
