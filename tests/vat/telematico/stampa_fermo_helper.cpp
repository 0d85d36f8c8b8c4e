// A workstation in a process of its own that prints the official form of
// every return through the batch window, for the test of a server that
// freezes under the print. It opens its session and lock store on the data
// database the test prepared, and writes "FERMA" when the print is about to
// take the keys of its second block of returns; it goes on once a line comes
// on standard input, the server meanwhile frozen. The outage question ("Il
// server non risponde") is written as "DOMANDA <ms since the freeze>" and
// answered with the next input line ("annulla" or "riprova"); any later one
// gets "Annulla", every other message its default answer. Once the print
// ended ("FINE") the program closes as a user's does, and the process ends:
// 0 when the question came.
// Arguments: name=value pairs: the connection's (motore, cartella, server,
// porta, istanza, utentedb, password, database), documenti (the folder the
// PDFs go to), produttore and intermediario (the codes of the software's
// maker and of the filing intermediary).

#include "vat/stampa/StampaModelloIva.h"

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "filing/pdf/LibFastPDF.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"
#include "taxpayers/LibRegistroTelematici.h"
#include "widgets/LibBatchForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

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

// The user in front of this workstation, as the test tells it.
class TUiRelata : public THeadlessUiPort {
public:
    TUiRelata() : THeadlessUiPort(true) {}
    TRispostaUi Mostra(const TRichiestaUi& r) override {
        if (!r.Testo.startsWith(QStringLiteral("Il server non risponde da ")) || r.Bottoni.size() != 2) {
            Riga(QStringLiteral("MESSAGGIO ") + QString(r.Testo).replace(u'\n', u' ').remove(u'\r'));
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

// Every key granted, as when no other workstation holds any; the server is
// frozen as the second block's keys are taken, the first block printed.
class TLockCheFerma : public TLockChiaviBatch {
public:
    bool Blocca(const QString&, const QString&) override { return true; }
    void Rilascia(const QString&) override {}
    std::vector<bool> BloccaBlocco(const QStringList& chiavi, const QString&) override {
        if (++m_blocchi == 2) {
            Riga(QStringLiteral("FERMA"));
            Leggi();
            DalFermo.start();
        }
        return std::vector<bool>(size_t(chiavi.size()), true);
    }
    void RilasciaBlocco(const QStringList&) override {}

private:
    int m_blocchi = 0;
};

// The batch window, once its list is there: every return ticked, "Elabora".
void ElaboraTutteQuandoAperta() {
    auto* guarda = new QTimer(qApp);
    QObject::connect(guarda, &QTimer::timeout, [guarda] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* f = qobject_cast<TBatchForm*>(w);
            if (!f || !f->isVisible() || f->objectName() != QLatin1String("BatchForm") || !f->Modello)
                continue;
            guarda->stop();
            guarda->deleteLater();
            for (const char* bottone : {"BtnSelezionaTutti", "BtnElabora"})
                QTest::mouseClick(f->findChild<QToolButton*>(QString::fromLatin1(bottone)), Qt::LeftButton);
            return;
        }
    });
    guarda->start(10);
}

bool Apri(const QMap<QString, QString>& a, const QString& temp) {
    PrgConf.AppInfo.UserName = QStringLiteral("operatore");
    PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-STAMPA");
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.SiglaTel = QStringLiteral("IVA25");
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    PrgConf.Copyright.CodFiscProduttore = a.value(QStringLiteral("produttore"));
    PrgConf.SelDich.IdRes = 3;
    PrgConf.Dirs.Temp = temp + u'/';
    PrgConf.Dirs.Documenti = a.value(QStringLiteral("documenti")) + u'/';
    PrgConf.GestioneVerificata = true;
    IntermediarioAttivoCF = a.value(QStringLiteral("intermediario"));
    IntermediarioAttivoTipo = QStringLiteral("10");
    FrameworkAvviato = true;
    // The detail records' layouts the run reads from its work folder, as the installation puts them there.
    for (const char* mappa : {"iva-2025-record-d.DEF", "iva-2025-record-d-no-vh.DEF",
                              "iva-2025-record-d-VD.DEF", "iva-2025-record-d-VS.DEF", "iva-2025-VX.DEF"})
        if (!QFile::copy(QStringLiteral(IVA_DEFINIZIONI_DIR "/") + QLatin1String(mappa),
                         PrgConf.Dirs.Temp + QLatin1String(mappa)))
            return false;
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
    TMessaggiRes messaggi;
    const TDBParams p = ConnessioneDaArgomenti(a);
    if (!CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi)) return false;
    UniDB = CreaConnessioneSQLServer(p);
    return UniDB && ConnettiDatabase(p.Database) && InitLocks(p.Database);
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto* ui = new TUiRelata;
    InstallaUiPort(std::unique_ptr<TUiPort>(ui));
    const QMap<QString, QString> a = LeggiArgomenti(app.arguments().mid(1));
    QTemporaryDir temp;
    if (!temp.isValid() || !Apri(a, temp.path())) {
        Riga(QStringLiteral("ERRORE apertura"));
        return 2;
    }
    TLockCheFerma lock;
    ImpostaLockChiaviBatch(&lock);
    // The print list is not shown: nobody reads it.
    OpenPrnPDFHook = [](const QString&) {};
    ElaboraTutteQuandoAperta();
    StampaModelloIva();
    ImpostaLockChiaviBatch(nullptr);
    Riga(QStringLiteral("FINE"));
    // The program's close, the server still silent.
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
    LiberaResInfoList();
    return ui->Domande > 0 ? 0 : 1;
}
