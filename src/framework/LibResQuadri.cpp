/*
 * Finds the columns of a quadro by scanning the sections of the loaded definition afresh on every
 * call; nothing is cached here. Both sides of a comparison are trimmed and upper-cased. A table
 * that is not loaded gives an empty result or false, without a report.
 */
#include "framework/LibResQuadri.h"

#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"

namespace {
const QString kQuadro = QStringLiteral("Quadro");
} // namespace

std::vector<TCampoQuadro> CampiDelQuadro(int idRes, const QString& quadro) {
    std::vector<TCampoQuadro> campi;
    // EsisteIdRes is asked first because GetResInfo reports an id that has no definition, while
    // here that case is an ordinary empty answer.
    const TResInfo* res = EsisteIdRes(idRes) ? GetResInfo(idRes, 0) : nullptr;
    if (!res || quadro.trimmed().isEmpty()) return campi;
    const QString cercato = quadro.trimmed().toUpper();
    const TMemIniFile& ini = res->MemIniFile();
    for (const QString& sezione : res->Sections()) {
        if (ini.ReadString(sezione, kQuadro, QString()).trimmed().toUpper() != cercato) continue;
        campi.push_back({sezione, ini.ReadInteger(sezione, QStringLiteral("IdMask"), 0)});
    }
    return campi;
}

QStringList ColonneDelQuadro(int idRes, const QString& quadro) {
    QStringList colonne;
    for (const TCampoQuadro& c : CampiDelQuadro(idRes, quadro))
        colonne << c.Colonna;
    return colonne;
}

QStringList QuadriDellaTabella(int idRes) {
    QStringList quadri;
    const TResInfo* res = EsisteIdRes(idRes) ? GetResInfo(idRes, 0) : nullptr;
    if (!res) return quadri;
    for (const QString& sezione : res->Sections()) {
        const QString q = res->MemIniFile().ReadString(sezione, kQuadro, QString()).trimmed().toUpper();
        if (!q.isEmpty() && !quadri.contains(q)) quadri << q;
    }
    return quadri;
}

bool IsQuadroAbolito(int idRes, const QString& quadro) {
    const QString aboliti =
        ReadStringRes(idRes, QStringLiteral("globale"), QStringLiteral("QuadriAboliti"), QString());
    const QString cercato = quadro.trimmed().toUpper();
    if (cercato.isEmpty()) return false;
    // With "QuadriAboliti=VE, vf" the parts are "VE" and " vf"; trimming and upper-casing each
    // part lets "VF" match the second.
    for (const QString& q : aboliti.split(u',', Qt::SkipEmptyParts))
        if (q.trimmed().toUpper() == cercato) return true;
    return false;
}
