// The print run of the official form on both engines: one PDF per return
// with the pages of its quadri and no empty page, each value inside its box
// (read back with poppler), a sound file (qpdf), the watermark only on an
// unverified return, the same values when printed twice, the print date of a
// definitive print, the whole command through the batch window, and the
// signatory on the cover page with or without his registry card.

#include "FixtureStampaIva.h"

INSTANTIATE_TEST_SUITE_P(Motori, StampaIva, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(StampaIva, UnPdfPerDichiarazioneConLeSuePagine) {
    DueDichiarazioni();
    const QStringList documenti = Stampa({CF_ROSSI, CF_ALFA});
    ASSERT_EQ(documenti.size(), 2) << Messaggi().join(u'\n').toStdString();
    EXPECT_EQ(documenti[0].section(u'|', 0, 0), CF_ROSSI);
    EXPECT_EQ(documenti[1].section(u'|', 0, 0), CF_ALFA);
    const QString rossi = documenti[0].section(u'|', 1);
    const QString alfa = documenti[1].section(u'|', 1);
    for (const QString& pdf : {rossi, alfa})
        EXPECT_EQ(ControlloQpdf(pdf), QString()) << pdf.toStdString();

    // The cover page from record B, then the person's one module: the pages
    // of the quadri it lists that carry data (VF is listed but empty: dropped).
    const QString q = QStringLiteral("Modello IVA 2025 - Quadro ");
    const QString copertina = QStringLiteral("Modello IVA 2025 - Frontespizio");
    EXPECT_EQ(Titoli(rossi), (QStringList{copertina, q + "VA", q + "VE", q + "VL", q + "VX"}));
    EXPECT_EQ(NelBox(rossi, 0, "IVA-2025-copertina", 0, "CF"), CF_ROSSI);
    EXPECT_EQ(NelBox(rossi, 0, "IVA-2025-copertina", 0, "COGNOME"), "ROSSI");
    EXPECT_EQ(NelBox(rossi, 0, "IVA-2025-copertina", 0, "NOME"), "MARIO");
    EXPECT_EQ(NelBox(rossi, 0, "IVA-2025-copertina", 0, "DENOMINAZIONE"), "");
    // Record B's dates, boxes and codes as the form shows them.
    EXPECT_EQ(NelBox(rossi, 0, "IVA-2025-copertina", 0, "DATANASCITA"), "01/01/1980");
    EXPECT_EQ(NelBox(rossi, 0, "IVA-2025-copertina", 0, "COMUNENASCITA"), "ROMA");
    EXPECT_EQ(NelBox(rossi, 0, "IVA-2025-copertina", 0, "PARTIVA"), "12345678903");
    EXPECT_EQ(NelBox(rossi, 0, "IVA-2025-copertina", 0, "CORRETTIVA"), "X");
    EXPECT_EQ(NelBox(rossi, 0, "IVA-2025-copertina", 0, "INTEGRATIVA"), "");
    EXPECT_EQ(NelBox(rossi, 0, "IVA-2025-copertina", 0, "SITPARTICOLARI"), "3");
    EXPECT_EQ(NelBox(rossi, 0, "IVA-2025-copertina", 0, "CFINTERM"), CF_INTERMEDIARIO);
    EXPECT_EQ(NelBox(rossi, 0, "IVA-2025-copertina", 0, "DATAIMPEGNO"), "15/03/2025");
    EXPECT_EQ(NelBox(rossi, 0, "IVA-2025-copertina", 0, "FIRMA"), "X");
    EXPECT_EQ(NelBox(rossi, 1, "IVA-2025-va", 0, "VA002001"), "471100");
    // Whole euros as the form prints them; 12,345.40 stored by an earlier
    // version prints 12.345.
    EXPECT_EQ(NelBox(rossi, 2, "IVA-2025-ve", 0, "VE023001"), "12.345");
    EXPECT_EQ(NelBox(rossi, 2, "IVA-2025-ve", 0, "VE024001"), "12.345");
    EXPECT_EQ(NelBox(rossi, 3, "IVA-2025-vl", 0, "VL001001"), "2.716");
    EXPECT_EQ(NelBox(rossi, 4, "IVA-2025-vx", 0, "VX001001"), "1.516");
    // Values sit in the middle of their boxes, not against the upper edge.
    for (const auto& [pagina, modello, campo] :
         {std::tuple{0, "IVA-2025-copertina", "CF"}, std::tuple{0, "IVA-2025-copertina", "DATANASCITA"},
          std::tuple{2, "IVA-2025-ve", "VE023001"}, std::tuple{4, "IVA-2025-vx", "VX001001"}}) {
        SCOPED_TRACE(campo);
        EXPECT_NEAR(ScartoVerticale(rossi, pagina, modello, campo), 0.0, 1.5);
    }

    // The company: its name on the cover page; module 1 with the group
    // prospectus' first element, module 2 with VH-VK and the second element;
    // VJ and VP asked for module 2 but empty, so dropped.
    EXPECT_EQ(NelBox(alfa, 0, "IVA-2025-copertina", 0, "CF"), CF_ALFA);
    EXPECT_EQ(NelBox(alfa, 0, "IVA-2025-copertina", 0, "COGNOME"), "");
    EXPECT_TRUE(NelBox(alfa, 0, "IVA-2025-copertina", 0, "DENOMINAZIONE").startsWith("ALFA COSTRUZIONI"));
    EXPECT_EQ(NelBox(alfa, 0, "IVA-2025-copertina", 0, "CFSOTTOSCR"), CF_VERDI);
    EXPECT_EQ(NelBox(alfa, 0, "IVA-2025-copertina", 0, "COGNOMESOTT"), "VERDI");
    EXPECT_EQ(NelBox(alfa, 0, "IVA-2025-copertina", 0, "NOMESOTT"), "LUIGI");
    const QStringList tutti = Titoli(alfa);
    ASSERT_EQ(tutti.size(), 12) << tutti.join(u'\n').toStdString();
    EXPECT_EQ(tutti[0], copertina);
    const QStringList titoli = tutti.mid(1);
    EXPECT_EQ(titoli.mid(0, 3), (QStringList{q + "VA", q + "VE", q + "VL"}));
    const QString prospetto = QStringLiteral("Modello IVA 2025 - Quadro VS");
    EXPECT_TRUE(titoli[3].startsWith(prospetto)) << titoli[3].toStdString();
    EXPECT_TRUE(titoli[4].startsWith(prospetto)) << titoli[4].toStdString();
    EXPECT_EQ(titoli.mid(5, 2), (QStringList{q + "VA", q + "VE"}));
    EXPECT_EQ(titoli[7], QStringLiteral("Modello IVA 2025 - Quadri VH, VM, VK"));
    EXPECT_EQ(titoli[8], q + "VL");
    EXPECT_TRUE(titoli[9].startsWith(prospetto)) << titoli[9].toStdString();
    EXPECT_EQ(NelBox(alfa, 1, "IVA-2025-va", 0, "VA002001"), "412000");
    EXPECT_EQ(NelBox(alfa, 6, "IVA-2025-va", 0, "VA002001"), "433900");
    EXPECT_EQ(NelBox(alfa, 4, "IVA-2025-vs", 0, "VS001001"), "22222222220");
    EXPECT_EQ(NelBox(alfa, 10, "IVA-2025-vs", 0, "VS001001"), "33333333335");
    EXPECT_EQ(NelBox(alfa, 8, "IVA-2025-vh-vk", 0, "VH001001"), "500");
    EXPECT_EQ(NelBox(alfa, 8, "IVA-2025-vh-vk", 0, "VK001002"), "12");

    // Both returns are verified: no watermark. The pages are the program's
    // own drawings: they say so, and claim no conformity with the model.
    for (const QString& pdf : {rossi, alfa})
        for (const QString& t : TestoPagine(pdf)) {
            EXPECT_FALSE(t.contains("Dichiarazione non verificata"));
            EXPECT_TRUE(t.contains("Prospetto di controllo - non sostituisce il modello ufficiale"))
                << t.left(300).toStdString();
            EXPECT_FALSE(t.contains("Conforme")) << t.right(300).toStdString();
        }
    EXPECT_EQ(Messaggi(), QStringList());
}

// The models are read once for the whole run: the second return's pages,
// the same models as the first's, carry only its own values, and the first
// return printed again after it gives the same document.
TEST_P(StampaIva, NessunValoreDiUnaDichiarazioneNellAltra) {
    DueDichiarazioni();
    const QStringList documenti = Stampa({CF_ROSSI, CF_ALFA, CF_ROSSI});
    ASSERT_EQ(documenti.size(), 3) << Messaggi().join(u'\n').toStdString();
    const QString alfa = documenti[1].section(u'|', 1);
    const QString rossi = documenti[2].section(u'|', 1);
    const QString tuttoAlfa = TestoPagine(alfa).join(u'\n');
    const QString tuttoRossi = TestoPagine(rossi).join(u'\n');
    for (const QString& v : {CF_ROSSI, QStringLiteral("MARIO"), QStringLiteral("471100"),
                             QStringLiteral("12.345"), QStringLiteral("2.716"), QStringLiteral("1.516")}) {
        EXPECT_TRUE(tuttoRossi.contains(v)) << v.toStdString();
        EXPECT_FALSE(tuttoAlfa.contains(v)) << v.toStdString();
    }
    for (const QString& v : {CF_ALFA, QStringLiteral("ALFA COSTRUZIONI"), QStringLiteral("412000"),
                             QStringLiteral("433900"), QStringLiteral("22222222220")}) {
        EXPECT_TRUE(tuttoAlfa.contains(v)) << v.toStdString();
        EXPECT_FALSE(tuttoRossi.contains(v)) << v.toStdString();
    }
    EXPECT_EQ(NelBox(alfa, 1, "IVA-2025-va", 0, "VA002001"), "412000");
    EXPECT_EQ(NelBox(rossi, 1, "IVA-2025-va", 0, "VA002001"), "471100");
    // Each page's fields named after it, none twice.
    for (const QString& pdf : {alfa, rossi}) {
        const QStringList campi = NomiCampi(pdf);
        ASSERT_FALSE(campi.isEmpty());
        EXPECT_EQ(QSet<QString>(campi.begin(), campi.end()).size(), campi.size());
        const int pagine = NumeroPagine(pdf);
        for (const QString& c : campi) {
            const int n = c.section(QStringLiteral("__"), -1).toInt();
            EXPECT_TRUE(n >= 1 && n <= pagine) << c.toStdString();
        }
        EXPECT_EQ(ControlloQpdf(pdf), QString()) << pdf.toStdString();
    }
    EXPECT_EQ(Titoli(rossi).size(), 5);
    EXPECT_EQ(Titoli(alfa).size(), 12);
    EXPECT_EQ(Messaggi(), QStringList());
}

// A long run prints each return as a run of that return alone does: the
// same pages with the same text, though its templates were read for the
// first document and serve every later one (and serve twice within the
// company's document of two modules).
TEST_P(StampaIva, UnaCorsaLungaStampaOgniDichiarazioneComeDaSola) {
    DueDichiarazioni();
    struct TDaSola {
        QString Codice;
        QStringList Testo;
        int Pagine = 0;
    };
    std::vector<TDaSola> attese;
    for (const QString& cf : {CF_ROSSI, CF_ALFA}) {
        const QStringList documenti = Stampa({cf});
        ASSERT_EQ(documenti.size(), 1) << Messaggi().join(u'\n').toStdString();
        const QString pdf = documenti[0].section(u'|', 1);
        attese.push_back({cf, TestoPagine(pdf), NumeroPagine(pdf)});
        ASSERT_FALSE(attese.back().Testo.isEmpty());
    }
    EXPECT_EQ(attese[0].Pagine, 5);
    EXPECT_EQ(attese[1].Pagine, 12);

    QStringList corsa;
    for (int giro = 0; giro < 6; ++giro)
        corsa << CF_ROSSI << CF_ALFA;
    const QStringList documenti = Stampa(corsa);
    ASSERT_EQ(documenti.size(), corsa.size()) << Messaggi().join(u'\n').toStdString();
    // The documents of one key share its file name: the last of each is the
    // one on disk.
    for (const TDaSola& a : attese) {
        SCOPED_TRACE(a.Codice.toStdString());
        const QString pdf = documenti[documenti.lastIndexOf(QRegularExpression(
                                          QRegularExpression::escape(a.Codice + u'|') + ".*"))]
                                .section(u'|', 1);
        EXPECT_EQ(NumeroPagine(pdf), a.Pagine);
        EXPECT_EQ(TestoPagine(pdf), a.Testo);
        EXPECT_EQ(ControlloQpdf(pdf), QString()) << pdf.toStdString();
        // Each page's fields named after it, none twice, though the pages
        // of one template come from the same reading.
        const QStringList campi = NomiCampi(pdf);
        ASSERT_FALSE(campi.isEmpty());
        EXPECT_EQ(QSet<QString>(campi.begin(), campi.end()).size(), campi.size());
    }
    EXPECT_EQ(Messaggi(), QStringList());
}

TEST_P(StampaIva, IQuadriVvVwVySiStampanoAncheSenzaVs) {
    DueDichiarazioni();
    ASSERT_TRUE(
        UpdateValoreCampo(GetNomeTabellaRes(90, 0), "key1", CF_ROSSI, {"v1000002"}, {QStringLiteral("VV")}));
    Prospetto(CF_ROSSI, 1, {{"vv1_1", 500.0}, {"vv1_2", 400.0}});
    const QStringList documenti = Stampa({CF_ROSSI});
    ASSERT_EQ(documenti.size(), 1) << Messaggi().join(u'\n').toStdString();
    const QString pdf = documenti[0].section(u'|', 1);
    const QStringList titoli = Titoli(pdf);
    const int pagina = int(titoli.indexOf(QStringLiteral("Modello IVA 2025 - Quadri VV, VW, VY, VZ")));
    ASSERT_GE(pagina, 0) << titoli.join(u'\n').toStdString();
    EXPECT_FALSE(titoli.contains(QStringLiteral("Modello IVA 2025 - Quadro VS")));
    EXPECT_EQ(NelBox(pdf, pagina, "IVA-2025-vv-vw-vy-vz", 0, "VV001001"), "500");
    EXPECT_EQ(NelBox(pdf, pagina, "IVA-2025-vv-vw-vy-vz", 0, "VV001002"), "400");
    EXPECT_EQ(Messaggi(), QStringList());
}

// The controlling company of a group with three controlled companies and
// its group settlement, none of the module's boxes of the prospectus ticked:
// the data decide, so the two VS pages (the rows, then VS20) and the page of
// VV to VZ print with their figures; VB, no longer in the model and still
// listed by the module, is left out and the print says so, as it says of
// VD, whose data the file carries but the module does not list.
TEST_P(StampaIva, IlProspettoDiGruppoSiStampaDaiSuoiDati) {
    const QString capogruppo = QStringLiteral("04567890126");
    Anagrafica(capogruppo, QStringLiteral("CAPOGRUPPO S.P.A."), QString(), {{"part_iva", capogruppo}});
    Frontespizio(capogruppo, {{"cognome", "CAPOGRUPPO S.P.A."}, {"key16", "X"}, {"key20", "X"}});
    Modulo(capogruppo, 1, {{"quadricomp", "VA VB VL"}, {"va002001", "641000"}, {"vl001001", 9000.0}});
    Vd(capogruppo, {{"vd01_1", "VOCE"}, {"tot1", 450.0}});
    Prospetto(capogruppo, 1,
              {{"vs01_pi", "05678901231"},
               {"vs01_cred", 2000.0},
               {"vs02_pi", "06789012348"},
               {"vs02_cred", 1800.0},
               {"vs03_pi", "07890123453"},
               {"vs03_cred", 1500.0},
               {"vs_totcred", 5300.0},
               {"vs_numsoc", 3},
               {"vw4", 6400.0},
               {"vy2", 6400.0},
               {"vy4", 5300.0},
               {"vy5", 1100.0}});
    const QStringList primaEscluse = PagineLasciateFuori();
    const QStringList documenti = Stampa({capogruppo});
    ASSERT_EQ(documenti.size(), 1) << Messaggi().join(u'\n').toStdString();
    const QString pdf = documenti[0].section(u'|', 1);
    EXPECT_EQ(ControlloQpdf(pdf), QString());
    const QString q = QStringLiteral("Modello IVA 2025 - Quadro ");
    const QStringList titoli = Titoli(pdf);
    ASSERT_EQ(NumeroPagine(pdf), 6) << titoli.join(u'\n').toStdString();
    ASSERT_EQ(titoli.size(), 6);
    EXPECT_EQ(titoli.mid(0, 3),
              (QStringList{QStringLiteral("Modello IVA 2025 - Frontespizio"), q + "VA", q + "VL"}));
    EXPECT_TRUE(titoli[3].startsWith(q + "VS")) << titoli[3].toStdString();
    EXPECT_TRUE(titoli[4].startsWith(q + "VS")) << titoli[4].toStdString();
    EXPECT_EQ(titoli[5], QStringLiteral("Modello IVA 2025 - Quadri VV, VW, VY, VZ"));

    EXPECT_EQ(NelBox(pdf, 3, "IVA-2025-vs", 0, "VS001001"), "05678901231");
    EXPECT_EQ(NelBox(pdf, 3, "IVA-2025-vs", 0, "VS001008"), "2.000");
    EXPECT_EQ(NelBox(pdf, 3, "IVA-2025-vs", 0, "VS002001"), "06789012348");
    EXPECT_EQ(NelBox(pdf, 3, "IVA-2025-vs", 0, "VS003001"), "07890123453");
    EXPECT_EQ(NelBox(pdf, 3, "IVA-2025-vs", 0, "VS003008"), "1.500");
    EXPECT_EQ(NelBox(pdf, 4, "IVA-2025-vs", 1, "VS020001"), "5.300");
    EXPECT_EQ(NelBox(pdf, 4, "IVA-2025-vs", 1, "VS020002"), "003");
    EXPECT_EQ(NelBox(pdf, 5, "IVA-2025-vv-vw-vy-vz", 0, "VY002001"), "6.400");
    EXPECT_EQ(NelBox(pdf, 5, "IVA-2025-vv-vw-vy-vz", 0, "VY004001"), "5.300");
    EXPECT_EQ(NelBox(pdf, 5, "IVA-2025-vv-vw-vy-vz", 0, "VY005001"), "1.100");
    const QString testo = TestoPagine(pdf).join(u'\n');
    EXPECT_TRUE(testo.contains(QStringLiteral("5.300"))) << testo.toStdString();

    // One line for each page left out on purpose, naming the return, the
    // module and the quadro.
    const QStringList escluse = PagineLasciateFuori().mid(primaEscluse.size());
    ASSERT_EQ(escluse.size(), 2) << escluse.join(u'\n').toStdString();
    EXPECT_TRUE(escluse[0].startsWith(capogruppo + QStringLiteral(", modulo 1: quadro VB non stampato")))
        << escluse[0].toStdString();
    EXPECT_TRUE(escluse[1].startsWith(capogruppo + QStringLiteral(", modulo 1: quadro VD non stampato")))
        << escluse[1].toStdString();
    EXPECT_EQ(Messaggi(), QStringList());
}

// A module without its activity code (VA2) lists no quadro, as the
// calculation leaves it, while the filing file carries every quadro it has
// data for: the print holds the same quadri as the file, and what it tells is
// the missing activity code.
TEST_P(StampaIva, UnModuloSenzaCodiceAttivitaSiStampaComeSiTrasmette) {
    const QString cf = QStringLiteral("03456789019");
    Anagrafica(cf, QStringLiteral("GAMMA S.R.L."), QString(), {{"part_iva", cf}});
    Anagrafica(QStringLiteral("11111111115"), QStringLiteral("CAPOGRUPPO S.P.A."), QString(),
               {{"part_iva", "11111111115"}});
    Frontespizio(cf, {{"cognome", "GAMMA S.R.L."}, {"key16", "X"}, {"key20", "X"}});
    Modulo(cf, 1,
           {{"quadricomp", ""},
            {"ve023001_25", 1000.0},
            {"vl001001", 220.0},
            {"vh_stampa", "X"},
            {"vh001001", 500.0},
            {"vk001002", "12"},
            {"vk001001", "11111111115"}});
    ASSERT_TRUE(ScriviFile({cf})) << Messaggi().join(u'\n').toStdString();
    QSet<QString> nelFile;
    const TLettoreTelematico letto = Leggi();
    for (const TRecordLetto& r : letto.Record())
        if (r.Tipo() == 'D' && r.CodiceFiscale().trimmed() == cf)
            for (const TItemLetto& i : r.Item())
                nelFile.insert(i.Codice.left(2));
    for (const char* quadro : {"VE", "VH", "VK", "VL"})
        EXPECT_TRUE(nelFile.contains(QLatin1String(quadro))) << quadro;

    const QStringList primaSenzaCodice = ModuliSenzaCodiceAttivita();
    const QStringList primaEscluse = PagineLasciateFuori();
    const QStringList documenti = Stampa({cf});
    ASSERT_EQ(documenti.size(), 1) << Messaggi().join(u'\n').toStdString();
    const QString pdf = documenti[0].section(u'|', 1);
    EXPECT_EQ(ControlloQpdf(pdf), QString());
    const QString titoli = Titoli(pdf).join(u'\n');
    for (const QString& quadro : std::as_const(nelFile))
        EXPECT_TRUE(titoli.contains(quadro)) << quadro.toStdString() << "\n" << titoli.toStdString();
    EXPECT_EQ(PagineLasciateFuori().mid(primaEscluse.size()), QStringList());
    const QStringList senzaCodice = ModuliSenzaCodiceAttivita().mid(primaSenzaCodice.size());
    ASSERT_EQ(senzaCodice.size(), 1);
    EXPECT_EQ(senzaCodice[0], cf + QStringLiteral(", modulo 1: codice attività (VA2) non indicato"));
}

TEST_P(StampaIva, FiligranaSoloSullaDichiarazioneNonVerificata) {
    DueDichiarazioni();
    ASSERT_TRUE(UpdateValoreCampo(GetNomeTabellaRes(3, 0), "key1", CF_ALFA, {"key20"}, {QString()}));
    const QStringList documenti = Stampa({CF_ROSSI, CF_ALFA});
    ASSERT_EQ(documenti.size(), 2);
    for (const QString& t : TestoPagine(documenti[0].section(u'|', 1)))
        EXPECT_FALSE(t.contains("Dichiarazione non verificata"));
    const QStringList alfa = TestoPagine(documenti[1].section(u'|', 1));
    ASSERT_FALSE(alfa.isEmpty());
    for (const QString& t : alfa)
        EXPECT_TRUE(t.contains("Dichiarazione non verificata")) << t.left(300).toStdString();
    EXPECT_EQ(ControlloQpdf(documenti[1].section(u'|', 1)), QString());
}

TEST_P(StampaIva, DueStampeGliStessiValoriELaDataDellaDefinitiva) {
    DueDichiarazioni();
    PrgConf.Definitiva.Valore = true;
    const QStringList prima = Stampa({CF_ROSSI}, true);
    ASSERT_EQ(prima.size(), 1);
    const QString pdf = prima[0].section(u'|', 1);
    // Archived among the documents.
    EXPECT_TRUE(pdf.startsWith(PrgConf.Dirs.Documenti)) << pdf.toStdString();
    const QStringList testo = TestoPagine(pdf);
    const QStringList seconda = Stampa({CF_ROSSI}, true);
    ASSERT_EQ(seconda.size(), 1);
    EXPECT_EQ(TestoPagine(seconda[0].section(u'|', 1)), testo);
    EXPECT_EQ(NelBox(seconda[0].section(u'|', 1), 2, "IVA-2025-ve", 0, "VE023001"), "12.345");
    const TOpzioniLettura t{QString(), false, TV_STRING};
    EXPECT_EQ(SQLGetValoreCampo(GetNomeTabellaRes(3, 0), "key1", CF_ROSSI, "key98", t).toString().trimmed(),
              DataToStr(QDate::currentDate()));
}

// Work files an earlier run left in the temporary folder (a run stopped
// halfway, another program's version): the return's items, its record B and
// a lower-case twin are cleared before the return is written, so the print
// shows what the return holds and nothing of theirs.
TEST_P(StampaIva, IFileDiLavoroDiUnaCorsaPrecedenteNonArrivanoAllaStampa) {
    DueDichiarazioni();
    const auto scrivi = [](const QString& nome, const QByteArray& testo) {
        QFile f(PrgConf.Dirs.Temp + nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(testo);
    };
    QByteArray b(1900, ' ');
    b.replace(93, 8, "VECCHIO ");
    scrivi(CF_ROSSI + ".D", "001|VA002001          987654|\r\n002|VE023001           55555|\r\n");
    scrivi(CF_ROSSI + ".B", b);
    scrivi(CF_ROSSI + ".d", "001|VA002001          987654|\r\n");
    const QStringList documenti = Stampa({CF_ROSSI});
    ASSERT_EQ(documenti.size(), 1) << Messaggi().join(u'\n').toStdString();
    const QString pdf = documenti[0].section(u'|', 1);
    EXPECT_EQ(NelBox(pdf, 0, "IVA-2025-copertina", 0, "COGNOME"), "ROSSI");
    EXPECT_EQ(NelBox(pdf, 1, "IVA-2025-va", 0, "VA002001"), "471100");
    EXPECT_EQ(NelBox(pdf, 2, "IVA-2025-ve", 0, "VE023001"), "12.345");
    for (const QString& t : TestoPagine(pdf)) {
        EXPECT_FALSE(t.contains("987654") || t.contains("987.654")) << t.left(300).toStdString();
        EXPECT_FALSE(t.contains("55555") || t.contains("55.555")) << t.left(300).toStdString();
        EXPECT_FALSE(t.contains("VECCHIO")) << t.left(300).toStdString();
    }
    // The work file holds this run's items alone; the twin is gone.
    const QStringList righe = RigheFileLavoro(PrgConf.Dirs.Temp + CF_ROSSI + ".D");
    EXPECT_EQ(righe.filter("VA002001").size(), 1) << righe.join(u'\n').toStdString();
    EXPECT_TRUE(righe.filter("987654").isEmpty()) << righe.join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(PrgConf.Dirs.Temp + CF_ROSSI + ".d"));
    EXPECT_EQ(Messaggi(), QStringList());
}

TEST_P(StampaIva, ComandoStampaConLaFinestraDiSelezione) {
    DueDichiarazioni();
    TLockLiberi lock;
    ImpostaLockChiaviBatch(&lock);
    QString lista;
    OpenPrnPDFHook = [&lista](const QString& nome) { lista = nome; };
    QString caption;
    QuandoAperta<TBatchForm>(
        QStringLiteral("BatchForm"),
        [&caption](TBatchForm* f) {
            caption = f->CheckMain->text();
            QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnSelezionaTutti")),
                              Qt::LeftButton);
            QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnElabora")), Qt::LeftButton);
        },
        60000, [](TBatchForm* f) { return f->Modello != nullptr; });
    StampaModelloIva();
    ImpostaLockChiaviBatch(nullptr);
    OpenPrnPDFHook = nullptr;
    EXPECT_EQ(caption, QStringLiteral("&Archivia"));
    const QStringList documenti = ListaStampa(lista);
    ASSERT_EQ(documenti.size(), 2) << Messaggi().join(u'\n').toStdString();
    for (const QString& d : documenti)
        EXPECT_EQ(ControlloQpdf(d.section(u'|', 1)), QString());
}

