/*
 * Restores a backup into a database in a fixed order. Buscar logs in, checks the target and
 * downloads the archive, comparing it with this computer's history when that lists it.
 * Desempacotar extracts the archive and finds its single dump, and DumpAprovar reads that dump
 * through TDumpConteudo::Ler, checks its origin, owners and the target again, then blanks the
 * ranges it must not run. Only then is the database created or, when replacing, saved to a safety
 * copy and recreated, fed the dump, and compared with what the dump declared. Any failure from
 * that point goes through Desfazer, which drops a database it created or puts back the replaced
 * one and appends how that went.
 */
#include "URestauro.h"

#include "U7Zip.h"
#include "UDumpConteudo.h"
#include "UEstado.h"
#include "UExecUtils.h"
#include "UHistorico.h"
#include "UNomeArquivo.h"
#include "UPercentual.h"
#include "USha512.h"
#include "UTexto.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Feeds the dump; a privilege refused half-way (objects of another account) is said plainly.
void RestaurarComo(TBDUtils &Banco, const QString &Dump, const TBDUtils::TDumpAndamento &Andamento)
{
    // Only an EOrvaErro whose message contains that code is rewritten with cause PermissaoBanco.
    // Every other EOrvaErro, and any other exception, passes unchanged.
    try {
        Banco.Restaurar(Dump, Andamento);
    } catch (const EOrvaErro &Erro) {
        if (!Erro.Mensagem().contains(QLatin1String("1227")))
            throw;
        throw EOrvaErro(QStringLiteral("A conta do banco de dados não tem permissão para criar "
                                       "um objeto do backup (falta o privilégio SET USER ou "
                                       "SUPER). Volte ao login do banco de dados e entre com uma "
                                       "conta que o tenha, como root.\n\n") +
                            Erro.Mensagem(),
                        TCausa::PermissaoBanco);
    }
}

// The login as typed, on another database (empty: none).
TBDUsuario Em(const TBDUsuario &BD, const QString &Banco)
{
    // Keeps company, host, port, account and password; only the database changes, and an empty one
    // is used for server-wide work.
    return TBDUsuario(BD.Empresa(), Banco, BD.Host(), BD.Porta(), BD.Usuario(), BD.Senha());
}

} // namespace

TRestauro::TRestauro(TPerguntas &Perguntas, TRelato &Relato)
    : fPerguntas(Perguntas), fRelato(Relato)
{
}

bool TRestauro::BancoExiste(const TBDUsuario &BD, const QString &Banco)
{
    // Connects without a database, so the check works whether or not the named one exists.
    TBDUtils Servidor(Em(BD, QString()));
    return Servidor.BancoExiste(Banco);
}

void TRestauro::Executar(const TBackupUsuario &Servidor, const QString &Arquivo,
                         const TBDUsuario &BD, const QString &Destino, bool Substituir)
{
    // All per-run state is reset here, so one TRestauro can run several restores and Relatorio
    // shows only the last.
    fDestino = Destino;
    fCopiaSeguranca.clear();
    fTabelas.clear();
    fObjetos = 0;
    fConferidos.clear();
    fDumpTamanho = 0;
    fCriado = false;
    // The name is checked before any folder, login or download.
    if (!NomeLer(Arquivo))
        throw EOrvaErro(QStringLiteral("\"%1\" não é o nome de um backup feito por este programa.")
                            .arg(Arquivo),
                        TCausa::BackupInvalido);
    // Only a new database has its name tested; an empty reason means it is accepted.
    if (!Substituir) {
        const QString Motivo = DestinoMotivo(Destino);
        if (!Motivo.isEmpty())
            throw EOrvaErro(Motivo);
    }
    // In this run's private folder: the archive and the dump hold the customer's data, and
    // what a killed run leaves there goes at the next start.
    const QString Execucao = TExecUtils::PastaExecucao();
    // QTemporaryDir deletes the folder and everything in it when it goes out of scope, so the
    // archive and dump are removed whether Trabalhar returns or throws.
    QTemporaryDir Pasta(Execucao + QStringLiteral("/restauro_XXXXXX"));
    if (!Pasta.isValid())
        throw EOrvaErro(QStringLiteral("Não foi possível criar uma pasta temporária em %1")
                            .arg(QDir::toNativeSeparators(Execucao)));
    Trabalhar(Servidor, Arquivo, BD, Pasta.path(), Substituir);
}

