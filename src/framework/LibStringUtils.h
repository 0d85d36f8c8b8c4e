#pragma once
// Small pure helpers to check and normalise typed text and to convert values:
// Italian date text ("dd/mm/yyyy"), number text ("." thousands, "," decimals),
// byte sizes, hexadecimal text, joined and split strings, time stamps, MD5 and
// the reversible scrambling of stored passwords. None touches files or windows.

#include "framework/LibGlobals.h"

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <vector>

// Lines kept for the length of a long run (its warnings, the lists shown at
// its end): their characters in one buffer that grows by doubling, not each
// line in a block of its own. A run that builds and frees much memory for
// each of thousands of items would otherwise find that memory more broken up
// at every item, each kept line a small block left in the middle of it, and
// every later item would cost more than the first.
class TElencoRighe {
public:
    TElencoRighe& operator<<(const QString& riga) {
        m_testo += riga;
        m_fini.push_back(m_testo.size());
        return *this;
    }
    bool isEmpty() const { return m_fini.empty(); }
    qsizetype size() const { return qsizetype(m_fini.size()); }
    void clear() {
        m_testo.clear();
        m_fini.clear();
    }
    QStringList Righe() const;

private:
    QString m_testo;
    std::vector<qsizetype> m_fini;
};

// A set of the 256 character codes 0..255; characters above 255 never belong.
class TSetCaratteri {
public:
    TSetCaratteri() = default;
    // Every character of the text (codes above 255 are ignored).
    static TSetCaratteri Di(QStringView caratteri);
    // Every code from primo to ultimo inclusive.
    static TSetCaratteri Intervallo(char16_t primo, char16_t ultimo);
    bool Contiene(QChar c) const { return c.unicode() < 256 && m_bit.test(c.unicode()); }
    TSetCaratteri operator|(const TSetCaratteri& altro) const;
    void Aggiungi(char16_t c) {
        if (c < 256) m_bit.set(c);
    }

private:
    std::bitset<256> m_bit;
};

// Character tests.
bool IsCifra(QChar c);                         // "0".."9"
bool IsLettera(QChar c);                       // "A".."Z", "a".."z", "_"
bool IsAlfanumerico(QChar c);                  // digits, letters and "_"
bool IsSoloCifre(const QString& s);            // false for ""
bool IsSoloAlfanumerico(const QString& s);     // false for ""
bool IsSoloCaratteriAmmessi(const QString& s); // digits, "+", "-"; true for ""

int ContaCaratteri(const QString& s, const TSetCaratteri& set);
int PosPrimoCarattere(const TSetCaratteri& set, const QString& s); // from 1; 0 when none
QString EliminaCaratteri(const QString& s, const TSetCaratteri& set);
QString FiltraCaratteri(const QString& s, const TSetCaratteri& set);
QString SostituisciCarattere(const QString& s, QChar vecchio, QChar nuovo);
QString EliminaCaratteriIniziali(const QString& s, QChar c);
// Replaces every occurrence of vecchio by nuovo. When nuovo itself contains
// vecchio, the text is replaced in one pass instead of looping for ever.
QString SostituisciTesto(const QString& vecchio, const QString& nuovo, const QString& s);
// Pads to the length; a longer text is returned unchanged, never cut.
QString RiempiASinistra(const QString& s, int lunghezza, QChar c);
QString RiempiADestra(const QString& s, int lunghezza, QChar c);
QString BoolToSiNo(bool b); // "Si" / "No"

// Arrays.
QString UnisciStringhe(const TArrayOfString& a, const QString& separatore);
QString UnisciStringhe(const QStringList& a, const QString& separatore);
QString UnisciInteri(const std::vector<int>& a, const QString& separatore);
QString UnisciVarianti(const std::vector<QVariant>& a, const QString& separatore);
// Empties the elements of the array, then fills them in order from the text
// split at the separator, each trimmed; text beyond the last element is dropped.
void DividiStringa(const QString& s, TArrayOfString& a, QChar separatore);
// Index from 0 of the first element equal to the text ignoring case; -1 when none.
int PosTestoInArray(const QString& s, const TArrayOfString& a);
int IndiceTestoInArray(const QString& s, const TArrayOfString& a);
bool IsArrayStringheVuoto(const TArrayOfString& a);
void AzzeraArrayStringhe(TArrayOfString& a);

// Variants: the default when the value does not convert.
QString VariantToStrDef(const QVariant& v, const QString& def);
int VariantToIntDef(const QVariant& v, int def);

// Dates. StrToData reads "d/m/y" (two-digit years by the century window,
// a missing year is the current one); false when it is not a real date.
bool StrToData(const QString& s, QDate* data);
QString DataToStr(const QDate& d); // "dd/mm/yyyy"; empty for a null date
bool IsDataValida(const QString& s);
QString FormattaDataDigitata(const QString& s);
QString ConvDataToAAAAMMGG(const QString& s);
QString ConvAAAAMMGGToData(const QString& s);
QString GetTimeStamp(const QDateTime& dt, bool conMillisecondi);

// Numbers and sizes.
// Reads a number written with "," decimals and optional "." thousands; false when it is not one.
bool StrToNumero(const QString& s, double* valore);
QString AzzeraSeZero(const QString& s);
QString FormattaNumero(const QString& s);
QString FormattaDimensione(uint64_t byte);
double TroncaDecimali(double valore, int16_t decimali);
int CalcolaPercentuale(int totale, int posizione);

// Colours in the platform's byte order (blue in the high byte; a high byte of
// 0xFF names a system colour). StringToColore: -1 for "" and unknown names.
int32_t StringToColore(const QString& s);
QColor ColoreToQColor(int32_t colore);

// Encodings and digests.
QString StringToHex(const QByteArray& s);
QString StringToHex(const QString& s); // the text's Windows-1252 bytes
// Pairs of hexadecimal digits to Windows-1252 characters; a last single digit
// is taken alone. Throws EConvertError on a pair that is not hexadecimal.
QString HexToString(const QString& hex);
QString CalcolaMD5(const QString& s); // 32 upper-case hex digits
QString CodificaStringa(const QString& s);
QString DecodificaStringa(const QString& s);
