// Recalculation without a window, on SQLite and on a real PostgreSQL server:
// the stored elements rewritten in order, holes skipped, a stop and a veto,
// a quadro of one row, amounts too wide or as wide as the filing file
// allows, and only the columns a calculation changed rewritten.

#include "FixtureMaskSalva.h"

namespace {
// The calculation of the fixture: the amount doubles at each message 92.
int32_t Calcolo(std::vector<int32_t>* elementi, uint32_t msg) {
    if (msg == MSG_CALCOLO) {
        if (elementi) elementi->push_back(CurrMaskForm->CurrKey2);
        SetMaskObjAsFloat(102, GetMaskObjAsFloat(102, 1) * 2, 1);
    }
    return 0;
}
} // namespace

TEST_P(MaskSalva, IlRicalcoloSenzaFinestraRiscriveGliElementiMemorizzatiESaltaIBuchi) {
    PrgConf.CurrDich.CodFiscEsteso = kCF;
    for (int n : {1, 2, 4})
        InserisciElemento(n, QStringLiteral("E%1").arg(n));
    std::vector<int32_t> calcolati;
    const THandleEventCallBack callback = [&](uint32_t msg, int32_t, int32_t, THandleEventParams&) {
        return Calcolo(&calcolati, msg);
    };
    TMaschera* prima = CurrMaskForm;
    ASSERT_TRUE(CreateMaskForm(ID_ELEMENTI, {}, QStringLiteral("1"), callback, {}, 0, 0, false, true,
                               QString(), false, 0));
    EXPECT_EQ(CurrMaskForm, prima);
    EXPECT_EQ(calcolati, (std::vector<int32_t>{1, 2, 4}));
    const auto righe =
        Righe(QStringLiteral("select key2, ve002, username from ") + GetNomeTabellaRes(ID_ELEMENTI, 0) +
                  QStringLiteral(" where key1 = ? order by key2"),
              {kCF});
    ASSERT_EQ(righe.size(), 3);
    for (const auto& r : righe) {
        EXPECT_EQ(r[1].toDouble(), r[0].toInt() * 200.0) << r[0].toInt();
        EXPECT_EQ(r[2].toString(), "mario");
    }
    EXPECT_TRUE(Testi().first().startsWith("Numero elementi = 0"));

    // Only the listed numbers that are stored, in the list's order.
    calcolati.clear();
    ASSERT_TRUE(RicalcoloQuadroAdElementi(ID_ELEMENTI, {4, 0, 9, 1}, QStringLiteral("1"), callback, {}, false,
                                          QString(), false));
    EXPECT_EQ(calcolati, (std::vector<int32_t>{4, 1}));
    EXPECT_EQ(Righe(QStringLiteral("select ve002 from ") + GetNomeTabellaRes(ID_ELEMENTI, 0) +
                        QStringLiteral(" where key1 = ? and key2 = 4"),
                    {kCF})
                  .first()
                  .value(0)
                  .toDouble(),
              1600.0);
}

// The recalculation reads a taxpayer's elements once, at the first: an
// element written meanwhile by someone else than its own save (here the
// callback, in the same transaction), or one rewritten and listed again, is
// loaded as the table now holds it.
TEST_P(MaskSalva, IlRicalcoloCaricaGliElementiComeLaTabellaLiTieneOra) {
    PrgConf.CurrDich.CodFiscEsteso = kCF;
    for (int n = 1; n <= 3; ++n)
        InserisciElemento(n, QStringLiteral("E%1").arg(n));
    const QString tabella = GetNomeTabellaRes(ID_ELEMENTI, 0);
    const THandleEventCallBack callback = [&](uint32_t msg, int32_t, int32_t, THandleEventParams&) {
        if (msg == MSG_CALCOLO && CurrMaskForm->CurrKey2 == 1)
            UniDB->EseguiDiretto(QStringLiteral("update ") + tabella +
                                     QStringLiteral(" set ve002 = 5000 where key1 = ? and key2 = 3"),
                                 {kCF});
        return Calcolo(nullptr, msg);
    };
    const auto importi = [&] {
        QStringList v;
        for (const auto& r : Righe(QStringLiteral("select ve002 from ") + tabella +
                                       QStringLiteral(" where key1 = ? order by key2"),
                                   {kCF}))
            v << QString::number(r.value(0).toDouble());
        return v;
    };
    ASSERT_TRUE(RicalcoloQuadroAdElementi(ID_ELEMENTI, {}, QStringLiteral("1"), callback, {}, false,
                                          QString(), false));
    EXPECT_EQ(importi(), (QStringList{"200", "400", "10000"}));
    // Element 2 twice: the second time from its rewritten row.
    ASSERT_TRUE(RicalcoloQuadroAdElementi(ID_ELEMENTI, {2, 2}, QStringLiteral("1"), callback, {}, false,
                                          QString(), false));
    EXPECT_EQ(importi(), (QStringList{"200", "1600", "10000"}));
}

