/* Line settings of a serial device, shared by the serial port and the platform layer below it.
 * Plain data, valid C and C++: in C++ the names live in namespace pdvkit (the flags in
 * pdvkit::line_flags). */
#ifndef PDVKIT_LINE_SETTINGS_H_
#define PDVKIT_LINE_SETTINGS_H_

#include <stdint.h>

#ifdef __cplusplus
namespace pdvkit {
#endif

/* The fields of the Win32 device-control record, in its order and sizes, so that the Windows
 * build hands it to the system unchanged and other platforms translate it. */
struct LineSettings {
  uint32_t length;
  uint32_t baud_rate;
  uint32_t flags; /* packed flag word, bits in line_flags below */
  uint16_t reserved;
  uint16_t xon_limit;
  uint16_t xoff_limit;
  uint8_t byte_size;
  uint8_t parity;    /* 0 none, 1 odd, 2 even, 3 mark, 4 space */
  uint8_t stop_bits; /* 0 one, 1 one and a half, 2 two */
  char xon_char;
  char xoff_char;
  char error_char;
  char eof_char;
  char event_char;
  uint16_t reserved1;
};

#ifdef __cplusplus
namespace line_flags {
#endif

/* The bits of LineSettings.flags, the bit fields of the device-control record. The DTR and RTS
 * control modes are two-bit fields holding one of the control values below. */
enum {
  kBinary = 1 << 0,
  kParity = 1 << 1,
  kOutxCtsFlow = 1 << 2,
  kOutxDsrFlow = 1 << 3,
  kDtrControlShift = 4,
  kDtrControlMask = 3 << kDtrControlShift,
  kDsrSensitivity = 1 << 6,
  kTxContinueOnXoff = 1 << 7,
  kOutX = 1 << 8,
  kInX = 1 << 9,
  kErrorChar = 1 << 10,
  kNull = 1 << 11,
  kRtsControlShift = 12,
  kRtsControlMask = 3 << kRtsControlShift,
  kAbortOnError = 1 << 14
};

/* Values of the DTR and RTS control fields: the line held off or on, driven by the driver's
 * handshake, or (RTS only) raised while there is output to send. */
enum { kControlDisable = 0, kControlEnable = 1, kControlHandshake = 2, kControlToggle = 3 };

#ifdef __cplusplus
} /* namespace line_flags */
} /* namespace pdvkit */
#else
typedef struct LineSettings LineSettings;
#endif

#endif /* PDVKIT_LINE_SETTINGS_H_ */
