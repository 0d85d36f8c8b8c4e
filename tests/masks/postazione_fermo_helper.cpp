// A workstation in a process of its own ("mario" on PC-UNO, holding the
// taxpayer), for the tests of a server that freezes under an operation the
// user waits on. It opens its session and lock store on the data database
// the test prepared, gets the operation ready and writes "FERMA" when the
// server is to be frozen; it goes on once a line comes on standard input.
// The outage question ("Il server non risponde") is written as
// "DOMANDA <ms since the freeze>" and answered with the next input line
// ("annulla" or "riprova"); any later one gets "Annulla". Once the operation
// ended the program closes as a user's does, and the process ends: 0 when
// the operation was given up as expected.
// Arguments: name=value pairs: motore, cartella, server, porta, istanza,
// utentedb, password, database, operazione (Salvataggio, Apertura,
// Chiusura, Batch), cf.

#include "FinestraModale.h"
#include "MascheraProva.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "database/LibStatoCompilazione.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUiPort.h"
#include "masks/LibMaskInterfaccia.h"
#include "support/DatabaseProva.h"
#include "widgets/LibBatchForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace {

void Riga(const QString& riga) {
    std::cout << riga.toStdString() << std::endl;
}

QString Leggi() {
    std::string riga;
    if (!std::getline(std::cin, riga)) return QString();
    return QString::fromStdString(riga).trimmed();
}

// Since the server was frozen.
QElapsedTimer DalFermo;

// Asks for the server to be frozen and waits until it is.
void Ferma() {
    Riga(QStringLiteral("FERMA"));
    Leggi();
    DalFermo.start();
}

// The user in front of this workstation, as the test tells it.
class TUiRelata : public THeadlessUiPort {
public:
    TUiRelata() : THeadlessUiPort(true) {}
    TRispostaUi Mostra(const TRichiestaUi& r) override {
        if (!r.Testo.startsWith(QStringLiteral("Il server non risponde da ")) || r.Bottoni.size() != 2) {
            Riga(QStringLiteral("MESSAGGIO ") + QString(r.Testo).replace(u'\n', u' '));
            return RispostaDefault(r);
        }
        ++Domande;
        TRispostaUi risposta;
        if (Domande == 1) {
            Riga(QStringLiteral("DOMANDA %1").arg(DalFermo.isValid() ? DalFermo.elapsed() : -1));
            risposta.Id = r.Bottoni[Leggi() == QStringLiteral("riprova") ? 0 : 1].Risultato;
        } else {
            risposta.Id = r.Bottoni[1].Risultato;
        }
        return risposta;
    }
    int Domande = 0;
};

struct TPostazione {
    QString Cf;
    std::unique_ptr<TMaschera> Maschera;
    std::unique_ptr<TMascheraCorrente> Corrente;

    TMaschera& ApriQuadro() {
        Maschera = std::make_unique<TMaschera>();
        TMaschera& m = *Maschera;
        m.CostruisciModello(ID_SINGOLO);
        m.SetTipoQuadro(tqSingolo);
        m.CurrIdRes = ID_SINGOLO;
        m.CurrNomeTabella = GetNomeTabellaRes(ID_SINGOLO, 0);
        m.CurrKey1 = Cf;
        Corrente = std::make_unique<TMascheraCorrente>(&m);
        m.CaricaQuadro(false);
        return m;
    }

