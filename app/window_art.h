#pragma once

#include <QIcon>
#include <QPixmap>

namespace Ui {
class Tfm_cp_quimbro;
}

// A picture of the desktop's icon theme, or the program's own when the theme has
// none. fallbackName names a picture in the program's resources.
QIcon themedIcon(const QString &themeName, const QString &fallbackName);
// A picture of the program's resources at the given size in device-independent
// pixels, sharp on high-density screens.
QPixmap resourcePicture(const QString &name, const QSize &size, qreal devicePixelRatio);

// The program's logo, the window's icon.
QIcon programIcon();

// The pictures, button glyphs and designed colours of the main window.
void decorateMainWindow(Ui::Tfm_cp_quimbro &ui);
