// The common part of the stand-in control program: reads a filing file as
// records of 1900 bytes and tells what is wrong with each.
package supptelem;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

public final class SuppTelem {
    public static final int LUNGHEZZA = 1900;

    private SuppTelem() {}

    public static List<String> Controlla(Path file) throws IOException {
        byte[] dati = Files.readAllBytes(file);
        List<String> errori = new ArrayList<>();
        if (dati.length % LUNGHEZZA != 0)
            errori.add("lunghezza del file " + dati.length + " non multipla di " + LUNGHEZZA);
        int record = dati.length / LUNGHEZZA;
        for (int i = 0; i < record; i++) {
            int fine = i * LUNGHEZZA + LUNGHEZZA;
            if (dati[fine - 3] != 'A' || dati[fine - 2] != '\r' || dati[fine - 1] != '\n')
                errori.add("record " + (i + 1) + ": chiusura del record errata");
        }
        if (record > 0 && dati[0] != 'A') errori.add("record 1: manca il record A");
        if (record > 0 && dati[(record - 1) * LUNGHEZZA] != 'Z') errori.add("record " + record + ": manca il record Z");
        return errori;
    }

    public static int Record(Path file) throws IOException {
        return (int) (Files.size(file) / LUNGHEZZA);
    }
}
