// Per-call cost of the retail routines a POS calls while a sale is open.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pdvkit/hexbcd.h"
#include "pdvkit/money.h"
#include "pdvkit/taxpayer.h"
#include "support/retail_difference.h"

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

// The texts of the copy bounds, by their length: each is the output of a routine measured here
// (Format, EditValor, FormatValor, Extenso), or its input for the checks (chk_cpf, chk_cgc,
// ErroCNPJCPFAlfa).
std::string bound_text(int64_t length) {
  switch (length) {
    case 11:
      return "12345678909";  // chk_cpf
    case 12:
      return "1.234.567,89";  // Format
    case 14:
      return "11222333000181";  // chk_cgc
    case 15:
      return "000000000123456";  // EditValor
    case 18:
      return "12.ABC.345/01DE-35";  // ErroCNPJCPFAlfa
    case 22:
      return "000.000.001.234.567,89";  // FormatValor
    default:
      return Extenso(amount_of_words(length));
  }
}

// The copy bound of a routine that writes a text: a strlen and a memcpy of that text, terminator
// included, from a buffer the compiler cannot see into. Each routine is measured against it in the
// same run: Extenso/N against CopyBound/N, and each other routine against the bound of the length
// that its comment gives.
void BM_CopyBound(benchmark::State &state) {
  const std::size_t length = static_cast<std::size_t>(state.range(0));
  const std::string text = bound_text(state.range(0));
  if (text.size() != length) {
    state.SkipWithError("the text is not of the length asked for");
    return;
  }
  // The text on the heap whatever its length, as the routines' own texts lie apart from the
  // stack: a short std::string would keep it inside the object, beside `copy`.
  const std::vector<char> heap(text.c_str(), text.c_str() + text.size() + 1);
  char copy[256];
  const char *source = heap.data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(source);
    const std::size_t n = std::strlen(source);
    std::memcpy(copy, source, n + 1);
    benchmark::DoNotOptimize(copy);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyBound)->Arg(11)->Arg(12)->Arg(14)->Arg(15)->Arg(18)->Arg(22)->Arg(70)->Arg(243);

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

// Against CopyBound/14.
void BM_ChkCgc(benchmark::State &state) {
  const char *numbers[] = {"11222333000181", "11444777000161", "00000000000000", "11222333000180"};
  std::size_t i = 0;
  for (auto _ : state) {
    const char *number = numbers[i++ % 4];
    benchmark::DoNotOptimize(number);
    benchmark::DoNotOptimize(chk_cgc(number));
  }
}
BENCHMARK(BM_ChkCgc);

// Against CopyBound/18.
void BM_ErroCNPJCPFAlfa(benchmark::State &state) {
  const char *numbers[] = {"12.ABC.345/01DE-35", "12.abc.345/01de-35", "11.222.333/0001-81",
                           "12.ABC.345/01DE-36"};
  std::size_t i = 0;
  for (auto _ : state) {
    const char *number = numbers[i++ % 4];
    benchmark::DoNotOptimize(number);
    benchmark::DoNotOptimize(ErroCNPJCPFAlfa(number));
  }
}
BENCHMARK(BM_ErroCNPJCPFAlfa);

// Against CopyBound/15, its output "000000000123456".
void BM_EditValor(benchmark::State &state) {
  char output[16];
  const char *text = "1234,56";
  for (auto _ : state) {
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(EditValor(output, text, 13, 2));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EditValor);

// The standard reading alone, as EditValor reads the integer part of "1234,56": the part of its
// time that no change to the routine can remove while it reads amounts that way.
void BM_EditValorReading(benchmark::State &state) {
  const char *text = "1234,56";
  for (auto _ : state) {
    benchmark::DoNotOptimize(text);
    double value;
    std::from_chars(text, text + 4, value, std::chars_format::general);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_EditValorReading);

void BM_TstValor(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(TstValor("1234,56", 2, 100, 500000));
}
BENCHMARK(BM_TstValor);

// Against CopyBound/22, its output "000.000.001.234.567,89".
void BM_FormatValor(benchmark::State &state) {
  const char *text = "1234567,89";
  for (auto _ : state) {
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(FormatValor(text));
  }
}
BENCHMARK(BM_FormatValor);

// Against CopyBound/12, its output "1.234.567,89" (leading zeros dropped, two dots put in).
void BM_Format(benchmark::State &state) {
  const char *text = "001234567,89";
  for (auto _ : state) {
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(Format(text));
  }
}
BENCHMARK(BM_Format);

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

// The long run of the difference tests: each routine against the reference it replaced on
// kLongRun random inputs of its contract (the tests run a bounded part of it). Not a timing; it
// stops at the first difference, which it reports as the benchmark's error.
void BM_DifferenceLongRun(benchmark::State &state) {
  constexpr int kLongRun = 300000;
  pdvkit_test::RetailDifference run(pdvkit_test::difference_seed("DifferenceLongRun"));
  for (auto _ : state) {
    std::string difference;
    for (int n = 0; n < kLongRun && difference.empty(); ++n) {
      difference = run.format_differs(run.format_text());
      if (difference.empty()) difference = run.format_valor_differs(run.format_valor_text());
      if (difference.empty()) difference = run.edit_differs(run.edit());
      if (difference.empty()) difference = run.cgc_differs(run.cgc_text());
      if (difference.empty()) difference = run.alfa_differs(run.alfa_text());
    }
    if (!difference.empty()) {
      state.SkipWithError(difference.c_str());
      return;
    }
  }
  state.counters["inputs_per_routine"] = kLongRun;
}
BENCHMARK(BM_DifferenceLongRun)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
