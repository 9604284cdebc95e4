/*
 * The welcome page, made first, sets itself as the main form that owns every wizard page and
 * installs the program's error handler. It shows the program's version and a line about the last
 * proven backup. On Windows the version comes from the executable's version resource, elsewhere
 * from the build's ORVA_VERSAO. Its "Avançar" hands over to the task choice page, whose event loop
 * runs the rest of the wizard.
 */
#include "fInicio.h"
#include "ui_fInicio.h"

#include "UAplicacao.h"
#include "UHistorico.h"
#include "UMensagem.h"
#include "UPassos.h"

#include <QDateTime>
#include <QDir>
#include <QPushButton>

#ifdef Q_OS_WIN
#include <windows.h>

#include <QCoreApplication>

#include <string>
#include <vector>
#endif

TfrmInicio::TfrmInicio(QWidget *Dono) : TfrmPasso(Dono), ui(std::make_unique<Ui::TfrmInicio>())
{
    ui->setupUi(this);
    ui->lblVersao->setText(Versao());
    RotuloTextoDefinir(ui->lblInformacoes, ui->lblInformacoes->text());
    UltimoBackupMostrar();
    TPassos::FormPrincipalDefinir(this);
    TAplicacao::ExcecaoTratadorDefinir(&TfrmInicio::ApplicationEventsException);
}

TfrmInicio::~TfrmInicio() = default;

#ifdef Q_OS_WIN
// The executable's own version resource: its file version, else its description, else its
// company; empty when it has none.
QString TfrmInicio::Versao()
{
    const std::wstring Caminho =
        QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdWString();
    DWORD Alca = 0;
    const DWORD Bytes = GetFileVersionInfoSizeW(Caminho.c_str(), &Alca);
    if (Bytes == 0)
        return QString();
    std::vector<char> Dados(Bytes + 1);
    struct TTraducao
    {
        WORD Lingua;
        WORD Pagina;
    } *Traducao = nullptr;
    UINT TraducaoBytes = 0;
    // A failed read, or a translation table shorter than one entry, gives an empty version.
    if (!GetFileVersionInfoW(Caminho.c_str(), 0, Bytes, Dados.data()) ||
        !VerQueryValueW(Dados.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void **>(&Traducao), &TraducaoBytes) ||
        TraducaoBytes < sizeof(TTraducao))
        return QString();
    const auto Hex = [](WORD Valor) {
        return QString::number(Valor, 16).rightJustified(4, QLatin1Char('0')).toUpper();
    };
    // Each value is padded to four upper-case hex digits: Lingua 0x409 and Pagina 0x4b0 give the
    // block "\StringFileInfo\040904B0\".
    const QString Bloco = QStringLiteral("\\StringFileInfo\\") + Hex(Traducao->Lingua) +
                          Hex(Traducao->Pagina) + QLatin1Char('\\');
    QString Texto;
    // Each key found overwrites Texto and a missing key leaves the earlier value, which is how the
    // order of precedence is kept.
    for (const char *Chave : {"CompanyName", "FileDescription", "FileVersion"}) {
        const QString Consulta = Bloco + QLatin1String(Chave);
        wchar_t *Valor = nullptr;
        UINT Caracteres = 0;
        if (VerQueryValueW(Dados.data(), reinterpret_cast<const wchar_t *>(Consulta.utf16()),
                           reinterpret_cast<void **>(&Valor), &Caracteres) &&
            Valor)
            // Whether the count holds the closing null differs between Windows versions.
            Texto = QString::fromWCharArray(Valor, int(wcsnlen(Valor, Caracteres)));
    }
    return Texto;
}
#else
QString TfrmInicio::Versao()
{
    return QStringLiteral(ORVA_VERSAO);
}
#endif

void TfrmInicio::UltimoBackupMostrar()
{
    bool Aviso = false;
    // UltimoTexto sets Aviso through its reference, so Aviso may only be read after this call.
    const QString Texto = THistorico::UltimoTexto(QDateTime::currentDateTime(), Aviso);
    // Without a recent proven copy the line warns in red.
    ui->lblUltimoBackup->setStyleSheet(
        Aviso ? QStringLiteral("font: bold 13px \"Tahoma\"; color: #b00000; padding-top: 3px;")
              : QStringLiteral("font: 13px \"Tahoma\"; color: #484848; padding-top: 3px;"));
    RotuloTextoDefinir(ui->lblUltimoBackup, Texto);
}

void TfrmInicio::btnAvancarClick()
{
    // The welcome page stays visible beneath the wizard, but can no longer be used.
    btnAvancar->setEnabled(false);
    btnCancelar->setEnabled(false);
    // OpcoesMostrar runs an event loop and returns only once the program is told to end, so
    // anything placed after it here would wait until then.
    TPassos::OpcoesMostrar(this);
}

void TfrmInicio::ApplicationEventsException(const QString &Mensagem)
{
    // The error box comes first and blocks; DumpOferecer then decides whether there is a copy to
    // offer.
    MensagemMostrar(Mensagem, TAplicacao::Titulo(), MB_ICONERROR);
    TDialogos::DumpOferecer(QStringLiteral("a execução da atualização"));
}
