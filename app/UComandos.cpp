/*
 * Dispatches the command line. A static table pairs each command name with its usage text and its
 * function. Reconhecer tells main whether the arguments ask for a command, --help or --version
 * rather than the wizard. Executar then prints help or the version, or passes the remaining
 * arguments to the matching function and returns its exit status.
 */
#include "UComandos.h"

#include "UComandoBackup.h"
#include "UComandoChave.h"
#include "UComandoLimpar.h"
#include "UComandoPacote.h"
#include "UComandoRelatorio.h"
#include "UComandoRestaurar.h"

#include <QTextStream>

#include <cstdio>

namespace TComandos {

namespace {

// One command: the name typed after the program, the usage line shown in the help, and the
// function that gets the arguments after the name.
struct TComando
{
    const char *Nome;
    const char *Uso;
    int (*Executar)(const QStringList &Argumentos);
};

// Commands join this table as they are built.
const TComando Comandos[] = {
    {"backup", "backup [--ini ARQUIVO] [--senhas-stdin] [--agendado]", BackupComando},
    {"restaurar",
     "restaurar [--ini ARQUIVO] [--senhas-stdin] [--codigo-stdin] [--arquivo NOME] "
     "--destino BANCO",
     RestaurarComando},
    {"agendar",
     "agendar --hora HH:MM [--ini ARQUIVO]\n"
     "     orvasuporte agendar --remover",
     AgendarComando},
    {"historico", "historico", HistoricoComando},
    {"limpar", "limpar [--ini ARQUIVO] [--senhas-stdin] [--simular]", LimparComando},
    {"relatorio", "relatorio --pasta RAIZ [--dias N] [--html ARQUIVO]", RelatorioComando},
    {"pacote",
     "pacote assinar --chave PRIVADA.pem [--ini ARQUIVO] PASTA SAIDA.7z\n"
     "     orvasuporte pacote verificar [--ini ARQUIVO] ARQUIVO.7z",
     PacoteComando},
    {"chave", "chave abrir --chave PRIVADA.pem ARQUIVO.chave", ChaveComando},
};

// Builds the help from the usage line of every table entry, then the fixed descriptions and exit
// codes, so a new entry's usage shows up without any other change.
QString Ajuda()
{
    QString Texto = QStringLiteral("Uso: orvasuporte [--ini ARQUIVO]            abre o assistente\n"
                                   "     orvasuporte --help | --version\n");
    for (const TComando &Comando : Comandos)
        if (Comando.Nome)
            Texto += QStringLiteral("     orvasuporte %1\n").arg(QString::fromUtf8(Comando.Uso));
    Texto += QStringLiteral(
        "\n"
        "backup     faz o backup com os logins salvos (\"Agendar este backup\" no assistente),\n"
        "           sem perguntar nada; --senhas-stdin lê a senha do banco e a do servidor,\n"
        "           uma por linha, da entrada padrão em vez do cofre de senhas do sistema;\n"
        "           --agendado (o que o agendador roda) tenta de novo após PausasTentativas.\n"
        "restaurar  traz um backup do servidor (o mais recente da empresa, ou --arquivo NOME)\n"
        "           para o banco novo BANCO, que não pode existir, e confere tabelas, visões,\n"
        "           rotinas, gatilhos e eventos; senhas como no backup. --codigo-stdin lê o\n"
        "           código de recuperação de um backup criptografado na primeira linha da\n"
        "           entrada padrão, antes das senhas.\n"
        "agendar    registra (ou remove) o backup diário no agendador do sistema.\n"
        "historico  mostra os backups feitos neste computador.\n"
        "limpar     apaga do servidor os backups antigos da empresa que a política de retenção\n"
        "           (ManterDiarios, ManterSemanais, ManterMensais) não guarda; --simular só "
        "mostra.\n"
        "chave      abre o arquivo .chave de um backup criptografado com a chave privada de\n"
        "           recuperação e mostra a senha do arquivo .7z.\n"
        "\n"
        "Saída: 0 concluído (backup: cópia comprovada no servidor; restaurar: banco restaurado\n"
        "e conferido), 1 falhou, 2 uso incorreto ou configuração ausente, 130 interrompido\n"
        "(SIGINT/SIGTERM).\n");
    return Texto;
}

// Searches the table in order and returns the first entry whose name matches exactly, or null.
const TComando *Procurar(const QString &Nome)
{
    for (const TComando &Comando : Comandos)
        if (Comando.Nome && Nome == QLatin1String(Comando.Nome))
            return &Comando;
    return nullptr;
}

} // namespace

// Index 0 is the program itself, so a bare "orvasuporte" with no arguments opens the wizard.
bool Reconhecer(const QStringList &Argumentos)
{
    if (Argumentos.size() < 2)
        return false;
    const QString &Primeiro = Argumentos.at(1);
    return Primeiro == QLatin1String("--help") || Primeiro == QLatin1String("-h") ||
           Primeiro == QLatin1String("--version") || Procurar(Primeiro);
}

int Executar(const QStringList &Argumentos)
{
    QTextStream Saida(stdout);
    // value() gives an empty string when there is no argument at index 1, and that falls through
    // to the unknown-command path.
    const QString Primeiro = Argumentos.value(1);
    if (Primeiro == QLatin1String("--help") || Primeiro == QLatin1String("-h")) {
        Saida << Ajuda();
        return Sucesso;
    }
    if (Primeiro == QLatin1String("--version")) {
        Saida << QStringLiteral("orvasuporte %1\n").arg(QStringLiteral(ORVA_VERSAO));
        return Sucesso;
    }
    const TComando *Comando = Procurar(Primeiro);
    // An unknown command prints the help on standard error and returns exit status 2.
    if (!Comando) {
        QTextStream(stderr) << Ajuda();
        return Uso;
    }
    // mid(2) drops the program and the command name, so "orvasuporte backup --agendado" calls
    // BackupComando({"--agendado"}).
    return Comando->Executar(Argumentos.mid(2));
}

} // namespace TComandos
