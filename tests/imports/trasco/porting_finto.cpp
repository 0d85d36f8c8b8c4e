// A stand-in for the outside porting program and for the sibling programs of
// the family, driven by the environment the test gives it:
//   PORTING_FINTO_MODO      ok (default), zero, nessuno (no out file), vuoto
//                           (empty out file), codice (exit code 3), attesa
//                           (runs 30 s before answering)
//   PORTING_FINTO_DRIVE     the drive answered to /RetDriveZAVProc
//   PORTING_FINTO_REGISTRO  a file that receives one line per run: the
//                           arguments joined by "|"
//   PORTING_FINTO_CARTELLA  the porting folder, where a sibling program (run
//                           with /EXPOQuilvo=true) writes its filing file,
//                           named after the program's own file name + "2025"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

std::string Ambiente(const char* nome) {
    const char* v = std::getenv(nome);
    return v ? v : "";
}

std::string Valore(const std::vector<std::string>& argomenti, const std::string& chiave) {
    for (const std::string& a : argomenti)
        if (a.rfind(chiave, 0) == 0) return a.substr(chiave.size());
    return {};
}

bool Presente(const std::vector<std::string>& argomenti, const std::string& chiave) {
    for (const std::string& a : argomenti)
        if (a == chiave) return true;
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> argomenti(argv + 1, argv + argc);
    if (const std::string registro = Ambiente("PORTING_FINTO_REGISTRO"); !registro.empty()) {
        std::ofstream r(registro, std::ios::app);
        std::string riga = std::to_string(static_cast<long>(getpid())) + "|" + argv[0];
        for (const std::string& a : argomenti)
            riga += "|" + a;
        r << riga << "\n";
    }
    // The drive query always answers: the modes are for the imports.
    const std::string modo = Presente(argomenti, "/RetDriveZAVProc") ? "ok" : Ambiente("PORTING_FINTO_MODO");
    if (modo == "attesa" && !Presente(argomenti, "/RetDriveZAVProc"))
        std::this_thread::sleep_for(std::chrono::seconds(30));
    if (Presente(argomenti, "/EXPOQuilvo=true")) {
        std::string nome = argv[0];
        nome = nome.substr(nome.find_last_of('/') + 1);
        std::ofstream(Ambiente("PORTING_FINTO_CARTELLA") + nome + "2025") << "telematico\r\n";
        return modo == "codice" ? 3 : 0;
    }
    const std::string out = Valore(argomenti, "/NomeFileOut=");
    if (const std::string log = Valore(argomenti, "/NomeFileLog="); !log.empty())
        std::ofstream(log) << "log\r\n";
    if (!out.empty() && modo != "nessuno") {
        std::ofstream o(out);
        if (modo == "zero")
            o << "0\r\nerrore\r\n";
        else if (modo != "vuoto")
            o << "1\r\n";
        if (Presente(argomenti, "/RetDriveZAVProc")) o << Ambiente("PORTING_FINTO_DRIVE") << "\r\n";
    }
    return modo == "codice" ? 3 : 0;
}
