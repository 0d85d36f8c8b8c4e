// The checking class: file, diagnostics, checked copy.
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;

public final class ControlloProva {
    public static void main(String[] args) throws Exception {
        Path file = Path.of(args[0]);
        List<String> errori = supptelem.SuppTelem.Controlla(file);
        List<String> righe = new ArrayList<>();
        righe.add("RECORD " + supptelem.SuppTelem.Record(file));
        for (String e : errori) righe.add("ERRORE " + e);
        Files.write(Path.of(args[1]), righe);
        Files.copy(file, Path.of(args[2]), StandardCopyOption.REPLACE_EXISTING);
    }
}
