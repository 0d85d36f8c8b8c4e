#include "vat/iva74bis/RigaModello.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "taxpayers/LibAnagraficaUnica.h"

namespace {

QString Testo(TDataSet* ds, int numero) {
    const QVariant v = GetValoreCampo(ds, 0, numero, TOpzioniLettura{QString(), false, TV_VARIANT});
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        QString s = QString::number(v.toDouble(), 'f', 6);
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
        return s == QStringLiteral("-0") ? QStringLiteral("0") : s;
    }
    return v.toString();
}

TRigaModello RigaCorrente(TDataSet* ds) {
    TRigaModello r;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        r.Nomi << ds->Fields(i)->FieldName().toLower();
        r.Valori << Testo(ds, i + 1);
    }
    return r;
}

TUniQuery* Seleziona(int idRes, const QString& key1, const QString& coda) {
    return EseguiQuery(QStringLiteral("select * from ") + GetNomeTabellaRes(idRes, 0) +
                           QStringLiteral(" where key1 = ?") + coda,
                       {key1}, false, QString(), true);
}

} // namespace

QString TRigaModello::Campo(const QString& nome) const {
    const int i = Nomi.indexOf(nome.toLower());
    return i < 0 ? QString() : Valori.at(i);
}

QString TRigaModello::Colonna(int posizione) const {
    return posizione >= 1 && posizione <= Valori.size() ? Valori.at(posizione - 1) : QString();
}

TEsitoLettura LeggiRigaModello(int idRes, const QString& key1, TRigaModello& riga) {
    riga = TRigaModello();
    TQueryGuardia q(Seleziona(idRes, key1, QString()));
    if (!q) return TEsitoLettura::NonAperta;
    if (q->IsEmpty()) return TEsitoLettura::Nessuna;
    q->First();
    riga = RigaCorrente(q.Get());
    return TEsitoLettura::Trovata;
}

bool LeggiRigheModello(int idRes, const QString& key1, std::vector<TRigaModello>& righe) {
    righe.clear();
    TQueryGuardia q(Seleziona(idRes, key1, QStringLiteral(" order by key2")));
    if (!q) return false;
    for (q->First(); !q->Eof(); q->Next())
        righe.push_back(RigaCorrente(q.Get()));
    return true;
}

int ContaRigheModello(int idRes, const QString& key1) {
    TQueryGuardia q(Seleziona(idRes, key1, QString()));
    return q ? q->RecordCount() : -1;
}

TAttesaModello::TAttesaModello() {
    MostraAttesa(QStringLiteral("elaborazione dati: ") + PrgConf.AppInfo.Titolo);
}

TAttesaModello::~TAttesaModello() {
    ChiudiAttesa();
}
