// Format, FormatValor, EditValor and TstValor against the references they replaced, on random
// inputs of their contracts. The benchmark of the routines runs the same comparisons much longer.
#include <gtest/gtest.h>

#include <string>

#include "support/retail_difference.h"

namespace {

constexpr int kInputs = 40000;

TEST(FormatDifference, RandomTexts) {
  pdvkit_test::RetailDifference run(pdvkit_test::difference_seed("FormatDifference"));
  for (int n = 0; n < kInputs; ++n) {
    const std::string text = run.format_text();
    ASSERT_EQ(run.format_differs(text), "");
  }
}

TEST(FormatValorDifference, RandomTexts) {
  pdvkit_test::RetailDifference run(pdvkit_test::difference_seed("FormatValorDifference"));
  for (int n = 0; n < kInputs; ++n) {
    const std::string text = run.format_valor_text();
    ASSERT_EQ(run.format_valor_differs(text), "");
  }
}

TEST(EditValorDifference, RandomAmountsAndWidths) {
  pdvkit_test::RetailDifference run(pdvkit_test::difference_seed("EditValorDifference"));
  for (int n = 0; n < kInputs; ++n) {
    const pdvkit_test::RetailDifference::Edit edit = run.edit();
    ASSERT_EQ(run.edit_differs(edit), "");
  }
}

}  // namespace
