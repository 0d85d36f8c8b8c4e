// Loading the shown row of a mask: defaults, set-up message, one read of
// the row with its key bound, the values into the fields by position, the
// status columns into the flags, the carry-over and calculation messages.

#include "masks/LibMaschera.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibLockUtils.h"
#include "database/LibTraceLog.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibStringUtils.h"
#include "masks/LibMaskRiga.h"

#include <QDate>
#include <QDateTime>
#include <QSqlRecord>

namespace {

// A stored date as the fields show it: "dd/mm/yyyy" whatever form the engine
// hands it back in (a date value, or ISO text).
QString TestoData(const QVariant& v) {
    if (v.isNull()) return QString();
    if (v.metaType().id() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    const QString s = v.toString().trimmed();
    if (s.size() >= 10 && s.at(4) == u'-') {
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        if (d.isValid()) return d.toString(QStringLiteral("dd/MM/yyyy"));
    }
    return s;
}

struct TRigheLette {
    QStringList Nomi;
    QList<QVariantList> Righe;
};

// One statement, its values bound; throws EErroreDB (the caller reports).
TRigheLette Leggi(const QString& sql, const QVariantList& valori) {
    if (!UniDB || !UniDB->Connesso()) throw Exception(QStringLiteral("Connessione al database non attiva"));
    TRigheLette r;
    UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
        // The same few statements run for every element of a recalculation:
        // the connection keeps them prepared.
        UniDB->EseguiPreparata(sql, valori, [&](QSqlQuery& q) {
            const QSqlRecord rec = UniDB->Dialetto().RecordRisultato(q);
            r.Nomi.clear();
            for (int i = 0; i < rec.count(); ++i)
                r.Nomi << rec.fieldName(i).toLower();
            r.Righe = LeggiRighe(q);
        });
    });
    return r;
}

} // namespace

bool TMaschera::CaricaQuadro(bool ripresa) {
    bool esito = false;
    try {
        if (!FQuadroSolaConsultazione)
            for (const auto& campo : MaskObjList())
                campo->AssignDefaultValues();
        SetQuadroDaRivedere(false);
        FChangeTextColor = false;
        InviaEvento(MSG_SETUP_CAMPI, 0, 0);
        if (LeggiQuadro()) {
            if (!FCalcoloManuale) {
                if (ripresa && !FQuadroSolaConsultazione) {
                    InviaEvento(MSG_DORIPRESA, 0, 0);
                    InviaEvento(MSG_CALCOLO, 0, 0);
                }
                DisabilitaControlliVisibile = PrgConf.Impostazioni.VisualizzaFlagDisabilitaControlli;
            } else if (!PrgConf.Impostazioni.VisualizzaFlagDisabilitaControlli) {
                DisabilitaControlliVisibile = true;
            }
            if (!FRicalcolo) LeggiAnagrUnica();
            SetQuadroModificato(false);
            FChangeTextColor = true;
            if (FTipoQuadro == tqElementi) {
                m_abilitati[bmfPrecedente] = CurrKey2 > 1;
                m_abilitati[bmfSuccessivo] = CurrKey2 < MaxInputElemento - 1;
                if (!FQuadroSolaConsultazione)
                    for (const auto& campo : MaskObjList())
                        if (campo->DisabilitaDopoIlPrimo) campo->SetEnabled(CurrKey2 == 1);
            }
            if (FTipoQuadro != tqFuoriSQ) m_abilitati[bmfNuovo] = FEditMode == emModifica;
            esito = true;
        }
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CaricaQuadro"),
                              {QStringLiteral("Key1: ") + CurrKey1,
                               QStringLiteral("Key2: ") + QString::number(CurrKey2),
                               QStringLiteral("Nome tabella: ") + CurrNomeTabella});
        esito = false;
    }
    FChangeTextColor = true;
    // A row that did not load must never be written back over the stored one.
    m_caricamentoFallito = !esito;
    for (int b : {bmfSalva, bmfSalvaEdEsci, bmfDuplica})
        m_abilitati[size_t(b)] = esito;
    BottoniCambiati();
    CheckBoxCambiati();
    return esito;
}

