#include "UAplicacao.h"

#include "UMensagem.h"

#include <QEventLoop>
#include <QVector>

namespace {
bool gTerminado = false;
QVector<QEventLoop *> gLacos;
TAplicacao::TTratadorExcecao gTratador;
QString gDumpNome;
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

QString TAplicacao::Titulo()
{
    return QStringLiteral("Orva Sistemas - Atualizações");
}

void TAplicacao::LacoExecutar()
{
    if (gTerminado)
        return;
    QEventLoop Laco;
    gLacos.append(&Laco);
    Laco.exec();
    gLacos.removeOne(&Laco);
}

void TAplicacao::Terminar()
{
    gTerminado = true;
    // Only our own loops: QCoreApplication::exit() would also stop every local loop started
    // afterwards (a process wait, a dialog) before the running step could clean up.
    for (QEventLoop *Laco : std::as_const(gLacos))
        Laco->exit(0);
}

bool TAplicacao::Terminado()
{
    return gTerminado;
}

void TAplicacao::TerminadoRedefinir()
{
    gTerminado = false;
}

void TAplicacao::CancelamentoVerificar()
{
    if (gTerminado)
        throw EOrvaCancelado();
}

void TAplicacao::ExcecaoTratadorDefinir(TTratadorExcecao Tratador)
{
    gTratador = std::move(Tratador);
}

void TAplicacao::ExcecaoTratar(std::exception_ptr Excecao)
{
    QString Mensagem;
    try {
        std::rethrow_exception(Excecao);
    } catch (const EOrvaCancelado &) {
        return; // the program is ending at the user's request: nothing to tell
    } catch (const EOrvaErro &E) {
        Mensagem = E.Mensagem();
    } catch (const std::bad_alloc &) {
        Mensagem = QStringLiteral("Memória insuficiente para concluir a operação");
    } catch (const std::exception &E) {
        Mensagem = QString::fromLocal8Bit(E.what());
    } catch (...) {
        Mensagem = QStringLiteral("Erro inesperado");
    }
    try {
        if (gTratador)
            gTratador(Mensagem);
        else
            MensagemMostrar(Mensagem, Titulo(), MB_ICONERROR);
    } catch (...) {
        // The handler itself must never throw into Qt.
    }
}

QString TAplicacao::DumpNome()
{
    return gDumpNome;
}

void TAplicacao::DumpNomeDefinir(const QString &Nome)
{
    gDumpNome = Nome;
}
