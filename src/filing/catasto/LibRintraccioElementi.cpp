/*
 * Matches the property units of a cadastral list against the elements stored for a taxpayer, then
 * copies the chosen units into the open mask or into the element table. Both paths start from
 * CreaElencoImmobiliConElementoCorrispondente, which marks each unit with a stored element number
 * or "Nuovo". The update path puts one row into mask fields and writes nothing to the database;
 * the add path locks the table, then updates or inserts the ticked rows. Land and buildings share
 * the same code, with the differences held in the column lists and in Testi.
 * RegistraRintraccioImmobili publishes the entry points through ServiziRintraccioImmobili.
 */
#include "filing/catasto/LibRintraccioElementi.h"

#include "database/LibDB.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTemporanee.h"
#include "filing/catasto/LibDBGridVariazImmobiliForm.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"
#include "masks/LibMaschera.h"
#include "masks/LibMaskComandi.h"
#include "masks/LibMaskInterfaccia.h"
#include "widgets/LibDBGridForm.h"
#include "widgets/LibSelectForm.h"

#include <QHash>
#include <QRandomGenerator>

#include <utility>
#include <vector>

namespace {

// One target column: where its value comes from in the unit list.
enum TConversione : uint8_t { cvTesto, cvImporto, cvPossesso };
// Sorgente is null for cvPossesso entries, because the percentage is worked out from the ownership
// text and not copied from a column; such an entry must never reach the plain column lookup in
// ValoreColonna.
struct TColonnaElemento {
    const char* Destinazione;
    const char* Sorgente;
    TConversione Conversione;
};

// Columns written by both the update and the creation, in order.
const std::vector<TColonnaElemento>& ColonneComuni(int tipo) {
    // The ownership percentage fills both possesso and possesso1_. A column added here reaches the
    // mask, the update and the insert at once, because the three walk this same list.
    static const std::vector<TColonnaElemento> terreni{
        {"codicecomu", "Codice_comune", cvTesto},
        {"sezione", "Ubicazione_sezione", cvTesto},
        {"foglio", "Foglio", cvTesto},
        {"numero", "Mappale", cvTesto},
        {"partitacat", "Partita", cvTesto},
        {"qualita", "Categoria", cvTesto},
        {"valoreagr", "Rendita_agraria", cvImporto},
        {"valoredom", "Rendita_dominicale", cvImporto},
        {"possesso", nullptr, cvPossesso},
        {"possesso1_", nullptr, cvPossesso},
    };
    // Rendita_catastale is listed twice on purpose of the two targets, rendita and renditair,
    // which therefore receive the same amount.
    static const std::vector<TColonnaElemento> fabbricati{
        {"codicecomu", "Codice_comune", cvTesto},
        {"indirizzo", "Ubicazione", cvTesto},
        {"sezione", "Ubicazione_sezione", cvTesto},
        {"foglio", "Foglio", cvTesto},
        {"numero", "Mappale", cvTesto},
        {"subalterno", "Sub", cvTesto},
        {"categoriac", "Categoria_codice", cvTesto},
        {"rendita", "Rendita_catastale", cvImporto},
        {"renditair", "Rendita_catastale", cvImporto},
        {"possesso", nullptr, cvPossesso},
        {"possesso1_", nullptr, cvPossesso},
    };
    // Any type other than tiTerreni is treated as buildings, the same rule that Testi follows.
    return tipo == tiTerreni ? terreni : fabbricati;
}

// Testi fills these members by position and they are all QString, so changing their order here
// without changing both initialisers would still compile and would swap texts, column name and
// prefix.
struct TTesti {
    QString Nessuno, TitoloAggiorna, TitoloAggiungi, Domanda, Funzione, FunzioneAggiungi, CampoId, PrefissoId;
};

// Besides the messages, this carries two values that affect stored data: CampoId, the identifier
// column, and PrefissoId, the start of each new identifier.
TTesti Testi(int tipo) {
    if (tipo == tiTerreni)
        return {QStringLiteral("Nessun terreno presente in visura"),
                QStringLiteral("Aggiorna terreno da elenco visura catastale"),
                QStringLiteral("Aggiungi terreno da elenco visura catastale"),
                QStringLiteral("I terreni non presenti nell'archivio verranno inseriti."),
                QStringLiteral("AggiornaTerrenoDaRintraccioImmobili"),
                QStringLiteral("AggiungiTerreniDaElencoImmobili"),
                QStringLiteral("idterreno"),
                QStringLiteral("TE")};
    return {QStringLiteral("Nessun fabbricato presente in visura"),
            QStringLiteral("Aggiorna fabbricato da elenco visura catastale"),
            QStringLiteral("Aggiungi fabbricato da elenco visura catastale"),
            QStringLiteral("I fabbricati non presenti nell'archivio verranno inseriti."),
            QStringLiteral("AggiornaFabbricatoDaRintraccioImmobili"),
            QStringLiteral("AggiungiFabbricatiDaElencoImmobili"),
            QStringLiteral("idfabbrica"),
            QStringLiteral("FB")};
}

// The value of a target column from the current row of the list.
QString ValoreColonna(const TColonnaElemento& c, TDataSet* riga) {
    // The ownership case has to come first, since Sorgente is null for it. A text such as
    // "Proprieta' 1/2" gives "50".
    if (c.Conversione == cvPossesso)
        return GetPercentualePossesso(riga->FieldByName(QStringLiteral("Titolarit\u00e0"))->AsString());
    const QString v = riga->FieldByName(QString::fromLatin1(c.Sorgente))->AsString();
    // Amounts change from a decimal point to a comma, so "123.45" becomes "123,45", the form used
    // in the mask fields and parsed again by ValorePerTabella.
    return c.Conversione == cvImporto ? QString(v).replace(u'.', u',') : v;
}

// The value bound for a column of the element table: numbers for numeric
// columns (the list writes them with the decimal comma), the text otherwise.
QVariant ValorePerTabella(const TInfoTabella& info, const QString& colonna, const QString& valore) {
    // The type of the column in the actual table decides the conversion, not the TConversione of
    // the entry, so a text entry such as foglio is still bound as a number where the table
    // declares it numeric.
    switch (info.Tipo(colonna)) {
    case tcFloat:
    case tcInteger:
    case tcPercent:
    case tcExtended: {
        // A blank becomes an empty QVariant and not 0, which keeps a missing amount distinct from
        // a real zero. Text that StrToNumero rejects ends the same way.
        if (valore.trimmed().isEmpty()) return QVariant();
        double d = 0;
        return StrToNumero(valore, &d) ? QVariant(d) : QVariant();
    }
    default:
        return valore;
    }
}

// Builds the text by which a listed unit and a stored element are compared. Case and trailing
// spaces are ignored, leading spaces are not: "AB " and "ab" agree, " ab" does not. Both sides
// must go through this function, with their values in the same order.
QString ChiaveConfronto(const QStringList& valori) {
    QStringList l;
    for (const QString& v : valori) {
        QString t = v.toLower();
        while (!t.isEmpty() && t.back().isSpace())
            t.chop(1);
        l << t;
    }
    // The control character keeps neighbouring values apart: without it sheet "1" with number "23"
    // would give the same key as sheet "12" with number "3".
    return l.join(QChar(0x1f));
}

// The second and last lines are common to both paths; the callers supply the first line and the
// third, which names the operation to run.
void MessaggioElencoAssente(const QString& prima, const QString& terza) {
    ViewMessaggio({prima, QStringLiteral("Per popolare la tabella elenco terreni/fabbricati,"), terza,
                   QStringLiteral("attraverso il menù \"Nuova richiesta\"")});
}

// Returns true once the chosen unit's values are in the mask. A missing list, a cancelled choice
// and an exception all give false, and a caught exception is reported here without reaching the
// caller.
bool AggiornaDaRintraccio(const QString& codFisc, int key2, int idRes, int tipo) {
    const TTesti testi = Testi(tipo);
    TUniTable* corrispondenze = nullptr;
    try {
        if (!EsisteElencoImmobili(codFisc)) {
            MessaggioElencoAssente(
                QStringLiteral("Elenco immobili da visura non presente in tabella"),
                QStringLiteral("è necessario effettuare l'operazione di acquisto elenco immobili,"));
            return false;
        }
        const auto elenco = GetElencoImmobili(codFisc, tipo);
        if (!elenco) {
            ViewMessaggio({testi.Nessuno});
            return false;
        }
        corrispondenze = CreaElencoImmobiliConElementoCorrispondente(codFisc, *elenco, idRes, tipo);
        if (!corrispondenze) return false;
        const bool scelto =
            ViewDBGridForm(corrispondenze, {}, {}, QString(), QStringLiteral("Elemento_corrispondente"),
                           key2 != 0 ? QString::number(key2) : QString(), -1, QString(), QString(), true,
                           testi.TitoloAggiorna,
                           QStringLiteral("Ultima visura effettuata il: ") + elenco->Info.Transazione.Data);
        // An accepted form over an empty table counts as no choice, because there would be no
        // current row to read below.
        if (!scelto || corrispondenze->IsEmpty()) {
            ChiudiTabellaVirtuale(corrispondenze);
            return false;
        }
        // The values come from the row on which the form leaves the table, so nothing may move its
        // cursor between the choice and the end of this loop.
        for (const TColonnaElemento& c : ColonneComuni(tipo)) {
            const QString valore = ValoreColonna(c, corrispondenze);
            // An ownership text without a usable fraction leaves the percentage already in the
            // mask untouched. Other columns are copied even when blank, and so clear their field.
            if (c.Conversione == cvPossesso && valore.isEmpty()) continue;
            ImpostaCampoMaschera(QString::fromLatin1(c.Destinazione), valore);
        }
        ChiudiTabellaVirtuale(corrispondenze);
        // The values stay in the mask's fields until the user saves the element.
        return true;
    } catch (...) {
        // The pointer is still null if the failure came before the table was created, hence the
        // test.
        if (corrispondenze) ChiudiTabellaVirtuale(corrispondenze);
        SegnalaEccezione(testi.Funzione);
        return false;
    }
}

// Writes one chosen unit: an update of element e, or a new element.
void ScriviElemento(const QString& tabella, const TInfoTabella& info, const QString& codFisc, int elemento,
                    const QString& idNuovo, int tipo, TDataSet* riga) {
    // The two lists run in parallel: the value at a position belongs to the column at the same
    // position, and the placeholders of both statements depend on it.
    QStringList colonne;
    QVariantList valori;
    const auto aggiungi = [&](const QString& colonna, const QString& valore) {
        // A column that this table lacks is dropped together with its value, so one list can serve
        // tables with different columns.
        if (!info.Contiene(colonna)) return;
        colonne << colonna;
        valori << ValorePerTabella(info, colonna, valore);
    };
    QString valoreDom;
    for (const TColonnaElemento& c : ColonneComuni(tipo)) {
        const QString valore = ValoreColonna(c, riga);
        // As in the mask path, an unreadable share is left out: an update keeps the stored
        // percentage and an insert does not name the column.
        if (c.Conversione == cvPossesso && valore.isEmpty()) continue;
        // The value is kept aside because valorevena takes the same text after the loop; the
        // building list has no valoredom.
        if (qstrcmp(c.Destinazione, "valoredom") == 0) valoreDom = valore;
        aggiungi(QString::fromLatin1(c.Destinazione), valore);
    }
    if (tipo == tiTerreni) aggiungi(QStringLiteral("valorevena"), valoreDom);
    // Both marks are set on updates as well as on inserts, so an update replaces whatever the two
    // columns held.
    aggiungi(QStringLiteral("soggirpef"), QStringLiteral("X"));
    aggiungi(QStringLiteral("soggici"), QStringLiteral("X"));
    // The identifier doubles as the switch: a non-empty one means insert, an empty one means
    // update. A caller creating an element must therefore pass one even if the table has no
    // identifier column.
    if (!idNuovo.isEmpty()) {
        QStringList nomi{QStringLiteral("key1"), QStringLiteral("key2")};
        QVariantList v{codFisc, elemento};
        if (info.Contiene(Testi(tipo).CampoId)) {
            nomi << Testi(tipo).CampoId;
            v << idNuovo;
        }
        // Names and values are extended in the same order, after the keys and the optional
        // identifier, so that each placeholder meets its own column.
        nomi << colonne;
        v << valori;
        QStringList segnaposto;
        for (qsizetype i = 0; i < nomi.size(); ++i)
            segnaposto << QStringLiteral("?");
        EseguiIstruzione(QStringLiteral("insert into ") + tabella + QStringLiteral(" (") +
                             nomi.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                             segnaposto.join(QStringLiteral(", ")) + QStringLiteral(")"),
                         v);
        return;
    }
    // With no column left the statement would have an empty set list, which is not valid SQL.
    if (colonne.isEmpty()) return;
    QStringList assegnazioni;
    for (const QString& c : colonne)
        assegnazioni << c + QStringLiteral(" = ?");
    // The keys go last because the placeholders are positional and the where clause follows the
    // assignments. With columns foglio and numero the values are foglio, numero, codFisc,
    // elemento.
    valori << codFisc << elemento;
    EseguiIstruzione(QStringLiteral("update ") + tabella + QStringLiteral(" set ") +
                         assegnazioni.join(QStringLiteral(", ")) +
                         QStringLiteral(" where key1 = ? and key2 = ?"),
                     valori);
}

// Returns true when at least one unit was written. The output flag tells the caller that the
// element numbered key2 was among those chosen for update, so data it shows for that element may
// be out of date.
bool AggiungiDaRintraccio(const QString& codFisc, int key2, int idRes, int tipo,
                          bool& elementoCorrenteAggiornato) {
    elementoCorrenteAggiornato = false;
    const TTesti testi = Testi(tipo);
    TUniTable* corrispondenze = nullptr;
    TUniTable* scelti = nullptr;
    TWaitForm* attesa = nullptr;
    QString tabella;
    bool lock = false;
    // Captures by reference, so it releases whatever has been acquired at the moment of the call.
    // The exits that follow the creation of the first table go through it; a new exit must do the
    // same or the lock and tables would stay open.
    const auto rilascia = [&] {
        if (attesa) FreeWaitForm(attesa);
        if (lock) UnlockNomeTabella(tabella);
        lock = false;
        if (scelti) ChiudiTabellaVirtuale(scelti);
        if (corrispondenze) ChiudiTabellaVirtuale(corrispondenze);
    };
    int elaborati = 0;
    try {
        if (!EsisteElencoImmobili(codFisc)) {
            MessaggioElencoAssente(
                QStringLiteral("Elenco non presente in tabella"),
                QStringLiteral("è necessario effettuare l'operazione di rintraccio immobili"));
            return false;
        }
        tabella = GetNomeTabellaRes(idRes, 0);
        if (tabella.isEmpty()) return false;
        const auto elenco = GetElencoImmobili(codFisc, tipo);
        if (!elenco) {
            ViewMessaggio({testi.Nessuno});
            return false;
        }
        corrispondenze = CreaElencoImmobiliConElementoCorrispondente(codFisc, *elenco, idRes, tipo);
        if (!corrispondenze) return false;
        scelti = ViewSelectForm(
            testi.TitoloAggiungi, testi.TitoloAggiungi, QString(), {}, corrispondenze, {}, true,
            QStringLiteral("Ultima visura effettuata il: ") + elenco->Info.Transazione.Data,
            key2 != 0 ? QStringLiteral("Elemento_corrispondente") : QString(),
            key2 != 0 ? QString::number(key2) : QString());
        // No table comes back when there is no selection to work on; nothing has been locked or
        // written yet.
        if (!scelti) {
            rilascia();
            return false;
        }
        // The question comes before the lock, so the table is not held while the user decides.
        // Anything other than Yes, including closing the message, stops here.
        if (ViewQueryMessaggioRighe(
                {testi.Domanda, QString(),
                 QStringLiteral("Mentre le informazioni degli elementi già presenti saranno "
                                "aggiornate."),
                 QString(), QStringLiteral("Si vuole proseguire?")},
                QString(), tmConferma, {tbSi, tbNo}, tbSi) != mrYes) {
            rilascia();
            return false;
        }
        // The lock is taken before the highest number is read and kept until the last write.
        // Otherwise another session using the same lock could work out the same new element
        // numbers.
        lock = LockNomeTabella(tabella, QStringLiteral("Aggiornamento record: ") + codFisc, true);
        if (!lock) {
            rilascia();
            return false;
        }
        const auto info = UniDB->InfoTabella(tabella);
        if (!info) {
            rilascia();
            return false;
        }
        // The highest element and the identifiers already given, read once.
        int ultimo = 0;
        // For a taxpayer without elements max returns one row holding null, which toInt turns into
        // 0, so the first new element is number 1.
        for (const QVariantList& r : SelezionaRighe(QStringLiteral("select max(key2) from ") + tabella +
                                                        QStringLiteral(" where key1 = ?"),
                                                    {codFisc}))
            ultimo = r.value(0).toInt();
        // Identifiers are collected from the whole table, not just from this taxpayer, because a
        // new one must differ from them all. Trimming and upper case bring them to the form that
        // GeneraIdImmobileUnico produces.
        QSet<QString> idEsistenti;
        if (info->Contiene(testi.CampoId))
            for (const QVariantList& r : SelezionaRighe(QStringLiteral("select ") + testi.CampoId +
                                                        QStringLiteral(" from ") + tabella))
                idEsistenti.insert(r.value(0).toString().trimmed().toUpper());
        // Read again under the lock, since the matches shown to the user were worked out before it
        // was taken.
        QSet<int> elementiEsistenti;
        for (const QVariantList& r :
             SelezionaRighe(QStringLiteral("select key2 from ") + tabella + QStringLiteral(" where key1 = ?"),
                            {codFisc}))
            elementiEsistenti.insert(r.value(0).toInt());

        attesa = CreateWaitForm(QStringLiteral("Creazione nuovi elementi da elenco visura"));
        for (scelti->First(); !scelti->Eof(); scelti->Next()) {
            // The table returned by the form can still hold rows that were not ticked.
            if (!scelti->FieldByName(QStringLiteral("camposelezione"))->Value().toBool()) continue;
            bool numero = false;
            int elemento = scelti->FieldByName(QStringLiteral("Elemento_corrispondente"))
                               ->AsString()
                               .trimmed()
                               .toInt(&numero);
            // "Nuovo" is not a number, so it becomes 0, the value that means a new element below.
            if (!numero) elemento = 0;
            QString idNuovo;
            if (elemento != 0) {
                // The matched element may have been deleted while the user was choosing. An update
                // would then touch no row without any error, so the run stops with a message.
                if (!elementiEsistenti.contains(elemento)) {
                    ViewMessaggio({QStringLiteral("Elemento non trovato in fase di aggiornamento record"),
                                   QStringLiteral("Codice fiscale: ") + codFisc,
                                   QStringLiteral("Elemento: ") + QString::number(elemento)},
                                  QString(), tmErrore);
                    rilascia();
                    return false;
                }
                SetStepWaitForm(attesa, 2,
                                QStringLiteral("Aggiornamento elemento: ") + QString::number(elemento));
                if (elemento == key2) elementoCorrenteAggiornato = true;
            } else {
                // New numbers continue from the highest one: with 4 stored, two new units become 5
                // and 6. Gaps left by deleted elements are not reused.
                elemento = ++ultimo;
                SetStepWaitForm(attesa, 2,
                                QStringLiteral("Creazione elemento: ") + QString::number(elemento));
                // The call also adds the new identifier to the set, so later units in this run
                // cannot receive it.
                idNuovo = GeneraIdImmobileUnico(testi.PrefissoId, idEsistenti);
                elementiEsistenti.insert(elemento);
            }
            ScriviElemento(tabella, *info, codFisc, elemento, idNuovo, tipo, scelti);
            // Counts updates and creations alike.
            ++elaborati;
        }
        // There may be no open mask. Both figures derive from the highest element number, not from
        // a count of rows: with 6 as the highest, the label shows 6 and the input limit becomes 7.
        if (CurrMaskForm) {
            CurrMaskForm->TestoTotaleElementi = QStringLiteral("Totale elementi: ") + QString::number(ultimo);
            CurrMaskForm->MaxInputElemento = ultimo + 1;
        }
        // Released before the closing message, which would otherwise keep the table locked until
        // the user answered it.
        rilascia();
        if (elaborati > 0) {
            ViewMessaggio({QStringLiteral("Operazione di importazione completata"),
                           QStringLiteral("Totale elementi aggiunti: ") + QString::number(elaborati)});
            return true;
        }
        ViewMessaggio({QStringLiteral("Nessun elemento selezionato")});
        return false;
    } catch (...) {
        // The lock and the wait window go first, so neither remains while the error is shown.
        rilascia();
        SegnalaEccezioneRighe(testi.FunzioneAggiungi, {QStringLiteral("Codice fiscale: ") + codFisc,
                                                       QStringLiteral("IdRes: ") + QString::number(idRes)});
        return false;
    }
}

} // namespace