bool TMaschera::LeggiQuadro() {
    m_rigaLetta.clear();
    m_pianoLetto.reset();
    // A row found missing is remembered as missing too: one that another
    // workstation creates meanwhile is not overwritten by this one's.
    m_lettaValida = false;
    // A recalculation reads and saves within one hold of the taxpayer, which
    // a restore elsewhere waits for: nothing to compare, no query per module.
    m_ripristinoLetto = FRicalcolo ? -1 : UltimoRipristinoLocks();
    m_key1Letta = CurrKey1;
    m_key2Letta = CurrKey2;
    const QString chiave = IsIdResConCodiceEsteso(CurrIdRes) ? GetCodFiscDaKey1(CurrKey1) : CurrKey1;
    const QString tabella = CurrNomeTabella;
    QString testoSql = QStringLiteral("select * from ") + tabella + QStringLiteral(" where key1 = \"") +
                       chiave + QStringLiteral("\"");
    if (FTipoQuadro == tqElementi) {
        if (m_statoRinviato && chiave == m_key1Ricalcolo) {
            // Read by the recalculation in this transaction, which adds no element.
            MaxInputElemento = m_massimoRicalcolo + 1;
        } else {
            const TRigheLette massimo =
                Leggi(QStringLiteral("select max(key2) from ") + tabella + QStringLiteral(" where key1 = ?"),
                      {chiave});
            const QVariant v = massimo.Righe.isEmpty() ? QVariant() : massimo.Righe.first().value(0);
            MaxInputElemento = (v.isNull() ? 0 : qRound(v.toDouble())) + 1;
        }
        TestoTotaleElementi = QStringLiteral("Totale elementi: ") + QString::number(MaxInputElemento - 1);
        if (CurrKey2 == 0 && MaxInputElemento > 1) {
            CurrKey2 = 1;
            SetTestoSelezione(QStringLiteral("1"));
        }
        if (CurrKey2 == 0 || CurrKey2 == MaxInputElemento) {
            SetTestoSelezione(QString::number(MaxInputElemento));
            CurrKey2 = MaxInputElemento;
            SetEditMode(emInserimento);
            m_key2Letta = CurrKey2;
            m_lettaValida = true;
            return true;
        }
        testoSql += QStringLiteral(" and key2 = ") + QString::number(CurrKey2);
    } else if (FTipoQuadro == tqFuoriSQ && chiave.isEmpty()) {
        SetEditMode(emInserimento);
        return true;
    }

    // The row by its columns named one by one: the statement stays prepared
    // from one element to the next, and a column added by another program
    // meanwhile does not shift the fields. Only the first row is kept; a
    // second one is only counted.
    QVariantList riga;
    int righe = 0;
    std::shared_ptr<const TPianoRiga> piano;
    try {
        piano = PianoRiga();
        const QVariantList valori = ValoriChiave(chiave);
        if (!piano) {
            // No columns known: the table is missing, and the read reports it.
            Leggi(QStringLiteral("select * from ") + tabella + QStringLiteral(" where key1 = ?"), valori);
            return false;
        }
        if (!LeggiDaElementi(chiave, piano, riga, righe))
            UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
                riga.clear();
                righe = 0;
                UniDB->LeggiRighePreparate(piano->Select, valori, [&](const QVariantList& r) {
                    if (++righe == 1) riga = r;
                    return righe < 2;
                });
            });
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("LeggiQuadro"), {QStringLiteral("SQL: ") + testoSql});
        return false;
    }
    if (righe > 1) {
        ViewMessaggio(
            {QStringLiteral("Numero elementi > 1"),
             QStringLiteral("Per risolvere il problema effettuare il controllo elementi dal menu Archivi.")},
            QString(), tmInformazione);
        return false;
    }
    if (righe == 0) {
        if (FTipoQuadro == tqElementi) {
            ViewMessaggio({QStringLiteral("Numero elementi = 0"), QStringLiteral("SQL: ") + testoSql},
                          QString(), tmInformazione);
            return false;
        }
        SetEditMode(emInserimento);
        m_lettaValida = true;
        return true;
    }
    SetEditMode(emModifica);
    m_lettaValida = true;
    m_rigaLetta = riga;
    m_pianoLetto = piano;
    m_key1Letta = CurrKey1;
    m_key2Letta = CurrKey2;
    m_nomiColonne = piano->Nomi;
    if (CaricaCampi(riga) && FTipoQuadro != tqFuoriSQ) CaricaStato(riga, *piano);
    return true;
}

