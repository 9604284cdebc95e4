#include "UBDUtils.h"

#include "UBDProgramas.h"
#include "UErro.h"
#include "UExecUtils.h"
#include "UFalhas.h"
#include "UNomeArquivo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>

TBDUsuario::TBDUsuario(const QString &Empresa, const QString &BD, const QString &Host,
                       const QString &Porta, const QString &Usuario, const QString &Senha)
    : fEmpresa(Empresa), fBD(BD), fHost(Host), fPorta(Porta), fUsuario(Usuario), fSenha(Senha)
{
}

namespace {

// Option file values are quoted so that '#' does not start a comment; inside the quotes the
// client undoes backslash escapes.
QByteArray OpcaoValor(const QString &Valor)
{
    QByteArray Texto;
    for (const char C : Valor.toLocal8Bit()) {
        switch (C) {
        case '\\':
            Texto += "\\\\";
            break;
        case '"':
            Texto += "\\\"";
            break;
        case '\'':
            Texto += "\\'";
            break;
        case '\n':
            Texto += "\\n";
            break;
        case '\r':
            Texto += "\\r";
            break;
        case '\t':
            Texto += "\\t";
            break;
        default:
            Texto += C;
        }
    }
    return '"' + Texto + '"';
}

// The login goes to the clients through a private option file, never their arguments, so
// no other process can read the password; the file is removed when the run ends.
class TOpcoesArquivo
{
public:
    explicit TOpcoesArquivo(const TBDUsuario &Usuario) : fNome(TExecUtils::ArquivoTemporarioNome())
    {
        if (fNome.isEmpty())
            throw EOrvaErro(QStringLiteral("Não foi possível criar um arquivo temporário em %1")
                                .arg(QDir::toNativeSeparators(TExecUtils::PastaPrivada())));
        QByteArray Conteudo = "[client]\n";
        Conteudo += "user=" + OpcaoValor(Usuario.Usuario()) + '\n';
        Conteudo += "password=" + OpcaoValor(Usuario.Senha()) + '\n';
        if (!Usuario.Host().isEmpty())
            Conteudo += "host=" + OpcaoValor(Usuario.Host()) + '\n';
        if (!Usuario.Porta().isEmpty())
            Conteudo += "port=" + OpcaoValor(Usuario.Porta()) + '\n';
        QFile Arquivo(fNome);
        if (!Arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            Arquivo.write(Conteudo) != Conteudo.size() || !Arquivo.flush()) {
            QFile::remove(fNome);
            throw EOrvaErro(QStringLiteral("Não foi possível gravar o arquivo temporário %1: %2")
                                .arg(fNome, Arquivo.errorString()),
                            TFalhas::SemEspaco(Arquivo.errorString()) ? TCausa::DiscoCheio
                                                                      : TCausa::Desconhecida);
        }
    }
    ~TOpcoesArquivo() { QFile::remove(fNome); }
    TOpcoesArquivo(const TOpcoesArquivo &) = delete;
    TOpcoesArquivo &operator=(const TOpcoesArquivo &) = delete;

    // Must be the client's first argument.
    QString Argumento() const { return QStringLiteral("--defaults-extra-file=") + fNome; }

private:
    QString fNome;
};

// What the client's text says went wrong: its error numbers, or a full disk ("errno 28").
TCausa Causa(const QString &Texto)
{
    return TFalhas::SemEspaco(Texto) ? TCausa::DiscoCheio : TFalhas::CausaBanco(Texto);
}

// The client's failure as an error; a full disk is said in Portuguese before the tool's words.
EOrvaErro Falha(const QString &Mensagem, const QString &Programa)
{
    const TCausa Motivo = Causa(Mensagem);
    if (Motivo != TCausa::DiscoCheio)
        return EOrvaErro(Mensagem, Motivo);
    return EOrvaErro(QStringLiteral("O disco ficou cheio e o programa %1 parou.\n%2")
                         .arg(QFileInfo(Programa).fileName(), Mensagem),
                     Motivo);
}

// Any printed text is failure, and so is a non-zero exit status with no text.
void ResultadoVerificar(const TExecResultado &Resultado, const QString &Programa)
{
    const QString Mensagem = Resultado.FalhaMensagem(Programa);
    if (!Mensagem.isEmpty())
        throw Falha(Mensagem, Programa);
}

QString ClienteLocalizar()
{
    return TBDProgramas::Localizar().ClienteExigir();
}

} // namespace

TBDUtils::TBDUtils(const TBDUsuario &Usuario) : fUsuario(Usuario) {}

