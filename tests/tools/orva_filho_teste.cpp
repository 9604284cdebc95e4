// A child for the process runner's tests, the same on Linux and Windows (no shell there). It
// runs its arguments as commands, in order:
//   saida T / erro T    print T on standard output / error (in the locale's 8-bit code page)
//   repetir N T         print T N times on standard output
//   entrada ARQ         copy standard input to ARQ ("-": standard output)
//   pid ARQ             write its process id to ARQ
//   pasta               print its working folder and a line break
//   dormir MS           sleep
//   janela              print how it was asked to show its window ("1 0": told to hide it)
//   codigo N            exit with N
//   argumentos ...      print every following argument on a line of its own, in UTF-8
//   neto ...            run a copy of itself with the following arguments and wait for it
//   neto-solto ...      the same, without waiting and with no standard handles shared
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using Texto = std::string; // UTF-8

void Escrever(FILE *Saida, const Texto &Bytes)
{
    std::fwrite(Bytes.data(), 1, Bytes.size(), Saida);
    std::fflush(Saida);
}

#ifdef _WIN32
Texto Utf8(const std::wstring &Largo)
{
    const int N = WideCharToMultiByte(CP_UTF8, 0, Largo.c_str(), int(Largo.size()), nullptr, 0,
                                      nullptr, nullptr);
    Texto Bytes(size_t(N), '\0');
    WideCharToMultiByte(CP_UTF8, 0, Largo.c_str(), int(Largo.size()), Bytes.data(), N, nullptr,
                        nullptr);
    return Bytes;
}

std::wstring Largo(const Texto &Bytes)
{
    const int N = MultiByteToWideChar(CP_UTF8, 0, Bytes.c_str(), int(Bytes.size()), nullptr, 0);
    std::wstring L(size_t(N), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, Bytes.c_str(), int(Bytes.size()), L.data(), N);
    return L;
}

// What a console program prints on Windows: its ANSI code page.
Texto Local(const Texto &Bytes)
{
    const std::wstring L = Largo(Bytes);
    const int N =
        WideCharToMultiByte(CP_ACP, 0, L.c_str(), int(L.size()), nullptr, 0, nullptr, nullptr);
    Texto Ansi(size_t(N), '\0');
    WideCharToMultiByte(CP_ACP, 0, L.c_str(), int(L.size()), Ansi.data(), N, nullptr, nullptr);
    return Ansi;
}

// One argument as the C runtime reads it back: quotes around it when it has a blank or a quote
// or is empty, backslashes doubled before a quote.
std::wstring Citar(const std::wstring &Arg)
{
    if (!Arg.empty() && Arg.find_first_of(L" \t\"") == std::wstring::npos)
        return Arg;
    std::wstring R = L"\"";
    size_t Barras = 0;
    for (const wchar_t C : Arg) {
        if (C == L'\\') {
            ++Barras;
            continue;
        }
        R.append(C == L'"' ? 2 * Barras + 1 : Barras, L'\\');
        Barras = 0;
        R += C;
    }
    R.append(2 * Barras, L'\\');
    return R + L"\"";
}

int NetoRodar(const std::vector<Texto> &Args, bool Esperar)
{
    wchar_t Eu[MAX_PATH];
    GetModuleFileNameW(nullptr, Eu, MAX_PATH);
    std::wstring Linha = Citar(Eu);
    for (const Texto &Arg : Args)
        Linha += L" " + Citar(Largo(Arg));
    STARTUPINFOW Inicio = {};
    Inicio.cb = sizeof Inicio;
    PROCESS_INFORMATION Info = {};
    if (!CreateProcessW(Eu, Linha.data(), nullptr, nullptr, Esperar, 0, nullptr, nullptr, &Inicio,
                        &Info))
        return 120;
    CloseHandle(Info.hThread);
    DWORD Codigo = 0;
    if (Esperar) {
        WaitForSingleObject(Info.hProcess, INFINITE);
        GetExitCodeProcess(Info.hProcess, &Codigo);
    }
    CloseHandle(Info.hProcess);
    return int(Codigo);
}
#else
Texto Local(const Texto &Bytes)
{
    return Bytes;
}

int NetoRodar(const std::vector<Texto> &Args, bool Esperar)
{
    std::vector<char *> Argv{const_cast<char *>("/proc/self/exe")};
    for (const Texto &Arg : Args)
        Argv.push_back(const_cast<char *>(Arg.c_str()));
    Argv.push_back(nullptr);
    const pid_t Pid = ::fork();
    if (Pid < 0)
        return 120;
    if (Pid == 0) {
        if (!Esperar) {
            const int Nulo = ::open("/dev/null", O_RDWR);
            for (int Fd = 0; Fd < 3; ++Fd)
                ::dup2(Nulo, Fd);
        }
        ::execv("/proc/self/exe", Argv.data());
        ::_exit(127);
    }
    int Estado = 0;
    if (Esperar && ::waitpid(Pid, &Estado, 0) == Pid && WIFEXITED(Estado))
        return WEXITSTATUS(Estado);
    return 0;
}
#endif

