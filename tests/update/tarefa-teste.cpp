// A real program for the update's program tasks, built for the system under test (a Windows
// .exe under Wine). Copied into a package under a task's name, it appends that name and its
// working folder to the file ORVA_TAREFA_MARCA names, and ends with the number the name holds
// ("falha3.exe" ends with 3, "atualiza.exe" with 0).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int, char **argv)
{
    const std::string Nome = std::filesystem::path(argv[0]).filename().string();
    int Codigo = 0;
    for (const char C : Nome)
        if (C >= '0' && C <= '9')
            Codigo = Codigo * 10 + (C - '0');
    if (const char *Marca = std::getenv("ORVA_TAREFA_MARCA")) {
        std::FILE *Arquivo = std::fopen(Marca, "ab");
        if (!Arquivo)
            return 100;
        std::fprintf(Arquivo, "%s %s\n", Nome.c_str(),
                     std::filesystem::current_path().string().c_str());
        std::fclose(Arquivo);
    }
    return Codigo;
}