void TRestauro::Trabalhar(const TBackupUsuario &Servidor, const QString &Arquivo,
                          const TBDUsuario &BD, const QString &Pasta, bool Substituir)
{
    // ServidorBD has no database and serves server-wide work; Banco, opened below, works on
    // fDestino.
    TBDUtils ServidorBD(Em(BD, QString()));
    TBackup Backup(fPerguntas, fRelato);
    const QString Local = Buscar(ServidorBD, Backup, Servidor, Arquivo, Pasta, Substituir);
    const QString Dump = Desempacotar(Local, Pasta);
    // Nothing on the server has changed up to here; only the dump inside the private folder has
    // been edited.
    const TDumpConteudo Declarado = DumpAprovar(ServidorBD, Arquivo, Dump, Substituir);

    TBDUtils Banco(Em(BD, fDestino));
    // Reset before Criar, so Desfazer knows how far the change went.
    fRemovido = false;
    fConjunto.clear();
    try {
        Criar(ServidorBD, BD, Arquivo, Substituir);
        Alimentar(Banco, Dump);
        fRelato.Etapa(QStringLiteral("Conferindo o banco de dados %1").arg(fDestino));
        Conferir(Banco, Declarado);
    } catch (...) {
        // Desfazer runs inside this handler, so its bare throw rethrows the exception caught here.
        Desfazer(ServidorBD, Banco);
    }
}

QString TRestauro::Buscar(TBDUtils &ServidorBD, TBackup &Backup, const TBackupUsuario &Servidor,
                          const QString &Arquivo, const QString &Pasta, bool Substituir)
{
    fRelato.Etapa(QStringLiteral("Fazendo login no banco de dados e na nuvem"));
    // Before a long download: the database's login is what most often needs mending.
    ServidorBD.LoginConferir();
    // Before the long steps too: the target is checked again just before it is made.
    DestinoConferir(ServidorBD, Substituir);
    ServidorEntrar(Backup, Servidor, Arquivo);

    fRelato.Etapa(QStringLiteral("Baixando o backup"));
    // The remote file is the name under ./backup/; the local copy goes into the private folder
    // under the same name.
    const QString Local =
        Backup.Download(QStringLiteral("./backup/") + Arquivo, Pasta + QLatin1Char('/') + Arquivo);
    HistoricoConferir(Arquivo, Local);
    // Kept in fSenha for Desempacotar, and fetched only after the download has passed the history
    // check.
    fSenha = SenhaBuscar(Backup, Arquivo, Local);
    return Local;
}

QString TRestauro::Desempacotar(const QString &Local, const QString &Pasta)
{
    fRelato.Etapa(QStringLiteral("Descompactando o backup"));
    const QString Conteudo = Pasta + QStringLiteral("/conteudo");
    {
        // The scope ends the extractor and its progress before the archive is removed.
        T7Zip Zip;
        TPercentual Progresso(fRelato, QStringLiteral("Descompactando o backup"));
        Zip.RegisterProgress(&Progresso);
        Zip.Extrair(Local, Conteudo, fSenha);
    }
    // The archive goes as soon as it is extracted, so the folder holds one copy of the data.
    QFile::remove(Local);
    const QString Dump = DumpEncontrar(Conteudo);
    // This size is the denominator of Alimentar's percentage.
    fDumpTamanho = QFileInfo(Dump).size();
    return Dump;
}

