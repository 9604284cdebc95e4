#pragma once

#include "UErro.h"
#include "UPassoClasse.h"

#include <QPointer>
#include <QVector>
#include <QWidget>

#include <functional>
#include <vector>

class TfrmPasso;

// The step navigator: the page classes of the chosen task, the pages made so far, the next step.
class TPassos
{
public:
    TPassos() = delete;

    template <class T> static TfrmPassoClass Classe()
    {
        return [](QWidget *Dono) -> TfrmPasso * { return new T(Dono); };
    }
    template <class T> static void PassoIncluir() { PassoIncluir(Classe<T>()); }
    static void PassoIncluir(TfrmPassoClass Classe);

    // Hides Form and shows the next registered page; after the last one the program ends.
    static void Avancar(QWidget *Form);

    // The first page made so far that is a T (or derives from it).
    template <class T> static T *PassoObter()
    {
        for (const QPointer<TfrmPasso> &Passo : Passos())
            if (T *Encontrado = dynamic_cast<T *>(Passo.data()))
                return Encontrado;
        throw EOrvaErro(QStringLiteral("Passo não encontrado para obtenção de dados"));
    }

    static void PassoVoltar();
    // Back from Atual to the earlier page Destino, as it was left ("Tentar novamente"): the steps
    // after it are walked again, each page shown again with what it holds where it can be
    // (TfrmPasso::Reutilizavel).
    static void Voltar(QWidget *Atual, TfrmPasso *Destino);
    // Shows the task choice page, made by the class the program registered (OpcoesDefinir), and
    // runs the rest of the wizard.
    static void OpcoesMostrar(TfrmPasso *Origem);
    // The task choice page knows the tasks; the program registers it at start, as it registers
    // the task table.
    static void OpcoesDefinir(TfrmPassoClass Classe);

    // The main form owns every page.
    static QWidget *FormPrincipal();
    static void FormPrincipalDefinir(QWidget *Form);

    static int PassoAtual();
    static int ClassesQuantidade();
    // Back to the start state (TEstado::Redefinir() does it too).
    static void Reiniciar();

private:
    // The pages made so far, in step order (a slot may be empty).
    static const QVector<QPointer<TfrmPasso>> &Passos();
};
