/*
 * Feeds each byte of a block through a three-state scanner whose position, digit count and value
 * persist across calls, so a percent split between two blocks is still read; Ler returns the last
 * complete one.
 */
#include "U7Zip.h"

int T7ZipPercentual::Ler(const QByteArray &Bloco)
{
    int Ultimo = -1;
    for (const char C : Bloco) {
        // A separator restarts a segment even in the middle of digits, so "4\b5%" yields 5, not
        // 45.
        if (C == '\b' || C == '\r' || C == '\n') {
            fPosicao = TPosicao::Inicio;
            continue;
        }
        switch (fPosicao) {
        case TPosicao::Inicio:
            if (C >= '0' && C <= '9') {
                fPosicao = TPosicao::Digitos;
                fDigitos = 1;
                fValor = C - '0';
            } else if (C != ' ' && C != '\t' && C != '\f' && C != '\v') {
                fPosicao = TPosicao::Meio;
            }
            break;
        case TPosicao::Digitos:
            // At most three digits are kept: "100%" counts, a fourth digit ends the number, and a
            // value over 100 such as "250%" is ignored.
            if (C >= '0' && C <= '9' && fDigitos < 3) {
                ++fDigitos;
                fValor = fValor * 10 + (C - '0');
            } else {
                if (C == '%' && fValor <= 100)
                    Ultimo = fValor;
                fPosicao = TPosicao::Meio;
            }
            break;
        case TPosicao::Meio:
            break;
        }
    }
    return Ultimo;
}