TDumpConteudo TRestauro::DumpAprovar(TBDUtils &Servidor, const QString &Arquivo,
                                     const QString &Dump, bool Substituir) const
{
    const TDumpConteudo Declarado = DumpLer(Servidor, Arquivo, Dump);
    // When replacing, the dump must declare the target's own database. An absent header gives an
    // empty name, which is refused as well.
    if (Substituir && Declarado.Banco != fDestino)
        throw EOrvaErro(
            QStringLiteral("O backup %1 é do banco %2, não do banco %3: nada foi "
                           "alterado.")
                .arg(Arquivo,
                     Declarado.Banco.isEmpty() ? QStringLiteral("(sem nome)") : Declarado.Banco,
                     fDestino),
            TCausa::BackupInvalido);
    DonosConferir(Servidor, Declarado.Donos);
    DestinoConferir(Servidor, Substituir);
    // Ajustar runs only after every check has passed, and it overwrites the dump in place.
    Declarado.Ajustar(Dump);
    return Declarado;
}

void TRestauro::Criar(TBDUtils &Servidor, const TBDUsuario &BD, const QString &Arquivo,
                      bool Substituir)
{
    fRelato.Etapa(QStringLiteral("Criando o banco de dados %1").arg(fDestino));
    if (!Substituir) {
        // Without IF NOT EXISTS: a database made meanwhile by someone else is not ours.
        Servidor.BancoCriar(fDestino);
        // Set only after the create succeeds, so Desfazer never drops a database this run did not
        // make.
        fCriado = true;
        return;
    }
    // The safety copy comes first; if it fails, nothing has been dropped yet.
    SegurancaCriar(Em(BD, fDestino), NomeLer(Arquivo)->Empresa);
    // Recreated as it was made, so the restored objects keep their character set.
    fConjunto = Servidor.BancoConjunto(fDestino);
    TEstado::CancelamentoVerificar();
    // Set before the recreate call, so a failure partway through it still leads to the restore
    // from the safety copy.
    fRemovido = true;
    Servidor.BancoRecriar(fDestino, fConjunto, false);
}

void TRestauro::Alimentar(TBDUtils &Banco, const QString &Dump)
{
    fRelato.Etapa(QStringLiteral("Restaurando o banco de dados %1").arg(fDestino));
    // Ultimo holds the last percentage shown, so the report changes once per percent even though
    // cancellation is checked on every callback. Example: 50 MB of a 200 MB dump gives 25, and
    // further bytes that still give 25 return early. An empty dump shows 100.
    int Ultimo = -1;
    RestaurarComo(Banco, Dump, [&](qint64 Bytes) {
        TEstado::CancelamentoVerificar();
        const int Percentual = fDumpTamanho > 0 ? int(Bytes * 100 / fDumpTamanho) : 100;
        if (Percentual == Ultimo)
            return;
        Ultimo = Percentual;
        fRelato.Situacao(QStringLiteral("Restaurando o banco de dados — %1 de %2")
                             .arg(TTexto::Tamanho(Bytes), TTexto::Tamanho(fDumpTamanho)));
        fRelato.Andamento(Bytes, fDumpTamanho);
    });
}

void TRestauro::Desfazer(TBDUtils &Servidor, TBDUtils &Banco)
{
    // A database made by this run is dropped, and a failure to drop it does not hide the original
    // error.
    if (fCriado) {
        try {
            Servidor.BancoRemover(fDestino);
            fCriado = false;
        } catch (...) {
        }
    }
    // With no database replaced, the original exception leaves as it came; this bare throw only
    // works because Desfazer runs inside a catch handler.
    if (!fRemovido)
        throw;
    // The replaced database is put back from its safety copy; the failure says how it went.
    QString Situacao;
    try {
        // Recreated with the character set read in Criar, then filled from the safety copy without
        // progress reports.
        Servidor.BancoRecriar(fDestino, fConjunto, true);
        Banco.Restaurar(fCopiaSeguranca, {}, false);
        Situacao = QStringLiteral("O banco %1 foi devolvido ao estado de antes a partir da "
                                  "cópia de segurança %2.");
    } catch (...) {
        Situacao = QStringLiteral("Não foi possível devolver o banco %1 ao estado de antes: "
                                  "restaure-o da cópia de segurança %2.");
    }
    Situacao = Situacao.arg(fDestino, QDir::toNativeSeparators(fCopiaSeguranca));
    // Rethrown to learn its type: an EOrvaErro keeps its message and cause with the outcome
    // appended, a cancel becomes an error saying so, and any other type leaves unchanged.
    try {
        throw;
    } catch (const EOrvaErro &Erro) {
        throw EOrvaErro(Erro.Mensagem() + QStringLiteral("\n\n") + Situacao, Erro.Causa());
    } catch (const EOrvaCancelado &) {
        throw EOrvaErro(QStringLiteral("A restauração foi interrompida.\n\n") + Situacao);
    }
}