// Turns the fraction inside an ownership text into a percentage with a decimal comma. "Proprieta'
// per 1/3" is filtered to "1/3" and gives "33,3333333333333", while "1000/1000" gives "100". A
// blank result means that no share could be read, and callers then leave their target alone.
QString GetPercentualePossesso(const QString& titolarita) {
    try {
        const QString filtrato = FiltraCaratteri(titolarita, TSetCaratteri::Di(u"0123456789/"));
        const qsizetype barra = filtrato.indexOf(u'/');
        if (filtrato.isEmpty() || barra < 0) return QString();
        double numeratore = 0;
        double denominatore = 0;
        if (!StrToNumero(filtrato.left(barra).trimmed(), &numeratore)) numeratore = 0;
        if (!StrToNumero(filtrato.mid(barra + 1).trimmed(), &denominatore)) denominatore = 0;
        // A zero or unreadable part on either side gives a blank, which also keeps the division
        // from having a zero divisor.
        if (numeratore == 0 || denominatore == 0) return QString();
        double p = numeratore / denominatore * 100;
        // A fraction above one, such as "3/2", gives "0" and not a blank, so callers do write it.
        if (p > 100) p = 0;
        return QString::number(p, 'g', 15).replace(u'.', u',');
    } catch (...) {
        return QString();
    }
}

