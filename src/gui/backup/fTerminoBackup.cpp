/*
 * Final page of the backup. Executar shows the run's new recovery code and warnings in a label
 * laid over the schedule text. btnAgendarClick saves the logins to the settings file that Destino
 * picks and puts both passwords in the system's credential store. It then registers the daily run
 * and reports every step in one message.
 */
#include "fTerminoBackup.h"
#include "ui_fTerminoBackup.h"

#include "UAgenda.h"
#include "UAplicacao.h"
#include "UCodigoRecuperacao.h"
#include "UCofre.h"
#include "UConfiguracao.h"
#include "ULoginsSalvos.h"
#include "UMensagem.h"
#include "UPassos.h"
#include "UTrabalhoBackup.h"
#include "fArquivosBackup.h"
#include "fLoginBD.h"
#include "fLoginBackup.h"
#include "fProgressoBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

TfrmTerminoBackup::TfrmTerminoBackup(QWidget *Dono)
    : TfrmTermino(Dono), fPainel(new QWidget(this)), ui(std::make_unique<Ui::TfrmTerminoBackup>())
{
    // Below the texts of the final page, left of "Finalizar".
    ui->setupUi(fPainel);
    fPainel->move(0, 230);
    connect(ui->btnAgendar, &QPushButton::clicked, this,
            [this] { TAplicacao::Proteger([this] { btnAgendarClick(); }); });
    TabOrdemDefinir({ui->edtHora, ui->btnAgendar});
    // Parented to fPainel with lblAgenda's style, so it reads alike where it covers that label;
    // hidden until Executar has something to show.
    fCifra = new QLabel(fPainel);
    fCifra->setGeometry(40, 0, 480, 125);
    fCifra->setWordWrap(true);
    fCifra->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    fCifra->setStyleSheet(ui->lblAgenda->styleSheet());
    // Selectable: the code may be copied to where the person keeps such things.
    fCifra->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fCifra->hide();
}

void TfrmTerminoBackup::Executar()
{
    const TTrabalhoBackup *Trabalho = nullptr;
    try {
        Trabalho = TPassos::PassoObter<TfrmProgressoBackup>()->Trabalho();
    } catch (const EOrvaErro &) {
        return; // shown without a run (tests of the page alone)
    }
    // With nothing to say, the schedule explanation stays as it is.
    if (!Trabalho || (Trabalho->CodigoNovo().isEmpty() && Trabalho->Avisos().isEmpty()))
        return;
    QStringList Partes;
    if (!Trabalho->CodigoNovo().isEmpty())
        Partes << QStringLiteral("Código de recuperação dos backups:<br><b style=\"font-size: "
                                 "16px\">%1</b><br>Anote-o ou imprima-o e guarde-o em lugar "
                                 "seguro: ele não será mostrado de novo. Sem este código e sem a "
                                 "Orva Sistemas, os backups não podem ser abertos.")
                      .arg(Trabalho->CodigoNovo());
    // Warnings are HTML-escaped because the joined text is markup, with "<br>" between parts.
    for (const QString &Aviso : Trabalho->Avisos())
        Partes << QStringLiteral("<span style=\"color: #c00000\">%1</span>")
                      .arg(Aviso.toHtmlEscaped());
    fCifra->setText(Partes.join(QStringLiteral("<br>")));
    fCifra->show();
    ui->lblAgenda->hide();
    // The code is marked as shown only after it is on screen.
    if (!Trabalho->CodigoNovo().isEmpty())
        TCodigoRecuperacao::MostradoMarcar();
}

TfrmTerminoBackup::~TfrmTerminoBackup() = default;