void TRestauro::HistoricoConferir(const QString &Arquivo, const QString &Local) const
{
    // The server proves the copy matches its file; the history of this computer, when it still
    // has the backup, proves the file is the one that was sent.
    const QList<TRegistroBackup> Registros = THistorico::Ler();
    // Newest records first: only the latest valid record of this file with a hash is compared, and
    // the loop ends there. With no such record, nothing is checked.
    for (auto Registro = Registros.crbegin(); Registro != Registros.crend(); ++Registro) {
        if (!Registro->Valido() || Registro->Arquivo != Arquivo || Registro->Sha512.isEmpty())
            continue;
        fRelato.Situacao(QStringLiteral("Conferindo o backup com o que foi enviado"));
        if (QString::fromLatin1(TSha512::ArquivoHex(Local))
                .compare(Registro->Sha512, Qt::CaseInsensitive) != 0)
            throw EOrvaErro(QStringLiteral("O backup %1 no servidor não é o que este computador "
                                           "enviou em %2 (o SHA-512 difere): ele foi alterado ou "
                                           "danificado no servidor. Nada foi alterado.")
                                .arg(Arquivo, Registro->Fim.toLocalTime().toString(
                                                  QStringLiteral("dd/MM/yyyy HH:mm"))),
                            TCausa::BackupInvalido);
        return;
    }
}

TDumpConteudo TRestauro::DumpLer(TBDUtils &Servidor, const QString &Arquivo,
                                 const QString &Dump) const
{
    // Every database the login sees, so that no name in the dump reaches one but the target.
    TDumpAlvo Alvo;
    Alvo.Destino = fDestino;
    // Names are lower-cased for the checker; the target itself is left out by exact comparison.
    for (const QString &Nome : Servidor.Bancos())
        if (Nome != fDestino)
            Alvo.Outros.insert(Nome.toLower());
    fRelato.Situacao(QStringLiteral("Conferindo o arquivo do banco de dados do backup"));
    try {
        return TDumpConteudo::Ler(Dump, Alvo);
    } catch (const EOrvaErro &Erro) {
        // Only a refusal with cause BackupInvalido is reworded; errors of any other cause, and
        // cancellation, pass unchanged.
        if (Erro.Causa() != TCausa::BackupInvalido)
            throw;
        throw EOrvaErro(QStringLiteral("O arquivo do banco de dados do backup %1 foi recusado, "
                                       "pois faz o que um backup deste programa não faz (%2). "
                                       "Ele não será restaurado. Nada foi alterado.")
                            .arg(Arquivo, Erro.Mensagem()),
                        TCausa::BackupInvalido);
    }
}

void TRestauro::DestinoConferir(TBDUtils &Servidor, bool Substituir) const
{
    // Checked both ways: a new restore needs the name free, and a replacement needs the database
    // present.
    const bool JaExiste = Servidor.BancoExiste(fDestino);
    if (!Substituir && JaExiste)
        throw EOrvaErro(QStringLiteral("O banco de dados %1 já existe.").arg(fDestino),
                        TCausa::DestinoExistente);
    if (Substituir && !JaExiste)
        throw EOrvaErro(QStringLiteral("O banco de dados %1, a substituir, não existe neste "
                                       "servidor.")
                            .arg(fDestino),
                        TCausa::BancoInexistente);
}

