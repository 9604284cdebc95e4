/*
 * Runs the task list page's update as the database login page's user, with this page as the
 * progress report, and a callback fills and reveals a label that gives the path of the database
 * copy. Failures caused by the database login, its reachability or its existence lead back to the
 * login page, and any other failure leads back to the task list.
 */
#include "fProgressoAtualizacao.h"

#include "UPassos.h"
#include "fLoginBD.h"
#include "fTarefas.h"

#include <QDir>
#include <QLabel>

TfrmProgressoAtualizacao::TfrmProgressoAtualizacao(QWidget *Dono)
    : TfrmProgresso(Dono), flblCopia(new QLabel(this))
{
    PassoGeral(QStringLiteral("Atualizando o banco de dados"));
    flblCopia->setObjectName(QStringLiteral("lblCopia"));
    flblCopia->setGeometry(91, 262, 489, 40);
    flblCopia->setWordWrap(true);
    flblCopia->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    flblCopia->setTextInteractionFlags(Qt::TextSelectableByMouse);
    flblCopia->setStyleSheet(QStringLiteral("font: 13px \"Tahoma\"; color: #666666;"));
    // Hidden until the run reports the copy's file through CopiaMostrar.
    flblCopia->hide();
}

void TfrmProgressoAtualizacao::CopiaMostrar(const QString &Arquivo)
{
    // Native separators, so on Windows the path shows backslashes.
    flblCopia->setText(QStringLiteral("Cópia de segurança do banco de dados: ") +
                       QDir::toNativeSeparators(Arquivo));
    flblCopia->show();
}

TfrmProgressoAtualizacao::~TfrmProgressoAtualizacao() = default;

void TfrmProgressoAtualizacao::Executar()
{
    ExecutarUmaVez(QStringLiteral("As atualizações foram executadas com sucesso!"), [this] {
        // Both pages are fetched inside the run, when it starts.
        TfrmLoginBD *Login = TPassos::PassoObter<TfrmLoginBD>();
        TfrmTarefas *Tarefas = TPassos::PassoObter<TfrmTarefas>();
        Tarefas->Atualizar(Login->BDUsuario(), this,
                           [this](const QString &Arquivo) { CopiaMostrar(Arquivo); });
    });
}

TfrmPasso *TfrmProgressoAtualizacao::RepeticaoDestino(TCausa Causa)
{
    switch (Causa) {
    case TCausa::LoginBanco:
    case TCausa::BancoInacessivel:
    case TCausa::BancoInexistente:
        return TPassos::PassoObter<TfrmLoginBD>();
    default:
        return TPassos::PassoObter<TfrmTarefas>();
    }
}