    // The batch window over the taxpayers, "Elabora" pressed once its list is there.
    bool Batch(const TBatchEventCallBack& cb) {
        QuandoApertaLa<TBatchForm>(QStringLiteral("BatchForm"), [](TBatchForm* f) {
            QTimer::singleShot(0, f, [f] {
                QElapsedTimer lista;
                lista.start();
                while (!f->Modello && lista.elapsed() < 30000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                if (f->Modello) {
                    for (const char* bottone : {"BtnSelezionaTutti", "BtnElabora"})
                        QTest::mouseClick(f->findChild<QToolButton*>(QString::fromLatin1(bottone)),
                                          Qt::LeftButton);
                }
                f->reject();
            });
        });
        return ViewBatchForm(cb, true, {}, GetNomeTabellaRes(3, 0), QStringLiteral("key1"), false,
                             QStringLiteral("Prova"), QString(), false, false, false);
    }

    // A return's work in a transaction, the server frozen after its first write.
    void LavoroInTransazione() {
        const QString tabella = GetNomeTabellaRes(ID_SINGOLO, 0);
        if (!InizioTransazione()) return;
        TTransazione t(true);
        EseguiIstruzione(QStringLiteral("update ") + tabella +
                             QStringLiteral(" set va001 = 'Prima' where key1 = ?"),
                         {Cf});
        Ferma();
        SelezionaRighe(QStringLiteral("select va001 from ") + tabella + QStringLiteral(" where key1 = ?"),
                       {Cf});
        EseguiIstruzione(
            QStringLiteral("update ") + tabella + QStringLiteral(" set va001 = 'Dopo' where key1 = ?"), {Cf});
        t.Consolida();
    }
};

bool Apri(const QMap<QString, QString>& a) {
    PrgConf.AppInfo.UserName = QStringLiteral("mario");
    PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-UNO");
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    PrgConf.SelDich.IdRes = 3;
    FrameworkAvviato = true;
    const TDBParams p = ConnessioneDaArgomenti(a);
    UniDB = CreaConnessioneSQLServer(p);
    return CaricaDefinizioniProva() && UniDB && ConnettiDatabase(p.Database) && InitLocks(p.Database) &&
           StartLock(a.value(QStringLiteral("cf")), ltShareKey, QStringLiteral("Stato quadri"), true);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    auto* ui = new TUiRelata;
    InstallaUiPort(std::unique_ptr<TUiPort>(ui));
    const QMap<QString, QString> a = LeggiArgomenti(app.arguments().mid(1));
    TPostazione postazione;
    postazione.Cf = a.value(QStringLiteral("cf"));
    if (!Apri(a)) {
        Riga(QStringLiteral("ERRORE apertura"));
        return 2;
    }
    const std::map<QString, std::function<bool()>> operazioni{
        {QStringLiteral("Salvataggio"),
         [&] {
             TMaschera& m = postazione.ApriQuadro();
             SetMaskObjAsString(101, "Verdi snc", 1);
             m.SetQuadroModificato(true);
             Ferma();
             return !m.Salva(false) && m.QuadroModificato();
         }},
        {QStringLiteral("Apertura"),
         [&] {
             Ferma();
             postazione.ApriQuadro();
             return true;
         }},
        {QStringLiteral("Chiusura"),
         [&] {
             postazione.ApriQuadro();
             Ferma();
             // What closing the quadro writes, then the taxpayer let go.
             try {
                 UpdateStatusSQ(ID_SINGOLO, postazione.Cf);
             } catch (const EErroreDB&) {
                 // Given up: the close goes on.
             }
             return EndLock(postazione.Cf, ltShareKey);
         }},
        {QStringLiteral("Batch"),
         [&] {
             int chiamate = 0;
             const bool fatto = postazione.Batch([&](const QString&, bool, bool) {
                 ++chiamate;
                 postazione.LavoroInTransazione();
                 return 1;
             });
             return !fatto && chiamate == 1;
         }},
    };
    const auto operazione = operazioni.find(a.value(QStringLiteral("operazione")));
    if (operazione == operazioni.end()) {
        Riga(QStringLiteral("ERRORE operazione"));
        return 2;
    }
    bool esito = false;
    try {
        esito = operazione->second();
    } catch (const EErroreDB&) {
        // Given up: the operation ends with its error.
        esito = true;
    }
    esito = esito && ui->Domande > 0;
    Riga(QStringLiteral("FINE %1").arg(esito ? 1 : 0));
    // The program's close, the server still silent.
    postazione.Corrente.reset();
    postazione.Maschera.reset();
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
    LiberaDefinizioniProva();
    return esito ? 0 : 1;
}
