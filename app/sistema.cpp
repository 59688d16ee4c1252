/*
 * Sets the program's identity. SetProgramIdentity names the application, gives the dialog service
 * its title and copies the build-time version into Sistema; versionNumber turns that version text
 * into an integer.
 */
#include "sistema.h"

#include "dialog_service.h"

#include <QApplication>

#include <stdexcept>

using namespace Qt::StringLiterals;

TPSistema Sistema;

QString applicationTitle()
{
    return u"Dorvane Proposta de Preços Para Fornecedores"_s;
}

void SetProgramIdentity()
{
    QApplication::setOrganizationName(u"Dorvane"_s);
    QApplication::setApplicationName(u"dv_quimbro"_s);
    DialogService::setApplicationTitle(applicationTitle());
    QApplication::setApplicationVersion(QStringLiteral(DV_VERSION_TEXT));
    Sistema.VersionDate = QStringLiteral(DV_VERSION_DATE);
    Sistema.VersionText = QStringLiteral(DV_VERSION_TEXT);
}

int versionNumber(const QString &versionText)
{
    // Example: "1.10.3" becomes "1103" and then 1103. "1.10" and "11.0" both give 110, and "2.a"
    // throws.
    const QString digits = QString(versionText).remove(u'.');
    bool ok = false;
    const int number = digits.toInt(&ok, 10);
    if (!ok) {
        throw std::runtime_error(
            (u"A versão \"%1\" do programa não é um número válido."_s.arg(versionText))
                .toStdString());
    }
    return number;
}