// Returns a new table that the caller must close with ChiudiTabellaVirtuale, or null when the
// table name is unknown or an exception was caught and reported.
TUniTable* CreaElencoImmobiliConElementoCorrispondente(const QString& codFisc, const TElencoImmobili& elenco,
                                                       int idRes, int tipo) {
    const QString tabella = GetNomeTabellaRes(idRes, 0);
    if (tabella.isEmpty()) return nullptr;
    try {
        // The fifth identifying column differs by type: partitacat for land, subalterno for
        // buildings. It must pair with the fifth entry of ic below.
        const QString quinta =
            tipo == tiTerreni ? QStringLiteral("partitacat") : QStringLiteral("subalterno");
        // The taxpayer's elements by their five identifying columns; the
        // lowest number wins when several match.
        QHash<QString, QString> elementi;
        // The ascending order matters: the loop keeps the first number met for each key, so
        // without it the winner among duplicates would be arbitrary.
        for (const QVariantList& r : SelezionaRighe(
                 QStringLiteral("select key2, codicecomu, sezione, foglio, numero, ") + quinta +
                     QStringLiteral(" from ") + tabella + QStringLiteral(" where key1 = ? order by key2"),
                 {codFisc})) {
            QStringList valori;
            // Position 0 is key2, the result of the match, and so stays out of the key.
            for (int i = 1; i < r.size(); ++i)
                valori << r.at(i).toString();
            const QString chiave = ChiaveConfronto(valori);
            if (!elementi.contains(chiave)) elementi.insert(chiave, QString::number(r.at(0).toInt()));
        }
        const auto& colonne = ColonneElencoImmobili(tipo);
        const auto indice = [&colonne](const QString& nome) {
            for (size_t i = 0; i < colonne.size(); ++i)
                if (colonne[i].Nome == nome) return int(i);
            return -1;
        };
        // These positions must follow the order of the columns in the select above, because the
        // keys are compared as one joined text.
        const int ic[] = {indice(QStringLiteral("Codice_comune")),
                          indice(QStringLiteral("Ubicazione_sezione")), indice(QStringLiteral("Foglio")),
                          indice(QStringLiteral("Mappale")),
                          indice(tipo == tiTerreni ? QStringLiteral("Partita") : QStringLiteral("Sub"))};
        // Works on a copy, as the list passed in is constant and must keep its own first cell.
        std::vector<QStringList> righe = elenco.Righe;
        for (QStringList& riga : righe) {
            QStringList valori;
            for (int i : ic)
                valori << riga.at(i);
            // The first cell receives the matching number or "Nuovo", the text that the add path
            // later reads as a new element. Two listed units with the same five values get the
            // same number.
            riga[0] = elementi.value(ChiaveConfronto(valori), QStringLiteral("Nuovo"));
        }
        return CreaTabellaElencoImmobili(tipo, righe);
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("CreaElencoImmobiliConElementoCorrispondente"),
            {QStringLiteral("Codice fiscale: ") + codFisc, QStringLiteral("Nome tabella: ") + tabella});
        return nullptr;
    }
}

