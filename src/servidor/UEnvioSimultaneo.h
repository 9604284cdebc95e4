#pragma once

#include "U7Zip.h"
#include "UBackup.h"

#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;

// Sends an archive to the first server of the list while 7-Zip still writes it, on a thread and
// a connection of its own, into the hidden name every send travels under
// (TBackup::ParcialCaminho). It asks and says nothing: a key not already trusted, a refused
// login, a server without SFTP or a cut link just end it, and the send after the packing does the
// work as always, going on from what arrived. Only the bytes 7-Zip rewrites at its end (the 7z
// start header) go twice; the proof after it covers the whole file as for any send.
class TEnvioSimultaneo final : public T7ZipEscrita, private TFonteCrescente
{
public:
    // Starts logging in at once; ArquivoFinal is the name the packed archive takes.
    TEnvioSimultaneo(const TBackupUsuario &Usuario, const TServidorAlvo &Alvo,
                     const QString &ArquivoFinal);
    // Ends the thread. It answers to its own flag, not to the run's stop, so that a partial copy
    // no later send can go on from (the packing failed or was stopped) is still removed while
    // the link allows, for a few seconds at most (half a second after a stop).
    ~TEnvioSimultaneo() override;
    TEnvioSimultaneo(const TEnvioSimultaneo &) = delete;
    TEnvioSimultaneo &operator=(const TEnvioSimultaneo &) = delete;

    void Comecou(const QString &Caminho) override;
    void Parou(bool Sucesso) noexcept override;

    // Once the archive has its final name: waits, the GUI served and the copy shown through
    // Relato (AoEnviar first, once logged in), until the rest went. True when the whole archive
    // reached the server; Backup then takes over the connection (TBackup::ConexaoAdotar). A link
    // lost now, while the person watches the send, is the send's failure on that server
    // (TBackup::EnvioCortadoAdotar); one lost during the packing is not said: the send after it
    // tries again. Either way the thread has ended: no other send shares the name with it.
    bool Concluir(TRelato &Relato, TBackup &Backup, const std::function<void()> &AoEnviar = {});

    // The 7z start header's size: what 7-Zip writes again once the rest is written.
    static constexpr int InicioTamanho = 32;

private:
    qint64 Ler(qint64 Posicao, char *Destino, qint64 Maximo) override;
    qint64 Total() override;
    QByteArray Inicio() override;
    void Enviados(qint64 Bytes) override { fEnviado = Bytes; }
    void Trabalhar();

    const TBackupUsuario fUsuario;
    const TServidorAlvo fAlvo;
    const QString fArquivoFinal;
    std::unique_ptr<TPerguntas> fPerguntas;
    std::unique_ptr<TRelato> fRelato;
    std::unique_ptr<TBackup> fBackup;

    QMutex fTrava;    // guards what follows, up to fInterromper
    QString fCaminho; // where the bytes are read: 7-Zip's file, then the final one
    QFile fArquivo;
    bool fParado = false; // 7-Zip stopped and the final name is not there yet
    bool fAbandonar = false;
    qint64 fTotal = -1;
    QByteArray fInicio;
    bool fInicioDado = false; // the copy has the final start: a prefix a later send can use

    std::atomic<bool> fInterromper{false}; // ends the thread's waits on the link
    std::atomic<qint64> fEnviado{0};       // answered by the server
    std::optional<EOrvaErro> fCorte;       // the link lost while the rest went after the packing
    std::atomic<bool> fConectado{false};
    std::atomic<bool> fCompleto{false};
    std::unique_ptr<QThread> fThread;
};