// The print command takes its work files away when it ends, and only them:
// a supply of the same returns that follows finds none to walk through, and
// writes the very file it writes without the print before it.
TEST_P(StampaIva, LaStampaNonLasciaIFileDiLavoroEDopoLaFornituraEUguale) {
    DueDichiarazioni();
    const QString temp = PrgConf.Dirs.Temp;
    const auto scrivi = [&temp](const QString& nome) {
        QFile f(temp + nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("001|VA002001          987654|\r\n");
    };
    // A return's files that a run stopped halfway left, and a file that is
    // no work file.
    scrivi(CF_VERDI + ".D");
    scrivi(CF_VERDI + ".b");
    scrivi(QStringLiteral("appunti.txt"));
    const auto fileDiLavoro = [&temp] {
        QStringList nomi;
        for (const QString& n : QDir(temp).entryList(QDir::Files | QDir::Hidden))
            if (n.size() > 2 && n.at(n.size() - 2) == u'.' && n.back().isLetter()) nomi << n;
        return nomi;
    };
    ASSERT_EQ(fileDiLavoro().size(), 2);

    TLockLiberi lock;
    const QStringList documenti = StampaDallaFinestra(lock);
    ASSERT_EQ(documenti.size(), 2) << Messaggi().join(u'\n').toStdString();
    for (const QString& d : documenti)
        EXPECT_GT(NumeroPagine(d.section(u'|', 1)), 0) << d.toStdString();
    EXPECT_EQ(fileDiLavoro(), QStringList());
    EXPECT_TRUE(QFileInfo::exists(temp + QStringLiteral("appunti.txt")));
    EXPECT_FALSE(QDir(temp).entryList({QStringLiteral("*.DEF")}, QDir::Files).isEmpty());

    ASSERT_TRUE(ScriviFile({CF_ROSSI, CF_ALFA}));
    EXPECT_EQ(LeggiBytes(Risultato()),
              LeggiBytes(QStringLiteral(IVA_TEST_DATA_DIR "/golden/iva25_due_dichiarazioni.tel")));
}

// The companion models print with the return they belong to: the company's
// 74 bis and IVA 26 follow its return in the print list, each in a PDF of
// its own; the person, who has neither, prints alone.
TEST_P(StampaIva, IModelliCompagniSiStampanoConLaDichiarazione) {
    DueDichiarazioni();
    for (const int id : {14, 15, 16, 17, 18})
        ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, true})) << id;
    ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(14, 0),
                                  {"key1", "tribunale", "a10_1", "a13_1", "a14_1", "a31"},
                                  {CF_ALFA, "TRIBUNALE DI MILANO", 2200.0, 500.0, 1700.0, 1700.0}));
    ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(18, 0), {"key1", "tipo", "firma"}, {CF_ALFA, "A", "X"}));
    for (const QString& nome : QDir(Modelli).entryList(
             {QStringLiteral("IVA-2015-26-*"), QStringLiteral("iva-2015-26-*")}, QDir::Files)) {
        ASSERT_TRUE(CreaFileTabella(GetNomeFileTabella(nome)));
        ASSERT_TRUE(AggiornaFileTabella(GetNomeFileTabella(nome), nome, LeggiBytes(Modelli + nome),
                                        "20250101000000"));
    }
    const QStringList documenti = Stampa({CF_ROSSI, CF_ALFA});
    ASSERT_EQ(documenti.size(), 4) << documenti.join(u'\n').toStdString()
                                   << Messaggi().join(u'\n').toStdString();
    EXPECT_EQ(documenti[0].section(u'|', 0, 0), CF_ROSSI);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(documenti[i].section(u'|', 0, 0), CF_ALFA) << i;
    const QString iva74 = documenti[2].section(u'|', 1);
    const QString iva26 = documenti[3].section(u'|', 1);
    for (const QString& pdf : {iva74, iva26})
        EXPECT_EQ(ControlloQpdf(pdf), QString()) << pdf.toStdString();
    const QString testo74 = TestoPagine(iva74).join(u'\n');
    EXPECT_TRUE(testo74.contains(QStringLiteral("TRIBUNALE DI MILANO"))) << testo74.left(400).toStdString();
    // Whole euros with the thousands point, as in the annual return's print.
    EXPECT_TRUE(testo74.contains(QStringLiteral("1.700")));
    EXPECT_FALSE(testo74.contains(QStringLiteral("1700,00")));
    EXPECT_TRUE(TestoPagine(iva26).join(u'\n').contains(QStringLiteral("Modello IVA 26")));
}

