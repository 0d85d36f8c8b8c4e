#pragma once
// The commands every program of the family offers in the same way (archive
// maintenance, central registry, filing-file tools, receipts, the
// transmission program, custom exports) and the ribbon groups that carry
// them. The program's ribbon builder calls the group builders between its
// own groups; each leaves its tab as the builder's current tab, so that the
// program's groups that follow land on it.

#include <QString>

class TRibbonTab;

// Common command ids (9009 to 19907); they never meet the program's own.
constexpr int CMD_ADDIZIONALI_2013 = 9009;
constexpr int CMD_ANAGRAFICHE_PER_COGNOME = 9100;
constexpr int CMD_ANAGRAFICHE_PER_CODICE = 9102;
constexpr int CMD_CONTROLLO_ELEMENTI = 9204;
constexpr int CMD_RINOMINA_DICHIARANTE = 9205;
constexpr int CMD_CAMBIA_DATABASE = 9206;
constexpr int CMD_ANAGRAFICA_UNICA = 9300;
constexpr int CMD_ANAGRAFICA_ALTRI_DATI = 9301;
constexpr int CMD_SCHEDA_SOCIETA = 9302;
constexpr int CMD_ELIMINA_DICHIARAZIONI = 9303;
constexpr int CMD_ELIMINA_ANAGRAFICHE = 9304;
constexpr int CMD_RICOSTRUISCI_STATI = 9307;
constexpr int CMD_ADDIZIONALI_2014 = 9350;
constexpr int CMD_ESPORTA_DICHIARAZIONI = 9406;
constexpr int CMD_IMPORTA_DICHIARAZIONI = 9407;
constexpr int CMD_NOTE_RETE = 9503;
constexpr int CMD_SUPPORTO_CLIENTI = 9504;
constexpr int CMD_NOTE_SISTEMA_OPERATIVO = 9505;
constexpr int CMD_IMPORTA_FILE_ESTERNO = 9600;
constexpr int CMD_INTERMEDIARI = 9700;
constexpr int CMD_INTERMEDIARIO_ATTIVO = 9701;
constexpr int CMD_REGISTRO_TELEMATICO = 9702;
constexpr int CMD_VISUALIZZATORE_TELEMATICO = 9703;
constexpr int CMD_TELEMATICI_CONTROLLATI = 9706;
constexpr int CMD_TELEMATICI_NON_CONTROLLATI = 9707;
constexpr int CMD_FIRMA_DICHIARAZIONE = 9709;
constexpr int CMD_LETTERA_IMPEGNO = 9710;
constexpr int CMD_STAMPA_FILE_TELEMATICO = 9711;
constexpr int CMD_STATO_INVII = 9712;
constexpr int CMD_ACQUISISCI_RICEVUTE = 9715;
constexpr int CMD_PRELEVA_RICEVUTE = 9728;
constexpr int CMD_CONNETTI_CORRIVO = 9729;
constexpr int CMD_AVVIA_CORRIVO = 9730;
constexpr int CMD_AGGIORNA_CONTROLLI = 9740;
constexpr int CMD_DESKTOP_TELEMATICO = 9745;
constexpr int CMD_UNISCI_TELEMATICI = 9878;
constexpr int CMD_STAMPE_PERSONALIZZATE = 19906;
constexpr int CMD_APRI_CARTELLA_DOCUMENTI = 19907;

// The two editions of the transmission program whose group is shown.
inline const QString EDIZIONE_CORRIVO_STUDIO = QStringLiteral("STUDIO|CS-STD");
inline const QString EDIZIONE_CORRIVO_PROFESSIONAL = QStringLiteral("PROFESSIONAL|CS-PRO");

// Runs the common command of that id; an unknown id does nothing.
void EseguiComandoMenuComune(int idComando);

// The common groups on the main window's ribbon.
void CreaMenuStampe();
void CreaMenuTelematico();
void CreaMenuCorrivoSuite();
void CreaMenuArchivi();

// The ribbon builder's current tab: where the program's next groups go.
// nullptr before a builder has chosen one (or when the ribbon is gone).
TRibbonTab* GetTabCorrente();
void SetTabCorrente(TRibbonTab* tab);