TEST_P(MaskSalva, IlRicalcoloSiFermaQuandoRichiestoEIlVeto75SaltaSoloQuellElemento) {
    PrgConf.CurrDich.CodFiscEsteso = kCF;
    for (int n = 1; n <= 4; ++n)
        InserisciElemento(n, QStringLiteral("E%1").arg(n));
    // Element 1 refuses its save; element 2 asks to stop after its own save.
    const THandleEventCallBack callback = [&](uint32_t msg, int32_t, int32_t,
                                              THandleEventParams&) -> int32_t {
        Calcolo(nullptr, msg);
        if (msg == MSG_ON_SAVE_DB_RICALCOLO && CurrMaskForm->CurrKey2 == 1) return 2;
        if (msg == MSG_ON_AFTER_SAVE_DB_RICALCOLO && CurrMaskForm->CurrKey2 == 2) InterrompiRicalcolo();
        return 0;
    };
    EXPECT_FALSE(RicalcoloQuadroAdElementi(ID_ELEMENTI, {}, QStringLiteral("1"), callback, {}, false,
                                           QString(), false));
    QStringList importi;
    for (const auto& r : Righe(QStringLiteral("select ve002 from ") + GetNomeTabellaRes(ID_ELEMENTI, 0) +
                                   QStringLiteral(" where key1 = ? order by key2"),
                               {kCF}))
        importi << QString::number(r.value(0).toDouble());
    EXPECT_EQ(importi, (QStringList{"100", "400", "300", "400"}));
    // The next run starts afresh.
    EXPECT_TRUE(RicalcoloQuadroAdElementi(ID_ELEMENTI, {3}, QStringLiteral("1"), callback, {}, false,
                                          QString(), false));
}

TEST_P(MaskSalva, IlRicalcoloDiUnQuadroARigaUnica) {
    PrgConf.CurrDich.CodFiscEsteso = kCF;
    std::vector<int32_t> calcolati;
    const THandleEventCallBack callback = [&](uint32_t msg, int32_t, int32_t, THandleEventParams&) {
        return Calcolo(&calcolati, msg);
    };
    // No row: nothing happens and no mask is made.
    EXPECT_TRUE(RicalcoloMaskForm(ID_SINGOLO, QStringLiteral("1"), callback, {}, false, QString(), false));
    EXPECT_TRUE(calcolati.empty());
    InserisciSingolo(kCF, QStringLiteral("ROSSI SRL"));
    EXPECT_TRUE(RicalcoloMaskForm(ID_SINGOLO, QStringLiteral("1"), callback, {}, false, QString(), false));
    EXPECT_EQ(calcolati.size(), 1u);
    EXPECT_EQ(Righe(QStringLiteral("select va002 from ") + GetNomeTabellaRes(ID_SINGOLO, 0))
                  .first()
                  .value(0)
                  .toDouble(),
              1000.0);
    EXPECT_EQ(ReadStatusSQ(kCF).at(ID_SINGOLO - 1), u'C');
}