TEST_P(StampaIva, IlSottoscrittoreSenzaSchedaSullaCopertina) {
    DueDichiarazioni();
    // A signatory the registry does not know: the front page's own data.
    const QString firmatario = QStringLiteral("NREGNN70M12L219I");
    ASSERT_TRUE(UpdateValoreCampo(
        GetNomeTabellaRes(3, 0), "key1", CF_ALFA, {"cfrapprleg", "codcarica", "datacarica", "cfsocdich"},
        {firmatario, 9, QStringLiteral("15/06/2021"), QStringLiteral("07654321095")}));
    const QStringList documenti = Stampa({CF_ALFA});
    ASSERT_EQ(documenti.size(), 1) << Messaggi().join(u'\n').toStdString();
    const QString pdf = documenti[0].section(u'|', 1);
    EXPECT_EQ(NelBox(pdf, 0, "IVA-2025-copertina", 0, "CFSOTTOSCR"), firmatario);
    EXPECT_EQ(NelBox(pdf, 0, "IVA-2025-copertina", 0, "CODCARICA"), "9");
    EXPECT_EQ(NelBox(pdf, 0, "IVA-2025-copertina", 0, "DATACARICA"), "15/06/2021");
    EXPECT_EQ(NelBox(pdf, 0, "IVA-2025-copertina", 0, "CFSOCIETA"), "07654321095");
    EXPECT_EQ(NelBox(pdf, 0, "IVA-2025-copertina", 0, "COGNOMESOTT"), "");
    EXPECT_EQ(NelBox(pdf, 0, "IVA-2025-copertina", 0, "DATANASCSOTT"), "");
    EXPECT_TRUE(NelBox(pdf, 0, "IVA-2025-copertina", 0, "DENOMINAZIONE").startsWith("ALFA COSTRUZIONI"));
}

