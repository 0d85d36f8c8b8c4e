/*
 * Signs an identification code with an Ed25519 private key and checks the signature when it comes
 * back as base32 text. OpenSSL is called through a table of pointers, gCrypto, filled from
 * libcrypto at the first need, so the public functions that use the library begin with
 * CryptoPronta and give up when it fails. Firma signs the bytes of Messaggio and writes them with
 * Codifica; Verifica reads the text with Decodifica and rebuilds the same bytes. Keys, contexts
 * and BIOs sit in unique_ptr objects whose deleters go through the table too.
 */
#include "admin/LibFirmaAssistenza.h"

#include "framework/LibLibreriaDinamica.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace FirmaAssistenza {

namespace {

// The position of a character is its value: A to Z are 0 to 25, 2 to 7 are 26 to 31. Decodifica
// works these values out from character ranges without this string, so the two must change
// together.
const char ALFABETO[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// The support validation is asked for once in a while; the crypto library
// (and its own start-up work) is loaded when it is, not by every start.
struct TCrypto {
    // decltype takes the signature from the OpenSSL headers without using the function, so the
    // table needs no linking to libcrypto. The leading :: is needed because each member bears the
    // name of the global function.
    decltype(&::EVP_PKEY_free) EVP_PKEY_free = nullptr;
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new = nullptr;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free = nullptr;
    decltype(&::EVP_PKEY_CTX_new_id) EVP_PKEY_CTX_new_id = nullptr;
    decltype(&::EVP_PKEY_CTX_free) EVP_PKEY_CTX_free = nullptr;
    decltype(&::BIO_new) BIO_new = nullptr;
    decltype(&::BIO_s_mem) BIO_s_mem = nullptr;
    decltype(&::BIO_new_mem_buf) BIO_new_mem_buf = nullptr;
    decltype(&::BIO_ctrl) BIO_ctrl = nullptr;
    decltype(&::BIO_free) BIO_free = nullptr;
    decltype(&::ERR_get_error) ERR_get_error = nullptr;
    decltype(&::ERR_error_string_n) ERR_error_string_n = nullptr;
    decltype(&::ERR_clear_error) ERR_clear_error = nullptr;
    decltype(&::PEM_read_bio_PrivateKey) PEM_read_bio_PrivateKey = nullptr;
    decltype(&::PEM_write_bio_PrivateKey) PEM_write_bio_PrivateKey = nullptr;
    decltype(&::EVP_PKEY_get_id) EVP_PKEY_get_id = nullptr;
    decltype(&::EVP_PKEY_get_raw_public_key) EVP_PKEY_get_raw_public_key = nullptr;
    decltype(&::EVP_PKEY_new_raw_public_key) EVP_PKEY_new_raw_public_key = nullptr;
    decltype(&::EVP_PKEY_keygen_init) EVP_PKEY_keygen_init = nullptr;
    decltype(&::EVP_PKEY_keygen) EVP_PKEY_keygen = nullptr;
    decltype(&::EVP_DigestSignInit) EVP_DigestSignInit = nullptr;
    decltype(&::EVP_DigestSign) EVP_DigestSign = nullptr;
    decltype(&::EVP_DigestVerifyInit) EVP_DigestVerifyInit = nullptr;
    decltype(&::EVP_DigestVerify) EVP_DigestVerify = nullptr;
};

// The pointers are null until CaricaCrypto has filled them; no function may call through the table
// before CryptoPronta has returned true.
TCrypto gCrypto;

// Built at the first call and shared by the loading and by the two file functions at the end, so a
// file set by ImpostaFileLibreria concerns the very object that CaricaCrypto loads.
TLibreriaDinamica& LibreriaCrypto() {
    static TLibreriaDinamica libreria(QStringLiteral("crittografica"), QByteArrayLiteral("libcrypto.so.3"));
    return libreria;
}

// Empty when the table is ready, else the message for the user.
QString CaricaCrypto() {
    // A function added to TCrypto needs its line here as well, or its pointer stays null and the
    // first call through it crashes.
    return LibreriaCrypto().Carica([](TLibreriaDinamica& l) {
        TCrypto& t = gCrypto;
        l.Risolvi(t.EVP_PKEY_free, "EVP_PKEY_free");
        l.Risolvi(t.EVP_MD_CTX_new, "EVP_MD_CTX_new");
        l.Risolvi(t.EVP_MD_CTX_free, "EVP_MD_CTX_free");
        l.Risolvi(t.EVP_PKEY_CTX_new_id, "EVP_PKEY_CTX_new_id");
        l.Risolvi(t.EVP_PKEY_CTX_free, "EVP_PKEY_CTX_free");
        l.Risolvi(t.BIO_new, "BIO_new");
        l.Risolvi(t.BIO_s_mem, "BIO_s_mem");
        l.Risolvi(t.BIO_new_mem_buf, "BIO_new_mem_buf");
        l.Risolvi(t.BIO_ctrl, "BIO_ctrl");
        l.Risolvi(t.BIO_free, "BIO_free");
        l.Risolvi(t.ERR_get_error, "ERR_get_error");
        l.Risolvi(t.ERR_error_string_n, "ERR_error_string_n");
        l.Risolvi(t.ERR_clear_error, "ERR_clear_error");
        l.Risolvi(t.PEM_read_bio_PrivateKey, "PEM_read_bio_PrivateKey");
        l.Risolvi(t.PEM_write_bio_PrivateKey, "PEM_write_bio_PrivateKey");
        l.Risolvi(t.EVP_PKEY_get_id, "EVP_PKEY_get_id");
        l.Risolvi(t.EVP_PKEY_get_raw_public_key, "EVP_PKEY_get_raw_public_key");
        l.Risolvi(t.EVP_PKEY_new_raw_public_key, "EVP_PKEY_new_raw_public_key");
        l.Risolvi(t.EVP_PKEY_keygen_init, "EVP_PKEY_keygen_init");
        l.Risolvi(t.EVP_PKEY_keygen, "EVP_PKEY_keygen");
        l.Risolvi(t.EVP_DigestSignInit, "EVP_DigestSignInit");
        l.Risolvi(t.EVP_DigestSign, "EVP_DigestSign");
        l.Risolvi(t.EVP_DigestVerifyInit, "EVP_DigestVerifyInit");
        l.Risolvi(t.EVP_DigestVerify, "EVP_DigestVerify");
    });
}

// Turns the message of CaricaCrypto into a yes or no. The reason is stored only on failure, and
// errore may be null.
bool CryptoPronta(QString* errore) {
    const QString motivo = CaricaCrypto();
    if (motivo.isEmpty()) return true;
    if (errore) *errore = motivo;
    return false;
}

// unique_ptr calls its deleter only for a non-null pointer, and such a pointer here came from a
// call through gCrypto, so the table is filled whenever one of these four deleters runs.
struct TLiberaChiave {
    void operator()(EVP_PKEY* k) const { gCrypto.EVP_PKEY_free(k); }
};
struct TLiberaContesto {
    void operator()(EVP_MD_CTX* c) const { gCrypto.EVP_MD_CTX_free(c); }
};
struct TLiberaContestoChiave {
    void operator()(EVP_PKEY_CTX* c) const { gCrypto.EVP_PKEY_CTX_free(c); }
};
struct TLiberaBio {
    void operator()(BIO* b) const { gCrypto.BIO_free(b); }
};
using TChiave = std::unique_ptr<EVP_PKEY, TLiberaChiave>;

// Returns false so that a bool function can end with it. The oldest entry of OpenSSL's queue is
// added in brackets to testo; with an empty queue testo stands alone, and with a null errore only
// the queue is emptied.
bool Fallito(QString* errore, const QString& testo) {
    if (errore) {
        const unsigned long codice = gCrypto.ERR_get_error();
        char dettaglio[256] = {};
        if (codice != 0) gCrypto.ERR_error_string_n(codice, dettaglio, sizeof dettaglio);
        *errore = codice != 0 ? testo + QStringLiteral(" (") + QString::fromLatin1(dettaglio) + u')' : testo;
    }
    // The queue belongs to the thread and outlives the call: entries left here would be reported
    // as the detail of a later, unrelated failure.
    gCrypto.ERR_clear_error();
    return false;
}

TChiave LeggiPrivata(const QByteArray& pem, QString* errore) {
    // A memory BIO made this way reads the caller's bytes in place, so pem has to live as long as
    // bio; both last until the function returns.
    std::unique_ptr<BIO, TLiberaBio> bio(
        gCrypto.BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    TChiave chiave(bio ? gCrypto.PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // The PEM reader accepts keys of other algorithms too. An RSA key, for example, parses well
    // and is refused here by its type.
    if (!chiave || gCrypto.EVP_PKEY_get_id(chiave.get()) != EVP_PKEY_ED25519) {
        Fallito(errore, QStringLiteral("chiave privata Ed25519 non valida"));
        return nullptr;
    }
    return chiave;
}

QByteArray Pubblica(EVP_PKEY* chiave) {
    QByteArray pubblica(LunghezzaChiavePubblica, '\0');
    // On entry the length is the room in the buffer, on return the bytes written. Both it and the
    // return code are checked, so the caller gets exactly 32 bytes or an empty array.
    size_t lunghezza = static_cast<size_t>(pubblica.size());
    if (gCrypto.EVP_PKEY_get_raw_public_key(chiave, reinterpret_cast<unsigned char*>(pubblica.data()),
                                            &lunghezza) != 1 ||
        lunghezza != static_cast<size_t>(LunghezzaChiavePubblica))
        return {};
    return pubblica;
}

} // namespace

QByteArray Messaggio(const QString& codiceIdentificativo) {
    // Signer and checker both pass through here, so blanks around a pasted code make no
    // difference. The fixed text is part of what is signed: changing it makes answers already
    // given fail.
    return QByteArrayLiteral("IVA 2025 / codice di assistenza / ") + codiceIdentificativo.trimmed().toUtf8();
}

QString Codifica(const QByteArray& firma) {
    QString testo;
    quint32 accumulo = 0;
    int bit = 0;
    for (const char c : firma) {
        // Bits enter on the right and leave five at a time from the left. The byte 0xFF gives 31
        // ("7") and leaves three bits 111; these are padded below to 11100, which is 28 ("4"), so
        // the text is "74".
        accumulo = (accumulo << 8) | static_cast<quint8>(c);
        bit += 8;
        while (bit >= 5) {
            bit -= 5;
            testo += QLatin1Char(ALFABETO[(accumulo >> bit) & 31]);
        }
    }
    // The last bits are filled with zeros on the right. A signature of 512 bits gives 102 full
    // digits and 2 bits over, hence 103 digits.
    if (bit > 0) testo += QLatin1Char(ALFABETO[(accumulo << (5 - bit)) & 31]);
    QString gruppi;
    // 103 digits make 25 groups of four and a last one of three.
    for (qsizetype i = 0; i < testo.size(); i += 4) {
        if (i > 0) gruppi += u'-';
        gruppi += testo.mid(i, 4);
    }
    return gruppi;
}

QByteArray Decodifica(const QString& risposta) {
    QByteArray dati;
    quint32 accumulo = 0;
    int bit = 0;
    int cifre = 0;
    for (const QChar c : risposta) {
        if (c == u'-' || c.isSpace()) continue;
        const QChar m = c.toUpper();
        int valore = -1;
        if (m >= u'A' && m <= u'Z')
            valore = m.unicode() - u'A';
        else if (m >= u'2' && m <= u'7')
            valore = m.unicode() - u'2' + 26;
        // One foreign character, such as 0, 1, 8 or 9, refuses the whole answer; nothing is
        // guessed or skipped except "-" and blanks.
        if (valore < 0) return {};
        ++cifre;
        // Older bits fall off the top of the 32-bit value, which does no harm: at most 7 bits wait
        // for the next digit, so 12 are enough.
        accumulo = (accumulo << 5) | static_cast<quint32>(valore);
        bit += 5;
        if (bit >= 8) {
            bit -= 8;
            dati += static_cast<char>((accumulo >> bit) & 0xFF);
        }
    }
    // Exactly one signature, written the one way Codifica writes it.
    const int attese = (LunghezzaFirma * 8 + 4) / 5;
    // 103 digits carry 515 bits, 3 more than the signature, and those must be zero. Otherwise
    // eight different last digits would decode to the same 64 bytes.
    if (cifre != attese || dati.size() != LunghezzaFirma || (accumulo & ((1u << bit) - 1)) != 0) return {};
    return dati;
}

bool Verifica(const QByteArray& chiavePubblica, const QString& codiceIdentificativo, const QString& risposta,
              QString* errore) {
    if (!CryptoPronta(errore)) return false;
    if (chiavePubblica.size() != LunghezzaChiavePubblica) return false;
    const QByteArray firma = Decodifica(risposta);
    if (firma.isEmpty()) return false;
    TChiave chiave(gCrypto.EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(chiavePubblica.constData()),
        static_cast<size_t>(chiavePubblica.size())));
    std::unique_ptr<EVP_MD_CTX, TLiberaContesto> contesto(gCrypto.EVP_MD_CTX_new());
    if (!chiave || !contesto ||
        gCrypto.EVP_DigestVerifyInit(contesto.get(), nullptr, nullptr, nullptr, chiave.get()) != 1)
        return Fallito(nullptr, QString());
    const QByteArray messaggio = Messaggio(codiceIdentificativo);
    // Ed25519 takes the whole message in one call and no separate digest, hence the null digest in
    // the Init call. The result is compared with 1 because a mismatch gives 0 and other errors may
    // give negative values, which would count as true in a plain test.
    const bool valida =
        gCrypto.EVP_DigestVerify(contesto.get(), reinterpret_cast<const unsigned char*>(firma.constData()),
                                 static_cast<size_t>(firma.size()),
                                 reinterpret_cast<const unsigned char*>(messaggio.constData()),
                                 static_cast<size_t>(messaggio.size())) == 1;
    // A signature that does not match may leave entries in the error queue, so it is emptied even
    // though nothing is reported.
    gCrypto.ERR_clear_error();
    return valida;
}

bool GeneraChiavi(QByteArray& privataPem, QByteArray& pubblica, QString* errore) {
    if (!CryptoPronta(errore)) return false;
    std::unique_ptr<EVP_PKEY_CTX, TLiberaContestoChiave> contesto(
        gCrypto.EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* nuova = nullptr;
    if (!contesto || gCrypto.EVP_PKEY_keygen_init(contesto.get()) != 1 ||
        gCrypto.EVP_PKEY_keygen(contesto.get(), &nuova) != 1)
        return Fallito(errore, QStringLiteral("impossibile generare la coppia di chiavi"));
    // The raw pointer gets its owner at once, so the returns below free the key.
    TChiave chiave(nuova);
    std::unique_ptr<BIO, TLiberaBio> bio(gCrypto.BIO_new(gCrypto.BIO_s_mem()));
    if (!bio ||
        gCrypto.PEM_write_bio_PrivateKey(bio.get(), chiave.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return Fallito(errore, QStringLiteral("impossibile scrivere la chiave privata"));
    char* dati = nullptr;
    // BIO_CTRL_INFO gives the address and length of the BIO's own memory. The QByteArray copies
    // it, since that memory goes with bio at the end of the function.
    const long n = gCrypto.BIO_ctrl(bio.get(), BIO_CTRL_INFO, 0, &dati);
    privataPem = QByteArray(dati, static_cast<qsizetype>(n));
    pubblica = Pubblica(chiave.get());
    if (pubblica.isEmpty()) return Fallito(errore, QStringLiteral("impossibile leggere la chiave pubblica"));
    return true;
}

QByteArray ChiavePubblica(const QByteArray& privataPem, QString* errore) {
    if (!CryptoPronta(errore)) return {};
    const TChiave chiave = LeggiPrivata(privataPem, errore);
    if (!chiave) return {};
    QByteArray pubblica = Pubblica(chiave.get());
    // The array is already empty here, so the call only supplies the reason, and the empty array
    // is returned as the failure.
    if (pubblica.isEmpty()) Fallito(errore, QStringLiteral("impossibile leggere la chiave pubblica"));
    return pubblica;
}

QString Firma(const QByteArray& privataPem, const QString& codiceIdentificativo, QString* errore) {
    if (!CryptoPronta(errore)) return {};
    const TChiave chiave = LeggiPrivata(privataPem, errore);
    if (!chiave) return {};
    std::unique_ptr<EVP_MD_CTX, TLiberaContesto> contesto(gCrypto.EVP_MD_CTX_new());
    const QByteArray messaggio = Messaggio(codiceIdentificativo);
    QByteArray firma(LunghezzaFirma, '\0');
    size_t lunghezza = static_cast<size_t>(firma.size());
    // The conditions run in order and stop at the first failure, so no signing is tried without a
    // context. A signature of another length counts as a failure too, as Decodifica would refuse
    // it.
    if (!contesto ||
        gCrypto.EVP_DigestSignInit(contesto.get(), nullptr, nullptr, nullptr, chiave.get()) != 1 ||
        gCrypto.EVP_DigestSign(contesto.get(), reinterpret_cast<unsigned char*>(firma.data()), &lunghezza,
                               reinterpret_cast<const unsigned char*>(messaggio.constData()),
                               static_cast<size_t>(messaggio.size())) != 1 ||
        lunghezza != static_cast<size_t>(LunghezzaFirma)) {
        Fallito(errore, QStringLiteral("impossibile firmare il codice"));
        return {};
    }
    return Codifica(firma);
}

void ImpostaFileLibreria(const QByteArray& file) {
    LibreriaCrypto().ImpostaFile(file);
}

QByteArray FileLibreria() {
    return LibreriaCrypto().File();
}

} // namespace FirmaAssistenza
