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
    void Extrair(const QString &ArquivoNome, const QString &DiretorioDestino,
                 const QString &Senha = QString());

    // Observers are not owned.
    void RegisterProgress(T7ZipProgress *Progress);

    // Shifts both right by 8 bits until MaxValue is at most 255: what observers receive.
    static void Escalar(qint64 &Value, qint64 &MaxValue);
    // The 7-Zip program beside ours, else on PATH; raises EOrvaErro when there is none or it is
    // older than VersaoMinima.
    static QString ProgramaLocalizar();
    static constexpr int VersaoMinima = 21;

private:
    void ProgressoAvisar(qint64 Value, qint64 MaxValue);

    QList<T7ZipProgress *> fProgressList;
};