// Two copies of the program under one system account share the user's
// temporary folder, each with a folder of its own inside: once the other
// copy has started and closed, this one still prints a whole return to a
// PDF, its work files in its own folder.
TEST_P(StampaIva, DopoLaChiusuraDiUnAltraCopiaLaStampaVaAFondoNellaPropriaTemp) {
    DueDichiarazioni();
    const QString sistema = m_cartella.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(sistema));
    // The fixture's folders come back whatever happens.
    struct TCartelleFixture {
        const QString Temp = PrgConf.Dirs.Temp;
        const QString Utente = GetDirectoryTempUtente();
        ~TCartelleFixture() {
            EliminaDirectoryTemp();
            PrgConf.Dirs.Temp = Temp;
            ImpostaDirectoryTempUtente(Utente);
        }
    } fixture;
    const QString tempFixture = fixture.Temp;
    // The user's folder as every copy names it in the system's temporary folder.
    ImpostaDirectoryTempUtente(sistema + QStringLiteral("/IVA2025-") + QString::number(::getuid()));
    ASSERT_NO_THROW(ImpostaDirectoryTemp());
    const QString propria = PrgConf.Dirs.Temp;
    ASSERT_TRUE(propria.startsWith(GetDirectoryTempUtente())) << propria.toStdString();
    // What the start of this copy leaves in its folder: the maps of the filing records.
    for (const QString& mappa : QDir(tempFixture).entryList({QStringLiteral("*.DEF")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(tempFixture + mappa, propria + mappa)) << mappa.toStdString();

    // The other copy, on a data folder of its own, starts and closes twice.
    for (int i = 0; i < 2; ++i) {
        QProcess altra;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("IVA_ROOT"), m_cartella.filePath(QStringLiteral("altra")));
        env.insert(QStringLiteral("TMPDIR"), sistema);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("IVA_SENZA_DIALOGHI"), QStringLiteral("1"));
        env.insert(QStringLiteral("IVA_ESCI_DOPO_AVVIO"), QStringLiteral("1"));
        altra.setProcessEnvironment(env);
        altra.setProcessChannelMode(QProcess::MergedChannels);
        altra.start(QStringLiteral(IVA_ESEGUIBILE), {});
        ASSERT_TRUE(altra.waitForStarted(10000));
        ASSERT_TRUE(altra.waitForFinished(180000)) << altra.readAll().toStdString();
        const QByteArray uscita = altra.readAll();
        EXPECT_EQ(altra.exitStatus(), QProcess::NormalExit) << uscita.toStdString();
        EXPECT_EQ(altra.exitCode(), 0) << uscita.toStdString();
        EXPECT_TRUE(uscita.contains("IVA: ciclo principale avviato")) << uscita.toStdString();
    }
    ASSERT_TRUE(QFileInfo(propria).isDir());

    const QStringList documenti = Stampa({CF_ROSSI});
    ASSERT_EQ(documenti.size(), 1) << Messaggi().join(u'\n').toStdString();
    const QString pdf = documenti[0].section(u'|', 1);
    EXPECT_GT(NumeroPagine(pdf), 0) << pdf.toStdString();
    EXPECT_EQ(NelBox(pdf, 0, "IVA-2025-copertina", 0, "COGNOME"), "ROSSI");
    EXPECT_FALSE(RigheFileLavoro(propria + CF_ROSSI + ".D").filter("VA002001").isEmpty());

    // The last copy to end takes its folder away.
    EliminaDirectoryTemp();
    EXPECT_FALSE(QFileInfo::exists(propria));
}
INSTANTIATE_TEST_SUITE_P(Motori, StampaIvaABlocchi, ::testing::Values("SQLITE", "POSTGRESQL"),
                         NomeMotoreProva);

