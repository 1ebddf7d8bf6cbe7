/*
** country_code.h - the country-code text of the POSIX platform layer, kept
** apart so that the tests can check it without the rest of that layer.
*/
#ifndef ZELDB_PLATFORM_COUNTRY_CODE_H
#define ZELDB_PLATFORM_COUNTRY_CODE_H

namespace zel {

/* Hands out a country-code text with the locale call's protocol: with
** cchBuf 0 it returns the length the text needs, NUL included; otherwise
** it copies the text with its NUL into pBuf and returns that length.  It
** returns 0 when the text is not a country code (NULL, empty, longer than
** nine characters, or holding anything but the digits 0-9) or when cchBuf
** is below the length. */
int CopyCountryCode(const char* text, char* pBuf, int cchBuf);

} // namespace zel

#endif
