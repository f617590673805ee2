/* A plain C shared library to compare loading with: a small serial-port library (open, line
   settings, read, write, close, a check character) and a constant table that brings its stripped
   size near the portable pdvkit library's. It needs only the C library. */
#define _DEFAULT_SOURCE
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <termios.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

#ifndef PLAIN_TABLE_BYTES
#define PLAIN_TABLE_BYTES 150000
#endif

/* Filled at compile time with a pattern, so that the table is stored in the file. */
#define ROW16(n)                                                                                  \
  (n), (n) + 1, (n) + 2, (n) + 3, (n) + 4, (n) + 5, (n) + 6, (n) + 7, (n) + 8, (n) + 9, (n) + 10, \
      (n) + 11, (n) + 12, (n) + 13, (n) + 14, (n) + 15
static const uint8_t table[PLAIN_TABLE_BYTES] = {ROW16(1), ROW16(17), ROW16(33)};

EXPORT int plain_open(const char *device) {
  return open(device, O_RDWR | O_NOCTTY);
}

EXPORT int plain_settings(int fd, speed_t speed) {
  struct termios settings;
  if (tcgetattr(fd, &settings) != 0) return -1;
  cfmakeraw(&settings);
  settings.c_cflag |= PARENB | CS7;
  cfsetispeed(&settings, speed);
  cfsetospeed(&settings, speed);
  return tcsetattr(fd, TCSANOW, &settings);
}

EXPORT long plain_read(int fd, void *buffer, size_t size) {
  return read(fd, buffer, size);
}
EXPORT long plain_write(int fd, const void *data, size_t size) {
  return write(fd, data, size);
}
EXPORT int plain_close(int fd) {
  return close(fd);
}

EXPORT uint8_t plain_check_character(const uint8_t *data, size_t size) {
  uint8_t check = 0;
  size_t i;
  for (i = 0; i < size; ++i) check ^= data[i];
  return check;
}

EXPORT uint8_t plain_table_byte(size_t index) {
  return table[index % PLAIN_TABLE_BYTES];
}