TEST_P(StampaIvaABlocchi, UnaDichiarazioneCambiataTraDueBlocchiSiStampaComeRegistrata) {
    Societa();
    // The window takes the keys a block at a time, as the lock manager
    // takes them.
    TLockChiaviConCambi lock;
    const QMap<QString, QString> cambi = CambiTraBlocchi(lock, Dichiarazioni);
    const QStringList documenti = StampaDallaFinestra(lock);
    ASSERT_EQ(documenti.size(), Dichiarazioni) << Messaggi().join(u'\n').toStdString();
    const QMap<QString, QString> stampati = CodiciStampati(documenti);
    for (int i = 0; i < Dichiarazioni; ++i) {
        const QString cf = PartitaIvaProva(i);
        EXPECT_EQ(stampati.value(cf), cambi.value(cf, CodiceAttivita(i))) << cf.toStdString();
    }
    for (const QString& d : {documenti.first(), documenti.last()})
        EXPECT_EQ(ControlloQpdf(d.section(u'|', 1)), QString());
    EXPECT_EQ(Messaggi(), QStringList());
}

TEST(PagineModuloIva, PagineChiestePerModulo) {
    const QString p = QStringLiteral("IVA-2025-");
    struct Caso {
        int Modulo;
        TQuadriModulo Quadri;
        TQuadriModulo Modulo1;
        QStringList Attese;
    };
    const std::vector<Caso> casi{
        {1, {"VA VL", ""}, {"VA VL", ""}, {p + "va", p + "vl"}},
        {1, {"VA VJ VP VL", ""}, {"VA VJ VP VL", ""}, {p + "va", p + "vj", p + "vl", p + "vp"}},
        {2, {"VA", ""}, {"VA", ""}, {p + "va", p + "vj", p + "vl", p + "vp"}},
        {1,
         {"VA VD VF VK VT VX VO", ""},
         {"VA", ""},
         {p + "va", p + "vc-vd", p + "vf", p + "vh-vk", p + "vl", p + "vt", p + "vx", p + "vo"}},
        {3,
         {"", "VW"},
         {"VG", "VS"},
         {p + "va", p + "vj", p + "vl", p + "vp", p + "vg", p + "vs", p + "vv-vw-vy-vz"}},
        // A later element of the prospectus whose data hold VS, module 1's
        // list without it.
        {2, {"", "VS VY"}, {"VA", ""}, {p + "va", p + "vj", p + "vl", p + "vp", p + "vs", p + "vv-vw-vy-vz"}},
        // Abolished quadri never ask for a page.
        {1, {"VA VB CS", ""}, {"VA VB CS", ""}, {p + "va", p + "vl"}},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(PagineModulo(c.Modulo, c.Quadri, c.Modulo1), c.Attese) << c.Quadri.Quadri.toStdString();
}
