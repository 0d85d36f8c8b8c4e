/*
 * Turns the fields of a mask into the SQL statements and bound values that read and write its row.
 * PianoRiga composes the texts into a plan and hands back the same plan while table, kind and
 * written fields stay the same; ValoriRiga then lists the values in the plan's column order. For a
 * recalculation, ColonneCambiate picks the columns that differ from the row read and UpdateColonne
 * gives the shorter update for them. Everything rests on one index: position k in Colonne,
 * TipiColonne, PosLetta and the list of values is the same column.
 */
#include "masks/LibMaskRiga.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibStatoCompilazione.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibStringUtils.h"
#include "masks/LibMaschera.h"
#include "masks/LibMaskObjList.h"
#include "masks/LibMaskValori.h"

#include <QDateTime>

#include <cmath>

// A quote inside the name is doubled: a"b becomes "a""b".
QString NomeColonnaSql(const QString& nome) {
    QString n = nome;
    return u'"' + n.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QVariant ValoreDaCampo(const TMaskObj& campo) {
    const TResInfoData& d = campo.ResInfoData();
    switch (d.TipoCampo.toUpper().unicode()) {
    case u'$':
    case u'E':
    case u'N': {
        // An amount past 2^53 goes as the integer its text writes.
        const double numero = campo.AsFloat();
        qint64 euro = 0;
        // A double cannot hold every integer of this size: 9007199254740993 would become
        // 9007199254740992. When the text gives no exact integer, the double is used after all.
        if (std::fabs(numero) >= MaskValori::LIMITE_INTERI_ESATTI && campo.AsImportoEsatto(euro))
            return QVariant(qlonglong(euro));
        return numero;
    }
    case u'A':
        return campo.TipoInput == TIPO_INPUT_DATA_AAAA_MM_GG ? ConvDataToAAAAMMGG(campo.AsString())
                                                             : campo.AsString();
    case u'D': {
        const QString data = campo.AsString();
        return IsDataValida(data) ? data : QString();
    }
    case u'M':
        return campo.AsString();
    case u'S':
        return campo.AsInteger();
    default:
        GeneraEccezioneRighe({QStringLiteral("Campo non valido: ") + QString(d.TipoCampo)},
                             QStringLiteral("ScriviCampi"));
    }
}

// Posizione counts from 1, so the field at index 4 must declare 5. Loading takes the columns by
// position, and a shift would put a value into the neighbouring field.
void ControllaPosizioneCampo(const TMaskObj& campo, int indice) {
    const TResInfoData& d = campo.ResInfoData();
    if (d.Posizione != indice + 1)
        GeneraEccezioneRighe({QStringLiteral("Nome campo disallineato: ") + d.NomeCampo,
                              QStringLiteral("Posizione Res: ") + QString::number(indice)},
                             QStringLiteral("ScriviCampi"));
}

bool CampoScritto(const TMaskObj& campo) {
    return !campo.ResInfoData().NomeCampo.isEmpty() && campo.TipoInput != TIPO_INPUT_NONE;
}

// Gives the plan for the current table, composing it only when the kept one no longer fits. Null
// means that the table is unknown; a missing connection throws.
std::shared_ptr<const TPianoRiga> TMaschera::PianoRiga() {
    if (!UniDB || !UniDB->Connesso()) throw Exception(QStringLiteral("Connessione al database non attiva"));
    auto info = UniDB->InfoTabella(CurrNomeTabella);
    if (!info) {
        m_piano.reset();
        return nullptr;
    }
    // The fields written can change while the mask lives (program code may
    // take a field's input type away): a cheap pass tells whether the
    // columns written are still those of the plan.
    const TMaskObjList& campi = MaskObjList();
    m_campiScritti.clear();
    for (int i = 0; i < campi.Count(); ++i)
        if (CampoScritto(campi[i])) m_campiScritti.push_back(i);
    const bool conElementi = FTipoQuadro == tqElementi;
    // The sizes are compared first because std::equal, given only the start of the second range,
    // would read past a shorter one. Handing back the same pointer matters: ScriviRecord writes
    // only the changed columns when the plan is the very one the row was read with.
    if (m_piano && m_piano->Info == info && m_piano->Tabella == CurrNomeTabella &&
        m_piano->ConElementi == conElementi && m_piano->Campi.size() == m_campiScritti.size() &&
        std::equal(m_campiScritti.begin(), m_campiScritti.end(), m_piano->Campi.begin(),
                   [](int i, const TCampoScritto& c) { return i == c.Campo; }))
        return m_piano;

    // A new object instead of a change to the old one, which m_pianoLetto or m_pianoScritto may
    // still hold along with a row in its shape.
    auto p = std::make_shared<TPianoRiga>();
    p->Info = info;
    p->Tabella = CurrNomeTabella;
    p->ConElementi = conElementi;
    // Starts with a space because it is appended straight to the statements.
    const QString chiave =
        conElementi ? QStringLiteral(" where key1 = ? and key2 = ?") : QStringLiteral(" where key1 = ?");
    QStringList lette;
    lette.reserve(qsizetype(info->Colonne.size()));
    p->Nomi.reserve(qsizetype(info->Colonne.size()));
    for (const TCampoDef& c : info->Colonne) {
        lette << NomeColonnaSql(c.Nome);
        p->Nomi << c.Nome.toLower();
    }
    p->Select = QStringLiteral("select ") + lette.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
                CurrNomeTabella + chiave;
    if (conElementi)
        p->SelectElementi = QStringLiteral("select ") + lette.join(QStringLiteral(", ")) +
                            QStringLiteral(" from ") + CurrNomeTabella + QStringLiteral(" where key1 = ?");

    p->Campi.reserve(m_campiScritti.size());
    // The fields go in first, so that Campi[k] and Colonne[k] are the same column; ValoriRiga
    // relies on it.
    for (int i : m_campiScritti) {
        ControllaPosizioneCampo(campi[i], i);
        const QString nome = campi[i].ResInfoData().NomeCampo.toLower();
        p->Campi.push_back({i, info->Tipo(nome)});
        p->Colonne << nome;
        p->TipiColonne.push_back(info->Tipo(nome));
    }
    // Finds a column or appends it, so that none is named twice in a statement. With ten fields, a
    // key1 that is the first of them gives 0; a key1 that is no field is added and gives 10.
    auto posizione = [&](const QString& nome) {
        const qsizetype i = p->Colonne.indexOf(nome);
        if (i >= 0) return int(i);
        p->Colonne << nome;
        p->TipiColonne.push_back(info->Tipo(nome));
        return int(p->Colonne.size()) - 1;
    };
    p->PosKey1 = posizione(QStringLiteral("key1"));
    if (conElementi) p->PosKey2 = posizione(QStringLiteral("key2"));
    // A table of codes has no status columns; a table without them keeps its
    // rows as they are.
    if (FTipoQuadro != tqFuoriSQ) {
        // The stamp is the server's time, taken by the statement itself; a
        // column of another kind than text (made by hand) gets this
        // workstation's, converted as before.
        if (info->Contiene(QStringLiteral("ultmoddate")) &&
            !p->Colonne.contains(QStringLiteral("ultmoddate"))) {
            // Reached only when no field writes the stamp: a field's own value stands, and the
            // column is not named twice.
            const TTipoCampo tipo = info->Tipo(QStringLiteral("ultmoddate"));
            if (tipo == tcText || tipo == tcMemo)
                p->Momento = UniDB->Dialetto().MomentoModifica();
            else
                p->PosUltmoddate = posizione(QStringLiteral("ultmoddate"));
        }
        if (info->Contiene(QStringLiteral("newstatus")))
            p->PosNewstatus = posizione(QStringLiteral("newstatus"));
        if (info->Contiene(QStringLiteral("username")))
            p->PosUsername = posizione(QStringLiteral("username"));
    }
    QStringList scritte;
    scritte.reserve(p->Colonne.size());
    for (const QString& c : p->Colonne)
        scritte << NomeColonnaSql(c);
    p->PosLetta.reserve(size_t(p->Colonne.size()));
    for (const QString& c : p->Colonne)
        p->PosLetta.push_back(info->Posizioni.value(c, -1));
    const QString stamp = p->Momento.isEmpty() ? QString() : QStringLiteral(", ultmoddate = ") + p->Momento;
    // For Colonne {a, key1} and a stamp this gives: set "a" = ?, "key1" = ?, ultmoddate = Momento
    // where key1 = ?. The key is thus bound twice, once among the values and once at the end.
    p->Update = QStringLiteral("update ") + CurrNomeTabella + QStringLiteral(" set ") +
                scritte.join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ?") + stamp + chiave;
    // One placeholder per column: the repeated part gives one fewer and the last "?" completes it.
    // Colonne holds at least key1, so the count never drops below zero. The stamp is part of the
    // text and has no placeholder.
    p->Insert = QStringLiteral("insert into ") + CurrNomeTabella + QStringLiteral(" (") +
                scritte.join(QStringLiteral(", ")) +
                (p->Momento.isEmpty() ? QString() : QStringLiteral(", ultmoddate")) +
                QStringLiteral(") values (") + QStringLiteral("?, ").repeated(p->Colonne.size() - 1) +
                QStringLiteral("?") + (p->Momento.isEmpty() ? QString() : QStringLiteral(", ") + p->Momento) +
                QStringLiteral(")");
    p->Chiave = chiave;
    // Stored only once complete: a misaligned field throws earlier and leaves the previous plan in
    // place.
    m_piano = std::move(p);
    return m_piano;
}

// The keys are arguments and not read from the mask, because Duplica writes the shown fields under
// another taxpayer or element number.
QVariantList TMaschera::ValoriRiga(const TPianoRiga& piano, const QString& key1, int32_t key2) const {
    const TMaskObjList& campi = MaskObjList();
    QVariantList valori(piano.Colonne.size());
    for (size_t k = 0; k < piano.Campi.size(); ++k)
        valori[qsizetype(k)] =
            ValorePerColonna(piano.Campi[k].TipoColonna, ValoreDaCampo(campi[piano.Campi[k].Campo]));
    // A position of -1 means that the plan does not write the column, and the value is dropped.
    auto metti = [&](int pos, const QVariant& valore) {
        if (pos >= 0) valori[pos] = ValorePerColonna(piano.TipiColonne[size_t(pos)], valore);
    };
    // Set after the fields, so that the keys win over what a field of the same name holds.
    metti(piano.PosKey1, key1);
    metti(piano.PosKey2, key2);
    if (piano.PosUltmoddate >= 0)
        metti(piano.PosUltmoddate, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmm")));
    // Both flags together give "RM", neither gives an empty text.
    QString stato;
    if (FQuadroDaRivedere) stato += u'R';
    if (FCalcoloManuale) stato += u'M';
    metti(piano.PosNewstatus, stato);
    metti(piano.PosUsername, UtenteUltimaModifica());
    return valori;
}

// The reference points into the cache and holds until a later call empties it, so it must be used
// before another set is asked for. The list must not be empty, or the update would have nothing to
// set.
const QString& TPianoRiga::UpdateColonne(const std::vector<int>& colonne) const {
    const auto trovato = m_update.find(colonne);
    if (trovato != m_update.end()) return trovato->second;
    // A handful of sets is what a recalculation meets; more are kept no longer.
    if (m_update.size() >= 16) m_update.clear();
    QString sql = QStringLiteral("update ") + Tabella + QStringLiteral(" set ");
    for (size_t k = 0; k < colonne.size(); ++k) {
        if (k > 0) sql += QStringLiteral(", ");
        // Values must be bound in the order of colonne, followed by the keys.
        sql += NomeColonnaSql(Colonne[colonne[k]]) + QStringLiteral(" = ?");
    }
    if (!Momento.isEmpty()) sql += QStringLiteral(", ultmoddate = ") + Momento;
    return m_update.emplace(colonne, sql + Chiave).first->second;
}

int TPianoRiga::PosizioneColonna(const QString& nome) const {
    // Filled at the first request, which must therefore come after the plan is complete: columns
    // added later would not be found.
    if (m_posizioni.isEmpty())
        for (qsizetype i = 0; i < Colonne.size(); ++i)
            m_posizioni.insert(Colonne[i], int(i));
    return m_posizioni.value(nome, -1);
}

namespace {
// A stored value the column's range no longer admits (written by an earlier
// version) differs from any value that can be written.
bool UgualeAlLetto(TTipoCampo tipo, const QVariant& letto, const QVariant& valore) {
    // The stored value goes through the same conversion as the new one, so that the two are
    // compared in the same form.
    try {
        return ValorePerColonna(tipo, letto) == valore;
    } catch (const EConvertError&) {
        return false;
    }
}
} // namespace

// The indexes come out in ascending order, so the same set of columns finds the same text in
// UpdateColonne. If only column 1 differs and username is column 2, the result is {1, 2}.
std::vector<int> ColonneCambiate(const TPianoRiga& piano, const QVariantList& valori,
                                 const QVariantList& letta) {
    std::vector<int> cambiate;
    for (int k = 0; k < int(piano.Colonne.size()); ++k) {
        // A column that was not read has nothing to compare with and is written. The range is
        // tested before letta is indexed.
        const int l = piano.PosLetta[size_t(k)];
        const bool stato = k == piano.PosUltmoddate || k == piano.PosNewstatus || k == piano.PosUsername;
        if (stato || l < 0 || l >= letta.size() || letta[l].isNull() ||
            !UgualeAlLetto(piano.TipiColonne[size_t(k)], letta[l], valori[k]))
            cambiate.push_back(k);
    }
    // Nothing differs and no status column: the key alone, so that the
    // write still tells whether the row is there.
    if (cambiate.empty()) cambiate.push_back(piano.PosKey1);
    return cambiate;
}
