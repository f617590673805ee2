// Cost of one StuffKbd call against a private Xvfb: the connection made for the call, the key
// events and the round trip that ends it. Without Xvfb the benchmarks report an error and skip.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "keyboard/xvfb_server.h"
#include "pdvkit/host.h"

namespace {

// Two servers for the whole program, started on first use: one that keeps its state between
// clients, and one that resets after its last client goes, as a display manager's server does
// when nothing else is connected. DISPLAY names the one a benchmark uses.
struct Server {
  pdvkit_test::XvfbServer xvfb;
  std::string error;
  explicit Server(bool resets) {
    if (!xvfb.Start({}, &error, resets) && error.empty()) error = "Xvfb did not start";
  }
};

void type_text(benchmark::State &state, const char *text, bool resets = false) {
  static Server steady(false);
  static Server resetting(true);
  const Server &server = resets ? resetting : steady;
  if (!server.error.empty()) {
    state.SkipWithError(server.error.c_str());
    return;
  }
  setenv("DISPLAY", server.xvfb.display_name().c_str(), 1);
  for (auto _ : state) StuffKbd(text);
}

void BM_StuffKbdOneKey(benchmark::State &state) {
  type_text(state, "1");
}
BENCHMARK(BM_StuffKbdOneKey)->Unit(benchmark::kMillisecond);

void BM_StuffKbdAmount(benchmark::State &state) {
  type_text(state, "1234,56\r");
}
BENCHMARK(BM_StuffKbdAmount)->Unit(benchmark::kMillisecond);

void BM_StuffKbdLongText(benchmark::State &state) {
  const std::string text(100, '7');
  type_text(state, text.c_str());
}
BENCHMARK(BM_StuffKbdLongText)->Unit(benchmark::kMillisecond);

void BM_StuffKbdOneKeyResettingServer(benchmark::State &state) {
  type_text(state, "1", true);
}
BENCHMARK(BM_StuffKbdOneKeyResettingServer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
