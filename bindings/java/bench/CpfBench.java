package io.github.pdvkit;

/**
 * What a CPF check costs through the binding, against the same check written in Java: the best
 * of several rounds, in nanoseconds a call.
 *
 * <p>Usage: java -cp pdvkit.jar:jna.jar:. io.github.pdvkit.CpfBench [--brief]. --brief runs a
 * few rounds only, to show that it runs; it measures nothing worth reading.
 */
public final class CpfBench {
  private static final String NUMBER = "123.456.789-09";
  private static volatile boolean sink;

  private CpfBench() {}

  /** The check in Java: the two modulus-11 digits of the nine before them. */
  static boolean javaCpf(String number) {
    int[] digits = new int[11];
    int count = 0;
    for (int i = 0; i < number.length(); i++) {
      char c = number.charAt(i);
      if (c >= '0' && c <= '9') {
        if (count == 11) return false;
        digits[count++] = c - '0';
      } else if (c != '.' && c != '-' && c != ' ') {
        return false;
      }
    }
    if (count != 11) return false;
    for (int place = 9; place <= 10; place++) {
      int sum = 0;
      for (int i = 0; i < place; i++) sum += digits[i] * (place + 1 - i);
      int digit = sum * 10 % 11 % 10;
      if (digit != digits[place]) return false;
    }
    return true;
  }

  interface Check {
    boolean run(String number);
  }

  static double best(Check check, int rounds, int calls) {
    double best = Double.MAX_VALUE;
    for (int round = 0; round < rounds; round++) {
      long start = System.nanoTime();
      boolean all = true;
      for (int i = 0; i < calls; i++) all &= check.run(NUMBER);
      long took = System.nanoTime() - start;
      sink = all;
      best = Math.min(best, (double) took / calls);
    }
    return best;
  }

  public static void main(String[] args) {
    boolean brief = args.length > 0 && args[0].equals("--brief");
    int rounds = brief ? 2 : 10;
    int calls = brief ? 10_000 : 1_000_000;
    if (!Pdvkit.isValidCpf(NUMBER) || !javaCpf(NUMBER) || javaCpf("123.456.789-10")) {
      System.err.println("CpfBench: the checks disagree on " + NUMBER);
      System.exit(1);
    }
    best(Pdvkit::isValidCpf, rounds, calls); // warm-up: the JIT compiles both loops
    best(CpfBench::javaCpf, rounds, calls);
    double library = best(Pdvkit::isValidCpf, rounds, calls);
    double java = best(CpfBench::javaCpf, rounds, calls);
    System.out.printf("Pdvkit.isValidCpf  %8.1f ns%n", library);
    System.out.printf("the check in Java  %8.1f ns  (%.1f times faster)%n", java, library / java);
    if (!sink) System.exit(1);
  }
}
