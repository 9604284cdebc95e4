#include "UCofre.h"

#include <QUuid>
#include <QtTest>

#include <windows.h>

#include <wincred.h>

namespace {

// The generic credentials Windows itself holds whose name mentions Chave.
int CredenciaisCom(const QString &Chave)
{
    DWORD Quantas = 0;
    PCREDENTIALW *Lista = nullptr;
    if (!CredEnumerateW(nullptr, 0, &Quantas, &Lista))
        return 0;
    int Achadas = 0;
    for (DWORD i = 0; i < Quantas; ++i)
        if (Lista[i]->Type == CRED_TYPE_GENERIC &&
            QString::fromWCharArray(Lista[i]->TargetName).contains(Chave))
            ++Achadas;
    CredFree(Lista);
    return Achadas;
}

} // namespace

// The saved logins' passwords in the Windows Credential Manager: kept, read back exactly,
// replaced, removed, and seen by Windows itself as one credential of the user's.
class tst_UCofreWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gravarLerRemover()
    {
        const std::unique_ptr<TCofre> Cofre = TCofre::Sistema(30);
        const QString Chave = QStringLiteral("teste-") + QUuid::createUuid().toString(QUuid::Id128);
        QVERIFY(!Cofre->Ler(Chave).has_value());

        const QString Senha = QStringLiteral("açúcar \" ' $(x) \\ ; # 日本 ");
        Cofre->Gravar(Chave, Senha);
        QCOMPARE(Cofre->Ler(Chave).value_or(QStringLiteral("<nenhuma>")), Senha);
        QCOMPARE(CredenciaisCom(Chave), 1);

        // A new password replaces the old one; no second credential.
        Cofre->Gravar(Chave, QStringLiteral("outra"));
        QCOMPARE(Cofre->Ler(Chave).value_or(QStringLiteral("<nenhuma>")), QStringLiteral("outra"));
        QCOMPARE(CredenciaisCom(Chave), 1);

        Cofre->Remover(Chave);
        QVERIFY(!Cofre->Ler(Chave).has_value());
        QCOMPARE(CredenciaisCom(Chave), 0);
        // Nothing kept there is not an error.
        Cofre->Remover(Chave);
    }
};

QTEST_GUILESS_MAIN(tst_UCofreWindows)
#include "tst_UCofreWindows.moc"
