/*
 * Carries VL amounts from the earlier layout to the present one, either as one SQL update on a
 * stored table or in memory on rows already read. Both roads follow the same list of moves and
 * take every amount from the row as it was before any move. Neither checks the layout itself, and
 * a second run would shift the amounts again, so NumerazioneVLPrecedente has to be asked first.
 */
#include "database/LibNumerazioneVL.h"

#include "framework/LibResUtils.h"

#include <QSet>

namespace {

constexpr int ID_RES_MODULI = 90;

qsizetype Posizione(const TColonneXML& colonne, const QString& nome) {
    for (size_t i = 0; i < colonne.size(); ++i)
        if (colonne[i].Nome.compare(nome, Qt::CaseInsensitive) == 0) return qsizetype(i);
    return -1;
}

// Numeric text counts by its value, so "0.00" is as empty as null or blanks; text that is no
// number counts as filled.
bool Valorizzato(const QVariant& v) {
    if (v.isNull()) return false;
    bool numero = false;
    const double d = v.toString().trimmed().toDouble(&numero);
    return numero ? d != 0 : !v.toString().trimmed().isEmpty();
}

} // namespace

const std::vector<TRigoRinumeratoVL>& RighiRinumeratiVL() {
    static const std::vector<TRigoRinumeratoVL> righi{
        {QStringLiteral("VL025001"), QStringLiteral("VL031001"), QStringLiteral("vl025001"),
         QStringLiteral("vl031001"), false},
        {QStringLiteral("VL012001"), QStringLiteral("VL025001"), QStringLiteral("vl012001"),
         QStringLiteral("vl025001"), false},
        {QStringLiteral("VL012002"), QStringLiteral("VL010001"), QStringLiteral("l12_2"),
         QStringLiteral("l10_08"), true},
    };
    return righi;
}

QString MarcatoreNumerazioneVL() {
    return QStringLiteral("vl031001");
}

QString IstruzioneNumerazioneVL() {
    QStringList assegnazioni;
    QStringList nuove;
    for (const TRigoRinumeratoVL& r : RighiRinumeratiVL())
        nuove << r.ColonnaNuova;
    for (const TRigoRinumeratoVL& r : RighiRinumeratiVL())
        assegnazioni << r.ColonnaNuova + QStringLiteral(" = ") +
                            (r.SeValorizzato
                                 ? QStringLiteral("case when coalesce(%1, 0) <> 0 then %1 else %2 end")
                                       .arg(r.ColonnaVecchia, r.ColonnaNuova)
                                 : r.ColonnaVecchia);
    // vl025001 is both source and destination, so it is not zeroed: with vl012001 = 100 and
    // vl025001 = 40 the row ends with 0, 100 and vl031001 = 40.
    for (const TRigoRinumeratoVL& r : RighiRinumeratiVL())
        if (!nuove.contains(r.ColonnaVecchia)) assegnazioni << r.ColonnaVecchia + QStringLiteral(" = 0");
    return QStringLiteral("update %1 set ") + assegnazioni.join(QStringLiteral(", "));
}

QString TabellaNumerazioneVL() {
    return GetNomeTabellaRes(ID_RES_MODULI, 0);
}

bool NumerazioneVLPrecedente(const TColonneXML& colonne) {
    // An empty column list tells nothing about the layout and answers false.
    return !colonne.empty() && Posizione(colonne, MarcatoreNumerazioneVL()) < 0;
}

void SpostaRigheNumerazioneVL(TColonneXML& colonne, std::vector<QVariantList>& righe) {
    struct TSpostamento {
        qsizetype Da;
        qsizetype A;
        bool SeValorizzato;
    };
    std::vector<TSpostamento> spostamenti;
    for (const TRigoRinumeratoVL& r : RighiRinumeratiVL()) {
        const qsizetype da = Posizione(colonne, r.ColonnaVecchia);
        if (da < 0) continue;
        qsizetype a = Posizione(colonne, r.ColonnaNuova);
        if (a < 0) {
            // Appending at the end keeps the positions already collected valid; each row must hold
            // one value per column for the new value to land there.
            TColonnaXML nuova = colonne[size_t(da)];
            nuova.Nome = r.ColonnaNuova;
            colonne.push_back(nuova);
            a = qsizetype(colonne.size()) - 1;
            for (QVariantList& riga : righe)
                riga.append(QVariant());
        }
        spostamenti.push_back({da, a, r.SeValorizzato});
    }
    // Built from the moves really found: without vl012001 nothing refills vl025001, which is then
    // zeroed.
    QSet<qsizetype> destinazioni;
    for (const TSpostamento& s : spostamenti)
        destinazioni.insert(s.A);
    for (QVariantList& riga : righe) {
        const QVariantList prima = riga;
        for (const TSpostamento& s : spostamenti)
            if (!s.SeValorizzato || Valorizzato(prima.value(s.Da))) riga[s.A] = prima.value(s.Da);
        for (const TSpostamento& s : spostamenti)
            if (!destinazioni.contains(s.Da)) riga[s.Da] = 0;
    }
}