// A name that the current mask does not have is skipped without a message, so the shared column
// lists may name fields that a given mask lacks.
void ImpostaCampoMaschera(const QString& nomeCampo, const QString& valore) {
    const int id = GetIdMaskByNomeCampo(nomeCampo);
    if (id == -1) return;
    SetMaskObjAsString(id, valore, 1);
}

// The result is the prefix and seven random digits, for example "TE0042317", leading zeros
// included. The caller's set must hold the identifiers in use, trimmed and in the same case as the
// prefix, or a clash would go unnoticed.
QString GeneraIdImmobileUnico(const QString& prefisso, QSet<QString>& esistenti) {
    QRandomGenerator* g = QRandomGenerator::system();
    for (;;) {
        QString id = prefisso;
        for (int i = 0; i < 7; ++i)
            id += QChar(u'0' + char16_t(g->bounded(10)));
        // A clash simply draws again, so the loop ends only when a free identifier is found; there
        // are ten million for each prefix.
        if (!esistenti.contains(id)) {
            esistenti.insert(id);
            return id;
        }
    }
}

bool AggiornaTerrenoDaRintraccioImmobili(const QString& codFisc, int key2, int idRes) {
    return AggiornaDaRintraccio(codFisc, key2, idRes, tiTerreni);
}

bool AggiornaFabbricatoDaRintraccioImmobili(const QString& codFisc, int key2, int idRes) {
    return AggiornaDaRintraccio(codFisc, key2, idRes, tiFabbricati);
}

