"""The amount and document routines through the package, against the library it loads."""
import os

import pytest

import pdvkit


@pytest.mark.parametrize("amount, words", [
    ("1234,56", "UM MIL E DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E SEIS CENTAVOS"),
    ("1,00", "UM REAL"),
    ("0,01", "UM CENTAVO"),
    ("100", "cem REAIS"),
    ("1000,5", "UM MIL REAIS E CINQUENTA CENTAVOS"),
    ("1000000,00", "UM MILHAO DE REAIS"),
    ("0,00", ""),
])
def test_extenso(amount, words):
    assert pdvkit.extenso(amount) == words


@pytest.mark.parametrize("amount", [
    "", "12a", "1.234,56", "12,345", "1234567890123456", "1,2,3", "12\0", "R$ 1,00", "€1",
])
def test_extenso_refuses_what_is_not_an_amount(amount):
    with pytest.raises(ValueError):
        pdvkit.extenso(amount)


def test_texts_must_be_str():
    with pytest.raises(TypeError):
        pdvkit.extenso(b"1,00")  # type: ignore[arg-type]
    with pytest.raises(TypeError):
        pdvkit.edit_amount(12.5)  # type: ignore[arg-type]


def test_amount_layout_and_format():
    assert pdvkit.amount_layout("1234,56") == "000.000.000.001.234,56"
    assert pdvkit.amount_layout("7") == "000.000.000.000.007,00"
    assert pdvkit.format_amount("0012345,67") == "12.345,67"
    assert pdvkit.format_amount("00,50") == "0,50"
    assert pdvkit.format_amount("12345") == "###.###.###,##"  # the mask, for a text without comma
    with pytest.raises(ValueError):
        pdvkit.amount_layout("1234567890123456")
    with pytest.raises(ValueError):
        pdvkit.format_amount("1234567890123,45")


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
