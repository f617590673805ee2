// Per-call cost of the retail routines a POS calls while a sale is open.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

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

// The amounts whose words are 70 and 243 bytes long (the longest there is), by that length.
const char *amount_of_words(int64_t length) {
  return length == 243 ? "454.454.454.454.454,54" : "000.000.000.001.234,56";
}

void BM_Extenso(benchmark::State &state) {
  const char *amount = amount_of_words(state.range(0));
  if (std::strlen(Extenso(amount)) != static_cast<std::size_t>(state.range(0))) {
    state.SkipWithError("the words are not of the length asked for");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(amount);
    benchmark::DoNotOptimize(Extenso(amount));
  }
}
BENCHMARK(BM_Extenso)->Arg(70)->Arg(243);

// The copy bound of a routine that writes a text: a strlen and a memcpy of that text, terminator
// included, from a buffer the compiler cannot see into. Extenso and chk_cpf are measured against
// it in the same run (Extenso/N against CopyBound/N; chk_cpf against CopyBound/11, its input).
void BM_CopyBound(benchmark::State &state) {
  const std::size_t length = static_cast<std::size_t>(state.range(0));
  std::string text = length == 11 ? std::string("12345678909") : Extenso(amount_of_words(length));
  if (text.size() != length) {
    state.SkipWithError("the text is not of the length asked for");
    return;
  }
  char copy[256];
  const char *source = text.c_str();
  for (auto _ : state) {
    benchmark::DoNotOptimize(source);
    const std::size_t n = std::strlen(source);
    std::memcpy(copy, source, n + 1);
    benchmark::DoNotOptimize(copy);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyBound)->Arg(11)->Arg(70)->Arg(243);

void BM_ChkCpf(benchmark::State &state) {
  const char *numbers[] = {"12345678909", "98765432100", "11144477735", "12345678900"};
  std::size_t i = 0;
  for (auto _ : state) {
    const char *number = numbers[i++ % 4];
    benchmark::DoNotOptimize(number);
    benchmark::DoNotOptimize(chk_cpf(number));
  }
}
BENCHMARK(BM_ChkCpf);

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
