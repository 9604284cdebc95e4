#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TLibSSH2;

// A plain file of the server's backup folder as listed: its name and size.
struct TArquivoServidor
{
    QString Nome;
    qint64 Tamanho = 0;
};

// The parts of a name the backup job makes: "backup_<empresa>_<yyyy-MM-dd_HH-mm-ss>.7z".
struct TNomeBackup
{
    QString Empresa;   // as it is in the name
    QDateTime Momento; // local time of the backup
    // Nothing for any other name (a partial copy, a file of somebody else, a bad date).
    static std::optional<TNomeBackup> Ler(const QString &Nome);
};

// How many backups of one company stay on the server: the newest of each of the last Diarios
// days, Semanais ISO weeks and Mensais months; one kept by any rule stays. All 0: every one.
struct TRetencaoPolitica
{
    int Diarios = 7;
    int Semanais = 4;
    int Mensais = 12;

    bool TudoManter() const { return Diarios == 0 && Semanais == 0 && Mensais == 0; }
    // The settings ManterDiarios, ManterSemanais and ManterMensais; raises EOrvaErro naming a
    // value that is not a whole number from 0 to 1000.
    static TRetencaoPolitica Ler();
};

// What a cleanup keeps and deletes in the server's backup folder.
struct TRetencaoPlano
{
    QString Recusa;      // why nothing may be deleted; empty when the plan may be applied
    QStringList Manter;  // the company's archives that stay, newest first
    QStringList Apagar;  // archives, then their companion files, to delete
    int Removidos = 0;   // archives among Apagar
    qint64 Liberado = 0; // bytes of everything in Apagar
};

// Retention of one company's archives on the server, after one of them was proven.
namespace TRetencao {
// Suffixes of the files that live and go with an archive ("x.7z.chave").
const QStringList &Companheiros();
// The plan for Lista (the whole folder) once Enviado, an archive of it, was proven. Only names
// of Enviado's company are judged; Enviado always stays. Nothing is deleted when Enviado is
// not in Lista, another archive of the company is newer than it, or its date is more than a
// day after Agora (a clock or listing that looks wrong). The partial copies of cut sends
// (TBackup::ParcialCaminho) of archives dated more than a day before Enviado go too, whatever
// the policy; they count in Liberado, not in Removidos.
TRetencaoPlano Planejar(const QList<TArquivoServidor> &Lista, const QString &Enviado,
                        const TRetencaoPolitica &Politica, const QDateTime &Agora);
// The plain files of "./backup/" (links, folders and names that are not UTF-8 left out).
QList<TArquivoServidor> Listar(TLibSSH2 &Cliente);
// Deletes Plano.Apagar from "./backup/", each name quoted for the shell.
void Apagar(TLibSSH2 &Cliente, const TRetencaoPlano &Plano);
// Lists, plans with the settings' policy and, unless Simular or refused, deletes.
TRetencaoPlano Aplicar(TLibSSH2 &Cliente, const QString &Enviado, bool Simular = false);
// "3 backups antigos removidos do servidor, 90 MB liberados", or the refusal.
QString Resumo(const TRetencaoPlano &Plano);
} // namespace TRetencao