QString TBDUtils::DumpNomeMontar(const QString &Empresa, const QDateTime &Momento)
{
    // "Comércio S/A" must still make a file name, on Windows as on Linux.
    QString Parte = TNomeArquivo::Seguro(Empresa);
    Parte.replace(QLatin1Char(' '), QLatin1Char('_'));
    return QStringLiteral("backup_") + QLocale::system().toLower(Parte) + QLatin1Char('_') +
           Momento.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".sql");
}

// Whether Programa lists Opcao in its help: MariaDB's and MySQL's tools differ (the client's
// sandbox is MariaDB's, the dump's GTID switch MySQL's). Asked once per program and option.
static bool OpcaoTem(const QString &Programa, const QString &Opcao)
{
    static QMutex Trava;
    static QHash<QString, bool> Respostas;
    const QMutexLocker Guarda(&Trava);
    const QString Chave = Programa + QLatin1Char('\n') + Opcao;
    if (!Respostas.contains(Chave)) {
        TExecOpcoes Execucao;
        Execucao.Interrompivel = false;
        QByteArray Ajuda;
        Execucao.Saida = [&Ajuda](const QByteArray &Bloco) { Ajuda += Bloco; };
        TExecUtils::ExecuteAndWait(Programa,
                                   {QStringLiteral("--no-defaults"), QStringLiteral("--help")},
                                   QDir::rootPath(), false, Execucao);
        Respostas.insert(Chave, Ajuda.contains(Opcao.toUtf8()));
    }
    return Respostas.value(Chave);
}

QString TBDUtils::DumpPasta()
{
    return TExecUtils::PastaPrivada();
}

