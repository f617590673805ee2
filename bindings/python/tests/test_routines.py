"""The amount and document routines through the package, against the library it loads."""
import os
import random
import re
import threading
from decimal import Decimal

import pytest

import pdvkit


@pytest.mark.parametrize("amount, words", [
    ("1234,56", "UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS"),
    ("1234.56", "UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS"),
    ("1.234,56", "UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS"),
    (Decimal("1234.56"), "UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS"),
    ("1,00", "UM REAL"),
    ("0,01", "UM CENTAVO"),
    (Decimal("0.010"), "UM CENTAVO"),
    ("100", "cem REAIS"),
    (Decimal("1E+2"), "cem REAIS"),
    ("1000,5", "UM MIL REAIS E CINQUENTA CENTAVOS"),
    ("1000000,00", "UM MILHAO DE REAIS"),
    ("0,00", ""),
    (Decimal("-0"), ""),
])
def test_extenso(amount, words):
    assert pdvkit.extenso(amount) == words


# Each refusal says why, in the words the CLI uses.
@pytest.mark.parametrize("amount, reason", [
    ("", "is not an amount"),
    ("12a", "is not an amount"),
    ("R$ 1,00", "is not an amount"),
    ("-5,00", "is not an amount"),
    ("1,2,3", "more than one decimal comma"),
    ("1,234.56", "'.' after its decimal comma"),
    ("12.34,56", "where no thousands group ends"),
    ("1.234.567", "more than one '.' and no decimal comma"),
    ("12,", "no digits after its decimal separator"),
    ("12,345", "more than two decimals"),
    ("1.234", "more than two decimals"),
    ("1234567890123456", "more than 15 integer digits"),
    ("12\0", "NUL"),
    ("€1", "latin-1"),
    (Decimal("1.234"), "more than two decimals"),
    (Decimal("-1"), "negative"),
    (Decimal("NaN"), "not an amount"),
    (Decimal("Infinity"), "not an amount"),
    (Decimal("1E+15"), "more than 15 integer digits"),
    (Decimal("1E+999999999"), "more than 15 integer digits"),
    (Decimal("1E-999999999"), "more than two decimals"),
])
def test_amounts_refused_with_their_reason(amount, reason):
    for read in (pdvkit.extenso, pdvkit.format_amount, pdvkit.amount_layout):
        with pytest.raises(ValueError, match=re.escape(reason)):
            read(amount)


@pytest.mark.parametrize("amount", [b"1,00", 12.5, 1250, None])
def test_amounts_are_str_or_decimal(amount):
    for read in (pdvkit.extenso, pdvkit.format_amount, pdvkit.amount_layout):
        with pytest.raises(TypeError):
            read(amount)


def test_texts_must_be_str():
    with pytest.raises(TypeError):
        pdvkit.edit_amount(12.5)  # type: ignore[arg-type]
    with pytest.raises(TypeError):
        pdvkit.is_valid_cpf(b"12345678909")  # type: ignore[arg-type]


@pytest.mark.parametrize("amount, layout, shown", [
    ("1234,56", "000.000.000.001.234,56", "1.234,56"),
    ("7", "000.000.000.000.007,00", "7,00"),
    ("0012345,67", "000.000.000.012.345,67", "12.345,67"),
    ("00,50", "000.000.000.000.000,50", "0,50"),
    (".5", "000.000.000.000.000,50", "0,50"),
    ("0", "000.000.000.000.000,00", "0,00"),
    ("123456789012345,99", "123.456.789.012.345,99", "123.456.789.012.345,99"),
    (Decimal("1234567.8"), "000.000.001.234.567,80", "1.234.567,80"),
])
def test_amount_layout_and_format(amount, layout, shown):
    assert pdvkit.amount_layout(amount) == layout
    assert pdvkit.format_amount(amount) == shown


def _grouped(value: int) -> str:
    return f"{value:,}".replace(",", ".")


