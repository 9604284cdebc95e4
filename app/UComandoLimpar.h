#pragma once

#include <QStringList>

// "orvasuporte limpar [--ini ARQUIVO] [--senhas-stdin] [--simular]": the retention policy on
// the company's archives in the server's ./backup/, measured from the newest backup this
// computer proved; shows what stays and what goes, and without --simular deletes it.
int LimparComando(const QStringList &Argumentos);