void TBDUtils::DumpCriar(const TDumpAndamento &Andamento)
{
    const QString Pasta = DumpPasta();
    // Written in this run's private folder when on Pasta's disk (the rename never crosses file
    // systems), so a run that dies leaves it where the next start removes it.
    const QString Temporario = TExecUtils::ArquivoTemporarioNome(TExecUtils::PastaTrabalho(Pasta));
    if (Temporario.isEmpty())
        throw EOrvaErro(QStringLiteral("Não foi possível criar um arquivo temporário em %1")
                            .arg(QDir::toNativeSeparators(Pasta)));
    fDumpNome =
        QDir::toNativeSeparators(Pasta + QLatin1Char('/') +
                                 DumpNomeMontar(fUsuario.Empresa(), QDateTime::currentDateTime()));
    try {
        const QString Programa = TBDProgramas::Localizar().DumpExigir();

        const TOpcoesArquivo Opcoes(fUsuario);
        // A complete backup: routines, events and triggers, InnoDB read in one snapshot.
        // "--" ends the options, so no database name can be taken for one.
        QStringList Argumentos = {
            Opcoes.Argumento(),
            QStringLiteral("--routines"),
            QStringLiteral("--events"),
            QStringLiteral("--triggers"),
            QStringLiteral("--single-transaction"),
            QStringLiteral("--default-character-set=utf8mb4"),
            QStringLiteral("--result-file=") + Temporario,
            QStringLiteral("--"),
            fUsuario.BD(),
        };
        // MySQL's dump of a server with GTIDs writes global settings that no restore into
        // another database may run (and that the restore refuses).
        if (OpcaoTem(Programa, QStringLiteral("--set-gtid-purged")))
            Argumentos.insert(1, QStringLiteral("--set-gtid-purged=OFF"));
        TExecOpcoes Execucao;
        Execucao.Privado = true;
        if (Andamento)
            Execucao.Andamento = [&] { Andamento(QFileInfo(Temporario).size()); };
        const TExecResultado Resultado =
            TExecUtils::ExecuteAndWait(Programa, Argumentos, QDir::rootPath(), false, Execucao);
        const QString Mensagem = Resultado.FalhaMensagem(Programa);
        if (!Mensagem.isEmpty() && Causa(Mensagem) == TCausa::DiscoCheio)
            throw EOrvaErro(QStringLiteral("O disco da pasta %1 ficou cheio durante o dump do "
                                           "banco %2: o dump parcial foi apagado.\n%3")
                                .arg(QDir::toNativeSeparators(Pasta), fUsuario.BD(), Mensagem),
                            TCausa::DiscoCheio);
        ResultadoVerificar(Resultado, Programa);
    } catch (...) {
        // Half a dump is no backup, and on a full disk it keeps the disk full.
        QFile::remove(Temporario);
        throw;
    }

    if (QFile::exists(fDumpNome) && !QFile::remove(fDumpNome))
        throw EOrvaErro(QStringLiteral("Não foi possível substituir o arquivo de dump existente"));
    if (!QFile::rename(Temporario, fDumpNome))
        throw EOrvaErro(QStringLiteral("Não foi possível renomear o arquivo de dump"));
    QFile::setPermissions(fDumpNome, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TBDUtils::ExecutarArquivo(const QString &Arquivo)
{
    const QString Programa = ClienteLocalizar();
    if (!QFileInfo(Arquivo).isFile())
        throw EOrvaErro(QStringLiteral("Não foi possível abrir o arquivo %1")
                            .arg(QDir::toNativeSeparators(Arquivo)));
    const TOpcoesArquivo Opcoes(fUsuario);
    TExecOpcoes Execucao;
    Execucao.EntradaArquivo = Arquivo;
    // A script cut half-way leaves the database between two versions: a stop waits for its end.
    Execucao.Interrompivel = false;
    const TExecResultado Resultado = TExecUtils::ExecuteAndWait(
        Programa, {Opcoes.Argumento(), QStringLiteral("--database=") + fUsuario.BD()},
        QDir::rootPath(), false, Execucao);
    ResultadoVerificar(Resultado, Programa);
}

void TBDUtils::Restaurar(const QString &Dump, const TDumpAndamento &Andamento, bool Interrompivel)
{
    const QString Programa = ClienteLocalizar();
    if (!QFileInfo(Dump).isFile())
        throw EOrvaErro(QStringLiteral("Não foi possível abrir o arquivo %1")
                            .arg(QDir::toNativeSeparators(Dump)));
    const TOpcoesArquivo Opcoes(fUsuario);
    TExecOpcoes Execucao;
    Execucao.EntradaArquivo = Dump;
    Execucao.Interrompivel = Interrompivel;
    Execucao.EntradaAndamento = [&](qint64 Bytes) {
        if (Andamento)
            Andamento(Bytes);
    };
    // The dump came from the server: the client runs none of its own commands in it (binary
    // mode; the sandbox, where there is one, refuses files too), and the session starts with
    // strings and names read the way the dump was checked, whatever the server's default.
    QStringList Argumentos = {Opcoes.Argumento(), QStringLiteral("--database=") + fUsuario.BD(),
                              QStringLiteral("--default-character-set=utf8mb4"),
                              QStringLiteral("--binary-mode"),
                              QStringLiteral("--init-command=SET SESSION sql_mode = "
                                             "'NO_AUTO_VALUE_ON_ZERO'")};
    if (OpcaoTem(Programa, QStringLiteral("--sandbox")))
        Argumentos << QStringLiteral("--sandbox");
    const TExecResultado Resultado =
        TExecUtils::ExecuteAndWait(Programa, Argumentos, QDir::rootPath(), false, Execucao);
    ResultadoVerificar(Resultado, Programa);
}

QString TBDUtils::ExecutarConsulta(const QString &Consulta, bool Interrompivel)
{
    const QString Programa = ClienteLocalizar();
    const TOpcoesArquivo Opcoes(fUsuario);
    TExecOpcoes Execucao;
    Execucao.Interrompivel = Interrompivel;
    // Our own queries: their whole answer is wanted, not the bounded text kept for messages.
    QByteArray Saida;
    Execucao.Saida = [&Saida](const QByteArray &Bloco) { Saida += Bloco; };
    const TExecResultado Resultado = TExecUtils::ExecuteAndWait(
        Programa,
        {Opcoes.Argumento(), QStringLiteral("--database=") + fUsuario.BD(),
         QStringLiteral("--execute=") + Consulta},
        QDir::rootPath(), false, Execucao);
    // The client's text is returned as printed; a failed run is an error, never a result.
    if (!Resultado.Sucesso())
        throw Falha(Resultado.FalhaMensagem(Programa), Programa);
    return QString::fromLocal8Bit(Saida);
}

qint64 TBDUtils::TamanhoDados()
{
    try {
        const QStringList Linhas =
            ExecutarConsulta(QStringLiteral("SELECT COALESCE(SUM(DATA_LENGTH), 0) FROM "
                                            "information_schema.TABLES WHERE TABLE_SCHEMA = "
                                            "DATABASE();"))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return Linhas.size() == 2 ? Linhas.at(1).trimmed().toLongLong() : 0;
    } catch (const EOrvaErro &) {
        return 0; // only a guide for the bar: the dump itself says what is wrong
    }
}

void TBDUtils::LoginConferir()
{
    ExecutarConsulta(QStringLiteral("SELECT 1;"));
}