bool AggiungiTerreniDaElencoImmobili(const QString& codFisc, int key2, int idRes,
                                     bool& elementoCorrenteAggiornato) {
    return AggiungiDaRintraccio(codFisc, key2, idRes, tiTerreni, elementoCorrenteAggiornato);
}

bool AggiungiFabbricatiDaElencoImmobili(const QString& codFisc, int key2, int idRes,
                                        bool& elementoCorrenteAggiornato) {
    return AggiungiDaRintraccio(codFisc, key2, idRes, tiFabbricati, elementoCorrenteAggiornato);
}

// Callers reach these functions through the pointers assigned here, so this has to run before the
// first call made through ServiziRintraccioImmobili.
void RegistraRintraccioImmobili() {
    ServiziRintraccioImmobili.AggiornaElencoImmobili = &AggiornaElencoImmobili;
    ServiziRintraccioImmobili.AggiornaTerreno = &AggiornaTerrenoDaRintraccioImmobili;
    ServiziRintraccioImmobili.AggiornaFabbricato = &AggiornaFabbricatoDaRintraccioImmobili;
    ServiziRintraccioImmobili.AggiungiTerreni = &AggiungiTerreniDaElencoImmobili;
    ServiziRintraccioImmobili.AggiungiFabbricati = &AggiungiFabbricatiDaElencoImmobili;
    ServiziRintraccioImmobili.ElencoContinuazioni = &ElencoContinuazioniMaschera;
}