# For random amounts in centavos, every way of writing one (the three typed forms, and Decimals of
# other exponents) gives the one layout, which is the amount's digits grouped by three.
def test_property_every_form_of_an_amount_gives_one_layout():
    rng = random.Random(2424)
    for _ in range(3000):
        centavos = rng.randrange(10 ** rng.randrange(1, 18))
        reais, cents = divmod(centavos, 100)
        digits = f"{reais:015d}"
        expected = ".".join(digits[i:i + 3] for i in range(0, 15, 3)) + f",{cents:02d}"
        forms = [f"{reais},{cents:02d}", f"{reais}.{cents:02d}", f"{_grouped(reais)},{cents:02d}",
                 Decimal(centavos).scaleb(-2), Decimal(centavos * 1000).scaleb(-5)]
        if cents == 0:
            forms += [str(reais), Decimal(reais)]
        for form in forms:
            assert pdvkit.amount_layout(form) == expected, form
        assert pdvkit.format_amount(forms[0]) == f"{_grouped(reais)},{cents:02d}"


def test_each_thread_reads_into_its_own_buffer():
    amounts = [f"{n},{n % 100:02d}" for n in range(1, 400)]
    expected = {a: pdvkit.extenso(a) for a in amounts}
    failures: list = []

    def worker(offset: int) -> None:
        for i in range(2000):
            amount = amounts[(i + offset) % len(amounts)]
            if pdvkit.extenso(amount) != expected[amount]:
                failures.append(amount)

    threads = [threading.Thread(target=worker, args=(k * 37,)) for k in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


@pytest.mark.parametrize("text, integers, decimals, edited", [
    ("12,3", 13, 2, "000000000001230"),
    ("12,34", 3, 2, "01234"),
    ("-5,00", 13, 2, "-00000000000500"),
    (",34", 0, 2, "034"),
])
def test_edit_amount(text, integers, decimals, edited):
    assert pdvkit.edit_amount(text, integers, decimals) == edited


@pytest.mark.parametrize("text, integers, decimals", [
    ("1234,5", 3, 2),   # wider than the integer places
    ("12,345", 13, 2),  # more decimals than places
    ("1,0", 14, 2),     # more than 15 places in all
    ("nan", 13, 2),
    ("1,0", 258, 2),    # the library would take 258 as 2: refused here
    ("1,0", -1, 2),
])
def test_edit_amount_refusals(text, integers, decimals):
    with pytest.raises(ValueError):
        pdvkit.edit_amount(text, integers, decimals)


def test_edit_amount_defaults():
    assert pdvkit.edit_amount("1,5") == "000000000000150"


@pytest.mark.parametrize("text, decimals, low, high, inside", [
    ("12,50", 2, 100, 5000, True),
    ("12,50", 2, 100, 1000, False),
    ("1,00", 2, 100, 5000, True),    # the bounds count
    ("50,01", 2, 100, 5000, False),
    ("3", 0, 3, 3, True),
    ("12,345", 2, 0, 10 ** 9, False),  # does not edit
])
def test_amount_in_range(text, decimals, low, high, inside):
    assert pdvkit.amount_in_range(text, decimals, low, high) is inside


@pytest.mark.parametrize("number, cpf, cnpj", [
    ("123.456.789-09", True, False),
    ("12345678909", True, False),
    ("11.222.333/0001-81", False, True),
    ("12.ABC.345/01DE-35", False, True),
    ("12.abc.345/01de-35", False, True),
    ("123.456.789-00", False, False),
    ("11.222.333/0001-80", False, False),
    ("1234567890", False, False),
    ("", False, False),
])
def test_documents(number, cpf, cnpj):
    assert pdvkit.is_valid_cpf(number) is cpf
    assert pdvkit.is_valid_cnpj(number) is cnpj
    assert pdvkit.is_valid_document(number) is (cpf or cnpj)


def test_the_library_version_is_the_project_version():
    assert pdvkit.library_version() == os.environ["PDVKIT_PROJECT_VERSION"]


def test_every_plain_export_has_a_prototype():
    exports = os.environ["PDVKIT_EXPORT_LIST"]
    with open(exports, encoding="utf-8") as f:
        names = {line.strip() for line in f
                 if line.strip() and not line.startswith("#") and "::" not in line}
    assert names == set(pdvkit._native.PROTOTYPES)
