// The report class: turns the diagnostics into the readable report beside
// them (same name, extension ".WRI"); the counts sit in columns 39-40.
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

public final class VisualizzaProva {
    private static String Conteggio(String testo, int n) {
        return String.format("%-38s%2d", testo, n);
    }

    public static void main(String[] args) throws Exception {
        Path dgn = Path.of(args[0]);
        List<String> diagnostica = Files.readAllLines(dgn);
        List<String> errori = new ArrayList<>();
        for (String r : diagnostica)
            if (r.startsWith("ERRORE ")) errori.add(r.substring(7));
        String nome = dgn.getFileName().toString();
        Path wri = dgn.resolveSibling(nome.substring(0, nome.lastIndexOf('.')) + ".WRI");
        List<String> report = new ArrayList<>();
        report.add("ESITO DEL CONTROLLO DELLA FORNITURA");
        report.add(Conteggio("Totale dichiarazioni elaborate", 1));
        report.add(Conteggio("  scartate per errori bloccanti:", errori.isEmpty() ? 0 : 1));
        for (String e : errori) report.add("Messaggio di errore: " + e);
        Files.write(wri, report);
    }
}