QString TfrmTerminoBackup::Destino(QStringList &Texto)
{
    const QString Programa = TConfiguracao::Arquivo();
    // A writable program file is used as it is, and Texto gets no note.
    if (TConfiguracao::Gravavel())
        return Programa;
    const QString Usuario = TConfiguracao::UsuarioArquivo();
    // The user file's folder may not exist yet, and the copy needs it.
    QDir().mkpath(QFileInfo(Usuario).absolutePath());
    // Everything else the run needs (servers, pinned key, limits) comes along.
    QFile::remove(Usuario);
    // If the program's file does not exist, nothing is copied. A failed copy throws before any
    // login is written.
    if (QFileInfo(Programa).isFile() && !QFile::copy(Programa, Usuario))
        throw EOrvaErro(
            QStringLiteral("Não foi possível copiar as configurações de %1 para %2")
                .arg(QDir::toNativeSeparators(Programa), QDir::toNativeSeparators(Usuario)));
    // Restricts the user's settings file to its owner, since it is the schedule's own copy.
    QFile::setPermissions(Usuario, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Texto << QStringLiteral("O arquivo de configuração do programa (%1) não pode ser alterado por "
                            "este usuário: as configurações do backup agendado foram gravadas nas "
                            "configurações do usuário, em %2.")
                 .arg(QDir::toNativeSeparators(Programa), QDir::toNativeSeparators(Usuario));
    return Usuario;
}

void TfrmTerminoBackup::btnAgendarClick()
{
    const TOcupado Ocupado(*this);
    const TBDUsuario BD = TPassos::PassoObter<TfrmLoginBD>()->BDUsuario();
    const TBackupUsuario Servidor = TPassos::PassoObter<TfrmLoginBackup>()->BackupUsuario();
    QStringList Extras;
    TPassos::PassoObter<TfrmArquivosBackup>()->ArquivosObter(Extras);
    const TLoginsSalvos Logins = TLoginsSalvos::De(BD, Servidor, Extras);

    QStringList Texto;
    // Everything after this writes to Ini, so the schedule, the logins and the message all name
    // the same file.
    const QString Ini = Destino(Texto);
    // The logins are written before the passwords are stored. If the store then fails, the file
    // keeps them but the run is not registered.
    Logins.Gravar(Ini);
    Texto << QStringLiteral("Os logins foram gravados em %1.").arg(QDir::toNativeSeparators(Ini));
    try {
        // A locked store may ask its owner for the password: time enough to type it.
        const std::unique_ptr<TCofre> Cofre = TCofre::Sistema(120);
        Cofre->Gravar(Logins.BDSenhaChave(), BD.Senha());
        Cofre->Gravar(Logins.ServidorSenhaChave(), Servidor.Senha());
    } catch (const EOrvaErro &Erro) {
        Texto << QStringLiteral("%1 As senhas não foram guardadas e, sem elas, o backup não roda "
                                "sozinho: por isso ele não foi agendado.")
                     .arg(Erro.Mensagem());
        ui->lblAgenda->setText(QStringLiteral("O backup não foi agendado: o cofre de senhas do "
                                              "sistema não está disponível."));
        MensagemMostrar(Texto.join(QStringLiteral("\n\n")), TAplicacao::Titulo(), MB_ICONWARNING);
        return;
    }
    Texto << QStringLiteral("As senhas foram guardadas no cofre de senhas do sistema.");

    // Only the label uses this text (07:30 gives "07:30"); Registrar gets the QTime itself.
    const QString Hora = ui->edtHora->time().toString(QStringLiteral("HH:mm"));
    const TAgenda::TResultado Agenda =
        TAgenda::Registrar(ui->edtHora->time(), Ini, QCoreApplication::applicationFilePath());
    Texto << Agenda.Mensagem;
    ui->lblAgenda->setText(
        Agenda.Ativa ? QStringLiteral("Backup agendado para todos os dias às %1.").arg(Hora)
                     : QStringLiteral("O agendamento das %1 foi gravado, mas não está ativo; "
                                      "veja a mensagem.")
                           .arg(Hora));
    // Registration can succeed without being active; the warning icon and the label say so.
    MensagemMostrar(Texto.join(QStringLiteral("\n\n")), TAplicacao::Titulo(),
                    Agenda.Ativa ? MB_ICONINFORMATION : MB_ICONWARNING);
}
