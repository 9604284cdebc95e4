#include "UAplicacao.h"

#include "UEstado.h"
#include "UFalhas.h"
#include "UJanelasEstado.h"
#include "UMensagem.h"

#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QVector>

namespace {
TJanelasEstado &Dados()
{
    return TJanelasEstado::Instancia();
}
} // namespace

TAplicacao::TAplicacao(int &argc, char **argv) : QApplication(argc, argv) {}

bool TAplicacao::notify(QObject *Receptor, QEvent *Evento)
{
    try {
        return QApplication::notify(Receptor, Evento);
    } catch (...) {
        ExcecaoTratar(std::current_exception());
        return true;
    }
}

void TAplicacao::FonteDefinir()
{
    // Off Windows, Wine's metric-compatible Tahoma. Its bold file is another, wider design:
    // bold is drawn from the regular face instead, so bold text stays in the same typeface.
    if (!QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
        const QString Arquivo = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
        if (QFile::exists(Arquivo))
            QFontDatabase::addApplicationFont(Arquivo);
    }
    QFont Fonte = QApplication::font();
    Fonte.setFamilies({QStringLiteral("Tahoma"), Fonte.family()});
    QApplication::setFont(Fonte);
}

QString TAplicacao::Titulo()
{
    return QStringLiteral("Orva Sistemas - Atualizações");
}

void TAplicacao::LacoExecutar()
{
    if (TEstado::CancelamentoPedido())
        return;
    QEventLoop Laco;
    Dados().Lacos.append(&Laco);
    Laco.exec();
    Dados().Lacos.removeOne(&Laco);
}

void TAplicacao::Terminar()
{
    TEstado::CancelamentoPedir();
    // Only our own loops: QCoreApplication::exit() would also stop every local loop started
    // afterwards (a process wait, a dialog) before the running step could clean up.
    for (QEventLoop *Laco : std::as_const(Dados().Lacos))
        Laco->exit(0);
}

void TAplicacao::ExcecaoTratadorDefinir(TTratadorExcecao Tratador)
{
    Dados().Tratador = std::move(Tratador);
}

QString TAplicacao::ExcecaoMensagem(std::exception_ptr Excecao)
{
    try {
        std::rethrow_exception(Excecao);
    } catch (const EOrvaCancelado &) {
        return QString();
    } catch (const EOrvaErro &E) {
        return TFalhas::Texto(E);
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Memória insuficiente para concluir a operação");
    } catch (const std::exception &E) {
        return QString::fromLocal8Bit(E.what());
    } catch (...) {
        return QStringLiteral("Erro inesperado");
    }
}

void TAplicacao::ExcecaoTratar(std::exception_ptr Excecao)
{
    const QString Mensagem = ExcecaoMensagem(Excecao);
    if (Mensagem.isEmpty())
        return; // a stop the user asked for: nothing to tell
    try {
        if (Dados().Tratador)
            Dados().Tratador(Mensagem);
        else
            MensagemMostrar(Mensagem, Titulo(), MB_ICONERROR);
    } catch (...) {
        // The handler itself must never throw into Qt.
    }
}
