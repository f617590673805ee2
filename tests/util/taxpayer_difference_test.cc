// chk_cgc and ErroCNPJCPFAlfa against the references they replaced, on random inputs of their
// contracts. The benchmark of the routines runs the same comparisons much longer.
#include <gtest/gtest.h>

#include <string>

#include "support/retail_difference.h"

namespace {

constexpr int kInputs = 100000;

TEST(ChkCgcDifference, RandomTexts) {
  pdvkit_test::RetailDifference run(pdvkit_test::difference_seed("ChkCgcDifference"));
  for (int n = 0; n < kInputs; ++n) {
    const std::string text = run.cgc_text();
    ASSERT_EQ(run.cgc_differs(text), "");
  }
}

TEST(ErroCNPJCPFAlfaDifference, RandomTexts) {
  pdvkit_test::RetailDifference run(pdvkit_test::difference_seed("ErroCNPJCPFAlfaDifference"));
  for (int n = 0; n < kInputs; ++n) {
    const std::string text = run.alfa_text();
    ASSERT_EQ(run.alfa_differs(text), "");
  }
}

}  // namespace