bool TMaschera::LeggiDaElementi(const QString& chiave, const std::shared_ptr<const TPianoRiga>& piano,
                                QVariantList& riga, int& righe) {
    // A recalculation of a taxpayer's elements reads them all at its first
    // one: one query for the quadro instead of one per element.
    if (!m_statoRinviato || chiave != m_key1Ricalcolo || !piano || piano->SelectElementi.isEmpty() ||
        m_elementiRiscritti.count(CurrKey2) > 0)
        return false;
    const qsizetype posKey2 = piano->Nomi.indexOf(QStringLiteral("key2"));
    if (posKey2 < 0) return false;
    if (m_pianoElementi != piano || m_generazioneElementi != TUniDB::GenerazioneDati()) {
        // The first element, or something else has written meanwhile.
        DimenticaElementiLetti();
        std::map<int, std::vector<QVariantList>> letti;
        UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
            letti.clear();
            UniDB->LeggiRighePreparate(piano->SelectElementi, {chiave}, [&](const QVariantList& r) {
                letti[int(qRound64(r.value(posKey2).toDouble()))].push_back(r);
                return true;
            });
        });
        m_elementiLetti = std::move(letti);
        m_pianoElementi = piano;
        m_generazioneElementi = TUniDB::GenerazioneDati();
    }
    const auto it = m_elementiLetti.find(CurrKey2);
    righe = it == m_elementiLetti.end() ? 0 : int(it->second.size());
    riga = righe > 0 ? it->second.front() : QVariantList();
    return true;
}

bool TMaschera::CaricaCampi(const QVariantList& riga) {
    const TMaskObjList& campi = MaskObjList();
    if (campi.Count() == 0) return false;
    if (campi.Count() < riga.size())
        GeneraEccezioneRighe({QStringLiteral("MaskObjList.Count < DataSet.Fields.Count")},
                             QStringLiteral("CaricaCampi"));
    for (int i = 0; i < campi.Count() && i < riga.size(); ++i) {
        TMaskObj& campo = campi[i];
        const TResInfoData& d = campo.ResInfoData();
        if (d.NomeCampo.isEmpty() || campo.TipoInput == TIPO_INPUT_NONE) continue;
        if (d.Posizione != i + 1)
            GeneraEccezioneRighe({QStringLiteral("Nome campo disallineato: ") + d.NomeCampo,
                                  QStringLiteral("Posizione Res: ") + QString::number(i)},
                                 QStringLiteral("CaricaCampi"));
        const QVariant& v = riga.at(i);
        switch (d.TipoCampo.toUpper().unicode()) {
        case u'$':
        case u'E':
        case u'N':
            // An amount past 2^53 comes from either engine as its exact integer.
            if (v.typeId() == QMetaType::LongLong)
                campo.SetAsImportoIntero(*static_cast<const qlonglong*>(v.constData()));
            else
                campo.SetAsFloat(v.isNull() ? 0.0 : v.toDouble());
            break;
        case u'A':
            if (campo.TipoInput == TIPO_INPUT_DATA_AAAA_MM_GG)
                campo.SetAsString(ConvAAAAMMGGToData(v.toString()));
            else
                campo.SetAsString(v.toString());
            break;
        case u'D':
            campo.SetAsString(TestoData(v));
            break;
        case u'M':
            campo.SetAsString(v.toString());
            break;
        case u'S':
            campo.SetAsInteger(v.isNull() ? 0 : int32_t(qRound64(v.toDouble())));
            break;
        default:
            GeneraEccezioneRighe({QStringLiteral("Campo non valido: ") + QString(d.TipoCampo)},
                                 QStringLiteral("CaricaCampi"));
        }
    }
    return true;
}

