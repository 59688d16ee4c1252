#include "cp_quimbro.h"
#include "sistema.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The window's creation reads the identity, so it comes first.
    SetProgramIdentity();

    Tfm_cp_quimbro fm_cp_quimbro;
    fm_cp_quimbro.showMaximized();
    return app.exec();
}