// A recalculation that makes an amount wider than the database and the
// filing file hold leaves the row as stored and names the return and the
// field; the next taxpayer of the run is recalculated.
TEST_P(MaskSalva, UnImportoTroppoGrandeNelRicalcoloNominaDichiarazioneECampo) {
    InserisciSingolo(kCF, QStringLiteral("ROSSI SRL"));
    InserisciSingolo(kAltro, QStringLiteral("BIANCHI SRL"));
    const THandleEventCallBack callback = [&](uint32_t msg, int32_t, int32_t, THandleEventParams&) {
        if (msg == MSG_CALCOLO) SetMaskObjAsFloat(102, CurrMaskForm->CurrKey1 == kCF ? 1e17 : 700.0, 1);
        return 0;
    };
    Ui().Richieste.clear();
    for (const QString& key : {kCF, kAltro}) {
        PrgConf.CurrDich.CodFiscEsteso = key;
        RicalcoloMaskForm(ID_SINGOLO, QStringLiteral("1"), callback, {}, false, QString(), false);
    }
    const auto importo = [this](const QString& key) {
        return Righe(QStringLiteral("select va002 from ") + GetNomeTabellaRes(ID_SINGOLO, 0) +
                         QStringLiteral(" where key1 = ?"),
                     {key})
            .first()
            .value(0)
            .toDouble();
    };
    EXPECT_EQ(importo(kCF), 500.0);
    EXPECT_EQ(importo(kAltro), 700.0);
    const QString detto = Testi().join(u'\n');
    ASSERT_EQ(Ui().Richieste.size(), 1u) << detto.toStdString();
    EXPECT_TRUE(
        detto.contains(QStringLiteral("della dichiarazione ") + kCF + QStringLiteral(" non è stato salvato")))
        << detto.toStdString();
    EXPECT_TRUE(detto.contains(QStringLiteral("Importo troppo grande nel campo \""))) << detto.toStdString();
    EXPECT_FALSE(detto.contains(kAltro)) << detto.toStdString();
}

// Whole-euro amounts as wide as an amount of the filing file (16
// characters), past 2^53 where a double stops holding every unit: typed,
// shown, saved, read back by the engine's own reader and shown again, each
// to the unit; a recalculation that writes back the same value through a
// double keeps the units. 17 digits are refused at the field, the typed
// text kept, and nothing is stored.
TEST_P(MaskSalva, GliImportiDiSediciCifreRestanoEsattiAlleUnita) {
    struct TCaso {
        const char* Digitato;
        qlonglong Euro;
        const char* Mostrato;
    };
    const TCaso casi[] = {
        {"9007199254740991", 9007199254740991LL, "9007199254740991,00"},      // 2^53 - 1
        {"9007199254740993", 9007199254740993LL, "9007199254740993,00"},      // 2^53 + 1
        {"1000000000000000", 1000000000000000LL, "1000000000000000,00"},      // 10^15
        {"9999999999999999", 9999999999999999LL, "9999999999999999,00"},      // 16 digits
        {"-999999999999999", -999999999999999LL, "-999999999999999,00"},      // 15 and the sign
        {"9.007.199.254.740.993", 9007199254740993LL, "9007199254740993,00"}, // typed with points
    };
    InserisciSingolo(kCF, QStringLiteral("ROSSI SRL"));
    const QString sql = QStringLiteral("select va002 from ") + GetNomeTabellaRes(ID_SINGOLO, 0) +
                        QStringLiteral(" where key1 = ?");
    const auto letto = [&] {
        QVariant v;
        UniDB->LeggiRighePreparate(sql, {kCF}, [&v](const QVariantList& r) {
            v = r.value(0);
            return false;
        });
        return v;
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Digitato);
        TMascheraProva& m = Apri(ID_SINGOLO, tqSingolo);
        TMaskObj* campo = m.CercaCampo(102, 1);
        ASSERT_NE(campo, nullptr);
        // The limits of an amount of the return (the fixture's stop at ten digits).
        campo->SetFloatRange(-1e16, 1e16);
        campo->HandleOnEnter();
        campo->ImpostaTestoDigitato(QString::fromLatin1(c.Digitato));
        ASSERT_EQ(campo->HandleOnExit(), TEsitoUscita::Completata) << Testi().join(" | ").toStdString();
        EXPECT_EQ(campo->AsString(), QString::fromLatin1(c.Mostrato));
        m.SetQuadroModificato(true);
        ASSERT_TRUE(m.Salva(false)) << Testi().join(" | ").toStdString();
        const QVariant v = letto();
        const qlonglong euro = v.typeId() == QMetaType::LongLong ? v.toLongLong() : qlonglong(v.toDouble());
        EXPECT_EQ(euro, c.Euro) << v.toString().toStdString();
        // Shown again from the stored row; a calculation writing the value
        // back through a double leaves the units as they are.
        TMascheraProva& riletta = Apri(ID_SINGOLO, tqSingolo);
        EXPECT_EQ(GetMaskObjAsString(102, 1), QString::fromLatin1(c.Mostrato));
        SetMaskObjAsFloat(102, GetMaskObjAsFloat(102, 1), 1);
        EXPECT_EQ(GetMaskObjAsString(102, 1), QString::fromLatin1(c.Mostrato));
        riletta.SetQuadroModificato(true);
        ASSERT_TRUE(riletta.Salva(false)) << Testi().join(" | ").toStdString();
        const QVariant w = letto();
        EXPECT_EQ(w.typeId() == QMetaType::LongLong ? w.toLongLong() : qlonglong(w.toDouble()), c.Euro);
    }

    // 17 digits: refused at the field, the text left to correct, the row as it was.
    Ui().Richieste.clear();
    TMascheraProva& m = Apri(ID_SINGOLO, tqSingolo);
    TMaskObj* campo = m.CercaCampo(102, 1);
    ASSERT_NE(campo, nullptr);
    campo->SetFloatRange(-1e20, 1e20);
    campo->HandleOnEnter();
    campo->ImpostaTestoDigitato(QStringLiteral("10000000000000000"));
    EXPECT_EQ(campo->HandleOnExit(), TEsitoUscita::Correggi);
    EXPECT_EQ(campo->TestoControllo(), QStringLiteral("10000000000000000"));
    ASSERT_EQ(Ui().Richieste.size(), 1u);
    EXPECT_EQ(Ui().Richieste.front().Richiesta.Testo,
              QStringLiteral("Importo troppo grande nel campo \"Importo\": 10000000000000000\r\n"
                             "Un importo ha al massimo 16 cifre in euro (15 se negativo)."));
    m.SetQuadroModificato(true);
    EXPECT_FALSE(m.Salva(false));
    EXPECT_EQ(letto().toLongLong(), 9007199254740993LL);
}