void TMaschera::CaricaStato(const QVariantList& riga, const TPianoRiga& piano) {
    // The row read has the table's columns in order: their places by name.
    const auto valore = [&](const QString& nome) {
        const int i = piano.Info ? piano.Info->Posizioni.value(nome, -1) : int(piano.Nomi.indexOf(nome));
        return i >= 0 && i < riga.size() ? riga.at(i).toString() : QString();
    };
    const QString stato = valore(QStringLiteral("newstatus"));
    SetCalcoloManuale(stato.contains(u'M'));
    SetQuadroDaRivedere(stato.contains(u'R'));
    // Shown as the user is known to the others (the shown name as set).
    const QString utente = valore(QStringLiteral("username"));
    const QString data = valore(QStringLiteral("ultmoddate"));
    QString testoData;
    if (!data.isEmpty() && !data.contains(u'/') && data.size() >= 12)
        testoData = data.mid(6, 2) + u'/' + data.mid(4, 2) + u'/' + data.left(4) + u' ' + data.mid(8, 2) +
                    u':' + data.mid(10, 2);
    SetPannelloStato(PANNELLO_ULTIMA_MODIFICA, utente + QStringLiteral(" il: ") + testoData, 40);
}

void TMaschera::LeggiAnagrUnica() {
    if (FQuadroSolaConsultazione || CurrKey1.isEmpty() || NomeCampiAUExt.isEmpty()) return;
    const QString codice = GetCodFiscDaKey1(CurrKey1);
    const QString tabella = GetNomeTabellaRes(0, 0);
    // One value per registry column: the reader refuses lists of another size.
    QVariantList valori(NomeCampiAUExt.size());
    try {
        if (!GetValoreCampi(tabella, QStringLiteral("key1"), codice, NomeCampiAUExt, valori, false)) return;
        for (int i = 0; i < NomeCampiAUExt.size() && i < valori.size(); ++i) {
            const QString testo = valori.at(i).toString();
            if (testo.isEmpty()) continue;
            const int id = i < int(IdMaskDestAUExt.size()) ? IdMaskDestAUExt[size_t(i)] : 0;
            TMaskObj* campo = CercaCampo(id, 1);
            if (!campo)
                GeneraEccezione(QStringLiteral("IdMask: ") + QString::number(id),
                                QStringLiteral("LeggiAnagrUnica"));
            const QString nome = NomeCampiAUExt.at(i).toLower();
            if (nome == QStringLiteral("cogn_rag_s") || nome == QStringLiteral("nome") ||
                campo->AsString().isEmpty())
                campo->SetAsString(testo);
        }
    } catch (...) {
        QStringList testi;
        for (const QVariant& v : valori)
            testi << v.toString();
        SegnalaEccezioneRighe(QStringLiteral("LeggiAnagrUnica"),
                              {QStringLiteral("Key1: ") + codice,
                               QStringLiteral("Valore campi AU: ") + testi.join(CRLF),
                               QStringLiteral("Nome tabella: ") + tabella});
    }
}

TMaskObj* TMaschera::CercaCampo(int idMask, uint8_t report) const {
    if (CurrMaskObj && CurrMaskObj->IdMask() == idMask) return CurrMaskObj;
    TMaskObj* campo = MaskObjList().PerIdMask(idMask);
    if (!campo && report == 1)
        ViewMessaggio({QStringLiteral("Errore interno"), QStringLiteral("GetMaskObj"),
                       QStringLiteral("Identificativo campo non trovato nella res"),
                       QStringLiteral("IdMask: ") + QString::number(idMask),
                       QStringLiteral("IdRes: ") + QString::number(CurrIdRes),
                       QStringLiteral("NomeTabella: ") + CurrNomeTabella},
                      QString(), tmInformazione);
    return campo;
}