bool Gravar(const Texto &Arquivo, const Texto &Bytes)
{
#ifdef _WIN32
    FILE *F = _wfopen(Largo(Arquivo).c_str(), L"wb");
#else
    FILE *F = std::fopen(Arquivo.c_str(), "wb");
#endif
    if (!F)
        return false;
    std::fwrite(Bytes.data(), 1, Bytes.size(), F);
    return std::fclose(F) == 0;
}

long Pid()
{
#ifdef _WIN32
    return long(GetCurrentProcessId());
#else
    return long(::getpid());
#endif
}

Texto Pasta()
{
#ifdef _WIN32
    wchar_t Buffer[MAX_PATH];
    return Utf8(std::wstring(Buffer, GetCurrentDirectoryW(MAX_PATH, Buffer)));
#else
    char Buffer[4096];
    return ::getcwd(Buffer, sizeof Buffer) ? Texto(Buffer) : Texto();
#endif
}

int EntradaCopiar(const Texto &Arquivo)
{
    FILE *Destino = Arquivo == "-" ? stdout : nullptr;
#ifdef _WIN32
    if (!Destino)
        Destino = _wfopen(Largo(Arquivo).c_str(), L"wb");
#else
    if (!Destino)
        Destino = std::fopen(Arquivo.c_str(), "wb");
#endif
    if (!Destino)
        return 121;
    char Bloco[65536];
    size_t Lidos;
    while ((Lidos = std::fread(Bloco, 1, sizeof Bloco, stdin)) > 0)
        std::fwrite(Bloco, 1, Lidos, Destino);
    std::fflush(Destino);
    if (Destino != stdout)
        std::fclose(Destino);
    return 0;
}

int Rodar(const std::vector<Texto> &Args)
{
    for (size_t I = 0; I < Args.size(); ++I) {
        const Texto &Ordem = Args[I];
        const auto Proximo = [&]() -> Texto { return I + 1 < Args.size() ? Args[++I] : Texto(); };
        if (Ordem == "saida") {
            Escrever(stdout, Local(Proximo()));
        } else if (Ordem == "erro") {
            Escrever(stderr, Local(Proximo()));
        } else if (Ordem == "repetir") {
            const long long Vezes = std::atoll(Proximo().c_str());
            const Texto Parte = Proximo();
            if (Parte.empty())
                continue;
            Texto Bloco;
            while (Bloco.size() < 65536)
                Bloco += Parte;
            const long long PorBloco = (long long)(Bloco.size() / Parte.size());
            for (long long Feitas = 0; Feitas < Vezes; Feitas += PorBloco)
                std::fwrite(Bloco.data(), 1,
                            Parte.size() * size_t(std::min(PorBloco, Vezes - Feitas)), stdout);
            std::fflush(stdout);
        } else if (Ordem == "entrada") {
            if (const int Codigo = EntradaCopiar(Proximo()))
                return Codigo;
        } else if (Ordem == "pid") {
            if (!Gravar(Proximo(), std::to_string(Pid()) + "\n"))
                return 122;
        } else if (Ordem == "pasta") {
            Escrever(stdout, Pasta() + "\n");
        } else if (Ordem == "dormir") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(Proximo().c_str())));
        } else if (Ordem == "janela") {
#ifdef _WIN32
            STARTUPINFOW Inicio = {};
            GetStartupInfoW(&Inicio);
            Escrever(stdout, std::to_string(Inicio.dwFlags & STARTF_USESHOWWINDOW) + " " +
                                 std::to_string(Inicio.wShowWindow) + "\n");
#endif
        } else if (Ordem == "codigo") {
            return std::atoi(Proximo().c_str());
        } else if (Ordem == "argumentos") {
            for (++I; I < Args.size(); ++I)
                Escrever(stdout, Args[I] + "\n");
        } else if (Ordem == "neto" || Ordem == "neto-solto") {
            return NetoRodar(std::vector<Texto>(Args.begin() + long(I) + 1, Args.end()),
                             Ordem == "neto");
        } else {
            Escrever(stderr, "ordem desconhecida: " + Ordem + "\n");
            return 125;
        }
    }
    return 0;
}

} // namespace

#ifdef _WIN32
// The wide arguments, as the C runtime splits the command line: what a program there reads.
int wmain(int argc, wchar_t *argv[])
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<Texto> Args;
    for (int I = 1; I < argc; ++I)
        Args.push_back(Utf8(argv[I]));
    return Rodar(Args);
}
#else
int main(int argc, char *argv[])
{
    return Rodar(std::vector<Texto>(argv + 1, argv + argc));
}
#endif
