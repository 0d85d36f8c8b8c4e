// A checking class that fails before writing anything.
public final class ControlloCrash {
    public static void main(String[] args) {
        throw new IllegalStateException("errore interno del controllo");
    }
}