QString TRestauro::DumpEncontrar(const QString &Pasta) const
{
    // The backup job puts its dump at the archive's root; extra files may be anything.
    const QStringList Dumps = QDir(Pasta).entryList({QStringLiteral("backup_*.sql")},
                                                    QDir::Files | QDir::Hidden, QDir::Name);
    if (Dumps.size() != 1)
        throw EOrvaErro(Dumps.isEmpty()
                            ? QStringLiteral("O backup não contém o arquivo do banco de dados "
                                             "(backup_*.sql): nada foi alterado.")
                            : QStringLiteral("O backup contém mais de um arquivo de banco de "
                                             "dados (%1): nada foi alterado.")
                                  .arg(Dumps.join(QStringLiteral(", "))),
                        TCausa::BackupInvalido);
    return Pasta + QLatin1Char('/') + Dumps.first();
}

void TRestauro::DonosConferir(TBDUtils &Servidor, const QSet<QString> &Donos) const
{
    if (Donos.isEmpty())
        return;
    const TBDUtils::TConta Eu = Servidor.Conta();
    // An account allowed to act for other owners skips the comparison.
    if (Eu.OutrosDonos)
        return;
    const QString &Conta = Eu.Nome;
    QStringList Outros;
    for (const QString &Dono : Donos) {
        // Split at the last '@', so a user name containing '@' still parts correctly. The user
        // must match exactly and the host case-insensitively. Example: "app@LOCALHOST" matches the
        // account "app@localhost".
        const int Arroba = Dono.lastIndexOf(QLatin1Char('@'));
        const int Minha = Conta.lastIndexOf(QLatin1Char('@'));
        if (Dono.left(Arroba) != Conta.left(Minha) ||
            Dono.mid(Arroba + 1).compare(Conta.mid(Minha + 1), Qt::CaseInsensitive) != 0)
            Outros << Dono;
    }
    if (Outros.isEmpty())
        return;
    // Sorted so the message lists the accounts in a stable order.
    Outros.sort();
    throw EOrvaErro(
        QStringLiteral("O backup tem rotinas, visões, gatilhos ou eventos da conta %1, e a conta "
                       "%2 não pode criá-los em nome dela (falta o privilégio SET USER ou SUPER). "
                       "Volte ao login do banco de dados e entre com uma conta que tenha esse "
                       "privilégio, como root. Nada foi alterado.")
            .arg(Outros.join(QStringLiteral(", ")), Conta),
        TCausa::PermissaoBanco);
}

void TRestauro::SegurancaCriar(const TBDUsuario &BD, const QString &Empresa)
{
    // Built with the company taken from the backup's name in place of the login's.
    TBDUtils Ferramenta(
        TBDUsuario(Empresa, BD.BD(), BD.Host(), BD.Porta(), BD.Usuario(), BD.Senha()));
    Ferramenta.DumpCriar([this](qint64 Bytes) {
        TEstado::CancelamentoVerificar();
        fRelato.Situacao(QStringLiteral("Copiando o banco atual por segurança — %1")
                             .arg(TTexto::Tamanho(Bytes)));
    });
    // Not "backup_*": the backup job keeps only its own latest files there.
    const QFileInfo Feito(Ferramenta.DumpNome());
    // The name joins the dump's folder, "seguranca_", the database name passed through
    // TNomeArquivo::Seguro, and the local time to the second, so copies made at different seconds
    // do not collide.
    const QString Nome =
        Feito.absolutePath() + QStringLiteral("/seguranca_") + TNomeArquivo::Seguro(BD.BD()) +
        QLatin1Char('_') +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
        QStringLiteral(".sql");
    // A rename rather than a copy, so the data is not written twice. A failure here stops before
    // the database is touched.
    if (!QFile::rename(Feito.absoluteFilePath(), Nome))
        throw EOrvaErro(QStringLiteral("Não foi possível gravar a cópia de segurança %1")
                            .arg(QDir::toNativeSeparators(Nome)));
    // Stored with native separators, the form shown in Desfazer's message and in Relatorio.
    fCopiaSeguranca = QDir::toNativeSeparators(Nome);
}

