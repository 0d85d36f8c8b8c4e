// A checking class that never ends.
public final class ControlloBloccato {
    public static void main(String[] args) throws Exception {
        while (true) Thread.sleep(1000);
    }
}
