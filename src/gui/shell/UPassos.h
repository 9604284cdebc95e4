#pragma once

#include "UErro.h"

#include <QPointer>
#include <QVector>
#include <QWidget>

#include <functional>
#include <vector>

class TfrmPasso;

// A page class as the navigator keeps it: it makes a page of that class for an owner.
using TfrmPassoClass = std::function<TfrmPasso *(QWidget *Dono)>;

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
        for (const QPointer<TfrmPasso> &Passo : fPassos)
            if (T *Encontrado = dynamic_cast<T *>(Passo.data()))
                return Encontrado;
        throw EOrvaErro(QStringLiteral("Passo não encontrado para obtenção de dados"));
    }

    static void PassoVoltar();
    static void OpcoesMostrar(TfrmPasso *Origem);

    // The main form owns every page.
    static QWidget *FormPrincipal();
    static void FormPrincipalDefinir(QWidget *Form);

    static int PassoAtual() { return fPassoAtual; }
    static int ClassesQuantidade() { return int(fClasses.size()); }
    // Back to the start state, for tests.
    static void Reiniciar();

private:
    static std::vector<TfrmPassoClass> fClasses;
    static QVector<QPointer<TfrmPasso>> fPassos;
    static int fPassoAtual;
    static QPointer<QWidget> fFormPrincipal;
};