void TRestauro::Conferir(TBDUtils &Banco, const TDumpConteudo &Declarado)
{
    // Both sides use the key type letter, a space and the lower-case name, so differences in case
    // do not count. Example: declared "Clientes" and present "clientes" both give "T clientes".
    QSet<QString> Ha;
    for (const auto &[Tipo, Nome] : Banco.Objetos(fDestino))
        Ha.insert(Tipo + QLatin1Char(' ') + Nome.toLower());
    QStringList Faltam;
    const std::pair<const QStringList *, QString> Tipos[] = {
        {&Declarado.Tabelas, QStringLiteral("T")},
        {&Declarado.Visoes, QStringLiteral("V")},
        {&Declarado.Rotinas, QStringLiteral("R")},
        {&Declarado.Gatilhos, QStringLiteral("G")},
        {&Declarado.Eventos, QStringLiteral("E")}};
    const QMap<QString, QString> Palavras = {{QStringLiteral("T"), QStringLiteral("tabela")},
                                             {QStringLiteral("V"), QStringLiteral("visão")},
                                             {QStringLiteral("R"), QString()},
                                             {QStringLiteral("G"), QStringLiteral("gatilho")},
                                             {QStringLiteral("E"), QStringLiteral("evento")}};
    for (const auto &[Lista, Tipo] : Tipos)
        for (const QString &Nome : *Lista) {
            if (Ha.contains(Tipo + QLatin1Char(' ') + Nome.toLower())) {
                // Tables are counted through fTabelas; fObjetos counts only views, routines,
                // triggers and events.
                if (Tipo != QLatin1String("T"))
                    ++fObjetos;
                ++fConferidos[Tipo];
                continue;
            }
            const QString Palavra = Palavras.value(Tipo);
            // Routine entries already carry "FUNCTION" or "PROCEDURE", so they take no word and
            // are shown lower-cased.
            Faltam << (Palavra.isEmpty() ? Nome.toLower() : Palavra + QLatin1Char(' ') + Nome);
        }
    // "falta" turns into "faltam" when more than one object is missing.
    if (!Faltam.isEmpty())
        throw EOrvaErro(QStringLiteral("O banco restaurado %1 não confere com o backup: falta%2 "
                                       "%3.")
                            .arg(fDestino, Faltam.size() > 1 ? QStringLiteral("m") : QString(),
                                 Faltam.join(QStringLiteral(", "))));

    // One count per declared table, in the same order; a list of any other size is refused.
    const QList<qint64> Contagens = Banco.LinhasContar(Declarado.Tabelas);
    if (Contagens.size() != Declarado.Tabelas.size())
        throw EOrvaErro(QStringLiteral("Não foi possível contar as linhas das tabelas do "
                                       "banco restaurado %1.")
                            .arg(fDestino));
    for (int I = 0; I < Contagens.size(); ++I)
        fTabelas << TTabelaContagem{Declarado.Tabelas.at(I), Contagens.at(I)};
}

QString TRestauro::Relatorio() const
{
    // Reads only what Conferir left. Tables come from fTabelas' size, the other types from
    // fConferidos, with 0 for a type never found.
    QStringList Texto;
    Texto << QStringLiteral("Banco de dados restaurado e conferido: %1").arg(fDestino);
    Texto << QStringLiteral("Tabelas: %1 · visões: %2 · rotinas: %3 · gatilhos: %4 · eventos: %5")
                 .arg(fTabelas.size())
                 .arg(fConferidos.value(QStringLiteral("V")))
                 .arg(fConferidos.value(QStringLiteral("R")))
                 .arg(fConferidos.value(QStringLiteral("G")))
                 .arg(fConferidos.value(QStringLiteral("E")));
    if (!fCopiaSeguranca.isEmpty())
        Texto << QStringLiteral("Cópia de segurança do banco substituído: %1").arg(fCopiaSeguranca);
    Texto << QStringLiteral("Linhas por tabela:");
    for (const TTabelaContagem &Tabela : fTabelas)
        Texto << QStringLiteral("  %1: %2 linha(s)").arg(Tabela.Tabela).arg(Tabela.Linhas);
    return Texto.join(QLatin1Char('\n'));
}
