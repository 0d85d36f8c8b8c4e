#include "admin/LibValidazione.h"

#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageAuthenticationCode>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace {

// The key shared with the customer service. Changing it changes every answer.
const QByteArray CHIAVE_ASSISTENZA = QByteArrayLiteral("assistenza-iva-2025/validazione-supporto");
// Letters and digits that cannot be read one for another over the phone
// (no 0/O, 1/I/L, 2/Z, 5/S, 8/B).
const QString ALFABETO_RISPOSTA = QStringLiteral("34679ACDEFGHJKMNPQRTUVWXY");
const QString CODICE_NON_VALIDO = QStringLiteral("Codice non valido");

TRichiestaCodice& RichiestaInstallata() {
    static TRichiestaCodice richiesta;
    return richiesta;
}

QString NuovoCodiceIdentificativo() {
    // Eight digits, the first never zero, so that the code reads the same
    // when spoken as a number.
    return QString::number(QRandomGenerator::system()->bounded(10000000, 100000000));
}

} // namespace

QString RispostaAssistenza(const QString& codiceIdentificativo) {
    const QByteArray firma = QMessageAuthenticationCode::hash(codiceIdentificativo.trimmed().toUtf8(),
                                                              CHIAVE_ASSISTENZA, QCryptographicHash::Sha256);
    QString risposta;
    const auto base = static_cast<quint32>(ALFABETO_RISPOSTA.size());
    for (int i = 0; i < 4; ++i) {
        const quint32 valore = (static_cast<quint32>(static_cast<quint8>(firma.at(2 * i))) << 8) |
                               static_cast<quint8>(firma.at(2 * i + 1));
        risposta += ALFABETO_RISPOSTA.at(static_cast<qsizetype>(valore % base));
    }
    return risposta;
}

QString RichiediCodiceValidazione(const QString& codiceIdentificativo) {
    if (const TRichiestaCodice& richiesta = RichiestaInstallata()) return richiesta(codiceIdentificativo);
    try {
        QWidget* principale = QApplication::activeWindow();
        auto finestra = std::make_unique<QDialog>(principale);
        finestra->setObjectName(QStringLiteral("ValidazioneForm"));
        finestra->setWindowTitle(QStringLiteral("Validazione"));
        finestra->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                                 Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                 Qt::WindowStaysOnTopHint);
        auto* layout = new QVBoxLayout(finestra.get());
        auto* gruppo =
            new QGroupBox(QStringLiteral("Codice identificativo: ") + codiceIdentificativo, finestra.get());
        gruppo->setObjectName(QStringLiteral("GroupBoxCodice"));
        auto* interno = new QVBoxLayout(gruppo);
        interno->addWidget(new QLabel(QStringLiteral("Inserire codice"), gruppo));
        auto* edit = new QLineEdit(gruppo);
        edit->setObjectName(QStringLiteral("EditCodice"));
        edit->setEchoMode(QLineEdit::Password);
        interno->addWidget(edit);
        layout->addWidget(gruppo);
        auto* bottoni = new QHBoxLayout;
        bottoni->addStretch();
        auto* conferma = new QPushButton(QStringLiteral("Conferma"), finestra.get());
        conferma->setObjectName(QStringLiteral("BtnConferma"));
        conferma->setDefault(true);
        auto* annulla = new QPushButton(QStringLiteral("Annulla"), finestra.get());
        annulla->setObjectName(QStringLiteral("BtnAnnulla"));
        annulla->setAutoDefault(false);
        bottoni->addWidget(conferma);
        bottoni->addWidget(annulla);
        layout->addLayout(bottoni);
        QObject::connect(conferma, &QPushButton::clicked, finestra.get(), &QDialog::accept);
        QObject::connect(annulla, &QPushButton::clicked, finestra.get(), &QDialog::reject);
        finestra->setFixedSize(finestra->sizeHint().expandedTo(QSize(237, 133)));
        if (principale)
            finestra->move(principale->geometry().center() - finestra->rect().center());
        else if (const QScreen* schermo = QApplication::primaryScreen())
            finestra->move(schermo->availableGeometry().center() - finestra->rect().center());
        edit->setFocus();
        if (finestra->exec() != QDialog::Accepted) return QString();
        return edit->text();
    } catch (const std::exception& e) {
        SegnalaEccezioneRighe(QStringLiteral("RichiediCodiceValidazione"), {QString::fromUtf8(e.what())});
        return QString();
    }
}

bool VerificaCodiceAssistenza() {
    const QString codice = NuovoCodiceIdentificativo();
    const QString risposta = RichiediCodiceValidazione(codice).trimmed();
    if (risposta.isEmpty()) return false;
    // The service reads the answer aloud: case does not count.
    if (risposta.size() != 4 || risposta.toUpper() != RispostaAssistenza(codice)) {
        ViewMessaggioTesto(CODICE_NON_VALIDO);
        return false;
    }
    return true;
}

TRichiestaCodice InstallaRichiestaCodice(TRichiestaCodice richiesta) {
    TRichiestaCodice precedente = std::move(RichiestaInstallata());
    RichiestaInstallata() = std::move(richiesta);
    return precedente;
}
