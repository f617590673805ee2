"""pdvkit.documents: compact forms, check digits, the written forms, and why a number is wrong."""
import random
import string

import pytest

import pdvkit
from pdvkit import documents
from pdvkit.documents import DocumentError


@pytest.mark.parametrize("typed, compact", [
    ("123.456.789-09", "12345678909"),
    (" 11.222.333/0001-81 ", "11222333000181"),
    ("12.abc.345/01de-35", "12ABC34501DE35"),
    ("123#456", "123#456"),   # what is not a separator stays, for the checks to report
    ("ßé", "ßé"),             # only a-z change case: "ß".upper() would be two letters
    ("", ""),
])
def test_compact(typed, compact):
    assert documents.compact(typed) == compact


@pytest.mark.parametrize("number, written", [
    ("12345678909", "123.456.789-09"),
    ("123.456.789-09", "123.456.789-09"),
    ("111.444.777-35", "111.444.777-35"),
])
def test_format_cpf(number, written):
    assert documents.format_cpf(number) == written


@pytest.mark.parametrize("number, written", [
    ("11222333000181", "11.222.333/0001-81"),
    ("12abc34501de35", "12.ABC.345/01DE-35"),
    ("12.ABC.345/01DE-35", "12.ABC.345/01DE-35"),
])
def test_format_cnpj(number, written):
    assert documents.format_cnpj(number) == written


@pytest.mark.parametrize("form, number, reason, told", [
    (documents.format_cpf, "1234567890", DocumentError.LENGTH, "10 characters, not 11"),
    (documents.format_cpf, "11.222.333/0001-81", DocumentError.LENGTH, "14 characters, not 11"),
    (documents.format_cpf, "", DocumentError.LENGTH, "0 characters"),
    (documents.format_cpf, "123.456.78A-09", DocumentError.CHARACTERS, "'A' where"),
    (documents.format_cpf, "123#456789-0", DocumentError.CHARACTERS, "'#' where"),
    (documents.format_cpf, "123.456.789-0\0", DocumentError.CHARACTERS, "'\\x00' where"),
    (documents.format_cpf, "123.456.789-10", DocumentError.CHECK_DIGITS, "09 expected"),
    (documents.format_cnpj, "12ABC34501DE3", DocumentError.LENGTH, "13 characters, not 14"),
    (documents.format_cnpj, "12.ABC.345/01DE-3X", DocumentError.CHARACTERS, "'X' where"),
    (documents.format_cnpj, "12.ÁBC.345/01DE-35", DocumentError.CHARACTERS, "'Á' where"),
    (documents.format_cnpj, "12.ABC.345/01DE-36", DocumentError.CHECK_DIGITS, "35 expected"),
    (documents.format_cnpj, "11.222.333/0001-80", DocumentError.CHECK_DIGITS, "81 expected"),
    (documents.check_digits, "12345678", DocumentError.LENGTH, "not 8"),
    (documents.check_digits, "12345678A", DocumentError.CHARACTERS, "'A' may not stand"),
    (documents.check_digits, "12ABC34501D@", DocumentError.CHARACTERS, "'@' may not stand"),
])
def test_the_error_says_what_is_wrong(form, number, reason, told):
    with pytest.raises(DocumentError) as caught:
        form(number)
    assert caught.value.reason == reason
    assert caught.value.number == number
    assert told in str(caught.value)
    assert isinstance(caught.value, ValueError)


@pytest.mark.parametrize("base, digits", [
    ("123456789", "09"),
    ("111.444.777", "35"),
    ("112223330001", "81"),
    ("12.abc.345/01de", "35"),
])
def test_check_digits(base, digits):
    assert documents.check_digits(base) == digits


def _valid_in_the_library(number):
    return pdvkit.library().ErroCNPJCPFAlfa(number.encode("ascii")) == 0


# The check digits computed here are the ones the library accepts, for random CPF bases and random
# alphanumeric CNPJ bases; any other pair of digits the library refuses, and format_* with it.
def test_property_check_digits_agree_with_the_library():
    rng = random.Random(2425)
    for _ in range(1500):
        if rng.random() < 0.4:
            base = "".join(rng.choice(string.digits) for _ in range(9))
            form = documents.format_cpf
        else:
            alphabet = string.digits + string.ascii_uppercase if rng.random() < 0.7 else \
                string.digits
            base = "".join(rng.choice(alphabet) for _ in range(12))
            form = documents.format_cnpj
        right = documents.check_digits(base)
        assert _valid_in_the_library(base + right), base + right
        assert documents.compact(form(base + right)) == base + right
        wrong = f"{(int(right) + rng.randrange(1, 100)) % 100:02d}"
        assert not _valid_in_the_library(base + wrong), base + wrong
        with pytest.raises(DocumentError) as caught:
            form(base + wrong)
        assert caught.value.reason == DocumentError.CHECK_DIGITS


def test_numbers_must_be_str():
    for function in (documents.compact, documents.format_cpf, documents.format_cnpj,
                     documents.check_digits):
        with pytest.raises(TypeError):
            function(12345678909)  # type: ignore[arg-type]


def test_the_reasons_are_spelled_as_the_open_reasons():
    # Upper case with underscores, as OPEN_REASONS and the other bindings spell theirs.
    assert (DocumentError.LENGTH, DocumentError.CHARACTERS, DocumentError.CHECK_DIGITS) == \
        ("LENGTH", "CHARACTERS", "CHECK_DIGITS")


def test_the_module_shows_only_its_api():
    public = [name for name in dir(documents) if not name.startswith("_")]
    assert sorted(public) == sorted(documents.__all__)
