#pragma once

#include "UBDProgramas.h"
#include "UErro.h"

#include <QString>

// Why the MySQL programs (dump tool and client, found as the program finds them) are missing,
// for a QSKIP; empty when both are there. They cannot be built for Windows on these machines,
// so a Windows test skips what needs them, and a computer that has them runs it.
inline QString BDProgramasAusentes()
{
    try {
        const TBDProgramas Programas = TBDProgramas::Localizar();
        if (!Programas.Dump.isEmpty() && !Programas.Cliente.isEmpty())
            return QString();
    } catch (const EOrvaErro &) {
    }
    return QStringLiteral("os programas do MySQL (mysqldump e mysql) não estão neste computador; "
                          "não podem ser compilados para o Windows aqui");
}

// Skips the running test function when the MySQL programs are missing (the reason in UTF-8,
// as Qt Test writes it).
#define ORVA_BD_PROGRAMAS_EXIGIR()                                                                 \
    do {                                                                                           \
        const QString Ausencia_ = BDProgramasAusentes();                                           \
        if (!Ausencia_.isEmpty())                                                                  \
            QSKIP(Ausencia_.toUtf8().constData());                                                 \
    } while (false)
