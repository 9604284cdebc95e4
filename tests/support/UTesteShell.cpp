#include "UTesteShell.h"

#include "UAplicacao.h"
#include "UEstado.h"
#include "UMensagem.h"
#include "UPassos.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

TTesteRespostas::TTesteRespostas()
{
    TDialogos::MensagemGanchoDefinir(
        [this](const QString &Texto, const QString &Titulo, int Flags) {
            Mensagens << TMensagem{Texto, Titulo, Flags};
            if (!fRespostas.isEmpty())
                return fRespostas.takeFirst();
            return (Flags & 0xF) == MB_YESNO ? int(IDNO) : int(IDOK);
        });
    auto Arquivo = [this](const QString &Titulo, const QString &, const QString &) {
        ArquivosPerguntados << Titulo;
        return fArquivos.isEmpty() ? QString() : fArquivos.takeFirst();
    };
    TDialogos::ArquivoAbrirGanchoDefinir(Arquivo);
    TDialogos::ArquivoSalvarGanchoDefinir(Arquivo);
    TDialogos::PastaExibirGanchoDefinir(
        [this](const QString &Caminho) { PastasExibidas << Caminho; });

    fModais.setInterval(30);
    QObject::connect(&fModais, &QTimer::timeout, [this] {
        QWidget *Modal = QApplication::activeModalWidget();
        if (!Modal)
            return;
        if (auto *Ok = Modal->findChild<QPushButton *>(QStringLiteral("btnOk"))) {
            ModaisFechados << Modal->windowTitle();
            Ok->click();
        }
    });
}

TTesteRespostas::~TTesteRespostas()
{
    TDialogos::MensagemGanchoDefinir({});
    TDialogos::ArquivoAbrirGanchoDefinir({});
    TDialogos::ArquivoSalvarGanchoDefinir({});
    TDialogos::PastaExibirGanchoDefinir({});
}

void TTesteRespostas::ModaisFechar(bool Fechar)
{
    if (Fechar)
        fModais.start();
    else
        fModais.stop();
}

void TestePassosReiniciar(QWidget *Principal)
{
    TEstado::Redefinir();
    TPassos::FormPrincipalDefinir(Principal);
}

bool TesteSoltar(QWidget *Pagina, const QList<QUrl> &Urls)
{
    QMimeData Dados;
    Dados.setUrls(Urls);
    const QPoint Ponto(300, 200);
    QDragEnterEvent Entrada(Ponto, Qt::CopyAction, &Dados, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Pagina, &Entrada);
    if (!Entrada.isAccepted())
        return false;
    QDropEvent Soltura(QPointF(Ponto), Qt::CopyAction, &Dados, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Pagina, &Soltura);
    return Soltura.isAccepted();
}

bool TesteSoltar(QWidget *Pagina, const QStringList &CaminhosLocais)
{
    QList<QUrl> Urls;
    for (const QString &Caminho : CaminhosLocais)
        Urls << QUrl::fromLocalFile(Caminho);
    return TesteSoltar(Pagina, Urls);
}

QStringList TesteColuna(QWidget *Pagina, int Coluna)
{
    auto *Grade = TesteCampo<QTableWidget>(Pagina, "grdArquivos");
    QStringList Textos;
    for (int Linha = 0; Linha < Grade->rowCount(); ++Linha)
        Textos << Grade->item(Linha, Coluna)->text();
    return Textos;
}
