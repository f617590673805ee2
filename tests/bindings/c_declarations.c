/* Every declaration of <pdvkit/pdvkit.h> used as a C89, C99 or C++ host writes it, with texts the
 * routines only read given as string literals. The tests compile this file with -pedantic and
 * every warning an error; it is not run. */
#include "pdvkit/pdvkit.h"

/* The prototype comes first because a non-static function defined without one can draw a
   missing-prototype warning, and here a warning stops the build. */
int use_every_declaration(void);

int use_every_declaration(void) {
  char text[64] = "  AB*C  ";
  char field[8] = "12345";
  char answer[255];
  unsigned char bytes[4] = {0x01, 0x50, 0x00, 0x00};
  unsigned char length = 0;
  uint8_t answer_length = 0;
  uint32_t sum = 0;
  uint16_t status;
  VERProtPinPad *current;
  pdvkit_pad *pad;
  pdvkit_port_list *ports;
  int total = 0;

  StrIns(text, 0, "X");
  StrDel(text, 0, 1);
  total += StrPos("ABC", 'B');
  RTrim(text, ' ');
  LTrim(text, ' ');
  Trim(text, '*');
  total += StrBlank("   ");
  StrChange(text, 'A', 'a');
  total += StrNum("123");
  total += StrPrintable("abc");
  Chr2Str(text, "ABCDE", 5);
  total += Chr2Int("70000", 5);

  total += chk_cpf("12345678909");
  total += chk_cgc("12ABC34501DE35");
  total += ErroCNPJCPF("123.456.789-09");
  total += ErroCNPJCPFAlfa("12.ABC.345/01DE-35");

  ASC2Bin(bytes, "0150", 4);
  Bin2ASC(text, bytes, 4);
  Str2BCD(field, &length);
  BCD2Str(text, 2);
  total += isON(bytes, 8);

  StuffKbd("");
  Scramble("AB", "CD", &sum);

  total += EditValor(text, "12,34", 13, 2);
  total += TstValor("12,50", 2, 100.0, 5000.0);
  total += OutOfRange(1.0, 0.0, 2.0);
  total += Format("0012345,67")[0];
  total += Extenso(FormatValor("1234,56"))[0];

  total += IsNT();
  total += LRC(3, field);
  current = VerifoneOpen(1);
  status = VerifoneComando("A1", answer, 0, &answer_length);
  pdvkit_cancel_current();
  VerifoneClose();
  total += current != 0;

  pad = pdvkit_pad_open(1);
  status = (uint16_t)(status + pdvkit_pad_command(pad, "A1", answer, 2000, &answer_length));
  pdvkit_pad_cancel(pad);
  status = (uint16_t)(status + PDVKIT_PP_CANCELLED);
  pdvkit_pad_close(pad);
  total += pdvkit_version()[0];

  pad = pdvkit_pad_open_device("/dev/ttyUSB0");
  pdvkit_pad_close(pad);
  total += pdvkit_open_error(answer, sizeof answer) + pdvkit_open_error(0, 0);
  total += pdvkit_open_system_error() + pdvkit_trace_to(0);
  total += PDVKIT_OPEN_OK + PDVKIT_OPEN_NOT_FOUND + PDVKIT_OPEN_ACCESS_DENIED + PDVKIT_OPEN_BUSY +
           PDVKIT_OPEN_NOT_SERIAL + PDVKIT_OPEN_SETTINGS_REFUSED + PDVKIT_OPEN_BAD_ARGUMENT +
           PDVKIT_OPEN_NO_RESOURCES + PDVKIT_OPEN_OTHER + PDVKIT_OPEN_MESSAGE_MAX;
  ports = pdvkit_ports();
  total += (int)pdvkit_ports_count(ports) + (pdvkit_ports_field(ports, 0, "device") != 0);
  pdvkit_ports_free(ports);

  return total + status + (int)sum + answer_length + PDVKIT_PP_OK + PDVKIT_PP_WRITE_FAILED +
         PDVKIT_PP_NO_ANSWER + PDVKIT_PP_NAK_RECEIVED;
}
