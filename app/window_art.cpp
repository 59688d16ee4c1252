/*
 * Supplies the main window's pictures and colours. resourcePath maps a name to a PNG in the
 * cp_quimbro resource folder, and themedIcon prefers the desktop theme, with that PNG as the
 * fallback. decorateMainWindow applies the white panel backgrounds, the logo and contact pictures,
 * the teal file name, the maroon help link and the six button glyphs.
 */
#include "window_art.h"

#include "ui_cp_quimbro.h"

#include <QPalette>

using namespace Qt::StringLiterals;

namespace {

const QColor kTeal(0x00, 0x80, 0x80);
const QColor kMaroon(0x80, 0x00, 0x00);

QString resourcePath(const QString &name)
{
    // Example: "logo" gives ":/cp_quimbro/logo.png".
    return u":/cp_quimbro/"_s + name + u".png"_s;
}

void setBackground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    // Without auto-fill, the widget would not paint the Window colour set in its palette.
    widget->setAutoFillBackground(true);
}

} // namespace

QIcon themedIcon(const QString &themeName, const QString &fallbackName)
{
    // QIcon picks the "@2x" file beside each picture by itself.
    return QIcon::fromTheme(themeName, QIcon(resourcePath(fallbackName)));
}

QIcon programIcon()
{
    return QIcon(resourcePath(u"logo"_s));
}

QPixmap resourcePicture(const QString &name, const QSize &size, qreal devicePixelRatio)
{
    return QIcon(resourcePath(name)).pixmap(size, devicePixelRatio);
}

void decorateMainWindow(Ui::Tfm_cp_quimbro &ui)
{
    setBackground(ui.Panel1, Qt::white);
    setBackground(ui.Panel4, Qt::white);

    // The logo and the help picture are rendered for the label's pixel ratio. Image2's background
    // is loaded at its natural size.
    const qreal ratio = ui.Image1->devicePixelRatioF();
    ui.Image1->setPixmap(resourcePicture(u"logo"_s, QSize(64, 64), ratio));
    ui.Image2->setPixmap(QPixmap(resourcePath(u"contato_fundo"_s)));
    ui.Image3->setPixmap(resourcePicture(u"contato_ajuda"_s, QSize(80, 80), ratio));

    ui.btNomeArquivo->setFontColor(kTeal);

    QPalette link = ui.lblajudaClick->palette();
    link.setColor(QPalette::WindowText, kMaroon);
    ui.lblajudaClick->setPalette(link);

    const std::pair<QPushButton *, std::pair<const char16_t *, const char16_t *>> glyphs[] = {
        {ui.btnAbrirArquivo, {u"document-open", u"abrir"}},
        {ui.btnSalvarArquivo, {u"document-save", u"salvar"}},
        {ui.btnRelatorio, {u"document-print", u"imprimir"}},
        {ui.btnEnviar, {u"mail-send", u"enviar"}},
        {ui.btnConfiguracoes, {u"preferences-system", u"configuracoes"}},
        {ui.btnFechar, {u"application-exit", u"fechar"}},
    };
    for (const auto &[button, names] : glyphs) {
        button->setIcon(
            themedIcon(QString::fromUtf16(names.first), QString::fromUtf16(names.second)));
    }
}
