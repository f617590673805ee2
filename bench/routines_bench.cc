// Per-call cost of the retail routines a POS calls while a sale is open.
#include <benchmark/benchmark.h>

#include <cstring>

#include "pdvkit/hexbcd.h"
#include "pdvkit/money.h"
#include "pdvkit/taxpayer.h"

namespace {

void BM_ExtensoOfFormatValor(benchmark::State &state) {
  const char *amounts[] = {"1234567,89", "0,01", "454454454454454,54", "100,00"};
  std::size_t i = 0;
  for (auto _ : state) {
    const char *words = Extenso(FormatValor(amounts[i++ % 4]));
    benchmark::DoNotOptimize(words);
  }
}
BENCHMARK(BM_ExtensoOfFormatValor);

void BM_Extenso(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(Extenso("000.000.001.234.567,89"));
}
BENCHMARK(BM_Extenso);

void BM_ErroCNPJCPF(benchmark::State &state) {
  const char *numbers[] = {"123.456.789-09", "11.222.333/0001-81", "111.444.777-35",
                           "11.222.333/0001-80"};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ErroCNPJCPF(numbers[i++ % 4]));
}
BENCHMARK(BM_ErroCNPJCPF);

void BM_EditValor(benchmark::State &state) {
  char output[16];
  for (auto _ : state) {
    benchmark::DoNotOptimize(EditValor(output, "1234,56", 13, 2));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EditValor);

void BM_TstValor(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(TstValor("1234,56", 2, 100, 500000));
}
BENCHMARK(BM_TstValor);

void BM_Str2BCDThenBCD2Str(benchmark::State &state) {
  char text[32];
  for (auto _ : state) {
    std::strcpy(text, "123456789012345678901");
    unsigned char length = 0;
    Str2BCD(text, &length);
    BCD2Str(text, length);
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Str2BCDThenBCD2Str);

}  // namespace

BENCHMARK_MAIN();
