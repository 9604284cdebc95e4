#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Receives packing/unpacking progress; may throw (EOrvaCancelado) to stop the work.
class T7ZipProgress
{
public:
    virtual ~T7ZipProgress() = default;
    virtual void Progress(qint64 Value, qint64 MaxValue) = 0;
};

// Told where Compactar's 7-Zip writes the archive while it runs, and when it stopped writing:
// always, before the archive takes its final name or is removed. Parou must not throw.
class T7ZipEscrita
{
public:
    virtual ~T7ZipEscrita() = default;
    virtual void Comecou(const QString &Caminho) = 0;
    virtual void Parou(bool Sucesso) noexcept = 0;
};

// Reads 7-Zip's "-bsp1" output as it arrives, in blocks cut anywhere. 7-Zip redraws its progress
// line between backspaces, even through a pipe ("\b\b\b\b  45% 3 + arquivo"): a percent counts
// only at the start of such a segment (after a backspace, CR or LF, blanks skipped), never one
// from the middle of a line. A few bytes of state, whatever the output's length.
class T7ZipPercentual final
{
public:
    // The last percent (0 to 100) completed in Bloco, or -1.
    int Ler(const QByteArray &Bloco);

private:
    enum class TPosicao
    {
        Inicio,  // at the start of a segment
        Digitos, // reading the digits of a possible percent
        Meio     // elsewhere in a line: nothing counts until the next segment
    };
    TPosicao fPosicao = TPosicao::Inicio;
    int fDigitos = 0;
    int fValor = 0;
};

// One item of an archive as 7-Zip lists it: its path in the archive's own bytes ("/"
// separated, as 7-Zip prints it in UTF-8), and whether it is a folder.
struct T7ZipItem
{
    QByteArray Caminho;
    bool Pasta = false;
};

// 7z archives through the 7-Zip program (7zz, 7z or 7za on PATH).
class T7Zip
{
public:
    T7Zip() = default;
    T7Zip(const T7Zip &) = delete;
    T7Zip &operator=(const T7Zip &) = delete;

    // Files go to the archive's root, directories as whole trees under their own name.
    // An existing ArquivoNome is replaced; the archive is readable by the user only.
    void Compactar(const QStringList &Arquivos, const QString &ArquivoNome,
                   const QString &Senha = QString());
    void Compactar(const QString &Arquivo, const QString &ArquivoNome,
                   const QString &Senha = QString());
    // Unpacks every item into DiretorioDestino (made if missing); a ".001" volume opens its set.
    // Nothing there is overwritten: an item of the archive's root whose name is taken gets the
    // numbered name ("leia (2).txt", "fotos (2)"). The archive is unpacked into a hidden folder
    // (in this run's private folder when on the same disk, else beside) first, so a failed or
    // stopped run leaves nothing half-made; an archive whose items do not fit in the disk's free
    // space is refused before anything is written.
    void Extrair(const QString &ArquivoNome, const QString &DiretorioDestino,
                 const QString &Senha = QString());

    // Every item of the archive ("l -slt"), Senha on 7-Zip's input for encrypted headers. Names
    // come back as bytes, so a name that is not valid UTF-8 is seen as it is; folders are
    // separated by "/" on every system.
    QList<T7ZipItem> Listar(const QString &ArquivoNome, const QString &Senha = QString());

    // Observers are not owned.
    void RegisterProgress(T7ZipProgress *Progress);
    void EscritaAcompanhar(T7ZipEscrita *Escrita) { fEscrita = Escrita; }

    // 7-Zip's compression level for Compactar, 0 (store only) to 9; NivelPadrao leaves 7-Zip's
    // own default. Out of range raises EOrvaErro.
    static constexpr int NivelPadrao = -1;
    void NivelDefinir(int Nivel);
    int Nivel() const { return fNivel; }
    // A 7z archive made by Compactar with a password hides its item names too ("-mhe=on"):
    // without the password nothing about it but its size can be read.
    void NomesOcultar(bool Ocultar) { fNomesOcultos = Ocultar; }

    // Shifts both right by 8 bits until MaxValue is at most 255: what observers receive.
    static void Escalar(qint64 &Value, qint64 &MaxValue);
    // The 7-Zip program beside ours, else on PATH; raises EOrvaErro when there is none or it is
    // older than VersaoMinima.
    static QString ProgramaLocalizar();
    static constexpr int VersaoMinima = 21;
    // 7-Zip's own reason in what it printed: the distinct lines in order, without progress
    // redraws and prompts, at most 12 of them.
    static QString Motivo(const QString &Saida);

private:
    void ProgressoAvisar(qint64 Value, qint64 MaxValue);
    // Raises EOrvaErro, before anything is written, when the archive's items (as 7-Zip lists
    // them) do not fit in the free space of Pasta's disk.
    static void EspacoConferir(const QString &Programa, const QString &Origem, const QString &Senha,
                               const QString &Pasta);

    QList<T7ZipProgress *> fProgressList;
    T7ZipEscrita *fEscrita = nullptr;
    int fNivel = NivelPadrao;
    bool fNomesOcultos = false;
};