// A recalculation rewrites only what its calculation changed, and the
// status: a column that program code wrote into the stored row while the
// element was being calculated keeps that value.
TEST_P(MaskSalva, IlRicalcoloRiscriveSoloLeColonneCheHaCambiato) {
    PrgConf.CurrDich.CodFiscEsteso = kCF;
    InserisciElemento(1, QStringLiteral("UNO"));
    InserisciElemento(2, QStringLiteral("DUE"));
    const QString tabella = GetNomeTabellaRes(ID_ELEMENTI, 0);
    const THandleEventCallBack callback = [&](uint32_t msg, int32_t, int32_t,
                                              THandleEventParams&) -> int32_t {
        if (msg == MSG_CALCOLO)
            EseguiIstruzione(QStringLiteral("update ") + tabella +
                                 QStringLiteral(" set ve001 = ? where key1 = ? and key2 = ?"),
                             {QStringLiteral("SCRITTO"), kCF, CurrMaskForm->CurrKey2});
        return Calcolo(nullptr, msg);
    };
    ASSERT_TRUE(RicalcoloQuadroAdElementi(ID_ELEMENTI, {}, QStringLiteral("1"), callback, {}, false,
                                          QString(), false));
    EXPECT_EQ(Elementi(), (QStringList{"1=SCRITTO", "2=SCRITTO"}));
    const auto righe = Righe(QStringLiteral("select key2, ve002, username, ultmoddate from ") + tabella +
                                 QStringLiteral(" where key1 = ? order by key2"),
                             {kCF});
    ASSERT_EQ(righe.size(), 2);
    for (const auto& r : righe) {
        EXPECT_EQ(r[1].toDouble(), r[0].toInt() * 200.0);
        EXPECT_EQ(r[2].toString(), "mario");
        EXPECT_EQ(r[3].toString().size(), 12);
    }
}
