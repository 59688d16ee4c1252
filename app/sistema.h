#pragma once

#include <QString>

// The program's identity, filled by the program entry before the main window is
// created: the main window's creation reads it.
struct TPSistema
{
    QString VersionText;
    QString VersionDate;
};

extern TPSistema Sistema;

// The application title: task bar, and title of the standard error box.
QString applicationTitle();

// Sets the application title and fills Sistema with the version text and date
// fixed at build time. Needs the application object.
void SetProgramIdentity();

// VersionText without its dots, read as a decimal integer ("2.9" gives 29);
// throws when what is left is no integer.
int versionNumber(const QString &versionText);
