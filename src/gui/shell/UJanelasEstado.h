#pragma once

#include "UDialogosGanchos.h"
#include "UPassoClasse.h"

#include <QEventLoop>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class TfrmPasso;
enum class TTarefa;

// The wizard's process-wide state, in one object. TEstado::Redefinir() resets its run part (the
// navigator and the wizard's loops); the rest is configuration set once at start (the main form,
// the task table, the error handler) or by tests (the seams), and a reset keeps it.
struct TJanelasEstado
{
    // Run: the navigator and the loops that host the wizard.
    std::vector<TfrmPassoClass> Classes;
    QVector<QPointer<TfrmPasso>> Passos;
    int PassoAtual = 0;
    bool Revisitando = false; // walking again steps already made, after "Tentar novamente"
    QVector<QEventLoop *> Lacos;

    // Configuration.
    QPointer<QWidget> FormPrincipal;
    TfrmPassoClass Opcoes; // the task choice page
    std::map<TTarefa, std::vector<TfrmPassoClass>> Tarefas;
    std::function<void(const QString &Mensagem)> Tratador;
    TDialogos::TMensagemGancho Mensagem;
    TDialogos::TArquivoGancho Abrir;
    TDialogos::TArquivoGancho Salvar;
    TDialogos::TArquivosGancho Arquivos;
    TDialogos::TPastaEscolhaGancho PastaEscolha;
    TDialogos::TPastaGancho Pasta;
    TDialogos::TTextoGancho Texto;

    static TJanelasEstado &Instancia();
};
